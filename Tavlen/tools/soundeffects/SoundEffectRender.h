#pragma once
// What the synthesizer hands back: the audio and the mark a caller aligns with a timeline event.
#include "Tavlen/tools/soundeffects/SFXBuffer.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace tavlen {

struct SoundEffectRender {
    // peak: the main hit or climax, possibly after the start; onset: the start of the sound.
    enum class HitKind { peak, onset };
    static std::string_view rawValue(HitKind kind) { return kind == HitKind::peak ? "peak" : "onset"; }
    static std::optional<HitKind> hitKindFromRawValue(std::string_view raw) {
        if (raw == "peak") {
            return HitKind::peak;
        }
        if (raw == "onset") {
            return HitKind::onset;
        }
        return std::nullopt;
    }

    SFXBuffer audio;
    // Seconds from the first sample of `audio`.
    double hitAt = 0;
    HitKind hitKind = HitKind::peak;

    bool operator==(const SoundEffectRender&) const = default;
};

}  // namespace tavlen

template <>
struct std::hash<tavlen::SoundEffectRender::HitKind> {
    std::size_t operator()(tavlen::SoundEffectRender::HitKind kind) const noexcept {
        return std::hash<std::string_view>{}(tavlen::SoundEffectRender::rawValue(kind));
    }
};
