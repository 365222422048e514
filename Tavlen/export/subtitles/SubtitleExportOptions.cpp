/*
 * Plans, announces and writes the subtitle files that go beside an exported video. The checked
 * items become pairs of item and path; those paths are tested for files already on disk, which
 * feed the replace questions and notes, and the same pairs are then written in order. Paths
 * already written can be subtracted from the existing ones, so a note names just what is still to
 * be replaced. The functions keep no state between calls.
 */
#include "Tavlen/export/subtitles/SubtitleExportOptions.h"

#include "model/project/Localized.h"
#include "model/timeline/SubtitleVisibleCues.h"
#include "core/subtitles/SubtitleExportPlanner.h"

#include <algorithm>
#include <system_error>

namespace tavlen {

// The set of checked files sorts by this text, so changing it changes the order in which files are
// planned and written.
std::string SubtitleExportOptions::FileItem::id() const {
    return std::string(rawValue(track)) + "." + std::string(rawValue(format));
}

const std::vector<std::pair<SubtitleExportOptions::FileItem, std::string>>& SubtitleExportOptions::offeredItems() {
    static const std::vector<std::pair<FileItem, std::string>> items{
        {{SubtitleTrackChoice::original, SubtitleFormat::srt}, "Original SRT"},
        {{SubtitleTrackChoice::original, SubtitleFormat::vtt}, "Original VTT"},
        {{SubtitleTrackChoice::translation, SubtitleFormat::srt}, "Translated SRT"},
        {{SubtitleTrackChoice::translation, SubtitleFormat::vtt}, "Translated VTT"}};
    return items;
}

namespace SubtitleFilesPlan {
namespace fs = std::filesystem;

bool hasTranslation(const TimelineState& state) {
    return state.subtitleCompanion && state.subtitleCompanion->translation;
}

std::vector<Target> targets(const SubtitleExportOptions& options, const TimelineState& state, const fs::path& folder,
                            const std::string& stem, const SubtitleFileLanguage& languages) {
    std::vector<Target> out;
    const bool translation = hasTranslation(state);
    for (const auto& item : options.files) {  // the set is ordered by id
        if (item.track == SubtitleTrackChoice::translation && !translation) continue;
        std::string name = SubtitleExportPlanner::fileName(stem, item.track, languages.source, languages.target,
                                                           item.format);
        // Both tracks can get one name when the languages do not tell them apart. The original's
        // name is worked out even if that file is not checked, so a translation's name does not
        // depend on the other checkboxes. With the stem "Talk", the second try uses the stem
        // "Talk.translation".
        if (item.track == SubtitleTrackChoice::translation &&
            name == SubtitleExportPlanner::fileName(stem, SubtitleTrackChoice::original, languages.source,
                                                    languages.target, item.format))
            name = SubtitleExportPlanner::fileName(stem + ".translation", item.track, languages.source,
                                                   languages.target, item.format);
        out.emplace_back(item, folder / name);
    }
    return out;
}

std::vector<fs::path> existing(const std::vector<Target>& targets) {
    std::vector<fs::path> out;
    for (const auto& [item, url] : targets) {
        // The error code keeps the check from throwing on a file system error; a path that cannot
        // be checked counts as not there.
        std::error_code ec;
        if (fs::exists(url, ec)) out.push_back(url);
    }
    return out;
}

// Keeps the order of the existing files and compares whole paths, so both lists must come from the
// same targets.
std::vector<fs::path> pending(const std::vector<fs::path>& existing, const std::vector<fs::path>& written) {
    std::vector<fs::path> out;
    for (const fs::path& url : existing)
        if (std::find(written.begin(), written.end(), url) == written.end()) out.push_back(url);
    return out;
}

namespace {
std::string withCount(std::string_view format, std::size_t count) {
    std::string text = localized(format);
    // Replaces the first placeholder after the text is localized, so a translation may put the
    // number anywhere; a text without one is returned as it is.
    if (const auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(count));
    return text;
}
}  // namespace

std::string conflictNote(const std::vector<fs::path>& pending) {
    if (pending.size() == 1)
        return localizedFormat("“%@” is already in this folder. Exporting will replace it.",
                               pending.front().filename().string());
    return withCount("%d of these files are already in this folder. Exporting will replace them.", pending.size());
}

std::string replaceTitle(const std::vector<fs::path>& existing) {
    if (existing.size() == 1) return localizedFormat("Replace “%@”?", existing.front().filename().string());
    return withCount("Replace %d subtitle files?", existing.size());
}

std::string replaceMessage(const std::vector<fs::path>& existing, const fs::path& folder) {
    // A folder path that ends in a separator has an empty file name, so the name is taken from its
    // parent path: "/a/Clips/" gives "Clips". With several files, the message is their names, one
    // per line.
    if (existing.size() == 1)
        return localizedFormat("A file with this name is already in “%@”. Replacing it overwrites its contents.",
                               folder.filename().empty() ? folder.parent_path().filename().string()
                                                         : folder.filename().string());
    std::string names;
    for (const fs::path& url : existing) {
        if (!names.empty()) names += '\n';
        names += url.filename().string();
    }
    return names;
}

WriteResult write(const std::vector<Target>& targets, const TimelineState& state) {
    WriteResult result;
    for (const auto& [item, url] : targets) {
        auto document = SubtitleVisibleCues::document(state, item.track == SubtitleTrackChoice::translation);
        // A track without a document is skipped without an error and does not appear among the
        // written files.
        if (!document) continue;
        // Numbering comes after the hidden cues are left out, so the numbers in the file have no
        // gaps.
        document->reindex();
        try {
            SubtitleExportPlanner::writeValidated(*document, item.format, url);
        } catch (const SubtitleExportPlanner::WriteError& error) {
            result.error = error.errorDescription();
            break;
        } catch (const fs::filesystem_error& error) {
            // This handler must stay above the one for std::exception, its base class, which would
            // otherwise catch the error first and lose the separate path.
            result.error = error.code().message() + ": " + error.path1().string();
            break;
        } catch (const std::exception& error) {
            result.error = error.what();
            break;
        }
        // Reached only when the write did not throw, so the list holds finished files even if a
        // later one fails.
        result.written.push_back(url);
    }
    return result;
}

}  // namespace SubtitleFilesPlan
}  // namespace tavlen
