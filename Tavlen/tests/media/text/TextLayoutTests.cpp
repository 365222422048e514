/*
 * Checks where a text's glyphs are placed before anything is drawn. The layout picks fonts at a
 * size taken from the canvas height, breaks the text into lines, and gives each glyph a position
 * and the index of the character it stands for. Tests compare these with an independent Qt layout,
 * or with a second layout that differs in one input, because absolute positions depend on the
 * font. Widths can be narrowed per character for rolling numbers, and recent layouts are kept for
 * reuse, which must never return one made for other inputs.
 */
#include "Tavlen/media/text/TextLayout.h"

#include "TextTestSupport.h"

#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace tavlen;

namespace {

class TextLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { texttest::app(); }
};

// Puts the positions of all lines into one list, so an index counts glyphs across the whole text.
std::vector<double> xs(const TextLayout& l) {
    std::vector<double> out;
    for (const auto& line : l.lines)
        for (const auto& g : line.glyphs) out.push_back(g.position.x());
    return out;
}

// The glyphs of each line as one QTextLayout shapes the whole text at the overlay's size,
// independently of the layout under test.
std::vector<std::vector<quint32>> shapedLines(const TextOverlay& o, double boxWidth, double fontPixels) {
    QFont font(QString::fromStdString(o.style.fontName));
    font.setPixelSize(static_cast<int>(fontPixels));
    font.setBold(o.style.bold);
    font.setItalic(o.style.italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    QString text = QString::fromStdString(o.text);
    // QTextLayout handles a single paragraph and does not break at a newline; the line separator
    // character gives the break without changing the number of characters.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout shaped(text, font);
    QTextOption option;
    // The wrapping must match that of the layout under test, or the comparison by lines would fail
    // for reasons unrelated to shaping.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    shaped.setTextOption(option);
    shaped.beginLayout();
    // Each line gets its width before the next is created, because the next one starts where this
    // one ends. An invalid line means the text is used up.
    for (QTextLine line = shaped.createLine(); line.isValid(); line = shaped.createLine()) line.setLineWidth(boxWidth);
    shaped.endLayout();
    std::vector<std::vector<quint32>> out;
    for (int i = 0; i < shaped.lineCount(); ++i) {
        std::vector<quint32> glyphs;
        // A line has several runs when its characters come from more than one font; joined, they
        // are the line's glyphs.
        for (const QGlyphRun& run : shaped.lineAt(i).glyphRuns())
            for (quint32 g : run.glyphIndexes()) glyphs.push_back(g);
        out.push_back(std::move(glyphs));
    }
    return out;
}

std::vector<std::vector<quint32>> glyphIDs(const TextLayout& l) {
    std::vector<std::vector<quint32>> out;
    for (const auto& line : l.lines) {
        // A line without glyphs still gets an entry, so the line counts are compared too.
        out.emplace_back();
        for (const auto& g : line.glyphs) out.back().push_back(g.glyph);
    }
    return out;
}

}  // namespace

TEST_F(TextLayoutTest, LigaturesAreListedOnceAsTheLineIsShaped) {
    for (const char* text : {"fi", "ffi", "office fit\nfine", "Te\u0301st"}) {
        SCOPED_TRACE(text);
        TextOverlay o = texttest::overlay(text);
        o.style.alignment = TextBlockAlignment::leading;
        const TextLayout l = TextLayout::make(o, std::nullopt, {}, 1920, 1080);
        // The layout's own width is the box width for the Qt layout, and 100 is the font's pixel
        // size at a canvas height of 1080.
        EXPECT_EQ(glyphIDs(l), shapedLines(o, l.size.width(), 100));
        // Each glyph draws the first character it stands for, in reading order.
        for (const auto& line : l.lines)
            for (std::size_t i = 1; i < line.glyphs.size(); ++i)
                EXPECT_LE(line.glyphs[i - 1].characterIndex, line.glyphs[i].characterIndex);
    }
    // The font does join "fi": one glyph for the two characters, belonging to the "f".
    TextOverlay fi = texttest::overlay("fi");
    const TextLayout l = TextLayout::make(fi, std::nullopt, {}, 1920, 1080);
    ASSERT_EQ(l.lines.size(), 1u);
    ASSERT_EQ(l.lines[0].glyphs.size(), 1u);
    EXPECT_EQ(l.lines[0].glyphs[0].characterIndex, 0);
}

