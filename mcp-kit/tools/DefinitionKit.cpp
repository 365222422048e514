/*
 * Gives the tool definitions short helpers for building schemas, JSON values and description text.
 * Schema helpers pass their arguments on to MCPSchema, and the smaller schemas they return are
 * nested through array and object until make combines the finished input schema with its name,
 * texts and flags. Other helpers wrap plain values or read and extend JSON objects without
 * changing their input. No call has to come before another, and the one piece of lasting state is
 * the cached track description.
 */
#include "mcp-kit/tools/DefinitionKit.h"

#include "mcp-kit/MCPSchema.h"

namespace mcpkit::tools::kit {

JSONValue str(const std::string& description) { return MCPSchema::string(description); }

JSONValue words(const std::string& description, const Words& oneOf) {
    return MCPSchema::string(description, oneOf);
}

JSONValue boolean(const std::string& description) { return MCPSchema::boolean(description); }

JSONValue integer(const std::string& description, std::optional<std::int64_t> minimum,
                  std::optional<std::int64_t> maximum) {
    return MCPSchema::integer(description, minimum, maximum);
}

JSONValue number(const std::string& description, std::optional<double> minimum, std::optional<double> maximum) {
    return MCPSchema::number(description, minimum, maximum);
}

JSONValue array(const JSONValue& items, const std::string& description, std::optional<std::int64_t> minItems) {
    return MCPSchema::array(items, description, minItems);
}

JSONValue object(const Props& properties, const Words& required, const std::optional<std::string>& description) {
    // The view only borrows the caller's string, which outlives this call. It stays unset when no
    // description was given, as an empty optional must not be dereferenced.
    std::optional<std::string_view> d;
    if (description) d = *description;
    return MCPSchema::object(properties, required, d);
}

JSONValue stringArray(const std::string& itemDescription, const std::string& description,
                      std::optional<std::int64_t> minItems) {
    return array(obj({{"type", text("string")}, {"description", text(itemDescription)}}), description, minItems);
}

JSONValue confirmToken() { return MCPSchema::confirmToken(); }

const std::string& trackDescription() {
    // Built once, on first use, so the returned reference stays valid after the call.
    static const std::string value(MCPSchema::trackDescription);
    return value;
}

JSONValue text(const std::string& s) { return JSONValue(s); }
JSONValue num(double v) { return JSONValue(v); }
JSONValue flag(bool v) { return JSONValue(v); }
JSONValue null() { return JSONValue(); }
JSONValue list(std::vector<JSONValue> items) { return JSONValue(JSONValue::Array(std::move(items))); }

JSONValue textList(const Words& items) {
    JSONValue::Array out;
    out.reserve(items.size());
    for (const auto& item : items) out.emplace_back(item);
    return JSONValue(std::move(out));
}

JSONValue obj(const Props& members) { return JSONValue::object(members); }

std::optional<JSONValue> member(const JSONValue& object, const std::string& key) {
    // The lookup yields a null pointer for a missing key; a hit is copied out, so the result does
    // not depend on the object.
    if (const JSONValue* found = object[key]) return *found;
    return std::nullopt;
}

JSONValue withMember(const JSONValue& object, const std::string& key, const JSONValue& value) {
    // Works on a copy. A value that is not an object counts as empty, giving an object with just
    // this key; an existing key is overwritten.
    JSONValue::Object members;
    if (const auto* existing = object.objectValue()) members = *existing;
    members.insert_or_assign(key, value);
    return JSONValue(std::move(members));
}

std::string sentences(std::initializer_list<const char*> parts) {
    std::string out;
    // Joins with single spaces: "A." and "B." become "A. B.", and no parts give an empty string.
    for (const char* part : parts) {
        if (!out.empty()) out += ' ';
        out += part;
    }
    return out;
}

MCPToolDefinition make(MCPToolName name, const std::string& title, const std::string& description,
                       const JSONValue& input, bool readOnly, bool destructive, bool openWorld) {
    return MCPToolDefinition(name, title, description, input, readOnly, destructive, openWorld);
}

}  // namespace mcpkit::tools::kit
