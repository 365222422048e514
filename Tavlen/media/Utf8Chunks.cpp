/*
 * Decodes UTF-8 that arrives in chunks cut at arbitrary bytes. validPrefix() measures how much is
 * complete, and decode() holds back a character split at the end in carry_ until the next call.
 */
#include "Tavlen/media/Utf8Chunks.h"

namespace tavlen {

// Returns where the first unfinished or invalid sequence starts; incompleteTail tells the two
// apart.
std::size_t Utf8Chunks::validPrefix(std::string_view s, bool& incompleteTail) {
    incompleteTail = false;
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        std::size_t len;
        // The narrower ranges below shut out overlong forms (E0, F0), surrogates (ED) and values
        // above U+10FFFF (F4).
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (b < 0x80) { ++i; continue; }
        if (b >= 0xC2 && b <= 0xDF) len = 2;
        else if (b >= 0xE0 && b <= 0xEF) { len = 3; if (b == 0xE0) lo = 0xA0; if (b == 0xED) hi = 0x9F; }
        else if (b >= 0xF0 && b <= 0xF4) { len = 4; if (b == 0xF0) lo = 0x90; if (b == 0xF4) hi = 0x8F; }
        else return i;
        for (std::size_t k = 1; k < len; ++k) {
            if (i + k >= s.size()) {
                incompleteTail = true;
                return i;
            }
            auto c = static_cast<unsigned char>(s[i + k]);
            if (k == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) return i;
        }
        i += len;
    }
    return i;
}

// The bytes E2 82 give an empty string and are carried; AC in the next call completes the euro
// sign. Malformed input gives nullopt and leaves the carry empty.
std::optional<std::string> Utf8Chunks::decode(std::string_view bytes) {
    std::string data = carry_ + std::string(bytes);
    carry_.clear();
    bool incomplete = false;
    std::size_t valid = validPrefix(data, incomplete);
    if (valid == data.size()) return data;
    if (incomplete) {
        carry_ = data.substr(valid);
        data.resize(valid);
        return data;
    }
    return std::nullopt;
}

}  // namespace tavlen
