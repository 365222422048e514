// Where a fragmented file's last whole piece ends, on box layouts as a refused write leaves them.
#include "platform/capture/WholeFragments.h"
#include "platform/capture/tests/RecordingJudges.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace capturetest {
namespace {

using platform::capture::trimToWholeFragments;
using platform::capture::wholeFragmentsEnd;

// A top-level box of `size` bytes in all (its header included), `type`, filled with zeros; a
// size of 0 or 1 is written as it is (to the end of the file; a 64-bit size follows).
std::string box(std::uint32_t size, const char* type, std::uint64_t large = 0) {
    std::string out;
    // The highest byte goes first, as box headers have it: 300 (0x12C) is written as 00 00 01 2C.
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(size >> shift & 0xFF);
    out += std::string(type, 4);
    // A size below 8 doesn't cover its own header and gets no body; without the test the unsigned
    // subtraction would wrap to a huge length.
    std::uint64_t body = size >= 8 ? size - 8 : 0;
    // The 64-bit size stretches the header to 16 bytes, so a `large` of 316 leaves a body of 300.
    if (size == 1) {
        for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>(large >> shift & 0xFF);
        body = large >= 16 ? large - 16 : 0;
    }
    return out + std::string(body, '\0');
}

TEST(WholeFragments, TheFileEndsAfterItsLastWholeFragment) {
    // The head is 124 bytes and a fragment 340, so two whole fragments end at 804.
    const std::string head = box(24, "ftyp") + box(100, "moov");
    const std::string fragment = box(40, "moof") + box(300, "mdat");
    struct Case {
        const char* what;
        std::string bytes;
        std::uintmax_t end;
    };
    // A fragment counts once both its moof and its mdat are whole. The torn media box has 200 of
    // its fragment's 340 bytes, the moof and 160 more, so the end falls back to 464. A torn head
    // keeps its 24-byte ftyp alone.
    const std::vector<Case> cases = {
        {"whole fragments", head + fragment + fragment, head.size() + 2 * fragment.size()},
        {"a torn media box", head + fragment + fragment.substr(0, 200), head.size() + fragment.size()},
        {"a fragment without its media", head + fragment + box(40, "moof"), head.size() + fragment.size()},
        {"a torn fragment header", head + fragment + fragment.substr(0, 20), head.size() + fragment.size()},
        {"a header cut in its size", head + fragment + std::string("\0\0", 2), head.size() + fragment.size()},
        {"only the header", head, head.size()},
        {"a torn header", head.substr(0, 60), 24},
        {"a 64-bit size", head + box(40, "moof") + box(1, "mdat", 316), head.size() + 40 + 316},
        {"a 64-bit size past the end", head + box(40, "moof") + box(1, "mdat", 316).substr(0, 100), head.size()},
        {"a box running to the end", head + box(40, "moof") + box(0, "mdat") + std::string(50, 'x'), head.size()},
        {"a size below a header", head + box(4, "free") + fragment, head.size()},
        {"bytes that are no box", head + std::string("\x00\x00\x00\x10\x01\x02\x03\x04", 8) + fragment, head.size()},
        {"an empty file", "", 0},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = folder.path() / "cut.mov";
        // The stream is a temporary, flushed and closed at the end of this statement, before the
        // file is read back.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_EQ(wholeFragmentsEnd(file), std::optional<std::uintmax_t>(c.end));
        EXPECT_TRUE(trimToWholeFragments(file));
        EXPECT_EQ(fs::file_size(file), c.end);
        EXPECT_TRUE(trimToWholeFragments(file)) << "a second trim changes nothing";
        EXPECT_EQ(fs::file_size(file), c.end);
    }
    // A missing file has no end at all, unlike the empty one, whose end is 0 and whose trim
    // succeeds.
    EXPECT_EQ(wholeFragmentsEnd(folder.path() / "none.mov"), std::nullopt);
    EXPECT_FALSE(trimToWholeFragments(folder.path() / "none.mov"));
}

}  // namespace
}  // namespace capturetest
