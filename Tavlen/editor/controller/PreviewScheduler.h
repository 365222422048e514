#pragma once
// The debounced preview rebuild of one project: every request restarts a 120 ms quiet
// period and bumps the generation; the build runs on a worker and its result is installed
// only while its generation is still the newest, so rapid edits cost one build. A gesture's
// live steps build nothing: its end requests the one rebuild.

#include "Tavlen/editor/controller/PreviewHooks.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

namespace tavlen {

class OperationQueue;

class PreviewScheduler : public QObject {
    Q_OBJECT
public:
    static constexpr int kQuietMilliseconds = 120;

    // `state` gives the timeline to build when the quiet period ends; `visible` whether the
    // project is shown at all (a hidden project gets no rebuild).
    PreviewScheduler(std::shared_ptr<PreviewEngine> engine, std::function<TimelineState()> state,
                     std::function<bool()> visible, QObject* parent = nullptr);
    ~PreviewScheduler() override;

    // Drops the builds of every project not begun yet and waits for the running one, so that
    // no build thread is left; for quitting, while the application object still exists.
    static void drainBuilds();

    // The optimized-media chunks a build may show, read on the main thread as it starts.
    void setChunkSource(std::function<OptimizedMediaCoverage::ReadyMap()> chunks) { chunks_ = std::move(chunks); }
    // Told the state of each requested rebuild that installed a picture.
    void setInstallListener(std::function<void(const TimelineState&)> listener) { afterInstall_ = std::move(listener); }
    // Requests a rebuild; false when the project is not visible (nothing bumped).
    bool schedule();
    // The number of the build on screen among the builds started (0 before the first).
    std::uint64_t installedBuild() const { return installedBuild_; }
    bool isRebuilding() const { return isRebuilding_; }
    std::uint64_t generation() const { return generation_; }
    // Builds started and results installed so far.
    int buildsStarted() const { return buildsStarted_; }
    int buildsInstalled() const { return buildsInstalled_; }
    const PixelSize& renderSize() const { return renderSize_; }

signals:
    void isRebuildingChanged();
    void renderSizeChanged();
    void installed();

private:
    void startBuild();
    void finish(std::uint64_t generation, const TimelineState& state, const PreviewEngine::Build& build);
    void setRebuilding(bool value);

    std::shared_ptr<PreviewEngine> engine_;
    std::function<TimelineState()> state_;
    std::function<bool()> visible_;
    std::function<OptimizedMediaCoverage::ReadyMap()> chunks_;
    std::function<void(const TimelineState&)> afterInstall_;
    QTimer quiet_;
    std::uint64_t generation_ = 0;
    std::uint64_t installedBuild_ = 0;
    bool isRebuilding_ = false;
    int buildsStarted_ = 0;
    int buildsInstalled_ = 0;
    PixelSize renderSize_{1920, 1080};
    // Shared with running builds, which test it before posting back.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tavlen
