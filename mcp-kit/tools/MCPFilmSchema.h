#pragma once
// The strict schemas of one official film shot (its story, render specification and
// seam review) and the film contract that the status tool shows.

#include "mcp-kit/JSONValue.h"
#include "mcp-kit/MCPToolName.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mcpkit::MCPFilmSchema {

JSONValue film();
JSONValue render();
JSONValue review();
// The whole workflow and every schema an AI client needs for an official film.
JSONValue contract();
// The schema calls of generate_media are checked against (its listed schema with the full
// film story); nullopt for every other tool.
std::optional<JSONValue> validation(MCPToolName tool);

// Building blocks shared with the production plan.
// An object schema with "additionalProperties": false; without a required list every
// property is required, names sorted ascending. A given empty list stays empty.
JSONValue strictObject(const JSONValue::Members& properties,
                       const std::optional<std::vector<std::string>>& required = std::nullopt,
                       std::optional<std::string_view> description = std::nullopt);
// {"type": "string", "enum": words}, no description.
JSONValue words(const std::vector<std::string>& words);
const JSONValue& shortText();
const JSONValue& actionList();
const JSONValue& assetURL();

}  // namespace mcpkit::MCPFilmSchema
