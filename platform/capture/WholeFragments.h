#pragma once
// The end of a fragmented MPEG-4 file's last whole piece: its header (ftyp, moov) and every
// fragment (moof with its mdat) that reached the disk in full. A write refused partway (a full
// disk, a file-size limit) leaves a torn fragment after them, which decoders report as damage.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform::capture {

// Where the last whole top-level box ends, a fragment counting as whole with its media data;
// nothing when the file cannot be read.
std::optional<std::uintmax_t> wholeFragmentsEnd(const std::filesystem::path& file);

// Cuts `file` after its last whole fragment; false when it could not be read or cut.
bool trimToWholeFragments(const std::filesystem::path& file);

}  // namespace platform::capture
