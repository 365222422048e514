#pragma once
// The readers of a library manifest's values: a value of another JSON type counts as missing,
// and a number serves as an integer when it is integral.
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavlen::AudioLibraryJSON {

inline const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A string of at most `mostBytes`; a longer one counts as missing.
inline std::optional<std::string_view> string(const nlohmann::json& object, std::string_view key,
                                              std::size_t mostBytes) {
    const nlohmann::json* v = member(object, key);
    if (!v || !v->is_string()) return std::nullopt;
    const auto& s = v->get_ref<const std::string&>();
    if (s.size() > mostBytes) return std::nullopt;
    return std::string_view(s);
}

inline std::optional<std::int64_t> integer(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* v = member(object, key);
    if (!v) return std::nullopt;
    if (v->is_number_integer()) return v->get<std::int64_t>();
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v->is_number_float()) {
        const double d = v->get<double>();
        // 2^63 itself is out of range; every double below it converts exactly.
        if (!std::isfinite(d) || d != std::floor(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// Any finite number; infinities (a literal beyond the double range) count as missing.
inline std::optional<double> number(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* v = member(object, key);
    if (!v || !v->is_number()) return std::nullopt;
    const double d = v->get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

inline std::optional<bool> boolean(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* v = member(object, key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

}  // namespace tavlen::AudioLibraryJSON
