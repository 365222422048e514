#pragma once
// What one cloud transfer may take: its time and its size, and where a download lands before
// it is complete.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace tavlen {

// An upload or a download.
inline constexpr std::chrono::seconds kPellamTransferTime{600};
// The largest result a download takes: well past a long 4K render, short of filling a disk
// with an answer that never ends.
inline constexpr std::int64_t kPellamMostDownloadBytes = std::int64_t(8) << 30;
// The storage's answer to an upload is not read; this much of it is taken.
inline constexpr std::int64_t kPellamMostUploadAnswerBytes = 1 << 20;

// "." + the destination's name + ".part-" + 8 upper-case hex digits of a new UUID, beside the
// destination: hidden, unique per call, and on its volume, so the final move is a rename.
std::filesystem::path pellamPartFile(const std::filesystem::path& destination);
// Whether the folder entry `entry` is such a part file of a destination named `name`.
bool isPellamPartFile(std::string_view entry, std::string_view name);
// Removes the part files a download into `destination` left when it was killed. Only when no
// download into it can be running (at launch, before any run).
std::size_t removeLeftPellamPartFiles(const std::filesystem::path& destination);

}  // namespace tavlen
