#pragma once
// Runs of plain string text for the JSON reader and writer, found eight bytes at a time with
// portable word arithmetic (right in either byte order). A run ends at a control, the quote,
// the backslash or any byte of a multi-byte UTF-8 sequence (each sequence is checked before it
// is copied). Text is written through a raw pointer. For JSONValue.cpp alone.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace mcpkit::jsontext {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Eight bytes with the first one in the lowest bits, whatever the byte order of the machine.
inline std::uint64_t loadWord(const char* p) noexcept {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t swapped = 0;
        for (int k = 0; k < 8; ++k) swapped |= ((word >> (8 * k)) & 0xFF) << (8 * (7 - k));
        word = swapped;
    }
    return word;
}

// The high bit set in each byte of the word that ends a run. Borrows can mark bytes after the
// first such byte too, never one before it: only the lowest mark is used.
inline std::uint64_t runEnds(std::uint64_t word) noexcept {
    const auto zeroBytes = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighBits; };
    return zeroBytes(word ^ (kOnes * '"')) | zeroBytes(word ^ (kOnes * '\\')) |
           ((word - kOnes * 0x20) & ~word & kHighBits) | (word & kHighBits);
}

// The high bit set in exactly the bytes of the word that end a run (no borrows between bytes).
inline std::uint64_t exactRunEnds(std::uint64_t word) noexcept {
    constexpr std::uint64_t kLow7 = ~kHighBits;
    const auto zeroBytes = [](std::uint64_t v) { return ~(((v & kLow7) + kLow7) | v) & kHighBits; };
    const std::uint64_t controls = ~(((word & kLow7) + kOnes * (0x80 - 0x20)) | word) & kHighBits;
    return zeroBytes(word ^ (kOnes * '"')) | zeroBytes(word ^ (kOnes * '\\')) | controls | (word & kHighBits);
}

// The count < 8 bytes at p as a word like loadWord's, the bytes past them a plain letter;
// nothing past p + count is read. Short texts (most keys) and the ends of texts take this
// instead of a loop over bytes, whose exit is hard to predict.
[[gnu::always_inline]] inline std::uint64_t loadShortWord(const char* p, std::size_t count) noexcept {
    std::uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Two loads that overlap in the middle cover every count from 2 to 7.
        if (count >= 4) {
            std::uint32_t low, high;
            std::memcpy(&low, p, 4);
            std::memcpy(&high, p + count - 4, 4);
            word = low | (static_cast<std::uint64_t>(high) << (8 * (count - 4)));
        } else if (count >= 2) {
            std::uint16_t low, high;
            std::memcpy(&low, p, 2);
            std::memcpy(&high, p + count - 2, 2);
            word = low | (static_cast<std::uint64_t>(high) << (8 * (count - 2)));
        } else if (count == 1) {
            word = static_cast<unsigned char>(*p);
        }
    } else {
        for (std::size_t k = 0; k < count; ++k)
            word |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[k])) << (8 * k);
    }
    return word | (kOnes * 'a' & ~((std::uint64_t{1} << (8 * count)) - 1));
}

// Stores a word like loadWord's as the eight bytes it was read from.
inline void storeWord(char* to, std::uint64_t word) noexcept {
    if constexpr (std::endian::native == std::endian::big)
        for (int k = 0; k < 8; ++k) to[k] = static_cast<char>(word >> (8 * k));
    else
        std::memcpy(to, &word, 8);
}

// Length of the plain run in a word whose byte `count` on are plain.
inline std::size_t plainBytes(std::uint64_t word, std::size_t count) noexcept {
    const std::uint64_t marks = runEnds(word);
    return marks == 0 ? count : static_cast<std::size_t>(std::countr_zero(marks) / 8);
}

// Length of the plain run at the start of [p, end).
inline std::size_t plainRunLength(const char* p, const char* end) noexcept {
    const char* q = p;
    for (; end - q >= 8; q += 8)
        if (const std::uint64_t marks = runEnds(loadWord(q)); marks != 0)
            return static_cast<std::size_t>(q - p) + static_cast<std::size_t>(std::countr_zero(marks) / 8);
    const auto left = static_cast<std::size_t>(end - q);
    return static_cast<std::size_t>(q - p) + (left == 0 ? 0 : plainBytes(loadShortWord(q, left), left));
}

