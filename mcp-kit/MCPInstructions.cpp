/*
 * Builds the one instructions text for AI clients out of constant pieces: an opening, rules, tools
 * grouped by need and a closing paid line. compose() joins them in that order and text() keeps the
 * result, so later calls return a reference to the same string. The overload taking a provider set
 * ignores its argument.
 */
#include "mcp-kit/MCPInstructions.h"

#include <array>
#include <string_view>
#include <utility>

namespace mcpkit::MCPInstructions {

namespace {

// The compiler joins adjacent literals with nothing between them, so each piece except the last
// must end in a space.
constexpr std::string_view kOpening =
    "Orvik edits projects on this computer. Start get_status and get_settings section=ai; open_folder, "
    "open_project/new_project; get_timeline for fresh ids. Inspect with look/listen/transcribe before edits. "
    "Batch: edit_clips/set_texts/set_shapes. Replace narration + retime: sync_voiceover. Check output/seams: "
    "inspect_video. Review: export_video preset=quick_review, then get_job. Use only these tools and "
    "given/returned files.";

// Each rule carries its own "- ", unlike the groups below, which get theirs from compose(). The
// size must match the entries: with too few, the empty remainder would print as blank lines.
constexpr std::array<std::string_view, 4> kRules{
    "- Follow get_settings permission mode and conversation-language guidance.",
    "- set_view: full_access defaults visible unless told otherwise; ask mode asks once about visible/background.",
    "- undo round=true reverts this round; report project_saved_to.",
    "- No ffmpeg, scripts or terminal on media; do not download media. Say when a capability is missing.",
};

// Pairs of group name and tool list, printed in this order. An eleventh entry needs a larger size
// to compile.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kGroups{{
    {"Files",
     "open_folder, read_document, manage_files; open_project, new_project, save_project, "
     "close_project"},
    {"Whole video", "recipes first (user's words win); save_recipe"},
    {"Clips",
     "add_clips, edit_clip (trim/speed/volume/crop/9:16), edit_clips (batch); split_clip, delete_items, "
     "duplicate_items, freeze_frame, set_keyframes"},
    {"Picture",
     "set_canvas, set_transition, set_filter; set_text, set_texts (batch titles); set_shape (blur/mosaic), "
     "set_shapes (batch)"},
    {"Speech/beat cuts", "transcribe, cut_speech; listen beats=true, cut_to_beat"},
    {"Audio",
     "find_audio (music/SFX), add_clips sound_effect (local SFX), add_voiceover (generate narration), "
     "sync_voiceover (existing narration timing), set_track"},
    {"Subtitles", "generate_subtitles, translate_subtitles, get_subtitles, edit_subtitles, export_subtitles"},
    {"Review",
     "inspect_video (mixed audio seams/black/subtitles); export_video preset=quick_review (fast copy); get_job, "
     "cancel_job"},
    {"File output", "compress_videos, burn_subtitles, convert_subtitles"},
    {"App", "get_settings, set_settings; set_view, seek, record_screen"},
}};

constexpr std::string_view kPaidEnding = "generate_media (image/video/lipsync/cutout/music/SFX), upscale_clip: Pellam credits";

std::string compose() {
    std::string main(kOpening);
    main += "\n\nRules:";
    // Every item puts its line break in front of itself, so the text has no trailing newline. The
    // first group, for example, adds "\n- Files: open_folder, ...".
    for (std::string_view rule : kRules) main.append("\n").append(rule);
    main += "\n\nTools by need:";
    for (const auto& [group, tools] : kGroups) main.append("\n- ").append(group).append(": ").append(tools);
    main += "\n- Paid: ";
    return main + std::string(kPaidEnding);
}

}  // namespace

const std::string& text() {
    // A local static is initialised once even when threads race to it, and the returned reference
    // stays valid until program exit.
    static const std::string composed = compose();
    return composed;
}

const std::string& text(const MCPProviderSet&) { return text(); }

}  // namespace mcpkit::MCPInstructions
