// What the text answer warns about, measured with the overlays' own layout: words broken by a
// narrow box, blocks beyond the frame, fonts this computer lacks.
#include "Tavlen/ai/overlays/AITextWarnings.h"
#include "Tavlen/media/text/RenderedText.h"
#include "Tavlen/tests/ai/AIBridgeTestSupport.h"

#include <QFontDatabase>

#include <gtest/gtest.h>

namespace tavlen {
namespace {

// Normalising keeps the test's text within the same rules as one in a project, so the layout is
// not measured with values a real overlay could not hold.
TextOverlay textOf(std::string words, double boxWidth, double fontSize = 96) {
    TextOverlay t;
    t.text = std::move(words);
    t.boxWidth = boxWidth;
    t.style.fontSize = fontSize;
    t.normalize();
    return t;
}

class AITextWarnings : public ::testing::Test {
protected:
    // Qt's font classes need an application object, so the event loop is asked for before any test
    // measures text.
    void SetUp() override { testing::eventLoop(); }
};

// Lays the text out on a 1920 by 1080 frame and returns the word that a line break cuts in two, if
// there is one.
std::optional<std::string> brokenIn(const TextOverlay& t) {
    const TextLayout layout = TextLayout::make(t, std::nullopt, {}, 1920, 1080);
    return brokenWord(layout.lines, t.text);
}

// A word cut in the middle has to be reported in full, not as the piece on one line. Wrapping at
// spaces or between Chinese characters is normal and reports nothing.
TEST_F(AITextWarnings, WordsBrokenByTheBoxAreNamedWhole) {
    struct Case {
        const char* name;
        std::string text;
        double boxWidth;
        std::optional<std::string> word;
    };
    // The box width is a fraction of the frame: 0.05 of 1920 is 96 pixels, too narrow for eight
    // digits at size 96.
    const Case cases[] = {
        {"one long word in a narrow box", "An Extraordinarily long title", 0.12, "Extraordinarily"},
        {"a sentence that wraps at spaces", "the quick brown fox jumps over the lazy dog again and again", 0.3, std::nullopt},
        {"Chinese wraps between characters", "这是一个很长的中文标题用来测试换行是否正确的情况", 0.15, std::nullopt},
        {"eight digits run together", "12345678", 0.05, "12345678"},
        {"a short text on one line", "Hello", 0.8, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextOverlay t = textOf(c.text, c.boxWidth);
        const TextLayout layout = TextLayout::make(t, std::nullopt, {}, 1920, 1080);
        if (c.word) {
            // Font widths differ between computers. This separates a text that did not wrap at all
            // from a break that was missed.
            ASSERT_GT(layout.lines.size(), 1u) << "the case must wrap";
        }
        EXPECT_EQ(brokenIn(t), c.word);
    }
}

TEST_F(AITextWarnings, OnlyLettersAndDigitsMakeWords) {
    // Positions count UTF-16 units. The date fills 0 to 9, the space is 10, é is 11 and 中 is 12.
    // Positions before the start and at the end are asked for too and must answer false.
    const std::u16string units = u"2024-05-17 é中x";
    EXPECT_TRUE(isWordCharacter(units, 0));
    EXPECT_FALSE(isWordCharacter(units, 4));  // the hyphen
    EXPECT_FALSE(isWordCharacter(units, 10));  // the space
    EXPECT_TRUE(isWordCharacter(units, 11));   // é
    EXPECT_FALSE(isWordCharacter(units, 12));  // CJK breaks anywhere
    EXPECT_FALSE(isWordCharacter(units, -1));
    EXPECT_FALSE(isWordCharacter(units, static_cast<std::ptrdiff_t>(units.size())));
}

TEST_F(AITextWarnings, ABreakAfterADateHyphenIsNoBrokenWord) {
    // Lines that end on the hyphen and go on with the next digits: offsets 4 then 5.
    TextLayout::Line first, second;
    // The third value of each glyph is its offset in the text. A break cuts a word only if the
    // characters on both sides belong to words; here offset 4 is a hyphen.
    first.glyphs = {{1, {}, 3, 0}, {1, {}, 4, 0}};
    second.glyphs = {{1, {}, 5, 0}, {1, {}, 6, 0}};
    EXPECT_EQ(brokenWord({first, second}, "2024-05-17"), std::nullopt);
    // The same break one digit earlier falls inside "2024".
    first.glyphs = {{1, {}, 0, 0}, {1, {}, 1, 0}};
    // Offsets 1 and 2 are both digits, so the word is widened in both directions until it meets
    // the start of the text and the hyphen: "2024".
    second.glyphs = {{1, {}, 2, 0}, {1, {}, 3, 0}};
    EXPECT_EQ(brokenWord({first, second}, "2024-05-17"), std::optional<std::string>("2024"));
    // An empty line between them is skipped, not read as a break.
    EXPECT_EQ(brokenWord({first, TextLayout::Line{}, second}, "2024-05-17"), std::nullopt);
}

TEST_F(AITextWarnings, OverflowCountsWholePixelsBeyondHalfAPixel) {
    struct Case {
        QRectF block;
        std::optional<std::string> description;
    };
    // Overflow is rounded up, so 10.2 is told as 11 pixels and 2.6 as 3. In the second case each
    // edge is only 0.4 outside, below the half pixel that counts.
    const Case cases[] = {
        {QRectF(-2.6, -10.2, 500, 100), "top by 11 px, left by 3 px"},
        {QRectF(-0.4, -0.4, 1920.8, 1080.8), std::nullopt},
        {QRectF(1800, 1000, 200, 100.7), "bottom by 21 px, right by 80 px"},
        {QRectF(100, 100, 200, 100), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto overflow = blockOverflow(c.block, 1920, 1080);
        ASSERT_EQ(overflow.has_value(), c.description.has_value());
        if (overflow) {
            EXPECT_EQ(overflowDescription(*overflow), *c.description);
        }
    }
}

TEST_F(AITextWarnings, InstalledFontsAreFoundAndMadeUpOnesAreNot) {
    const QStringList families = QFontDatabase::families();
    ASSERT_FALSE(families.isEmpty()) << "the machine has no fonts";
    // Takes whatever family the computer lists first, so the test does not depend on a particular
    // font being installed.
    EXPECT_TRUE(isFontInstalled(families.front().toStdString()));
    EXPECT_FALSE(isFontInstalled("Orvik Imaginary Grotesk 9000"));
    EXPECT_FALSE(isFontInstalled(""));
}

TEST_F(AITextWarnings, TheBlockIsTheDrawnTextBox) {
    // Centred, 0.8 of a 1920 frame wide: from 0.1 to 0.9 of the width.
    const TextOverlay t = textOf("Title", 0.8);
    const QRectF block = RenderedText::frame(t, 1920, 1080);
    // The tolerance of 0.005 is about 10 pixels at this width, around the expected edges at 192
    // and 1728.
    EXPECT_NEAR(block.left() / 1920, 0.1, 0.005);
    EXPECT_NEAR(block.right() / 1920, 0.9, 0.005);
}

}  // namespace
}  // namespace tavlen
