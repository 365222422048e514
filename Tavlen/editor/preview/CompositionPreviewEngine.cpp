/*
 * Turns a timeline state into a composition and puts it on the player clock. Building leaves the
 * clock alone; install() wires a new frame queue to the player, hands over the item, installs the
 * audio and seeks back to the playhead's place. A build without a composition unloads the clock
 * but still installs the state in the audio.
 */
#include "Tavlen/editor/preview/CompositionPreviewEngine.h"

#include "Tavlen/editor/controller/PreviewAudioHost.h"
#include "Tavlen/media/audio/AudioMeterEngine.h"
#include "Tavlen/media/composition/PreviewComposition.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/media/playback/PreviewFrameQueue.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

CompositionPreviewEngine::CompositionPreviewEngine(PlayerClock& clock, std::shared_ptr<PreviewAudioHost> audio,
                                                   Options options)
    : clock_(&clock), audio_(std::move(audio)), options_(options) {}

CompositionPreviewEngine::~CompositionPreviewEngine() = default;

PreviewEngine::Build CompositionPreviewEngine::build(const TimelineState& state) {
    return buildWithChunks(state, OptimizedMediaCoverage::emptyReady());
}

PreviewEngine::Build CompositionPreviewEngine::buildWithChunks(const TimelineState& state,
                                                               const OptimizedMediaCoverage::ReadyMap& chunks) {
    Build b;
    // Stands for the builds that return early: without a composition the canvas size is still
    // reported.
    b.renderSize = state.canvasSize();
    VideoEditCompositionBuilder::Options options;
    options.baseVideos = options_.baseVideos;
    std::shared_ptr<const PreviewComposition> composition;
    try {
        composition = PreviewComposition::build(state, chunks, options);
    } catch (const std::exception&) {
        composition = nullptr;  // a failed build shows no picture, like an empty timeline
    }
    if (!composition) return b;
    b.hasAsset = true;
    // Rounded and not cut, so a size of 1079.9999 gives 1080 where a plain cast would give 1079.
    b.renderSize = PixelSize{static_cast<int>(std::lround(composition->renderSize().width)),
                             static_cast<int>(std::lround(composition->renderSize().height))};
    b.composition = std::move(composition);
    return b;
}

void CompositionPreviewEngine::install(const TimelineState& state, const Build& build) {
    if (!clock_) return;
    PlayerClock& clock = *clock_;
    ++installs_;
    if (!build.hasAsset || !build.composition) {
        clock.pause();
        clock.unload();
        frames_.reset();
        if (audio_) audio_->install(state);
        return;
    }
    std::shared_ptr<const PreviewComposition> composition = build.composition;
    const double fps = state.frameRate.fps();
    const double duration = composition->duration();
    // The renderer factory holds the composition, which therefore lives at least as long as the
    // queue.
    auto queue = std::make_shared<PreviewFrameQueue>(
        [composition](QSize size) { return composition->makeRenderer(size); }, fps, duration);
    PreviewPlayer& player = clock.player();
    // The signals connected below report later changes only, so the present size and playing state
    // are handed over first.
    queue->setOutputSize(player.shownSize());
    queue->setPlaying(player.rate() > 0);
    PreviewFrameQueue* q = queue.get();
    // The queue is the context object, so these connections end with it. The lambdas take a raw
    // pointer because a shared one would let the connection keep its own queue alive.
    QObject::connect(&player, &PreviewPlayer::rateChanged, q, [q](double rate) { q->setPlaying(rate > 0); });
    QObject::connect(&player, &PreviewPlayer::shownSizeChanged, q, [q](QSize size) { q->setOutputSize(size); });
    QObject::connect(q, &PreviewFrameQueue::frameReady, &player, &PreviewPlayer::announceFrame);
    // The looks follow the project's live state, not the state of the build.
    queue->setLooks(player.looks());
    QObject::connect(&player, &PreviewPlayer::looksChanged, q, [q, &player] { q->setLooks(player.looks()); });

    // The new item starts at its beginning: put it back where the playhead is, still playing
    // when it was.
    const double at = std::min(clock.time(), duration);
    PreviewPlayer::Item item;
    // The item shares ownership of the queue, so it can fetch frames for as long as it lives,
    // whatever frames_ holds.
    item.frames = [queue](double t) { return queue->frameAt(t); };
    item.duration = duration;
    item.frameRate = fps;
    item.generation = build.number;
    item.composition = composition;
    // The levels of the old build's tracks go; the audio hands in the new slots.
    if (options_.meters) options_.meters->reset();
    clock.setItem(std::move(item));
    if (audio_) audio_->install(state);
    clock.seek(at);
    // Replaced last, so this engine lets go of the queue before it only once the clock has the new
    // item.
    frames_ = queue;
}

}  // namespace tavlen
