// The kit's JSON reader against nlohmann-json: both accept or both refuse, and what they read
// is the same value, written to the same bytes. The kit's writing reads back to itself.
//
// Where the kit's rules differ on purpose, the harness allows the difference:
// - nesting deeper than JSONValue::maximumDepth (512) is refused by the kit, read by nlohmann;
// - a leading UTF-8 byte-order mark is skipped by nlohmann, refused by the kit (a JSON text
//   carries none);
// - numbers: the kit holds every number as a double, so nlohmann's 64-bit integers are compared
//   as the double they round to; both refuse numbers beyond the double range and read tiny ones
//   as the nearest double (0 or subnormal).
// - a NUL byte ends the text for nlohmann, whatever follows; it is never valid JSON, and the
//   kit refuses it wherever it stands.
// Lone surrogates and malformed UTF-8 are refused by both.
#include "fuzz/FuzzCheck.h"
#include "mcp-kit/JSONValue.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using mcpkit::JSONError;
using mcpkit::JSONValue;

namespace {

// nlohmann's value as a JSONValue; only called for documents the kit accepted (depth <= 512).
JSONValue fromNlohmann(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null: return JSONValue();
        case nlohmann::json::value_t::boolean: return JSONValue(value.get<bool>());
        case nlohmann::json::value_t::number_integer:
            return JSONValue(static_cast<double>(value.get<std::int64_t>()));
        case nlohmann::json::value_t::number_unsigned:
            return JSONValue(static_cast<double>(value.get<std::uint64_t>()));
        case nlohmann::json::value_t::number_float: return JSONValue(value.get<double>());
        case nlohmann::json::value_t::string: return JSONValue(value.get<std::string>());
        case nlohmann::json::value_t::array: {
            JSONValue::Array elements;
            for (const auto& element : value) elements.push_back(fromNlohmann(element));
            return JSONValue(std::move(elements));
        }
        case nlohmann::json::value_t::object: {
            JSONValue::Object members;
            for (const auto& [key, member] : value.items()) members.emplace(key, fromNlohmann(member));
            return JSONValue(std::move(members));
        }
        default: return JSONValue();  // binary and discarded values do not come from text
    }
}

// Deepest nesting of arrays and objects, counted without recursion.
std::size_t depthOf(const nlohmann::json& root) {
    std::size_t deepest = 0;
    std::vector<std::pair<const nlohmann::json*, std::size_t>> stack{{&root, 0}};
    while (!stack.empty()) {
        const auto [value, depth] = stack.back();
        stack.pop_back();
        if (!value->is_structured()) continue;
        deepest = std::max(deepest, depth + 1);
        for (const auto& element : *value) stack.emplace_back(&element, depth + 1);
    }
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    std::optional<JSONValue> ours;
    std::string refusal;
    try {
        ours = JSONValue::decode(text);
    } catch (const JSONError& error) {
        refusal = error.what();
    }
    // Reading with a known value beside gives the same answer: the same refusal, or the same value
    // written to the same bytes ("[0]" stands in many inputs, whole or as the start of another).
    const JSONValue zero = JSONValue::decode("[0]");
    try {
        const JSONValue read = JSONValue::decode(text, zero, "[0]");
        FUZZ_CHECK(ours && read == *ours && read.encodedData() == ours->encodedData());
    } catch (const JSONError& error) {
        FUZZ_CHECK(!ours && refusal == error.what());
    }

    if (text.find('\0') != std::string_view::npos) {
        FUZZ_CHECK(!ours);
        return 0;
    }
    if (text.starts_with("\xEF\xBB\xBF")) {
        FUZZ_CHECK(!ours);
        return 0;
    }

    std::optional<nlohmann::json> theirs;
    try {
        theirs = nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception&) {
    }

    if (!ours) {
        FUZZ_CHECK(!theirs || depthOf(*theirs) > JSONValue::maximumDepth);
        return 0;
    }
    FUZZ_CHECK(theirs.has_value());

    const std::string written = ours->encodedData();
    FUZZ_CHECK(fromNlohmann(*theirs).encodedData() == written);
    // The kit's text reads back to the same value and the same bytes, in both readers.
    const JSONValue again = JSONValue::decode(written);
    FUZZ_CHECK(again == *ours);
    FUZZ_CHECK(again.hash() == ours->hash());
    FUZZ_CHECK(again.encodedData() == written);
    FUZZ_CHECK(fromNlohmann(nlohmann::json::parse(written)).encodedData() == written);
    // The kit's text read with a value inside it as the known one (its text stands there as
    // written) gives the same value and bytes.
    const JSONValue* inner = &*ours;
    if (const JSONValue::Array* elements = ours->arrayValue(); elements && !elements->empty())
        inner = &elements->back();
    else if (const JSONValue::Object* members = ours->objectValue(); members && !members->empty())
        inner = &members->rbegin()->second;
    if (inner->isArray() || inner->isObject()) {
        const std::string innerText = inner->encodedData();
        const JSONValue read = JSONValue::decode(written, *inner, innerText);
        FUZZ_CHECK(read == *ours);
        FUZZ_CHECK(read.encodedData() == written);
        FUZZ_CHECK(read.encodedData(*inner, innerText) == written);
    }
    return 0;
}
