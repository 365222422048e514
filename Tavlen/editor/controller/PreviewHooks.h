#pragma once
// What a project needs of the preview (the composition and its player) and of the preview's
// audio engine. The defaults build nothing and hold no engine, so every audio change falls
// back to a rebuild; the composition and audio layers hand in the real ones.

#include "model/rules/OptimizedMediaCoverage.h"
#include "model/timeline/CanvasRatio.h"
#include "model/timeline/TimelineState.h"

#include <cstdint>
#include <memory>

namespace tavlen {

class PreviewComposition;

class PreviewEngine {
public:
    struct Build {
        bool hasAsset = false;  // false for an empty timeline or a failed build
        PixelSize renderSize{1920, 1080};
        // The finished composition, for the engine that made it; none from engines without one.
        std::shared_ptr<const PreviewComposition> composition;
        // The build's number among those the scheduler started, counting up.
        std::uint64_t number = 0;
    };
    virtual ~PreviewEngine() = default;
    // Builds the composition of `state`. Runs on a worker thread.
    virtual Build build(const TimelineState& state) = 0;
    // The same, showing each clip that `chunks` wholly covers from its optimized-media chunks;
    // an engine without pictures builds as above.
    virtual Build buildWithChunks(const TimelineState& state, const OptimizedMediaCoverage::ReadyMap& chunks) {
        (void)chunks;
        return build(state);
    }
    // Shows a finished build (main thread); `hasAsset` false pauses the playback clock.
    virtual void install(const TimelineState& state, const Build& build) = 0;
};

// Held by shared pointer (ProjectServices): a listener that outlives the project keeps a weak one.
class PreviewAudio : public std::enable_shared_from_this<PreviewAudio> {
public:
    virtual ~PreviewAudio() = default;
    virtual bool hasEngine() const = 0;
    // Pushes the mix of `state` into the running engine (volumes, fades, curves, scenes).
    virtual void apply(const TimelineState& state) = 0;
    // Stops the engine and lets it go (the preview stops); the next build makes a new one.
    virtual void release() {}
    // Lowers the running engine's output by this factor (1: not lowered) until it is set again;
    // a muted engine stays silent. Nothing without an engine.
    virtual void setDuckGain(float gain) { (void)gain; }
};

class NoPreviewEngine final : public PreviewEngine {
public:
    Build build(const TimelineState& state) override {
        Build b;
        b.hasAsset = !state.mainClips.empty() || !state.overlayTracks.empty() || !state.audioTracks.empty();
        b.renderSize = state.canvasSize();
        return b;
    }
    void install(const TimelineState&, const Build&) override {}
};

class NoPreviewAudio final : public PreviewAudio {
public:
    bool hasEngine() const override { return false; }
    void apply(const TimelineState&) override {}
};

}  // namespace tavlen
