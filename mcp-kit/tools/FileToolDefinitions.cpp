// Listed definitions of the tools that work on files rather than on an open project.

#include "mcp-kit/MCPVocabulary.h"
#include "platform/text/LinuxWords.h"
#include "mcp-kit/tools/DefinitionKit.h"
#include "mcp-kit/tools/ToolBuilders.h"

#include <stdexcept>

namespace mcpkit {

using namespace tools::kit;

// Shared by the three batch definitions below, so their folder argument has the same wording and
// default. It is in none of their required lists, which makes leaving it out valid.
const JSONValue& MCPFileTools::folderProperty() {
    // A function-local static is built once, on the first call, and C++ makes that safe when
    // several threads arrive together. The returned reference stays valid until the program exits.
    static const JSONValue value =
        obj({{"type", text("string")},
             {"description", text("Folder to write into (absolute, or relative to the opened folder; made if "
                                  "missing). Default: Orvik/Exports inside the opened folder.")}});
    return value;
}

// The options that withEncodingOptions puts in front of a batch tool's own arguments. None of them
// is listed as required by batchDefinition, so a call may leave out all four. The permitted words
// for quality, resolution and frame_rate come from MCPVocabulary, so a change there reaches both
// encoding tools without an edit here, while the explanatory text beside them has to be kept in
// step by hand.
const JSONValue& MCPFileTools::encodingOptions() {
    static const JSONValue value = obj({
        {"quality", words("small (smaller file, slightly softer), balanced (looks the same as the original), high "
                          "(bigger file).",
                          MCPVocabulary::encodeQualities)},
        {"fast", boolean("true: use the graphics card's encoder when there is one, else x264's fastest preset: "
                         "much faster but a bigger file at the same quality.")},
        {"resolution", words("Largest size by the short side, e.g. 1080p; original keeps it.",
                             MCPVocabulary::resolutions)},
        {"frame_rate", words("Highest frame rate; original keeps it.", MCPVocabulary::frameRateLimits)},
    });
    return value;
}

// Answers for readDocument and manageFiles only and throws for other names. The batch tools have
// their own entry point, batchDefinition, so a caller has to pick the right one first.
MCPToolDefinition MCPFileTools::definition(MCPToolName name) {
    // Only file is required. Reading is a loop driven by the caller: with the default of 20000, a
    // document of 50000 characters takes calls from 0, 20000 and 40000 if each piece is full.
    // from_char has no upper bound here, while max_chars must lie between 500 and 100000.
    if (name == MCPToolName::readDocument) {
        return make(name, "Read a document",
                    "Read the text of a document the user gave you: a script, an outline, notes, selling points. "
                    "PDF, Word (.doc, .docx), RTF, ODT, .txt and .md; not Pages files (ask for PDF or Word) or "
                    "scanned PDFs (pictures of text). Long documents come in pieces of max_chars characters; call "
                    "again with from_char = next_from_char for the rest. Files outside the opened folder need the "
                    "user's OK.",
                    object(
                        {
                            {"file", str("Path of the document (absolute, or relative to the opened folder).")},
                            {"from_char", integer("Start at this character (default 0).", 0)},
                            {"max_chars", integer("At most this many characters (default 20000).", 500, 100000)},
                            {"confirm_token", confirmToken()},
                        },
                        {"file"}),
                    true, false, false);
    }
    // One tool covers four actions, and each property description starts with the action it
    // belongs to. Only action can be listed as required, because rename uses file and new_name,
    // move uses files and to, and make_folder uses path. It is marked destructive, unlike the
    // other file tools here.
    if (name == MCPToolName::manageFiles) {
        // The pointer from c_str() belongs to a temporary string that lives until the end of this
        // whole return statement, long enough for sentences to build its result. Storing the list
        // of parts in a variable first would leave that pointer dangling.
        return make(
            name, "Organise files",
            sentences({
                "Move, rename, make folders or put files in the Trash, only inside folders the user named with "
                "open_folder, and only when the user asked you to organise or clean up; never touch the "
                "originals on your own.",
                "Nothing is overwritten: a taken name fails and you pick another.",
                "trash asks in approval mode (needs_confirmation); full_access proceeds and notifies.",
                "Media used in the open project follows its moved files.",
                platform::text::keyGlyphs("Command-Z and undo do not revert these, so tell the user what you did.").c_str(),
            }),
            object(
                {
                    {"action", words("What to do.", {"move", "rename", "make_folder", "trash"})},
                    {"files", stringArray("Path (absolute, or relative to the opened folder).",
                                          "move / trash: the files or folders.")},
                    {"file", str("rename: the file or folder to rename.")},
                    {"new_name",
                     str("rename: the new name, without folders (the extension is kept if you leave it out).")},
                    {"to", str("move: the destination folder (made if missing).")},
                    {"path", str("make_folder: the new folder.")},
                    {"confirm_token", confirmToken()},
                },
                {"action"}),
            false, true, false);
    }
    throw std::invalid_argument("not a file tool");
}

namespace {

// The encoding options first; an own property of the same name would not replace one.
Props withEncodingOptions(const Props& own) {
    // Starts empty and grows in two passes: the shared options, then the own properties whose
    // names are still free. For compressVideos that gives 4 + 3 = 7 entries, for burnSubtitles 4 +
    // 4 = 8.
    Props out;
    // The pointer reaches into the static value behind encodingOptions, so it stays valid after
    // this statement. If that method returned by value, the pointer would dangle in the loop
    // below.
    const auto* options = MCPFileTools::encodingOptions().objectValue();
    if (options != nullptr)
        for (const auto& [key, value] : *options) out.emplace_back(key, value);
    for (const auto& [key, value] : own) {
        // The check runs against everything already in the result, so a name repeated within the
        // own properties is also kept only once, with its first value. The scan is linear, which
        // is enough for lists this short.
        bool present = false;
        for (const auto& existing : out) present = present || existing.first == key;
        if (!present) out.emplace_back(key, value);
    }
    return out;
}

}  // namespace

// Describes the three tools that take several files in one call. Each needs at least one entry in
// its list, and none is marked destructive, in line with their promise never to overwrite.
MCPToolDefinition MCPFileTools::batchDefinition(MCPToolName name) {
    switch (name) {
        case MCPToolName::compressVideos:
            return make(
                name, "Compress videos",
                sentences({
                    "Make video files smaller, one output per file (H.264 MP4, <name>_compressed.mp4 in "
                    "Orvik/Exports inside the opened folder, or in folder; never overwrites).",
                    "Without options it uses the settings the user keeps on Orvik's Compress Video page; the "
                    "options below apply to this batch only.",
                    "Resolution and frame rate are only ever lowered.",
                    "The videos show up in that page's queue.",
                    "Returns a job id: wait with get_job, whose result lists each output with its size.",
                }),
                object(withEncodingOptions({
                           {"files", stringArray("Path of a video file.", "Videos to compress.", 1)},
                           {"folder", folderProperty()},
                           {"confirm_token", confirmToken()},
                       }),
                       {"files"}),
                false, false, false);
        // The braces around this case are required: without them the jump to a later label would
        // skip the initialisation of pair, which C++ does not allow.
        case MCPToolName::burnSubtitles: {
            // Both members are required, so every video comes with its own subtitle file. Two
            // parallel lists could differ in length; a list of pairs cannot.
            const JSONValue pair = object(
                {
                    {"video", str("Path of the video file.")},
                    {"subtitles", str("Path of its subtitle file (.srt, .vtt, .ass, .ssa, .txt).")},
                },
                {"video", "subtitles"});
            return make(
                name, "Burn subtitles",
                sentences({
                    "Draw a subtitle file permanently into a video, for videos not in the project (for the "
                    "project's own subtitles use export_video).",
                    "One output per video (<name>_sub.mp4 in Orvik/Exports inside the opened folder, or in "
                    "folder; never overwrites).",
                    "Subtitles look the way the user set up Orvik's Burn In Subtitles page; style and the encoding "
                    "options change this batch only (highlight does not apply: subtitle files have no word "
                    "times).",
                    "Returns a job id: wait with get_job.",
                }),
                object(withEncodingOptions({
                           {"items", array(pair, "Each video with its subtitle file.", 1)},
                           {"style", MCPSubtitleExportTools::subtitleStyleSchema()},
                           {"folder", folderProperty()},
                           {"confirm_token", confirmToken()},
                       }),
                       {"items"}),
                false, false, false);
        }
        // Leaves out the encoding options because no video is encoded here. It is also the one
        // batch tool whose description promises a result at once instead of a job id, and the one
        // with a second required argument, to.
        case MCPToolName::convertSubtitles:
            return make(name, "Convert subtitles",
                        "Convert subtitle files to another format (SRT, WebVTT, ASS, SSA or plain text), one output "
                        "per file in Orvik/Exports inside the opened folder, or in folder (never overwrites). Done at "
                        "once; returns where each file went and which could not be read.",
                        object(
                            {
                                {"files", stringArray("Path of a subtitle file.", "Files to convert.", 1)},
                                {"to", words("Format to convert to.", MCPVocabulary::subtitleFormats)},
                                {"folder", folderProperty()},
                                {"confirm_token", confirmToken()},
                            },
                            {"files", "to"}),
                        false, false, false);
        // Because of this default, a batch tool added to the enum without a case here still
        // compiles and fails only when its definition is asked for.
        default: throw std::invalid_argument("not a batch file tool");
    }
}

}  // namespace mcpkit
