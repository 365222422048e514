// The looks' colour tables: their values at known lattice points, the strength mix, the
// .cube text the export writes, and the tables applied to a picture judged against ffmpeg's
// lut3d reading the same .cube file.
#include "Tavlen/media/looks/FilterGrade.h"
#include "Tavlen/media/looks/FilterLUT.h"

#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

using namespace tavlen;
namespace fs = std::filesystem;

namespace {

// Pins down the numbers that turn a look into a picture, going from table to text to pixels. The
// first tests read tables by lattice position and compare shared pointers, which shows when a
// table is reused and when it is mixed anew. Later ones check the .cube text line by line, then
// hand that text to ffmpeg and compare its picture with the one FilterGrade draws. The
// full-strength tables come from one shared cache, so tests see the same tables and must only read
// them.
struct Rgb {
    double r, g, b;
};

// A lattice point takes four floats, with red running fastest, then green, then blue. Point (16,
// 16, 16) starts at 4 * ((16 * 33 + 16) * 33 + 16) = 71872. Coordinates run 0...32, and the fourth
// float is left out.
Rgb at(const FilterLUT::Table& t, int r, int g, int b) {
    const std::size_t i = 4 * ((static_cast<std::size_t>(b) * 33 + g) * 33 + r);
    return {t[i], t[i + 1], t[i + 2]};
}

TEST(FilterLUT, KnownLatticePointsOfTheLooks) {
    struct Case {
        FilterPreset preset;
        int r, g, b;
        Rgb out;
    };
    // Inputs are lattice steps, so 32 is full and 16 is half: {32, 0, 0} is pure red.
    const Case cases[] = {
        {FilterPreset::flatGrey, 32, 32, 32, {0.905000, 0.905000, 0.905000}},
        {FilterPreset::tealOrange, 32, 32, 32, {1.000000, 1.000000, 0.952202}},
        {FilterPreset::fadedFilm, 32, 32, 32, {0.897584, 0.883134, 0.890359}},
        {FilterPreset::neon, 16, 16, 16, {0.560992, 0.455432, 0.634072}},
        {FilterPreset::nightGold, 16, 16, 16, {0.494504, 0.445344, 0.380190}},
        // Dark colours take only part of a brightening.
        {FilterPreset::flatGrey, 1, 0, 0, {0.041741, 0.012220, 0.012220}},
        {FilterPreset::tealOrange, 2, 0, 0, {0.006901, 0, 0}},
        {FilterPreset::inkShadow, 32, 0, 0, {0.126380, 0.126380, 0.126380}},
        {FilterPreset::inkShadow, 0, 0, 32, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Rgb v = at(*FilterLUT::Cache::shared().table(c.preset), c.r, c.g, c.b);
        SCOPED_TRACE(std::string(rawValue(c.preset)) + " " + std::to_string(c.r) + "," + std::to_string(c.g) + "," +
                     std::to_string(c.b));
        // The allowed gap is half a unit in the sixth decimal, the most that rounding can have
        // taken from the expected figures.
        EXPECT_NEAR(v.r, c.out.r, 5e-7);
        EXPECT_NEAR(v.g, c.out.g, 5e-7);
        EXPECT_NEAR(v.b, c.out.b, 5e-7);
    }
    // Black stays black in every look at every strength; the neutral table is the lattice.
    for (FilterPreset p : kAllFilterPresets)
        for (double s : {0.0, 0.3, 1.0}) {
            // Strength 0 gives the neutral table, 0.3 a mix and 1 the cached look, so the three
            // strengths take the three routes through cubeData.
            const Rgb v = at(*FilterLUT::cubeData(p, s), 0, 0, 0);
            EXPECT_EQ(v.r + v.g + v.b, 0) << rawValue(p) << " " << s;
        }
    const Rgb grey = at(*FilterLUT::neutralTable(), 16, 16, 16);
    EXPECT_EQ(grey.r, 0.5);
    EXPECT_EQ((*FilterLUT::neutralTable())[3], 1.0f);
    // 33 * 33 * 33 = 35937 points of four floats each make 143748.
    EXPECT_EQ(FilterLUT::neutralTable()->size(), 143748u);
}

// Tables are compared as shared pointers, not by content: equality means the very same table was
// handed out, so a strength at or beyond either end needs no mixing.
TEST(FilterLUT, StrengthMixesTowardsTheNeutralTable) {
    EXPECT_EQ(FilterLUT::cubeData(FilterPreset::flatGrey, 0), FilterLUT::neutralTable());
    EXPECT_EQ(FilterLUT::cubeData(FilterPreset::flatGrey, -1), FilterLUT::neutralTable());
    const FilterLUT::SharedTable full = FilterLUT::Cache::shared().table(FilterPreset::flatGrey);
    EXPECT_EQ(FilterLUT::cubeData(FilterPreset::flatGrey, 1), full);
    EXPECT_EQ(FilterLUT::cubeData(FilterPreset::flatGrey, 1.7), full);
    // A damaged file's strength never reaches a narrowing: not a number is none, a huge one full.
    EXPECT_EQ(FilterLUT::cubeData(FilterPreset::flatGrey, std::nan("")), FilterLUT::neutralTable());
    // 1e300 fits a double but lies far beyond a float's range of about 3.4e38, so the limit has to
    // apply while the value is still a double.
    EXPECT_EQ(FilterLUT::cubeData(FilterPreset::flatGrey, 1e300), full);
    EXPECT_EQ(FilterLUT::cubeData(FilterPreset::flatGrey, std::numeric_limits<double>::infinity()), full);
    // Full strength takes white's red from 1 to 0.905; half strength goes half the way, 1 - 0.5 *
    // 0.095 = 0.9525.
    EXPECT_NEAR(at(*FilterLUT::cubeData(FilterPreset::flatGrey, 0.5), 32, 32, 32).r, 0.952500, 5e-7);
    // Mixed tables are new every time; the cached one is never touched.
    EXPECT_NE(FilterLUT::cubeData(FilterPreset::flatGrey, 0.5), FilterLUT::cubeData(FilterPreset::flatGrey, 0.5));
}

// A stored look keeps a damaged file's strength until its next edit; the picture shows it as
// the look at 0...1 (a huge strength as full, one that is not a number as none).
TEST(FilterLUT, ADamagedStrengthGradesAsTheLookWithinZeroToOne) {
    QImage picture(33, 9, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x * 7, y * 28, 255 - x * 7));
    const QImage full = FilterGrade::graded(picture, FilterStack({{FilterPreset::neon, 1}}), 1);
    // If the look left the picture as it was, the comparisons below would hold without proving
    // anything.
    ASSERT_NE(full, picture);
    for (double strength : {1.4, 1e300, std::numeric_limits<double>::infinity()}) {
        FilterStack stack;
        // Filling entries directly puts the raw strength into the stack, so grading itself meets a
        // value outside 0...1.
        stack.entries = {{FilterPreset::neon, strength}};
        EXPECT_EQ(FilterGrade::graded(picture, stack, 1), full) << strength;
    }
    for (double strength : {std::nan(""), -1.0}) {
        FilterStack stack;
        stack.entries = {{FilterPreset::neon, strength}};
        EXPECT_EQ(FilterGrade::graded(picture, stack, 1), picture) << strength;
    }
}

// Eight threads ask for the same look at once. Each writes only its own slot of a vector that is
// not resized meanwhile, so the test needs no lock of its own.
TEST(FilterLUT, TheCacheBuildsEachLookOnceAcrossThreads) {
    std::vector<FilterLUT::SharedTable> got(8);
    {
        // The threads join when this vector goes out of scope, so the slots are filled before they
        // are compared below.
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < got.size(); ++i)
            threads.emplace_back([&got, i] { got[i] = FilterLUT::Cache::shared().table(FilterPreset::mistBlue); });
    }
    for (const auto& t : got) EXPECT_EQ(t, got.front());
}

