#pragma once
// The hash and the random generator that make a sound effect's name and its take repeatable.
#include <cstdint>
#include <string_view>

namespace tavlen {

// 64-bit FNV-1a over the bytes of `text`.
constexpr std::uint64_t fnv1a64(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// SplitMix64. One generator serves one rendering; the order of draws is part of each recipe.
class SFXRandom {
public:
    explicit constexpr SFXRandom(std::uint64_t seed) : state_(seed) {}

    constexpr std::uint64_t next() {
        state_ += 0x9e3779b97f4a7c15ULL;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // [0, 1) with 53 bits.
    constexpr double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
    // [-1, 1).
    constexpr double bipolar() { return 2.0 * unit() - 1.0; }
    // A factor within 1 ± amount.
    constexpr double jitter(double amount) { return 1.0 + amount * bipolar(); }

    constexpr std::uint64_t state() const { return state_; }

private:
    std::uint64_t state_;
};

}  // namespace tavlen
