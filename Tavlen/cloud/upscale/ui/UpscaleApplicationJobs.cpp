#include "Tavlen/cloud/upscale/ui/UpscaleApplicationJobs.h"

#include "Tavlen/cloud/upscale/UpscaleJob.h"
#include "Tavlen/cloud/upscale/UpscaleJobList.h"
#include "Tavlen/cloud/upscale/ui/UpscaleInspectorHosting.h"
#include "Tavlen/editor/workspace/UpscaleActivity.h"

namespace tavlen {

UpscaleApplicationJobs::UpscaleApplicationJobs(PellamSpendStore& spend,
                                               std::function<std::string(const VideoEditProject&)> shortID)
    : services_(std::make_unique<UpscaleJobServices>()) {
    services_->spend = &spend;
    services_->fillDefaults();
    UpscaleActivity& activity = UpscaleActivity::shared();
    list_ = std::make_unique<UpscaleJobList>(activity, *services_);
    host_ = std::make_unique<UpscaleInspectorHosting>(*list_, spend, std::move(shortID));
    activity.setJobs(list_.get());
    UpscaleInspectorHost::install(host_.get());
}

UpscaleApplicationJobs::~UpscaleApplicationJobs() {
    if (UpscaleInspectorHost::installed() == host_.get()) UpscaleInspectorHost::install(nullptr);
    UpscaleActivity& activity = UpscaleActivity::shared();
    if (activity.jobs() == list_.get()) activity.setJobs(nullptr);
    host_.reset();
    list_.reset();
}

}  // namespace tavlen
