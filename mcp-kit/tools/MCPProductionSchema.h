#pragma once
// The strict schema of a project's production plan (the ordered story of an official film
// with its output bindings, observations, anchors and sound cues) and its part of the
// film contract.

#include "mcp-kit/JSONValue.h"
#include "mcp-kit/MCPToolName.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mcpkit::MCPProductionSchema {

JSONValue plan();
// "production_schema", "production_expected_revision_schema", "production_readback",
// "production_workflow".
JSONValue::Object contract();
// The schema calls of save_project are checked against (its listed schema with the
// nullable plan); nullopt for every other tool.
std::optional<JSONValue> validation(MCPToolName tool);

// Building blocks.
JSONValue strictObject(const JSONValue::Members& properties,
                       const std::optional<std::vector<std::string>>& required = std::nullopt,
                       std::optional<std::string_view> description = std::nullopt);
JSONValue words(const std::vector<std::string>& words);
// The same schema with "type" widened to [type, "null"].
JSONValue nullable(const JSONValue& schema);
JSONValue boundedText(std::int64_t maximumLength);
const JSONValue& seconds();
const JSONValue& fingerprint();
const JSONValue& actionID();
const JSONValue& absolutePath();
const JSONValue& decimalUInt64();
const JSONValue& alwaysTrue();
JSONValue sampleTimes();

JSONValue shot();
JSONValue outputReview();
JSONValue seamObservation();
JSONValue anchor();
JSONValue sourceFrame();
JSONValue fileIdentity();
JSONValue nativeTime(bool requested);
JSONValue soundCue();

}  // namespace mcpkit::MCPProductionSchema
