/*
 * Holds the look of a text: fill, stroke, shadow, background and type settings, with their limits,
 * JSON form and hash. TextStyle delegates each part to that part's own toJson and fromJson.
 * Stroke, shadow and background are optional, and a missing key stands for a missing part in both
 * directions. Reading does not clamp, so a style from JSON has bounded values only after
 * normalize.
 */
#include "Tavlen/editor/timeline/TextStyle.h"

#include "Tavlen/editor/timeline/Limit.h"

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
    json::Json j = json::Json::object();
    // The else branch relies on Solid being the one other alternative. With a third kind, std::get
    // would throw there.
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
        // Each end of the gradient falls back to white on its own, so a record giving just "from"
        // fades from that colour to white.
        return gradient(colorOr(j, "from", SubtitleColor::white), colorOr(j, "to", SubtitleColor::white),
                        json::finiteOr(j, "angleDegrees", 90));
    }
    return solid(colorOr(j, "color", SubtitleColor::white));
}

// ---- stroke, shadow, background ----

const TextStroke& TextStroke::defaultValue() {
    // Built on the first call and then shared by reference, so callers see one constant object.
    static const TextStroke value{SubtitleColor::black, 4};
    return value;
}

json::Json TextStroke::toJson() const {
    json::Json j = json::Json::object();
    j["color"] = colorJson(color, "color");
    j["width"] = json::finite(width, "width");
    return j;
}

TextStroke TextStroke::fromJson(const json::Json& j) {
    json::requireObject(j, "a text stroke");
    TextStroke s;
    s.color = colorOr(j, "color", SubtitleColor::black);
    // A missing width takes the default stroke's 4, unlike the shadow and background readers,
    // whose missing numbers become 0.
    s.width = json::finiteOr(j, "width", defaultValue().width);
    return s;
}

const TextShadow& TextShadow::defaultValue() {
    // An offset of 0 across and 6 down with a blur of 12. These apply to code that asks for the
    // default, not to gaps in a stored shadow.
    static const TextShadow value{SubtitleColor::translucentBlack, 0, 6, 12};
    return value;
}

json::Json TextShadow::toJson() const {
    json::Json j = json::Json::object();
    j["color"] = colorJson(color, "color");
    j["offsetX"] = json::finite(offsetX, "offsetX");
    j["offsetY"] = json::finite(offsetY, "offsetY");
    j["blur"] = json::finite(blur, "blur");
    return j;
}

TextShadow TextShadow::fromJson(const json::Json& j) {
    json::requireObject(j, "a text shadow");
    // Missing numbers mean 0 here, not the 6 and 12 of defaultValue. A record with just a colour
    // therefore gives a shadow with no offset and no blur.
    TextShadow s;
    s.color = colorOr(j, "color", SubtitleColor::translucentBlack);
    s.offsetX = json::finiteOr(j, "offsetX", 0);
    s.offsetY = json::finiteOr(j, "offsetY", 0);
    s.blur = json::finiteOr(j, "blur", 0);
    return s;
}

const TextBackground& TextBackground::defaultValue() {
    static const TextBackground value{SubtitleColor::translucentBlack, 12, 28, 14};
    return value;
}

json::Json TextBackground::toJson() const {
    json::Json j = json::Json::object();
    j["color"] = colorJson(color, "color");
    j["cornerRadius"] = json::finite(cornerRadius, "cornerRadius");
    j["paddingX"] = json::finite(paddingX, "paddingX");
    j["paddingY"] = json::finite(paddingY, "paddingY");
    return j;
}

TextBackground TextBackground::fromJson(const json::Json& j) {
    json::requireObject(j, "a text background");
    // As with the shadow, gaps become 0: a record without paddings gets none, not the default 28
    // and 14.
    TextBackground b;
    b.color = colorOr(j, "color", SubtitleColor::translucentBlack);
    b.cornerRadius = json::finiteOr(j, "cornerRadius", 0);
    b.paddingX = json::finiteOr(j, "paddingX", 0);
    b.paddingY = json::finiteOr(j, "paddingY", 0);
    return b;
}

// ---- style ----

std::string_view rawValue(TextBlockAlignment a) {
    switch (a) {
        case TextBlockAlignment::leading: return "leading";
        case TextBlockAlignment::center: return "center";
        case TextBlockAlignment::trailing: return "trailing";
    }
    // A value outside the enumerators is stored as "center", the same alignment fromJson falls
    // back to.
    return "center";
}

const TextStyle& TextStyle::defaultValue() {
    static const TextStyle value{};
    return value;
}

