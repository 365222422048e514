/*
 * Reads a text overlay edit from tool arguments into optionals and writes the ones that are
 * present onto an overlay. The nested "number" object is handled by AINumberRollChange, with a
 * parse and apply of its own. AITextChange::apply runs that step after setting the text, because
 * removing a rolling number looks at the text to decide whether to replace it. Colours that may be
 * removed use a doubled optional, which keeps "not named" apart from "none".
 */
#include "Tavlen/ai/export/AITextChange.h"

#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/export/AIColorArgument.h"
#include "Tavlen/ai/export/AIExportNumbers.h"
#include "model/timeline/TextOverlay.h"
#include "mcp-kit/MCPVocabulary.h"

#include <algorithm>

namespace tavlen {

using mcpkit::JSONValue;
namespace vocabulary = mcpkit::MCPVocabulary;

namespace {

// Turns a word into the case at the same position, so the word list and the array must share one
// order. The index is capped at N - 1, so a longer word list yields the last case and never reads
// past the array.
template <class E, std::size_t N>
std::optional<E> chosen(const AIToolArguments& arguments, std::string_view key, const std::vector<std::string>& words,
                        const std::array<E, N>& cases) {
    const auto word = arguments.choice(key, words);
    if (!word) return std::nullopt;
    const auto at = static_cast<std::size_t>(std::find(words.begin(), words.end(), *word) - words.begin());
    return cases[std::min(at, N - 1)];
}

// Three outcomes: an empty outer value when the argument is missing, a set outer value with an
// empty inner one when the text parses to no colour, and otherwise the colour. Flattening this
// would make a removal look like no change.
std::optional<std::optional<SubtitleColor>> optionalColor(const AIToolArguments& arguments, std::string_view key) {
    const auto text = arguments.string(key);
    if (!text) return std::nullopt;
    return parseColorArgument(*text);
}

// Replaces the two characters backslash and n with a real line break. The step by one moves past
// the break just inserted.
std::string withLineBreaks(std::string text) {
    for (std::size_t at = 0; (at = text.find("\\n", at)) != std::string::npos; ++at) text.replace(at, 2, "\n");
    return text;
}

// Empty text counts as blank. The unsigned char parameter matters, as isspace is undefined for
// negative values such as UTF-8 bytes in a signed char.
bool isBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

}  // namespace

double positionCenterY(std::string_view word) {
    if (word == "top") return 0.12;
    if (word == "upper_third") return 0.33;
    if (word == "lower_third") return 0.72;
    if (word == "bottom") return 0.88;
    return 0.5;
}

// An empty object still counts as a change: applied to an overlay without a rolling number, it
// creates one with the defaults. Only a missing "number" leaves the overlay as it is.
std::optional<AINumberRollChange> AINumberRollChange::parse(const AIToolArguments& arguments) {
    const JSONValue* entry = arguments.member("number");
    if (!entry) return std::nullopt;
    if (!entry->isObject()) throw AIToolError("number must be an object, e.g. {\"from\": 0, \"to\": 100}.");
    const AIToolArguments inner{*entry};
    AINumberRollChange change;
    change.remove = inner.boolean("remove").value_or(false);
    change.from = inner.number("from");
    change.to = inner.number("to");
    if (auto decimals = inner.integer("decimals")) change.decimals = static_cast<int>(*decimals);
    change.thousands = inner.boolean("thousands");
    change.prefix = inner.string("prefix");
    change.suffix = inner.string("suffix");
    change.style = chosen(inner, "style", vocabulary::numberStyles, kAllNumberRollStyles);
    change.seconds = inner.number("seconds");
    change.delay = inner.number("delay");
    return change;
}

void AINumberRollChange::apply(TextOverlay& overlay) const {
    // Removal wins over any other field in the same object, and does nothing to an overlay that
    // has no rolling number.
    if (remove) {
        if (overlay.number) {
            const NumberRoll& roll = *overlay.number;
            // An overlay without text of its own would be left showing nothing, so the roll's
            // final value becomes its text: prefix "$" and a target of 100 give "$100". Existing
            // text is kept.
            if (isBlank(overlay.text))
                overlay.text = roll.prefix + NumberRoll::formatNumber(roll.to, roll.fractionDigits, roll.groupsThousands) +
                               roll.suffix;
        }
        overlay.number.reset();
        return;
    }
    // Works on a copy of the current roll, so fields the request does not name survive. A new roll
    // counts from 0 to 100 in 1.5 seconds unless told otherwise.
    NumberRoll roll;
    if (overlay.number) {
        roll = *overlay.number;
    } else {
        roll.from = 0;
        roll.to = 100;
        roll.fractionDigits = 0;
        roll.groupsThousands = true;
        roll.style = NumberRollStyle::count;
        roll.duration = 1.5;
        roll.delay = 0;
    }
    if (from) roll.from = *from;
    if (to) roll.to = *to;
    if (decimals) roll.fractionDigits = *decimals;
    if (thousands) roll.groupsThousands = *thousands;
    if (prefix) roll.prefix = *prefix;
    if (suffix) roll.suffix = *suffix;
    if (style) roll.style = *style;
    if (seconds) roll.duration = *seconds;
    if (delay) roll.delay = *delay;
    overlay.number = std::move(roll);
}

AITextChange AITextChange::parse(const AIToolArguments& a) {
    AITextChange c;
    if (auto text = a.string("text")) c.text = withLineBreaks(std::move(*text));
    c.start = a.number("start");
    c.duration = a.number("duration");
    // Must come before x and y, which override it one axis at a time: position "top" with x = 0.2
    // gives (0.2, 0.12).
    if (auto position = a.choice("position", vocabulary::textPositions)) {
        c.centerX = 0.5;
        c.centerY = positionCenterY(*position);
    }
    if (auto x = a.number("x")) c.centerX = x;
    if (auto y = a.number("y")) c.centerY = y;
    c.boxWidth = a.number("box_width");
    c.font = a.string("font");
    c.fontSize = a.number("font_size");
    c.bold = a.boolean("bold");
    c.italic = a.boolean("italic");
    // Text must have a fill colour, so "none" is an error here, whereas for the stroke and
    // background it means removal.
    if (auto color = optionalColor(a, "color")) {
        if (!*color) throw AIToolError("color cannot be none.");
        c.color = **color;
    }
    c.alignment = chosen(a, "alignment", vocabulary::textAlignments, kAllTextBlockAlignments);
    c.strokeColor = optionalColor(a, "stroke_color");
    c.strokeWidth = a.number("stroke_width");
    c.shadow = a.boolean("shadow");
    c.background = optionalColor(a, "background_color");
    c.animationIn = chosen(a, "animation_in", vocabulary::textAnimations, kAllTextAnimationKinds);
    c.animationOut = chosen(a, "animation_out", vocabulary::textAnimations, kAllTextAnimationKinds);
    c.animationInDuration = a.number("animation_in_duration");
    c.animationOutDuration = a.number("animation_out_duration");
    c.animationIntensity = a.number("animation_intensity");
    c.emphasis = chosen(a, "emphasis", vocabulary::textEmphasis, kAllTextEmphasisKinds);
    c.letterSpacing = a.number("letter_spacing");
    c.rotation = a.number("rotation");
    c.number = AINumberRollChange::parse(a);
    c.hidden = a.boolean("hidden");
    return c;
}

void AITextChange::apply(TextOverlay& o) const {
    if (text) o.text = *text;
    if (start) o.timelineStart = *start;
    if (duration) o.duration = *duration;
    if (centerX) o.centerX = *centerX;
    if (centerY) o.centerY = *centerY;
    if (boxWidth) o.boxWidth = *boxWidth;
    TextStyle& s = o.style;
    if (font) s.fontName = *font;
    if (fontSize) s.fontSize = *fontSize;
    if (bold) s.bold = *bold;
    if (italic) s.italic = *italic;
    // Replaces the whole fill, whatever it was before, with a single colour.
    if (color) s.fill = TextFill::solid(*color);
    if (alignment) s.alignment = *alignment;
    // A stroke colour of none removes the stroke, even if a width is named as well.
    if (strokeColor && !*strokeColor) {
        s.stroke.reset();
    } else if (strokeColor) {
        // The width comes from the request, else from the current stroke, else from the default,
        // so recolouring keeps the thickness.
        const double width = strokeWidth.value_or(s.stroke ? s.stroke->width : TextStroke::defaultValue().width);
        s.stroke = TextStroke{**strokeColor, width};
    } else if (strokeWidth) {
        // A width on its own keeps the current colour, or creates a black stroke where there was
        // none.
        s.stroke = TextStroke{s.stroke ? s.stroke->color : SubtitleColor::black, *strokeWidth};
    }
    if (shadow) {
        // Turning the shadow on puts the default shadow in place, also over one that was set
        // differently.
        if (*shadow)
            s.shadow = TextStyle::defaultValue().shadow;
        else
            s.shadow.reset();
    }
    if (background && !*background) {
        s.background.reset();
    } else if (background) {
        // Only the colour changes; the other settings of an existing background are carried over.
        TextBackground next = s.background.value_or(TextBackground::defaultValue());
        next.color = **background;
        s.background = next;
    }
    if (animationIn) o.animation.entrance = *animationIn;
    if (animationOut) o.animation.exit = *animationOut;
    if (animationInDuration) o.animation.entranceDuration = *animationInDuration;
    if (animationOutDuration) o.animation.exitDuration = *animationOutDuration;
    if (animationIntensity) o.animation.intensity = *animationIntensity;
    if (emphasis) o.animation.emphasis = *emphasis;
    if (letterSpacing) s.letterSpacing = *letterSpacing;
    if (rotation) o.rotationDegrees = *rotation;
    // Has to follow the text assignment: a request that empties the text and removes the number
    // then ends up with the number's final value as text.
    if (number) number->apply(o);
    if (hidden) o.isHidden = *hidden;
}

// The delay is left out when it is not above zero, and the prefix and suffix when empty, so a
// missing entry means there is none. The two end values are passed on unrounded, unlike the times.
JSONValue numberRollToolJSON(const NumberRoll& roll) {
    JSONValue::Object out;
    out["from"] = roll.from;
    out["to"] = roll.to;
    out["style"] = std::string(rawValue(roll.style));
    out["seconds"] = AIExportNumbers::rounded(roll.duration, 3);
    if (roll.delay > 0) out["delay"] = AIExportNumbers::rounded(roll.delay, 3);
    if (!roll.prefix.empty()) out["prefix"] = roll.prefix;
    if (!roll.suffix.empty()) out["suffix"] = roll.suffix;
    return JSONValue(std::move(out));
}

}  // namespace tavlen
