#pragma once
// Locale-free scanning of the short texts that ffmpeg writes: trimming of spaces and tabs and
// whole-text number reading (a comma decimal separator never sneaks in). Unicode space is
// trimmed with platform/text/Spaces.h.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavlen::TextScan {

// Trims spaces and tabs only.
std::string_view trimSpacesAndTabs(std::string_view text);
// The whole text as a decimal floating-point number (optional sign, C decimal point).
std::optional<double> parseDouble(std::string_view text);
// The whole text as a signed 64-bit decimal integer: optional '+' or '-', then digits only.
std::optional<std::int64_t> parseInt64(std::string_view text);
// Number text for command lines: whole numbers as integers, others like C's "%g".
std::string formatNumber(double value);

}  // namespace tavlen::TextScan
