#pragma once
// What the upscale panel's tests share: a quiet project whose timeline holds one clip of a
// 1920×1080 original (plus, when asked, a longer use of the same file) and a request of it, the
// spend store over settings in memory, a job list whose jobs run a pipeline that waits until it
// is stopped, and panels on offers of the stand-in (or on offers that never load).
#include "Tavlen/cloud/budget/PellamSpendStore.h"
#include "Tavlen/cloud/upscale/UpscaleJob.h"
#include "Tavlen/cloud/upscale/UpscaleJobList.h"
#include "Tavlen/cloud/upscale/UpscaleOffers.h"
#include "Tavlen/cloud/upscale/ui/UpscalePanel.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/editor/workspace/UpscaleActivity.h"
#include "Tavlen/tests/editor/QuietProject.h"
#include "Tavlen/tests/media/MediaTestApp.h"
#include "model/timeline/SettingsStore.h"

#include <QCoreApplication>

#include <memory>
#include <string>

namespace tavlen::upscaletest {

inline MediaInfo hdFacts(double width = 1920, double height = 1080) {
    MediaInfo info;
    info.displaySize = {width, height};
    info.duration = 60;
    info.frameRate = 29.97;
    info.hasAudio = true;
    return info;
}

inline const std::string kOriginal = "file:///media/films/Holiday.mov";

// A request over 7.26 s of the original (from 10 s) on Topaz Starlight, quoting 12 credits.
inline UpscaleRequest sevenSecondsRequest() {
    UpscaleRequest request;
    request.originalURL = kOriginal;
    request.originalInfo = hdFacts();
    request.range.start = 10;
    request.range.end = 17.26;
    request.tier.id = "topaz-starlight";
    request.tier.title = "Topaz Starlight";
    request.credits = 12;
    return request;
}

struct PanelRig {
    // The clip uses `length` seconds of the 60 s file from `start`.
    explicit PanelRig(bool secondUse = false, CanvasRatio canvas = CanvasRatio::wide16x9, double start = 20,
                      double length = 4) {
        mediatest::app();
        project = testing::quietProject();
        EditClip clip;
        clip.sourceURL = kOriginal;
        clip.sourceStart = start;
        clip.sourceDuration = length;
        clip.info = hdFacts();
        clipID = clip.id;
        EditClip longer = clip;
        longer.id = platform::Uuid::random();
        longer.sourceStart = 40;
        longer.sourceDuration = 8;
        testing::startQuietly(*project, [&](TimelineState& s) {
            s.mainClips = secondUse ? std::vector<EditClip>{clip, longer} : std::vector<EditClip>{clip};
            s.canvasRatio = canvas;
        });
        services.spend = &spend;
        services.post = [](std::function<void()> fn) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
        };
        services.readKey = [](bool, const std::function<void()>&) -> PellamKeyRead { return std::string("pk_rig"); };
        services.ffmpeg = [] { return std::nullopt; };
        // Runs until the job is cancelled; nothing leaves the test.
        services.pipeline = [](const UpscaleRequest&, const PellamAPI&, const std::string&,
                               const std::optional<std::filesystem::path>&, const std::filesystem::path&,
                               UpscaleJobServices::OnSubmitted, UpscaleJobServices::OnPhase,
                               UpscaleJobServices::BeforePost,
                               std::stop_token stop, std::stop_token) -> UpscaleOutcome {
            while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            throw PellamCancelled();
        };
        list = std::make_unique<UpscaleJobList>(activity, services);
    }
    ~PanelRig() { list.reset(); }

    UpscalePanelModel model() const { return *UpscalePanelModel::make(*project, clipID); }

    // A panel as the opener makes it, on these offers.
    std::unique_ptr<UpscalePanel> panel(std::unique_ptr<UpscaleOffers> offers, QWidget* parent = nullptr) {
        UpscalePanel::Setup setup = UpscalePanel::Setup::opening(model(), "p1");
        setup.offers = std::move(offers);
        return std::make_unique<UpscalePanel>(*project, *list, spend, std::move(setup), parent);
    }

    std::unique_ptr<VideoEditProject> project;
    platform::Uuid clipID;
    InMemorySettingsStore defaults;
    PellamSpendStore spend{defaults};
    UpscaleActivity activity;
    UpscaleJobServices services;
    std::unique_ptr<UpscaleJobList> list;
};

// Plays the event loop until `done` holds or about `rounds` × 20 ms went by.
inline bool playUntil(const std::function<bool()>& done, int rounds = 1000) {
    for (int i = 0; i < rounds && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

}  // namespace tavlen::upscaletest
