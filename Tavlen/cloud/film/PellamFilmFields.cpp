/*
 * Turns single members of parsed JSON into checked C++ values, or throws PellamFilmError with the
 * path the caller gave. A missing member and one of the wrong type end in the same refusal, so
 * callers need no null test of their own. The readers keep no state and can be called in any
 * order; requireActionIDs applies isActionID to each element it takes.
 */
#include "Tavlen/cloud/film/PellamFilmFields.h"

#include "platform/text/Spaces.h"
#include "platform/text/Utf16.h"

#include <cmath>
#include <unordered_set>

namespace tavlen {

std::string_view trimmedFilmText(std::string_view text) { return platform::text::trimWhiteSpace(text); }

std::string requireBoundedString(const mcpkit::JSONValue* value, const std::string& field, std::int64_t maxLength) {
    const std::string* text = value ? value->stringValue() : nullptr;
    const std::string_view trimmed = text ? trimmedFilmText(*text) : std::string_view{};
    // The limit counts the text before trimming: with maxLength 3, " ab " is refused for its four
    // units although only two would be returned.
    if (!text || trimmed.empty() || platform::text::utf16Length(*text) > maxLength)
        throw PellamFilmError(field, "A nonempty string of at most " + std::to_string(maxLength) +
                                         " UTF-16 characters is required.");
    return std::string(trimmed);
}

std::int64_t requireInteger(const mcpkit::JSONValue* value, std::int64_t lowest, std::int64_t highest,
                            const std::string& field) {
    const auto number = value ? value->doubleValue() : std::nullopt;
    // Within ±2^62 a double converts exactly, and every range a reader asks for lies inside it.
    constexpr double bound = 4611686018427387904.0;
    // NaN and the infinities fail first, and 2.5 fails because trunc gives 2. The bound has to be
    // tested before the cast, which is undefined for a double outside the 64-bit range.
    if (number && std::isfinite(*number) && std::trunc(*number) == *number && std::fabs(*number) < bound) {
        const auto whole = static_cast<std::int64_t>(*number);
        if (whole >= lowest && whole <= highest) return whole;
    }
    throw PellamFilmError(field, "An integer in " + std::to_string(lowest) + "..." + std::to_string(highest) +
                                     " is required.");
}

bool isActionID(std::string_view text) {
    if (text.empty() || text.size() > 48) return false;
    for (const char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return false;
    return true;
}

std::vector<std::string> requireActionIDs(const mcpkit::JSONValue* value, const std::string& field) {
    const auto* elements = value ? value->arrayValue() : nullptr;
    // An empty array passes and gives an empty list; only a missing or non-array member is
    // refused.
    if (!elements || elements->size() > 24) throw PellamFilmError(field, "Expected up to 24 unique action ids.");
    std::vector<std::string> ids;
    std::unordered_set<std::string> seen;
    for (const auto& element : *elements) {
        const std::string* id = element.stringValue();
        // insert reports false for an id already seen, so a duplicate refuses the whole list
        // instead of being dropped.
        if (!id || !isActionID(*id) || !seen.insert(*id).second)
            throw PellamFilmError(field, "Action ids must be unique and match [a-z0-9_-]{1,48}.");
        ids.push_back(*id);
    }
    return ids;
}

}  // namespace tavlen
