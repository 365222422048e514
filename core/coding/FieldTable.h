#pragma once
// One table per saved record. Each row names a JSON key, the member that holds it, the
// value an absent key reads as (which is also what a non-finite number is repaired to),
// when the key is written, whether reading requires it, and an optional clamp applied
// after reading. Writing, reading, hashing and the repair of non-finite numbers all walk
// the same rows, so adding a field to a saved record touches one line.
//
// Rows whose saved form depends on the rest of the record (a default that follows the
// record's kind, a key written only for some kinds) carry a function of the record; such
// a default is worked out once every other row has been read, so it may depend on rows
// that come later in the saved order.
//
// This header is standard-only: tables and the repair and hashing walks can be used from
// anywhere. The JSON side lives in FieldTableJson.h, which only .cpp files include.
#include "core/coding/TimeLimit.h"

#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace tavlen::coding {

// When a row is written.
enum class Write {
    always,
    whenSet,         // an optional that holds a value
    whenPositive,    // a number greater than 0
    whenNotDefault,  // a value other than the row's default
    whenTrue,        // a flag that is on
    whenNotEmpty,    // a list (or optional list) that holds something
};

template <class R, class T>
struct Field {
    using Record = R;
    using Value = T;

    const char* key;
    T R::*member;
    T fallback{};
    Write write = Write::always;
    bool required = false;
    bool absentAllowed = false;  // may be missing even for a strict reader
    T (*clamp)(T) = nullptr;
    T (*fallbackFor)(const R&) = nullptr;      // a default that depends on the record
    bool (*writtenIf)(const R&) = nullptr;     // written only when this holds (and `write` agrees)
    bool cutsFractions = false;                // a whole number read leniently, see below
    bool rangeDefaults = false;                // a whole number past the type's range is the default
    // A text kept in another form in the file (Base64 bytes, say): `toText` gives the
    // saved text, `fromText` reads it back or gives nothing for text not in that form.
    std::string (*toText)(std::string_view) = nullptr;
    std::optional<std::string> (*fromText)(std::string_view) = nullptr;
    const char* textForm = nullptr;            // names the form in a read error

    // Builders for the less common columns, so table rows stay one line each.
    Field writtenWhen(Write w) const {
        Field f = *this;
        f.write = w;
        return f;
    }
    Field requiredKey() const {
        Field f = *this;
        f.required = true;
        return f;
    }
    Field mayBeAbsent() const {
        Field f = *this;
        f.absentAllowed = true;
        return f;
    }
    Field clampedBy(T (*fn)(T)) const {
        Field f = *this;
        f.clamp = fn;
        return f;
    }
    // A time in seconds: read within the one time limit of TimeLimit.h, so a saved 1e308
    // can't make an end or a frame count infinite.
    Field seconds() const {
        static_assert(std::is_same_v<T, double> || std::is_same_v<T, std::optional<double>>,
                      "a time in seconds is a double or an optional double");
        Field f = *this;
        if constexpr (std::is_same_v<T, double>) f.clamp = TimeLimit::clamped;
        else f.clamp = TimeLimit::clampedOptional;
        return f;
    }
    Field defaultFrom(T (*fn)(const R&)) const {
        Field f = *this;
        f.fallbackFor = fn;
        return f;
    }
    Field writtenOnlyIf(bool (*fn)(const R&)) const {
        Field f = *this;
        f.writtenIf = fn;
        return f;
    }
    // Older files hold fractions and out-of-range numbers here: a fraction is cut toward
    // zero and a number outside the type's range (or not finite) reads as the default.
    Field fractionsCut() const {
        Field f = *this;
        f.cutsFractions = true;
        return f;
    }
    // A whole number past the type's range (a damaged 1e308) reads as the default, where a
    // fraction still fails.
    Field outOfRangeDefault() const {
        Field f = *this;
        f.rangeDefaults = true;
        return f;
    }
    Field savedAsText(const char* form, std::string (*to)(std::string_view),
                      std::optional<std::string> (*from)(std::string_view)) const {
        Field f = *this;
        f.textForm = form;
        f.toText = to;
        f.fromText = from;
        return f;
    }

    // The default for this row of `record`.
    T fallbackOf(const R& record) const { return fallbackFor ? fallbackFor(record) : fallback; }
};

template <class R, class T>
Field<R, T> field(const char* key, T R::*member, T fallback = T{}) {
    return Field<R, T>{key, member, std::move(fallback)};
}

template <class... F>
struct Table {
    std::tuple<F...> rows;

    template <class Fn>
    void each(Fn&& fn) const {
        std::apply([&](const auto&... f) { (fn(f), ...); }, rows);
    }

    // The record a document with every key removed reads as: every row at its default,
    // everything not in the table as the type's own default.
    template <class R>
    R defaults() const {
        R r{};
        each([&](const auto& f) {
            if (!f.fallbackFor) r.*(f.member) = f.fallback;
        });
        each([&](const auto& f) {
            if (f.fallbackFor) r.*(f.member) = f.fallbackFor(r);
        });
        return r;
    }
};

template <class... F>
Table<F...> table(F... rows) {
    return Table<F...>{std::tuple<F...>{std::move(rows)...}};
}

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
// Other types that read like an optional and are written through edit() (values shared
// copy-on-write) mark themselves with an OptionalLike member type.
template <class T>
    requires requires { typename T::OptionalLike; }
