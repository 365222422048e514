/*
 * Checks how overlay pictures turn into ffmpeg inputs and filter statements, first as text and
 * then by running them. Graph holds the state that filterGraph extends in place: each call appends
 * arguments, inputs and statements, and moves on the label of the latest picture and the counter
 * behind new labels. The text tests compare these exactly, including that a second call carries on
 * from the first. The last test joins the statements, runs them over a black base and looks at
 * pixels on both sides of each start and end.
 */
#include "Tavlen/media/overlays/ExportGraphNumber.h"
#include "Tavlen/media/overlays/OverlayExportFile.h"

#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/tests/media/text/TextTestSupport.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>

using namespace tavlen;
namespace fs = std::filesystem;

namespace {

// The label and counter start at 5, as if earlier steps had already added statements, so the tests
// show that numbering goes on rather than starting over.
struct Graph {
    std::vector<std::string> arguments, inputs, statements;
    std::string label = "v5";
    int counter = 5;
    void add(const std::vector<OverlayExportFile>& files, double fps = 30) {
        OverlayExportFile::filterGraph(files, arguments, inputs, label, statements, counter, fps);
    }
};

OverlayExportFile still(std::string pattern, double x, double y, double start, double end) {
    return {std::move(pattern), OverlayExportFile::Still{}, {x, y}, start, end};
}

}  // namespace

TEST(ExportGraphNumber, RoundsToThreeDecimals) {
    // Trailing zeros are dropped, and the fourth decimal decides the rounding: 0.0005 goes up to
    // 0.001, while 0.0004 becomes a plain 0.
    struct Case {
        double value;
        const char* text;
    } cases[] = {{2, "2"}, {-1, "-1"}, {4.5, "4.5"}, {0.1254, "0.125"}, {1.25, "1.25"}, {1.0004, "1"}, {0.0005, "0.001"}, {0.0004, "0"}};
    for (const auto& c : cases) EXPECT_EQ(VideoEditExportGraph::number(c.value), c.text) << c.value;
}

TEST(ExportGraphNumber, IgnoresTheLocale) {
    // Copied into a string because the next setlocale call may overwrite the buffer this one
    // returns.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ORVIK_REQUIRE_LOCALE("de_DE.UTF-8");
    EXPECT_EQ(VideoEditExportGraph::number(4.5), "4.5");
    // German writes 4,5 with a comma, and in a filter graph a comma separates filters and
    // arguments, so a localised number would break the statement.
    EXPECT_EQ(OverlayExportFile::enableExpression(0.25, 1.5), "gte(t,0.25)*lt(t,1.5)");
    std::setlocale(LC_ALL, previous.c_str());
}

TEST(OverlayExportFile, StillSequenceAndLoopStatements) {
    Graph g;
    g.inputs = {"a", "b"};
    g.add({still("text0.png", 100, 50, 1, 3)});
    EXPECT_EQ(g.arguments, (std::vector<std::string>{"-r", "30", "-i", "text0.png"}));
    EXPECT_EQ(g.inputs.size(), 3u);
    // Two inputs exist already, so the still is input 2. It is shown for 2 s, which is 60 frames
    // at 30 fps, and loops one more, 61. setpts then moves it to its start at 1 s. The still takes
    // two numbers, 6 for the shifted picture and 7 for the result.
    EXPECT_EQ(g.statements, (std::vector<std::string>{
                                "[2:v]loop=loop=61:size=1:start=0,setpts=N/30/TB+1/TB[ts6]",
                                "[v5][ts6]overlay=x=100:y=50:eof_action=pass:enable='gte(t,1)*lt(t,3)'[v7]"}));
    EXPECT_EQ(g.label, "v7");
    EXPECT_EQ(g.counter, 7);

    g.add({{"t_%05d.png", OverlayExportFile::Sequence{17}, {1.25, 2}, 0.5, 1.0}});
    EXPECT_EQ(g.counter, 8);
    // A sequence is delayed by `-itsoffset` on its input, so it needs no shifting statement and
    // takes a single number, 8.
    EXPECT_EQ(g.statements.back(), "[v7][3:v]overlay=x=1.25:y=2:eof_action=pass:enable='gte(t,0.5)*lt(t,1)'[v8]");
    EXPECT_EQ(std::vector<std::string>(g.arguments.end() - 8, g.arguments.end()),
              (std::vector<std::string>{"-itsoffset", "0.5", "-framerate", "30", "-start_number", "0", "-i", "t_%05d.png"}));

    g.add({{"m_%05d.png", OverlayExportFile::Looping{82}, {0, 0}, 2, 12}}, 24);
    // The cycle of 82 frames repeats without end (loop=-1); the overlay's enable range is what
    // stops it.
    EXPECT_EQ(g.statements[g.statements.size() - 2], "[4:v]loop=loop=-1:size=82:start=0,setpts=N/24/TB+2/TB[tl9]");
    EXPECT_EQ(g.label, "v10");
}

