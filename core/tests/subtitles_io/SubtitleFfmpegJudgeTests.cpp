// ASS files from the writer, read by the real ffmpeg and drawn by libass.
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <sys/wait.h>

#include "SubtitleTestSupport.h"
#include "core/subtitles/SubtitleParser.h"
#include "core/subtitles/SubtitleSerializer.h"
#include "core/subtitles/TextDecoding.h"

using namespace tavlen;
using subtitle_test::cue;
using subtitle_test::TempDir;

namespace {

// The status starts at -1, so a pipe that fails to open cannot pass for the exit status 0 that the
// tests ask for.
struct Run {
    int status = -1;
    std::string output;
};

// The temporary folder's path holds only safe characters, so plain quoting is enough here.
Run run(const std::string& command) {
    // Joins the command's error stream to its normal output, so one string carries both the data
    // and any messages. Callers pass "-v error" to ffmpeg so that a good run adds no log text to
    // the data they go on to check.
    Run r;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    std::array<char, 4096> buf{};
    // Appending by byte count rather than as a C string keeps zero bytes, which raw video frames
    // may hold.
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) r.output.append(buf.data(), n);
    // pclose waits for the command and returns its wait status, so it has to come after the read
    // loop has reached the end of the output. A command killed by a signal has no exit code and is
    // reported as -1.
    int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}


// Counts only lines that begin with the prefix, so the same words further inside a line do not
// count. With the prefix "[", the text "[a]\nx[b]\n" gives 1. That is how a "[Events]" inside cue
// text is told from a real section header.
std::size_t countLines(const std::string& text, const std::string& prefix) {
    std::size_t count = 0, pos = 0;
    while (pos < text.size()) {
        auto end = text.find('\n', pos);
        // A last line without a break still counts: end becomes the text's size, and pos then
        // moves past it and ends the loop.
        if (end == std::string::npos) end = text.size();
        if (text.compare(pos, prefix.size(), prefix) == 0) ++count;
        pos = end + 1;
    }
    return count;
}

// Builds the document that three of the tests share. Names and the effect hold the commas that
// separate ASS columns, and the second cue's text holds a complete Dialogue line and a section
// header, each placed right after a line break. If the writer let a break through, those would be
// read as file structure.
SubtitleDocumentModel trickyDocument() {
    SubtitleStyle style;
    style.name = "Main, Bold";
    style.fontName = "DejaVu,Sans";
    // The text mixes LF, CR, U+2028 and U+2029. The literal is split before "fourth" and "fifth"
    // because their "f" is a hex digit and would otherwise be taken into the escape before it.
    auto a = cue(0.2, 1.8, "{\\i1}Hello{\\i0}\nsecond\rthird\xE2\x80\xA8" "fourth\xE2\x80\xA9" "fifth, done");
    a.styleName = style.name;
    a.name = "Anna, Bob";
    a.effect = "Banner;10,20";
    auto b = cue(0.5, 1.5, "x\rDialogue: 0,0:00:00.00,0:00:09.00,Default,,0,0,0,,INJECTED\r\n[Events]");
    // The third cue has no text, so a count of three events also shows that an empty cue is still
    // written out.
    SubtitleDocumentModel d({a, b, cue(1.0, 1.9, "")}, {SubtitleStyle{}, style}, SubtitleFormat::ass,
                            "Title\rwith a break", {{"PlayResX", "640"}, {"PlayResY", "360"}});
    return d;
}

}  // namespace

