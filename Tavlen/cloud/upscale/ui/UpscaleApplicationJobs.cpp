#include "Tavlen/cloud/upscale/ui/UpscaleApplicationJobs.h"

#include "Tavlen/cloud/upscale/UpscaleJobList.h"
#include "Tavlen/cloud/upscale/ui/UpscaleInspectorHosting.h"

namespace tavlen {

UpscaleApplicationJobs::UpscaleApplicationJobs(UpscaleJobList& list, PellamSpendStore& spend,
                                               std::function<std::string(const VideoEditProject&)> shortID)
    : list_(list), host_(std::make_unique<UpscaleInspectorHosting>(list, spend, std::move(shortID))) {
    UpscaleInspectorHost::install(host_.get());
}

UpscaleApplicationJobs::~UpscaleApplicationJobs() {
    if (UpscaleInspectorHost::installed() == host_.get()) UpscaleInspectorHost::install(nullptr);
}

}  // namespace tavlen
