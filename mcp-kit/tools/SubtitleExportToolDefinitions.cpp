// Listed definitions of the subtitle, export and job tools, and the subtitle style schema.

#include "mcp-kit/MCPVocabulary.h"
#include "mcp-kit/tools/DefinitionKit.h"
#include "mcp-kit/tools/ToolBuilders.h"

#include <stdexcept>

namespace mcpkit {

using namespace tools::kit;

namespace {

// Describes the subtitle, export and job tools to clients, along with the schema for subtitle
// styling. A lookup by tool name leads either to a file-local builder or to one of two member
// builders, and an unknown name throws. The style schema is built once and kept for the life of
// the program, while the definitions are assembled on every call. Some lists of allowed words come
// from MCPVocabulary instead of being spelled out here. The descriptions also carry the working
// order for clients: set the style, generate the lines, then follow the returned job with get_job.
const char* const kWhichTrack = "Which track (default both).";

// Produces a string schema that has only a type and a description. Formats such as #RRGGBB, or the
// extra word none, are thus stated in prose and not enforced by the schema, so the description has
// to spell out every accepted form.
JSONValue plainString(const std::string& description) {
    return obj({{"type", text("string")}, {"description", text(description)}});
}

// All arguments are optional: the language is detected, and the whole timeline is used when
// clip_ids is absent. The advice to set the style first matters because line breaks depend on it;
// a larger size chosen afterwards meets lines that were cut for the smaller one. Because max_lines
// stays with the project, passing 2 once also affects later voiceover subtitles.
MCPToolDefinition generateSubtitles() {
    return make(MCPToolName::generateSubtitles, "Generate subtitles",
                sentences({
                    "Transcribe the speech on the timeline into the subtitle track, on this computer (needs the "
                    "speech model installed).",
                    "Replaces the current subtitles as one undoable step.",
                    "Hidden clips are skipped.",
                    "translate_to translates right after, into the languages translate_subtitles can use.",
                    "Each subtitle is one line; what does not fit becomes the next subtitle.",
                    "Pass max_lines=2 only when the user wants two-line subtitles (the project remembers it).",
                    "Set the style first (edit_subtitles style): lines are cut to fit it.",
                    "Returns a job id; wait with get_job.",
                }),
                object({
                    {"language", str("Spoken language: auto (default) or a locale such as en-US, zh-CN, ja-JP.")},
                    {"translate_to", str("Also translate into this language, e.g. zh-Hans, en, ja.")},
                    {"clip_ids", stringArray("Clip id.", "Only transcribe these clips (for example just the "
                                                         "voice-over).")},
                    {"max_lines", integer("Lines one subtitle may take: 1 (default) or 2. Stays with the project; "
                                          "add_voiceover subtitles follow it.",
                                          1, 2)},
                }),
                false, false, false);
}

// Only target_language is mandatory, as the source is read from the text of the lines. The choice
// of scope decides what happens to manual work. With 100 lines, of which 5 have no translation and
// 10 have a changed original, missing fills those 15, while all rebuilds the 100 and replaces
// translations edited by hand.
MCPToolDefinition translateSubtitles() {
    return make(MCPToolName::translateSubtitles, "Translate subtitles",
                sentences({
                    "Translate the original subtitle track into a second track in another language, on this computer.",
                    "The original's language is read from its text (rewriting the original first is fine).",
                    "scope all rebuilds every translated line (hand-edited ones are replaced); missing only fills "
                    "lines with no translation or whose original changed.",
                    "Returns a job id.",
                    "The languages are the translation pairs installed on this computer; nothing is downloaded, "
                    "and a language without a pair is refused with the ones that can be used.",
                }),
                object(
                    {
                        {"target_language", str("Language tag, e.g. zh-Hans, en, ja, ko, es.")},
                        {"source_language",
                         str("Language the original lines are written in. Default: detected from their text.")},
                        {"scope", words("all (default) or missing.", {"all", "missing"})},
                    },
                    {"target_language"}),
                false, false, false);
}

// The time range selects by overlap, not by containment. With start 10 and end 20, a line from 8
// to 11 is returned, while one from 5 to 10 or from 20 to 22 is not, since the first does not end
// after 10 and the second does not start before 20. The limit counts per track, so the default of
// 300 can give 600 lines when both tracks are read.
MCPToolDefinition getSubtitles() {
    return make(MCPToolName::getSubtitles, "Read subtitles",
                sentences({
                    "Subtitle lines with ids, start and end on the timeline and text, from the original track, the "
                    "translated track or both, optionally only inside a time range.",
                    "Each shown line also has box (where it is drawn on the canvas with the current style, as x, y, "
                    "width, height fractions from the top left) and lines when it wraps: use them to keep "
                    "subtitles clear of watermarks or to pick style.max_width.",
                    "Also the style, max_lines (1 or 2: how many lines a generated subtitle may take) and how many "
                    "lines know their word times (for highlight).",
                }),
                object({
                    {"track", words(kWhichTrack, {"original", "translation", "both"})},
                    {"start", number("Only lines that end after this time.", 0.0)},
                    {"end", number("Only lines that start before this time.", 0.0)},
                    {"limit", integer("At most this many lines per track (default 300).", 1, 2000)},
                }),
                true, false, false);
}

// The track text is written out instead of using kWhichTrack because both has a narrower sense
// here: it covers only tracks that have lines. The formats come from MCPVocabulary, so a format
// added there is offered here too, though the description still names only srt and vtt. Unlike
// export_video, this tool returns no job id, as the files are written before it answers.
MCPToolDefinition exportSubtitles() {
    return make(MCPToolName::exportSubtitles, "Export subtitle files",
                sentences({
                    "Write the project's subtitles to files, one per track: the original, the translation or both "
                    "(default: every track that has lines).",
                    "Files are named <name>.<language>.srt (or .vtt), the language read from each track's text "
                    "(else the project's record), and go where export_video puts videos, so players pick them up.",
                    "name defaults to the project's, so pass the exported video's name to pair them.",
                    "Hidden lines are left out; times are timeline seconds.",
                    "A taken name gets a number (the result has the real paths); Orvik never replaces a file.",
                    "Done at once.",
                }),
                object({
                    {"track", words("Which track (default both: every track with lines).",
                                    {"original", "translation", "both"})},
                    {"format", words("srt (default) or vtt (WebVTT).", MCPVocabulary::subtitleFileFormats)},
                    {"name", str("File name without language or extension, e.g. the exported video's name.")},
                    {"folder", str("Folder to write into (absolute, or relative to the opened folder). Default: "
                                   "where export_video puts videos.")},
                    {"confirm_token", confirmToken()},
                }),
                false, false, false);
}

// The description has two parts separated by a blank line. The result of sentences has to stand
// first in the addition, because two string literals cannot be added to each other with +. Since
// wait_seconds stops at 30, following a job of two minutes takes at least four waiting calls; the
// text therefore tells the client to keep waiting and not start the job again.
MCPToolDefinition getJob() {
    return make(MCPToolName::getJob, "Job progress",
                sentences({
                    "Progress and result of a long job (any call that returned a job id). wait_seconds (up to 30) "
                    "waits for it before answering; keep waiting instead of starting it again.",
                    "Exports, transcribing (subtitles, transcripts) and translations run one at a time across all "
                    "projects: a later one shows status queued with queue_position (1 = next) and starts by itself.",
                    "If it shows waiting_for_user, tell the user what it says right away.",
                }) + "\n\n" +
                    "Cloud generation also refreshes the original server job's billing and remote_result after a "
                    "local failure; this never submits a replacement or repeats a charge. Explain billing_note; "
                    "delivery failure does not imply a refund.",
                object(
                    {
                        {"job_id", str("Job id.")},
                        {"wait_seconds", number("Wait up to this long for the job to finish.", 0.0, 30.0)},
                    },
                    {"job_id"}),
                true, false, false);
}

// The job id is the sole argument and is mandatory, so there is no form that cancels everything at
// once. The first trailing flag is false here and true for get_job, in line with the other tools
// in this file: true where the text describes only reading, false where something is changed.
MCPToolDefinition cancelJob() {
    return make(MCPToolName::cancelJob, "Cancel a job", "Stop a running export, subtitle generation or translation.",
                object({{"job_id", str("Job id.")}}, {"job_id"}), false, false, false);
}

}  // namespace

// Describes the style object that edit_subtitles accepts. No field is listed as mandatory, so a
// client can send just the one it wants to change, and reset can be combined with new values
// because it is applied first.
const JSONValue& MCPSubtitleExportTools::subtitleStyleSchema() {
    // Built on the first call and then reused; C++ guarantees that this initialisation runs once
    // even when threads arrive together. The numbers use different scales. Size is in pixels of a
    // 1080-tall frame, so 56 becomes about 100 pixels on a 1920-tall one. Margin is a fraction of
    // the height, so 0.056 is about 60 pixels at 1080. Line width is a fraction of the frame
    // width: 0.92 of 1920 is about 1766 pixels, and 0.74 of 1080 is about 799.
    static const JSONValue value = object({
        {"position", words("Where the subtitles sit.", MCPVocabulary::subtitlePositions)},
        {"margin", number("Edge distance / frame height (default 0.056).", 0.0, 0.45)},
        {"size", number("Pixels on a 1080-tall frame (a 9:16 frame is 1920 tall: 1.78x larger there); default 56; "
                        "bold captions 56-64 on 16:9, 42-48 on 9:16.",
                        20.0, 140.0)},
        {"max_width", number("Line width / frame width; wraps. Default 0.92 (16:9), 0.74 (9:16). Project only.", 0.3,
                             1.0)},
        {"line_spacing",
         number("Line-height multiple, default 1; full-height glyphs (Yuanti) suit 1.15-1.3.", 1.0, 2.0)},
        {"font", plainString("Installed burnable font: e.g. Noto Sans CJK SC, Noto Serif CJK SC, Nimbus Sans.")},
        {"bold", boolean("Bold.")},
        {"color", plainString("Text colour, #RRGGBB.")},
        {"outline", plainString("Outline colour #RRGGBB, or none.")},
        {"outline_width", number("Outline thickness, or box padding.", 0.0, 12.0)},
        {"box", plainString("Background bar replaces outline: #RRGGBBAA, or none.")},
        {"shadow", plainString("Shadow with outline only: #RRGGBBAA, or none.")},
        {"highlight", plainString("Spoken-word colour: #RRGGBB, or none. Project only.")},
        {"highlight_scale",
         number("How much the spoken word grows (1-1.3, default 1.1; 1 for long lines).", 1.0, 1.3)},
        {"reset", boolean("Go back to the style from Orvik's Burn In Subtitles page first.")},
    });
    // Returning a reference works because value has static storage and outlives the call; with a
    // plain local variable the reference would dangle.
    return value;
}

// The schemas for single items are built first and then placed into the arrays of the full
// definition. The kinds of edit in one call run in a stated order: changes, add and merge come
// before replace, and delete comes after it. A line added in the same call is therefore also
// searched by replace, and strip_punctuation sees the text that replace has left.
MCPToolDefinition MCPSubtitleExportTools::editSubtitlesDefinition() {
    // Only id is mandatory, so a line can be moved without resending its text. That matters
    // because retyping text loses the word times that the highlight needs.
    const JSONValue lineChange = object(
        {
            {"id", str("Line id from get_subtitles.")},
            {"text", str("New text.")},
            {"start", number("New start, timeline seconds.", 0.0)},
            {"end", number("New end, timeline seconds.", 0.0)},
        },
        {"id"});
    // There is no id field, because the line does not exist yet. Start, end and text have no
    // default and are listed as mandatory, while track falls back to the original.
    const JSONValue lineAddition = object(
        {
            {"track", words("original (default) or translation.", {"original", "translation"})},
            {"start", number("Timeline seconds.", 0.0)},
            {"end", number("Timeline seconds.", 0.0)},
            {"text", str("Text of the new line.")},
        },
        {"start", "end", "text"});
    // The with field is mandatory even for deletion: an empty string has to be sent on purpose, so
    // a forgotten replacement cannot be taken for a request to remove the match. With regex on,
    // finding (\d+) km and replacing it with $1 kilometres turns "5 km" into "5 kilometres".
    const JSONValue replacement = object(
        {
            {"find", str("Text to find (case-sensitive); with regex=true an ICU regular expression.")},
            {"with", str("Replacement; an empty string removes the match. With regex, a template: $1 inserts the "
                         "first group.")},
            {"regex", boolean("find is a regular expression (default false).")},
            {"track", words(kWhichTrack, {"original", "translation", "both"})},
        },
        {"find", "with"});
    // One group is a list of line ids, and merge takes a list of such groups. Sending
    // [["a","b"],["c","d"]] asks for two joined lines, not one. The minimum of two ids and their
    // order are stated only in the description.
    const JSONValue mergeGroup = stringArray("Line id.", "Two or more lines on one track, in order.");
    return make(
        MCPToolName::editSubtitles, "Edit subtitles",
        sentences({
            "Change subtitle lines as one undoable step: edit text or times by id, add lines, delete lines, merge "
            "lines (merge keeps the word times; retyping loses them), replace text on every line (replace) or strip "
            "punctuation from every line (strip_punctuation, what generate_subtitles does); bulk edits keep the word "
            "times of unchanged words.",
            "Creates the subtitle track if the project has none.",
            "style sets how this project's subtitles look; the user's Burn In Subtitles page keeps its own; "
            "own_style in the result turns true once the project has its own look; the word highlight always "
            "belongs to the project.",
            "Set it before generate_subtitles or add_voiceover subtitles=true: lines are cut to fit that size.",
            "highlight only lights lines that Orvik made from speech or a voiceover (get_subtitles says how many "
            "know their word times).",
        }),
        object({
            {"changes", array(lineChange, "Lines to change.")},
            {"add", array(lineAddition, "Lines to add.")},
            {"delete", stringArray("Line id.", "Lines to delete.")},
            {"merge", array(mergeGroup, "Groups of lines to join into one (text, times and word times combined).")},
            {"replace", array(replacement, "Find and replace on every line of a track; runs after changes, add and "
                                           "merge, before delete.")},
            {"strip_punctuation",
             boolean("Remove pause punctuation from every line, the way Orvik writes generated subtitles: commas, "
                     "periods, semicolons, colons (also Chinese ones) become a space mid-line and vanish at the end; "
                     "? ! quotes, numbers and abbreviations stay. Runs after replace. The result lists lines left "
                     "empty.")},
            {"style", subtitleStyleSchema()},
        }),
        false, false, false);
}

// Explicit fields win over the preset, so quick_review together with a quality keeps hardware
// encoding and the 720p cap but replaces the small setting. The cap applies to the short side:
// 1920x1080 becomes 1280x720, whereas 640x360 keeps its size because nothing is enlarged. The
// description is one literal with its own line breaks, which puts the JSON example on a separate
// line. Allowed resolutions and qualities come from MCPVocabulary, while the encoder and preset
// words are listed here.
MCPToolDefinition MCPSubtitleExportTools::exportVideoDefinition() {
    return make(
        MCPToolName::exportVideo, "Export the video",
        "Final or fast review: final uses saved settings; quick_review uses hardware/720p short-side cap/small/AAC128, "
        "never upscales. encoder/resolution/quality override only this call.\n"
        "Example: {\"preset\":\"quick_review\"}\n"
        "Returns job_id; get_job gives file/export_settings/timings. MP4 (audio-only M4A); burns visible subtitles. "
        "Defaults to project name in Orvik/Exports under workspace/project/Downloads; numbered, never replaces. Relay "
        "get_timeline music_credits.",
        object({
            {"path", str("Full output path. Leave out to use name and the default folder.")},
            {"name", str("File name without extension.")},
            {"version", str("Short version label: the file is named <name> - <version> (a project made with version "
                            "already has it).")},
            {"resolution", words("Short-side cap; default saved; never upscales.", MCPVocabulary::resolutions)},
            {"encoder", words("Per-call encoder.", {"software", "hardware"})},
            {"quality", words("Per-call quality.", MCPVocabulary::encodeQualities)},
            {"preset", words("final: saved settings; quick_review: hardware/720p/small/AAC128. Explicit fields "
                             "override.",
                             {"final", "quick_review"})},
            {"burn_subtitles", boolean("Burn visible subtitles into the picture (default true).")},
            {"confirm_token", confirmToken()},
        }),
        false, false, false);
}

// Routes a tool name to its builder. Editing subtitles and exporting video are built by member
// functions of the class; the other six builders are visible only inside this source file.
MCPToolDefinition MCPSubtitleExportTools::definition(MCPToolName name) {
    switch (name) {
        case MCPToolName::generateSubtitles: return generateSubtitles();
        case MCPToolName::translateSubtitles: return translateSubtitles();
        case MCPToolName::getSubtitles: return getSubtitles();
        case MCPToolName::editSubtitles: return editSubtitlesDefinition();
        case MCPToolName::exportVideo: return exportVideoDefinition();
        case MCPToolName::exportSubtitles: return exportSubtitles();
        case MCPToolName::getJob: return getJob();
        case MCPToolName::cancelJob: return cancelJob();
        // A name from another tool group throws instead of returning a blank definition. The same
        // happens to a new subtitle, export or job tool until it is given a case above.
        default: throw std::invalid_argument("not a subtitle, export or job tool");
    }
}

}  // namespace mcpkit
