/*
 * Turns the "style" object of a tool call into a set of optional changes, applies them to a
 * subtitle style, and describes the style in effect. parse checks ranges and conflicts without
 * touching any project; checkFont then settles the font name against a catalogue. applied changes
 * a plain burn-in style, while apply builds on it for a timeline and adds what needs the video
 * size or the timeline itself: side margins, dragged layouts and the word highlight. describe
 * reads the same fields back, so a rule changed in applied or sideMargin usually needs its
 * counterpart changed there.
 */
#include "Tavlen/ai/subtitles/AISubtitleStyleChange.h"

#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/export/AIColorArgument.h"
#include "Tavlen/ai/export/AIExportNumbers.h"
#include "model/timeline/TimelineState.h"
#include "platform/text/CaseMapping.h"
#include "platform/text/Spaces.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace tavlen {

using mcpkit::JSONValue;
using AIExportNumbers::rounded;

namespace {

std::int64_t roundedWhole(double value) { return static_cast<std::int64_t>(std::llround(value)); }

// The quick pass compares bytes and settles plain ASCII names. Full case folding follows for other
// letters, whose upper and lower forms may even differ in byte length. The unsigned char
// parameters matter, because tolower is undefined for negative values.
bool sameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
            return std::tolower(x) == std::tolower(y);
        }))
        return true;
    return platform::text::caseFolded(a) == platform::text::caseFolded(b);
}

std::string hex(const SubtitleColor& c) { return hexColorString(c.red, c.green, c.blue, c.opacity); }

bool isASCII(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x80; });
}

// A number within [low, high] (both inclusive), or the refusal.
std::optional<double> bounded(const AIToolArguments& style, const char* key, double low, double high,
                              const std::string& refusal) {
    const std::optional<double> value = style.number(key);
    // The negated range test refuses NaN as well, since every comparison with NaN is false. A
    // missing number passes through as absent.
    if (value && !(*value >= low && *value <= high)) throw AIToolError(refusal);
    return value;
}

}  // namespace

