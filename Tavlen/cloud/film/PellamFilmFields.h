#pragma once
// The strict readers of single members of the JSON an AI authors for paid film work. Each takes
// the member (a null pointer when it is not in its object) and the path to name in a refusal,
// and returns the checked value or throws one PellamFilmError.
#include "Tavlen/media/frames/PellamFilmError.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavlen {

// A string that is not empty once trimmed of white space and line breaks, and at most
// `maxLength` UTF-16 units before trimming; returned trimmed.
std::string requireBoundedString(const mcpkit::JSONValue* value, const std::string& field, std::int64_t maxLength);

// A finite whole number within lowest...highest, both included.
std::int64_t requireInteger(const mcpkit::JSONValue* value, std::int64_t lowest, std::int64_t highest,
                            const std::string& field);

// Up to 24 distinct ids of [a-z0-9_-]{1,48}, in the given order.
std::vector<std::string> requireActionIDs(const mcpkit::JSONValue* value, const std::string& field);

// Whether `text` is one action id: 1 to 48 of a-z, 0-9, "_" and "-".
bool isActionID(std::string_view text);

namespace film {
// The member under `key`, or a null pointer when the object has none.
inline const mcpkit::JSONValue* member(const mcpkit::JSONValue::Object& object, std::string_view key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &found->second;
}
}  // namespace film

// The text trimmed as requireBoundedString trims it.
std::string_view trimmedFilmText(std::string_view text);

}  // namespace tavlen