// Limits the numbers of the parts that are present and never creates a missing one. The fill is
// left as it is, including its gradient angle.
void TextStyle::normalize() {
    fontSize = limit(fontSize, 12, 1000);
    lineSpacing = limit(lineSpacing, 0.6, 3);
    // Negative spacing is allowed, down to -20, and draws letters closer together.
    letterSpacing = limit(letterSpacing, -20, 80);
    // The lower bound is 0.5, so a width of 0 does not mean no outline. Removing the stroke means
    // emptying the optional.
    if (stroke) stroke->width = limit(stroke->width, 0.5, 24);
    if (shadow) {
        // Offsets run both ways because their sign gives the direction, while blur starts at 0.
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

json::Json TextStyle::toJson() const {
    json::Json j = json::Json::object();
    j["fontName"] = fontName;
    j["fontSize"] = json::finite(fontSize, "fontSize");
    j["bold"] = bold;
    j["italic"] = italic;
    j["fill"] = json::nested("fill", [&] { return fill.toJson(); });
    // An empty optional writes no key at all, which fromJson reads back as empty.
    if (stroke) j["stroke"] = json::nested("stroke", [&] { return stroke->toJson(); });
    if (shadow) j["shadow"] = json::nested("shadow", [&] { return shadow->toJson(); });
    if (background) j["background"] = json::nested("background", [&] { return background->toJson(); });
    j["alignment"] = std::string(rawValue(alignment));
    j["lineSpacing"] = json::finite(lineSpacing, "lineSpacing");
    j["letterSpacing"] = json::finite(letterSpacing, "letterSpacing");
    return j;
}

TextStyle TextStyle::fromJson(const json::Json& j) {
    json::requireObject(j, "a text style");
    // Fallbacks for the font, fill and spacing come from the default style, so changing its
    // members also changes how records lacking those keys are read.
    const TextStyle& d = defaultValue();
    TextStyle s;
    s.fontName = json::stringOr(j, "fontName", d.fontName);
    s.fontSize = json::finiteOr(j, "fontSize", d.fontSize);
    s.bold = json::boolOr(j, "bold", d.bold);
    s.italic = json::boolOr(j, "italic", d.italic);
    s.fill = json::recordOr(j, "fill", d.fill, [](const json::Json& v) { return TextFill::fromJson(v); });
    s.stroke = json::optionalOf<TextStroke>(j, "stroke");
    // An absent shadow means none, not the softer shadow of a new style.
    s.shadow = json::optionalOf<TextShadow>(j, "shadow");
    s.background = json::optionalOf<TextBackground>(j, "background");
    s.alignment = json::enumOr(j, "alignment", TextBlockAlignment::center);
    s.lineSpacing = json::finiteOr(j, "lineSpacing", d.lineSpacing);
    s.letterSpacing = json::finiteOr(j, "letterSpacing", d.letterSpacing);
    return s;
}

}  // namespace tavlen

template <>
std::optional<tavlen::TextBlockAlignment> tavlen::json::fromRaw<tavlen::TextBlockAlignment>(
    std::string_view raw) {
    // Compares against rawValue, so a stored name must match exactly, including case. An unknown
    // name gives no value.
    for (auto a : kAllTextBlockAlignments)
        if (rawValue(a) == raw) return a;
    return std::nullopt;
}

namespace {

// Folds -0.0 into 0.0, because styles that compare equal must hash alike.
double plain(double d) { return d == 0 ? 0.0 : d; }

void feed(std::size_t& h, const tavlen::SubtitleColor& c) {
    for (double d : {c.red, c.green, c.blue, c.opacity}) tavlen::hashCombine(h, plain(d));
}

}  // namespace

// Feeds the fields in a fixed order, with a marker ahead of each part whose shape can vary.
std::size_t std::hash<tavlen::TextStyle>::operator()(const tavlen::TextStyle& s) const noexcept {
    using tavlen::hashCombine;
    std::size_t h = 0;
    hashCombine(h, s.fontName);
    hashCombine(h, plain(s.fontSize));
    hashCombine(h, s.bold);
    hashCombine(h, s.italic);
    if (const auto* g = std::get_if<tavlen::TextFill::Gradient>(&s.fill.value)) {
        // The 1 or 0 keeps the two fill kinds apart, so a gradient and a solid fill do not start
        // from the same hash input.
        hashCombine(h, 1);
        feed(h, g->from);
        feed(h, g->to);
        hashCombine(h, plain(g->angleDegrees));
    } else {
        hashCombine(h, 0);
        feed(h, std::get<tavlen::TextFill::Solid>(s.fill.value).color);
    }
    // The presence flag goes in even when there is no stroke, so the colours that follow cannot be
    // taken for those of another part.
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
    hashCombine(h, tavlen::rawValue(s.alignment));
    hashCombine(h, plain(s.lineSpacing));
    hashCombine(h, plain(s.letterSpacing));
    return h;
}
