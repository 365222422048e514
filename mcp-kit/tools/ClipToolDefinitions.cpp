// Listed definitions of add_clips and edit_clip, the two richest timeline tools.

#include "mcp-kit/MCPVocabulary.h"
#include "mcp-kit/tools/DefinitionKit.h"
#include "mcp-kit/tools/ToolBuilders.h"

namespace mcpkit {

using namespace tools::kit;

// Assembles the schema from the inside out: the sound effect object becomes a field of item, and
// item becomes the element type of the clips array. Each part must therefore exist before the one
// that holds it. Only the description and schema are made here; no clip is added.
MCPToolDefinition MCPTimelineTools::addClipsDefinition() {
    const std::string soundEffectDescription =
        "Instead of file: a sound effect made on this computer (no download, no fal); place it with hit_at.";
    // The empty braces before the description say that no field is required, so a preset's own
    // defaults can fill the gaps. volume_db has no numeric bounds because the text promises that
    // the value is clamped and reported; a bound in the schema could make a client refuse it
    // first. Take a whoosh of 0.5 s, with its hit at 60%: the loudest moment comes 0.3 s in, so
    // hit_at 10 means a start at 9.7.
    const JSONValue soundEffect = object(
        {
            {"preset", words("whoosh (hit at 60%), swoosh (short, bright), suction (rises, stops dead: hit = end), "
                             "riser (builds: hit = end), downlifter (low swell, falls), impact (long tail), boom "
                             "(deep), hit, pop, click, tick, ding, sparkle (hit = first twinkle), beep, glitch, "
                             "shutter.",
                             MCPVocabulary::soundEffectPresets)},
            {"duration", number("Seconds, 0.05-10 (default: the preset's own, 0.05-2).", 0.05, 10.0)},
            {"pitch", number("Pitch multiplier 0.25-4 (default 1).", 0.25, 4.0)},
            {"brightness", number("0 dark to 1 bright (default 0.5).", 0.0, 1.0)},
            {"size", number("Space: 0 dry to 1 hall (default: the preset's own).", 0.0, 1.0)},
            {"variation", integer("0-999: another take of the same sound.", 0, 999)},
            {"volume_db", number("Clip dB (default -8); clamps to edit_limits.volume_db, returned as "
                                 "requested/applied.")},
        },
        {}, soundEffectDescription);
    // An item has three possible sources: file, library_id or sound_effect. None can be marked as
    // required, since each replaces the others, so the rule of one source per item is carried by
    // the descriptions alone. The same goes for library_kind, which matters only when an id is
    // found in both lists. hit_at overrides start, because the start is then worked out from the
    // loudest moment.
    const JSONValue item = object({
        {"file", str("Path of a video, image, audio or subtitle file (absolute, or relative to the opened folder).")},
        {"library_id", str("Instead of file: a music track id from find_audio (Orvik downloads it if needed).")},
        {"library_kind", words("With library_id: music or sound_effect (find_audio's kind); needed when both "
                               "lists hold the id.",
                               MCPVocabulary::libraryKinds)},
        {"sound_effect", soundEffect},
        {"hit_at", number("For sound_effect or a library sound effect: the timeline second its loudest moment lands "
                          "on (a cut, a word appearing); Orvik sets the start (overrides start). Default for "
                          "sound_effect: the playhead.",
                          0.0)},
        {"source_in", number("Where to start in the file, seconds (default 0).", 0.0)},
        {"source_out", number("Where to stop in the file, seconds (default: the end). For an image: display length "
                              "(default 5), checked against edit_limits.image_source_duration.")},
        {"track", str(trackDescription())},
        {"start", number("Timeline start in seconds.", 0.0)},
        {"sound", words("Video file: separate also puts its sound on an audio track, linked to the muted picture "
                        "(J/L cuts); only adds just its sound.",
                        MCPVocabulary::clipSounds)},
    });
    // clips is the one required field and needs at least one item. The order of the array matters:
    // items are added in that order, and video or images without a start are appended to their
    // track. All three flags are false, so the tool is listed as one that changes things but is
    // not destructive.
    return make(
        MCPToolName::addClips, "Add clips",
        sentences({
            "Add files, library audio (find_audio) or locally generated sound_effects in order.",
            "Each item supplies one source, source_in/out, track and start; effects may use hit_at to place their "
            "loudest moment.",
            "Video/images append on their track (default V1); audio starts at 0 on the first free audio track.",
            "Overlapping video lifts a track; insert=true pushes later V1 clips.",
            "One subtitle file replaces the current subtitle track.",
            "External-file approval follows permission mode.",
            "All windows validate before insertion.",
            "Returns ids, requested/applied/adjustments, hit_at and music credits.",
        }),
        object(
            {
                {"clips", array(item, "Clips to add, in timeline order.", 1)},
                {"insert", boolean("On V1 with a start time: push later V1 clips right instead of lifting to "
                                   "another track.")},
                {"confirm_token", confirmToken()},
            },
            {"clips"}),
        false, false, false);
}

// Lists every editable property as a field of one flat object, with clip_id as the only required
// one, so a call can name just what it wants to change. The nested shapes (crop, region, volume
// points, sound scene, markers) are built first and then placed in it by name. The text says that
// edit_clips takes the same fields in batches, so a change of wording or range here matters for
// that tool's callers too.
MCPToolDefinition MCPTimelineTools::editClipDefinition() {
    const std::string cropDescription = "Remove source edges; all 0 resets.";
    const std::string regionDescription =
        "Upright source, top-left, inside 0\u20131; \u22652 pixels/side. Replaces crop/placement. No auto-framing "
        "or manual transforms; clear rotation/motion entrance/exit first.";
    // Tells the caller which fields go with which kind, as the schema itself offers all of them
    // for every kind.
    const std::string soundSceneDescription =
        "A speaker (telephone, megaphone, radio: distortion, tone) or a place (the others: room_size, distance); "
        "kind none removes it.";
    // Values are shares of the source, not pixels. With top and bottom both at 0.45, a tenth of
    // the height is still left. No side is required, so one edge can be cut alone.
    const JSONValue crop = object(
        {
            {"left", number("Source fraction from left; see edit_limits.crop. Outside range fails; use region.")},
            {"right", number("Fraction to cut from the right.", 0.0, 0.45)},
            {"top", number("Fraction to cut from the top.", 0.0, 0.45)},
            {"bottom", number("Fraction to cut from the bottom.", 0.0, 0.45)},
        },
        {}, cropDescription);
    // All four numbers are required, since a rectangle with a side missing has no meaning. They
    // are fractions of the upright source: x 0.25, y 0, width 0.5 and height 1 select the middle
    // half of the picture at full height. The bounds apply to each field on its own; the schema
    // does not tie x to width or y to height.
    const JSONValue region = object(
        {
            {"x", number("Left edge.", 0.0, 1.0)},
            {"y", number("Top edge.", 0.0, 1.0)},
            {"width", number("Width (>0).", 0.0, 1.0)},
            {"height", number("Height (>0).", 0.0, 1.0)},
        },
        {"x", "y", "width", "height"}, regionDescription);
    // Time counts along the timeline, not from the start of the clip: for a clip that starts at
    // 10, a point two seconds in has time 12. db has no numeric bounds because values are
    // described as clamped, with the actual points reported back.
    const JSONValue volumePoint = object(
        {
            {"time", number("Timeline seconds, inside the clip.", 0.0)},
            {"db", number("dB; clamps to edit_limits.volume_db and reports actual points.")},
        },
        {"time", "db"});
    // One object covers both families of scene: distortion and tone for speakers, room_size and
    // distance for places. As the fields that apply depend on kind, none is required.
    const JSONValue soundScene = object(
        {
            {"kind", words("Scene.", MCPVocabulary::soundScenes)},
            {"intensity", number("How much of the effect, 0\u20131.", 0.0, 1.0)},
            {"distortion", number("Speaker scenes, 0\u20131.", 0.0, 1.0)},
            {"tone", number("Speaker scenes, 0\u20131.", 0.0, 1.0)},
            {"room_size", number("Room and outdoor scenes, 0\u20131.", 0.0, 1.0)},
            {"distance", number("Room and outdoor scenes, 0\u20131.", 0.0, 1.0)},
        },
        {}, soundSceneDescription);
    // Only time is required; note and color may be left out. Like the volume points, a marker is
    // placed in timeline seconds.
    const JSONValue marker = object(
        {
            {"time", number("Timeline seconds, inside the clip.", 0.0)},
            {"note", str("Note shown on the marker.")},
            {"color", words("Colour.", MCPVocabulary::markerColors)},
        },
        {"time"});
    // These references take the bounds from the shared framing limits, so the schema follows when
    // the limits change. The range of -2 to 3 is also written out in the x and y descriptions
    // below, and that text has to be edited by hand.
    const auto& center = MCPFramingLimits::center;
    // Scale is measured against the default fit, not against source pixels. Unlike a volume, a
    // value outside these limits is described as failing, not as clamped.
    const auto& scale = MCPFramingLimits::scale;
    // The trim sentence deserves an example. A clip at normal speed starts at 10 and uses source
    // seconds 2 to 8, so it ends at 16. Moving source_in to 3 leaves the start at 10 and brings
    // the end to 15; passing start 11 as well keeps the end at 16. volume_curve and markers set no
    // minimum length, because an empty array is a valid request that removes them all. The choices
    // for fit and focus are spelled out here, while the other choice fields take theirs from
    // MCPVocabulary.
    return make(
        MCPToolName::editClip, "Change a clip",
        sentences({
            "Edit one clip; edit_clips batches the same fields.",
            "region (x, y, width, height) selects the upright source rectangle (0\u20131, top-left): fit=fit (the "
            "default) shows it whole, fit=fill fills the canvas.",
            "No crop, focus/follow or manual transforms with region.",
            "Returns regions/transform and requested/applied/adjustments.",
            "Invalid values fail atomically with allowed/suggested; edit_limits gives ranges.",
            "Trim: the timeline start stays fixed, the end moves (pass start too to keep the end).",
            "Overlaps fail; ripple shifts later V1 clips.",
            "Without region, fit uses the whole source or the crop / remove_black_bars; fill aims at faces, people, "
            "text, then salient objects, following them unless follow=false.",
            "Animated position/scale blocks static placement.",
            "Never edits the file.",
        }),
        object(
            {
                {"clip_id", str("Clip id from get_timeline.")},
                {"file", str("Swap media; keep place, length and settings. source_in starts inside the new file "
                             "(default 0).")},
                {"start", number("New timeline start, seconds.", 0.0)},
                {"track", str(trackDescription())},
                {"source_in", number("New start inside the source file, seconds. The clip's timeline start stays; "
                                     "its end moves.",
                                     0.0)},
                {"source_out", number("New source end, seconds; image length must fit "
                                      "edit_limits.image_source_duration. Timeline end moves.",
                                      0.0)},
                {"speed", number("Playback speed (1 = normal); see edit_limits.speed. Outside range fails.")},
                {"volume_db", number("Clip dB (0 = original); clamps to edit_limits.volume_db. Shifts any "
                                     "volume_curve; reports saturation.")},
                {"muted", boolean("Silence the clip.")},
                {"hidden", boolean("Hide the clip from preview and export without deleting it.")},
                {"fade_in", number("Audio fade-in, seconds.", 0.0)},
                {"fade_out", number("Audio fade-out, seconds.", 0.0)},
                {"fit", words("fill: cover the whole frame; fit: show the whole picture.", {"fill", "fit"})},
                {"focus", words("With fit=fill: aim at the subject (default), at the text, or the centre.",
                                {"subject", "text", "center"})},
                {"focus_x", number("With fit=fill: source X to centre (0 left, 1 right).", 0.0, 1.0)},
                {"focus_y", number("With fit=fill: source Y to centre (0 top, 1 bottom).", 0.0, 1.0)},
                {"follow", boolean("With fit=fill: follow moving subjects (default true).")},
                {"crop", crop},
                {"region", region},
                {"remove_black_bars", boolean("Detect/crop black bars (instead of crop).")},
                {"x", number("Canvas centre X: 0 left, 1 right; -2\u20133 reaches zoomed edges.", center.lower,
                             center.upper)},
                {"y", number("Canvas centre Y: 0 top, 1 bottom; -2\u20133.", center.lower, center.upper)},
                {"scale", number("Size relative to default fit (1); outside range fails.", scale.lower, scale.upper)},
                {"rotation", number("Clockwise degrees.", -360.0, 360.0)},
                {"opacity", number("0 = invisible, 1 = solid.", 0.0, 1.0)},
                {"flip_horizontal", boolean("Mirror left-right.")},
                {"flip_vertical", boolean("Mirror top-bottom.")},
                {"entrance", words("How the picture comes in (a V1 transition replaces entrance / exit on its edge).",
                                   MCPVocabulary::clipAnimations)},
                {"entrance_duration", number("Seconds (default 0.6 when an entrance is chosen).", 0.0)},
                {"exit", words("How the picture goes out.", MCPVocabulary::clipAnimations)},
                {"exit_duration", number("Seconds (default 0.6 when an exit is chosen).", 0.0)},
                {"animation_intensity", number("Rise/pop/zoom distance, 0\u20131 (default 0.6).", 0.0, 1.0)},
                {"volume_curve", array(volumePoint, "Volume points in timeline seconds and dB, replacing the whole "
                                                    "curve ([] removes it); straight lines between them.")},
                {"sound_scene", soundScene},
                {"markers", array(marker, "This clip's markers (replaces all of them; [] removes them all).")},
                {"ripple", boolean("On V1: move the later V1 clips by the same amount the clip's end moves.")},
                {"alone", boolean("Leave its linked clips (separated sound or picture) as they are, e.g. to trim one "
                                  "side of a J/L cut.")},
                {"keyframes", words("keep_frames (default: motion stays on its source frames), stretch (re-timed to "
                                    "the new window) or clear.",
                                    MCPVocabulary::keyframePolicies)},
            },
            {"clip_id"}),
        false, false, false);
}

}  // namespace mcpkit
