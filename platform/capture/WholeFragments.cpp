/*
 * Finds how much of a fragmented movie is intact by hopping from one top-level box header to the
 * next, without reading the contents, and cuts the file there. With an ftyp of 32 bytes, a moov of
 * 968, a moof of 200 and then a torn mdat, the walk reaches 1200 but the file is cut to 1000.
 */
#include "platform/capture/WholeFragments.h"

#include <array>
#include <cstdio>
#include <memory>
#include <system_error>

#include <sys/types.h>

namespace platform::capture {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::uint64_t bigEndian(const unsigned char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

bool printable(const unsigned char* type) {
    for (int i = 0; i < 4; ++i)
        if (type[i] < 0x20 || type[i] > 0x7e) return false;
    return true;
}

}  // namespace

std::optional<std::uintmax_t> wholeFragmentsEnd(const std::filesystem::path& file) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error) return std::nullopt;
    std::unique_ptr<std::FILE, FileCloser> in(std::fopen(file.c_str(), "rb"));
    if (!in) return std::nullopt;
    std::uintmax_t at = 0;
    std::uintmax_t whole = 0;
    while (size - at >= 8) {
        std::array<unsigned char, 16> head{};
        if (::fseeko(in.get(), static_cast<off_t>(at), SEEK_SET) != 0 || std::fread(head.data(), 1, 8, in.get()) != 8) break;
        std::uint64_t boxSize = bigEndian(head.data(), 4);
        // A type that is not four printable ASCII characters means the walk has left the box
        // structure, so it ends at the last whole box.
        if (!printable(head.data() + 4)) break;
        if (boxSize == 1) {  // a 64-bit size follows the type
            if (size - at < 16 || std::fread(head.data() + 8, 1, 8, in.get()) != 8) break;
            boxSize = bigEndian(head.data() + 8, 8);
            // The 64-bit size counts its own 16-byte header, so a smaller value cannot be real.
            if (boxSize < 16) break;
        } else if (boxSize < 8) {
            break;  // 0 runs to the end of the file: a box whose writer never came back to size it
        }
        // Compared with the remaining bytes, because at + boxSize could overflow on a damaged
        // 64-bit size.
        if (boxSize > size - at) break;  // torn
        at += boxSize;
        // A moof is whole only with the media data that follows it.
        const bool moof = head[4] == 'm' && head[5] == 'o' && head[6] == 'o' && head[7] == 'f';
        if (!moof) whole = at;
    }
    return whole;
}

bool trimToWholeFragments(const std::filesystem::path& file) {
    const auto end = wholeFragmentsEnd(file);
    if (!end) return false;
    std::error_code error;
    if (*end == std::filesystem::file_size(file, error) && !error) return true;
    std::filesystem::resize_file(file, *end, error);
    return !error;
}

}  // namespace platform::capture
