// The per-script font scale: runs by the face that draws each character, and face metrics from
// the OS/2 Windows ascent and descent, judged on installed fonts by fonttools' ttx reading the
// same tables.
#include "Tavlen/media/subtitles/SubtitleFontScale.h"
#include "Tavlen/media/subtitles/SubtitleLineWrap.h"
#include "Tavlen/media/subtitles/SubtitleShaper.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/tests/media/MediaTestApp.h"
#include "platform/system/tests/JudgeRequirement.h"
#include "platform/text/Utf16.h"

#include <gtest/gtest.h>

#include <regex>

namespace tavlen {
namespace {

// ttx's reading of a face's unitsPerEm, usWinAscent and usWinDescent.
struct TtxMetrics {
    int unitsPerEm = 0, winAscent = 0, winDescent = 0;
};

TtxMetrics ttx(const SubtitleShaper::FaceFacts& face) {
    std::vector<std::string> args{"ttx", "-q", "-o", "-", "-t", "head", "-t", "OS/2"};
    if (face.file.extension() == ".ttc" || face.file.extension() == ".otc") {
        args.push_back("-y");
        args.push_back(std::to_string(face.index));
    }
    args.push_back(face.file.string());
    const auto run = mediatest::runTool(args, false);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    auto value = [&](const char* field) {
        std::smatch m;
        const std::regex re(std::string("<") + field + " value=\"(-?\\d+)\"");
        return std::regex_search(run.out, m, re) ? std::stoi(m[1]) : -1;
    };
    return {value("unitsPerEm"), value("usWinAscent"), value("usWinDescent")};
}

BurnInStyle styleIn(const std::string& family, bool bold = false, bool italic = false) {
    BurnInStyle s = BurnInStyle::defaultStyle();
    s.fontName = family;
    s.bold = bold;
    s.italic = italic;
    return s;
}

TEST(SubtitleFontScaleJudge, ScalesComeFromTheWindowsMetrics) {
    ORVIK_REQUIRE_TOOL("ttx");
    mediatest::app();
    const BurnInStyle latin = styleIn("DejaVu Sans");
    // The Latin face itself, and the CJK face the renderer falls back to for Chinese.
    const auto runs = SubtitleFontScale::runs("Hello 中文 world", latin);
    ASSERT_EQ(runs.size(), 3u);
    for (const SubtitleFontScale::Run& run : runs) {
        SCOPED_TRACE(run.fontName);
        const auto facts = SubtitleShaper::facts(SubtitleShaper::face(run.fontName, false, false));
        ASSERT_TRUE(facts);
        const TtxMetrics judged = ttx(*facts);
        ASSERT_GT(judged.winAscent + judged.winDescent, 0);
        const double scale = double(judged.unitsPerEm) / (judged.winAscent + judged.winDescent);
        EXPECT_NEAR(run.scale, scale, 1e-12);
        const auto m = SubtitleFontScale::faceMetrics(run.fontName, false, false);
        EXPECT_NEAR(m.scale, scale, 1e-12);
        EXPECT_NEAR(m.ascentShare, double(judged.winAscent) / (judged.winAscent + judged.winDescent), 1e-12);
    }
    EXPECT_EQ(runs[0].fontName, "DejaVu Sans");
    EXPECT_EQ(runs[0].range, (SubtitleTextRange{0, 6}));
    EXPECT_EQ(runs[1].range, (SubtitleTextRange{6, 2}));
    EXPECT_NE(runs[1].fontName, "DejaVu Sans");
    EXPECT_NE(runs[1].scale, runs[0].scale);  // the two faces' lines differ in height per em
}

TEST(SubtitleFontScale, Runs) {
    mediatest::app();
    const BurnInStyle latin = styleIn("DejaVu Sans");
    // Covered by the style's face: one run with its scale and no burn family.
    const auto one = SubtitleFontScale::runs("Plain text, fully covered", latin);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].range, (SubtitleTextRange{0, 25}));
    EXPECT_EQ(one[0].scale, SubtitleFontScale::faceMetrics("DejaVu Sans", false, false).scale);
    EXPECT_FALSE(one[0].burnFamily);
    // Two Chinese words around a space the style's face covers: two fallback runs.
    const auto two = SubtitleFontScale::runs("中文 字幕", latin);
    ASSERT_EQ(two.size(), 3u);
    EXPECT_EQ(two[0].fontName, two[2].fontName);
    EXPECT_EQ(two[1].fontName, "DejaVu Sans");
    EXPECT_TRUE(SubtitleFontScale::runs("", latin).empty());
    // Characters beyond the BMP are one step each: no run ends between the two halves.
    const std::string astral = "a\xF0\x9F\x98\x80" "b\xF0\xA0\x80\x80\xF0\x9D\x90\x80 c";
    const auto runs = SubtitleFontScale::runs(astral, latin);
    const std::u16string units = platform::text::toUtf16(astral);
    std::int64_t at = 0;
    for (const auto& run : runs) {
        EXPECT_EQ(run.range.location, at);
        at += run.range.length;
        const std::size_t end = static_cast<std::size_t>(at);
        if (end < units.size()) {
            EXPECT_NE(units[end] & 0xFC00, 0xDC00) << "a run ends inside a pair";
        }
    }
    EXPECT_EQ(at, static_cast<std::int64_t>(units.size()));
    // No face here is hidden, so the burn-in names no other family.
    EXPECT_TRUE(SubtitleFontScale::fontOverrides("Hello 中文 world", latin).empty());
}

TEST(SubtitleFontScale, TraitsAndLargestScale) {
    mediatest::app();
    // Noto Sans Mono has bold but no bold italic: the bold face, slanted by the renderer.
    const auto bold = SubtitleShaper::facts(SubtitleShaper::face("Noto Sans Mono", true, false));
    const auto boldItalic = SubtitleShaper::facts(SubtitleShaper::face("Noto Sans Mono", true, true));
    ASSERT_TRUE(bold && boldItalic);
    EXPECT_EQ(boldItalic->file, bold->file);
    EXPECT_TRUE(boldItalic->syntheticItalic);
    EXPECT_FALSE(boldItalic->syntheticBold);
    EXPECT_EQ(SubtitleFontScale::faceMetrics("Noto Sans Mono", true, true),
              SubtitleFontScale::faceMetrics("Noto Sans Mono", true, false));
    // A face that covers Chinese: its own scale is the largest.
    const BurnInStyle cjk = styleIn("Noto Sans CJK SC");
    EXPECT_EQ(SubtitleFontScale::largestScale(cjk), SubtitleFontScale::faceMetrics("Noto Sans CJK SC", false, false).scale);
    // A Latin face: the larger of its own and its Chinese fallback's.
    const BurnInStyle latin = styleIn("DejaVu Sans");
    const double own = SubtitleFontScale::faceMetrics("DejaVu Sans", false, false).scale;
    const double chinese = SubtitleFontScale::runs("中文", latin).front().scale;
    EXPECT_EQ(SubtitleFontScale::largestScale(latin), std::max(own, chinese));
}

TEST(SubtitleFontScale, OneFaceLineIsTheFontSizeHigh) {
    mediatest::app();
    for (const char* family : {"DejaVu Sans", "Helvetica", "Noto Sans CJK SC"}) {
        const BurnInStyle s = styleIn(family, true);
        const std::string text = "Line";
        const auto m = SubtitleLineWrap::lineMetrics(SubtitleFontScale::runs(text, s), text, s, 56);
        EXPECT_NEAR(m.above + m.below, 56, 1e-9) << family;
        EXPECT_GT(m.above, m.below) << family;
    }
}

}  // namespace
}  // namespace tavlen
