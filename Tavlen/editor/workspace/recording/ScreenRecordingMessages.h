#pragma once
// The user texts of the ways a screen recording fails, in the interface language.
#include "core/recording/ScreenRecordingError.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tavlen {

// What the user reads for `error`. The carried messages of a failed stream or writer are shown
// as they are; every other text goes through the interface-text lookup.
std::string message(const ScreenRecordingError& error);

// `format` (already looked up) with each "%@" filled in turn by the next argument.
std::string fillPlaceholders(std::string format, std::initializer_list<std::string_view> arguments);

// A byte count as the disk-space text shows it: "—" below 1 byte.
std::string recordingByteCountText(std::int64_t bytes);

}  // namespace tavlen
