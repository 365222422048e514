#include "platform/text/CanonicalEquivalence.h"

#include "platform/text/CanonicalTables.h"
#include "platform/text/Utf8.h"

#include <algorithm>
#include <cstdint>

namespace platform::text {

namespace {

constexpr char32_t kMalformed = 0x110000;

// Hangul syllables decompose by rule rather than by table.
constexpr char32_t kSyllableBase = 0xAC00, kLeadBase = 0x1100, kVowelBase = 0x1161, kTrailBase = 0x11A7;
constexpr char32_t kVowelCount = 21, kTrailCount = 28, kSyllableCount = 11172;

bool isAscii(std::string_view text) noexcept {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The code point at `i` (advancing i), or kMalformed + byte for a byte that does not start a
// well-formed sequence, so that two texts with different bad bytes never compare equal.
char32_t next(std::string_view s, std::size_t& i) noexcept {
    const utf8::Decoded d = utf8::decode(s, i);
    if (d.valid) {
        i += d.length;
        return d.scalar;
    }
    return kMalformed + static_cast<unsigned char>(s[i++]);
}

unsigned combiningClass(char32_t cp) noexcept {
    const canonical::CombiningRange* first = canonical::combiningClasses;
    const canonical::CombiningRange* last = first + canonical::combiningClassCount;
    const auto* found = std::upper_bound(first, last, cp, [](char32_t c, const canonical::CombiningRange& r) {
        return c < r.first;
    });
    if (found == first) return 0;
    --found;
    return cp <= found->last ? found->combiningClass : 0;
}

void appendDecomposed(std::u32string& out, char32_t cp) {
    if (cp >= kSyllableBase && cp < kSyllableBase + kSyllableCount) {
        const char32_t index = cp - kSyllableBase;
        out.push_back(kLeadBase + index / (kVowelCount * kTrailCount));
        out.push_back(kVowelBase + (index % (kVowelCount * kTrailCount)) / kTrailCount);
        if (index % kTrailCount != 0) out.push_back(kTrailBase + index % kTrailCount);
        return;
    }
    const canonical::Decomposition* first = canonical::decompositions;
    const canonical::Decomposition* last = first + canonical::decompositionCount;
    const auto* found = std::lower_bound(first, last, cp, [](const canonical::Decomposition& d, char32_t c) {
        return d.codePoint < c;
    });
    if (found != last && found->codePoint == cp)
        out.append(canonical::decompositionData + found->offset, found->length);
    else
        out.push_back(cp);
}

// FNV-1a over code points; ASCII bytes feed the same values as their code points.
constexpr std::uint64_t kOffset = 14695981039346656037ULL, kPrime = 1099511628211ULL;

}  // namespace

std::u32string canonicalDecomposition(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) appendDecomposed(out, next(utf8, i));
    // Canonical ordering: each run of combining marks sorted by class, stably.
    for (std::size_t start = 0; start < out.size();) {
        if (combiningClass(out[start]) == 0) {
            ++start;
            continue;
        }
        std::size_t end = start;
        while (end < out.size() && combiningClass(out[end]) != 0) ++end;
        std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(start), out.begin() + static_cast<std::ptrdiff_t>(end),
                         [](char32_t a, char32_t b) { return combiningClass(a) < combiningClass(b); });
        start = end;
    }
    return out;
}

bool canonicallyEquivalent(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // ASCII text is its own decomposition, and unequal ASCII texts stay unequal.
    if (isAscii(a) && isAscii(b)) return false;
    return canonicalDecomposition(a) == canonicalDecomposition(b);
}

std::size_t canonicalHash(std::string_view utf8) noexcept {
    std::uint64_t hash = kOffset;
    const auto feed = [&](char32_t unit) {
        hash ^= unit;
        hash *= kPrime;
    };
    if (isAscii(utf8)) {
        for (char c : utf8) feed(static_cast<unsigned char>(c));
        return static_cast<std::size_t>(hash);
    }
    for (char32_t unit : canonicalDecomposition(utf8)) feed(unit);
    return static_cast<std::size_t>(hash);
}

}  // namespace platform::text
