/*
 * Wraps the timeline builder for playback: build runs it once and freezes the result behind a
 * pointer to const, and makeRenderer then creates a separate frame renderer on each call, over the
 * same shared composition. A timeline without anything to draw still gets a renderer.
 */
#include "Tavlen/media/composition/PreviewComposition.h"

namespace tavlen {

std::shared_ptr<const PreviewComposition> PreviewComposition::build(const TimelineState& state,
                                                                     const ProxyChunks& proxies,
                                                                     const VideoEditCompositionBuilder::Options& options) {
    // Without an explicit render size the builder takes the timeline's canvas size, so the size
    // asked for in makeRenderer changes the output frames and not the placement of clips.
    auto built = VideoEditCompositionBuilder::build(state, std::nullopt, proxies, options);
    if (!built) return nullptr;
    auto preview = std::make_shared<PreviewComposition>();
    preview->build_ = std::move(*built);
    preview->duration_ = state.duration();
    return preview;
}

std::unique_ptr<platform::media::FrameRenderer> PreviewComposition::makeRenderer(QSize outputSize) const {
    platform::media::FrameRendererOptions options;
    options.outputSize = outputSize;
    options.opener = platform::media::videoFrameSourceOpener(platform::media::kThreadsBySize);
    std::shared_ptr<const platform::media::VideoComposition> video = build_.videoComposition;
    if (!video) {
        // Nothing to draw: a black canvas of the render size.
        auto blank = std::make_shared<platform::media::VideoComposition>();
        blank->renderWidth = build_.renderSize.width;
        blank->renderHeight = build_.renderSize.height;
        video = blank;
    }
    return std::make_unique<platform::media::FrameRenderer>(build_.composition, video, options);
}

}  // namespace tavlen
