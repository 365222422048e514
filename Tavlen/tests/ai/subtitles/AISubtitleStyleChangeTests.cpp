/*
 * Checks how a requested subtitle style is read, refused and applied to a project. Parsing turns
 * JSON arguments into a change object whose unset fields mean "leave as it is"; applying that
 * change to a style or to the timeline state gives the new look. Tests of parsing mostly compare
 * the exact refusal sentence, while tests of applying build the change by hand and compare the
 * resulting style. Font names are matched in a separate step against the list of usable fonts.
 */
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/subtitles/AISubtitleStyleChange.h"
#include "model/timeline/TimelineState.h"

#include <gtest/gtest.h>

#include <functional>

namespace tavlen {
namespace {

using mcpkit::JSONValue;

AIToolArguments styled(JSONValue style) { return AIToolArguments{JSONValue::object({{"style", std::move(style)}})}; }

// Turns the outcome into text, so accepted and refused input can sit in one table. Only
// AIToolError is caught; another exception escapes and fails the test.
std::string refusal(const std::function<void()>& body) {
    try {
        body();
    } catch (const AIToolError& error) {
        return error.message();
    }
    return "(accepted)";
}

std::string refusalOf(JSONValue style) {
    return refusal([&] { AISubtitleStyleChange::parse(styled(std::move(style))); });
}

// Limits are tried on the edge and just outside it. An out-of-range number has to be refused with
// its range, since silently pulling 140.5 down to 140 would hide the change from the caller.
TEST(AISubtitleStyleChange, BoundsAreInclusiveAndNeverClamped) {
    const std::string size = "style.size must be 20 to 140 (pixels on a frame 1080 pixels tall).";
    const std::string margin = "style.margin is a fraction of the frame height, from 0 to 0.45.";
    const std::string scale = "style.highlight_scale must be 1 to 1.3.";
    const std::string width = "style.max_width is a fraction of the frame width, from 0.3 to 1.";
    const std::string spacing =
        "style.line_spacing is a multiple of the line height, from 1 (normal) to 2; it cannot go below 1.";
    struct Case {
        const char* key;
        double value;
        std::string expected;
    };
    const Case cases[] = {
        {"size", 20, "(accepted)"},        {"size", 140, "(accepted)"},     {"size", 19.9, size},
        {"size", 140.5, size},             {"margin", 0, "(accepted)"},     {"margin", 0.45, "(accepted)"},
        {"margin", 0.46, margin},          {"margin", -0.01, margin},       {"highlight_scale", 1, "(accepted)"},
        {"highlight_scale", 1.3, "(accepted)"}, {"highlight_scale", 0.99, scale}, {"highlight_scale", 1.31, scale},
        {"max_width", 0.3, "(accepted)"},  {"max_width", 0.29, width},      {"line_spacing", 0.9, spacing},
        {"outline_width", 12.5, "style.outline_width must be 0 to 12."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusalOf(JSONValue::object({{c.key, c.value}})), c.expected) << c.key << " " << c.value;
}

TEST(AISubtitleStyleChange, ReadsKindsAndConflicts) {
    // A null style reads as no change at all, whereas the empty object two lines down gives a
    // change with nothing set.
    EXPECT_FALSE(AISubtitleStyleChange::parse(AIToolArguments{JSONValue::object({{"style", nullptr}})}));
    EXPECT_EQ(refusalOf("top"), "style must be an object, e.g. {\"position\": \"top\", \"size\": 64}.");
    EXPECT_EQ(*AISubtitleStyleChange::parse(styled(JSONValue::object({}))), AISubtitleStyleChange{});
    // The margin arrives as a fraction of the height and is stored in pixels on a 1080-pixel
    // frame: 0.45 * 1080 = 486, and 0.1 * 1080 = 108.
    EXPECT_EQ(AISubtitleStyleChange::parse(styled(JSONValue::object({{"margin", 0.45}}))).value().margin, 486);
    EXPECT_EQ(AISubtitleStyleChange::parse(styled(JSONValue::object({{"margin", 0.1}}))).value().margin, 108);
    EXPECT_EQ(AISubtitleStyleChange::parse(styled(JSONValue::object({{"position", "TOP"}}))).value().position,
              SubtitlePosition::topCenter);
    EXPECT_EQ(refusalOf(JSONValue::object({{"outline", "#FF0000"}, {"box", "#000000"}})),
              "Give style.outline or style.box, not both: the bar behind the text replaces the outline.");
    // "none" draws no outline, so it does not conflict with a box. In the same way, a shadow set
    // to false may accompany a box below.
    EXPECT_EQ(refusalOf(JSONValue::object({{"outline", "none"}, {"box", "#000000"}})), "(accepted)");
    EXPECT_EQ(refusalOf(JSONValue::object({{"shadow", true}, {"box", "#202020"}})),
              "Give style.shadow or style.box, not both: a shadow goes with an outline, the bar has none.");
    EXPECT_EQ(refusalOf(JSONValue::object({{"shadow", false}, {"box", "#202020"}})), "(accepted)");
    // Text must have some colour, so "none", which is valid for an outline, is refused here.
    EXPECT_EQ(refusalOf(JSONValue::object({{"color", "none"}})), "style.color needs a colour.");
    EXPECT_EQ(refusalOf(JSONValue::object({{"size", "big"}})), "size must be a number.");
}

TEST(AISubtitleStyleChange, BordersFollowTheirRules) {
    BurnInStyle outline = BurnInStyle::defaultStyle();
    outline.borderStyle = SubtitleBorderStyle::outline;
    outline.outlineWidth = 3;
    AISubtitleStyleChange box;
    // These fields have two levels: unset means not mentioned, set but empty means "none", and set
    // with a colour means use it. The extra wrapping keeps "turn it off" apart from "leave it
    // alone".
    box.box = std::optional<SubtitleColor>(SubtitleColor::black);
    const BurnInStyle boxed = box.applied(outline);
    EXPECT_EQ(boxed.borderStyle, SubtitleBorderStyle::box);
    // Switching from outline to box widens 3 to 6. The width is adjusted only on that switch, as
    // the box-on-box case below shows.
    EXPECT_EQ(boxed.outlineWidth, 6);
    BurnInStyle thin = boxed;
    thin.outlineWidth = 2;
    EXPECT_EQ(box.applied(thin).outlineWidth, 2);  // a box on a box keeps its width
    AISubtitleStyleChange noBox;
    noBox.box = std::optional<SubtitleColor>();
    // Removing a box that is not there must leave the outline untouched, hence the comparison of
    // the whole style.
    EXPECT_EQ(noBox.applied(outline), outline);
    AISubtitleStyleChange noShadow;
    noShadow.shadow = std::optional<SubtitleColor>();
    BurnInStyle shadowed = outline;
    shadowed.shadowOffset = 3;
    // The expected style differs from the input in the shadow offset alone, so a change to any
    // other field would fail the comparison.
    BurnInStyle expected = shadowed;
    expected.shadowOffset = 0;
    EXPECT_EQ(noShadow.applied(shadowed), expected);
}

TEST(AISubtitleStyleChange, ProjectLookLayoutsAndHighlight) {
    // One state is carried through all the steps below, so each change meets what the earlier ones
    // left behind.
    TimelineState state;
    state.subtitleLayout = SubtitleLayout(10, 10, 40, 1.5);
    state.translationLayout = SubtitleLayout(10, 10, 140, 0.8);
    const BurnInStyle page = BurnInStyle::defaultStyle();
    AISubtitleStyleChange size;
    size.size = 64;
    // Setting a size also puts the font scale of both layouts back to 1 (from 1.5 and 0.8), so the
    // requested 64 is not scaled again by an old adjustment.
    size.apply(state, page, 1920, 1080);
    ASSERT_TRUE(state.projectSubtitleStyle);
    EXPECT_EQ(state.projectSubtitleStyle->fontSize, 64);
    EXPECT_EQ(state.subtitleLayout->fontScale, 1);
    EXPECT_EQ(state.translationLayout->fontScale, 1);
    AISubtitleStyleChange position;
    position.position = SubtitlePosition::topCenter;
    // A new position drops both layouts entirely, because a layout placed by hand would compete
    // with the position just asked for.
    position.apply(state, page, 1920, 1080);
    EXPECT_FALSE(state.subtitleLayout);
    EXPECT_FALSE(state.translationLayout);

    AISubtitleStyleChange scale;
    scale.highlightScale = 1.2;
    // No highlight exists yet, so giving only a scale creates one, with yellow as its colour.
    scale.apply(state, page, 1920, 1080);
    ASSERT_TRUE(state.subtitleHighlight);
    EXPECT_EQ(state.subtitleHighlight->color, SubtitleColor::yellow);
    EXPECT_EQ(state.subtitleHighlight->scale, 1.2);
    AISubtitleStyleChange none;
    none.highlight = std::optional<SubtitleColor>();
    // An explicit "none" removes the highlight, including the scale set a moment ago.
    none.apply(state, page, 1920, 1080);
    EXPECT_FALSE(state.subtitleHighlight);

    AISubtitleStyleChange reset;
    reset.reset = true;
    reset.size = 70;
    // The reset has to come before the size: the top position from earlier disappears, but the 70
    // sent in the same change survives. The other way round, the size would be lost.
    reset.apply(state, page, 1920, 1080);
    BurnInStyle expected = page;
    expected.fontSize = 70;
    EXPECT_EQ(*state.projectSubtitleStyle, expected);
}

TEST(AISubtitleStyleChange, SideMarginsAndDescription) {
    EXPECT_EQ(subtitleFrameWidth(1920, 1080), 1920);
    // Widths are measured on a frame scaled to 1080 pixels tall: 1080 * 1080 / 1920 = 607.5, which
    // rounds to 608. Without a usable size, as in the next line, the width falls back to 1920.
    EXPECT_EQ(subtitleFrameWidth(1080, 1920), 608);
    EXPECT_EQ(subtitleFrameWidth(0, 0), 1920);
    // What the text leaves free is split between the two sides: 1920 * (1 - 0.8) / 2 = 192. In the
    // portrait case, 608 * 0.5 / 2 = 152.
    EXPECT_EQ(AISubtitleStyleChange::sideMargin(0.8, 1920, 1080), 192);
    EXPECT_EQ(AISubtitleStyleChange::sideMargin(1, 1920, 1080), 0);
    EXPECT_EQ(AISubtitleStyleChange::sideMargin(0.5, 1080, 1920), 152);
    TimelineState state;
    AISubtitleStyleChange wide;
    wide.maxWidth = 1;
    wide.apply(state, BurnInStyle::defaultStyle(), 1920, 1080);
    // Reads the look back in the caller's units, so a full width comes out as 1.0 again rather
    // than as a margin in pixels.
    const JSONValue described = AISubtitleStyleChange::describe(state, BurnInStyle::defaultStyle(), 1920, 1080);
    EXPECT_EQ(described.objectValue()->at("max_width").doubleValue(), 1.0);
    EXPECT_EQ(described.objectValue()->at("own_style").boolValue(), true);
    EXPECT_EQ(*described.objectValue()->at("position").stringValue(), "bottom");
}

TEST(AISubtitleStyleChange, FontsAreMatchedByNameThenAlias) {
    const std::vector<SubtitleFont> fonts = {{"Menlo", {}, false, {}}, {"Noto Sans CJK SC", {}, true, {"思源黑体", "Source Han Sans"}}};
    AISubtitleStyleChange change;
    change.font = "menlo";
    // Matching ignores case, and the name from the list replaces what was typed. An alias, as in
    // the next check, likewise gives way to the font's main name.
    EXPECT_EQ(AISubtitleStyleChange::checkFont(change, fonts).font, "Menlo");
    change.font = "source han sans";
    EXPECT_EQ(AISubtitleStyleChange::checkFont(change, fonts).font, "Noto Sans CJK SC");
    change.font = "Comic";
    EXPECT_EQ(refusal([&] { AISubtitleStyleChange::checkFont(change, fonts); }),
              "The font Comic cannot be used for subtitles on this computer (burning needs a font file Orvik can read). "
              "Fonts that work: Menlo, Noto Sans CJK SC (Source Han Sans).");
}

// Spaces and tabs around the name are removed, including Unicode ones such as the no-break and
// ideographic space. Line breaks, vertical tabs and form feeds stay, as does the space inside a
// name.
TEST(AISubtitleStyleChange, AFontNameLosesTheSpaceAroundItButNotItsLineBreaks) {
    const struct {
        const char* given;
        const char* kept;
    } rows[] = {
        {"  Menlo \t", "Menlo"},
        {"\u00a0Menlo\u3000", "Menlo"},
        {"\u2009Noto Sans\u202f", "Noto Sans"},
        {"\vMenlo\f", "\vMenlo\f"},
        {"\nMenlo\r\n", "\nMenlo\r\n"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(AISubtitleStyleChange::parse(styled(JSONValue::object({{"font", row.given}}))).value().font, row.kept)
            << row.given;
}

}  // namespace
}  // namespace tavlen