TEST(FilterLUT, CubeFileTextIsWhatLut3dReads) {
    const std::string text = FilterLUT::cubeFileText(FilterPreset::tealOrange, 1);
    std::istringstream in(text);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    // Two header lines and 35937 points. The assertion ends the test on a short text, before lines
    // are read by index.
    ASSERT_EQ(lines.size(), 35939u);
    EXPECT_EQ(lines[0], "# Tavlen tealOrange @ 100%");
    EXPECT_EQ(lines[1], "LUT_3D_SIZE 33");
    EXPECT_EQ(lines[2], "0.000000 0.000000 0.000000");
    EXPECT_EQ(lines[3], "0.000000 0.000000 0.000000");
    // With red running fastest, the third data line is point (2, 0, 0), the same 0.006901 that the
    // lattice test expects.
    EXPECT_EQ(lines[4], "0.006901 0.000000 0.000000");
    // getline gives the same lines with or without a final newline, so the ending is checked on
    // the text itself.
    EXPECT_EQ(text.back(), '\n');
    struct Header {
        double strength;
        std::string line;
    };
    // The header's strength is not limited to 100%: 1.4 reads 140%. 0.125 is 12.5% and rounds up
    // to 13%, and a huge value stops at a figure that still fits a signed 64-bit integer.
    for (const Header& h : {Header{0.125, "# Tavlen neon @ 13%"}, Header{0.5, "# Tavlen neon @ 50%"},
                            Header{1.4, "# Tavlen neon @ 140%"}, Header{std::nan(""), "# Tavlen neon @ 0%"},
                            Header{1e300, "# Tavlen neon @ 9000000000000000000%"}}) {
        const std::string t = FilterLUT::cubeFileText(FilterPreset::neon, h.strength);
        EXPECT_EQ(t.substr(0, t.find('\n')), h.line);
    }
}