TEST(SubtitleFfmpegJudge, FfmpegReadsTheWrittenEventsAsWritten) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    TempDir dir;
    auto doc = trickyDocument();
    for (auto format : {SubtitleFormat::ass, SubtitleFormat::ssa}) {
        SCOPED_TRACE(std::string(rawValue(format)));
        auto path = dir / ("out." + std::string(rawValue(format)));
        platform::AtomicFile::write(path, SubtitleSerializer::serialize(doc, format));
        // ffmpeg's own ASS demuxer, muxed back out: it shows the events ffmpeg found.
        auto r = run("ffmpeg -nostdin -v error -i 'file:" + path.string() + "' -f ass -");
        // Stops here on failure, since the output would then be an error message and the checks
        // below would only add noise.
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(countLines(r.output, "Dialogue:"), doc.cues.size()) << r.output;
        EXPECT_EQ(r.output.find("INJECTED\n"), std::string::npos) << "no line of its own";
        // The lone CR and the CR LF each come out as a single \N, which keeps the whole text on
        // one event line.
        EXPECT_NE(r.output.find("x\\NDialogue: 0,0:00:00.00,0:00:09.00,Default,,0,0,0,,INJECTED\\N[Events]"),
                  std::string::npos) << r.output;
        // The only section headers are the three the writer put there.
        EXPECT_EQ(countLines(r.output, "["), 3u) << r.output;
        // And what ffmpeg hands on still reads as the same cues and styles.
        auto back = SubtitleParser::parse(r.output, format, "");
        ASSERT_EQ(back.cues.size(), doc.cues.size());
        // A comma in a name would end its column, so it is written as a semicolon. Text is the
        // last column, so the comma in "fifth, done" survives.
        EXPECT_EQ(back.cues[0].styleName, "Main; Bold");
        EXPECT_EQ(back.cues[0].name, "Anna; Bob");
        EXPECT_EQ(back.cues[0].text, "{\\i1}Hello{\\i0}\\Nsecond\\Nthird\\Nfourth\\Nfifth, done");
        ASSERT_EQ(back.styles.size(), 2u);
        EXPECT_EQ(back.styles[1].name, "Main; Bold");
        EXPECT_EQ(back.styles[1].fontName, "DejaVu;Sans");
    }
}

TEST(SubtitleFfmpegJudge, LibassDrawsTheWrittenFile) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    TempDir dir;
    // Drawn through the ass filter over a short colour source; a file libass rejects fails here.
    const std::vector<std::string> sources = {"overrides.ass", "legacy.ssa", "crlf_tags_overlap_empty.srt"};
    std::vector<std::pair<std::string, SubtitleDocumentModel>> docs = {{"tricky", trickyDocument()}};
    for (const auto& name : sources) {
        // value() throws when the name has no known extension, so a fixture that is not recognised
        // fails the test instead of being skipped.
        auto format = SubtitleFormats::detect(name).value();
        docs.emplace_back(name, SubtitleParser::parse(subtitle_test::readFixture(name), format, name));
    }
    for (const auto& [name, doc] : docs) {
        SCOPED_TRACE(name);
        auto path = dir / "drawn.ass";
        platform::AtomicFile::write(path, SubtitleSerializer::serialize(doc, SubtitleFormat::ass));
        auto r = run("ffmpeg -nostdin -v error -f lavfi -i color=c=black:s=320x180:d=2:r=5 -vf "
                     "\"ass=filename='" + path.string() + "'\" -f null -");
        EXPECT_EQ(r.status, 0) << r.output;
        // Leaving out the first letter matches both "Error" and "error". The text is checked as
        // well as the status because ffmpeg can log an error and still exit with 0.
        EXPECT_EQ(r.output.find("rror"), std::string::npos) << r.output;
    }
}

TEST(SubtitleFfmpegJudge, LibassSeesNoInjectedEvent) {
    // libass also ends lines at a lone CR, so a raw CR in a cue would add an event that stays
    // on screen from 0 to 9 s. Only the written cues (all gone by 2 s) may be drawn.
    ORVIK_REQUIRE_TOOL("ffmpeg");
    TempDir dir;
    auto path = dir / "drawn.ass";
    platform::AtomicFile::write(path, SubtitleSerializer::serialize(trickyDocument(), SubtitleFormat::ass));
    // Counts the bright pixels of one frame. The source has one frame a second for six seconds, so
    // second 5 is the last that can be asked for.
    auto litPixels = [&](int second) {
        auto r = run("ffmpeg -nostdin -v error -f lavfi -i color=c=black:s=160x90:d=6:r=1 -vf \"ass=filename='" +
                     path.string() + "'\" -ss " + std::to_string(second) +
                     " -frames:v 1 -f rawvideo -pix_fmt gray -");
        EXPECT_EQ(r.status, 0);
        // Gray has one byte per pixel, so a frame is 160 * 90 = 14400 bytes. A different size
        // means messages got mixed in or no frame came out, and the count below would be
        // meaningless.
        EXPECT_EQ(r.output.size(), 160u * 90u);
        // Without the cast, a bright byte such as 200 would be negative where char is signed and
        // would count as dark.
        return std::count_if(r.output.begin(), r.output.end(),
                             [](char c) { return static_cast<unsigned char>(c) > 16; });
    };
    EXPECT_GT(litPixels(1), 0) << "a written cue is drawn";
    EXPECT_EQ(litPixels(5), 0) << "nothing else is drawn";
}