TEST(OverlayExportFile, EdgeCasesOfStills) {
    Graph empty;
    empty.add({});
    EXPECT_TRUE(empty.arguments.empty() && empty.statements.empty());
    EXPECT_EQ(empty.label, "v5");
    EXPECT_EQ(empty.counter, 5);

    Graph g;
    g.add({still("a.png", 0, 0, 2, 2), still("b.png", 0, 0, 0, 0.51)});
    EXPECT_NE(g.statements[0].find("loop=loop=1:"), std::string::npos);
    // 0.51 s at 30 fps are 15.3 frames, rounded up to 16, plus one makes 17. The empty range
    // before it still loops once. Each still adds two statements, hence the index 2.
    EXPECT_NE(g.statements[2].find("loop=loop=17:"), std::string::npos);
}

// The statements run in a real ffmpeg graph: a red still from 1 s to 2 s and a three-frame
// sequence from 0.5 s, over a black base, read back at chosen times.
TEST(OverlayExportFile, FfmpegPlacesThePicturesAtTheirTimes) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    texttest::ScratchFolder scratch;
    const fs::path& dir = scratch.path;
    QImage red(20, 10, QImage::Format_ARGB32);
    red.fill(QColor(255, 0, 0));
    ASSERT_TRUE(red.save(QString::fromStdString((dir / "text0.png").string())));
    for (int i = 0; i < 3; ++i) {
        QImage green(10, 10, QImage::Format_ARGB32);
        green.fill(QColor(0, 255, 0));
        char name[32];
        std::snprintf(name, sizeof name, "seq_%05d.png", i);
        ASSERT_TRUE(green.save(QString::fromStdString((dir / name).string())));
    }
    Graph g;
    g.label = "0:v";
    g.inputs = {"base"};
    g.arguments = {"-f", "lavfi", "-i", "color=black:s=64x36:r=10:d=3"};
    // The pictures do not overlap: red covers x 4 to 23 and y 6 to 15, green x 40 to 49 and y 20
    // to 29. The points sampled below lie inside them.
    g.add({still("text0.png", 4, 6, 1, 2), {"seq_%05d.png", OverlayExportFile::Sequence{3}, {40, 20}, 0.5, 0.8}}, 10);
    std::string graph;
    for (const auto& s : g.statements) graph += (graph.empty() ? "" : ";") + s;

    std::vector<std::string> argv = {mediatest::ffmpegPath().string(), "-v", "error", "-y"};
    argv.insert(argv.end(), g.arguments.begin(), g.arguments.end());
    argv.insert(argv.end(), {"-filter_complex", graph, "-map", "[" + g.label + "]", "-f", "rawvideo", "-pix_fmt", "rgb24",
                             (dir / "out.rgb").string()});
    // The patterns are relative to the work folder, as in the export.
    const fs::path cwd = fs::current_path();
    fs::current_path(dir);
    const auto result = mediatest::runTool(argv);
    // The working directory belongs to the whole process, so it is put back before the assertion
    // can leave the test.
    fs::current_path(cwd);
    ASSERT_EQ(result.exitCode, 0);

    std::ifstream in(dir / "out.rgb", std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), {});
    const std::size_t frameBytes = 64 * 36 * 3;
    // A 3 s base at 10 fps gives 30 frames, so frame n shows time n / 10.
    ASSERT_EQ(raw.size(), frameBytes * 30);
    auto pixel = [&](int frame, int x, int y) {
        const auto* p = reinterpret_cast<const unsigned char*>(raw.data() + frameBytes * std::size_t(frame) + std::size_t(y * 64 + x) * 3);
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // The limits are loose because the colours pass through YUV and back and do not return
    // exactly.
    auto isRed = [](std::array<int, 3> p) { return p[0] > 200 && p[1] < 60; };
    auto isGreen = [](std::array<int, 3> p) { return p[1] > 200 && p[0] < 60; };
    EXPECT_FALSE(isRed(pixel(9, 10, 10)));   // 0.9 s: not yet
    EXPECT_TRUE(isRed(pixel(10, 10, 10)));   // 1.0 s: on
    EXPECT_TRUE(isRed(pixel(19, 10, 10)));
    EXPECT_FALSE(isRed(pixel(20, 10, 10)));  // 2.0 s: off again
    // From 0.5 s up to but not including 0.8 s the sequence shows on frames 5, 6 and 7.
    EXPECT_FALSE(isGreen(pixel(4, 44, 24)));
    EXPECT_TRUE(isGreen(pixel(5, 44, 24)));
    EXPECT_TRUE(isGreen(pixel(7, 44, 24)));
    EXPECT_FALSE(isGreen(pixel(8, 44, 24)));
}
