#pragma once
// The one rule for naming new output files: a clean stem from a source name, then the first
// free name "stem.ext", "stem 2.ext", "stem 3.ext" ... in the target folder.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tavlen::ExportFileName {

std::string stem(std::string_view sourceName, std::string_view droppingExtension,
                 std::string_view fallback);

// The highest number the numbered searches of recordings, freeze frames and subtitle files
// give ("stem 999.ext").
inline constexpr int mostNumber = 999;

// `exists` is the caller's test of whether a candidate is taken; nothing on disk is touched.
// Never fails: the stem and extension are used as given. A NUL in them would cut the path short
// at the file system, so that every candidate names the same file, and callers keep it out.
std::filesystem::path unoccupied(const std::filesystem::path& folder, std::string_view stem,
                                 std::string_view pathExtension,
                                 const std::function<bool(const std::filesystem::path&)>& exists);

}  // namespace tavlen::ExportFileName
