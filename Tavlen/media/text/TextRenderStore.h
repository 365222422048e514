#pragma once
// The preview's text pictures, kept by everything that decides a picture: the whole
// overlay, the canvas size in whole pixels and the frame number at the project's rate, so
// every redraw inside one frame interval is a lookup. Main thread only.

#include "core/media/ProjectFrameRate.h"
#include "model/timeline/TextOverlay.h"
#include "Tavlen/media/text/RenderedText.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace tavlen {

class TextRenderStore {
public:
    struct Key {
        TextOverlay overlay;
        std::int64_t width = 0;
        std::int64_t height = 0;
        std::int64_t frame = 0;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept;
    };

    static constexpr std::size_t kCapacity = 64;

    // Width and height must be finite and fit a 64-bit integer.
    std::optional<RenderedText> render(const TextOverlay& overlay, ProjectFrameRate frameRate, double width,
                                       double height, double time);

    std::size_t count() const { return entries_.size(); }

private:
    std::unordered_map<Key, RenderedText, KeyHash> entries_;
};

}  // namespace tavlen
