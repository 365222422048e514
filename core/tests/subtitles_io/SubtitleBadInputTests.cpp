// Malformed, truncated and hostile input: the readers skip what they cannot use and never fail.
#include <gtest/gtest.h>

#include <random>

#include "SubtitleTestSupport.h"
#include "core/subtitles/SubtitleParser.h"
#include "core/subtitles/SubtitleSerializer.h"
#include "core/subtitles/TextDecoding.h"

using namespace tavlen;

namespace {

// Bytes that cannot be decoded are parsed as empty text, so a caller gets a document in either
// case.
SubtitleDocumentModel readAs(const std::string& bytes, SubtitleFormat f) {
    auto text = TextDecoding::decode(bytes);
    return SubtitleParser::parse(text.value_or(""), f, "");
}

}  // namespace

TEST(SubtitleBadInput, MalformedTimeStampsAreSkipped) {
    // Five blocks each break one part of the timing line, and the sixth is whole. It comes last to
    // show that the reader finds its place again after each bad block.
    const std::string srt =
        "1\n00:00:01 --> 00:00:02,000\nno fraction\n\n"
        "2\n00:00:01,0000 --> 00:00:02,000\nfour digits\n\n"
        "3\n00:00:-1,000 --> 00:00:02,000\nnegative\n\n"
        "4\n99999999999999999999999999999:00:00,000 --> 00:00:02,000\nhuge hours\n\n"
        "5\n00:00:03,000 --> \nno end\n\n"
        "6\n00:00:04,000 --> 00:00:05,000\nkept\n";
    // The same text goes through the VTT reader, which therefore has to accept a missing WEBVTT
    // header and commas in the time stamps.
    for (auto f : {SubtitleFormat::srt, SubtitleFormat::vtt}) {
        auto d = SubtitleParser::parse(srt, f, "");
        ASSERT_EQ(d.cues.size(), 1u);
        EXPECT_EQ(d.cues[0].text, "kept");
    }
    // Numbers too large for their type do not cost the event: the layer falls back to 0 and the
    // margins become unset. A start time that cannot be read does drop the event, so one of the
    // two lines remains.
    auto ass = SubtitleParser::parse(
        "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
        "Dialogue: 99999999999999999999999999999,0:00:01.00,0:00:02.00,Default,,"
        "99999999999999999999999999999,-99999999999999999999999999999,0,,big numbers\n"
        "Dialogue: 0,0:00:01.000.5,0:00:02.00,Default,,0,0,0,,bad start\n",
        SubtitleFormat::ass, "");
    ASSERT_EQ(ass.cues.size(), 1u);
    EXPECT_EQ(ass.cues[0].layer, 0);
    EXPECT_EQ(ass.cues[0].marginL, std::nullopt);
    EXPECT_EQ(ass.cues[0].marginR, std::nullopt);
}

TEST(SubtitleBadInput, TruncatedFilesKeepWhatIsWhole) {
    // Every prefix of each fixture reads without failing; the cue count never exceeds the
    // whole file's count, plus one for a block whose text was cut.
    for (const char* name : {"crlf_tags_overlap_empty.srt", "bom_settings.vtt", "overrides.ass",
                             "legacy.ssa", "timed.txt", "utf16le_bom.srt", "gbk_chinese.srt"}) {
        SCOPED_TRACE(name);
        std::string bytes = subtitle_test::readFixture(name);
        auto format = SubtitleFormats::detect(name).value();
        auto whole = readAs(bytes, format);
        // Cuts at every byte, so also inside multi-byte characters and UTF-16 units, where
        // decoding may fail. Each step parses its prefix from the start, so the time grows with
        // the square of the fixture size; keep the fixtures small.
        for (std::size_t n = 0; n <= bytes.size(); ++n) {
            auto d = readAs(bytes.substr(0, n), format);
            EXPECT_LE(d.cues.size(), whole.cues.size() + 1) << n;
            // Cues are numbered from 1 without gaps, whatever was skipped.
            for (std::size_t i = 0; i < d.cues.size(); ++i) EXPECT_EQ(d.cues[i].index, static_cast<std::int64_t>(i) + 1);
        }
    }
}

TEST(SubtitleBadInput, EmptyGarbageAndHugeLines) {
    // A fixed seed gives the same garbage on each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    std::string garbage(64 * 1024, '\0');
    for (auto& c : garbage) c = static_cast<char>(rng());
    const std::string hugeLine(4 * 1024 * 1024, 'x');
    // The number line and the timing line take 2 + 30 = 32 characters, which is why substr(32)
    // below starts at the first brace. What plainText leaves of the rest is the closing newline,
    // one character.
    const std::string hugeBraces = "1\n00:00:01,000 --> 00:00:02,000\n" + std::string(1 << 20, '{') + "}\n";
    // Text is the last of ten fields, so whatever follows the ninth comma belongs to it, further
    // commas included.
    const std::string hugeAss =
        "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
        "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,," + std::string(1 << 20, ',') + "\n";
    for (auto f : SubtitleFormats::allCases) {
        SCOPED_TRACE(std::string(rawValue(f)));
        auto empty = SubtitleParser::parse("", f, "");
        EXPECT_TRUE(empty.cues.empty());
        // Even an empty file yields a document with one style.
        EXPECT_EQ(empty.styles.size(), 1u);
        // The result does not matter; an exception would fail the test.
        readAs(garbage, f);
        auto huge = SubtitleParser::parse(hugeLine, f, "");
        // Only the plain-text reader takes a line without timing as a cue.
        EXPECT_EQ(huge.cues.size(), f == SubtitleFormat::text ? 1u : 0u);
        auto braces = SubtitleParser::parse(hugeBraces, f, "");
        auto ass = SubtitleParser::parse(hugeAss, f, "");
        for (auto to : SubtitleFormats::allCases) {
            SubtitleSerializer::serialize(braces, to);
            SubtitleSerializer::serialize(ass, to);
        }
    }
    // One block from the first "{" to the only "}".
    EXPECT_EQ(SubtitleSerializer::plainText(hugeBraces.substr(32)).size(), 1u);
    // All 2^20 commas arrive as text; none is taken for a field separator.
    EXPECT_EQ(SubtitleParser::parse(hugeAss, SubtitleFormat::ass, "").cues.at(0).text.size(), 1u << 20);
}
