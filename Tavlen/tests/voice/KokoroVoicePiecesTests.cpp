/*
 * Checks how a spoken line becomes pieces, that is, ranges of UTF-16 units with a pause after
 * each. The tests go from the bottom up: which characters are blanks, letters or marks, then the
 * single trimmed piece a line starts as, then the positions where it may be cut, and last the cut
 * itself. A cut prefers sentence marks, then clause marks, then word boundaries, and within a kind
 * looks for the place nearest the middle. Ranges are half-open and always count from the start of
 * the whole line, also for pieces cut from other pieces.
 */
#include "Tavlen/voice/speech/KokoroVoicePieces.h"

#include "platform/text/Utf16.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace Pieces = tavlen::KokoroVoicePieces;
using Pieces::Piece;
using Pieces::Range;

std::u16string u16(std::string_view utf8) { return platform::text::toUtf16(utf8); }

// Turns a range back into UTF-8 so that a failure can be read. The start has to lie within the
// line, because substr throws beyond it; a count that reaches too far is cut off.
std::string textOf(const std::u16string& line, Range r) {
    return platform::text::toUtf8(std::u16string_view(line).substr(
        static_cast<std::size_t>(r.lowerBound), static_cast<std::size_t>(r.count())));
}

// The range is half-open: its upper bound is the number of UTF-16 units, not of characters.
Range whole(const std::u16string& line) { return {0, static_cast<std::int64_t>(line.size())}; }

// ---------------------------------------------------------------------------------------------
// Character tests

TEST(KokoroVoicePiecesChars, OnlyTabLineFeedSpaceAndIdeographicSpaceAreBlank) {
    struct Case {
        char16_t unit;
        bool blank;
    };
    // Exactly four characters are blank. Carriage return, no-break space, em space and vertical
    // tab are not, so trimming keeps them and no word boundary is found at them.
    const Case cases[] = {{u'\t', true},     {u'\n', true},      {u' ', true},
                          {u'\u3000', true}, {u'\r', false},     {u'\u00A0', false},
                          {u'\u2003', false}, {u'\v', false},    {u'a', false},
                          {u'.', false}};
    for (const Case& c : cases)
        EXPECT_EQ(Pieces::isBlank(c.unit), c.blank) << "U+" << std::hex << int(c.unit);
}

TEST(KokoroVoicePiecesChars, LettersMarksAndNumbersOfAnyScriptCount) {
    struct Case {
        const char* text;
        std::u32string letters;
    };
    // The expected letters are whole Unicode scalars while the input is read as UTF-16, so the
    // surrogate pair of U+1D400 must come out as one element and not two.
    const Case cases[] = {
        {"a1 \xC3\xA9.\xE6\x97\xA5", U"a1\u00E9\u65E5"},
        {"e\xCC\x81", U"e\u0301"},                          // a combining mark counts
        {"\xD9\xA3\xE0\xA5\xA8", U"\u0663\u0968"},          // Arabic-Indic and Devanagari digits
        {"\xF0\x9D\x90\x80", U"\U0001D400"},                // one scalar from a surrogate pair
        {"\xF0\x9F\x98\x80!? \xE2\x80\xA6", U""},           // emoji and punctuation
        {"", U""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Pieces::lettersAndDigits(u16(c.text)), c.letters) << c.text;
        // The two functions have to agree: a text has a letter or digit exactly when the list of
        // them is not empty.
        EXPECT_EQ(Pieces::hasLetterOrDigit(u16(c.text)), !c.letters.empty()) << c.text;
    }
}

TEST(KokoroVoicePiecesChars, ALoneSurrogateIsNoLetter) {
    // Written as a UTF-16 unit directly, since valid UTF-8 has no form for half of a pair.
    const std::u16string lone{u'\xD835'};
    EXPECT_FALSE(Pieces::hasLetterOrDigit(lone));
    // The lone half is skipped by itself and does not swallow the letter after it.
    EXPECT_EQ(Pieces::lettersAndDigits(lone + u"a"), U"a");
}

