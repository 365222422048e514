#pragma once
// What the transfer tests share: a large file of known bytes, the part files a folder holds,
// and cmp as the judge of two files.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace transfertest {

// `bytes` of a fixed pseudo-random sequence (the same for the same seed).
void writePatternFile(const std::filesystem::path& file, std::int64_t bytes, std::uint64_t seed = 1);
// The names in `folder` that contain ".part-".
std::vector<std::string> partFiles(const std::filesystem::path& folder);
// cmp's verdict: true when it says the two files are equal.
bool sameBytes(const std::filesystem::path& a, const std::filesystem::path& b);
std::string readAll(const std::filesystem::path& file);
void writeText(const std::filesystem::path& file, const std::string& text);

}  // namespace transfertest
