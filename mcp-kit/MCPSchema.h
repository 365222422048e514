#pragma once
// Builders of the JSON Schema values in the tool catalogue.

#include "mcp-kit/JSONValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mcpkit::MCPSchema {

// {"type": "string", "description": d}, plus "enum" (in order) when a word list is given;
// an empty list gives "enum": [].
JSONValue string(std::string_view description);
JSONValue string(std::string_view description, const std::vector<std::string>& oneOf);
JSONValue string(std::string_view description, const std::optional<std::vector<std::string>>& oneOf);

JSONValue boolean(std::string_view description);

JSONValue integer(std::string_view description, std::optional<std::int64_t> minimum = std::nullopt,
                  std::optional<std::int64_t> maximum = std::nullopt);

JSONValue number(std::string_view description, std::optional<double> minimum = std::nullopt,
                 std::optional<double> maximum = std::nullopt);

// {"type": "array", "items": items, "description": d}, plus "minItems" when given.
JSONValue array(const JSONValue& items, std::string_view description,
                std::optional<std::int64_t> minItems = std::nullopt);

// {"type": "object", "properties": p}, plus "required" (in order) when not empty, plus
// "description" when given.
JSONValue object(const JSONValue::Object& properties, const std::vector<std::string>& required = {},
                 std::optional<std::string_view> description = std::nullopt);
JSONValue object(const JSONValue::Members& properties, const std::vector<std::string>& required = {},
                 std::optional<std::string_view> description = std::nullopt);

// The shared "confirm_token" property, built once.
const JSONValue& confirmToken();

inline constexpr std::string_view trackDescription =
    "V1 main; V2+ video; A1+ audio; new_video/new_audio create tracks.";

}  // namespace mcpkit::MCPSchema