std::optional<AISubtitleStyleChange> AISubtitleStyleChange::parse(const AIToolArguments& arguments) {
    const JSONValue* raw = arguments.member("style");
    // No style at all gives nullopt, while an empty object gives a change with no field set;
    // callers see these as different.
    if (!raw) return std::nullopt;
    if (!raw->isObject()) throw AIToolError("style must be an object, e.g. {\"position\": \"top\", \"size\": 64}.");
    const AIToolArguments style{*raw};
    AISubtitleStyleChange change;
    change.reset = style.boolean("reset").value_or(false);
    if (auto position = style.choice("position", {"bottom", "middle", "top"})) {
        change.position = *position == "bottom"   ? SubtitlePosition::bottomCenter
                          : *position == "middle" ? SubtitlePosition::middleCenter
                                                  : SubtitlePosition::topCenter;
    }
    // The fraction becomes pixels of the reference frame here, so 0.1 of 1080 is stored as 108.
    // max_width stays a fraction, because its pixels depend on the video's shape, which only apply
    // knows.
    if (auto margin = bounded(style, "margin", 0, 0.45, "style.margin is a fraction of the frame height, from 0 to 0.45."))
        change.margin = roundedWhole(*margin * BurnInStyle::referenceHeight);
    change.maxWidth = bounded(style, "max_width", 0.3, 1, "style.max_width is a fraction of the frame width, from 0.3 to 1.");
    change.size = bounded(style, "size", 20, 140, "style.size must be 20 to 140 (pixels on a frame 1080 pixels tall).");
    change.lineSpacing = bounded(style, "line_spacing", 1, 2,
                                 "style.line_spacing is a multiple of the line height, from 1 (normal) to 2; it cannot "
                                 "go below 1.");
    // Space of any kind trimmed from both ends (a name pasted with a no-break space still matches);
    // line breaks stay.
    if (auto font = style.string("font")) change.font = std::string(platform::text::trimHorizontalSpace(*font));
    change.bold = style.boolean("bold");
    if (auto color = style.string("color")) {
        auto parsed = parseColorArgument(*color);
        // The text needs a fill, so the empty result that means "none" for the outline, box,
        // shadow and highlight is refused here.
        if (!parsed) throw AIToolError("style.color needs a colour.");
        change.color = *parsed;
    }
    // Assigning the parsed result always sets the outer optional. An empty inner one then means
    // "none was asked for", which differs from the field being absent.
    if (auto outline = style.string("outline")) change.outline = parseColorArgument(*outline);
    change.outlineWidth = bounded(style, "outline_width", 0, 12, "style.outline_width must be 0 to 12.");
    if (auto box = style.string("box")) {
        change.box = parseColorArgument(*box);
        // Reads change.outline, so it must come after the outline is parsed. Only two real colours
        // clash: box "none" beside an outline colour is accepted.
        if (*change.box && change.outline && *change.outline)
            throw AIToolError("Give style.outline or style.box, not both: the bar behind the text replaces the outline.");
    }
    if (const JSONValue* shadow = style.member("shadow")) {
        // A boolean is accepted besides a colour: true gives black at 0.75 opacity, false gives no
        // shadow.
        if (auto flag = shadow->boolValue())
            change.shadow = *flag ? std::optional<SubtitleColor>(SubtitleColor(0, 0, 0, 0.75)) : std::nullopt;
        else
            change.shadow = parseColorArgument(*style.string("shadow"));
        if (*change.shadow && change.box && *change.box)
            throw AIToolError("Give style.shadow or style.box, not both: a shadow goes with an outline, the bar has none.");
    }
    if (auto highlight = style.string("highlight")) change.highlight = parseColorArgument(*highlight);
    change.highlightScale = bounded(style, "highlight_scale", 1, 1.3, "style.highlight_scale must be 1 to 1.3.");
    return change;
}

AISubtitleStyleChange AISubtitleStyleChange::checkFont(AISubtitleStyleChange change,
                                                       const std::vector<SubtitleFont>& catalogue) {
    if (!change.font) return change;
    const std::string& wanted = *change.font;
    // Family names are searched through the whole catalogue before any alias, so an alias of an
    // earlier font cannot win over the real name of a later one.
    auto found = std::find_if(catalogue.begin(), catalogue.end(),
                              [&](const SubtitleFont& f) { return sameIgnoringCase(f.familyName, wanted); });
    if (found == catalogue.end())
        found = std::find_if(catalogue.begin(), catalogue.end(), [&](const SubtitleFont& f) {
            return std::any_of(f.aliases.begin(), f.aliases.end(),
                               [&](const std::string& alias) { return sameIgnoringCase(alias, wanted); });
        });
    if (found != catalogue.end()) {
        change.font = found->familyName;
        return change;
    }
    std::string list;
    const std::size_t shown = std::min<std::size_t>(catalogue.size(), 40);
    for (std::size_t i = 0; i < shown; ++i) {
        const SubtitleFont& f = catalogue[i];
        std::string entry = f.familyName;
        // Adds the first alias in plain ASCII, if there is one, so that a font named in another
        // script can also be recognised by a Latin name.
        auto alias = std::find_if(f.aliases.begin(), f.aliases.end(), isASCII);
        if (alias != f.aliases.end()) entry += " (" + *alias + ")";
        list += (list.empty() ? "" : ", ") + entry;
    }
    throw AIToolError("The font " + wanted +
                      " cannot be used for subtitles on this computer (burning needs a font file Orvik can read). Fonts that "
                      "work: " + list + ".");
}

