#include "Tavlen/media/text/TextRenderStore.h"

#include "core/subtitles/SubtitleHashing.h"

#include <cmath>

namespace tavlen {

std::size_t TextRenderStore::KeyHash::operator()(const Key& key) const noexcept {
    std::size_t h = std::hash<TextOverlay>()(key.overlay);
    hashCombine(h, key.width);
    hashCombine(h, key.height);
    hashCombine(h, key.frame);
    return h;
}

std::optional<RenderedText> TextRenderStore::render(const TextOverlay& overlay, ProjectFrameRate frameRate,
                                                    double width, double height, double time) {
    const double fps = frameRate.fps();
    const double quantised = std::floor(time * fps) / fps;
    Key key{overlay, static_cast<std::int64_t>(width), static_cast<std::int64_t>(height),
            static_cast<std::int64_t>(std::round(fps * quantised))};
    if (auto it = entries_.find(key); it != entries_.end()) return it->second;
    const TextAnimationState state = TextAnimationState::evaluate(overlay, frameRate, quantised, height);
    std::optional<RenderedText> picture = RenderedText::render(overlay, state, width, height);
    if (!picture) return std::nullopt;
    // Emptied at once when full (clear keeps the buckets); it refills from the frames shown.
    if (entries_.size() >= kCapacity) entries_.clear();
    entries_.emplace(std::move(key), *picture);
    return picture;
}

}  // namespace tavlen