// A picture made by ffmpeg, graded by us and by ffmpeg's lut3d with the same .cube files.
class FilterLUTJudge : public ::testing::Test {
protected:
    void SetUp() override { ORVIK_REQUIRE_TOOL("ffmpeg"); }

    fs::path folder() const { return mediatest::fixtures().folder; }

    // Both sides of a comparison pass through this one format. A file that cannot be read gives a
    // null image, which the judge test's null and size checks catch.
    static QImage load(const fs::path& png) {
        return QImage(QString::fromStdString(png.string())).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

    // ffmpeg's picture after the looks' lut3d steps, in order.
    QImage ffmpegGraded(const fs::path& input, const FilterStack& stack, const std::string& name) const {
        std::string graph = "format=gbrp";
        for (std::size_t i = 0; i < stack.entries.size(); ++i) {
            const fs::path cube = folder() / (name + std::to_string(i) + ".cube");
            // The stream is a temporary that closes at the end of this statement, so the file is
            // complete before ffmpeg opens it. The index in the name keeps stacked looks apart.
            std::ofstream(cube) << FilterLUT::cubeFileText(stack.entries[i].preset, stack.entries[i].strength);
            // Trilinear is asked for by name because lut3d uses tetrahedral interpolation by
            // default.
            graph += ",lut3d=file=" + cube.string() + ":interp=trilinear";
        }
        const fs::path out = folder() / (name + "-ffmpeg.png");
        const auto r = mediatest::runTool({"ffmpeg", "-v", "error", "-y", "-i", input.string(), "-vf", graph + ",format=rgb24",
                                           "-frames:v", "1", out.string()},
                                          true);
        // A fatal assertion cannot be used in a function that returns a value, so a failure is
        // recorded and the test runs on to its size check.
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return load(out);
    }

    // Mean absolute difference per colour channel on the 0...255 scale, alpha left out. Red off by
    // 3 in every pixel and nothing else gives 1.0. Both pictures must have the same size.
    static double meanDifference(const QImage& a, const QImage& b) {
        double sum = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            }
        return sum / (3.0 * a.width() * a.height());
    }
};

TEST_F(FilterLUTJudge, OurGradeMatchesLut3dOnAnFFmpegFrame) {
    const fs::path input = folder() / "looks-source.png";
    const auto made = mediatest::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                          "testsrc2=size=320x180:rate=30", "-frames:v", "1", input.string()},
                                         true);
    ASSERT_EQ(made.exitCode, 0) << made.out;
    const QImage source = load(input);
    ASSERT_FALSE(source.isNull());
    struct Case {
        std::string name;
        FilterStack stack;
    };
    const Case cases[] = {
        {"teal", FilterStack({{FilterPreset::tealOrange, 1}})},
        {"neon-weak", FilterStack({{FilterPreset::neon, 0.35}})},
        {"ink", FilterStack({{FilterPreset::inkShadow, 1}})},
        // Stacked: the second look works on the first one's result.
        {"stack", FilterStack({{FilterPreset::warmSun, 0.8}, {FilterPreset::coldIron, 1}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // apply grades in place, so it gets its own copy; the source is needed again to measure
        // how much the look changed.
        QImage ours = source.copy();
        FilterGrade::apply(ours, c.stack);
        const QImage theirs = ffmpegGraded(input, c.stack, "looks-" + c.name);
        ASSERT_EQ(theirs.size(), ours.size());
        const double apart = meanDifference(ours, theirs), changed = meanDifference(source, theirs);
        EXPECT_LT(apart, 2.0);
        // The look really changed the picture, by more than we stand apart from ffmpeg.
        EXPECT_GT(changed, 0.5);
        // This tightens the fixed limit for weak looks: if the look moved the picture by 3 levels,
        // ours may stand only 1.5 from ffmpeg's, not 2.
        EXPECT_LT(apart, changed / 2) << apart << " apart, the look changed " << changed;
    }
}

}  // namespace
