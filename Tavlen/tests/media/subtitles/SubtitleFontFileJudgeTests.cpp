// The face the preview takes for a burned-in style, judged by the burn-in renderer itself:
// ffmpeg's `subtitles` filter (libass) burns the subtitle file the export writes and, at debug
// level, names the font file it selected for every face it opens. Whatever fonts the machine
// holds (a desktop has many more than a bare system), both must name the same file.
#include "Tavlen/media/subtitles/SubtitleFontFile.h"
#include "Tavlen/media/subtitles/SubtitlePrewrap.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/tests/media/MediaTestApp.h"
#include "platform/system/AtomicFile.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

namespace tavlen {
namespace {

namespace fs = std::filesystem;

struct Selected {
    std::string file;
    int index = 0;
};

// The files libass selected while burning `text` in `style`, in the order it opened them: the
// style's face first, then a face for each character the faces before lacked.
std::vector<Selected> librarySelection(const fs::path& folder, const BurnInStyle& style, const std::string& text) {
    SubtitleCue cue;
    cue.start = 0;
    cue.end = 5;
    cue.text = text;
    const double aspect = 16.0 / 9;
    const fs::path ass = folder / "faces.ass";
    platform::AtomicFile::write(ass, style.assDocument(SubtitlePrewrap::blocks({SubtitleRenderBlock({cue})}, style, aspect),
                                                       aspect, "Faces", nullptr, true));
    const auto run = mediatest::runTool({"ffmpeg", "-v", "debug", "-nostdin", "-f", "lavfi", "-i",
                                         "color=c=gray:s=320x180:d=1", "-vf", "subtitles=filename=" + ass.string(),
                                         "-frames:v", "1", "-f", "null", "-"},
                                        true);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    std::vector<Selected> out;
    const std::regex line(R"(fontselect: \(.*, \d+, \d+\) -> (.+), (\d+), [^,\n]*$)");
    std::istringstream lines(run.out);
    for (std::string l; std::getline(lines, l);) {
        std::smatch m;
        if (std::regex_search(l, m, line)) out.push_back({m[1], std::stoi(m[2])});
    }
    return out;
}

TEST(SubtitleFontFileJudge, ThePreviewTakesTheFileTheBurnInTakes) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    mediatest::app();
    const fs::path folder = mediatest::fixtures().folder / "font-judge";
    fs::create_directories(folder);
    struct Case {
        const char* what;
        std::string family;
        bool bold, italic;
        std::string text;
        std::optional<char32_t> fallback;  // a character the style's face lacks
    };
    const std::vector<Case> cases = {
        {"the built-in styles' family, bold", "Helvetica", true, false, "Subtitles", std::nullopt},
        {"that family, roman", "Helvetica", false, false, "Subtitles", std::nullopt},
        {"that family, italic", "Helvetica", false, true, "Subtitles", std::nullopt},
        {"a family installed under its name", "DejaVu Sans", true, false, "Subtitles", std::nullopt},
        {"a serif family substituted", "Times New Roman", false, false, "Subtitles", std::nullopt},
        // Families that Qt's own matching, which weighs far more than the name, gives to another
        // installed face (Nimbus Sans, URW Bookman) than the renderer does.
        {"a family only its metric twins stand for", "Arial", true, false, "Subtitles", std::nullopt},
        {"a family with a look-alike installed", "Bookman", false, false, "Subtitles", std::nullopt},
        {"a family nobody has", "No Such Family Anywhere", false, false, "Subtitles", std::nullopt},
        {"CJK the style's face lacks", "Helvetica", true, false, "Hello 今天", U'今'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BurnInStyle style = BurnInStyle::defaultStyle();
        style.fontName = c.family;
        style.bold = c.bold;
        style.italic = c.italic;
        const auto ours = SubtitleFontFile::styleFace(c.family, c.bold, c.italic);
        ASSERT_TRUE(ours);
        const auto theirs = librarySelection(folder, style, c.text);
        ASSERT_FALSE(theirs.empty()) << "libass named no file";
        EXPECT_EQ(theirs[0].file, ours->file.string());
        EXPECT_EQ(theirs[0].index, ours->index);
        if (!c.fallback) continue;
        const auto fallback = SubtitleFontFile::fallbackFace(c.family, c.bold, c.italic, *c.fallback);
        ASSERT_TRUE(fallback);
        ASSERT_GE(theirs.size(), 2u) << "libass opened no second face";
        EXPECT_EQ(theirs[1].file, fallback->file.string());
        EXPECT_EQ(theirs[1].index, fallback->index);
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}

}  // namespace
}  // namespace tavlen
