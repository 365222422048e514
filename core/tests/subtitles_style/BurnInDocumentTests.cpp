/*
 * Checks the ASS subtitle text that BurnInStyle::assDocument writes, from the script header down
 * to the Dialogue lines, then has ffmpeg draw such a file to see that libass puts it on screen.
 * Cues go in wrapped in render blocks; a block yields a Style line, and its cues become events
 * that name that style. Many expectations compare exact text or fixed line positions, so a change
 * in the header order breaks several at once.
 */
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/subtitles/BurnInStyle.h"
#include "core/subtitles/SubtitleFontOverride.h"
#include "core/subtitles/SubtitleLayout.h"
#include "core/subtitles/SubtitleRenderBlock.h"
#include "platform/system/Uuid.h"

using namespace tavlen;
namespace fs = std::filesystem;

namespace {

SubtitleCue cue(double start, double end, std::string text, std::int64_t layer = 0) {
    SubtitleCue c;
    c.start = start;
    c.end = end;
    c.text = std::move(text);
    c.layer = layer;
    return c;
}

// getline drops the line ends and adds no empty entry for a final newline, so back() is the last
// written line, which the tests below rely on.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

const char* kStyleLine =
    "Style: Tavlen,Helvetica,56,&H00FFFFFF,&H00FFFFFF,&H00000000,&HFF000000,-1,0,0,0,100,100,0,0,1,3,0,2,0080,0080,"
    "0060,1";

}  // namespace

TEST(BurnInDocument, WholeFileOfOneBlock) {
    const BurnInStyle style;
    const std::string file =
        style.assDocument({SubtitleRenderBlock({cue(1, 3.5, "Hello\nworld")})}, 16.0 / 9, "preview", nullptr, true);
    const std::string expected = std::string("[Script Info]\nTitle: preview\nScriptType: v4.00+\nWrapStyle: 2\n") +
                                 "ScaledBorderAndShadow: yes\nPlayResX: 1920\nPlayResY: 1080\nYCbCr Matrix: None\n\n" +
                                 "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, " +
                                 "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, " +
                                 "Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, " +
                                 "MarginV, Encoding\n" + kStyleLine + "\n\n[Events]\n" +
                                 "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n" +
                                 "Dialogue: 0,0:00:01.00,0:00:03.50,Tavlen,,0000,0000,0000,,Hello\\Nworld\n";
    EXPECT_EQ(file, expected);

    BurnInStyle spaced;
    spaced.lineSpacing = 1.5;
    const auto withSpacer = lines(
        spaced.assDocument({SubtitleRenderBlock({cue(1, 3.5, "Hello\nworld")})}, 16.0 / 9, "preview", nullptr, true));
    // The gap is an extra line holding one hard space: 56 * (1.5 - 1) = 28 sets its size, and the
    // size goes back to 56 before the next break.
    EXPECT_EQ(withSpacer.back(), "Dialogue: 0,0:00:01.00,0:00:03.50,Tavlen,,0000,0000,0000,,Hello\\N{\\fs28}\\h{\\fs56}\\Nworld");
    // Not prewrapped: the renderer wraps, and no spacer is inserted.
    const auto wrapped = lines(
        spaced.assDocument({SubtitleRenderBlock({cue(1, 3.5, "Hello\nworld")})}, 16.0 / 9, "preview", nullptr, false));
    EXPECT_EQ(wrapped[3], "WrapStyle: 0");
    EXPECT_EQ(wrapped.back(), "Dialogue: 0,0:00:01.00,0:00:03.50,Tavlen,,0000,0000,0000,,Hello\\Nworld");
}

