/*
 * Makes, parses and prints 16-byte identifiers. The bytes are held in the order they are printed,
 * and both text forms come from toString(), so what it writes fromString() reads back to the same
 * value.
 */
#include "platform/system/Uuid.h"

#include <mutex>
#include <random>

namespace platform {

Uuid Uuid::random() {
    // One seeded engine per thread: random_device may be slow to read on every call.
    thread_local std::mt19937_64 engine{[] {
        std::random_device rd;
        std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
        return std::mt19937_64(seq);
    }()};
    Uuid u;
    std::uint64_t a = engine(), b = engine();
    for (int i = 0; i < 8; ++i) {
        u.bytes_[i] = static_cast<std::uint8_t>(a >> (i * 8));
        u.bytes_[8 + i] = static_cast<std::uint8_t>(b >> (i * 8));
    }
    // Byte 6 carries version 4 in its high half and byte 8 the variant in its top two bits: 0xF7
    // in byte 8 becomes 0xB7. The other 122 bits stay random.
    u.bytes_[6] = static_cast<std::uint8_t>((u.bytes_[6] & 0x0F) | 0x40);
    u.bytes_[8] = static_cast<std::uint8_t>((u.bytes_[8] & 0x3F) | 0x80);
    return u;
}

static int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<Uuid> Uuid::fromString(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    Uuid u;
    int byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        // text[i + 1] is in range: each group between dashes has an even length, so the last pair
        // is at 34 and 35.
        int hi = hexValue(text[i]), lo = hexValue(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        u.bytes_[byte++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    return u;
}

std::string Uuid::toString() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // Bytes 4, 6, 8 and 10 each begin a new group, which puts the dashes at positions 8, 13,
        // 18 and 23.
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(digits[bytes_[i] >> 4]);
        out.push_back(digits[bytes_[i] & 0x0F]);
    }
    return out;
}

std::string Uuid::toLowerString() const {
    std::string out = toString();
    for (char& c : out)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool Uuid::isNil() const {
    for (auto b : bytes_)
        if (b != 0) return false;
    return true;
}

}  // namespace platform