// Works on its own copy, and the order of the steps matters: box and outline choose the border and
// a default width, then a given outline width replaces that default. maxWidth, reset and the
// highlight fields play no part here; apply handles them.
BurnInStyle AISubtitleStyleChange::applied(BurnInStyle s) const {
    if (position) s.position = *position;
    if (margin) s.marginVertical = *margin;
    if (size) s.fontSize = *size;
    if (lineSpacing) s.lineSpacing = *lineSpacing;
    if (font) s.fontName = *font;
    if (bold) s.bold = *bold;
    if (color) s.fillColor = *color;
    // In box mode the outline fields hold the bar's colour and width. Leaving that mode must reset
    // them, or the bar's colour would turn into the outline's.
    auto toOutline = [&s] {
        s.borderStyle = SubtitleBorderStyle::outline;
        s.outlineColor = SubtitleColor::black;
        s.outlineWidth = 3;
    };
    if (box) {
        if (*box) {
            // The width of 6 is set only when switching to a bar; a style that already has one
            // keeps its width and just changes colour.
            if (s.borderStyle != SubtitleBorderStyle::box) s.outlineWidth = 6;
            s.borderStyle = SubtitleBorderStyle::box;
            s.outlineColor = **box;
        } else if (s.borderStyle == SubtitleBorderStyle::box) {
            toOutline();
        }
    }
    if (outline) {
        if (s.borderStyle == SubtitleBorderStyle::box) {
            s.borderStyle = SubtitleBorderStyle::outline;
            s.outlineWidth = 3;
        }
        if (!*outline) {
            // No outline is stored as width 0 with the colour left in place. That is why choosing
            // a colour below also has to raise a zero width to 3, or nothing would show.
            s.outlineWidth = 0;
        } else {
            s.outlineColor = **outline;
            if (s.outlineWidth == 0) s.outlineWidth = 3;
        }
    }
    if (outlineWidth) s.outlineWidth = *outlineWidth;
    if (shadow) {
        if (!*shadow) {
            s.shadowOffset = 0;
        } else {
            if (s.borderStyle == SubtitleBorderStyle::box) toOutline();
            s.shadowColor = **shadow;
            if (s.shadowOffset == 0) s.shadowOffset = 3;
        }
    }
    return s;
}

void AISubtitleStyleChange::apply(TimelineState& state, const BurnInStyle& pageStyle, double videoWidth,
                                  double videoHeight) const {
    // Reset comes first, so the other fields of the same call build on the page style and not on
    // the style being dropped.
    if (reset) state.projectSubtitleStyle.reset();
    // A highlight alone is not among these, because it lives outside the burn-in style. Counting
    // it would give the project its own copy of the page style, which then no longer follows the
    // page.
    const bool looks = position || margin || maxWidth || size || lineSpacing || font || bold || color || outline ||
                       outlineWidth || box || shadow;
    if (looks) {
        BurnInStyle next = applied(state.projectSubtitleStyle ? *state.projectSubtitleStyle : pageStyle);
        if (maxWidth) next.marginHorizontal = sideMargin(*maxWidth, videoWidth, videoHeight);
        state.projectSubtitleStyle = next;
        // A dragged layout holds its own spot, so a new position or margin drops it for both
        // tracks. A new size keeps the spot but sets the scale to 1; otherwise size 64 with a
        // scale of 1.5 would come out as 96.
        if (position || margin) {
            state.subtitleLayout.reset();
            state.translationLayout.reset();
        } else if (size) {
            if (state.subtitleLayout) state.subtitleLayout->fontScale = 1;
            if (state.translationLayout) state.translationLayout->fontScale = 1;
        }
    }
    // The clamp is there for a scale taken over from the timeline, which did not pass parse's
    // range check.
    auto clampedScale = [](double s) { return std::clamp(s, 1.0, 1.3); };
    if (highlight) {
        if (!*highlight) {
            state.subtitleHighlight.reset();
        } else {
            const double s = highlightScale ? *highlightScale
                                            : (state.subtitleHighlight ? state.subtitleHighlight->scale : 1.1);
            state.subtitleHighlight = SubtitleWordHighlight(**highlight, clampedScale(s));
        }
    } else if (highlightScale) {
        // A scale given alone keeps the current highlight colour, or starts a yellow highlight if
        // there was none.
        const SubtitleColor kept = state.subtitleHighlight ? state.subtitleHighlight->color : SubtitleColor::yellow;
        state.subtitleHighlight = SubtitleWordHighlight(kept, clampedScale(*highlightScale));
    }
}

