#pragma once
// One finished preview build: the composition and video composition of a timeline, read-only
// once made, so the player may hand it to any thread. Each thread that draws it makes its own
// renderer (which keeps its own decoders).
#include "model/timeline/TimelineState.h"
#include "Tavlen/media/composition/VideoEditCompositionBuilder.h"
#include "platform/media/FrameRenderer.h"

#include <memory>

namespace tavlen {

class PreviewComposition {
public:
    // Runs the build on the calling (worker) thread; null for an empty timeline. `proxies` is
    // the project's finished chunks, or empty while it plays original media.
    static std::shared_ptr<const PreviewComposition> build(const TimelineState& state, const ProxyChunks& proxies,
                                                           const VideoEditCompositionBuilder::Options& options = {});

    RenderSize renderSize() const { return build_.renderSize; }
    // The length of the picture: the timeline's duration.
    double duration() const { return duration_; }
    bool hasVideo() const { return build_.videoComposition != nullptr; }
    const CompositionBuild& composition() const { return build_; }

    // A renderer of frames of `outputSize` (empty: the render size), for the calling thread only.
    std::unique_ptr<platform::media::FrameRenderer> makeRenderer(QSize outputSize = {}) const;

private:
    CompositionBuild build_;
    double duration_ = 0;
};

}  // namespace tavlen