TEST(SubtitleFfmpegJudge, LibassDrawsAReadAndRewrittenFileAsTheOriginal) {
    // Files as other programs leave them (a mark, CR LF, a column between commas that holds
    // only spaces): read, written again, and drawn by libass like the file they came from.
    ORVIK_REQUIRE_TOOL("ffmpeg");
    const std::string head =
        "\xEF\xBB\xBF[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: 320\r\nPlayResY: 180\r\n\r\n[V4+ Styles]\r\n";
    const std::string styleColumns =
        "Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, "
        "ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding";
    // These 21 values pair one to one with the 21 names in styleColumns, so change both together.
    const std::string styleValues = "40,&H0000FFFF,&H000000FF,&H00000000,&H00000000,-1,0,0,0,100,100,0,0,1,3,0,8,10,10,20,1";
    struct Case { const char* what; std::string file; };
    // In the blank column cases "junk" stands under the blank name. A reader that dropped that
    // column would take "junk" as the font or the event's name and shift every later value by one.
    const std::vector<Case> cases = {
        {"standard columns",
         head + "Format: Name, Fontname, " + styleColumns + "\r\nStyle: Big,DejaVu Sans," + styleValues +
             "\r\n\r\n[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n"
             "Dialogue: 0,0:00:00.00,0:00:02.00,Big,,0,0,0,,Hello there\r\n"},
        {"a blank style column",
         head + "Format: Name, , Fontname, " + styleColumns + "\r\nStyle: Big,junk,DejaVu Sans," + styleValues +
             "\r\n\r\n[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n"
             "Dialogue: 0,0:00:00.00,0:00:02.00,Big,,0,0,0,,Hello there\r\n"},
        {"a blank event column",
         head + "Format: Name, Fontname, " + styleColumns + "\r\nStyle: Big,DejaVu Sans," + styleValues +
             "\r\n\r\n[Events]\r\nFormat: Layer, Start, End, Style,  , Name, MarginL, MarginR, MarginV, Effect, Text\r\n"
             "Dialogue: 0,0:00:00.00,0:00:02.00,Big,junk,,0,0,0,,Hello there\r\n"},
    };
    TempDir dir;
    // Reduces a drawing to one checksum line per frame, here two. The lines starting with '#' are
    // header lines, not frames, and are left out.
    auto frames = [&](const std::filesystem::path& path) {
        auto r = run("ffmpeg -nostdin -v error -f lavfi -i color=c=gray:s=320x180:d=1:r=2 -vf \"ass=filename='" +
                     path.string() + "'\" -f framemd5 -");
        EXPECT_EQ(r.status, 0) << r.output;
        std::string sums;
        for (std::size_t pos = 0; pos < r.output.size();) {
            auto end = std::min(r.output.find('\n', pos), r.output.size());
            if (r.output[pos] != '#') sums.append(r.output, pos, end - pos).push_back('\n');
            pos = end + 1;
        }
        return sums;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto original = dir / "original.ass";
        auto rewritten = dir / "rewritten.ass";
        platform::AtomicFile::write(original, c.file);
        auto doc = SubtitleParser::parse(*TextDecoding::decode(std::string_view(c.file)), SubtitleFormat::ass, "original.ass");
        ASSERT_EQ(doc.cues.size(), 1u);
        EXPECT_EQ(doc.cues[0].text, "Hello there");
        platform::AtomicFile::write(rewritten, SubtitleSerializer::serialize(doc, SubtitleFormat::ass));
        const std::string drawn = frames(original);
        // Two empty results would compare equal, so this makes sure there is something to compare.
        EXPECT_FALSE(drawn.empty());
        EXPECT_EQ(frames(rewritten), drawn) << SubtitleSerializer::serialize(doc, SubtitleFormat::ass);
    }
}
