#pragma once
// A large file of known bytes for the transfer tests and the transfer benchmark.
#include <cstdint>
#include <filesystem>

namespace transfertest {

// `bytes` of a fixed pseudo-random sequence (the same for the same seed).
void writePatternFile(const std::filesystem::path& file, std::int64_t bytes, std::uint64_t seed = 1);

}  // namespace transfertest
