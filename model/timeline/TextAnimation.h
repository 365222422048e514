#pragma once
// Entrance, exit and emphasis of a text overlay. The renderer gives the kinds their
// motion; this record carries the choice, its lengths and strengths.

#include "model/timeline/JsonCoding.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace tavlen {

enum class TextAnimationKind { none, fade, rise, pop, typewriter, cascade, blur, focus, wipe, strokeDraw };

inline constexpr std::array<TextAnimationKind, 10> kAllTextAnimationKinds{
    TextAnimationKind::none,    TextAnimationKind::fade,  TextAnimationKind::rise,
    TextAnimationKind::pop,     TextAnimationKind::typewriter, TextAnimationKind::cascade,
    TextAnimationKind::blur,    TextAnimationKind::focus, TextAnimationKind::wipe,
    TextAnimationKind::strokeDraw};

enum class TextEmphasisKind { none, breathe };

inline constexpr std::array<TextEmphasisKind, 2> kAllTextEmphasisKinds{TextEmphasisKind::none,
                                                                        TextEmphasisKind::breathe};

std::string_view rawValue(TextAnimationKind k);
std::string_view rawValue(TextEmphasisKind k);

struct TextAnimation {
    TextAnimationKind entrance = TextAnimationKind::none;
    TextAnimationKind exit = TextAnimationKind::none;
    double entranceDuration = 0.6;
    double exitDuration = 0.6;
    TextEmphasisKind emphasis = TextEmphasisKind::none;
    double intensity = 0.6;
    double focusStartOpacity = 0.35;

    // No entrance, exit or emphasis; lengths and strengths are not looked at.
    bool isNone() const {
        return entrance == TextAnimationKind::none && exit == TextAnimationKind::none &&
               emphasis == TextEmphasisKind::none;
    }

    // Durations into 0.1...5 s, intensity and focus start opacity into 0...1.
    void normalize();

    json::Json toJson() const;
    static TextAnimation fromJson(const json::Json& j);

    friend bool operator==(const TextAnimation&, const TextAnimation&) = default;
};

// Puts each field's default in place of a number that is not finite.
bool repairNonFinite(TextAnimation& value);

}  // namespace tavlen

template <>
std::optional<tavlen::TextAnimationKind> tavlen::json::fromRaw<tavlen::TextAnimationKind>(
    std::string_view raw);
template <>
std::optional<tavlen::TextEmphasisKind> tavlen::json::fromRaw<tavlen::TextEmphasisKind>(
    std::string_view raw);

template <>
struct std::hash<tavlen::TextAnimation> {
    std::size_t operator()(const tavlen::TextAnimation& a) const noexcept;
};

template <>
struct tavlen::coding::LenientCodableEnum<tavlen::TextAnimationKind> {
    static constexpr tavlen::TextAnimationKind fallbackCase = tavlen::TextAnimationKind::none;
    static std::optional<tavlen::TextAnimationKind> fromRawValue(std::string_view raw) {
        return tavlen::json::fromRaw<tavlen::TextAnimationKind>(raw);
    }
};

template <>
struct tavlen::coding::LenientCodableEnum<tavlen::TextEmphasisKind> {
    static constexpr tavlen::TextEmphasisKind fallbackCase = tavlen::TextEmphasisKind::none;
    static std::optional<tavlen::TextEmphasisKind> fromRawValue(std::string_view raw) {
        return tavlen::json::fromRaw<tavlen::TextEmphasisKind>(raw);
    }
};
