#pragma once
// The private work folder of one ffmpeg run that burns subtitles in: "subtitle.ass" with every
// cue already broken into its final lines for the play resolution (the script asks libass for
// no wrapping of its own), and "fonts" holding a link to the style's font file. The live overlay
// breaks lines with the same measure, so the overlay, the exact frame and the burned video show
// the same rows. The folder belongs to the caller, who removes it when its run has ended; one
// that a killed run left is swept at the next launch.
#include "core/media/FFmpegCommand.h"
#include "core/subtitles/BurnInStyle.h"
#include "core/subtitles/SubtitleRenderBlock.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

namespace BurnInWorkspace {

struct Prepared {
    std::filesystem::path directory;
    FFmpegCommand::BurnIn paths;  // "subtitle.ass", "fonts", relative to `directory`

    bool operator==(const Prepared&) const = default;
};

// Where burn-in work folders are made: "<cache>/Tavlen/burnin", which only this user may enter.
std::filesystem::path defaultRoot();

// Makes "Tavlen-<UUID>" (0700) in `root` (defaultRoot() when none) and writes it, its files
// readable by this user alone. Throws the file system's error when the folder, the ASS file or
// the fonts folder cannot be made; a folder whose preparation failed is removed again. A font
// link that cannot be made is no failure: the fonts folder is then empty.
Prepared prepare(const std::vector<SubtitleRenderBlock>& blocks, const BurnInStyle& style, double aspectRatio,
                 const std::string& title, const std::optional<std::filesystem::path>& fontFileURL,
                 const std::optional<std::filesystem::path>& root = std::nullopt);

// Writes "subtitle.ass" (0600, a new file) and "fonts" (0700) into an existing folder (runs
// that share their folder with other files of their own).
FFmpegCommand::BurnIn write(const std::filesystem::path& directory, const std::vector<SubtitleRenderBlock>& blocks,
                            const BurnInStyle& style, double aspectRatio, const std::string& title,
                            const std::optional<std::filesystem::path>& fontFileURL);

// The work folders that killed runs left in `root` (real "Tavlen-<UUID>" folders directly in
// it), listed at launch, and their removal (each checked again; links never followed).
std::vector<std::filesystem::path> leftWorkFolders(const std::filesystem::path& root);
void removeLeftWorkFolders(const std::vector<std::filesystem::path>& folders, const std::filesystem::path& root);

// The blocks with every cue's text broken into lines for the play resolution of `aspectRatio`.
std::vector<SubtitleRenderBlock> scaledCues(const std::vector<SubtitleRenderBlock>& blocks, const BurnInStyle& style,
                                            double aspectRatio);

// Where the burned text must switch family because the style's font cannot show the script.
std::vector<SubtitleFontOverride> fontOverrides(const std::string& text, const BurnInStyle& style);

}  // namespace BurnInWorkspace

}  // namespace tavlen
