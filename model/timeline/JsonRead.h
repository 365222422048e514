#pragma once
// Helpers for reading saved records leniently: a missing (or null) key takes its default
// and an unknown enumeration string falls back to a default case instead of failing the
// whole document. A present value of the wrong kind (a string where a number belongs) is
// still a DecodingError carrying the key path, so a damaged file is reported rather than
// silently reset. Include from .cpp files only: it brings the whole JSON library.

#include "model/timeline/JsonCoding.h"
#include "core/coding/FieldTableJson.h"
#include "core/coding/LenientCodableEnumJson.h"
#include "core/coding/ReadAdjustments.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavlen::json {

// A number as JSON. Numbers are repaired before they are written (NonFiniteRepair.h); a
// value that still is not finite is written as null, which every lenient reader takes as
// its field's default, so a document never fails to save or to open because of it.
inline Json finite(double d, const char*) { return std::isfinite(d) ? Json(d) : Json(nullptr); }

inline std::string indexKey(std::size_t i) { return "[" + std::to_string(i) + "]"; }

// Runs fn and re-throws any DecodingError with `key` in front of its path.
template <typename Fn>
decltype(auto) nested(std::string_view key, Fn&& fn) {
    const coding::ReadAdjustments::Step step(key);
    try {
        return std::forward<Fn>(fn)();
    } catch (const DecodingError& e) {
        throw e.within(std::string(key));
    } catch (const std::exception& e) {
        // Records outside this family (subtitle documents, media facts) throw
        // their own errors; keep their text and add where it happened.
        throw DecodingError(std::string(key), e.what());
    }
}

inline const Json* find(const Json& j, const char* key) {
    if (!j.is_object()) return nullptr;
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return nullptr;
    return &*it;
}

inline void requireObject(const Json& j, const std::string& what = "record") {
    if (!j.is_object()) throw DecodingError("", "expected an object for " + what);
}

[[noreturn]] inline void wrongKind(const char* key, const char* expected) {
    throw DecodingError(key, std::string("expected ") + expected);
}

inline double finiteOr(const Json& j, const char* key, double fallback) {
    const Json* v = find(j, key);
    if (!v) return fallback;
    if (!v->is_number()) wrongKind(key, "a number");
    double d = v->get<double>();
    return std::isfinite(d) ? d : fallback;
}

// A number kept within what its field can hold by `bound`; a change is noted as a read
// adjustment under the key.
inline double boundedOr(const Json& j, const char* key, double fallback, double (*bound)(double)) {
    const double read = finiteOr(j, key, fallback);
    const double kept = bound(read);
    coding::ReadAdjustments::note(key, read, kept);
    return kept;
}

inline std::optional<double> optionalFinite(const Json& j, const char* key) {
    const Json* v = find(j, key);
    if (!v) return std::nullopt;
    if (!v->is_number()) wrongKind(key, "a number");
    double d = v->get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

inline bool boolOr(const Json& j, const char* key, bool fallback) {
    const Json* v = find(j, key);
    if (!v) return fallback;
    if (!v->is_boolean()) wrongKind(key, "a Boolean");
    return v->get<bool>();
}

inline int intOr(const Json& j, const char* key, int fallback) {
    const Json* v = find(j, key);
    if (!v) return fallback;
    if (v->is_number_integer()) {
        auto n = v->get<long long>();
        if (n < INT32_MIN || n > INT32_MAX) return fallback;
        return static_cast<int>(n);
    }
    if (v->is_number_float()) {
        double d = v->get<double>();
        if (!std::isfinite(d) || d < INT32_MIN || d > INT32_MAX) return fallback;
        return static_cast<int>(d);
    }
    wrongKind(key, "an integer");
}

inline std::string stringOr(const Json& j, const char* key, std::string fallback = {}) {
    const Json* v = find(j, key);
    if (!v) return fallback;
    if (!v->is_string()) wrongKind(key, "a string");
    return v->get<std::string>();
}

inline std::optional<std::string> optionalString(const Json& j, const char* key) {
    const Json* v = find(j, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) wrongKind(key, "a string");
    return v->get<std::string>();
}

inline std::optional<platform::Uuid> optionalUuid(const Json& j, const char* key) {
    const Json* v = find(j, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) wrongKind(key, "a UUID string");
    auto u = platform::Uuid::fromString(v->get_ref<const std::string&>());
    if (!u) throw DecodingError(key, "not a valid UUID");
    return u;
}

inline platform::Uuid uuidOrRandom(const Json& j, const char* key) {
    auto u = optionalUuid(j, key);
    return u ? *u : platform::Uuid::random();
}

// A whole number (an integral float such as 2.0 counts); anything else that
// is present fails.
inline std::optional<long long> optionalWhole(const Json& j, const char* key) {
    const Json* v = find(j, key);
    if (!v) return std::nullopt;
    if (v->is_number_integer()) return v->get<long long>();
    if (v->is_number_float()) {
        double d = v->get<double>();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15) return static_cast<long long>(d);
    }
    wrongKind(key, "a whole number");
}

// An enumeration that does not adopt LenientCodableEnum: an unknown string reads as the
// caller's `fallback`.
template <typename E>
    requires(!coding::AdoptsLenientCodableEnum<E>)
