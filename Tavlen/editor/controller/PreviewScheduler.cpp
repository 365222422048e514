/*
 * Turns bursts of rebuild requests into single background builds. A request bumps the generation
 * and restarts the timer; its timeout copies the timeline, the worker builds from that copy, and
 * the result is posted back to the main thread, where it is checked and installed. The generation
 * tells whether a request has been overtaken, while the build number orders the builds that were
 * started.
 */
#include "Tavlen/editor/controller/PreviewScheduler.h"

#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/media/read/MediaRead.h"

#include <QCoreApplication>
#include <QPointer>

namespace tavlen {

namespace {
// One worker: a newer build waits behind an older one instead of competing with it.
OperationQueue& buildQueue() {
    static OperationQueue queue("Tavlen.PreviewBuild", 1);
    return queue;
}
}  // namespace

PreviewScheduler::PreviewScheduler(std::shared_ptr<PreviewEngine> engine, std::function<TimelineState()> state,
                                   std::function<bool()> visible, QObject* parent)
    : QObject(parent), engine_(std::move(engine)), state_(std::move(state)), visible_(std::move(visible)) {
    quiet_.setSingleShot(true);
    connect(&quiet_, &QTimer::timeout, this, [this] { startBuild(); });
}

// Does not wait for a running build: that build holds the engine and this flag by shared pointer,
// and its posted result sees false and returns.
PreviewScheduler::~PreviewScheduler() { *alive_ = false; }

void PreviewScheduler::drainBuilds() { buildQueue().drain(); }

bool PreviewScheduler::schedule() {
    if (visible_ && !visible_()) return false;
    // Bumped at once, not when the timer fires, so a running build is outdated straight away: one
    // started at generation 4 is dropped by finish() once a request makes it 5.
    ++generation_;
    setRebuilding(true);
    quiet_.start(kQuietMilliseconds);  // restarting cancels the pending one
    return true;
}

void PreviewScheduler::startBuild() {
    if (visible_ && !visible_()) return;
    // Incremented first, so the first build is number 1 and passes the check against
    // installedBuild_, which starts at 0.
    const std::uint64_t number = static_cast<std::uint64_t>(++buildsStarted_);
    const std::uint64_t generation = generation_;
    auto state = std::make_shared<TimelineState>(state_());
    auto chunks = std::make_shared<const OptimizedMediaCoverage::ReadyMap>(chunks_ ? chunks_() : OptimizedMediaCoverage::ReadyMap{});
    std::shared_ptr<PreviewEngine> engine = engine_;
    std::shared_ptr<bool> alive = alive_;
    QPointer<PreviewScheduler> self(this);
    buildQueue().add([self, alive, engine, state, chunks, generation, number] {
        auto build = std::make_shared<PreviewEngine::Build>(
            chunks->empty() ? engine->build(*state) : engine->buildWithChunks(*state, *chunks));
        build->number = number;
        MainThread::post([self, alive, state, build, generation] {
            if (!*alive || !self) return;
            self->finish(generation, *state, *build);
        });
    });
}

void PreviewScheduler::finish(std::uint64_t generation, const TimelineState& state, const PreviewEngine::Build& build) {
    // An overtaken build is dropped and leaves the spinner to the newer one. Builds run one
    // after another in the order they were started, so a later one never shows an older state.
    if (generation != generation_ || quiet_.isActive()) return;
    if (build.number <= installedBuild_) return;
    if (visible_ && !visible_()) return;
    setRebuilding(false);
    installedBuild_ = build.number;
    ++buildsInstalled_;
    // A build without an asset keeps the last size, so emptying the timeline emits no size change.
    if (build.hasAsset && !(build.renderSize == renderSize_)) {
        renderSize_ = build.renderSize;
        emit renderSizeChanged();
    }
    engine_->install(state, build);
    emit installed();
    if (build.hasAsset && build.composition && afterInstall_) afterInstall_(state);
}

void PreviewScheduler::setRebuilding(bool value) {
    if (value == isRebuilding_) return;
    isRebuilding_ = value;
    emit isRebuildingChanged();
}

}  // namespace tavlen
