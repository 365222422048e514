#pragma once
// The JSON side of field tables: writing a record's rows into an object and reading them
// back through a reader that knows the record family's rules (strict or lenient, how a
// key path is spelled, which error is thrown). Include from .cpp files only.
#include "core/coding/FieldTable.h"
#include "core/coding/ReadAdjustments.h"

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
    if constexpr (IsSharedValue<T>) {
        return encodeValue<typename T::SharedValueOf>(v.get(), fallback.get());
    } else if constexpr (std::is_floating_point_v<T>) {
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
    if constexpr (IsSharedValue<T>) return isWritten<typename T::SharedValueOf>(v.get(), fallback.get(), rule);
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

// The saved value of one row of `record`, or nothing when its rules leave it out. Absent
// optionals are never written as null.
template <class R, class Row>
std::optional<Json> rowValue(const R& record, const Row& f) {
    using T = typename Row::Value;
    const T& v = record.*(f.member);
    if constexpr (IsOptional<T>::value) {
        if (!v) return std::nullopt;
    }
    if (f.writtenIf && !f.writtenIf(record)) return std::nullopt;
    if (!isWritten(v, f.fallback, f.write)) return std::nullopt;
    if constexpr (std::is_same_v<T, std::string>) {
        if (f.toText) return Json(f.toText(v));
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
        if (f.toText) return Json(f.toText(*v));
    }
    if constexpr (std::is_floating_point_v<T>) {
        if (f.fallbackFor && !std::isfinite(v)) return encodeValue<T>(v, f.fallbackFor(record));
    }
    return encodeValue<T>(v, f.fallback);
}

// Adds every row that its rule writes to `out`, in table order.
template <class R, class... F>
void writeFields(const R& record, const Table<F...>& t, Json& out) {
    t.each([&](const auto& f) {
        if (auto v = rowValue(record, f)) out[f.key] = std::move(*v);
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
        if (auto v = rowValue(record, f)) rows.emplace_back(f.key, std::move(*v));
    });
    return out;
}

// A small record saved as an array of its rows' values in table order (a size as
// [width, height]); every row is written.
template <class R, class... F>
Json writeArray(const R& record, const Table<F...>& t) {
    Json out = Json::array();
    t.each([&](const auto& f) {
        using T = typename std::decay_t<decltype(f)>::Value;
        out.push_back(encodeValue<T>(record.*(f.member), f.fallback));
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
    if constexpr (IsSharedValue<T>) {
        return T(decodeValue<typename T::SharedValueOf>(v, key, fallback.get(), rd));
    } else if constexpr (std::is_same_v<T, bool>) {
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

// A whole number read leniently: a fraction is cut toward zero; a number out of the
// type's range or not finite is the default. Anything but a number fails.
template <class I, class Reader>
I cutWholeNumber(const Json& v, const char* key, I fallback, const Reader& rd) {
    if (!v.is_number()) rd.fail(key, "expected a number");
    if (auto n = wholeNumber<I>(v)) return *n;
    if (v.is_number_float()) {
        const double d = std::trunc(v.get<double>());
        if (std::isfinite(d) && d >= static_cast<double>(std::numeric_limits<I>::min()) &&
            d <= static_cast<double>(std::numeric_limits<I>::max()))
            return static_cast<I>(d);
    }
    return fallback;
}

// A whole-number type, or an optional of one, and the number type it holds.
template <class T>
struct IsWholeNumber : std::bool_constant<std::is_integral_v<T> && !std::is_same_v<T, bool>> {
    using type = T;
};
template <class T>
struct IsWholeNumber<std::optional<T>> : IsWholeNumber<T> {};

// Reads one present, non-null value of a row.
template <class R, class Row, class Reader>
typename Row::Value readRowValue(const Json& v, const Row& f, const Reader& rd) {
    using T = typename Row::Value;
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::optional<std::string>>) {
        if (f.fromText) {
            if (!v.is_string()) rd.fail(f.key, "expected a string");
            std::optional<std::string> text = f.fromText(v.template get_ref<const std::string&>());
            if (!text) rd.fail(f.key, std::string("expected ") + f.textForm);
            return T{std::move(*text)};
        }
    }
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        if (f.cutsFractions) return cutWholeNumber<T>(v, f.key, f.fallback, rd);
    }
    if constexpr (IsWholeNumber<T>::value) {
        if (f.rangeDefaults && v.is_number_float() && !wholeNumber<typename IsWholeNumber<T>::type>(v)) {
            const double d = v.template get<double>();
            if (std::isfinite(d) && d == std::trunc(d)) return f.fallback;
        }
    }
    return decodeValue<T>(v, f.key, f.fallback, rd);
}

// Tells a collecting ReadAdjustments of a saved number that reads as another.
template <class T>
void noteReadNumber(const char* key, const Json& saved, const T& read) {
    if constexpr (std::is_same_v<T, double> || std::is_same_v<T, std::optional<double>>) {
        if (!saved.is_number() || !ReadAdjustments::collecting()) return;
        const double now = [&] {
            if constexpr (std::is_same_v<T, double>) return read;
            else return read.value_or(std::numeric_limits<double>::quiet_NaN());
        }();
        ReadAdjustments::note(key, saved.template get<double>(), now);
    } else if constexpr (IsWholeNumber<T>::value) {
        // A whole number read leniently (a fraction cut, one past the range at its default).
        if (!saved.is_number() || !ReadAdjustments::collecting()) return;
        const double now = [&] {
            if constexpr (IsOptional<T>::value) return read ? static_cast<double>(*read) : std::numeric_limits<double>::quiet_NaN();
            else return static_cast<double>(read);
        }();
        ReadAdjustments::note(key, saved.template get<double>(), now);
    }
}

// Reads every row of the table into `record`. A missing or null key takes the row's
// default, unless the row (or a strict reader) requires it; a value of the wrong kind
// fails with the key. Defaults that depend on the record are set once the other rows are
// read. Clamps run after reading.
template <class R, class Reader, class... F>
void readFields(const Json& j, R& record, const Table<F...>& t, const Reader& rd) {
    if (!j.is_object()) rd.fail("", "expected an object");
    // Whether the row's key counts as absent; a strict reader takes null as a value of the
    // wrong kind for a plain field.
    auto absentRow = [&](const auto& f, typename Json::const_iterator it) {
        using T = typename std::decay_t<decltype(f)>::Value;
        return it == j.end() || (it->is_null() && (IsOptional<T>::value || !rd.strict || f.absentAllowed));
    };
    bool deferred = false;
    t.each([&](const auto& f) {
        using T = typename std::decay_t<decltype(f)>::Value;
        T& out = record.*(f.member);
        auto it = j.find(f.key);
        if (absentRow(f, it)) {
            const bool mayBeAbsent =
                f.absentAllowed || (IsOptional<T>::value ? !f.required : !(f.required || rd.strict));
            if (!mayBeAbsent) rd.fail(f.key, "missing key");
            if (f.fallbackFor) {
                deferred = true;
                return;
            }
            out = f.fallback;
            if (f.clamp) out = f.clamp(out);
        } else {
            out = readRowValue<R>(*it, f, rd);
            if (f.clamp) out = f.clamp(out);
            noteReadNumber(f.key, *it, out);
        }
    });
    if (!deferred) return;
    t.each([&](const auto& f) {
        if (!f.fallbackFor || !absentRow(f, j.find(f.key))) return;
        auto& out = record.*(f.member);
        out = f.fallbackFor(record);
        if (f.clamp) out = f.clamp(out);
    });
}

// Reads a record saved by writeArray: an array with one value per row.
template <class R, class Reader, class... F>
void readArray(const Json& j, R& record, const Table<F...>& t, const Reader& rd) {
    if (!j.is_array() || j.size() != sizeof...(F)) rd.fail("", "expected an array of " + std::to_string(sizeof...(F)) + " values");
    std::size_t i = 0;
    t.each([&](const auto& f) {
        using T = typename std::decay_t<decltype(f)>::Value;
        T& out = record.*(f.member);
        out = decodeValue<T>(j[i], f.key, f.fallback, rd);
        if (f.clamp) out = f.clamp(out);
        noteReadNumber(f.key, j[i++], out);
    });
}

}  // namespace tavlen::coding
