// Listed definitions of the overlay tools: texts, shapes and colour filters.

#include "mcp-kit/MCPVocabulary.h"
#include "mcp-kit/tools/DefinitionKit.h"
#include "mcp-kit/tools/ToolBuilders.h"

namespace mcpkit {

using namespace tools::kit;

namespace {
// Shared by text, shape and filter, so one edit changes the wording in all three. The default is
// told to the client in prose only.
const char* const kTimelineStart = "Timeline start in seconds (default: the playhead).";
// Hiding keeps the item and its settings, which is why it is offered beside deletion on all three
// overlay tools.
const char* const kHidden = "Hide it without deleting it.";
}  // namespace

// One definition covers adding and editing: text_id decides which, and the schema stays the same
// for both. That is why defaults are given as prose for the adding case, and an omitted field in
// an edit means "leave as is", not "reset to default".
MCPToolDefinition MCPTimelineTools::setTextDefinition() {
    // Also tells the client that text may be left out when number is given, because the rolling
    // value takes its place.
    const std::string numberDescription =
        "Show a number rolling from one value to another instead of text (text is not needed); only the fields you "
        "pass change.";
    // The empty braces are the required list, needed to reach the description that follows;
    // nothing is required because an edit may pass a single field. From 0 to 12500 with prefix "$"
    // and the default comma grouping, the roll ends on "$12,500". Setting remove goes back to
    // plain text.
    const JSONValue numberRoll = object(
        {
            {"from", number("Start value.")},
            {"to", number("End value.")},
            {"decimals", integer("Digits after the point (default 0).", 0, 4)},
            {"thousands", boolean("Group thousands with commas (default true).")},
            {"prefix", str("Text before the number, e.g. \"$\".")},
            {"suffix", str("Text after the number, e.g. \"+\" or \" days\".")},
            {"style", words("count counts up; odometer spins each digit.", MCPVocabulary::numberStyles)},
            {"seconds", number("How long it rolls (default 1.5).", 0.1, 20.0)},
            {"delay", number("Seconds to wait before rolling.", 0.0, 60.0)},
            {"remove", boolean("true turns it back into plain text.")},
        },
        {}, numberDescription);
    // Pixel sizes refer to a 1080-high frame and scale with the canvas, so the default 96 is drawn
    // at 192 on a 2160-high one. The stroke and background colours are plain strings, not
    // patterns, because they must also accept "none". In the text field, the doubled backslash
    // keeps a visible \n in the description; a single one would put a real line break there.
    return make(
        MCPToolName::setText, "Text",
        "Add text, or edit text_id; omitted fields stay. Position is the block's centre, named or x/y canvas "
        "fractions. Sizes use a 1080-high frame; colours #RRGGBB or #RRGGBBAA. Text wraps in box_width. Native "
        "clamping returns requested/applied/adjustments.",
        object({
            {"text_id", str("Change this text instead of adding one.")},
            {"text", str("The words; a newline (or the two characters \\n) starts a new line.")},
            {"start", number(kTimelineStart, 0.0)},
            {"duration", number("Seconds on screen (default 3).", 0.2)},
            {"position", words("Named spot.", MCPVocabulary::textPositions)},
            {"x", number("Horizontal centre, 0\u20131.", 0.0, 1.0)},
            {"y", number("Vertical centre, 0\u20131.", 0.0, 1.0)},
            {"box_width", number("Wrap width as a fraction of the frame width (default 0.8).", 0.05, 1.0)},
            {"font", str("Font family name, e.g. Noto Sans CJK SC, Nimbus Sans, DejaVu Sans.")},
            {"font_size", number("Pixels at 1080 height, scaled with canvas height (default 96). Native limits "
                                 "returned in result.",
                                 12.0, 1000.0)},
            {"bold", boolean("Bold.")},
            {"italic", boolean("Italic.")},
            {"color", str("Text colour.")},
            {"alignment", words("Line alignment inside the block.", MCPVocabulary::textAlignments)},
            {"stroke_color", str("Outline colour; \"none\" removes the outline.")},
            {"stroke_width", number("Outline width in pixels.", 0.5, 24.0)},
            {"shadow", boolean("Soft drop shadow.")},
            {"background_color", str("Box behind the text; \"none\" removes it.")},
            {"letter_spacing", number("Extra space between letters, pixels (0 = normal).", -20.0, 80.0)},
            {"rotation", number("Clockwise degrees.", -360.0, 360.0)},
            {"animation_in", words("Entrance animation.", MCPVocabulary::textAnimations)},
            {"animation_out", words("Exit animation.", MCPVocabulary::textAnimations)},
            {"animation_in_duration", number("Entrance seconds (default 0.6).", 0.0)},
            {"animation_out_duration", number("Exit seconds (default 0.6).", 0.0)},
            {"animation_intensity", number("How far the animations move, 0\u20131 (default 0.6).", 0.0, 1.0)},
            {"emphasis", words("Loops while on screen: breathe = a slight slow pulse.", MCPVocabulary::textEmphasis)},
            {"number", numberRoll},
            {"hidden", boolean(kHidden)},
        }),
        false, false, false);
}

// All seven kinds share one property set, so a field's description has to say which kinds it
// applies to, as sweep, strength and filled do. Only the description says that kind is needed when
// adding; making it required in the schema would force it on edits too.
MCPToolDefinition MCPTimelineTools::setShapeDefinition() {
    // Each sentences() entry ends at a comma; literals without a comma between them are joined by
    // the compiler, so a dropped comma silently merges two entries. For an arc, rotation 90 with
    // sweep 270 starts at 3 o'clock and ends at 12, since 90 + 270 = 360. The sweep stops at 359
    // because a full turn is the circle kind.
    return make(
        MCPToolName::setShape, "Shape",
        sentences({
            "Add a line, rectangle, square, circle, arc, blur or mosaic, or edit shape_id; only passed fields change.",
            "x/y and width/height are frame fractions; square/circle/arc use width for both.",
            "Rotation turns a line, or starts an arc clockwise from 12 o'clock (sweep = extent).",
            "Shapes sit under texts.",
            "blur/mosaic hide the picture beneath; look text_scan supplies cover boxes.",
            "Sizes/strength use a 1080-high frame.",
            "Animations apply to drawn shapes only.",
            "Native clamping returns requested/applied/adjustments; delete with delete_items.",
        }),
        object({
            {"shape_id", str("Change this shape instead of adding one.")},
            {"kind", words("Shape (required when adding).",
                           {"line", "rectangle", "square", "circle", "arc", "blur", "mosaic"})},
            {"start", number(kTimelineStart, 0.0)},
            {"duration", number("Seconds on screen (default 3).", 0.2)},
            {"x", number("Horizontal centre, 0\u20131.", 0.0, 1.0)},
            {"y", number("Vertical centre, 0\u20131.", 0.0, 1.0)},
            {"width", number("Width (or a line's length) as a fraction of the frame.", 0.02, 1.0)},
            {"height", number("Rectangle height as a fraction of the frame.", 0.02, 1.0)},
            {"rotation", number("Clockwise degrees: a line's angle (\u00b190), or where an arc starts from 12 "
                                "o'clock.",
                                -360.0, 360.0)},
            {"sweep", number("Arcs only: degrees the arc covers, clockwise (default 270).", 1.0, 359.0)},
            {"color", str("#RRGGBB or #RRGGBBAA.")},
            {"line_width", number("Pixels on a 1080-high frame (default 6).", 1.0, 24.0)},
            {"strength", number("blur/mosaic only, pixels on a 1080-high frame (blur 28, mosaic 22).", 2.0, 80.0)},
            {"filled", boolean("Rectangles, squares and circles: solid instead of an outline.")},
            {"animation_in", words("Entrance; draw traces the outline from its start (a solid shape fills in that "
                                   "way).",
                                   MCPVocabulary::shapeAnimations)},
            {"animation_out", words("Exit: the entrance played backwards.", MCPVocabulary::shapeAnimations)},
            {"animation_in_duration", number("Entrance seconds (default 0.6).", 0.1, 5.0)},
            {"animation_out_duration", number("Exit seconds (default 0.6).", 0.1, 5.0)},
            {"hidden", boolean(kHidden)},
        }),
        false, false, false);
}

// strength here is a fraction from 0 to 1, unlike the shape tool's strength, which is in pixels.
// The shortest duration is also lower, 0.1 seconds against 0.2 for texts and shapes.
MCPToolDefinition MCPTimelineTools::setFilterDefinition() {
    // The accepted preset ids come from MCPVocabulary, but the ten looks are described by hand in
    // the text. When a preset is added or renamed there, update this list too, or clients see an
    // id without knowing its look.
    return make(
        MCPToolName::setFilter, "Filter",
        sentences({
            "Add a colour filter over a time range (it grades every video track there, not texts or subtitles), or "
            "change one with filter_id; only the fields you pass change.",
            "Presets: tealOrange (blockbuster teal shadows, warm skin), coldIron (cold, desaturated, hard, "
            "industrial), warmSun (warm golden daylight), flatGrey (flat low-saturation documentary), nightGold "
            "(night with amber highlights, deep blacks), fadedFilm (old faded film, lifted blacks), coldWhite "
            "(bright clean cool whites: products, interiors), mistBlue (misty morning blue, low contrast), "
            "inkShadow (hard black and white), neon (cyberpunk magenta and cyan, full saturation).",
        }),
        object({
            {"filter_id", str("Change this filter instead of adding one.")},
            {"preset", words("Look.", MCPVocabulary::filterPresetIDs())},
            {"start", number(kTimelineStart, 0.0)},
            {"duration", number("Seconds (default 3).", 0.1)},
            {"strength", number("0 to 1 (default 1).", 0.0, 1.0)},
            {"hidden", boolean(kHidden)},
        }),
        false, false, false);
}

}  // namespace mcpkit
