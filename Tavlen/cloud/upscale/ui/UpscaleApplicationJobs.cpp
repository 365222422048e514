/*
 * Creates the inspector's host over the job list and keeps it installed for as long as this object
 * lives.
 */
#include "Tavlen/cloud/upscale/ui/UpscaleApplicationJobs.h"

#include "Tavlen/cloud/upscale/UpscaleJobList.h"
#include "Tavlen/cloud/upscale/ui/UpscaleInspectorHosting.h"

namespace tavlen {

UpscaleApplicationJobs::UpscaleApplicationJobs(UpscaleJobList& list, PellamSpendStore& spend,
                                               std::function<std::string(const VideoEditProject&)> shortID,
                                               std::function<bool(const platform::Uuid&)> clipIsOpen)
    : list_(list),
      host_(std::make_unique<UpscaleInspectorHosting>(list, spend, std::move(shortID), UpscaleInspectorHosting::MakeOffers{},
                                                      nullptr, std::move(clipIsOpen))) {
    UpscaleInspectorHost::install(host_.get());
}

UpscaleApplicationJobs::~UpscaleApplicationJobs() {
    // A host installed later by other code is left in place. Ours goes out before host_ is
    // destroyed, so no dangling pointer stays installed.
    if (UpscaleInspectorHost::installed() == host_.get()) UpscaleInspectorHost::install(nullptr);
}

}  // namespace tavlen