TEST_F(TextLayoutTest, BlankTextSizesAndFonts) {
    // Spaces of every kind count as blank: ideographic, no-break, em and thin spaces too.
    for (const char* text : {" \n  ", "\u3000", "\u00a0\u00a0", "\u2003\u2009\t\r\n", "\u3000\n\u00a0 "}) {
        TextOverlay o = texttest::overlay(text);
        const auto blank = TextLayout::make(o, std::nullopt, {}, 1920, 1080);
        EXPECT_EQ(blank.size, QSizeF(1536, 0)) << text;
        EXPECT_TRUE(blank.lines.empty()) << text;
        // Even without lines the font is resolved, so its size can be read from a blank text.
        ASSERT_EQ(blank.fonts.fonts.size(), 1u) << text;
        EXPECT_NEAR(blank.fonts.fonts[0].pixelSize(), 100, 0.01);
    }
    TextOverlay o = texttest::overlay("\u3000x");
    // A leading blank does not make the text blank as long as something visible follows.
    EXPECT_EQ(TextLayout::make(o, std::nullopt, {}, 1920, 1080).lines.size(), 1u);

    o.text = "Size";
    // Font sizes are meant for a height of 1080, so size 100 gives 50 pixels at 540. Size 0.2
    // would give a fifth of a pixel and is raised to 1, as is a box without width below.
    EXPECT_NEAR(TextLayout::make(o, std::nullopt, {}, 960, 540).fonts.fonts[0].pixelSize(), 50, 0.01);
    o.style.fontSize = 0.2;
    EXPECT_NEAR(TextLayout::make(o, std::nullopt, {}, 1920, 1080).fonts.fonts[0].pixelSize(), 1, 0.01);
    o.boxWidth = 0;
    EXPECT_EQ(TextLayout::make(o, std::nullopt, {}, 1920, 1080).size.width(), 1);
}

TEST_F(TextLayoutTest, LinesBreakAlignAndSpace) {
    TextOverlay o = texttest::overlay("One\nTwo two");
    o.style.alignment = TextBlockAlignment::leading;
    const auto left = TextLayout::make(o, std::nullopt, {}, 1920, 1080);
    ASSERT_EQ(left.lines.size(), 2u);
    EXPECT_GT(left.lines[0].baselineY, left.lines[1].baselineY);  // y grows upward
    EXPECT_EQ(left.lines[0].originX, 0);
    o.style.alignment = TextBlockAlignment::trailing;
    const auto right = TextLayout::make(o, std::nullopt, {}, 1920, 1080);
    // The trailing edge is that of the visible characters, hence the subtraction: blanks may reach
    // past the box at 0.8 * 1920 = 1536.
    EXPECT_NEAR(right.lines[1].originX + right.lines[1].width - right.lines[1].trailingWhitespace, 1536, 0.01);

    o.style.lineSpacing = 0;
    const auto tight = TextLayout::make(o, std::nullopt, {}, 1920, 1080);
    o.style.lineSpacing = 0.1;
    // Line spacing has a lower limit, so 0 and 0.1 lead to the same height and lines cannot fall
    // on top of each other.
    EXPECT_EQ(TextLayout::make(o, std::nullopt, {}, 1920, 1080).size, tight.size);

    o.style.alignment = TextBlockAlignment::leading;
    o.style.lineSpacing = 1;
    o.text = "ab";
    const auto plain = xs(TextLayout::make(o, std::nullopt, {}, 1920, 1080));
    o.style.letterSpacing = 10;
    const auto spaced = xs(TextLayout::make(o, std::nullopt, {}, 1920, 1080));
    // Leading alignment keeps the first letter in place, so the whole extra space shows up at the
    // second.
    EXPECT_NEAR(spaced[1] - plain[1], 10, 0.01);

    // Long text wraps inside the box.
    o.text = "many words that will not fit into one narrow line of text";
    o.boxWidth = 0.3;
    EXPECT_GT(TextLayout::make(o, std::nullopt, {}, 1920, 1080).lines.size(), 2u);
}