TEST(BurnInDocument, BlocksStylesLayersAndCleanedCues) {
    BurnInStyle style;
    style.position = SubtitlePosition::topLeft;
    // None of the extras on this cue may reach its event: the inline tags are stripped, and the
    // margin, effect and raw override are left out, so the Dialogue line has zero margins and an
    // empty effect.
    SubtitleCue first = cue(0, 1, "{\\b1}Bold{\\b0} word", 5);
    first.marginL = 12;
    first.effect = "Karaoke";
    first.rawOverride = "{\\pos(1,1)}";
    SubtitleCue second = cue(1, 2, "Line one\\Nline two", 7);
    const std::vector<SubtitleRenderBlock> blocks{
        SubtitleRenderBlock({first}),
        SubtitleRenderBlock({second}, SubtitleLayout(40, 40, 200, 0.75)),
        SubtitleRenderBlock(std::vector<SubtitleCue>{}),
    };
    const auto l = lines(style.assDocument(blocks, 16.0 / 9, "t", nullptr, false));
    const auto styleAt = std::find(l.begin(), l.end(), "[V4+ Styles]") - l.begin();
    EXPECT_EQ(l[styleAt + 2],
              "Style: Tavlen,Helvetica,56,&H00FFFFFF,&H00FFFFFF,&H00000000,&HFF000000,-1,0,0,0,100,100,0,0,1,3,0,7,"
              "0080,0080,0060,1");  // no layout: the style's own position
    EXPECT_EQ(l[styleAt + 3],
              "Style: Tavlen2,Helvetica,42,&H00FFFFFF,&H00FFFFFF,&H00000000,&HFF000000,-1,0,0,0,100,100,0,0,1,3,0,2,"
              "0040,0040,0200,1");  // layout: bottom centre whatever the position
    EXPECT_EQ(l[styleAt + 4].rfind("Style: Tavlen3,", 0), 0u) << "a block without cues still has its style";
    // With several blocks the layer comes from the block's index, 0 and 1 here, in place of the
    // cues' own 5 and 7. The empty third block adds no event, so these are the last two lines.
    EXPECT_EQ(l[l.size() - 2], "Dialogue: 0,0:00:00.00,0:00:01.00,Tavlen,,0000,0000,0000,,Bold word");
    EXPECT_EQ(l.back(), "Dialogue: 1,0:00:01.00,0:00:02.00,Tavlen2,,0000,0000,0000,,Line one\\Nline two");

    // One block: cues keep their own layer.
    const auto single = lines(style.assDocument({SubtitleRenderBlock({first})}, 16.0 / 9, "t", nullptr, false));
    EXPECT_EQ(single.back().rfind("Dialogue: 5,", 0), 0u);
}

TEST(BurnInDocument, NoBlocksAndCuesVariant) {
    const BurnInStyle style;
    const auto l = lines(style.assDocument(std::vector<SubtitleRenderBlock>{}, 1, "empty", nullptr, false));
    EXPECT_EQ(l[5], "PlayResX: 1080");
    // Even with no blocks the file keeps one style and an [Events] section that ends at its Format
    // line.
    EXPECT_EQ(std::count_if(l.begin(), l.end(), [](const std::string& s) { return s.rfind("Style: ", 0) == 0; }), 1);
    EXPECT_EQ(l[l.size() - 2], "[Events]");
    EXPECT_EQ(l.back().rfind("Format: ", 0), 0u);

    const std::vector<SubtitleCue> cues{cue(0, 1, "a"), cue(1, 2, "b")};
    const SubtitleLayout layout(10, 20, 30, 1.5);
    EXPECT_EQ(style.assDocument(cues, 4.0 / 3, "x", layout),
              style.assDocument({SubtitleRenderBlock(cues, layout)}, 4.0 / 3, "x", nullptr, false));
}

TEST(BurnInDocument, HighlightAndFontRunsReachTheEventText) {
    const BurnInStyle style;
    SubtitleCue c = cue(0, 2, "Hello 世界");
    SubtitleRenderBlock block({c}, std::nullopt, SubtitleWordHighlight(SubtitleColor::yellow, 1.0));
    // Both ranges are start and length counted in characters, not UTF-8 bytes: {0, 5} is Hello,
    // and {6, 2} below covers the two Chinese characters, which take six bytes.
    block.highlights[c.id] = {{0, 5}};
    int calls = 0;
    const auto fonts = [&](const std::string& plain) {
        ++calls;
        EXPECT_EQ(plain, "Hello 世界");
        return std::vector<SubtitleFontOverride>{{{6, 2}, "Noto Sans CJK SC"}};
    };
    const auto l = lines(style.assDocument({block}, 16.0 / 9, "t", fonts, false));
    // The lookup gets the plain text once. In the event, {\r} returns to the base style around a
    // run, so the yellow does not spill past Hello; a highlight scale of 1.0 adds no size tag.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(l.back(),
              "Dialogue: 0,0:00:00.00,0:00:02.00,Tavlen,,0000,0000,0000,,{\\r\\1c&H1AD9FF&\\1a&H00&}Hello{\\r} "
              "{\\r\\fnNoto Sans CJK SC}世界");
}

