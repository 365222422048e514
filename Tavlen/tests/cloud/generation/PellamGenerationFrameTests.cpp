/*
 * Compares PellamGenerationFrame::aspectRatio with what ImageMagick's identify says about the same
 * picture files. The fixture gives a test its own folder, makes pictures with convert, writes a
 * JPEG orientation where asked, and works out the shape as shown from identify's answer. A second
 * test offers files, a folder, a pipe and a missing path that hold no readable picture and expects
 * nothing back. The last test checks the text carried by the frame's Problem.
 */
#include "Tavlen/cloud/generation/PellamGenerationFrame.h"
#include "platform/system/tests/JudgeRequirement.h"

#include "Tavlen/tests/cloud/generation/ReferenceTestTools.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tavlen {
namespace {

namespace fs = std::filesystem;

// Returns what the shell command writes to standard output. The exit status is dropped and a
// failed popen gives an empty text, so callers have to check what they got.
std::string frameOutputOf(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

class PellamGenerationFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs going on at the same time out of each other's folder.
        folder_ = fs::temp_directory_path() / ("orvik-frame-" + std::to_string(::getpid()));
        // Clears what a stopped run with the same process id may have left, since mkfifo fails on
        // a name that exists.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // A picture made by ImageMagick at width x height. A JPEG gets an EXIF block naming the
    // orientation (0: none) right after its start marker: ImageMagick writes no orientation for a
    // picture that has no EXIF profile of its own.
    fs::path picture(const std::string& name, int width, int height, int orientation) {
        const fs::path file = folder_ / name;
        // Error output is joined to standard output, so convert's complaint appears in the failure
        // message when no file was made.
        const std::string said = frameOutputOf("convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                                               " xc:steelblue '" + file.string() + "' 2>&1");
        EXPECT_TRUE(fs::is_regular_file(file)) << said;
        // A PNG has to leave here, because the next step edits the bytes of a JPEG.
        if (orientation == 0) return file;
        referencetest::setJPEGOrientation(file, orientation);
        return file;
    }

    // identify's view of the file: the shape as shown, turned back for orientations 5 to 8.
    static double judgedRatio(const fs::path& file) {
        std::istringstream facts(frameOutputOf("identify -format '%w %h %[orientation]' '" + file.string() + "'"));
        // If identify answers nothing, the width stays 0 and the check below reports the file.
        double width = 0, height = 0;
        std::string orientation;
        facts >> width >> height >> orientation;
        EXPECT_GT(width, 0) << file;
        const bool turned = orientation == "LeftTop" || orientation == "RightTop" || orientation == "RightBottom" ||
                            orientation == "LeftBottom";
        // 4000 x 3000 with orientation 6, which identify calls RightTop, is shown upright as 3000
        // x 4000, so the ratio is 3000 / 4000 = 0.75.
        return turned ? height / width : width / height;
    }

    fs::path folder_;
};

TEST_F(PellamGenerationFrameTest, ShapeAsShownJudgedByIdentify) {
    ORVIK_REQUIRE_TOOL("convert");
    ORVIK_REQUIRE_TOOL("identify");
    struct Case {
        const char* name;
        int width, height;
        int orientation;  // EXIF; 0: none
        double expected;
    };
    // Orientations 5 to 8 swap the sides, so 300 x 100 becomes 1/3. Orientations 2 and 3 mirror or
    // turn by half and keep 3.0.
    const Case cases[] = {
        {"turned-right.jpg", 4000, 3000, 6, 0.75},  // shown 3000 x 4000
        {"turned-left.jpg", 300, 100, 8, 1.0 / 3},
        {"transposed.jpg", 300, 100, 5, 1.0 / 3},
        {"transverse.jpg", 300, 100, 7, 1.0 / 3},
        {"upside-down.jpg", 300, 100, 3, 3.0},
        {"mirrored.jpg", 300, 100, 2, 3.0},
        {"upright.jpg", 320, 180, 1, 16.0 / 9},
        {"no-exif.jpg", 320, 240, 0, 4.0 / 3},
        {"plain.png", 180, 320, 0, 0.5625},
    };
    for (const Case& c : cases) {
        const fs::path file = picture(c.name, c.width, c.height, c.orientation);
        const double judged = judgedRatio(file);
        // The judge is checked against the expected number first, so a failure here points to the
        // picture or the tool and not to aspectRatio.
        EXPECT_NEAR(judged, c.expected, 1e-12) << c.name;
        const auto ratio = PellamGenerationFrame::aspectRatio(file);
        ASSERT_TRUE(ratio) << c.name;
        EXPECT_NEAR(*ratio, judged, 1e-12) << c.name;
    }
}

TEST_F(PellamGenerationFrameTest, NothingForWhatIsNoPicture) {
    std::ofstream(folder_ / "words.png") << "not a picture at all";
    std::ofstream(folder_ / "empty.jpg");
    {
        // The first bytes of a PNG signature, cut before any size.
        std::ofstream cut(folder_ / "cut.png", std::ios::binary);
        // The length is given because the bytes contain zeros, which would end a C string: eight
        // bytes of signature and two of the first chunk's length.
        cut.write("\x89PNG\r\n\x1a\n\0\0", 10);
    }
    fs::create_directories(folder_ / "folder.png");
    // Opening a pipe for reading waits until something opens it for writing, and nothing here
    // does. A plain blocking open in aspectRatio would hang the test.
    ASSERT_EQ(::mkfifo((folder_ / "pipe.png").c_str(), 0600), 0);
    for (const char* name : {"words.png", "empty.jpg", "cut.png", "folder.png", "pipe.png", "missing.png"})
        EXPECT_EQ(PellamGenerationFrame::aspectRatio(folder_ / name), std::nullopt) << name;
}

TEST(PellamGenerationFrameProblem, CarriesItsMessage) {
    // The text has to be the same through the message field and through what(), so a handler for
    // general exceptions sees it too.
    const PellamGenerationFrame::Problem problem("The first frame could not be read.");
    EXPECT_EQ(problem.message, "The first frame could not be read.");
    EXPECT_STREQ(problem.what(), "The first frame could not be read.");
}

}  // namespace
}  // namespace tavlen
