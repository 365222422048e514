/*
 * Finds the first argument name in a tool call that the tool's schema does not describe, and words
 * a refusal naming it. The entry point takes the tool's schema from a per-process cache, then
 * walks arguments and schema side by side, objects and arrays calling each other recursively. The
 * walk stops at its first finding, which carries the place, the name and the names known there;
 * the message is built from that alone. Only names are judged: a value of the wrong type or a
 * missing parameter passes.
 */
#include "mcp-kit/MCPArgumentCheck.h"

#include "mcp-kit/MCPBatchTools.h"
#include "mcp-kit/MCPCatalog.h"
#include "mcp-kit/tools/MCPFilmSchema.h"
#include "mcp-kit/tools/MCPProductionSchema.h"
#include "platform/text/Elided.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <cctype>
#include <set>
#include <vector>

namespace mcpkit::MCPArgumentCheck {

namespace {

constexpr std::size_t kMostQuotedNameBytes = 200;

// An empty path means the top level of the arguments, which selects the "parameter" wording over
// the "field" wording. The known names come from the schema alone, so accepted extras are not
// listed in the message.
struct Problem {
    std::optional<std::string> path;
    std::string name;
    std::vector<std::string> known;
};

// Names accepted though not listed: "project" everywhere, "length" for set_shape.
const std::set<std::string, std::less<>>& topLevelExtras(MCPToolName tool) {
    static const std::set<std::string, std::less<>> common{"project"};
    static const std::set<std::string, std::less<>> shape{"project", "length"};
    return tool == MCPToolName::setShape ? shape : common;
}

std::optional<Problem> check(const JSONValue& value, const JSONValue& schema, const std::optional<std::string>& path,
                             const std::set<std::string, std::less<>>* extras, std::size_t depth);

// Checks every name at this level before descending into any member, so an unknown outer name is
// reported ahead of one nested inside an earlier member.
std::optional<Problem> checkObject(const JSONValue::Object& members, const JSONValue& schema,
                                   const std::optional<std::string>& path,
                                   const std::set<std::string, std::less<>>* extras, std::size_t depth) {
    const JSONValue* propertiesValue = schema["properties"];
    const JSONValue::Object* properties = propertiesValue ? propertiesValue->objectValue() : nullptr;
    const bool topLevel = !path.has_value();
    // At the top level an empty description means the tool takes no parameters, so the walk goes
    // on and reports any non-null name outside the extras. Deeper down it means the schema leaves
    // the object open.
    if (properties == nullptr || properties->empty()) {
        if (!topLevel) return std::nullopt;  // nothing described here, nothing to check
    }
    // std::map iterates keys in ascending byte order: the sorted order the message uses.
    std::vector<std::string> known;
    if (properties != nullptr)
        for (const auto& entry : *properties) known.push_back(entry.first);

    for (const auto& [name, member] : members) {
        const bool accepted = (properties != nullptr && properties->contains(name)) ||
                              (extras != nullptr && extras->contains(name));
        // An unknown name holding null counts as not given.
        if (!accepted && !member.isNull()) return Problem{path, name, known};
    }
    // Reached at the top level when the schema has no properties; the loop below dereferences the
    // pointer.
    if (properties == nullptr) return std::nullopt;
    for (const auto& [name, member] : members) {
        const auto property = properties->find(name);
        if (property == properties->end()) continue;
        // Paths grow as the walk descends: member "b" of "a" becomes "a.b", and the second element
        // of that array "a.b[1]". Extras are not passed down, so "project" is an extra at the top
        // level only.
        const std::string childPath = topLevel ? name : *path + "." + name;
        if (auto found = check(member, property->second, childPath, nullptr, depth + 1)) return found;
    }
    return std::nullopt;
}

std::optional<Problem> check(const JSONValue& value, const JSONValue& schema, const std::optional<std::string>& path,
                             const std::set<std::string, std::less<>>* extras, std::size_t depth) {
    // Arguments come from parsed JSON, whose depth is bounded; this guards hand-built values.
    if (depth > 2 * JSONValue::maximumDepth) return std::nullopt;
    if (const JSONValue::Object* members = value.objectValue())
        return checkObject(*members, schema, path, extras, depth);
    if (const JSONValue::Array* elements = value.arrayValue()) {
        if (!path) return std::nullopt;
        const JSONValue::Object* schemaMembers = schema.objectValue();
        const JSONValue* items = schema["items"];
        // Without an item schema the elements go unchecked.
        if (schemaMembers == nullptr || schemaMembers->empty() || items == nullptr) return std::nullopt;
        for (std::size_t i = 0; i < elements->size(); ++i)
            if (auto found = check((*elements)[i], *items, *path + "[" + std::to_string(i) + "]", nullptr, depth + 1))
                return found;
    }
    return std::nullopt;
}

// Brings spelling variants together for the hint: "start_time", "start-time" and "startTime" all
// become "starttime". The cast to unsigned char is needed because tolower is undefined for
// negative values.
std::string reduced(std::string_view name) {
    std::string out;
    for (const char c : name) {
        if (c == '_' || c == '-') continue;
        out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return out;
}

std::string lowered(std::string_view name) {
    std::string out(name);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) {
        if (!out.empty()) out += ", ";
        out += name;
    }
    return out;
}

std::string message(MCPToolName tool, const Problem& problem) {
    const std::string wire(rawValue(tool));
    // A name is repeated as far as a sentence can hold it.
    const std::string quoted = "\"" + platform::text::middleElided(problem.name, kMostQuotedNameBytes) + "\"";
    std::string text;
    if (!problem.path) {
        if (!problem.known.empty())
            text = wire + " has no parameter " + quoted + ", so nothing was done. Its parameters: " +
                   joined(problem.known) + ".";
        else
            text = wire + " takes no parameters (it got " + quoted + "), so nothing was done.";
    } else {
        text = wire + " has no field " + quoted + " in " + *problem.path + ", so nothing was done. ";
        if (!problem.known.empty()) text += "The fields there: " + joined(problem.known) + ".";
    }

    std::optional<std::string> hint;
    const std::string target = reduced(problem.name);
    // The known names are in ascending order, so if several reduce to the same text the first is
    // suggested.
    for (const std::string& known : problem.known)
        if (reduced(known) == target) {
            hint = "Did you mean \"" + known + "\"?";
            break;
        }
    if (!hint) {
        const std::string lower = lowered(problem.name);
        // Offered only where "duration" is a known name at the same level as the rejected one.
        if ((lower == "end" || lower == "end_time") &&
            std::find(problem.known.begin(), problem.known.end(), "duration") != problem.known.end())
            hint = "For an end time, give duration in seconds (end minus start).";
    }
    if (hint) text += " " + *hint;
    return text;
}

}  // namespace

// The first source with a schema for the tool wins; the catalogue's input schema is the fallback.
JSONValue checkingSchema(MCPToolName tool) {
    if (auto production = MCPProductionSchema::validation(tool)) return *production;
    if (auto film = MCPFilmSchema::validation(tool)) return *film;
    if (auto batch = MCPBatchTools::validationSchema(tool)) return *batch;
    return MCPCatalog::definition(tool).inputSchema;
}

const JSONValue& sharedCheckingSchema(MCPToolName tool) {
    // The catalogue is compiled in and never changes while the process runs, so each tool's
    // schema is built once, on its first call, rather than on every call.
    static std::array<std::once_flag, kToolCount> built;
    static std::array<JSONValue, kToolCount> schemas;
    const std::size_t slot = index(tool);
    // Concurrent first calls for one tool wait here until its schema is stored, while other tools
    // use their own flags. If building throws, the flag stays unset and the next call tries again.
    std::call_once(built[slot], [&] { schemas[slot] = checkingSchema(tool); });
    return schemas[slot];
}

// Returns the refusal text, or nullopt when no unknown name was found. Arguments that are not an
// object also give nullopt, so that result does not prove they have the right shape.
std::optional<std::string> problem(MCPToolName tool, const JSONValue& arguments) {
    if (!arguments.isObject()) return std::nullopt;
    const JSONValue& schema = sharedCheckingSchema(tool);
    const auto found = check(arguments, schema, std::nullopt, &topLevelExtras(tool), 0);
    if (!found) return std::nullopt;
    return message(tool, *found);
}

}  // namespace mcpkit::MCPArgumentCheck
