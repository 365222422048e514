#pragma once
// The one rule for naming new output files: a clean stem from a source name, then the first
// free name "stem.ext", "stem 2.ext", "stem 3.ext" ... in the target folder.
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavlen::ExportFileName {

std::string stem(std::string_view sourceName, std::string_view droppingExtension,
                 std::string_view fallback);

// The highest number the numbered searches of recordings, freeze frames and subtitle files
// give ("stem 999.ext").
inline constexpr int mostNumber = 999;

// Why no name was given, in words: the stem holds a control character.
class NameError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The refusal of a name given whole for a new file or folder that holds a control character (a
// line break, a NUL, a reordering control that makes the name show as another), or nothing:
// every name a tool writes is judged by it, never cleaned silently.
std::optional<std::string> controlCharacterProblem(std::string_view name);

// `exists` is the caller's test of whether a candidate is taken; nothing on disk is touched.
// Throws NameError for a stem or extension that holds a control character (no file gets one:
// a NUL would cut the path short).
std::filesystem::path unoccupied(const std::filesystem::path& folder, std::string_view stem,
                                 std::string_view pathExtension,
                                 const std::function<bool(const std::filesystem::path&)>& exists);

}  // namespace tavlen::ExportFileName
