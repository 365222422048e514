/*
 * Turns JSON values into plain C++ values or throws with the place of the fault. The read
 * functions look a key up through require or optionalValue and pass the value to a type check,
 * giving it the child path so the error names the key and not its parent. FieldReader offers the
 * same checks as an object that carries its path, and steps into nested records and lists through
 * their own fromJson.
 */
#pragma once
// Strict reading helpers for the saved subtitle records: a missing key or a value of the wrong
// type throws SubtitleDecodingError with the key path. Include from .cpp files only.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/coding/ReadAdjustments.h"
#include "core/subtitles/SubtitleDecodingError.h"

namespace tavlen::subtitle_json {

using Json = nlohmann::ordered_json;

// Steps are joined with a slash and not escaped: "cues" under an empty path gives "/cues", and
// index 2 below that gives "/cues/2".
inline std::string child(const std::string& path, std::string_view key) {
    return path + "/" + std::string(key);
}
inline std::string child(const std::string& path, std::size_t index) {
    return path + "/" + std::to_string(index);
}

inline void requireObject(const Json& json, const std::string& path) {
    if (!json.is_object()) throw SubtitleDecodingError(path, "expected an object");
}

// The result refers into `object`, so it is valid only while that object lives unchanged. A key
// holding null counts as present here and fails later in the type check.
inline const Json& require(const Json& object, std::string_view key, const std::string& path) {
    requireObject(object, path);
    auto it = object.find(key);
    if (it == object.end()) throw SubtitleDecodingError(child(path, key), "missing key");
    return *it;
}

// Present and not null; otherwise nullptr.
inline const Json* optionalValue(const Json& object, std::string_view key,
                                 const std::string& path) {
    // Only the key may be absent; a parent that is not an object still throws.
    requireObject(object, path);
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

inline std::string asString(const Json& value, const std::string& path) {
    if (!value.is_string()) throw SubtitleDecodingError(path, "expected a string");
    return value.get<std::string>();
}

inline bool asBool(const Json& value, const std::string& path) {
    if (!value.is_boolean()) throw SubtitleDecodingError(path, "expected a boolean");
    return value.get<bool>();
}

inline double asNumber(const Json& value, const std::string& path) {
    // Integers pass too and become doubles, so one beyond 2^53 may be rounded.
    if (!value.is_number()) throw SubtitleDecodingError(path, "expected a number");
    return value.get<double>();
}

// Integers, and floating-point numbers that hold an exact integer within range.
inline std::int64_t asInt(const Json& value, const std::string& path) {
    // The library counts unsigned numbers as integers as well, so they are kept out here and get
    // their own range check below.
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(u);
        throw SubtitleDecodingError(path, "integer out of range");
    }
    if (value.is_number_float()) {
        double d = value.get<double>();
        // The lower bound is included because -2^63 is a valid result; the upper is excluded
        // because 2^63 is one past the largest. 3.0 gives 3, while 3.5, NaN and infinity fall
        // through to the error.
        if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 &&
            d < 9223372036854775808.0)
            return static_cast<std::int64_t>(d);
    }
    throw SubtitleDecodingError(path, "expected an integer");
}

inline std::string readString(const Json& o, std::string_view key, const std::string& path) {
    return asString(require(o, key, path), child(path, key));
}
inline bool readBool(const Json& o, std::string_view key, const std::string& path) {
    return asBool(require(o, key, path), child(path, key));
}
inline double readNumber(const Json& o, std::string_view key, const std::string& path) {
    return asNumber(require(o, key, path), child(path, key));
}
inline std::int64_t readInt(const Json& o, std::string_view key, const std::string& path) {
    return asInt(require(o, key, path), child(path, key));
}
inline std::optional<std::int64_t> readOptionalInt(const Json& o, std::string_view key,
                                                   const std::string& path) {
    // A missing key and a null both give nothing, but a present value of the wrong type still
    // throws.
    if (const Json* v = optionalValue(o, key, path)) return asInt(*v, child(path, key));
    return std::nullopt;
}
inline std::optional<std::string> readOptionalString(const Json& o, std::string_view key,
                                                     const std::string& path) {
    if (const Json* v = optionalValue(o, key, path)) return asString(*v, child(path, key));
    return std::nullopt;
}

}  // namespace tavlen::subtitle_json

namespace tavlen::subtitle_json {

// The reader of field tables for subtitle records: every plain key is required, errors
// carry the JSON-pointer-like path.
struct FieldReader {
    // Path of the record being read, empty at the root; the paths of its keys are built from it.
    std::string path;
    bool strict = true;

    [[noreturn]] void fail(std::string_view key, const std::string& what) const {
        // An empty key blames the record itself instead of one of its fields.
        throw SubtitleDecodingError(key.empty() ? path : child(path, key), what);
    }
    // A nested record or a list's element is a step of the place a repaired number is said
    // at ("projectSubtitleStyle.fillColor.red").
    template <class U>
    U record(const Json& v, std::string_view key) const {
        // Must be a named local: an unnamed temporary would end before fromJson runs, and the
        // nested reading would lack this step.
        const coding::ReadAdjustments::Step step(key);
        return U::fromJson(v, child(path, key));
    }
    template <class L>
    L list(const Json& v, std::string_view key) const {
        const std::string listPath = child(path, key);
        if (!v.is_array()) throw SubtitleDecodingError(listPath, "expected an array");
        L out;
        out.reserve(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            // Made anew for each element, so the index matches the element being read and the step
            // ends before the next one begins.
            const coding::ReadAdjustments::Step step(key, i);
            out.push_back(L::value_type::fromJson(v[i], child(listPath, i)));
        }
        return out;
    }
    template <class E>
    E enumeration(const Json&, std::string_view key, E) const {
        // Throws whatever the value is; since fail never returns, no result is needed after it.
        fail(key, "no reading for this enumeration");
    }
};

}  // namespace tavlen::subtitle_json
