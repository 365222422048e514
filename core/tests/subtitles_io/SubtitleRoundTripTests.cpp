// Fixture files in odd line ends and encodings, read and then carried through every pair of
// the five formats.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SubtitleTestSupport.h"
#include "core/subtitles/SubtitleParser.h"
#include "core/subtitles/SubtitleSerializer.h"
#include "core/subtitles/TextDecoding.h"

using namespace tavlen;
using subtitle_test::readFixture;

namespace {

struct ExpectedCue {
    double start;
    double end;
    std::string plain;  // SubtitleSerializer::plainText of the cue text
};

// One file with the format handed to the parser and the cues it must give, in file order.
struct Fixture {
    std::string file;
    SubtitleFormat format;
    std::vector<ExpectedCue> cues;
};

// Built once, on the first call, and shared by the tests. The times have at most two decimals,
// because ASS and SSA store hundredths and a finer time would not survive the trip through them.
// Empty cues are listed as well, since reading keeps them.
const std::vector<Fixture>& fixtures() {
    static const std::vector<Fixture> table = {
        {"crlf_tags_overlap_empty.srt", SubtitleFormat::srt,
         {{1.0, 2.5, "<i>Hello</i>\nWorld"},
          {2.0, 4.12, "Overlapping <b>bold</b> line"},
          {5.0, 6.0, ""},
          {62.34, 63.0, "Last, with a comma"}}},
        {"cr_only.srt", SubtitleFormat::srt,
         {{0.5, 1.5, "Carriage\nreturn only"}, {2.0, 3.0, "Second"}}},
        {"bom_settings.vtt", SubtitleFormat::vtt,
         {{1.0, 2.0, "Hi &amp; welcome"}, {3.25, 4.75, "Second cue\nsecond line"}}},
        {"unicode_separators.srt", SubtitleFormat::srt,
         {{1.0, 2.0, "Line one\nline two"}, {3.0, 4.0, "Para\nbreak"}}},
        {"gbk_chinese.srt", SubtitleFormat::srt,
         {{1.0, 2.0, "你好，世界"}, {2.5, 4.0, "字幕测试\n第二行"}}},
        {"utf16le_bom.srt", SubtitleFormat::srt,
         {{1.0, 2.0, "UTF-16 café ✓"}, {2.5, 3.0, "second"}}},
        {"utf16be_nobom.srt", SubtitleFormat::srt,
         {{1.0, 2.0, "UTF-16 café ✓"}, {2.5, 3.0, "second"}}},
        {"overrides.ass", SubtitleFormat::ass,
         {{1.0, 3.5, "Hello\nWorld"},
          {2.0, 4.0, "Top line, with comma"},
          {5.0, 6.0, ""},
          {7.25, 8.0, "Hard space and bold"}}},
        {"legacy.ssa", SubtitleFormat::ssa,
         {{1.0, 2.0, "Old format\nsecond line"}, {3.0, 4.5, "Marked one"}}},
        {"untimed.txt", SubtitleFormat::text,
         {{0, 0, "First untimed line"}, {0, 0, "Second untimed line"}, {0, 0, "Third line"}}},
        {"timed.txt", SubtitleFormat::text,
         {{1.0, 2.0, "Timed text\nover two lines"}, {3.5, 3.5, "Bracketed"}}},
    };
    return table;
}

// Only ASS and SSA write a line for a cue without visible text; the other three writers leave it
// out.
bool dropsEmptyCues(SubtitleFormat f) { return f != SubtitleFormat::ass && f != SubtitleFormat::ssa; }

// Compares times, plain text and numbering. Plain text is used because the raw text differs by
// format, for example a line break held as \N in ASS and as LF in SRT.
void expectCues(const SubtitleDocumentModel& doc, const std::vector<ExpectedCue>& expected) {
    // A wrong count leaves this helper at once, so the loop can't index past the end; the calling
    // test still goes on.
    ASSERT_EQ(doc.cues.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("cue " + std::to_string(i + 1));
        // Half a millisecond absorbs floating-point noise and still catches a time that is off by
        // one millisecond.
        EXPECT_NEAR(doc.cues[i].start, expected[i].start, 0.0005);
        EXPECT_NEAR(doc.cues[i].end, expected[i].end, 0.0005);
        EXPECT_EQ(SubtitleSerializer::plainText(doc.cues[i].text), expected[i].plain);
        // Indexes run from 1 without gaps, so cues left after an empty one was dropped must be
        // renumbered.
        EXPECT_EQ(doc.cues[i].index, static_cast<std::int64_t>(i) + 1);
    }
}

SubtitleDocumentModel decodeAndParse(const Fixture& f) {
    auto text = TextDecoding::decode(readFixture(f.file));
    // ASSERT_TRUE needs a void function, so a failed decode is recorded here and parsing goes on
    // with empty text.
    EXPECT_TRUE(text.has_value());
    return SubtitleParser::parse(text.value_or(""), f.format, f.file);
}

}  // namespace

