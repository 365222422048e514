/*
 * Holds the saved names, value limits, JSON form and hash of a text animation. One field table
 * drives writing, reading and the repair of non-finite numbers, so a new field belongs there, and
 * also in the hash and, if it has a range, in normalize(). The enum names given by rawValue serve
 * the JSON lookup and the hash alike.
 */
#include "model/timeline/TextAnimation.h"
#include "model/timeline/JsonRead.h"

#include "model/timeline/Limit.h"

#include "core/subtitles/SubtitleHashing.h"

namespace tavlen {

// Saved names, matched again by fromRaw below: renaming one breaks the reading of animations
// already saved with it.
std::string_view rawValue(TextAnimationKind k) {
    switch (k) {
        case TextAnimationKind::none: return "none";
        case TextAnimationKind::fade: return "fade";
        case TextAnimationKind::rise: return "rise";
        case TextAnimationKind::pop: return "pop";
        case TextAnimationKind::typewriter: return "typewriter";
        case TextAnimationKind::cascade: return "cascade";
        case TextAnimationKind::blur: return "blur";
        case TextAnimationKind::focus: return "focus";
        case TextAnimationKind::wipe: return "wipe";
        case TextAnimationKind::strokeDraw: return "strokeDraw";
    }
    return "none";
}

std::string_view rawValue(TextEmphasisKind k) {
    switch (k) {
        case TextEmphasisKind::none: return "none";
        case TextEmphasisKind::breathe: return "breathe";
    }
    return "none";
}

// Durations are held to 0.1 to 5, so 0 becomes 0.1 and 8 becomes 5; the lower bound keeps them
// above zero. The two shares are held to 0 to 1.
void TextAnimation::normalize() {
    entranceDuration = limit(entranceDuration, 0.1, 5);
    exitDuration = limit(exitDuration, 0.1, 5);
    intensity = limit(intensity, 0, 1);
    focusStartOpacity = limit(focusStartOpacity, 0, 1);
}

namespace {

// The focus start opacity means something only to a focus entrance or exit.
bool writesFocusStart(const TextAnimation& a) {
    // Either side is enough: a fade entrance with a focus exit still writes the value. With focus
    // on neither side the key is left out, so a value set there does not survive saving and
    // reading.
    return a.entrance == TextAnimationKind::focus || a.exit == TextAnimationKind::focus;
}

const auto& textAnimationFields() {
    using R = TextAnimation;
    using coding::field;
    // The strength and the focus start are held to 0..1 on reading: a saved strength of 1e308
    // scales the drawn glyphs past every pixel coordinate the painter can hold.
    static const auto t = coding::table(field("entrance", &R::entrance, TextAnimationKind::none), field("exit", &R::exit, TextAnimationKind::none),
        field("entranceDuration", &R::entranceDuration, 0.6).seconds(),
        field("exitDuration", &R::exitDuration, 0.6).seconds(),
        field("emphasis", &R::emphasis, TextEmphasisKind::none), field("intensity", &R::intensity, 0.6).clampedBy(withinUnit),
        field("focusStartOpacity", &R::focusStartOpacity, 0.35).clampedBy(withinUnit).writtenOnlyIf(writesFocusStart));
    return t;
}

}  // namespace

json::Json TextAnimation::toJson() const { return coding::writeRecord(*this, textAnimationFields()); }

TextAnimation TextAnimation::fromJson(const json::Json& j) {
    return json::readRecord<TextAnimation>(j, textAnimationFields(), "a text animation");
}

bool repairNonFinite(TextAnimation& value) { return coding::repairFields(value, textAnimationFields()); }

}  // namespace tavlen

// Walks the kinds and compares saved names exactly. An unknown name gives nothing, not the "none"
// kind, so the caller can tell the two apart.
template <>
std::optional<tavlen::TextAnimationKind> tavlen::json::fromRaw<tavlen::TextAnimationKind>(
    std::string_view raw) {
    for (auto k : kAllTextAnimationKinds)
        if (rawValue(k) == raw) return k;
    return std::nullopt;
}

template <>
std::optional<tavlen::TextEmphasisKind> tavlen::json::fromRaw<tavlen::TextEmphasisKind>(
    std::string_view raw) {
    for (auto k : kAllTextEmphasisKinds)
        if (rawValue(k) == raw) return k;
    return std::nullopt;
}

std::size_t std::hash<tavlen::TextAnimation>::operator()(const tavlen::TextAnimation& a) const noexcept {
    using tavlen::hashCombine;
    // 0.0 and -0.0 compare equal but differ in their bits. Both go in as 0.0, since equal values
    // must have equal hashes.
    auto plain = [](double d) { return d == 0 ? 0.0 : d; };
    std::size_t h = 0;
    // The kinds go in by saved name, not by enumerator number, so reordering the enumerators
    // leaves the input of the hash as it was.
    hashCombine(h, tavlen::rawValue(a.entrance));
    hashCombine(h, tavlen::rawValue(a.exit));
    hashCombine(h, plain(a.entranceDuration));
    hashCombine(h, plain(a.exitDuration));
    hashCombine(h, tavlen::rawValue(a.emphasis));
    hashCombine(h, plain(a.intensity));
    // Included even when neither side is a focus, so two animations that write the same JSON can
    // still hash differently.
    hashCombine(h, plain(a.focusStartOpacity));
    return h;
}