E lenientEnum(const Json& v, E fallback, const std::string& key = {}) {
    if (!v.is_string()) throw DecodingError(key, "expected a string");
    std::optional<E> e = fromRaw<E>(v.get_ref<const std::string&>());
    return e ? *e : fallback;
}

// An adopter of LenientCodableEnum: an unknown string reads as its own fallback case.
template <coding::AdoptsLenientCodableEnum E>
E lenientEnum(const Json& v, const std::string& key = {}) {
    if (!v.is_string()) throw DecodingError(key, "expected a string");
    return coding::lenientDecode<E>(v);
}

// A present value read by whichever of the two rules the enumeration follows; `absent` is
// what a missing key means to the holder, and stands for unknown strings only where the
// enumeration has no fallback case of its own.
template <typename E>
E presentEnum(const Json& v, E absent, const std::string& key) {
    if constexpr (coding::AdoptsLenientCodableEnum<E>) return lenientEnum<E>(v, key);
    else return lenientEnum<E>(v, absent, key);
}

template <typename E>
E enumOr(const Json& j, const char* key, E fallback) {
    const Json* v = find(j, key);
    if (!v) return fallback;
    return presentEnum<E>(*v, fallback, key);
}

template <typename E>
std::optional<E> optionalEnum(const Json& j, const char* key, E fallback) {
    const Json* v = find(j, key);
    if (!v) return std::nullopt;
    return presentEnum<E>(*v, fallback, key);
}

// A nested record read with its own lenient fromJson; absent gives `fallback`,
// present errors are re-thrown with the key path.
template <typename T, typename Decode>
T recordOr(const Json& j, const char* key, T fallback, Decode&& decode) {
    const Json* v = find(j, key);
    if (!v) return fallback;
    return nested(key, [&] { return decode(*v); });
}

template <typename T, typename Decode>
std::optional<T> optionalRecord(const Json& j, const char* key, Decode&& decode) {
    const Json* v = find(j, key);
    if (!v) return std::nullopt;
    return nested(key, [&]() -> std::optional<T> { return decode(*v); });
}

// Appends each element of the array `v` (stored under `key`) decoded by `decode`; a failure
// names the element's place.
template <typename Out, typename Decode>
void decodeElements(const Json& v, std::string_view key, Out& out, Decode&& decode) {
    out.reserve(v.size());
    std::size_t i = 0;
    for (const auto& item : v) {
        // The path text is only built when something fails: arrays of clips and
        // keys are large and this runs for every element.
        try {
            const coding::ReadAdjustments::Step step(key, i);
            out.push_back(decode(item));
        } catch (const DecodingError& e) {
            throw e.within(std::string(key) + indexKey(i));
        } catch (const std::exception& e) {
            throw DecodingError(std::string(key) + indexKey(i), e.what());
        }
        ++i;
    }
}

// An array of records; a missing key reads as empty.
template <typename T, typename Decode>
std::vector<T> arrayOr(const Json& j, const char* key, Decode&& decode) {
    std::vector<T> out;
    const Json* v = find(j, key);
    if (!v) return out;
    if (!v->is_array()) wrongKind(key, "an array");
    decodeElements(*v, key, out, decode);
    return out;
}

// Same, decoding with T::fromJson.
template <typename T>
std::vector<T> arrayOf(const Json& j, const char* key) {
    return arrayOr<T>(j, key, [](const Json& item) { return T::fromJson(item); });
}

template <typename T>
std::optional<T> optionalOf(const Json& j, const char* key) {
    return optionalRecord<T>(j, key, [](const Json& v) { return T::fromJson(v); });
}

template <typename T, typename Encode>
Json encodeArray(const std::vector<T>& items, Encode&& encode) {
    Json a = Json::array();
    for (const auto& item : items) a.push_back(encode(item));
    return a;
}

template <typename T>
Json encodeArray(const std::vector<T>& items) {
    Json a = Json::array();
    for (const auto& item : items) a.push_back(item.toJson());
    return a;
}

// The reader of field tables for timeline records: lenient on absence (a missing or null
// key takes the row's default), strict on kind; errors carry the key, and nesting adds
// the outer keys on the way up.
struct FieldReader {
    bool strict = false;

    [[noreturn]] void fail(std::string_view key, const std::string& what) const {
        throw DecodingError(std::string(key), what);
    }
    template <class U>
    U record(const Json& v, std::string_view key) const {
        return nested(key, [&] { return U::fromJson(v); });
    }
    template <class L>
    L list(const Json& v, std::string_view key) const {
        if (!v.is_array()) fail(key, "expected an array");
        L out;
        decodeElements(v, key, out, [](const Json& item) { return L::value_type::fromJson(item); });
        return out;
    }
    template <class E>
    E enumeration(const Json& v, std::string_view key, E fallback) const {
        return presentEnum<E>(v, fallback, std::string(key));
    }
};

// Reads a lenient record by its table: absent keys take their defaults, and a number that
// came in as infinity (1e999) is repaired to its default at once.
template <class R, class... F>
R readRecord(const Json& j, const coding::Table<F...>& t, const char* what) {
    requireObject(j, what);
    R r{};
    coding::readFields(j, r, t, FieldReader{});
    coding::repairFields(r, t);
    return r;
}

}  // namespace tavlen::json
