/*
 * schemaProblem walks a schema and a value side by side. Checks on the value as a whole come first
 * (type, enum, anyOf), then those for its own kind, and it calls itself for array items and object
 * members with a longer path. The small functions above it answer single questions and keep no
 * state between calls. Bounds, patterns and required names must have the right JSON kind in the
 * schema, since they are dereferenced directly. Keywords it does not look up have no effect on the
 * answer.
 */
#pragma once
// A small JSON Schema checker for the keywords the strict film and production schemas
// use, so tests can tell whether an example passes a schema. It answers the first
// problem found as a path and a reason, or nothing when the value passes.

#include "mcp-kit/JSONValue.h"
#include "platform/text/Utf8.h"

#include <cmath>
#include <optional>
#include <set>
#include <string>

#include <regex.h>

namespace mcpkit::testing {

inline std::size_t codePoints(const std::string& s) {
    std::size_t n = 0;
    platform::text::utf8::forEach(s, [&](char32_t, std::size_t, std::size_t, bool) { ++n; });
    return n;
}

// The schemas' patterns are POSIX extended expressions too.
inline bool matchesPattern(const std::string& text, const std::string& pattern) {
    regex_t compiled;
    // A pattern that does not compile counts as no match; nothing was compiled, so there is
    // nothing to free.
    if (regcomp(&compiled, pattern.c_str(), REG_EXTENDED | REG_NOSUB) != 0) return false;
    // The match may lie anywhere in the text: "b" matches "abc", so a pattern for the whole text
    // needs ^ and $.
    const bool matched = regexec(&compiled, text.c_str(), 0, nullptr, 0) == 0;
    regfree(&compiled);
    return matched;
}

inline bool hasType(const JSONValue& v, const std::string& type) {
    if (type == "null") return v.isNull();
    if (type == "boolean") return v.isBool();
    if (type == "string") return v.isString();
    if (type == "array") return v.isArray();
    if (type == "object") return v.isObject();
    if (type == "number") return v.isNumber();
    // Goes by value, not by spelling: 3.0 is an integer, 3.5 is not because its floor is 3.
    if (type == "integer") return v.isNumber() && std::floor(*v.doubleValue()) == *v.doubleValue();
    return false;
}

inline std::optional<std::string> schemaProblem(const JSONValue& schema, const JSONValue& v,
                                                const std::string& path = "$") {
    auto fail = [&](const std::string& why) { return std::optional<std::string>(path + ": " + why); };
    if (const auto* type = schema["type"]) {
        bool ok = false;
        if (const auto* one = type->stringValue()) ok = hasType(v, *one);
        // A list of types passes if one of them fits, so ["string","null"] takes both.
        if (const auto* many = type->arrayValue())
            for (const auto& t : *many) ok = ok || hasType(v, *t.stringValue());
        if (!ok) return fail("wrong type");
    }
    if (const auto* options = schema["enum"]; options && options->arrayValue()) {
        bool found = false;
        for (const auto& option : *options->arrayValue()) found = found || option == v;
        if (!found) return fail("not one of the enum values");
    }
    if (const auto* anyOf = schema["anyOf"]; anyOf && anyOf->arrayValue()) {
        bool any = false;
        // The reason a branch gave is dropped; only the failure of all branches is reported.
        for (const auto& option : *anyOf->arrayValue()) any = any || !schemaProblem(option, v, path);
        if (!any) return fail("matches no anyOf schema");
    }
    if (const auto number = v.doubleValue()) {
        if (const auto* m = schema["minimum"]; m && *number < *m->doubleValue()) return fail("below minimum");
        if (const auto* m = schema["maximum"]; m && *number > *m->doubleValue()) return fail("above maximum");
        // Unlike minimum, the bound itself fails: with 0 in both, the value 0 passes minimum and
        // is refused here.
        if (const auto* m = schema["exclusiveMinimum"]; m && *number <= *m->doubleValue())
            return fail("not above exclusiveMinimum");
    }
    if (const auto* text = v.stringValue()) {
        if (const auto* m = schema["minLength"]; m && static_cast<std::int64_t>(codePoints(*text)) < *m->intValue()) return fail("too short");
        if (const auto* m = schema["maxLength"]; m && static_cast<std::int64_t>(codePoints(*text)) > *m->intValue()) return fail("too long");
        if (const auto* p = schema["pattern"]; p && !matchesPattern(*text, *p->stringValue()))
            return fail("does not match pattern");
    }
    if (const auto* items = v.arrayValue()) {
        const auto count = static_cast<std::int64_t>(items->size());
        if (const auto* m = schema["minItems"]; m && count < *m->intValue()) return fail("too few items");
        if (const auto* m = schema["maxItems"]; m && count > *m->intValue()) return fail("too many items");
        if (const auto* u = schema["uniqueItems"]; u && u->boolValue().value_or(false)) {
            // Compares each pair once, so equal items are found even when they are not neighbours.
            for (std::size_t i = 0; i < items->size(); ++i)
                for (std::size_t j = i + 1; j < items->size(); ++j)
                    if ((*items)[i] == (*items)[j]) return fail("items not unique");
        }
        if (const auto* itemSchema = schema["items"])
            for (std::size_t i = 0; i < items->size(); ++i)
                if (auto p = schemaProblem(*itemSchema, (*items)[i], path + "[" + std::to_string(i) + "]")) return p;
    }
    if (const auto* members = v.objectValue()) {
        if (const auto* required = schema["required"]; required && required->arrayValue())
            for (const auto& name : *required->arrayValue())
                if (!members->count(*name.stringValue())) return fail("missing required " + *name.stringValue());
        const auto* properties = schema["properties"];
        // Only a literal false closes the object. A schema in this place gives an empty optional,
        // which does not equal false, so unlisted members stay allowed.
        const bool closed = schema["additionalProperties"] && schema["additionalProperties"]->boolValue() == false;
        for (const auto& [key, value] : *members) {
            const JSONValue* sub = properties ? (*properties)[key] : nullptr;
            if (sub == nullptr) {
                if (closed) return fail("unknown member " + key);
                continue;
            }
            // The path grows with each level, giving for example $.clips[0].x.
            if (auto p = schemaProblem(*sub, value, path + "." + key)) return p;
        }
    }
    return std::nullopt;
}

}  // namespace mcpkit::testing
