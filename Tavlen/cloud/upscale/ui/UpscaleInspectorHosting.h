#pragma once
// The cloud side of the inspector's upscale section: status views of the application's upscale
// jobs and each project window's presenter of the panel and compare sheets, made on the one job
// list and spend store. Main thread.
#include "Tavlen/cloud/upscale/ui/UpscalePresenter.h"
#include "Tavlen/editor/inspector/UpscaleInspectorHost.h"

#include <functional>
#include <memory>
#include <string>

namespace tavlen {

class PellamSpendStore;
class UpscaleJobList;
class UpscaleOffers;

class UpscaleInspectorHosting final : public UpscaleInspectorHost {
    Q_OBJECT
public:
    using ShortID = UpscalePresenter::ShortID;
    using MakeOffers = UpscalePresenter::MakeOffers;
    using ClipIsOpen = UpscalePresenter::ClipIsOpen;

    // `list` and `spend` outlive the host.
    UpscaleInspectorHosting(UpscaleJobList& list, PellamSpendStore& spend, ShortID shortID,
                            MakeOffers makeOffers = {}, QObject* parent = nullptr, ClipIsOpen clipIsOpen = {});

    QWidget* makeJobStatus(const std::string& originalURL, QWidget* parent) override;
    QObject* makePresenter(VideoEditProject& project, QWidget* inspector) override;

private:
    UpscaleJobList& list_;
    PellamSpendStore& spend_;
    ShortID shortID_;
    MakeOffers makeOffers_;
    ClipIsOpen clipIsOpen_;
};

}  // namespace tavlen
