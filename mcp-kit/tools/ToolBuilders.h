#pragma once
// The builders of the listed tool definitions, one namespace per tool family.
// Each returns the definition before the catalogue adds its shared "project"
// property; a builder given a tool of another family throws std::invalid_argument.

#include "mcp-kit/JSONValue.h"
#include "mcp-kit/MCPToolDefinition.h"
#include "mcp-kit/MCPToolName.h"

namespace mcpkit {

namespace MCPProjectTools {
// get_status, set_view, open_folder, open_project, new_project, close_project, save_project, undo, seek.
MCPToolDefinition definition(MCPToolName name);
}  // namespace MCPProjectTools

namespace MCPRecipeTools {
// recipes, save_recipe.
MCPToolDefinition definition(MCPToolName name);
}  // namespace MCPRecipeTools

namespace MCPScreenTools {
// record_screen.
MCPToolDefinition definition(MCPToolName name);
}  // namespace MCPScreenTools

namespace MCPFileTools {
// read_document, manage_files.
MCPToolDefinition definition(MCPToolName name);
// compress_videos, burn_subtitles, convert_subtitles.
MCPToolDefinition batchDefinition(MCPToolName name);
// Built once per process and shared by the batch file tools.
const JSONValue& folderProperty();
const JSONValue& encodingOptions();  // an object of the four encoding option properties
}  // namespace MCPFileTools

namespace MCPSenseTools {
MCPToolDefinition lookDefinition();
MCPToolDefinition listenDefinition();
}  // namespace MCPSenseTools

namespace MCPGenerationTools {
// generate_media, upscale_clip.
MCPToolDefinition definition(MCPToolName name);
}  // namespace MCPGenerationTools

namespace MCPInspectTools {
// Built once per process; callers copy it.
const MCPToolDefinition& inspectVideoDefinition();
}  // namespace MCPInspectTools

namespace MCPAudioTools {
// find_audio, add_voiceover.
MCPToolDefinition definition(MCPToolName name);
}  // namespace MCPAudioTools

namespace MCPTimelineTools {
// get_timeline, add_clips, edit_clip, set_keyframes, set_track, split_clip, freeze_frame,
// delete_items, duplicate_items, set_transition, set_text, set_shape, set_filter, set_canvas.
MCPToolDefinition definition(MCPToolName name);
MCPToolDefinition addClipsDefinition();
MCPToolDefinition editClipDefinition();
MCPToolDefinition setTextDefinition();
MCPToolDefinition setShapeDefinition();
MCPToolDefinition setFilterDefinition();
}  // namespace MCPTimelineTools

namespace MCPSubtitleExportTools {
// generate_subtitles, translate_subtitles, get_subtitles, edit_subtitles, export_video,
// export_subtitles, get_job, cancel_job.
MCPToolDefinition definition(MCPToolName name);
MCPToolDefinition editSubtitlesDefinition();
MCPToolDefinition exportVideoDefinition();
// Built once per process; also the "style" of burn_subtitles.
const JSONValue& subtitleStyleSchema();
}  // namespace MCPSubtitleExportTools

namespace MCPSettingsTools {
// get_settings, set_settings.
MCPToolDefinition definition(MCPToolName name);
}  // namespace MCPSettingsTools

namespace MCPSpeechTools {
// transcribe, cut_speech, cut_to_beat.
MCPToolDefinition definition(MCPToolName name);
}  // namespace MCPSpeechTools

namespace MCPVoiceoverSyncTools {
MCPToolDefinition definition();
}  // namespace MCPVoiceoverSyncTools

}  // namespace mcpkit