TEST(SubtitleRoundTrip, FixturesDecodeAndReadAsExpected) {
    for (const auto& f : fixtures()) {
        SCOPED_TRACE(f.file);
        auto doc = decodeAndParse(f);
        expectCues(doc, f.cues);
        EXPECT_EQ(doc.format, f.format);
        // The title is the file name up to its last dot: "cr_only.srt" gives "cr_only".
        EXPECT_EQ(doc.title, f.file.substr(0, f.file.rfind('.')));
    }
}

// Writes each fixture as format a, reads it, writes that as format b and reads it again,
// same-format pairs included. Losses may come from either step, so the expected cues depend on
// both formats.
TEST(SubtitleRoundTrip, EveryPairOfFormatsKeepsCountsTimesAndText) {
    for (const auto& f : fixtures()) {
        auto original = decodeAndParse(f);
        for (auto a : SubtitleFormats::allCases) {
            auto viaA = SubtitleParser::parse(SubtitleSerializer::serialize(original, a), a, "");
            for (auto b : SubtitleFormats::allCases) {
                SCOPED_TRACE(f.file + " -> " + std::string(rawValue(a)) + " -> " +
                             std::string(rawValue(b)));
                std::string written = SubtitleSerializer::serialize(viaA, b);
                EXPECT_EQ(written.find('\r'), std::string::npos) << "writers emit LF only";
                auto viaB = SubtitleParser::parse(written, b, "");
                // The count is asked of viaA, the document just written, and not of the original,
                // which may still hold empty cues that format a dropped.
                EXPECT_EQ(static_cast<std::int64_t>(viaB.cues.size()),
                          SubtitleSerializer::emittedCueCount(viaA, b));
                std::vector<ExpectedCue> expected;
                // An empty cue survives only if both formats keep it. The CR LF fixture has four
                // cues with one empty: through ASS and SSA four come back, through ASS and then
                // SRT three.
                for (const auto& c : f.cues)
                    if (!(c.plain.empty() && (dropsEmptyCues(a) || dropsEmptyCues(b))))
                        expected.push_back(c);
                expectCues(viaB, expected);
            }
        }
    }
}

TEST(SubtitleRoundTrip, LineEndsDoNotChangeWhatIsRead) {
    // The same file with LF, CR LF, CR and U+2028 between lines reads the same in every format.
    const std::vector<std::pair<SubtitleFormat, std::string>> files = {
        {SubtitleFormat::srt, "1\n00:00:01,000 --> 00:00:02,000\nA\nB\n\n2\n00:00:03,000 --> 00:00:04,000\nC\n"},
        {SubtitleFormat::vtt, "WEBVTT\n\nid\n00:01.000 --> 00:02.000\nA\nB\n\n00:03.000 --> 00:04.000\nC\n"},
        {SubtitleFormat::text, "00:00:01,000 --> 00:00:02,000\nA\nB\n\nC\n"},
        {SubtitleFormat::ass, "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,A\\NB\nDialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,C\n"},
    };
    // Puts the separator in place of each LF and copies the other bytes as they are, so the files
    // differ in nothing but their line ends.
    auto replaced = [](const std::string& s, const std::string& by) {
        std::string out;
        for (char c : s) {
            if (c == '\n') out += by;
            else out.push_back(c);
        }
        return out;
    };
    for (const auto& [format, lf] : files) {
        auto reference = SubtitleParser::parse(lf, format, "");
        // With an empty reference the comparisons below would pass without checking anything.
        ASSERT_FALSE(reference.cues.empty());
        // The last three are U+2028, U+2029 and U+0085 in UTF-8. The trace gives only the length:
        // 2 bytes means CR LF or U+0085, 3 bytes U+2028 or U+2029.
        for (std::string sep : {"\r\n", "\r", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xC2\x85"}) {
            SCOPED_TRACE(std::string(rawValue(format)) + " with separator bytes " +
                         std::to_string(sep.size()));
            auto doc = SubtitleParser::parse(replaced(lf, sep), format, "");
            ASSERT_EQ(doc.cues.size(), reference.cues.size());
            for (std::size_t i = 0; i < doc.cues.size(); ++i) {
                // Exact equality is right here: the digits are the same, so the parsed doubles
                // must be too.
                EXPECT_EQ(doc.cues[i].start, reference.cues[i].start);
                EXPECT_EQ(doc.cues[i].end, reference.cues[i].end);
                EXPECT_EQ(doc.cues[i].text, reference.cues[i].text);
            }
        }
    }
}
