/*
 * Turns file bytes into UTF-8 text through a fixed chain of attempts. A byte-order mark settles
 * the encoding: if the rest does not fit it, the result is nothing and no later attempt is made.
 * The view overload holds the whole chain; the rvalue overload answers the UTF-8 cases in the
 * caller's buffer and passes the rest on.
 */
#include "core/subtitles/TextDecoding.h"

#include <algorithm>

#include "platform/text/Encodings.h"

namespace tavlen::TextDecoding {
namespace {

bool startsWith(std::string_view bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() && bytes.substr(0, prefix.size()) == prefix;
}

enum class Guess { none, littleEndian, bigEndian };

// UTF-16 without a mark shows up as zero bytes on one side of each pair.
Guess guessUtf16(std::string_view bytes) {
    std::size_t n = std::min<std::size_t>(bytes.size(), 8192);
    // An odd byte count cannot be whole UTF-16 units.
    if (n < 2 || bytes.size() % 2 != 0) return Guess::none;
    std::size_t zOdd = 0, zEven = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (bytes[i] != '\0') continue;
        if (i % 2) ++zOdd;
        else ++zEven;
    }
    std::size_t half = n / 2;
    // Zeros must fill a fifth of the pairs on one side and be four times as many as on the other.
    // For n = 100, half is 50: ten odd zeros pass with at most two even ones.
    if (zOdd * 5 >= half && zOdd >= 4 * zEven) return Guess::littleEndian;
    if (zEven * 5 >= half && zEven >= 4 * zOdd) return Guess::bigEndian;
    return Guess::none;
}

}  // namespace

std::optional<std::string> decode(std::string_view bytes) {
    using platform::text::decodeStrict;
    using platform::text::isValidUtf8;

    if (startsWith(bytes, "\xEF\xBB\xBF")) {
        auto rest = bytes.substr(3);
        if (!isValidUtf8(rest)) return std::nullopt;
        return std::string(rest);
    }
    if (startsWith(bytes, "\xFF\xFE")) return decodeStrict(bytes.substr(2), "UTF-16LE");
    if (startsWith(bytes, "\xFE\xFF")) return decodeStrict(bytes.substr(2), "UTF-16BE");
    if (isValidUtf8(bytes)) return std::string(bytes);
    switch (guessUtf16(bytes)) {
        case Guess::littleEndian:
            // A wrong guess is not final: if strict decoding fails, GBK is still tried.
            if (auto text = decodeStrict(bytes, "UTF-16LE")) return text;
            break;
        case Guess::bigEndian:
            if (auto text = decodeStrict(bytes, "UTF-16BE")) return text;
            break;
        case Guess::none: break;
    }
    return decodeStrict(bytes, "GBK");
}

std::optional<std::string> decode(std::string&& bytes) {
    using platform::text::isValidUtf8;
    if (startsWith(bytes, "\xEF\xBB\xBF")) {
        if (!isValidUtf8(std::string_view(bytes).substr(3))) return std::nullopt;
        bytes.erase(0, 3);
        return std::move(bytes);
    }
    if (!startsWith(bytes, "\xFF\xFE") && !startsWith(bytes, "\xFE\xFF") && isValidUtf8(bytes))
        return std::move(bytes);
    return decode(std::string_view(bytes));
}

}  // namespace tavlen::TextDecoding
