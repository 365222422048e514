// Control characters in text from outside, and the quotes that messages give such text.
#include "platform/text/ControlCharacters.h"
#include "platform/text/Elided.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using platform::text::escapedControlCharacters;
using platform::text::holdsControlCharacter;
using platform::text::shownText;
using platform::text::withoutControlCharacters;

// Control characters (C0, DEL, C1) found, dropped and shown escaped; text around them, tabs and
// line breaks included among them, and other characters untouched.
TEST(TextControlCharacters, FoundDroppedAndShownEscaped) {
    const struct {
        std::string_view text;
        bool holds;
        const char* without;
        const char* escaped;
    } cases[] = {
        {"plain \xC3\xA9t\xC3\xA9 \xE2\x80\x94", false, "plain \xC3\xA9t\xC3\xA9 \xE2\x80\x94", "plain \xC3\xA9t\xC3\xA9 \xE2\x80\x94"},
        {std::string_view("a\0b", 3), true, "ab", "a\\u0000b"},
        {"bell\a esc\x1B[31m", true, "bell esc[31m", "bell\\u0007 esc\\u001B[31m"},
        {"tab\tline\n\x7F", true, "tabline", "tab\\u0009line\\u000A\\u007F"},
        {"next\xC2\x85 csi\xC2\x9B nbsp\xC2\xA0", true, "next csi nbsp\xC2\xA0", "next\\u0085 csi\\u009B nbsp\xC2\xA0"},
        // The reordering controls, which make a name show as another.
        {"bidi\xE2\x80\xAE" "evil.exe", true, "bidievil.exe", "bidi\\u202Eevil.exe"},
        {"\xE2\x80\xAA\xE2\x80\xAD\xE2\x81\xA6\xE2\x81\xA9\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C.", true, ".",
         "\\u202A\\u202D\\u2066\\u2069\\u200E\\u200F\\u061C."},
        // Their neighbours are characters: a dash, an ellipsis, an Arabic comma, a zero-width joiner.
        {"\xE2\x80\x94\xE2\x80\xA6\xD8\x8C\xE2\x80\x8D\xE2\x81\xA0", false,
         "\xE2\x80\x94\xE2\x80\xA6\xD8\x8C\xE2\x80\x8D\xE2\x81\xA0", "\xE2\x80\x94\xE2\x80\xA6\xD8\x8C\xE2\x80\x8D\xE2\x81\xA0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(holdsControlCharacter(c.text), c.holds) << c.escaped;
        EXPECT_EQ(withoutControlCharacters(c.text), c.without) << c.escaped;
        EXPECT_EQ(escapedControlCharacters(c.text), c.escaped);
        EXPECT_EQ(shownText(c.text, 200), c.escaped);
    }
    // Shown within its bound however many escapes it needs, cut in the middle between characters.
    const std::string nuls(400, '\0');
    const std::string shown = shownText(nuls, 100);
    EXPECT_LE(shown.size(), 100u);
    EXPECT_EQ(shown.rfind("\\u0000\\u0000", 0), 0u);
    EXPECT_NE(shown.find("\xE2\x80\xA6"), std::string::npos);
    EXPECT_TRUE(shown.ends_with("\\u0000"));
}

}  // namespace