struct IsOptional<T> : std::true_type {};
// Values shared copy-on-write that are saved, hashed and repaired as the plain value they
// hold mark themselves with a SharedValueOf member type.
template <class T>
concept IsSharedValue = requires { typename T::SharedValueOf; };
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

// A record type that offers its own repair (found by argument-dependent lookup).
template <class T>
concept Repairable = requires(T& v) {
    { repairNonFinite(v) } -> std::same_as<bool>;
};

template <class T>
bool hasNonFiniteValue(const T& v);

// Puts `fallback` in place of a number that is not finite; walks into optionals, lists
// and records that have their own repair. Gives whether anything changed.
template <class T>
bool repairValue(T& v, const T& fallback) {
    if constexpr (IsSharedValue<T>) {
        // Unshared only when it needs the repair.
        if (!hasNonFiniteValue(v.get())) return false;
        return repairValue(v.edit(), fallback.get());
    } else if constexpr (std::is_floating_point_v<T>) {
        if (std::isfinite(v)) return false;
        v = std::isfinite(fallback) ? fallback : T{};
        return true;
    } else if constexpr (IsOptional<T>::value) {
        using U = typename T::value_type;
        if (!v) return false;
        if constexpr (std::is_floating_point_v<U>) {
            if (std::isfinite(*v)) return false;
            v = fallback;
            return true;
        } else if constexpr (requires { v.edit(); }) {
            // A shared value is unshared only when it needs the repair.
            if (!hasNonFiniteValue(*v)) return false;
            return repairValue(v.edit(), fallback ? *fallback : U{});
        } else {
            return repairValue(*v, fallback ? *fallback : U{});
        }
    } else if constexpr (IsVector<T>::value) {
        using U = typename T::value_type;
        bool changed = false;
        if constexpr (std::is_floating_point_v<U>) {
            for (U& e : v) changed |= repairValue(e, U{});
        } else if constexpr (Repairable<U>) {
            for (U& e : v) changed |= repairNonFinite(e);
        }
        return changed;
    } else if constexpr (Repairable<T>) {
        return repairNonFinite(v);
    } else {
        (void)v;
        (void)fallback;
        return false;
    }
}

// A record type that can tell whether it holds a number that is not finite.
template <class T>
concept Checkable = requires(const T& v) {
    { hasNonFinite(v) } -> std::same_as<bool>;
};

// A number that is not finite, found without changing anything; walks like repairValue.
template <class T>
bool hasNonFiniteValue(const T& v) {
    if constexpr (IsSharedValue<T>) {
        return hasNonFiniteValue(v.get());
    } else if constexpr (std::is_floating_point_v<T>) {
        return !std::isfinite(v);
    } else if constexpr (IsOptional<T>::value) {
        return v && hasNonFiniteValue(*v);
    } else if constexpr (IsVector<T>::value) {
        for (const auto& e : v)
            if (hasNonFiniteValue(e)) return true;
        return false;
    } else if constexpr (Checkable<T>) {
        return hasNonFinite(v);
    } else if constexpr (Repairable<T>) {
        // A record without its own check: try the repair on a copy.
        T copy = v;
        return repairNonFinite(copy);
    } else {
        return false;
    }
}

template <class R, class... F>
bool repairFields(R& record, const Table<F...>& t) {
    bool changed = false;
    t.each([&](const auto& f) {
        using T = typename std::decay_t<decltype(f)>::Value;
        auto& v = record.*(f.member);
        if (f.fallbackFor && hasNonFiniteValue<T>(v))
            changed |= repairValue(v, f.fallbackFor(record));
        else
            changed |= repairValue(v, f.fallback);
    });
    return changed;
}

template <class R, class... F>
bool hasNonFiniteFields(const R& record, const Table<F...>& t) {
    bool found = false;
    t.each([&](const auto& f) { found = found || hasNonFiniteValue(record.*(f.member)); });
    return found;
}

inline void hashMix(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

// Feeds one value: -0 like 0, an optional as 0 or 1 and its value, a list as its count
// and its elements, anything else through std::hash.
template <class T>
void hashValue(std::size_t& seed, const T& v) {
    if constexpr (IsSharedValue<T>) {
        hashValue(seed, v.get());
    } else if constexpr (std::is_floating_point_v<T>) {
        hashMix(seed, std::hash<T>{}(v == 0 ? T{} : v));
    } else if constexpr (std::is_enum_v<T>) {
        hashMix(seed, std::hash<std::underlying_type_t<T>>{}(static_cast<std::underlying_type_t<T>>(v)));
    } else if constexpr (IsOptional<T>::value) {
        hashMix(seed, v ? 1u : 0u);
        if (v) hashValue(seed, *v);
    } else if constexpr (IsVector<T>::value) {
        hashMix(seed, v.size());
        for (const auto& e : v) hashValue(seed, e);
    } else {
        hashMix(seed, std::hash<T>{}(v));
    }
}

template <class R, class... F>
std::size_t hashFields(const R& record, const Table<F...>& t, std::size_t seed = 0) {
    t.each([&](const auto& f) { hashValue(seed, record.*(f.member)); });
    return seed;
}

}  // namespace tavlen::coding
