/*
 * Saves, reads, clamps, repairs and hashes the look of a text overlay. Stroke, shadow, background
 * and the whole style are each driven by one field table, which writing, reading and repair share,
 * so a key or default changed there reaches all three. The fill is a variant and is coded by hand
 * instead, so its branches for writing, reading, repair and hashing have to be kept in step.
 * Clamping is a separate pass over a style already in memory, and the hash at the end walks the
 * fields by itself, without the table.
 */
#include "model/timeline/TextStyle.h"

#include "model/timeline/JsonRead.h"
#include "model/timeline/Limit.h"

#include "core/subtitles/SubtitleHashing.h"

namespace tavlen {

namespace {

SubtitleColor colorOr(const json::Json& j, const char* key, const SubtitleColor& fallback) {
    return json::recordOr(j, key, fallback, [](const json::Json& v) { return SubtitleColor::fromJson(v); });
}

json::Json colorJson(const SubtitleColor& c, const char* key) {
    return json::nested(key, [&] { return c.toJson(); });
}

}  // namespace

// ---- fill ----

json::Json TextFill::toJson() const {
    // "kind" decides which other keys are written: from, to and angleDegrees for a gradient, color
    // for a solid fill. A third alternative in the variant would need a branch here, since the
    // else takes the value to be Solid and std::get throws on anything else.
    json::Json j = json::Json::object();
    if (const auto* g = std::get_if<Gradient>(&value)) {
        j["kind"] = "gradient";
        j["from"] = colorJson(g->from, "from");
        j["to"] = colorJson(g->to, "to");
        j["angleDegrees"] = json::finite(g->angleDegrees, "angleDegrees");
    } else {
        j["kind"] = "solid";
        j["color"] = colorJson(std::get<Solid>(value).color, "color");
    }
    return j;
}

TextFill TextFill::fromJson(const json::Json& j) {
    json::requireObject(j, "a text fill");
    // Any kind other than "gradient", and none at all, is a solid fill.
    if (json::stringOr(j, "kind", "solid") == "gradient") {
        // The fallbacks, white and 90 degrees, are the same as Gradient's own member defaults, so
        // a gradient saved with nothing but its kind comes back as a white one at 90 degrees.
        return gradient(colorOr(j, "from", SubtitleColor::white), colorOr(j, "to", SubtitleColor::white),
                        json::finiteOr(j, "angleDegrees", 90));
    }
    return solid(colorOr(j, "color", SubtitleColor::white));
}

// ---- stroke, shadow, background ----

const TextStroke& TextStroke::defaultValue() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Callers share this one object and have to copy it to change anything.
    static const TextStroke value{SubtitleColor::black, 4};
    return value;
}

const TextShadow& TextShadow::defaultValue() {
    // The numbers fill the members in declaration order: offsetX 0, offsetY 6, blur 12. As they
    // are all doubles, reordering the struct's members would move the values without a compile
    // error.
    static const TextShadow value{SubtitleColor::translucentBlack, 0, 6, 12};
    return value;
}

const TextBackground& TextBackground::defaultValue() {
    // In declaration order: cornerRadius 12, paddingX 28, paddingY 14.
    static const TextBackground value{SubtitleColor::translucentBlack, 12, 28, 14};
    return value;
}

namespace {

// A missing stroke width is the switched-on stroke's; a missing shadow offset or blur and a
// missing box corner or padding read as 0, whatever the switched-on values are.
const auto& strokeFields() {
    using S = TextStroke;
    using coding::field;
    // The static makes the table once, on first use; later calls hand out the same one.
    static const auto t = coding::table(field("color", &S::color, SubtitleColor::black),
                                        field("width", &S::width, 4.0).clampedBy(pixelsWithinTenFrames));
    return t;
}

const auto& shadowFields() {
    using S = TextShadow;
    using coding::field;
    // Offsets have a bound of their own, apart from the one blur uses, because they can point
    // either way: normalize also lets them go down to -60 but stops blur at 0.
    static const auto t = coding::table(field("color", &S::color, SubtitleColor::translucentBlack),
                                        field("offsetX", &S::offsetX, 0.0).clampedBy(offsetWithinTenFrames),
                                        field("offsetY", &S::offsetY, 0.0).clampedBy(offsetWithinTenFrames),
                                        field("blur", &S::blur, 0.0).clampedBy(pixelsWithinTenFrames));
    return t;
}

const auto& backgroundFields() {
    using B = TextBackground;
    using coding::field;
    static const auto t = coding::table(
        field("color", &B::color, SubtitleColor::translucentBlack), field("cornerRadius", &B::cornerRadius, 0.0).clampedBy(pixelsWithinTenFrames),
        field("paddingX", &B::paddingX, 0.0).clampedBy(pixelsWithinTenFrames),
        field("paddingY", &B::paddingY, 0.0).clampedBy(pixelsWithinTenFrames));
    return t;
}

}  // namespace

