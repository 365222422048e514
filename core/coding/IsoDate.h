#pragma once
// Dates as saved documents write them: ISO 8601 in UTC with whole seconds,
// "YYYY-MM-DDTHH:MM:SSZ".
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tavlen::coding {

std::string formatIsoDate(std::chrono::system_clock::time_point t);
// Exactly the form above, within what the clock can hold (about 1678 to 2261); none otherwise.
std::optional<std::chrono::system_clock::time_point> parseIsoDate(std::string_view text);
// An internet date-time as services send it: "YYYY-MM-DDTHH:MM:SS", optionally a fraction of up
// to nine digits, then "Z" or an offset "+HH:MM" / "-HH:MM"; none otherwise.
std::optional<std::chrono::system_clock::time_point> parseInternetDateTime(std::string_view text);

}  // namespace tavlen::coding