std::int64_t subtitleFrameWidth(double videoWidth, double videoHeight) {
    if (!(videoHeight > 0 && videoWidth > 0)) return 1920;
    // Rounding half the width and doubling it keeps the result even: 1920 by 1080 gives 1920, and
    // 1080 by 1920 gives 303.75, so 304 and then 608.
    return std::max<std::int64_t>(2, 2 * roundedWhole(540 * videoWidth / videoHeight));
}

std::int64_t AISubtitleStyleChange::sideMargin(double maxWidth, double videoWidth, double videoHeight) {
    // What the text leaves free is split between the two sides: 0.8 on a 1920 frame gives 0.1, so
    // 192 pixels each. Anything at or below 0.3 gets 0.35 a side, so the text keeps at least 0.3.
    const double f = maxWidth <= 0.3 ? 0.35 : (1 - std::min(maxWidth, 1.0)) * 0.5;
    return roundedWhole(f * static_cast<double>(subtitleFrameWidth(videoWidth, videoHeight)));
}

JSONValue AISubtitleStyleChange::describe(const TimelineState& state, const BurnInStyle& pageStyle, double videoWidth,
                                          double videoHeight) {
    const BurnInStyle& e = state.projectSubtitleStyle ? *state.projectSubtitleStyle : pageStyle;
    const double k = state.subtitleLayout ? state.subtitleLayout->fontScale : 1;
    JSONValue::Object out;
    if (state.projectSubtitleStyle) out["own_style"] = true;
    out["size"] = roundedWhole(k * e.fontSize);
    out["line_spacing"] = rounded(e.lineSpacing, 2);
    out["font"] = e.fontName;
    out["bold"] = e.bold;
    out["color"] = hex(e.fillColor);
    // The reverse of sideMargin: 192 pixels a side on a 1920 frame reads back as 0.8. Both must
    // use subtitleFrameWidth, or the answer would not match what was asked.
    out["max_width"] = rounded(1 - 2 * static_cast<double>(e.marginHorizontal) /
                                       static_cast<double>(subtitleFrameWidth(videoWidth, videoHeight)),
                               2);
    out["highlight"] = state.subtitleHighlight ? hex(state.subtitleHighlight->color) : std::string("none");
    if (state.subtitleLayout) {
        out["position"] = "dragged in the preview (a custom spot)";
    } else {
        // Indexed by row(), so the order of these words must follow its numbering.
        static const char* rows[] = {"bottom", "middle", "top"};
        std::string position = rows[row(e.position)];
        if (column(e.position) == 0) position += " left";
        if (column(e.position) == 2) position += " right";
        out["position"] = position;
        out["margin"] = rounded(static_cast<double>(e.marginVertical) / BurnInStyle::referenceHeight, 3);
    }
    // With a bar, outlineColor is the bar's colour, so it is reported as the box and the outline
    // and shadow keys are left out.
    if (e.borderStyle == SubtitleBorderStyle::box) {
        out["box"] = hex(e.outlineColor);
    } else {
        out["outline"] = e.outlineWidth > 0 ? hex(e.outlineColor) : std::string("none");
        out["outline_width"] = e.outlineWidth;
        out["shadow"] = e.shadowOffset > 0 ? hex(e.shadowColor) : std::string("none");
    }
    if (state.subtitleHighlight) out["highlight_scale"] = state.subtitleHighlight->scale;
    return JSONValue(std::move(out));
}

}  // namespace tavlen