json::Json TextStroke::toJson() const { return coding::writeRecord(*this, strokeFields()); }
TextStroke TextStroke::fromJson(const json::Json& j) { return json::readRecord<TextStroke>(j, strokeFields(), "a text stroke"); }
bool repairNonFinite(TextStroke& s) { return coding::repairFields(s, strokeFields()); }

json::Json TextShadow::toJson() const { return coding::writeRecord(*this, shadowFields()); }
TextShadow TextShadow::fromJson(const json::Json& j) { return json::readRecord<TextShadow>(j, shadowFields(), "a text shadow"); }
bool repairNonFinite(TextShadow& s) { return coding::repairFields(s, shadowFields()); }

json::Json TextBackground::toJson() const { return coding::writeRecord(*this, backgroundFields()); }
TextBackground TextBackground::fromJson(const json::Json& j) {
    return json::readRecord<TextBackground>(j, backgroundFields(), "a text background");
}
bool repairNonFinite(TextBackground& b) { return coding::repairFields(b, backgroundFields()); }

// ---- style ----

std::string_view rawValue(TextBlockAlignment a) {
    // fromRaw compares against these same words and the style's hash mixes them in, so a reworded
    // one no longer matches text that carries the old spelling.
    switch (a) {
        case TextBlockAlignment::leading: return "leading";
        case TextBlockAlignment::center: return "center";
        case TextBlockAlignment::trailing: return "trailing";
    }
    // Reached just when the value is none of the three enumerators, for instance after a cast from
    // an integer.
    return "center";
}

const TextStyle& TextStyle::defaultValue() {
    // The empty braces take the member initialisers in the header, so a changed initialiser there
    // also changes what styleFields gives for missing keys.
    static const TextStyle value{};
    return value;
}

// Works in place and leaves an absent stroke, shadow or background absent. A letterSpacing of 100
// becomes 80, and one of -30 becomes -20.
void TextStyle::normalize() {
    fontSize = limit(fontSize, 12, 1000);
    lineSpacing = limit(lineSpacing, 0.6, 3);
    letterSpacing = limit(letterSpacing, -20, 80);
    // The lower bound is above zero: a width of 0.1 becomes 0.5. Having no outline is expressed by
    // an empty optional, not by a width of 0.
    if (stroke) stroke->width = limit(stroke->width, 0.5, 24);
    if (shadow) {
        shadow->offsetX = limit(shadow->offsetX, -60, 60);
        shadow->offsetY = limit(shadow->offsetY, -60, 60);
        shadow->blur = limit(shadow->blur, 0, 60);
    }
    if (background) {
        background->cornerRadius = limit(background->cornerRadius, 0, 120);
        background->paddingX = limit(background->paddingX, 0, 160);
        background->paddingY = limit(background->paddingY, 0, 160);
    }
}

namespace {

// Every missing key takes the new-overlay style's value, except the shadow: a missing
// shadow is none.
const auto& styleFields() {
    using S = TextStyle;
    using coding::field;
    const TextStyle& d = TextStyle::defaultValue();
    // d.shadow holds a shadow, so passing it as the default here would give one to saved styles
    // that lack the key. The empty optional keeps them without.
    static const auto t = coding::table(
        field("fontName", &S::fontName, d.fontName), field("fontSize", &S::fontSize, d.fontSize).clampedBy(pixelsWithinTenFrames),
        field("bold", &S::bold, d.bold), field("italic", &S::italic, d.italic), field("fill", &S::fill, d.fill),
        field("stroke", &S::stroke), field("shadow", &S::shadow, std::optional<TextShadow>{}),
        field("background", &S::background), field("alignment", &S::alignment, d.alignment),
        field("lineSpacing", &S::lineSpacing, d.lineSpacing).clampedBy(withinHundredTimes),
        field("letterSpacing", &S::letterSpacing, d.letterSpacing).clampedBy(offsetWithinTenFrames));
    return t;
}

}  // namespace

