#pragma once
// Typed readers of a tool call's arguments: the one place where argument refusals are worded.
// Absent and null members read as nothing; a value of the wrong kind throws an AIToolError.
#include "mcp-kit/JSONValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

class AIToolError;

struct AIToolArguments {
    mcpkit::JSONValue raw;

    std::optional<std::string> string(std::string_view key) const;
    // A text refused when it is longer than `mostBytes`, before anything else reads it.
    std::optional<std::string> string(std::string_view key, std::size_t mostBytes) const;
    std::string requiredString(std::string_view key) const;
    std::optional<std::string> choice(std::string_view key, const std::vector<std::string>& allowed) const;
    std::optional<double> number(std::string_view key) const;
    std::optional<std::int64_t> integer(std::string_view key) const;
    std::optional<bool> boolean(std::string_view key) const;
    std::optional<mcpkit::JSONValue::Array> list(std::string_view key) const;
    std::optional<std::vector<std::string>> strings(std::string_view key) const;

    // The member, or nullptr when absent or null.
    const mcpkit::JSONValue* member(std::string_view key) const;

    // A number as `number` reads it (a JSON number, or a text that reads whole as a finite one);
    // nothing for any other value.
    static std::optional<double> numberValue(const mcpkit::JSONValue& value);
    // The refusal of a text over its bound: its size in `unit` ("bytes", "characters") and the
    // bound, in `mostUnit` when that differs.
    static AIToolError tooLong(std::string_view key, std::size_t size, std::string_view unit, std::size_t most,
                               std::string_view mostUnit = {});
};

}  // namespace tavlen
