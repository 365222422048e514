#pragma once
// The lenient reading of the service's answers: a member of another type than asked counts as
// absent, numbers only as JSON numbers.
#include "mcp-kit/JSONValue.h"

#include <optional>
#include <string>
#include <string_view>

namespace tavlen::pellam {

inline std::optional<std::string> stringMember(const mcpkit::JSONValue& value, std::string_view key) {
    const std::string* text = value.stringMember(key);
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

inline std::optional<double> numberMember(const mcpkit::JSONValue& value, std::string_view key) {
    const mcpkit::JSONValue* member = value[key];
    return member ? member->doubleValue() : std::nullopt;
}

}  // namespace tavlen::pellam
