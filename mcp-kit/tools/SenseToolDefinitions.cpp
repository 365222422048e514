// Listed definitions of the perception tools look and listen.

#include "mcp-kit/tools/DefinitionKit.h"
#include "mcp-kit/tools/ToolBuilders.h"

namespace mcpkit {

using namespace tools::kit;

// Builds what a client is told about look and listen: tool name, title, a description joined from
// short sentences, and an object schema of typed arguments. Both methods assemble their result
// from the shared kit helpers and keep no state, so they can be called in any order. No frame is
// drawn and no sound is measured here. Some limits appear as schema bounds as well as in the text,
// such as count from 1 to 12, while others, such as 12 times or 24 files, appear in the text
// alone. A changed limit therefore has to be corrected in each place that mentions it.
MCPToolDefinition MCPSenseTools::lookDefinition() {
    return make(
        MCPToolName::look, "Look at the picture",
        sentences({
            "Inspect frames instead of guessing.",
            "Without file: composed timeline (tracks, crop, placement, filters, shapes, text, subtitles), at "
            "time/times or count moments across clip_id; default playhead.",
            "With file: source seconds; no times uses count (default 6) across source_in/source_out or the whole "
            "file.",
            "Returns labelled contact sheet and Vision guesses (trust the images), face/person/subject/text boxes, "
            "brightness and black bars; timeline also lists visible items.",
            "image=false omits pictures.",
            "External-file approval follows the AI permission mode.",
            "files samples up to 24 files at their middle.",
            "shots=true with video file/clip_id gives shot bounds, middle-frame descriptions/thumbnails, 24 per "
            "call; paginate from=next_from.",
            "Long scans return job_id: wait with get_job, then repeat look.",
            "text_scan=true with video file/clip_id samples every 2 seconds for burned-in subtitle bands, "
            "watermarks and slides/screens with boxes; clip_id also reports project subtitle_overlaps.",
        }),
        object({
            {"time", number("One moment, seconds (timeline, or in the file with file).", 0.0)},
            {"times", array(obj({{"type", text("number")}, {"description", text("Seconds.")}}),
                            "Several moments (up to 12).")},
            {"clip_id", str("Timeline: spread the frames over this clip's part of the timeline.")},
            {"file", str("Look at this media file instead of the timeline (absolute, or relative to the opened "
                         "folder).")},
            {"source_in", number("With file and no times: where to start spreading the frames, seconds.", 0.0)},
            {"source_out", number("With file and no times: where to stop, seconds.", 0.0)},
            {"count", integer("How many frames to spread (1\u201312).", 1, 12)},
            {"files", stringArray("A media file.", "Several media files at once (up to 24).")},
            {"shots", boolean("Split file (a video) or clip_id into shots.")},
            {"text_scan", boolean("Scan file (a video) or clip_id for text that stays on screen.")},
            {"from", number("With shots: list shots from this time on (next_from of the last call).", 0.0)},
            {"size", words("Picture size (default medium).", {"small", "medium", "large"})},
            {"image", boolean("false: only the text descriptions, no picture (for models that cannot see images).")},
            {"confirm_token", confirmToken()},
        }),
        true, false, false);
}

// The target picks the clock: from and to are timeline seconds, while source_in and source_out are
// seconds inside file. No field is listed as mandatory, because giving neither clip_id nor file is
// a valid request that covers the audible clips. The schema does not express that clip_id and file
// are alternatives; only the text does. With the default silence_db of -45, a passage at -50
// counts as silence and one at -40 does not; passing -35 makes both count. A 0.3 second gap goes
// unreported at the default min_silence of 0.5 and needs a value of 0.3 or less, down to 0.1.
MCPToolDefinition MCPSenseTools::listenDefinition() {
    return make(
        MCPToolName::listen, "Measure the sound",
        sentences({
            "Measure sound: clip_id is one timeline clip including volume/fades/faders; neither clip nor file "
            "lists all audible clips.",
            "from/to limits timeline seconds.",
            "file uses source seconds, source_in/source_out narrows it.",
            "Returns level_db (RMS excluding silence), peak_db, silences (silence_db/min_silence), loudest_at and "
            "per-step curve for one clip/file; dBFS -60 or less is silent.",
            "beats=true returns tempo_bpm, beats and downbeats for one clip/file.",
            "cuts=true with neither checks every V1 head/tail for pauses/speech, names words from transcribe and "
            "gives edit_clip suggested_source_in / suggested_source_out.",
            "External-file approval follows the AI permission mode.",
        }),
        object({
            {"clip_id", str("A clip on the timeline.")},
            {"file", str("A media file instead (absolute, or relative to the opened folder).")},
            {"from", number("Timeline seconds to start at.", 0.0)},
            {"to", number("Timeline seconds to stop at.", 0.0)},
            {"source_in", number("With file: start, seconds in the file.", 0.0)},
            {"source_out", number("With file: end, seconds in the file.", 0.0)},
            {"silence_db", number("Quieter than this counts as silence (default -45).", -80.0, -10.0)},
            {"min_silence", number("Shortest silence to report, seconds (default 0.5).", 0.1, 10.0)},
            {"beats", boolean("Also find the tempo and every beat (one clip or file).")},
            {"cuts", boolean("Check every V1 cut: in a pause, or on speech with a better source_in / source_out.")},
            {"confirm_token", confirmToken()},
        }),
        true, false, false);
}

}  // namespace mcpkit
