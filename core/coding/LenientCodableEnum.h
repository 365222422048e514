#pragma once
// The rule for saved enumerations that must not make a document unreadable: a case is
// saved as its string, and a stored string that names no case reads as the enumeration's
// fallback case instead of failing. A value that is not a string still fails.
//
// An enumeration adopts the rule by specialising LenientCodableEnum with
//     static constexpr E fallbackCase;                              // stands in for unknown strings
//     static std::optional<E> fromRawValue(std::string_view);       // exact, case-sensitive
// beside a rawValue(E) found by argument-dependent lookup. The reading and writing below
// are the only ones: an adopter writes neither itself. Standard-only; the JSON side is
// LenientCodableEnumJson.h.
#include <concepts>
#include <optional>
#include <string_view>

namespace tavlen::coding {

template <class E>
struct LenientCodableEnum;

template <class E>
concept AdoptsLenientCodableEnum = std::is_enum_v<E> && requires(std::string_view s, E e) {
    { LenientCodableEnum<E>::fallbackCase } -> std::convertible_to<E>;
    { LenientCodableEnum<E>::fromRawValue(s) } -> std::same_as<std::optional<E>>;
    { rawValue(e) } -> std::convertible_to<std::string_view>;
};

// The case a stored string stands for: the case whose string it is exactly (no trimming,
// no case folding), otherwise the fallback. Never fails.
template <AdoptsLenientCodableEnum E>
E lenientCase(std::string_view stored) {
    if (std::optional<E> e = LenientCodableEnum<E>::fromRawValue(stored)) return *e;
    return LenientCodableEnum<E>::fallbackCase;
}

}  // namespace tavlen::coding
