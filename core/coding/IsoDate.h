#pragma once
// Dates as saved documents write them: ISO 8601 in UTC with whole seconds,
// "YYYY-MM-DDTHH:MM:SSZ"; and internet date-times as services send them, with or without a
// fraction of the second and with "Z" or a "+HH:MM" / "-HH:MM" offset.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tavlen::coding {

std::string formatIsoDate(std::chrono::system_clock::time_point t);
// Exactly the form above, within what the clock can hold (about 1678 to 2261); none otherwise.
std::optional<std::chrono::system_clock::time_point> parseIsoDate(std::string_view text);
// "YYYY-MM-DDTHH:MM:SS[.F]Z" or with "±HH:MM" for the Z, F one or more digits (those past
// nanoseconds are cut off); within what the clock can hold. None for anything else (a date
// alone, a space for the T, a lower-case t or z, an offset without its colon, no zone).
std::optional<std::chrono::system_clock::time_point> parseInternetDateTime(std::string_view text);
// "YYYY-MM-DDTHH:MM:SS.nnnnnnnnnZ" in UTC: every nanosecond the clock holds, so that it reads
// back exactly.
std::string formatInternetDateTime(std::chrono::system_clock::time_point t);

}  // namespace tavlen::coding
