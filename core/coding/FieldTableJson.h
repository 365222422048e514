#pragma once
// The JSON side of field tables: writing a record's rows into an object and reading them
// back through a reader that knows the record family's rules (strict or lenient, how a
// key path is spelled, which error is thrown). Include from .cpp files only.
#include "core/coding/FieldTable.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace tavlen::coding {

using Json = nlohmann::ordered_json;

template <class T>
concept HasToJson = requires(const T& v) {
    { v.toJson() } -> std::convertible_to<Json>;
};
template <class T>
concept HasToString = requires(const T& v) {
    { v.toString() } -> std::convertible_to<std::string>;
};
// Enumerations are written as their raw value (a text or a number), found by
// argument-dependent lookup.
template <class T>
concept HasRawValue = std::is_enum_v<T> && requires(T v) { rawValue(v); };

// A finite number as JSON; a number that is not finite is written as its row's default,
// so no record ever produces a document that its reader refuses.
template <class T>
Json encodeValue(const T& v, const T& fallback) {
    if constexpr (std::is_floating_point_v<T>) {
        return Json(std::isfinite(v) ? v : (std::isfinite(fallback) ? fallback : T{}));
    } else if constexpr (std::is_same_v<T, bool> || std::is_integral_v<T> || std::is_same_v<T, std::string>) {
        return Json(v);
    } else if constexpr (IsOptional<T>::value) {
        using U = typename T::value_type;
        if (!v) return Json(nullptr);
        return encodeValue<U>(*v, fallback ? *fallback : *v);
    } else if constexpr (IsVector<T>::value) {
        using U = typename T::value_type;
        Json a = Json::array();
        for (const U& e : v) a.push_back(encodeValue<U>(e, e));
        return a;
    } else if constexpr (HasRawValue<T>) {
        if constexpr (std::is_convertible_v<decltype(rawValue(v)), std::string_view>)
            return Json(std::string(rawValue(v)));
        else
            return Json(rawValue(v));
    } else if constexpr (HasToString<T>) {
        return Json(v.toString());
    } else {
        static_assert(HasToJson<T>, "no JSON form for this field type");
        return v.toJson();
    }
}

template <class T>
bool isWritten(const T& v, const T& fallback, Write rule) {
    switch (rule) {
        case Write::always: return true;
        case Write::whenSet:
            if constexpr (IsOptional<T>::value) return v.has_value();
            return true;
        case Write::whenPositive:
            if constexpr (std::is_arithmetic_v<T>) return v > 0;
            return true;
        case Write::whenNotDefault:
            if constexpr (std::is_floating_point_v<T>) return std::isfinite(v) && v != fallback;
            else if constexpr (std::equality_comparable<T>) return !(v == fallback);
            return true;
        case Write::whenTrue:
            if constexpr (std::is_same_v<T, bool>) return v;
            return true;
        case Write::whenNotEmpty:
            if constexpr (IsVector<T>::value) return !v.empty();
            else if constexpr (IsOptional<T>::value) {
                if constexpr (IsVector<typename T::value_type>::value) return v && !v->empty();
                return v.has_value();
            }
            return true;
    }
    return true;
}

// Adds every row that its rule writes to `out`, in table order. Absent optionals are
// never written as null.
template <class R, class... F>
void writeFields(const R& record, const Table<F...>& t, Json& out) {
    t.each([&](const auto& f) {
        using T = typename std::decay_t<decltype(f)>::Value;
        const T& v = record.*(f.member);
        if constexpr (IsOptional<T>::value) {
            if (!v) return;
        }
        if (!isWritten(v, f.fallback, f.write)) return;
        out[f.key] = encodeValue<T>(v, f.fallback);
    });
}

// A new object holding the record's rows. The keys of a table are distinct, so each is
// appended without the object's search for an existing key.
template <class R, class... F>
Json writeRecord(const R& record, const Table<F...>& t) {
    Json out = Json::object();
    auto& rows = static_cast<typename Json::object_t::Container&>(out.get_ref<Json::object_t&>());
    rows.reserve(sizeof...(F));
    t.each([&](const auto& f) {
        using T = typename std::decay_t<decltype(f)>::Value;
        const T& v = record.*(f.member);
        if constexpr (IsOptional<T>::value) {
            if (!v) return;
        }
        if (!isWritten(v, f.fallback, f.write)) return;
        rows.emplace_back(f.key, encodeValue<T>(v, f.fallback));
    });
    return out;
}

