/*
 * Builds JSON Schema objects from a description and optional limits, with builders for the basic
 * types and for arrays and objects that nest other schemas. An optional keyword is added only when
 * the caller supplies it, so an omitted limit does not appear in the output at all.
 */
#include "mcp-kit/MCPSchema.h"

namespace mcpkit::MCPSchema {

namespace {

// Keeps the order and any duplicates of the list; serves both "enum" and "required".
JSONValue::Array words(const std::vector<std::string>& list) {
    JSONValue::Array out;
    out.reserve(list.size());
    for (const std::string& word : list) out.emplace_back(word);
    return out;
}

}  // namespace

JSONValue string(std::string_view description) {
    return JSONValue::object({{"type", "string"}, {"description", description}});
}

JSONValue string(std::string_view description, const std::vector<std::string>& oneOf) {
    return JSONValue::object(
        {{"type", "string"}, {"description", description}, {"enum", JSONValue(words(oneOf))}});
}

// For callers that may have no word list: nullopt selects the plain form without "enum", which is
// not the same as an empty list.
JSONValue string(std::string_view description, const std::optional<std::vector<std::string>>& oneOf) {
    return oneOf ? string(description, *oneOf) : string(description);
}

JSONValue boolean(std::string_view description) {
    return JSONValue::object({{"type", "boolean"}, {"description", description}});
}

JSONValue integer(std::string_view description, std::optional<std::int64_t> minimum,
                  std::optional<std::int64_t> maximum) {
    JSONValue::Object o{{"type", "integer"}, {"description", description}};
    // Tests whether a limit is present, not its value, so a minimum of 0 is still written. Nothing
    // checks that minimum is at most maximum.
    if (minimum) o.emplace("minimum", *minimum);
    if (maximum) o.emplace("maximum", *maximum);
    return o;
}

JSONValue number(std::string_view description, std::optional<double> minimum, std::optional<double> maximum) {
    JSONValue::Object o{{"type", "number"}, {"description", description}};
    if (minimum) o.emplace("minimum", *minimum);
    if (maximum) o.emplace("maximum", *maximum);
    return o;
}

JSONValue array(const JSONValue& items, std::string_view description, std::optional<std::int64_t> minItems) {
    JSONValue::Object o{{"type", "array"}, {"items", items}, {"description", description}};
    if (minItems) o.emplace("minItems", *minItems);
    return o;
}

JSONValue object(const JSONValue::Object& properties, const std::vector<std::string>& required,
                 std::optional<std::string_view> description) {
    JSONValue::Object o{{"type", "object"}, {"properties", properties}};
    // The names are not compared with the properties, so a misspelt one goes into the schema as it
    // is.
    if (!required.empty()) o.emplace("required", words(required));
    if (description) o.emplace("description", *description);
    return o;
}

JSONValue object(const JSONValue::Members& properties, const std::vector<std::string>& required,
                 std::optional<std::string_view> description) {
    JSONValue::Object map;
    // A later entry with the same name replaces the earlier one: {"a", x} followed by {"a", y}
    // leaves a = y.
    for (const auto& [name, schema] : properties) map.insert_or_assign(name, schema);
    return object(map, required, description);
}

const JSONValue& confirmToken() {
    static const JSONValue token =
        JSONValue::object({{"type", "string"}, {"description", "Returned token after approval."}});
    return token;
}

}  // namespace mcpkit::MCPSchema
