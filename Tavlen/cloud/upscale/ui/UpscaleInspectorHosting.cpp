/*
 * Makes the upscale section's widgets for the inspector from one shared job list and spend store.
 * The list's change signal is passed on as the host's own, so the inspector can ask again for the
 * status view of an original, which is null while the list has no job for it. Presenters are
 * parented to the inspector widget they are made for.
 */
#include "Tavlen/cloud/upscale/ui/UpscaleInspectorHosting.h"

#include "Tavlen/cloud/upscale/UpscaleJobList.h"
#include "Tavlen/cloud/upscale/UpscaleOffers.h"
#include "Tavlen/cloud/upscale/ui/UpscaleJobStatusView.h"
#include "Tavlen/cloud/upscale/ui/UpscalePresenter.h"

namespace tavlen {

UpscaleInspectorHosting::UpscaleInspectorHosting(UpscaleJobList& list, PellamSpendStore& spend, ShortID shortID,
                                                 MakeOffers makeOffers, QObject* parent, ClipIsOpen clipIsOpen)
    : UpscaleInspectorHost(parent), list_(list), spend_(spend), shortID_(std::move(shortID)),
      makeOffers_(std::move(makeOffers)), clipIsOpen_(std::move(clipIsOpen)) {
    connect(&list_, &UpscaleJobList::jobsChanged, this, &UpscaleInspectorHost::jobsChanged);
}

QWidget* UpscaleInspectorHosting::makeJobStatus(const std::string& originalURL, QWidget* parent) {
    const std::shared_ptr<UpscaleJob> job = list_.job(originalURL);
    if (!job) return nullptr;
    return new UpscaleJobStatusView(list_, job, parent);
}

QObject* UpscaleInspectorHosting::makePresenter(VideoEditProject& project, QWidget* inspector) {
    // The three callbacks go in without std::move, because this method runs again for other
    // projects and must find them still set.
    return new UpscalePresenter(project, list_, spend_, shortID_, makeOffers_, inspector, clipIsOpen_);
}

}  // namespace tavlen
