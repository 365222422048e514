#include "core/coding/CreditText.h"

#include <array>
#include <charconv>
#include <cmath>

namespace tavlen {

std::string formatCredits(double credits) {
    // Without the locale: the AI reads these numbers back, and a German locale writes "1,5".
    if (std::isnan(credits)) return "nan";
    if (std::isinf(credits)) return credits > 0 ? "inf" : "-inf";
    if (credits == 0) return "0";  // minus zero too
    std::array<char, 400> text{};
    const bool whole = credits == std::floor(credits);
    const auto end = std::to_chars(text.data(), text.data() + text.size(), credits, std::chars_format::fixed, whole ? 0 : 1);
    return std::string(text.data(), end.ptr);
}

}  // namespace tavlen
