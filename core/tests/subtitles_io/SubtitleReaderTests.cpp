// The readers of plain text, SRT, WebVTT, ASS and SSA.
#include <gtest/gtest.h>

#include "SubtitleTestSupport.h"
#include "core/subtitles/SubtitleParser.h"

using namespace tavlen;
using SubtitleParser::parse;

namespace {

// One expected cue, with its times in seconds.
struct Timed { double start; double end; std::string text; };

// Checks the count first so that the loop cannot run past either list. A failed ASSERT leaves only
// this helper, not the test that called it.
void expectTimed(const SubtitleDocumentModel& d, const std::vector<Timed>& cues) {
    ASSERT_EQ(d.cues.size(), cues.size());
    for (std::size_t i = 0; i < cues.size(); ++i) {
        EXPECT_DOUBLE_EQ(d.cues[i].start, cues[i].start) << i;
        EXPECT_DOUBLE_EQ(d.cues[i].end, cues[i].end) << i;
        EXPECT_EQ(d.cues[i].text, cues[i].text) << i;
    }
}

// Ten columns, with Text last. The last column takes the rest of the line, commas included.
const char* kEvents =
    "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";

}  // namespace

TEST(SubtitleReaderSRT, Blocks) {
    struct Case { const char* what; std::string text; std::vector<Timed> cues; };
    // A block runs to the next blank line, and a line of only spaces counts as blank. The first
    // line with an arrow is the timing line: what stands above it is skipped, and everything below
    // it is text, even another number and timing line. If that first arrow line cannot be read, as
    // with "00:00:01", which has no milliseconds, the whole block is dropped and a later arrow
    // line is not tried.
    const std::vector<Case> cases = {
        {"basic", "1\n00:00:01,000 --> 00:00:02,500\nHello\nWorld\n", {{1, 2.5, "Hello\nWorld"}}},
        {"blank lines act as one, number missing",
         "00:00:01,000 --> 00:00:02,000\nA\n\n\n\n2\n00:00:03,000 --> 00:00:04,000\nB\n",
         {{1, 2, "A"}, {3, 4, "B"}}},
        {"no blank line between cues: one cue",
         "1\n00:00:01,000 --> 00:00:02,000\nA\n2\n00:00:03,000 --> 00:00:04,000\nB\n",
         {{1, 2, "A\n2\n00:00:03,000 --> 00:00:04,000\nB"}}},
        {"settings after the end time", "1\n00:00:01,000 --> 00:00:02,000 X:100\nA\n", {{1, 2, "A"}}},
        {"bad first arrow line: the block gives nothing",
         "1\n00:00:01 --> 00:00:02,000\n00:00:03,000 --> 00:00:04,000\n\n2\n00:00:05,000 --> 00:00:06,000\nok\n",
         {{5, 6, "ok"}}},
        {"tags and spaces kept", "1\n00:00:01,000 --> 00:00:02,000\n <i>{\\an8}x</i> \n", {{1, 2, " <i>{\\an8}x</i> "}}},
        {"timing line alone gives an empty cue", "1\n00:00:01,000 --> 00:00:02,000\n", {{1, 2, ""}}},
        {"end before start and overlaps kept in file order",
         "00:00:05,000 --> 00:00:01,000\nback\n\n00:00:00,500 --> 00:00:09,000\nlong\n",
         {{5, 1, "back"}, {0.5, 9, "long"}}},
        {"stray text", "just words\n\nmore\n", {}},
        // Text lines joined by other breaks than LF are rejoined with LF.
        {"mixed line breaks inside a cue",
         "1\r\n00:00:01,000 --> 00:00:02,000\r\nA\nB\r\nC\xE2\x80\xA8" "D\rE\n\n",
         {{1, 2, "A\nB\nC\nD\nE"}}},
        {"CR LF after LF lines", "00:00:01,000 --> 00:00:02,000\nA\nB\r\nC\n", {{1, 2, "A\nB\nC"}}},
        {"blank line of spaces ends the block",
         "00:00:01,000 --> 00:00:02,000\nA\n \t\xE3\x80\x80\n00:00:03,000 --> 00:00:04,000\nB",
         {{1, 2, "A"}, {3, 4, "B"}}},
        {"text at the very end without a break", "00:00:01,000 --> 00:00:02,000\nA\nB", {{1, 2, "A\nB"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = parse(c.text, SubtitleFormat::srt, "");
        expectTimed(d, c.cues);
        // Bounded by the document's own size, because the test goes on even if expectTimed found a
        // wrong count.
        for (std::size_t i = 0; i < d.cues.size(); ++i) {
            // Indexes count the cues that were kept, and the numbers in the file are not used. In
            // the bad arrow line case, the cue under the number 2 gets index 1.
            EXPECT_EQ(d.cues[i].index, static_cast<std::int64_t>(i) + 1);
            EXPECT_EQ(d.cues[i].styleName, "Default");
        }
    }
}

TEST(SubtitleReaderVTT, IdentifierOnlyOnTheLineAbove) {
    // A single line above the timing line, here "intro", is taken as the cue's identifier and is
    // not part of the text. The NOTE and STYLE blocks hold no timing line and give no cues. Times
    // may leave out the hours, so 00:01.000 is 1 second.
    expectTimed(parse("WEBVTT\n\nintro\n00:01.000 --> 00:02.000\nHi\n\nNOTE x\n\nSTYLE\n::cue {}\n",
                      SubtitleFormat::vtt, ""),
                {{1, 2, "Hi"}});
    // With two lines above the timing line, the WebVTT reader drops the whole block.
    expectTimed(parse("WEBVTT\n\na\nb\n00:01.000 --> 00:02.000\nHi\n", SubtitleFormat::vtt, ""), {});
    // The same block is a cue for the SRT reader.
    expectTimed(parse("a\nb\n00:01.000 --> 00:02.000\nHi\n", SubtitleFormat::srt, ""), {{1, 2, "Hi"}});
}

TEST(SubtitleReaderText, Lines) {
    struct Case { const char* what; std::string text; std::vector<Timed> cues; };
    // Each line that is not blank becomes a cue of its own at 0 to 0, until a readable timing line
    // opens a cue that runs to the next blank line. A time in brackets sets both start and end, so
    // [00:00:05.000] gives 5 to 5, and the spaces around its text are removed, though untimed
    // lines keep theirs. Times that cannot be read leave the line as plain text.
    const std::vector<Case> cases = {
        {"untimed lines", "Hello\n\nWorld\n", {{0, 0, "Hello"}, {0, 0, "World"}}},
        {"untimed lines keep their spaces", "  Hi  \n", {{0, 0, "  Hi  "}}},
        {"timed block, a later arrow line is text",
         "00:00:01,000 --> 00:00:02,000\nA\n00:00:03,000 --> 00:00:04,000\n\nB\n",
         {{1, 2, "A\n00:00:03,000 --> 00:00:04,000"}, {0, 0, "B"}}},
        {"a line before the timing line needs no blank",
         "Title\n00:00:01,000 --> 00:00:02,000\nA\n", {{0, 0, "Title"}, {1, 2, "A"}}},
        {"timing line then blank", "00:00:01,000 --> 00:00:02,000\n\nB\n", {{1, 2, ""}, {0, 0, "B"}}},
        {"bracketed time", "  [00:00:05.000]   Hi  \n", {{5, 5, "Hi"}}},
        {"bracket that is no time", "[soon] Hi\n", {{0, 0, "[soon] Hi"}}},
        {"arrow whose times do not read", "x --> y\n", {{0, 0, "x --> y"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectTimed(parse(c.text, SubtitleFormat::text, ""), c.cues);
    }
}

TEST(SubtitleReaderASS, EventsAndColumns) {
    // Of these lines only three become cues. The line type is matched without regard to case,
    // Comment lines are skipped, and a start or end that cannot be read drops the line. The line
    // that stops after its start time is kept.
    auto d = parse(std::string(kEvents) +
                       "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hello, world\n"
                       "dialogue: 2,0:00:03.00,0:00:04.00,Top,Bob,0010,,x,fx,  {\\i1}a\\Nb\\h  \n"
                       "Comment: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,no\n"
                       "Dialogue: 0,bad,0:00:02.00,Default,,0,0,0,,dropped\n"
                       "Dialogue: 0,0:00:01.00,bad,Default,,0,0,0,,dropped\n"
                       "Dialogue: 0,0:00:05.00\n"
                       "Dialogue:\n"
                       "Format:\n",
                   SubtitleFormat::ass, "clip.final.ass");
    // The title is the file name without its last extension only.
    EXPECT_EQ(d.title, "clip.final");
    EXPECT_EQ(d.format, SubtitleFormat::ass);
    ASSERT_EQ(d.cues.size(), 3u);
    EXPECT_EQ(d.cues[0].text, "Hello, world");
    EXPECT_EQ(d.cues[0].marginL, 0);
    EXPECT_EQ(d.cues[0].name, "");
    // An unset margin is kept apart from a zero one: the first cue's "0" is stored as 0, while the
    // empty and "x" margins here have no value. "0010" is read as decimal 10. Spaces around the
    // text are trimmed, but \N and \h stay as written.
    const auto& c = d.cues[1];
    EXPECT_EQ(c.layer, 2);
    EXPECT_EQ(c.styleName, "Top");
    EXPECT_EQ(c.name, "Bob");
    EXPECT_EQ(c.marginL, 10);
    EXPECT_EQ(c.marginR, std::nullopt);
    EXPECT_EQ(c.marginV, std::nullopt);
    EXPECT_EQ(c.effect, "fx");
    EXPECT_EQ(c.text, "{\\i1}a\\Nb\\h");
    EXPECT_EQ(d.cues[2].start, 5);  // no end column value: end stays 0
    EXPECT_EQ(d.cues[2].end, 0);
    ASSERT_EQ(d.styles.size(), 1u);
    EXPECT_EQ(d.styles[0], SubtitleStyle{});
}

TEST(SubtitleReaderASS, ScriptInfoSectionsAndReorderedColumns) {
    // Dialogue lines count only inside [Events], so those before any header or under another
    // section are ignored. Values follow the order of the Format line: 0:00:02.00 is the end,
    // 0:00:01.00 the start, and "a, b" stays whole as the last column. An end that is present but
    // unreadable drops the line, unlike an end that is missing.
    auto d = parse("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,before any header\n"
                   "[Script Info]\n; comment\nnonsense\nPlayResX: 1920\n  Title :  My: Title \n"
                   "PlayResX: 1280\n[Fonts]\nfontname: x.ttf\n"
                   "[Events]\nFormat: End, Start, Text\n"
                   "Dialogue: 0:00:02.00, 0:00:01.00 , a, b\n"
                   "Dialogue: b,0:00:01.00,unreadable end drops the line\n"
                   "[Aegisub Project Garbage]\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,garbage\n",
                   SubtitleFormat::ass, "");
    // Keys and values split at the first colon and are trimmed, so "  Title :  My: Title " gives
    // "Title" and "My: Title". A repeated key keeps its last value, hence 1280. The comment and
    // the line without a colon are skipped.
    EXPECT_EQ(d.scriptInfo, (std::map<std::string, std::string>{{"PlayResX", "1280"}, {"Title", "My: Title"}}));
    // The file name passed in is empty, and the Title from the script info does not take its
    // place.
    EXPECT_EQ(d.title, "Untitled");
    EXPECT_EQ(d.eventsFormat, "End, Start, Text");
    ASSERT_EQ(d.cues.size(), 1u);
    EXPECT_EQ(d.cues[0].text, "a, b");
    EXPECT_EQ(d.cues[0].start, 1);
    EXPECT_EQ(d.cues[0].end, 2);
}

TEST(SubtitleReaderASS, AColumnOfSpacesKeepsItsPlace) {
    // Only nothing between two commas drops a column; spaces there still stand for one.
    struct Case { const char* what; std::string format; std::string fontName; double fontSize; };
    // The style line is the same each time: Big, junk, DejaVu Sans, 60. With a column of spaces,
    // "junk" falls under it and is ignored, so the font is DejaVu Sans at 60. With nothing between
    // the commas there are only three columns, so "junk" becomes the font name.
    const std::vector<Case> cases = {
        {"no blank column", "Name, Fontname, Fontsize", "junk", 60},
        {"a column of spaces", "Name, , Fontname, Fontsize", "DejaVu Sans", 60},
        {"a column of a tab", "Name,\t,Fontname,Fontsize", "DejaVu Sans", 60},
        {"nothing between commas", "Name,,Fontname, Fontsize", "junk", 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = parse("[V4+ Styles]\r\nFormat: " + c.format + "\r\nStyle: Big,junk,DejaVu Sans,60\r\n",
                       SubtitleFormat::ass, "");
        ASSERT_EQ(d.styles.size(), 1u);
        EXPECT_EQ(d.styles[0].name, "Big");
        EXPECT_EQ(d.styles[0].fontName, c.fontName);
        // When "junk" is the font name, the size column receives "DejaVu Sans", which is no
        // number, so the size stays at the default 48.
        EXPECT_EQ(d.styles[0].fontSize, c.fontName == "junk" ? 48 : c.fontSize);
    }
    struct EventCase { const char* what; std::string format; std::string name; std::string text; };
    // The first format has seven columns, so "junk" is ignored, the name is empty and the text is
    // "Hello, there". The second has only six: "junk" becomes the name, and the text is all that
    // follows the fifth comma, including the comma that closed the empty value.
    const std::vector<EventCase> events = {
        {"a column of spaces", "Layer, Start, End, Style,  , Name, Text", "", "Hello, there"},
        {"nothing between commas", "Layer, Start, End, Style,, Name, Text", "junk", ", Hello, there"},
    };
    for (const auto& c : events) {
        SCOPED_TRACE(c.what);
        auto d = parse("[Events]\nFormat: " + c.format + "\nDialogue: 0,0:00:01.00,0:00:02.00,Big,junk,, Hello, there\n",
                       SubtitleFormat::ass, "");
        ASSERT_EQ(d.cues.size(), 1u);
        EXPECT_EQ(d.cues[0].name, c.name);
        EXPECT_EQ(d.cues[0].text, c.text);
    }
}

TEST(SubtitleReaderASS, Styles) {
    // Each value is read by itself, so a bad one leaves its own field at the default and does not
    // spoil the rest of the style. Both -1 and 1 turn a flag on, and "+7" and "1e2" are accepted
    // as numbers.
    auto d = parse("[V4+ Styles]\n"
                   "Format: Name, Fontname, Fontsize, PrimaryColour, TertiaryColour, Bold, Italic, "
                   "ScaleX, BorderStyle, MarginL, Encoding\n"
                   "Style: Top,DejaVu Sans,abc,&H0000FFFF,&H00112233,-1,1,1e2,x,+7,99999999999999999999\n"
                   "Style: Short,Font\n",
                   SubtitleFormat::ass, "");
    ASSERT_EQ(d.styles.size(), 2u);
    const auto& s = d.styles[0];
    EXPECT_EQ(s.name, "Top");
    EXPECT_EQ(s.fontName, "DejaVu Sans");
    EXPECT_EQ(s.fontSize, 48);  // "abc" keeps the default
    EXPECT_EQ(s.primaryColour, "&H0000FFFF");
    EXPECT_EQ(s.outlineColour, "&H00000000");  // TertiaryColour is SSA only
    EXPECT_TRUE(s.bold);
    EXPECT_TRUE(s.italic);
    EXPECT_EQ(s.scaleX, 100);
    EXPECT_EQ(s.borderStyle, 1);
    EXPECT_EQ(s.marginL, 7);
    EXPECT_EQ(s.encoding, 1);  // beyond 64 bits: keeps the default, does not throw
    // A style line with fewer values than columns is kept, and the fields it does not reach hold
    // their defaults.
    EXPECT_EQ(d.styles[1].name, "Short");
    EXPECT_EQ(d.styles[1].fontSize, 48);

    auto ssa = parse("[V4 Styles]\n"
                     "Format: Name, TertiaryColour, AlphaLevel, Alignment\n"
                     "Style: Old,&H00112233,0,10\n"
                     "[Events]\nFormat: Marked, Start, End, Text\n"
                     "Dialogue: Marked=1,0:00:01.00,0:00:02.00,x\n"
                     "Dialogue: Marked=0,0:00:01.00,0:00:02.00,y\n"
                     "Dialogue: Marked=zz,0:00:01.00,0:00:02.00,z\n",
                     SubtitleFormat::ssa, "");
    // In an SSA file TertiaryColour fills the outline colour, though the same column is ignored in
    // the ASS file above.
    EXPECT_EQ(ssa.styles[0].outlineColour, "&H00112233");
    // The SSA alignment is stored as written, not converted to the ASS numbering.
    EXPECT_EQ(ssa.styles[0].alignment, 10);
    ASSERT_EQ(ssa.cues.size(), 3u);
    // The number after "Marked=" becomes the layer. One that cannot be read gives 0 and the line
    // is kept, unlike a bad time.
    EXPECT_EQ(ssa.cues[0].layer, 1);
    EXPECT_EQ(ssa.cues[1].layer, 0);
    EXPECT_EQ(ssa.cues[2].layer, 0);
    EXPECT_EQ(ssa.format, SubtitleFormat::ssa);
}

TEST(SubtitleReaderASS, DefaultsWithoutSections) {
    auto ass = parse("[Script Info]\nTitle: x\n", SubtitleFormat::ass, "");
    EXPECT_TRUE(ass.cues.empty());
    ASSERT_EQ(ass.styles.size(), 1u);
    // Without Format lines the document still gets the standard column lists, and an SSA document
    // gets its own pair, even from empty input.
    EXPECT_EQ(ass.eventsFormat, kStandardEventsFormat);
    EXPECT_EQ(ass.stylesFormat, kStandardStylesFormat);
    auto ssa = parse("", SubtitleFormat::ssa, "");
    EXPECT_EQ(ssa.eventsFormat, kSSAEventsFormat);
    EXPECT_EQ(ssa.stylesFormat, kSSAStylesFormat);
    // Values met before any Format line have nothing to pair with and are skipped.
    auto early = parse("[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,x\n", SubtitleFormat::ass, "");
    // The line has exactly the standard ten columns, which shows that the default column list
    // stored in the document is not used for reading.
    EXPECT_TRUE(early.cues.empty());
}
