/*
 * Decides whether two JSON values are the same down to the bits of their numbers, walking arrays
 * and objects recursively. Unlike AIEditReport::matches it allows no tolerance and no extra
 * members.
 */
#include "Tavlen/ai/router/AIJSONIdentity.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace tavlen {

using mcpkit::JSONValue;

bool identicalJSON(const JSONValue& a, const JSONValue& b) noexcept {
    // With equal kinds settled here, the accessors below can be dereferenced on both sides.
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case JSONValue::Kind::null: return true;
        case JSONValue::Kind::boolean: return *a.boolValue() == *b.boolValue();
        case JSONValue::Kind::number:
            // Comparing bits tells 0.0 from -0.0 and lets a NaN equal a NaN with the same bits,
            // both unlike ==.
            return std::bit_cast<std::uint64_t>(*a.doubleValue()) == std::bit_cast<std::uint64_t>(*b.doubleValue());
        case JSONValue::Kind::string: return *a.stringValue() == *b.stringValue();
        case JSONValue::Kind::array: {
            const JSONValue::Array* left = a.arrayValue();
            const JSONValue::Array* right = b.arrayValue();
            if (left == right) return true;
            // Passing both end iterators makes lists of different length unequal instead of
            // reading past the shorter one.
            return std::equal(left->begin(), left->end(), right->begin(), right->end(),
                              [](const JSONValue& x, const JSONValue& y) { return identicalJSON(x, y); });
        }
        case JSONValue::Kind::object: {
            const JSONValue::Object* left = a.objectValue();
            const JSONValue::Object* right = b.objectValue();
            if (left == right) return true;
            return std::equal(left->begin(), left->end(), right->begin(), right->end(),
                              [](const auto& x, const auto& y) {
                                  return x.first == y.first && identicalJSON(x.second, y.second);
                              });
        }
    }
    return false;
}

}  // namespace tavlen
