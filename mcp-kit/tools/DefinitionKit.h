#pragma once
// Small helpers the tool definition builders share: property lists kept in the
// order the builders add them, and short spellings of the schema builders.

#include "mcp-kit/JSONValue.h"
#include "mcp-kit/MCPToolDefinition.h"
#include "mcp-kit/MCPToolName.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mcpkit::tools::kit {

using Props = std::vector<std::pair<std::string, JSONValue>>;
using Words = std::vector<std::string>;

JSONValue str(const std::string& description);
JSONValue words(const std::string& description, const Words& oneOf);
JSONValue boolean(const std::string& description);
JSONValue integer(const std::string& description, std::optional<std::int64_t> minimum = std::nullopt,
                  std::optional<std::int64_t> maximum = std::nullopt);
JSONValue number(const std::string& description, std::optional<double> minimum = std::nullopt,
                 std::optional<double> maximum = std::nullopt);
JSONValue array(const JSONValue& items, const std::string& description,
                std::optional<std::int64_t> minItems = std::nullopt);
JSONValue object(const Props& properties, const Words& required = {},
                 const std::optional<std::string>& description = std::nullopt);
// A string array whose items carry their own description.
JSONValue stringArray(const std::string& itemDescription, const std::string& description,
                      std::optional<std::int64_t> minItems = std::nullopt);
JSONValue confirmToken();
const std::string& trackDescription();

// Plain JSON building for the literal schema objects that the builders above do not cover.
JSONValue text(const std::string& s);
JSONValue num(double v);
JSONValue flag(bool v);
JSONValue null();
JSONValue list(std::vector<JSONValue> items);
JSONValue textList(const Words& items);
JSONValue obj(const Props& members);

// Member access on object values; a value that is not an object reads as empty.
std::optional<JSONValue> member(const JSONValue& object, const std::string& key);
JSONValue withMember(const JSONValue& object, const std::string& key, const JSONValue& value);

std::string sentences(std::initializer_list<const char*> parts);

MCPToolDefinition make(MCPToolName name, const std::string& title, const std::string& description,
                       const JSONValue& input, bool readOnly, bool destructive, bool openWorld);

}  // namespace mcpkit::tools::kit
