#pragma once
// The model folder's files as the voice module reads them: regular files only, each kind with
// an upper bound on its size, and text keys in one canonical form.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tavlen::kokoro {

// Upper bounds of the files read from the model folder.
inline constexpr std::size_t kSmallFileBytes = 16u << 20;       // vocabularies, voice files
inline constexpr std::size_t kDictionaryFileBytes = 256u << 20;  // word dictionaries

// The whole file; throws platform::FileError for a file that is not regular, cannot be read
// or is larger than `mostBytes`.
std::string readModelFile(const std::filesystem::path& file, std::size_t mostBytes);

// Whether anything (a folder, a file, a link that leads somewhere) is at `path`.
bool existsAt(const std::filesystem::path& path);

// The path as a message quotes it: bounded in length.
std::string quotedPath(const std::filesystem::path& path);

// The text in normalisation form C, so that canonically equivalent texts give one map key.
// Malformed UTF-8 is kept as it is.
std::string canonicalKey(std::string_view text);

}  // namespace tavlen::kokoro