json::Json TextStyle::toJson() const { return coding::writeRecord(*this, styleFields()); }

TextStyle TextStyle::fromJson(const json::Json& j) { return json::readRecord<TextStyle>(j, styleFields(), "a text style"); }

bool repairNonFinite(TextFill& f) {
    if (auto* g = std::get_if<TextFill::Gradient>(&f.value)) {
        // The results are joined with |= and |, which do not short-circuit. With || a repaired
        // first colour would end the work there and leave a bad second colour or angle in place.
        bool changed = repairNonFinite(g->from);
        changed |= repairNonFinite(g->to);
        return changed | coding::repairValue(g->angleDegrees, 90.0);
    }
    return repairNonFinite(std::get<TextFill::Solid>(f.value).color);
}

bool repairNonFinite(TextStyle& s) { return coding::repairFields(s, styleFields()); }

}  // namespace tavlen

template <>
std::optional<tavlen::TextBlockAlignment> tavlen::json::fromRaw<tavlen::TextBlockAlignment>(
    std::string_view raw) {
    // The match is exact, so "Center" gives nullopt; falling back to a default is left to the
    // caller. An alignment missing from kAllTextBlockAlignments would have a word but could not be
    // read back.
    for (auto a : kAllTextBlockAlignments)
        if (rawValue(a) == raw) return a;
    return std::nullopt;
}

namespace {

// -0.0 == 0 is true, so both zeros come out as +0.0. Equality treats them as equal, and equal
// styles must hash alike.
double plain(double d) { return d == 0 ? 0.0 : d; }

void feed(std::size_t& h, const tavlen::SubtitleColor& c) {
    for (double d : {c.red, c.green, c.blue, c.opacity}) tavlen::hashCombine(h, plain(d));
}

}  // namespace

// Has to cover no field that equality ignores, or equal styles could hash differently. A field
// forgotten here merely causes more collisions.
std::size_t std::hash<tavlen::TextStyle>::operator()(const tavlen::TextStyle& s) const noexcept {
    using tavlen::hashCombine;
    std::size_t h = 0;
    hashCombine(h, s.fontName);
    hashCombine(h, plain(s.fontSize));
    hashCombine(h, s.bold);
    hashCombine(h, s.italic);
    if (const auto* g = std::get_if<tavlen::TextFill::Gradient>(&s.fill.value)) {
        // The 1 or 0 marks the kind, so a gradient and a solid fill start from different input
        // even when their colours agree.
        hashCombine(h, 1);
        feed(h, g->from);
        feed(h, g->to);
        hashCombine(h, plain(g->angleDegrees));
    } else {
        hashCombine(h, 0);
        feed(h, std::get<tavlen::TextFill::Solid>(s.fill.value).color);
    }
    // Presence goes in before the contents, so an absent part still leaves its mark and the values
    // after it are not taken for its own. Shadow and background do the same.
    hashCombine(h, s.stroke.has_value());
    if (s.stroke) {
        feed(h, s.stroke->color);
        hashCombine(h, plain(s.stroke->width));
    }
    hashCombine(h, s.shadow.has_value());
    if (s.shadow) {
        feed(h, s.shadow->color);
        for (double d : {s.shadow->offsetX, s.shadow->offsetY, s.shadow->blur}) hashCombine(h, plain(d));
    }
    hashCombine(h, s.background.has_value());
    if (s.background) {
        feed(h, s.background->color);
        for (double d : {s.background->cornerRadius, s.background->paddingX, s.background->paddingY})
            hashCombine(h, plain(d));
    }
    // Mixes the word, not the enumerator's number, so reordering the enum does not change what is
    // fed in.
    hashCombine(h, tavlen::rawValue(s.alignment));
    hashCombine(h, plain(s.lineSpacing));
    hashCombine(h, plain(s.letterSpacing));
    return h;
}
