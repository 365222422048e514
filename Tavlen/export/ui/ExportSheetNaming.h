#pragma once
// Where the export panel writes: the default title, the output file and its folder.
#include <filesystem>
#include <optional>
#include <string>

namespace tavlen {

struct TimelineState;

namespace ExportSheetNaming {

// From the document's name, else the first main-track clip's file, else the first audio
// lane's first clip, else "Timeline"; cleaned into a file-name stem.
std::string defaultTitle(const std::optional<std::filesystem::path>& documentURL, const TimelineState& state);
// The stem of the title (its own ".mp4"/".m4a" dropped), the default title when blank.
std::string stem(const std::string& title, bool audioOnly, const std::string& defaultTitle);
std::filesystem::path outputURL(const std::filesystem::path& folder, const std::string& title, bool audioOnly,
                                const std::string& defaultTitle);
// A file is there and it is not the one the exporter has just written.
bool showsReplaceWarning(const std::filesystem::path& output, const std::optional<std::filesystem::path>& finished);
// The home folder written as "~".
std::string abbreviatedPath(const std::filesystem::path& folder);

}  // namespace ExportSheetNaming
}  // namespace tavlen
