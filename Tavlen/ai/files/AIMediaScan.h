#pragma once
// The walk behind a folder listing for the AI: every video, image, audio, subtitle, project and
// document file below a folder (hidden items and the application's own product folders left
// out), at most a limit of them, sorted as a file manager sorts names.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace tavlen::AIMediaScan {

enum class Kind { video, image, audio, subtitle, project, document };
inline constexpr Kind allKinds[] = {Kind::video, Kind::image, Kind::audio, Kind::subtitle, Kind::project, Kind::document};
std::string_view rawValue(Kind kind);
std::optional<Kind> kindFromRaw(std::string_view raw);

struct Entry {
    std::filesystem::path url;  // standardized
    Kind kind{};
    std::int64_t bytes = 0;
    bool operator==(const Entry&) const = default;
};

struct Result {
    std::vector<Entry> entries;
    bool truncated = false;             // one more media file than the limit was met
    bool skippedProductFolder = false;  // an "Orvik" or "Tavlen" folder right inside was not walked
    bool walkBounded = false;           // the walk stopped after `mostItems` items, media or not
};

// The most items (files and folders of any kind) one scan looks at: a folder of millions of
// files that are not media ends the walk there too.
inline constexpr std::size_t defaultMostItems = 200000;

std::optional<Kind> kind(const std::filesystem::path& file);
// Blocking: reads the file system, so callers run it off the main thread.
Result scan(const std::filesystem::path& folder, std::size_t limit, std::size_t mostItems = defaultMostItems);
// Folders that a Mac shows as one file (applications, libraries, bundle documents): never entered.
bool isPackage(const std::filesystem::path& folder);

}  // namespace tavlen::AIMediaScan
