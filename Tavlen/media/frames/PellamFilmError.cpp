/*
 * Checks that a JSON value is an object with no keys beyond an allowed list, and otherwise throws
 * PellamFilmError under the caller's field. Both requireObject overloads end in the pointer one,
 * which passes the members to requireKnownMembers and returns them by reference, so the caller's
 * JSON value must outlive the result.
 */
#include "Tavlen/media/frames/PellamFilmError.h"

#include <algorithm>
#include <vector>

namespace tavlen {

void requireKnownMembers(const mcpkit::JSONValue::Object& members,
                         std::initializer_list<std::string_view> allowedKeys, const std::string& field) {
    std::vector<std::string> unknown;
    for (const auto& [key, member] : members)
        if (std::find(allowedKeys.begin(), allowedKeys.end(), key) == allowedKeys.end()) unknown.push_back(key);
    if (!unknown.empty()) {
        // Sorted, so the message does not depend on how the members are stored: b and a give
        // "Unknown fields: a, b."
        std::sort(unknown.begin(), unknown.end());
        std::string text = "Unknown fields: ";
        for (std::size_t i = 0; i < unknown.size(); ++i) text += (i ? ", " : "") + unknown[i];
        throw PellamFilmError(field, text + ".");
    }
}

const mcpkit::JSONValue::Object& requireObject(const mcpkit::JSONValue* value,
                                               std::initializer_list<std::string_view> allowedKeys,
                                               const std::string& field) {
    const auto* members = value ? value->objectValue() : nullptr;
    if (!members) throw PellamFilmError(field, "A complete object is required.");
    requireKnownMembers(*members, allowedKeys, field);
    return *members;
}

const mcpkit::JSONValue::Object& requireObject(const mcpkit::JSONValue& value,
                                               std::initializer_list<std::string_view> allowedKeys,
                                               const std::string& field) {
    return requireObject(&value, allowedKeys, field);
}

}  // namespace tavlen