namespace {

// Owns a directory with a random name, so parallel runs do not collide. The destructor uses the
// error_code form of remove_all, since an exception leaving a destructor would end the process.
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("orvik-burnin-" + platform::Uuid::random().toString());
    TempDir() { fs::create_directories(path); }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};


// Renders one grey frame at `at` seconds of a black 640x360 picture with the file drawn over it.
std::string renderFrame(const fs::path& ass, const fs::path& out, double at, int* rc) {
    // format=gray gives one byte per pixel, 640 * 360 = 230400 for a frame. Placing -ss after the
    // input drops earlier frames at the output, so the ass filter still sees real timestamps and
    // picks the right cues.
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i color=c=black:s=640x360:d=3 -vf \"ass=filename=" +
                            ass.string() + ",format=gray\" -ss " + std::to_string(at) +
                            " -frames:v 1 -f rawvideo " + out.string() + " 2> " + out.string() + ".log";
    *rc = std::system(cmd.c_str());
    std::ifstream in(out, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(BurnInDocument, LibassDrawsTheFile) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    TempDir dir;
    BurnInStyle style = BurnInStyle::builtInPresets()[4];  // box mode
    style.lineSpacing = 1.4;
    SubtitleCue c = cue(1, 2.5, "Hello, world\nsecond 行");
    SubtitleRenderBlock block({c}, SubtitleLayout(40, 40, 100, 1.2), SubtitleWordHighlight(SubtitleColor::yellow, 1.2));
    block.highlights[c.id] = {{7, 5}};
    const std::vector<SubtitleRenderBlock> blocks{block, SubtitleRenderBlock({cue(0.5, 2, "{\\i1}Top{\\i0} line")})};
    const fs::path ass = dir.path / "burn.ass";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // ffmpeg opens it.
    std::ofstream(ass) << style.assDocument(blocks, 16.0 / 9, "check", nullptr, true);

    int rc = 0;
    // At 1.5 s both cues are up, 0.5 to 2 and 1 to 2.5; at 2.8 s both are gone while the 3 s
    // source still has frames.
    const std::string lit = renderFrame(ass, dir.path / "lit.gray", 1.5, &rc);
    ASSERT_EQ(rc, 0) << std::ifstream(dir.path / "lit.gray.log").rdbuf();
    ASSERT_EQ(lit.size(), 640u * 360u);
    const auto bright = std::count_if(lit.begin(), lit.end(), [](char v) { return static_cast<unsigned char>(v) > 100; });
    EXPECT_GT(bright, 200) << "the cue should be drawn over the black picture";

    const std::string dark = renderFrame(ass, dir.path / "dark.gray", 2.8, &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(dark.size(), 640u * 360u);
    EXPECT_EQ(std::count_if(dark.begin(), dark.end(), [](char v) { return static_cast<unsigned char>(v) > 100; }), 0)
        << "nothing is on screen after the last cue";
}

TEST(BurnInDocument, NumbersIgnoreTheProcessLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // setlocale returns a pointer into storage that a later call may overwrite, so the name is
    // copied first.
    const std::string saved = previous ? previous : "C";
    ORVIK_REQUIRE_LOCALE("de_DE.UTF-8");
    BurnInStyle style;
    style.lineSpacing = 1.25;
    const std::string file = style.assDocument({SubtitleRenderBlock({cue(0, 1.5, "a\nb")}, SubtitleLayout(0, 0, 0, 1.1))},
                                               16.0 / 9, "t", nullptr, true);
    const std::string number = BurnInStyle::assNumber(1.5);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(number, "1.5");
    // A decimal comma would add a field to the Style line. The size here is 56 * 1.1 with all its
    // digits, while the spacer tags use two decimals at most: 61.6, and 61.6 * 0.25 = 15.4.
    EXPECT_NE(file.find("Style: Tavlen,Helvetica,61.60000000000001,"), std::string::npos) << file;
    EXPECT_NE(file.find("a\\N{\\fs15.4}\\h{\\fs61.6}\\Nb"), std::string::npos) << file;
}