TEST_F(TextLayoutTest, RollingNumberDigitsShareCellsAndNarrow) {
    TextOverlay o = texttest::overlay("");
    o.style.fontName = "DejaVu Serif";
    o.style.alignment = TextBlockAlignment::leading;
    // A number on the overlay makes the layout give digits equal cells, even when the text is
    // handed in directly.
    o.number = NumberRoll{};
    const auto ones = xs(TextLayout::make(o, std::string("1,111"), {}, 1920, 1080));
    const auto eights = xs(TextLayout::make(o, std::string("8,888"), {}, 1920, 1080));
    ASSERT_EQ(ones.size(), eights.size());
    // The metrics hold the glyph of each digit, its advance, and the widest advance, which is the
    // width of every digit cell.
    const auto metrics = TextLayout::digitMetrics(TextLayout::make(o, std::string("1"), {}, 1920, 1080).fonts.fonts[0]);
    ASSERT_TRUE(metrics);
    for (std::size_t i = 0; i < ones.size(); ++i) {
        if (i == 1) continue;  // the separator
        // Glyph origins differ only by the centring of each digit in its cell.
        const double ownOne = metrics->advances.at(metrics->glyphs[1]);
        const double ownEight = metrics->advances.at(metrics->glyphs[8]);
        // A digit is centred in its cell, so its origin is (widest - own advance) / 2 from the
        // cell's left edge. Taking that away on both sides compares the cells themselves, which
        // must not move when a digit changes.
        EXPECT_NEAR(ones[i] - (metrics->widest - ownOne) / 2, eights[i] - (metrics->widest - ownEight) / 2, 0.01) << i;
    }

    const auto full = xs(TextLayout::make(o, std::string("a1b"), {}, 1920, 1080));
    // The map goes from character index to the share of the width that is left: 0 closes the cell
    // of the "1".
    const auto closed = xs(TextLayout::make(o, std::string("a1b"), {{1, 0.0}}, 1920, 1080));
    const auto same = xs(TextLayout::make(o, std::string("a1b"), {{1, 1.0}}, 1920, 1080));
    EXPECT_EQ(same, full);
    EXPECT_NEAR(closed[1], full[1], 0.01);  // the collapsed digit stays where it stood
    // With the cell closed, "b" starts at the cell's left edge, which is the full position of the
    // "1" less its centring.
    EXPECT_NEAR(closed[2], full[1] - (metrics->widest - metrics->advances.at(metrics->glyphs[1])) / 2, 0.01);
}

// A centred number whose leading cell grows: the cell and everything after it stay where the
// full-width line puts them, whatever the cell's share; what comes before it makes the room.
TEST_F(TextLayoutTest, CentredNarrowingKeepsTheFollowingCharactersInPlace) {
    TextOverlay o = texttest::overlay("");
    o.style.fontName = "DejaVu Serif";
    o.style.alignment = TextBlockAlignment::center;
    o.number = NumberRoll{};
    const std::string text = "$1,234";
    const TextLayout full = TextLayout::make(o, text, {}, 1920, 1080);
    const auto fullX = xs(full);
    ASSERT_EQ(fullX.size(), 6u);
    for (double share : {0.0, 0.25, 0.5, 1.0}) {
        SCOPED_TRACE(share);
        // The digit "1" and the comma after it narrow together, as they do when a thousands place
        // appears.
        const TextLayout narrowed = TextLayout::make(o, text, {{1, share}, {2, share}}, 1920, 1080);
        const auto x = xs(narrowed);
        ASSERT_EQ(x.size(), 6u);
        for (std::size_t i = 1; i < 6; ++i) EXPECT_NEAR(x[i], fullX[i], 0.01) << i;
        // The removed width r: the prefix moves right by all of it, the line's origin with it.
        const double r = (fullX[0] - x[0]) * -1;
        // Plain centring would move both ends of the line by r / 2 towards the middle. Here the
        // start moves by all of r, so the digits behind the cell do not slide while it opens.
        EXPECT_NEAR(narrowed.lines[0].originX, full.lines[0].originX + r, 0.01);
        if (share < 1) EXPECT_GT(r, 1);
        else EXPECT_NEAR(r, 0, 1e-9);
    }
}

