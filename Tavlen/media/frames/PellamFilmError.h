#pragma once
// The refusal of the strict film checks: the JSON path of the offending value and the
// instruction to the AI, and the strict reading of an object's keys they all start with.
#include "mcp-kit/JSONValue.h"

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavlen {

class PellamFilmError : public std::runtime_error {
public:
    PellamFilmError(std::string field, const std::string& message)
        : std::runtime_error(message), field(std::move(field)) {}
    std::string message() const { return what(); }
    // What the AI reads: "field: message".
    std::string description() const { return field + ": " + what(); }
    friend bool operator==(const PellamFilmError& a, const PellamFilmError& b) {
        return a.field == b.field && std::string_view(a.what()) == b.what();
    }
    std::string field;
};

// The object's members when `value` is an object whose keys are all allowed (missing keys are
// not checked here); else "A complete object is required." or "Unknown fields: a, b." under
// `field`. A null pointer is a member that is not there.
const mcpkit::JSONValue::Object& requireObject(const mcpkit::JSONValue* value,
                                               std::initializer_list<std::string_view> allowedKeys,
                                               const std::string& field);
const mcpkit::JSONValue::Object& requireObject(const mcpkit::JSONValue& value,
                                               std::initializer_list<std::string_view> allowedKeys,
                                               const std::string& field);
// The same rule for the members of an object already in hand: "Unknown fields: a, b.".
void requireKnownMembers(const mcpkit::JSONValue::Object& members,
                         std::initializer_list<std::string_view> allowedKeys, const std::string& field);

}  // namespace tavlen