// Longest stretch of a string handled between two checks of the room left for its output.
constexpr std::size_t kPiece = 4096;

// Text built through a raw pointer that its writer keeps in a local variable (a pointer kept
// in memory is reloaded after every store of a char, which may alias it). The writer makes
// room before each piece, so that the piece itself is plain stores. The bytes live in a block
// from malloc that realloc grows geometrically, never filled beforehand and often not copied;
// the result is a string of their exact size.
class Output {
public:
    explicit Output(std::size_t capacity) {
        // The block the last text of this thread was written in, when it is there: a long text
        // is written again and again (a tool's answer on its way out), and a block of our own
        // would be faulted in and cleared each time.
        Block& spare = spareBlock();
        if (spare.data != nullptr) {
            data_ = spare.data;
            capacity_ = spare.capacity;
            spare = Block{};
        }
        capacity = std::max<std::size_t>(capacity, 16);
        if (capacity_ < capacity) {
            std::free(data_);  // nothing in it is kept
            data_ = static_cast<char*>(std::malloc(capacity));
            capacity_ = data_ != nullptr ? capacity : 0;
            if (data_ == nullptr) throw std::bad_alloc();
        }
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output() {
        Block& spare = spareBlock();
        if (spare.data == nullptr && capacity_ <= kSpareBytes) {
            spare = Block{data_, capacity_};
        } else {
            std::free(data_);
        }
    }

    char* start() noexcept { return data_; }

    // `at` (a position in this text) with room for `bytes` more after it.
    char* room(char* at, std::size_t bytes) {
        return static_cast<std::size_t>(data_ + capacity_ - at) >= bytes ? at : grow(at, bytes);
    }

    // The text up to `at`, with room for one byte more (a line's end appended without copying).
    std::string take(const char* at) && {
        const auto size = static_cast<std::size_t>(at - data_);
        std::string text;
        text.reserve(size + 1);
        text.append(data_, size);
        return text;
    }

private:
    struct Block {
        char* data = nullptr;
        std::size_t capacity = 0;
    };
    struct SpareBlock : Block {
        ~SpareBlock() { std::free(data); }
    };
    // A thread keeps one block of at most this size between texts: room for an answer of most
    // of a megabyte.
    static constexpr std::size_t kSpareBytes = std::size_t{1} << 20;
    static Block& spareBlock() noexcept {
        thread_local SpareBlock spare;
        return spare;
    }

    [[gnu::noinline]] char* grow(char* at, std::size_t bytes) {
        const std::size_t used = static_cast<std::size_t>(at - data_);
        const std::size_t capacity = std::max(capacity_ * 2, used + bytes);
        char* data = static_cast<char*>(std::realloc(data_, capacity));
        if (data == nullptr) throw std::bad_alloc();
        data_ = data;
        capacity_ = capacity;
        return data_ + used;
    }

    char* data_ = nullptr;
    std::size_t capacity_ = 0;
};

// Copies the plain run at the start of [p, end) to `to`, leaves `p` at the end of the run
// and returns the end of the copy. Words are stored whole before they are looked at (what
// lies past the run is overwritten by the next piece), so `to` needs room for the run and
// 8 bytes more.
[[gnu::always_inline]] inline char* copyPlainRun(char* to, const char*& p, const char* end) noexcept {
    for (; end - p >= 8; p += 8, to += 8) {
        const std::uint64_t marks = runEnds(loadWord(p));
        std::memcpy(to, p, 8);
        if (marks != 0) {
            const auto kept = static_cast<std::size_t>(std::countr_zero(marks) / 8);
            p += kept;
            return to + kept;
        }
    }
    if (p == end) return to;
    const auto left = static_cast<std::size_t>(end - p);
    const std::uint64_t word = loadShortWord(p, left);
    storeWord(to, word);
    const std::size_t kept = plainBytes(word, left);
    p += kept;
    return to + kept;
}

// The end of the piece of [p, end) that is handled between two checks of room.
inline const char* pieceEnd(const char* p, const char* end) noexcept {
    return static_cast<std::size_t>(end - p) > kPiece ? p + kPiece : end;
}

}  // namespace mcpkit::jsontext
