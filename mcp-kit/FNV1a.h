#pragma once
// 64-bit FNV-1a, the hash behind the catalogue fingerprint and the fallback socket name.

#include <cstdint>
#include <string_view>

namespace mcpkit {

constexpr std::uint64_t fnv1a64(std::string_view bytes) noexcept {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : bytes) {
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

}  // namespace mcpkit
