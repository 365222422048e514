/*
 * Folds values into a running seed, so a record's hash comes from passing one seed through its
 * fields in a fixed order. Containers mix in a presence flag or size, then their contents.
 */
#pragma once
// Field-by-field hashing for the subtitle value records.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace tavlen {

template <typename T>
void hashCombine(std::size_t& seed, const T& value) {
    seed ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

template <typename T>
void hashCombine(std::size_t& seed, const std::optional<T>& value) {
    hashCombine(seed, value.has_value());
    if (value) hashCombine(seed, *value);
}

template <typename T>
void hashCombine(std::size_t& seed, const std::vector<T>& values) {
    // The size goes in first, so elements moved between two neighbouring lists change what is
    // mixed.
    hashCombine(seed, values.size());
    for (const auto& v : values) hashCombine(seed, v);
}

template <typename K, typename V>
void hashCombine(std::size_t& seed, const std::map<K, V>& values) {
    hashCombine(seed, values.size());
    for (const auto& [k, v] : values) {
        hashCombine(seed, k);
        hashCombine(seed, v);
    }
}

}  // namespace tavlen