TEST_F(TextLayoutTest, FallbackFontsAndCharacters) {
    TextOverlay o = texttest::overlay("Hi 字幕");
    const auto l = TextLayout::make(o, std::nullopt, {}, 1920, 1080);
    // The first font is the chosen one; the second was added for the characters it lacks, and each
    // glyph names its font by index.
    ASSERT_EQ(l.fonts.fonts.size(), 2u);
    EXPECT_TRUE(l.fonts.fonts[1].familyName().contains("CJK"));
    ASSERT_EQ(l.lines.size(), 1u);
    const auto& glyphs = l.lines[0].glyphs;
    EXPECT_EQ(glyphs.back().fontIndex, 1);
    EXPECT_EQ(glyphs.back().characterIndex, 4);
    // Maps each UTF-16 unit of the text to its character. All five characters here take one unit,
    // so the two counts agree.
    EXPECT_EQ(l.characterOfUnit, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(TextLayoutTest, LineBoundsSkipEmptyLines) {
    // No lines give a null rectangle, as does a line with a width but no glyphs.
    EXPECT_TRUE(TextLayout::lineBounds({}).isNull());
    TextLayout::Line empty;
    empty.width = 50;
    EXPECT_TRUE(TextLayout::lineBounds({empty}).isNull());
    TextLayout::Line a = empty;
    a.glyphs.push_back({});
    a.baselineY = 20;
    a.ascent = 10;
    a.descent = 5;
    // With y growing upward the line reaches from 20 - 5 = 15 to 20 + 10 = 30, a height of 15. The
    // empty line has its baseline at 0 and would have pulled the bounds down to there.
    EXPECT_EQ(TextLayout::lineBounds({empty, a}), QRectF(0, 15, 50, 15));
}

TEST_F(TextLayoutTest, RecentLayoutsAreReusedOnlyForTheSameInputs) {
    TextOverlay o = texttest::overlay("Kept\nlayout");
    auto same = [](const TextLayout& a, const TextLayout& b) { return a.lines == b.lines && a.size == b.size; };
    const TextLayout first = TextLayout::make(o, std::nullopt, {}, 1920, 1080);
    EXPECT_TRUE(same(first, TextLayout::make(o, std::nullopt, {}, 1920, 1080)));
    // Equal results alone could come from a layout wrongly kept, so the reused one is also
    // compared with one made afresh.
    EXPECT_TRUE(same(first, TextLayout::makeUncached(o, std::nullopt, {}, 1920, 1080)));
    // Any input that shapes the text gives its own layout.
    TextOverlay bigger = o;
    bigger.style.fontSize *= 2;
    TextOverlay other = o;
    other.text = "Other\nlayout";
    TextOverlay narrow = o;
    narrow.boxWidth = 0.05;
    // Both layouts of a case are made after the first one is kept, so an input left out of the
    // comparison would bring back the first layout in place of the right one.
    struct Case { const char* name; TextLayout cached, fresh; };
    const Case cases[] = {
        {"font size", TextLayout::make(bigger, std::nullopt, {}, 1920, 1080), TextLayout::makeUncached(bigger, std::nullopt, {}, 1920, 1080)},
        {"text", TextLayout::make(other, std::nullopt, {}, 1920, 1080), TextLayout::makeUncached(other, std::nullopt, {}, 1920, 1080)},
        {"box", TextLayout::make(narrow, std::nullopt, {}, 1920, 1080), TextLayout::makeUncached(narrow, std::nullopt, {}, 1920, 1080)},
        {"canvas", TextLayout::make(o, std::nullopt, {}, 960, 540), TextLayout::makeUncached(o, std::nullopt, {}, 960, 540)},
        {"replacement", TextLayout::make(o, std::string("42"), {}, 1920, 1080), TextLayout::makeUncached(o, std::string("42"), {}, 1920, 1080)},
        {"narrowed", TextLayout::make(o, std::nullopt, {{0, 0.5}}, 1920, 1080), TextLayout::makeUncached(o, std::nullopt, {{0, 0.5}}, 1920, 1080)},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(same(c.cached, c.fresh)) << c.name;
        // The change must really alter the layout; otherwise the check above would pass even with
        // the kept layout.
        EXPECT_FALSE(same(c.cached, first)) << c.name;
    }
    // After six other layouts the first inputs must still lead to the first result.
    EXPECT_TRUE(same(first, TextLayout::make(o, std::nullopt, {}, 1920, 1080)));
}

namespace {

// The character at `index` is one of the blanks that end its line.
bool trailingBlank(const QString& text, std::int64_t index) {
    // For the line break itself the loop ends at once and the answer is true, so a glyph for it
    // counts as a blank. The index is used as a UTF-16 position, which holds for the texts below,
    // where every character takes one unit.
    for (auto i = static_cast<qsizetype>(index); i < text.size() && text[i] != u'\n'; ++i)
        if (!text[i].isSpace()) return false;
    return true;
}

}  // namespace

// Blanks at the end of a line (spaces, tabs, the ideographic space, and the blanks of a
// right-to-left line, which lie at its left) are the line's trailing white space: they take no
// part in its alignment, and the visible characters stand where they stand without them, at
// the end of the text and before a line break alike.
TEST_F(TextLayoutTest, TrailingBlanksOfEveryKindAreTheLinesTrailingWhiteSpace) {
    struct Case {
        const char* name;
        const char* text;
        const char* visible;  // the same text without its trailing blanks
    };
    const Case cases[] = {
        {"spaces", "HI     ", "HI"},
        {"tabs", "HI\t\t", "HI"},
        {"ideographic spaces", "HI\u3000\u3000", "HI"},
        {"right to left", "\u05e9\u05dc\u05d5\u05dd   ", "\u05e9\u05dc\u05d5\u05dd"},
        {"right to left, mixed", "\u05e9\u05dc\u05d5\u05dd HI   ", "\u05e9\u05dc\u05d5\u05dd HI"},
        {"before a line break", "HI   \nHO", "HI\nHO"},
        {"right to left, before a line break", "\u05e9\u05dc\u05d5\u05dd   \n\u05e9\u05dc", "\u05e9\u05dc\u05d5\u05dd\n\u05e9\u05dc"},
    };
    for (const TextBlockAlignment alignment :
         {TextBlockAlignment::center, TextBlockAlignment::leading, TextBlockAlignment::trailing})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", alignment " + std::to_string(static_cast<int>(alignment)));
            TextOverlay o = texttest::overlay(c.text);
            o.style.alignment = alignment;
            TextOverlay bare = texttest::overlay(c.visible);
            bare.style.alignment = alignment;
            const TextLayout l = TextLayout::make(o, std::nullopt, {}, 1920, 1080);
            const TextLayout v = TextLayout::make(bare, std::nullopt, {}, 1920, 1080);
            // The blanks must not wrap onto a line of their own.
            ASSERT_EQ(l.lines.size(), v.lines.size());
            const TextLayout::Line& first = l.lines.front();
            // Guards the next check: had the blanks been dropped or given no width, the widths
            // would agree without testing anything.
            EXPECT_GT(first.trailingWhitespace, 20) << "the blanks have a width";
            EXPECT_NEAR(first.width - first.trailingWhitespace, v.lines.front().width, 0.5);
            for (std::size_t i = 0; i < l.lines.size(); ++i) {
                // The origin belongs to the visible part, so it must agree for each alignment,
                // even where blanks lie to the left of a right-to-left line.
                EXPECT_NEAR(l.lines[i].originX, v.lines[i].originX, 0.5) << "line " << i;
                // The visible glyphs stand where they stand without the blanks.
                std::vector<double> drawn;
                for (const auto& g : l.lines[i].glyphs)
                    if (!trailingBlank(QString::fromUtf8(c.text), g.characterIndex)) drawn.push_back(g.position.x());
                std::vector<double> bareXs;
                for (const auto& g : v.lines[i].glyphs) bareXs.push_back(g.position.x());
                // Equal counts are needed before comparing in pairs, and they show that only the
                // blanks were left out.
                ASSERT_EQ(drawn.size(), bareXs.size()) << "line " << i;
                for (std::size_t k = 0; k < drawn.size(); ++k) EXPECT_NEAR(drawn[k], bareXs[k], 0.5) << "line " << i;
            }
        }
}
