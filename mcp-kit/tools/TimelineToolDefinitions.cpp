// Listed definitions of the timeline tools that read the timeline or change its tracks,
// cuts, timing, transitions, keyframes and canvas; the dispatch of the whole timeline family.

#include "mcp-kit/MCPVocabulary.h"
#include "mcp-kit/tools/DefinitionKit.h"
#include "mcp-kit/tools/ToolBuilders.h"

#include <stdexcept>

namespace mcpkit {

using namespace tools::kit;

namespace {

// Describes the time field of all four key schemas. The 0.0 passed beside it suits both seconds
// and the fractions of relative=true, and no upper end is passed because seconds may run well past
// 1.
const char* const kTimelineSeconds = "Timeline seconds.";
// Describes the entries of the mixed id lists in delete_items and duplicate_items. It names two
// tools because those lists accept subtitle lines next to clips and texts.
const char* const kIdFromTimeline = "Id from get_timeline or get_subtitles.";

// Takes no arguments, so the schema is an empty object until the catalogue adds its shared
// property. Other descriptions depend on what this tool reports: ids, and edit_limits, which
// set_track cites for its fader range. Among the definitions built in this file, only this one
// passes true as the first flag.
MCPToolDefinition getTimeline() {
    return make(MCPToolName::getTimeline, "Read the timeline",
                "Read all tracks, clips, texts, shapes and subtitles with ids, timing, settings, canvas and frame "
                "rate. edit_limits gives native ranges and reject/clamp policies. Read before editing for fresh ids; "
                "music_credits lists library music.",
                object({}), true, false, false);
}

// Builds one schema per kind of key, then wraps each in its own array property. Only clip_id is
// required, so a call can send scale keys alone. An empty array is a real instruction that removes
// keys, which makes it different from leaving the property out.
MCPToolDefinition setKeyframes() {
    const auto& center = MCPFramingLimits::center;
    const auto& keyframeScale = MCPFramingLimits::keyframeScale;
    // A key needs both axes, so moving only sideways still means repeating y. The bounds come from
    // MCPFramingLimits::center while the range in the text is typed by hand, so changing the
    // limits means changing the wording too.
    const JSONValue positionKey = object(
        {
            {"time", number(kTimelineSeconds, 0.0)},
            {"x", number("Centre across, 0\u20131 on the frame (-2\u20263 for a picture bigger than the frame).",
                         center.lower, center.upper)},
            {"y", number("Centre down, same range.", center.lower, center.upper)},
        },
        {"time", "x", "y"});
    // Size is a factor on the default fit: 1.15 shows the picture 15 % larger than fitted. The
    // schema takes its bounds from MCPFramingLimits, while the text points to the runtime
    // keyframe_scale limits for the clamping.
    const JSONValue scaleKey = object(
        {
            {"time", number(kTimelineSeconds, 0.0)},
            {"value", number("Size, 1 = fits; clamps to runtime keyframe_scale limits.", keyframeScale.lower,
                             keyframeScale.upper)},
        },
        {"time", "value"});
    // No bounds are passed for degrees, so a key can ask for several turns: 0 followed by 720
    // describes two clockwise rotations.
    const JSONValue rotationKey = object(
        {
            {"time", number(kTimelineSeconds, 0.0)},
            {"degrees", number("Clockwise degrees.")},
        },
        {"time", "degrees"});
    // The range from 0 to 1 is given only in the description here, unlike position and scale,
    // whose bounds are passed as arguments.
    const JSONValue opacityKey = object(
        {
            {"time", number(kTimelineSeconds, 0.0)},
            {"value", number("0 = invisible, 1 = solid.")},
        },
        {"time", "value"});
    // The zoom example is escaped JSON that a caller can copy. On a clip lasting 10 s, relative
    // times 0 and 1 mean its start and its end 10 s later, so the size grows from 1 to 1.15 over
    // the whole clip. Without relative=true the same keys would finish after one second of
    // timeline time at most.
    return make(
        MCPToolName::setKeyframes, "Keyframes",
        sentences({
            "Animate a clip's position (centre x/y), scale (1 = default fit), rotation and opacity.",
            "Each list replaces that property's keys; [] removes them, keeping static values.",
            "Times are timeline seconds within the clip, or fractions 0\u20131 with relative=true.",
            "Default easing: easeInOut.",
            "Slow zoom: relative=true, scale [{\"time\":0,\"value\":1},{\"time\":1,\"value\":1.15}].",
            "Position/scale keys block edit_clip fit/x/y/scale.",
            "Returns requested/applied/adjustments for native clamping and merged points.",
        }),
        object(
            {
                {"clip_id", str("Clip id from get_timeline.")},
                {"relative", boolean("Times are fractions 0\u20131 of the clip instead of seconds.")},
                {"easing", words("Curve of every move: easeInOut (default), easeIn, easeOut, linear (constant speed), "
                                 "snap (fast, then settles), overshoot (past it, back), spring (bounces).",
                                 MCPVocabulary::keyframeEasings)},
                {"position", array(positionKey, "Position.")},
                {"scale", array(scaleKey, "Scale.")},
                {"rotation", array(rotationKey, "Rotation.")},
                {"opacity", array(opacityKey, "Opacity.")},
            },
            {"clip_id"}),
        false, false, false);
}

// Only track is required, so level and visibility can be changed separately. Decibels add up: a
// clip at -3 dB under a fader at -6 dB plays at -9 dB. The fader range is left to edit_limits, and
// since track is a free string, the rule that master can't be hidden is carried by the text.
MCPToolDefinition setTrack() {
    return make(MCPToolName::setTrack, "Track settings",
                sentences({
                    "Change a whole track: its fader (volume_db, on top of each clip's own volume) and whether it "
                    "is hidden (left out of the preview and the export).",
                    "Track master is the fader after all tracks.",
                    "Use it to duck music under a voice-over or to mute a whole track.",
                }),
                object(
                    {
                        {"track", str("V1, V2\u2026 / A1, A2\u2026, or master.")},
                        {"volume_db", number("Fader dB; clamps to edit_limits.volume_db. Returns "
                                             "requested/applied/adjustments.")},
                        {"hidden", boolean("Hide or show the whole track (not for master).")},
                    },
                    {"track"}),
                false, false, false);
}

// For a clip spanning 2 to 10 s, time 4 leaves pieces of 2 to 4 s and 4 to 10 s, and the id
// returned belongs to the second. Callers need that id for further edits to the right-hand part.
MCPToolDefinition splitClip() {
    return make(MCPToolName::splitClip, "Split clips",
                "Cut clips in two at a timeline time. Without clip_ids it cuts the V1 clip under that time. Returns "
                "the ids of the new right-hand pieces.",
                object(
                    {
                        {"time", number("Timeline time in seconds where to cut.", 0.0)},
                        {"clip_ids", stringArray("Clip id.", "Only cut these clips.")},
                    },
                    {"time"}),
                false, false, false);
}

// Example as described: a clip covers 0 to 8 s and is frozen at 5 s for 3 s. The still fills 5 to
// 8 s, the tail resumes from 8 to 11 s, and a following clip that began at 8 s moves to 11 s. The
// schema limits duration to 0.2 to 60 s, but the default of 2 s is stated only in words.
MCPToolDefinition freezeFrame() {
    return make(MCPToolName::freezeFrame, "Freeze frame",
                sentences({
                    "Freeze a video frame for duration (default 2 s), shifting later clips on its track.",
                    "Linkage on: linked content follow; off: other tracks stay.",
                    "Default clip: V1 at time.",
                    "Refuses audio, images, hidden clips and V1 transitions.",
                    "PNG is saved next to the project.",
                    "At the last used frame, a remainder shorter than one frame is dropped; longer tails resume "
                    "afterward (tail_id).",
                    "source_frame reports native requested/actual CMTime, half-open used source window and "
                    "source/PNG identities: upright_source, excluding composites.",
                    "Incomplete or out-of-window evidence cannot be a production anchor.",
                }),
                object(
                    {
                        {"time", number("Timeline time of the frame to hold.", 0.0)},
                        {"clip_id", str("The clip to freeze (default: the V1 clip at that time).")},
                        {"duration", number("Seconds to hold (default 2).", 0.2, 60.0)},
                    },
                    {"time"}),
                false, false, false);
}

// With V1 clips at 0 to 4, 4 to 6 and 6 to 10 s, deleting the middle one with ripple moves the
// last to 4 to 8 s; without it the gap stays. With linkage on, a 2 s subtitle left with 0.8 s of
// speech goes, while one left with 1.2 s shrinks. Only this builder in the file passes true as the
// second flag.
MCPToolDefinition deleteItems() {
    return make(MCPToolName::deleteItems, "Delete",
                sentences({
                    "Delete clips, texts, filters or subtitle lines by id; kinds can be mixed.",
                    "ripple=true closes the gaps this leaves on V1 by moving the later V1 clips left.",
                    "Linkage on: what sits on deleted or moved V1 clips follows (a subtitle shrinks to the speech "
                    "left under it, and goes when less than half is left); Linkage off: other tracks stay.",
                }),
                object(
                    {
                        {"ids", stringArray(kIdFromTimeline, "What to delete.", 1)},
                        {"ripple", boolean("Close the gaps left on V1.")},
                    },
                    {"ids"}),
                false, true, false);
}

// Items at 2 to 4 s and 5 to 9 s, copied without start, land at 9 to 11 s and 12 to 16 s: the
// earliest copy begins where the last original ends, and the 1 s gap is kept.
MCPToolDefinition duplicateItems() {
    return make(MCPToolName::duplicateItems, "Duplicate",
                sentences({
                    "Copy clips, texts, shapes, filters or subtitle lines (ids can be mixed) and place the copies "
                    "with the same spacing, the earliest at start (default: right after the last of them ends).",
                    "Landing works like paste: a clip that would overlap goes up to the next free video track (or "
                    "another audio track), groups keep their order, linked audio comes along.",
                    "track picks where a single group of clips goes.",
                    "Returns the new ids.",
                }),
                object(
                    {
                        {"ids", stringArray(kIdFromTimeline, "What to copy.", 1)},
                        {"start", number("Timeline time for the earliest copy.", 0.0)},
                        {"track", str("V1, V2\u2026 or A1, A2\u2026 (the next number opens a new track): where the "
                                      "copied clips should go.")},
                    },
                    {"ids"}),
                false, false, false);
}

// Only type is required because the cut is chosen in one of two ways, by after_clip_id or by
// all=true. The wording relies on MCPVocabulary::transitions containing none, the value that
// removes a transition.
MCPToolDefinition setTransition() {
    return make(MCPToolName::setTransition, "Set a transition",
                "Set the transition between a V1 clip and the V1 clip right after it; the two must touch. type none "
                "removes it. all=true applies it to every touching pair on V1.",
                object(
                    {
                        {"after_clip_id", str("The V1 clip before the cut.")},
                        {"all", boolean("Apply to every touching pair of V1 clips.")},
                        {"type", words("Transition.", MCPVocabulary::transitions)},
                        {"duration", number("Seconds (default 0.5).", 0.1, 3.0)},
                    },
                    {"type"}),
                false, false, false);
}

// Neither property is required, so shape and rate can change separately. The advice about fit=fill
// matters when the shape turns: a 16:9 picture fitted into a 1080 by 1920 frame is only about 608
// pixels high. The exact rates are named in the text; the integer bounds mark just the outer ends.
MCPToolDefinition setCanvas() {
    return make(MCPToolName::setCanvas, "Canvas",
                "Set the output frame shape and/or frame rate. auto follows the first V1 clip; 9:16 is for TikTok, "
                "Reels and Shorts; 16:9 for YouTube. Clips keep their layout: to fill a new shape, call edit_clip "
                "fit=fill on each clip.",
                object({
                    {"ratio", words("Frame shape.", MCPVocabulary::canvasRatios)},
                    {"fps", integer("Frames per second: 24, 30 or 60.", 24, 60)},
                }),
                false, false, false);
}

}  // namespace

// Case labels and local builders share names: MCPToolName::getTimeline is the enumerator,
// getTimeline() the function in the unnamed namespace. The builders ending in Definition are
// declared in ToolBuilders.h instead.
MCPToolDefinition MCPTimelineTools::definition(MCPToolName name) {
    switch (name) {
        case MCPToolName::getTimeline: return getTimeline();
        case MCPToolName::addClips: return addClipsDefinition();
        case MCPToolName::editClip: return editClipDefinition();
        case MCPToolName::setKeyframes: return setKeyframes();
        case MCPToolName::setTrack: return setTrack();
        case MCPToolName::splitClip: return splitClip();
        case MCPToolName::freezeFrame: return freezeFrame();
        case MCPToolName::deleteItems: return deleteItems();
        case MCPToolName::duplicateItems: return duplicateItems();
        case MCPToolName::setTransition: return setTransition();
        case MCPToolName::setText: return setTextDefinition();
        case MCPToolName::setShape: return setShapeDefinition();
        case MCPToolName::setFilter: return setFilterDefinition();
        case MCPToolName::setCanvas: return setCanvas();
        // Reached when a tool is routed to this family without a case above, so a new timeline
        // tool must be added both here and in tools::definition.
        default: throw std::invalid_argument("not a timeline tool");
    }
}

}  // namespace mcpkit
