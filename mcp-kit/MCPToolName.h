#pragma once
// The 55 AI tools in their fixed order. The index is a bit position in policy masks,
// so tools are never reordered.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace mcpkit {

enum class MCPProvider;

enum class MCPToolName : std::uint8_t {
    getStatus,
    setView,
    openFolder,
    readDocument,
    recipes,
    saveRecipe,
    manageFiles,
    openProject,
    newProject,
    closeProject,
    saveProject,
    getTimeline,
    look,
    listen,
    inspectVideo,
    transcribe,
    findAudio,
    addVoiceover,
    syncVoiceover,
    recordScreen,
    generateMedia,
    upscaleClip,
    addClips,
    editClip,
    editClips,
    setKeyframes,
    setTrack,
    splitClip,
    freezeFrame,
    cutSpeech,
    cutToBeat,
    deleteItems,
    duplicateItems,
    setTransition,
    setText,
    setTexts,
    setShape,
    setShapes,
    setFilter,
    setCanvas,
    generateSubtitles,
    translateSubtitles,
    getSubtitles,
    editSubtitles,
    exportVideo,
    exportSubtitles,
    compressVideos,
    burnSubtitles,
    convertSubtitles,
    getJob,
    cancelJob,
    undo,
    seek,
    getSettings,
    setSettings
};

inline constexpr std::size_t kToolCount = 55;

namespace detail {
inline constexpr std::array<std::string_view, kToolCount> kToolWireNames{
    "get_status",
    "set_view",
    "open_folder",
    "read_document",
    "recipes",
    "save_recipe",
    "manage_files",
    "open_project",
    "new_project",
    "close_project",
    "save_project",
    "get_timeline",
    "look",
    "listen",
    "inspect_video",
    "transcribe",
    "find_audio",
    "add_voiceover",
    "sync_voiceover",
    "record_screen",
    "generate_media",
    "upscale_clip",
    "add_clips",
    "edit_clip",
    "edit_clips",
    "set_keyframes",
    "set_track",
    "split_clip",
    "freeze_frame",
    "cut_speech",
    "cut_to_beat",
    "delete_items",
    "duplicate_items",
    "set_transition",
    "set_text",
    "set_texts",
    "set_shape",
    "set_shapes",
    "set_filter",
    "set_canvas",
    "generate_subtitles",
    "translate_subtitles",
    "get_subtitles",
    "edit_subtitles",
    "export_video",
    "export_subtitles",
    "compress_videos",
    "burn_subtitles",
    "convert_subtitles",
    "get_job",
    "cancel_job",
    "undo",
    "seek",
    "get_settings",
    "set_settings",
};
}  // namespace detail

// All tools in index order.
inline constexpr std::array<MCPToolName, kToolCount> kAllToolNames = [] {
    std::array<MCPToolName, kToolCount> names{};
    for (std::size_t i = 0; i < kToolCount; ++i) names[i] = static_cast<MCPToolName>(i);
    return names;
}();

constexpr std::size_t index(MCPToolName name) noexcept { return static_cast<std::size_t>(name); }

// The wire name, the MCP tool's "name".
constexpr std::string_view rawValue(MCPToolName name) noexcept {
    return detail::kToolWireNames[index(name)];
}

// Exact, case-sensitive lookup of a wire name.
constexpr std::optional<MCPToolName> toolNameFromRaw(std::string_view wire) noexcept {
    for (std::size_t i = 0; i < kToolCount; ++i)
        if (detail::kToolWireNames[i] == wire) return static_cast<MCPToolName>(i);
    return std::nullopt;
}

// Bit mask over the index of the tools that work on one open project.
inline constexpr std::uint64_t kTakesProjectMask = 0x183FFFFFFEFE02ULL;

constexpr bool takesProject(MCPToolName name) noexcept {
    return ((kTakesProjectMask >> index(name)) & 1U) != 0;
}

// The optional provider a tool needs (pellam for generate_media and upscale_clip).
std::optional<MCPProvider> provider(MCPToolName name) noexcept;

}  // namespace mcpkit

template <>
struct std::hash<mcpkit::MCPToolName> {
    std::size_t operator()(mcpkit::MCPToolName name) const noexcept { return mcpkit::index(name); }
};
