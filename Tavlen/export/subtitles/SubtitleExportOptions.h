#pragma once
// The export sheet's subtitle choices (burn in or not, which files to write beside the video)
// and the planning and writing of those files.
#include "Tavlen/export/subtitles/SubtitleFileLanguage.h"
#include "core/subtitles/SubtitleFormat.h"
#include "core/subtitles/SubtitleTrackChoice.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tavlen {

struct TimelineState;

struct SubtitleExportOptions {
    struct FileItem {
        SubtitleTrackChoice track = SubtitleTrackChoice::original;
        SubtitleFormat format = SubtitleFormat::srt;
        // "original.srt", "translation.vtt" ...: also the order files are planned and written in.
        std::string id() const;
        friend bool operator==(const FileItem&, const FileItem&) = default;
        friend bool operator<(const FileItem& a, const FileItem& b) { return a.id() < b.id(); }
    };

    bool burnIn = true;
    std::set<FileItem> files;
    friend bool operator==(const SubtitleExportOptions&, const SubtitleExportOptions&) = default;

    // The four checkboxes the sheet offers, row by row.
    static const std::vector<std::pair<FileItem, std::string>>& offeredItems();
};

namespace SubtitleFilesPlan {

using Target = std::pair<SubtitleExportOptions::FileItem, std::filesystem::path>;

bool hasTranslation(const TimelineState& state);
// The checked files in id order, translation items left out while there is no translation.
// A translated file whose name would equal the original file's of the same format (no
// language known, or the same language for both) is named "<stem>.translation...", so
// writing both never replaces the one with the other.
std::vector<Target> targets(const SubtitleExportOptions& options, const TimelineState& state,
                            const std::filesystem::path& folder, const std::string& stem,
                            const SubtitleFileLanguage& languages);
std::vector<std::filesystem::path> existing(const std::vector<Target>& targets);
std::vector<std::filesystem::path> pending(const std::vector<std::filesystem::path>& existing,
                                           const std::vector<std::filesystem::path>& written);

std::string conflictNote(const std::vector<std::filesystem::path>& pending);
std::string replaceTitle(const std::vector<std::filesystem::path>& existing);
std::string replaceMessage(const std::vector<std::filesystem::path>& existing, const std::filesystem::path& folder);

struct WriteResult {
    std::vector<std::filesystem::path> written;  // in write order, also those before a failure
    std::optional<std::string> error;
};
// Writes each target's visible cues, renumbered, with a verified write; stops at the first failure.
WriteResult write(const std::vector<Target>& targets, const TimelineState& state);

}  // namespace SubtitleFilesPlan
}  // namespace tavlen
