// The writers of the five formats, the plain form of cue text and the emitted cue count.
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "SubtitleTestSupport.h"
#include "core/subtitles/SubtitleParser.h"
#include "core/subtitles/SubtitleSerializer.h"

using namespace tavlen;
using SubtitleSerializer::emittedCueCount;
using SubtitleSerializer::plainText;
using SubtitleSerializer::serialize;
using subtitle_test::cue;

namespace {

// Read from SRT instead of built by hand, so it also carries the title "movie", taken from the
// file name, which the ASS and SSA headers print.
SubtitleDocumentModel movie() {
    auto d = SubtitleParser::parse("1\n00:00:01,000 --> 00:00:02,500\nHello\nWorld\n", SubtitleFormat::srt,
                                   "movie.srt");
    return d;
}

// Splits at LF; a final LF adds no empty entry. A last line without LF is marked, so "a\nb" gives
// "a" and "b<no final LF>" and can't pass for a finished line.
std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] == '\n') {
            out.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    if (start < s.size()) out.push_back(s.substr(start) + "<no final LF>");
    return out;
}

}  // namespace

// An override block runs from "{" to the first "}", across line breaks too, so "{a{b}c}" leaves
// "c}"; without a closing brace the text stays. \N and \n become LF and \h a space, while other
// backslashes remain, which is why \\N gives a backslash and a line break. Tags in angle brackets
// and outer spaces are kept.
TEST(SubtitlePlainText, RemovesOverridesAndEscapes) {
    struct Case { std::string in; std::string out; };
    const std::vector<Case> cases = {
        {"{\\i1}Hello{\\i0}\\NWorld", "Hello\nWorld"},
        {"{a{b}c}", "c}"},
        {"open { never closed", "open { never closed"},
        {"{multi\nline}x", "x"},
        {"a\\nb\\hc", "a\nb c"},
        {"\\\\N", "\\\n"},
        {"<i>kept</i>  ", "<i>kept</i>  "},
        {"\\H \\n\\", "\\H \n\\"},
        {"{}", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(plainText(c.in), c.out) << c.in;
}

TEST(SubtitleWriter, WorkedExamples) {
    auto d = movie();
    // A blank line follows the last cue as well, in the three formats that separate cues by blank
    // lines.
    EXPECT_EQ(serialize(d, SubtitleFormat::srt), "1\n00:00:01,000 --> 00:00:02,500\nHello\nWorld\n\n");
    EXPECT_EQ(serialize(d, SubtitleFormat::vtt), "WEBVTT\n\n00:00:01.000 --> 00:00:02.500\nHello\nWorld\n\n");
    EXPECT_EQ(serialize(d, SubtitleFormat::text), "00:00:01,000 --> 00:00:02,500\nHello\nWorld\n\n");
    // Whole numbers have no decimal point, margins are padded to four digits and times carry
    // hundredths. The line break inside the cue becomes \N, since an event must fit on one line.
    EXPECT_EQ(serialize(d, SubtitleFormat::ass),
              "[Script Info]\nTitle: movie\nScriptType: v4.00+\n\n[V4+ Styles]\n"
              "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
              "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
              "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
              "Style: Default,Arial,48,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,"
              "0,0,1,2,0,2,0010,0010,0010,1\n\n[Events]\n"
              "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
              "Dialogue: 0,0:00:01.00,0:00:02.50,Default,,0000,0000,0000,,Hello\\NWorld\n");
    // SSA has its own columns: no underline, strike-out, scale, spacing or angle, TertiaryColour
    // where ASS has OutlineColour, and an AlphaLevel written as 0. Events start with Marked
    // instead of Layer.
    EXPECT_EQ(serialize(d, SubtitleFormat::ssa),
              "[Script Info]\nTitle: movie\nScriptType: v4.00\n\n[V4 Styles]\n"
              "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, TertiaryColour, "
              "BackColour, Bold, Italic, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, "
              "MarginV, AlphaLevel, Encoding\n"
              "Style: Default,Arial,48,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,1,2,0,2,"
              "0010,0010,0010,0,1\n\n[Events]\n"
              "Format: Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
              "Dialogue: 0,0:00:01.00,0:00:02.50,Default,,0000,0000,0000,,Hello\\NWorld\n");
}

TEST(SubtitleWriter, EmptyCuesAndCounts) {
    // Three ways to have nothing visible: no text, only an override block, only white space.
    SubtitleDocumentModel d({cue(1, 2, ""), cue(2, 3, "{\\b1}"), cue(3, 4, "  \t ")});
    EXPECT_EQ(serialize(d, SubtitleFormat::srt), "");
    EXPECT_EQ(serialize(d, SubtitleFormat::vtt), "WEBVTT\n\n");
    EXPECT_EQ(emittedCueCount(d, SubtitleFormat::srt), 0);
    EXPECT_EQ(emittedCueCount(d, SubtitleFormat::vtt), 0);
    // ASS writes all three, so its count is the number of cues.
    EXPECT_EQ(emittedCueCount(d, SubtitleFormat::ass), 3);
    auto ass = serialize(d, SubtitleFormat::ass);
    EXPECT_NE(ass.find("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0000,0000,0000,,\n"), std::string::npos);

    // Numbers are given to the cues actually written: the first cue is dropped, so "A" gets 1 and
    // "Top" gets 2.
    SubtitleDocumentModel numbered({cue(1, 2, "{\\b1}"), cue(3, 4, "A\\NB"), cue(5, 6, "{\\an8}Top")});
    EXPECT_EQ(serialize(numbered, SubtitleFormat::srt),
              "1\n00:00:03,000 --> 00:00:04,000\nA\nB\n\n2\n00:00:05,000 --> 00:00:06,000\nTop\n\n");
}

TEST(SubtitleWriter, PlainTextUntimedAndTimed) {
    // With all times at zero the text writer leaves out the time lines, and the empty cue shows as
    // a blank line.
    SubtitleDocumentModel untimed({cue(0, 0, "one"), cue(0, 0, ""), cue(0, 0, "two\n  three")});
    EXPECT_EQ(serialize(untimed, SubtitleFormat::text), "one\n\ntwo\n  three\n");
    // The count is that of cues a reader will find, not of cues in the document: reading takes
    // each non-blank line as one, here "one", "two" and "  three".
    EXPECT_EQ(emittedCueCount(untimed, SubtitleFormat::text), 3);
    EXPECT_EQ(SubtitleParser::parse(serialize(untimed, SubtitleFormat::text), SubtitleFormat::text, "").cues.size(), 3u);
    EXPECT_EQ(serialize(SubtitleDocumentModel{}, SubtitleFormat::text), "");
    // CR, CR LF and U+2028 each become one LF, so the single cue is written as four lines and
    // counts as four.
    SubtitleDocumentModel breaks({cue(0, 0, "a\rb\r\nc\xE2\x80\xA8" "d")});
    EXPECT_EQ(serialize(breaks, SubtitleFormat::text), "a\nb\nc\nd\n");
    EXPECT_EQ(emittedCueCount(breaks, SubtitleFormat::text), 4);

    // SRT has no untimed form, so both cues are written with zero times.
    SubtitleDocumentModel two({cue(0, 0, "one"), cue(0, 0, "two")});
    EXPECT_EQ(serialize(two, SubtitleFormat::srt),
              "1\n00:00:00,000 --> 00:00:00,000\none\n\n2\n00:00:00,000 --> 00:00:00,000\ntwo\n\n");

    // One timed cue is enough to put time lines on the whole file, the untimed cue included, and
    // the blank cue is dropped as in SRT.
    SubtitleDocumentModel mixed({cue(1, 2, "timed"), cue(0, 0, "untimed"), cue(3, 4, " ")});
    EXPECT_EQ(serialize(mixed, SubtitleFormat::text),
              "00:00:01,000 --> 00:00:02,000\ntimed\n\n00:00:00,000 --> 00:00:00,000\nuntimed\n\n");
    EXPECT_EQ(emittedCueCount(mixed, SubtitleFormat::text), 2);
}

// Title and ScriptType come first, then PlayResX and PlayResY, then the other keys in byte order,
// which puts capitals before "aLower". The stored ScriptType "v4.00" gives way to that of the
// format being written.
TEST(SubtitleWriter, ScriptInfoOrder) {
    SubtitleDocumentModel d;
    d.title = "doc";
    d.scriptInfo = {{"PlayResY", "1080"}, {"PlayResX", "1920"}, {"YCbCr Matrix", "None"},
                    {"Collisions", "Normal"}, {"ScriptType", "v4.00"}, {"aLower", "x"}};
    auto out = lines(serialize(d, SubtitleFormat::ass));
    std::vector<std::string> head(out.begin(), out.begin() + 8);
    EXPECT_EQ(head, (std::vector<std::string>{"[Script Info]", "Title: doc", "ScriptType: v4.00+",
                                              "PlayResX: 1920", "PlayResY: 1080", "Collisions: Normal",
                                              "YCbCr Matrix: None", "aLower: x"}));
    // A stored Title key wins over the title of the document.
    d.scriptInfo["Title"] = "stored";
    EXPECT_NE(serialize(d, SubtitleFormat::ass).find("Title: stored\n"), std::string::npos);
}

// Pins the text of unusual values. Bold is -1 when set, negative zero prints as plain 0 and small
// numbers use an exponent. Margins are padded to four characters with the sign counted, so 7 gives
// 0007 and -5 gives -005, while 12345 keeps its five digits. Numbers that are not finite are
// printed as nan and inf, unlike in the JSON records.
TEST(SubtitleWriter, ValueTexts) {
    SubtitleStyle s;
    s.fontSize = 52.5;
    s.outline = 2;
    s.marginL = 7;
    s.marginR = -5;
    s.marginV = 12345;
    s.bold = true;
    s.spacing = -0.0;
    s.angle = 1e-5;
    s.scaleX = 0.1;
    s.shadow = std::nan("");
    s.scaleY = std::numeric_limits<double>::infinity();
    s.alignment = -3;
    SubtitleDocumentModel d({}, {s});
    auto ass = serialize(d, SubtitleFormat::ass);
    EXPECT_NE(ass.find("Style: Default,Arial,52.5,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,-1,0,0,0,"
                       "0.1,inf,0,1e-05,1,2,nan,-3,0007,-005,12345,1\n"),
              std::string::npos)
        << ass;
    // Without styles the section and its Format line are still written, just with no Style line
    // under them.
    SubtitleDocumentModel noStyles;
    noStyles.styles.clear();
    auto out = serialize(noStyles, SubtitleFormat::ass);
    EXPECT_EQ(out.find("Style:"), std::string::npos);
    EXPECT_NE(out.find("[V4+ Styles]\nFormat: "), std::string::npos);

    SubtitleStyle huge;
    huge.fontSize = 1e30;  // whole, but beyond any integer: all digits, no crash
    // These are the exact digits of the double nearest to 1e30.
    EXPECT_NE(serialize(SubtitleDocumentModel({}, {huge}), SubtitleFormat::ass)
                  .find(",1000000000000000019884624838656,"),
              std::string::npos);

    auto c = cue(1, 2, "x");
    c.layer = 3;
    SubtitleDocumentModel layered({c});
    // The layer goes out in ASS only; the first SSA column is Marked and stays 0.
    EXPECT_NE(serialize(layered, SubtitleFormat::ass).find("Dialogue: 3,0:00:01.00,0:00:02.00,Default,,0000,0000,0000,,x\n"), std::string::npos);
    EXPECT_NE(serialize(layered, SubtitleFormat::ssa).find("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0000,0000,0000,,x\n"), std::string::npos);
}

TEST(SubtitleWriter, FormatLinesAlwaysMatchTheFields) {
    // A document read from SSA, or from an ASS file with its own column order, is written with
    // the Format lines of the columns actually written.
    auto ssa = SubtitleParser::parse(subtitle_test::readFixture("legacy.ssa"), SubtitleFormat::ssa, "legacy.ssa");
    // Columns are found by name, so Fontname may precede Name, and Text may stand before Style
    // instead of at the end of the line.
    auto custom = SubtitleParser::parse(
        "[V4+ Styles]\nFormat: Fontname, Name\nStyle: Serif,Mine\n"
        "[Events]\nFormat: Start, End, Text, Style\nDialogue: 0:00:01.00,0:00:02.00,Hi,Mine\n",
        SubtitleFormat::ass, "");
    for (const auto* d : {&ssa, &custom}) {
        auto text = serialize(*d, SubtitleFormat::ass);
        EXPECT_NE(text.find(std::string("Format: ") + kStandardStylesFormat + "\n"), std::string::npos);
        EXPECT_NE(text.find(std::string("Format: ") + kStandardEventsFormat + "\n"), std::string::npos);
        auto back = SubtitleParser::parse(text, SubtitleFormat::ass, "");
        ASSERT_EQ(back.cues.size(), d->cues.size());
        ASSERT_EQ(back.styles.size(), d->styles.size());
        for (std::size_t i = 0; i < back.cues.size(); ++i) {
            // Exact equality holds because these start times have no more than hundredths, which
            // ASS writes without loss.
            EXPECT_EQ(back.cues[i].start, d->cues[i].start);
            EXPECT_EQ(back.cues[i].text, d->cues[i].text);
            EXPECT_EQ(back.cues[i].styleName, d->cues[i].styleName);
        }
        for (std::size_t i = 0; i < back.styles.size(); ++i) {
            EXPECT_EQ(back.styles[i].name, d->styles[i].name);
            EXPECT_EQ(back.styles[i].fontName, d->styles[i].fontName);
        }
    }
    // Taking the columns by position would have made "Serif" the style name.
    EXPECT_EQ(custom.styles[0].name, "Mine");
    EXPECT_EQ(custom.cues[0].styleName, "Mine");
}

// In ASS and SSA a comma ends a field and a line break ends an event, so values holding either
// must be changed on writing. In ordinary fields commas become semicolons and breaks become
// spaces. The event text is the last column, so it keeps its commas, and its breaks become \N.
TEST(SubtitleWriter, FieldsAndEventsStayOnTheirLine) {
    SubtitleStyle style;
    style.name = "Main, Bold";
    style.fontName = "Deja\nVu,Sans";
    style.primaryColour = "&H00FFFFFF,\r";
    auto c = cue(1, 2, "a\rb\r\nc\xE2\x80\xA8" "d\xE2\x80\xA9" "e\xC2\x85" "f\vg\fh, i");
    c.styleName = "Main, Bold";
    c.name = "A, B";
    c.effect = "Banner;1,2\n";
    // Left as it is, the CR would start another Dialogue line and a third cue would be read back.
    auto injected = cue(3, 4, "x\rDialogue: 0,0:00:00.00,0:09:00.00,Default,,0,0,0,,INJECTED");
    // A raw U+2028 would end the value's line and make "[Events]" look like a section heading.
    SubtitleDocumentModel d({c, injected}, {style}, SubtitleFormat::ass, "Title\nwith break",
                            {{"Key\r", "value\xE2\x80\xA8[Events]"}});
    for (auto format : {SubtitleFormat::ass, SubtitleFormat::ssa}) {
        SCOPED_TRACE(std::string(rawValue(format)));
        auto text = serialize(d, format);
        auto back = SubtitleParser::parse(text, format, "");
        ASSERT_EQ(back.cues.size(), 2u);
        ASSERT_EQ(back.styles.size(), 1u);
        EXPECT_EQ(back.styles[0].name, "Main; Bold");
        EXPECT_EQ(back.styles[0].fontName, "Deja Vu;Sans");
        // The cue's style name must be changed just like the name in the style itself, or the cue
        // would lose its style.
        EXPECT_EQ(back.cues[0].styleName, back.styles[0].name);
        EXPECT_EQ(back.cues[0].name, "A; B");
        EXPECT_EQ(back.cues[0].effect, "Banner;1;2");
        EXPECT_EQ(back.cues[0].text, "a\\Nb\\Nc\\Nd\\Ne\\Nf\\Ng\\Nh, i");
        EXPECT_EQ(back.cues[1].text, "x\\NDialogue: 0,0:00:00.00,0:09:00.00,Default,,0,0,0,,INJECTED");
        EXPECT_EQ(back.scriptInfo.count("Title"), 1u);
        EXPECT_EQ(back.scriptInfo.at("Title"), "Title with break");
        EXPECT_EQ(back.scriptInfo.at("Key"), "value [Events]");
        // Checks the written bytes themselves, because the reader takes several kinds of line
        // break and could hide one left in the text.
        for (char ch : {'\r', '\v', '\f'}) EXPECT_EQ(text.find(ch), std::string::npos);
        EXPECT_EQ(text.find("\xE2\x80\xA8"), std::string::npos);
        EXPECT_EQ(text.find("\xC2\x85"), std::string::npos);
    }
    // CR LF counts as one break, not two.
    EXPECT_EQ(SubtitleSerializer::assText("a\nb\r\nc"), "a\\Nb\\Nc");
}

// Shows what a trip through ASS changes: times are rounded to hundredths, white space around the
// text is lost, and an LF inside it comes back as \N. A margin of 5 returns unchanged and margins
// that were not set read as 0.
TEST(SubtitleWriter, AssRoundTripRoundsToHundredths) {
    auto c = cue(1.234, 2.555, "  Hello\nWorld  ");
    c.marginL = 5;
    SubtitleDocumentModel d({c, cue(3, 4, "b")});
    auto back = SubtitleParser::parse(serialize(d, SubtitleFormat::ass), SubtitleFormat::ass, "");
    ASSERT_EQ(back.cues.size(), 2u);
    EXPECT_DOUBLE_EQ(back.cues[0].start, 1.23);
    EXPECT_DOUBLE_EQ(back.cues[0].end, 2.56);
    EXPECT_EQ(back.cues[0].text, "Hello\\NWorld");
    EXPECT_EQ(back.cues[0].marginL, 5);
    EXPECT_EQ(back.cues[0].marginR, 0);
    EXPECT_EQ(back.cues[1].marginL, 0);
}

TEST(SubtitleWriter, NumbersIgnoreTheProcessLocale) {
    // Under a locale with a decimal comma, numbers are still written and read with a point.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied because a later setlocale call may overwrite the string that the pointer refers to.
    std::string saved = previous ? previous : "C";
    ORVIK_REQUIRE_LOCALE("de_DE.UTF-8");
    SubtitleStyle s;
    s.fontSize = 52.5;
    auto text = serialize(SubtitleDocumentModel({cue(1.5, 2.25, "x")}, {s}), SubtitleFormat::ass);
    // Reading is done under the same locale, as a comma locale could also make a reader stop at
    // the point and take 52.5 for 52.
    auto back = SubtitleParser::parse(text, SubtitleFormat::ass, "");
    // Restored before the checks: at() below throws if nothing was read, and later tests would
    // then inherit the locale.
    std::setlocale(LC_ALL, saved.c_str());
    // A decimal comma would split the size into two fields and shift the columns after it.
    EXPECT_NE(text.find(",52.5,"), std::string::npos);
    EXPECT_EQ(back.styles.at(0).fontSize, 52.5);
    EXPECT_EQ(back.cues.at(0).end, 2.25);
}