TEST(KokoroVoicePiecesChars, TrimmingDropsBlanksAtBothEndsOnly) {
    struct Case {
        const char* text;
        Range range;
        Range expected;
    };
    // Trimming works inside the given range, not on the whole text. In the second row {1, 3}
    // covers a blank and the a, so the result is {2, 3} and the b stays out. Bounds below 0 or
    // past the end are first brought into the text.
    const Case cases[] = {
        {"  ab  ", {0, 6}, {2, 4}},
        {"  ab  ", {1, 3}, {2, 3}},
        {"  a b  ", {0, 7}, {2, 5}},                 // inner blanks stay
        {"\ra\r", {0, 3}, {0, 3}},                   // carriage returns are not blank
        {"\t\n a", {0, 4}, {3, 4}},
        {"ab  ", {0, 100}, {0, 2}},                  // a range past the end is cut to the text
        {"ab", {-3, 1}, {0, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(Pieces::trimmed(u16(c.text), c.range), c.expected) << c.text;
    // Five units, all blank: space, tab, line feed, ideographic space and space. Only emptiness is
    // checked, so where the empty range lies is left open.
    EXPECT_TRUE(Pieces::trimmed(u16(" \t\n\xE3\x80\x80 "), {0, 5}).isEmpty());
    EXPECT_TRUE(Pieces::trimmed(u16(""), {0, 0}).isEmpty());
}

// ---------------------------------------------------------------------------------------------
// The starting piece of a line

TEST(KokoroVoicePiecesStart, TheWholeTrimmedLineIsOnePieceWithoutPause) {
    struct Case {
        const char* line;
        std::optional<Range> range;
    };
    // A row without a range expects no piece at all, because a line of marks or emoji has nothing
    // to speak. In the Hello world row two blanks come first and the sentence has twelve units,
    // which gives {2, 14}; the full stop belongs to the piece.
    const Case cases[] = {
        {"", std::nullopt},
        {" \t\n ", std::nullopt},
        {"\xE2\x80\xA6  !", std::nullopt},                                   // "…  !"
        {"\xE3\x80\x82\xEF\xBC\x81\xEF\xBC\x9F\xEF\xBC\x8C", std::nullopt},  // "。！？，"
        {"\xF0\x9F\x98\x80 \xF0\x9F\x98\x80", std::nullopt},                 // emoji only
        {"  Hello world. \n", Range{2, 14}},
        {"\rHello", Range{0, 6}},                                            // CR is kept
        {"\xC2\xA0Hi\xC2\xA0", Range{0, 4}},                                 // so is a no-break space
        {"\xE3\x80\x80\xE4\xBD\xA0\xE5\xA5\xBD\xE3\x80\x80", Range{1, 3}},   // "　你好　"
        {" 7 ", Range{1, 2}},
        {" \xF0\x9D\x90\x80\xF0\x9D\x90\x81 ", Range{1, 5}},                 // two surrogate pairs
    };
    for (const Case& c : cases) {
        const std::vector<Piece> got = Pieces::pieces(u16(c.line));
        // Nothing to speak means an empty vector, not a piece with an empty range.
        if (!c.range) {
            EXPECT_TRUE(got.empty()) << c.line;
            continue;
        }
        ASSERT_EQ(got.size(), 1u) << c.line;
        EXPECT_EQ(got[0], (Piece{*c.range, 0})) << c.line;
    }
}

// ---------------------------------------------------------------------------------------------
// Where a piece may be cut

TEST(KokoroVoicePiecesMarks, MarksGivePositionsJustAfterThemInsideTheRange) {
    struct Case {
        const char* name;
        const char* line;
        bool sentence;
        Range range;
        std::vector<std::int64_t> positions;
    };
    // A position is the offset just after a mark. In "Hi. Yo. Ok." the full stops are at 2, 6 and
    // 10, so the whole range gives 3 and 7; the last would give 11, the end of the range, where a
    // cut leaves nothing on the right. With {3, 6} the stop at 6 is already outside. A combining
    // mark after a full stop joins it to another character, so it no longer counts as a mark.
    const Case cases[] = {
        {"a mark ending the range gives none", "Hi. Yo. Ok.", true, {0, 11}, {3, 7}},
        {"marks before the range are left out", "Hi. Yo. Ok.", true, {3, 11}, {7}},
        {"a mark must start inside the range", "Hi. Yo. Ok.", true, {3, 6}, {}},
        {"a mark ending at the upper bound", "Hi. Yo. Ok.", true, {0, 7}, {3}},
        {"every sentence mark", "a.b!c?d\xE2\x80\xA6" "e\xE3\x80\x82" "f\xEF\xBC\x81g\xEF\xBC\x9Fh", true,
         {0, 15}, {2, 4, 6, 8, 10, 12, 14}},
        {"clause marks are not sentence marks", "a,b;c:d", true, {0, 7}, {}},
        {"every clause mark", "a,b;c:d\xEF\xBC\x8C" "e\xE3\x80\x81" "f\xEF\xBC\x9Bg\xEF\xBC\x9Ah", false,
         {0, 15}, {2, 4, 6, 8, 10, 12, 14}},
        {"a full stop with a combining mark is no mark", "a.\xCC\x81 b. c", true, {0, 8}, {6}},
        {"a surrogate pair before the mark counts two units",
         "\xF0\x9D\x90\x80\xF0\x9D\x90\x81. b", true, {0, 7}, {5}},
        {"an ellipsis is one mark, three full stops three", "a\xE2\x80\xA6" "b... c", true, {0, 8},
         {2, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        // The two lists are turned into spans of one type, since both branches of the conditional
        // need a common type.
        const auto& marks = c.sentence ? std::span<const std::u16string_view>(Pieces::sentenceMarks)
                                       : std::span<const std::u16string_view>(Pieces::clauseMarks);
        EXPECT_EQ(Pieces::markPositions(marks, u16(c.line), c.range), c.positions) << c.name;
    }
}

TEST(KokoroVoicePiecesMarks, WordBoundariesStartBlankRunsOrSitBetweenIdeographs) {
    struct Case {
        const char* name;
        const char* line;
        Range range;
        std::vector<std::int64_t> boundaries;
    };
    // A boundary is the offset where the left half would end. In "ab  \t cd" the blanks start at 2
    // and only that offset is given; trimming removes the rest of the run later. A blank at the
    // lower bound would leave the left half empty and gives none. Ideographs may be parted without
    // any blank, so four of them give 1, 2 and 3.
    const Case cases[] = {
        {"one blank", "ab cd", {0, 5}, {2}},
        {"a blank run gives its start only", "ab  \t cd", {0, 8}, {2}},
        {"tab and line feed", "ab\tcd\ne", {0, 7}, {2, 5}},
        {"a blank at the lower bound is no boundary", " ab", {0, 3}, {}},
        {"a range of one unit has none", "a b", {1, 2}, {}},
        {"inside a range that starts later", "ab cd ef", {3, 8}, {5}},
        {"between ideographs", "\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C", {0, 4}, {1, 2, 3}},
        {"an ideograph and a blank", "\xE4\xBD\xA0 \xE5\xA5\xBD", {0, 3}, {1}},
        {"extension A ideographs", "\xE3\x90\x80\xE3\x90\x81", {0, 2}, {1}},
        {"kana are not ideographs", "\xE3\x81\x82\xE3\x81\x84", {0, 2}, {}},
        // Ideographs outside the basic plane are surrogate pairs: never cut between their halves.
        {"extension B ideographs", "\xF0\xA0\x80\x80\xF0\xA0\x80\x80", {0, 4}, {}},
        {"a carriage return is no blank", "ab\rcd", {0, 5}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pieces::wordBoundaries(u16(c.line), c.range), c.boundaries) << c.name;
}

TEST(KokoroVoicePiecesMarks, NearestToTheMiddleFirstAndTheEarlierOnATie) {
    const std::u16string line = u"aa bb cc dd ee";
    // The offsets of the four blanks in a line of 14 units.
    const std::int64_t positions[] = {2, 5, 8, 11};
    // Middle 7: 8 is nearest.
    auto cut = Pieces::splitAtNearest(positions, line, whole(line), 7, 0.05, 0.4);
    // From the middle 7 the distances are 5, 2, 1 and 4, so the cut is at 8. The right half starts
    // at 9 because its leading blank is trimmed. The first pause goes to the left half and the
    // last argument to the right one.
    ASSERT_TRUE(cut);
    EXPECT_EQ((*cut)[0], (Piece{{0, 8}, 0.05}));
    EXPECT_EQ((*cut)[1], (Piece{{9, 14}, 0.4}));
    // 5 and 11 lie 3 from the middle 8: the earlier wins, in whatever order they come.
    const std::int64_t tied[] = {11, 5};
    // The positions come in falling order here, so taking the first of equal distance as it comes
    // would wrongly give 11.
    cut = Pieces::splitAtNearest(tied, line, whole(line), 8, 0.2, 0);
    ASSERT_TRUE(cut);
    EXPECT_EQ((*cut)[0], (Piece{{0, 5}, 0.2}));
    EXPECT_EQ((*cut)[1], (Piece{{6, 14}, 0}));
    // 0 and 14 are the ends of the range; a cut at either leaves one half empty, so there is no
    // cut.
    const std::int64_t none[] = {0, 14};
    EXPECT_FALSE(Pieces::splitAtNearest(none, line, whole(line), 7, 0.05, 0));
    EXPECT_FALSE(Pieces::splitAtNearest({}, line, whole(line), 7, 0.05, 0));
}

// ---------------------------------------------------------------------------------------------
// Cutting a piece in two

struct SplitCase {
    // Names the row in failure output, so it can hold blanks and punctuation that a test name may
    // not.
    const char* name;
    const char* line;
    std::optional<Range> range;  // the whole line when none
    // The pause of the piece before the cut. The right half must take it over, since it now ends
    // where the piece ended.
    double pause;
    const char* left;  // nullptr: no cut
    // Tells which kind of place was chosen: 0.35 after a sentence mark, 0.2 after a clause mark
    // and 0.05 at a word boundary.
    double leftPause;
    const char* right;
};

// GoogleTest finds this by the type of its argument and prints the row's name in place of the raw
// bytes of the struct.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class KokoroVoicePiecesSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(KokoroVoicePiecesSplit, CutsAtTheStrongestMarkNearTheMiddle) {
    const SplitCase& c = GetParam();
    const std::u16string line = u16(c.line);
    const Piece piece{c.range.value_or(whole(line)), c.pause};
    const auto cut = Pieces::split(piece, line);
    if (!c.left) {
        // The message reads *cut, which holds a value whenever it is needed: GoogleTest evaluates
        // the streamed part only if the expectation fails, and that means there was a cut.
        EXPECT_FALSE(cut) << textOf(line, (*cut)[0].range) << " | " << textOf(line, (*cut)[1].range);
        return;
    }
    ASSERT_TRUE(cut);
    EXPECT_EQ(textOf(line, (*cut)[0].range), c.left);
    EXPECT_EQ(textOf(line, (*cut)[1].range), c.right);
    EXPECT_DOUBLE_EQ((*cut)[0].pauseAfter, c.leftPause);
    EXPECT_DOUBLE_EQ((*cut)[1].pauseAfter, c.pause) << "the right half keeps the piece's pause";
}

// Sentence marks with at least eight letters since the mark before them are preferred. "abcd
// efgh." has eight and is cut at 10, although "Ok." at 14 lies nearer the middle of the 47 units.
// "abc efgh." has seven, so no mark qualifies and the nearest one, after "Ok.", wins. In the tie
// row the marks give 10 and 20 in a line of 30, both 5 from the middle 15, and the earlier is
// taken. Rows with a null left expect no cut.
const SplitCase kSplitCases[] = {
    {"a short first sentence is still cut at when nothing else is there",
     "Go. then a very long second sentence without any marks at all", std::nullopt, 0,
     "Go.", 0.35, "then a very long second sentence without any marks at all"},
    {"a sentence with eight letters beats a nearer short one",
     "Alphabetical soup. Ok. the remaining words go on and on and on and on", std::nullopt, 0,
     "Alphabetical soup.", 0.35, "Ok. the remaining words go on and on and on and on"},
    {"eight letters since the last mark are enough", "abcd efgh. Ok. the remaining words go on and on",
     std::nullopt, 0, "abcd efgh.", 0.35, "Ok. the remaining words go on and on"},
    {"seven are not: the nearest mark wins", "abc efgh. Ok. the remaining words go on and on",
     std::nullopt, 0, "abc efgh. Ok.", 0.35, "the remaining words go on and on"},
    {"two marks as far from the middle: the earlier", "aaaaaaaaa. bbbbbbbb. ccccccccc", std::nullopt,
     0, "aaaaaaaaa.", 0.35, "bbbbbbbb. ccccccccc"},
    {"a sentence beats a clause nearer the middle",
     "Sentence ends here. then a long clause, which runs on and on and on and on", std::nullopt, 0,
     "Sentence ends here.", 0.35, "then a long clause, which runs on and on and on and on"},
    {"a sentence mark at the end cannot be cut at: clause marks next",
     "first part of it, second part of it.", std::nullopt, 0, "first part of it,", 0.2,
     "second part of it."},
    {"a sentence mark at the end cannot be cut at: blanks last", "one two three four five.",
     std::nullopt, 0, "one two three", 0.05, "four five."},
    {"blanks after the mark are trimmed off the right half",
     "Good morning everyone.   \t and then we go on", std::nullopt, 0, "Good morning everyone.", 0.35,
     "and then we go on"},
    {"halves of punctuation alone are refused", "...Hello world", std::nullopt, 0, "...Hello", 0.05,
     "world"},
    {"Chinese without punctuation: between the ideographs nearest the middle",
     "\xE4\xBB\x8A\xE5\xA4\xA9\xE5\xA4\xA9\xE6\xB0\x94\xE5\xBE\x88\xE5\xA5\xBD\xE6\x88\x91"
     "\xE4\xBB\xAC\xE5\x8E\xBB\xE5\x85\xAC\xE5\x9B\xAD\xE6\x95\xA3\xE6\xAD\xA5\xE5\x90\xA7",
     std::nullopt, 0,
     "\xE4\xBB\x8A\xE5\xA4\xA9\xE5\xA4\xA9\xE6\xB0\x94\xE5\xBE\x88\xE5\xA5\xBD\xE6\x88\x91", 0.05,
     "\xE4\xBB\xAC\xE5\x8E\xBB\xE5\x85\xAC\xE5\x9B\xAD\xE6\x95\xA3\xE6\xAD\xA5\xE5\x90\xA7"},
    {"Chinese full stop", "今天天气很好，我们去公园散步吧。明天再见", std::nullopt, 0,
     "今天天气很好，我们去公园散步吧。", 0.35, "明天再见"},
    {"Chinese comma", "今天天气很好，我们去公园散步吧", std::nullopt, 0, "今天天气很好，", 0.2,
     "我们去公园散步吧"},
    {"Japanese full-width question mark", "これは何ですか？それはペンです", std::nullopt, 0,
     "これは何ですか？", 0.35, "それはペンです"},
    {"a full stop with a combining mark is no mark",
     "abcdefghij.\xCC\x81klmnopqrst uv", std::nullopt, 0, "abcdefghij.\xCC\x81klmnopqrst", 0.05, "uv"},
    {"a piece inside the line keeps its pause on the right and ignores marks before it",
     "Alpha beta. Gamma delta epsilon zeta", Range{12, 36}, 0.35, "Gamma delta", 0.05,
     "epsilon zeta"},
    {"a range reaching past the line is cut within it", "ab cd", Range{0, 1000}, 0, "ab", 0.05, "cd"},
    {"one long word has no cut", "Supercalifragilisticexpialidocious", std::nullopt, 0, nullptr, 0,
     nullptr},
    {"a single letter has no cut", "a", std::nullopt, 0, nullptr, 0, nullptr},
    {"punctuation only has no cut", "... , !", std::nullopt, 0, nullptr, 0, nullptr},
    {"a word and punctuation has no cut", "Hello , !", std::nullopt, 0, nullptr, 0, nullptr},
    {"an empty piece has no cut", "", std::nullopt, 0, nullptr, 0, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Table, KokoroVoicePiecesSplit, ::testing::ValuesIn(kSplitCases),
                         [](const ::testing::TestParamInfo<SplitCase>& info) {
                             // A test name may hold only letters, digits and underscores, so the
                             // row's index is used. Inserting a row shifts the names of those
                             // after it.
                             return "Case" + std::to_string(info.index);
                         });

TEST(KokoroVoicePiecesOffsets, SurrogatePairsKeepTheirUtf16Offsets) {
    // "𝐀𝐁𝐂 𝐃𝐄𝐅. 𝐆𝐇𝐈 𝐉𝐊𝐋": every letter is two units; six letters before the full stop.
    const std::u16string line = u16("\xF0\x9D\x90\x80\xF0\x9D\x90\x81\xF0\x9D\x90\x82 "
                                    "\xF0\x9D\x90\x83\xF0\x9D\x90\x84\xF0\x9D\x90\x85. "
                                    "\xF0\x9D\x90\x86\xF0\x9D\x90\x87\xF0\x9D\x90\x88 "
                                    "\xF0\x9D\x90\x89\xF0\x9D\x90\x8A\xF0\x9D\x90\x8B");
    // Twelve letters of two units each, three blanks and a full stop: 24 + 3 + 1. Counted in
    // characters the line would have only 16.
    ASSERT_EQ(line.size(), 28u);
    const std::vector<Piece> start = Pieces::pieces(line);
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0].range, (Range{0, 28}));
    const auto cut = Pieces::split(start[0], line);
    ASSERT_TRUE(cut);
    // Two words of three letters and a blank take 13 units and the full stop ends at 14. Six
    // letters are fewer than eight, but it is the only sentence mark, so it is still used.
    EXPECT_EQ((*cut)[0], (Piece{{0, 14}, 0.35}));
    EXPECT_EQ((*cut)[1], (Piece{{15, 28}, 0}));
    // The right half again, at its blank: offsets stay those of the whole line.
    const auto again = Pieces::split((*cut)[1], line);
    ASSERT_TRUE(again);
    // The piece covers 15 to 28 and its only blank is at 21. Offsets counted from the start of the
    // piece would give 6 instead.
    EXPECT_EQ((*again)[0], (Piece{{15, 21}, 0.05}));
    EXPECT_EQ((*again)[1], (Piece{{22, 28}, 0}));
}

// The speaking loop halves a refused piece again and again; whatever it is handed, the pieces
// stay in order, never overlap, each holds a letter or digit, and only the last keeps pause 0.
TEST(KokoroVoicePiecesOffsets, CuttingAgainAndAgainCoversTheLineInOrder) {
    const std::u16string line = u16(
        "  The first sentence is here. And a second one, with a clause; then more words follow "
        "without end 今天天气很好我们去公园散步吧 \xF0\x9D\x90\x80\xF0\x9D\x90\x81 okay… done  ");
    // The pieces still to be looked at, in line order. The front one is taken out, and its halves,
    // if it is cut, go back to the front.
    std::vector<Piece> work = Pieces::pieces(line);
    std::vector<Piece> done;
    while (!work.empty()) {
        const Piece p = work.front();
        work.erase(work.begin());
        // A piece of four units or fewer is kept as it is. The loop ends because both halves of a
        // cut are shorter than the piece they came from.
        if (p.range.count() > 4) {
            if (auto cut = Pieces::split(p, line)) {
                // The bounds may differ, because blanks at the cut are trimmed away and belong to
                // neither half.
                EXPECT_LE((*cut)[0].range.upperBound, (*cut)[1].range.lowerBound);
                // Left before right and ahead of all waiting pieces, so done fills up in the order
                // of the line.
                work.insert(work.begin(), {(*cut)[0], (*cut)[1]});
                continue;
            }
        }
        done.push_back(p);
    }
    // Guards against an empty success: if split() refused every cut, the checks below would pass
    // with a single piece.
    ASSERT_GT(done.size(), 10u);
    // The line has two blanks at either end, and trimming the starting piece leaves them out: the
    // first piece starts at 2 and the last ends 2 before the end.
    EXPECT_EQ(done.front().range.lowerBound, 2);
    EXPECT_EQ(done.back().range.upperBound, static_cast<std::int64_t>(line.size()) - 2);
    EXPECT_DOUBLE_EQ(done.back().pauseAfter, 0);
    for (std::size_t i = 0; i < done.size(); ++i) {
        const std::u16string_view text =
            std::u16string_view(line).substr(static_cast<std::size_t>(done[i].range.lowerBound),
                                             static_cast<std::size_t>(done[i].range.count()));
        EXPECT_TRUE(Pieces::hasLetterOrDigit(text)) << textOf(line, done[i].range);
        if (i + 1 < done.size()) {
            EXPECT_LE(done[i].range.upperBound, done[i + 1].range.lowerBound);
            // Each cut gives its left half a pause above 0 and passes the piece's own pause to the
            // right. The 0 of the starting piece therefore moves along to the last piece, and the
            // ones before it have a real pause.
            EXPECT_GT(done[i].pauseAfter, 0) << textOf(line, done[i].range);
        }
    }
}

}  // namespace