// Whole numbers: integers, and floating-point numbers that hold an exact integer within
// the type's range (29.0 reads, 29.5 does not). Range is checked on the double before any
// cast, so huge values never overflow.
template <class I>
std::optional<I> wholeNumber(const Json& v) {
    constexpr auto lo = std::numeric_limits<I>::min();
    constexpr auto hi = std::numeric_limits<I>::max();
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(hi)) return std::nullopt;
        return static_cast<I>(u);
    }
    if (v.is_number_integer()) {
        auto n = v.get<std::int64_t>();
        if (n < static_cast<std::int64_t>(lo) || n > static_cast<std::int64_t>(hi)) return std::nullopt;
        return static_cast<I>(n);
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        // 2^63 is the first double past the int64 range; smaller types compare exactly.
        const double upper = sizeof(I) >= 8 ? 9223372036854775808.0 : static_cast<double>(hi) + 1.0;
        const double lower = static_cast<double>(lo);
        if (std::isfinite(d) && d == std::trunc(d) && d >= lower && d < upper) return static_cast<I>(d);
    }
    return std::nullopt;
}

// Reads one value of type T from `v`, a present, non-null JSON value. `Reader` supplies
// fail(key, what) (never returns), record<U>(v, key) for nested records and
// enumeration<E>(v, key, fallback) for enumerations.
template <class T, class Reader>
T decodeValue(const Json& v, const char* key, const T& fallback, const Reader& rd) {
    if constexpr (std::is_same_v<T, bool>) {
        if (!v.is_boolean()) rd.fail(key, "expected a Boolean");
        return v.get<bool>();
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!v.is_number()) rd.fail(key, "expected a number");
        return v.get<T>();
    } else if constexpr (std::is_integral_v<T>) {
        std::optional<T> n = wholeNumber<T>(v);
        if (!n) rd.fail(key, "expected a whole number");
        return *n;
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!v.is_string()) rd.fail(key, "expected a string");
        return v.get<std::string>();
    } else if constexpr (IsOptional<T>::value) {
        using U = typename T::value_type;
        return T{decodeValue<U>(v, key, fallback ? *fallback : U{}, rd)};
    } else if constexpr (IsVector<T>::value) {
        return rd.template list<T>(v, key);
    } else if constexpr (std::is_enum_v<T>) {
        return rd.template enumeration<T>(v, key, fallback);
    } else if constexpr (HasToString<T>) {
        if (!v.is_string()) rd.fail(key, "expected a string");
        auto parsed = T::fromString(v.template get_ref<const std::string&>());
        if (!parsed) rd.fail(key, "not a valid UUID");
        return *parsed;
    } else {
        return rd.template record<T>(v, key);
    }
}

// Reads every row of the table into `record`. A missing or null key takes the row's
// default, unless the row (or a strict reader) requires it; a value of the wrong kind
// fails with the key. Clamps run after reading.
template <class R, class Reader, class... F>
void readFields(const Json& j, R& record, const Table<F...>& t, const Reader& rd) {
    if (!j.is_object()) rd.fail("", "expected an object");
    t.each([&](const auto& f) {
        using T = typename std::decay_t<decltype(f)>::Value;
        T& out = record.*(f.member);
        auto it = j.find(f.key);
        // A strict reader takes null as a value of the wrong kind for a plain field.
        const bool absent =
            it == j.end() || (it->is_null() && (IsOptional<T>::value || !rd.strict || f.absentAllowed));
        if (absent) {
            const bool mayBeAbsent =
                f.absentAllowed || (IsOptional<T>::value ? !f.required : !(f.required || rd.strict));
            if (!mayBeAbsent) rd.fail(f.key, "missing key");
            out = f.fallback;
        } else {
            out = decodeValue<T>(*it, f.key, f.fallback, rd);
        }
        if (f.clamp) out = f.clamp(out);
    });
}

}  // namespace tavlen::coding
