/*
 * Tests shot finding from its small helpers up to whole scans. The first test feeds plain numbers
 * and bytes to the helpers that size a frame and repack its pixels. The others run scans, which
 * return a variant of either a Result or a message, so a test takes out the alternative it
 * expects. The last test builds a film with ffmpeg and holds the scan against both the recipe and
 * ffmpeg's own scene filter.
 */
#include "Tavlen/media/perception/AIShotSignals.h"

#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

namespace tavlen {
namespace {

TEST(AIShotSignals, FramesAreMeasuredAtFortyEightPixelsOnTheLongerSide) {
    struct Case {
        int w, h, fw, fh;
    };
    // The longer side becomes 48 and the shorter follows in proportion, so 1920x1080 is divided by
    // 40 to 48x27, and the small 16x9 is enlarged to the same size. A side never drops below 4 in
    // these cases: 4000x10 would give 0.12 rows, and an empty picture gives 4x4.
    for (const Case& c : {Case{1920, 1080, 48, 27}, Case{40, 30, 48, 36}, Case{1080, 1920, 27, 48}, Case{16, 9, 48, 27},
                          Case{4000, 10, 48, 4}, Case{0, 0, 4, 4}}) {
        const auto [w, h] = AIShotSignals::frameSize(c.w, c.h);
        EXPECT_EQ(w, c.fw) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.fh) << c.w << "x" << c.h;
    }
    // BGRA with padded rows becomes packed RGB.
    const std::vector<std::uint8_t> bgra = {1, 2, 3, 255, 4, 5, 6, 255, 99, 99, 7, 8, 9, 255, 10, 11, 12, 255, 99, 99};
    // Each row is 10 bytes long: two pixels of 4 bytes and 2 bytes of padding, the 99s. Stepping
    // by width times 4 instead of the stride would pull padding into the second row.
    EXPECT_EQ(AIShotSignals::rgbBytes(bgra.data(), 2, 2, 10),
              (AIShotDetector::Picture{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}));
}

TEST(AIShotSignals, FilesWithoutAMovingPictureAndCancelledScansFailWithTheirMessages) {
    const auto& f = mediatest::fixtures();
    AIShotScanControl control;
    EXPECT_EQ(std::get<std::string>(AIShotSignals::scan(f.audioOnly, control)),
              f.audioOnly.filename().string() + " has no picture to find shots in.");
    EXPECT_EQ(std::get<std::string>(AIShotSignals::scan(f.still, control)),
              f.still.filename().string() + " has no picture to find shots in.");
    // Cancelling comes before the scan starts, on a control of its own, because the uncancelled
    // one is used again below.
    AIShotScanControl cancelled;
    cancelled.cancel();
    EXPECT_EQ(std::get<std::string>(AIShotSignals::scan(f.h264Audio, cancelled)),
              "Finding the shots in " + f.h264Audio.filename().string() + " was cancelled.");
    // A short still movie is one shot from 0 to its end.
    const auto result = std::get<AIShotSignals::Result>(AIShotSignals::scan(f.h264Audio, control));
    ASSERT_EQ(result.shots.size(), 1u);
    EXPECT_EQ(result.shots[0].start, 0);
    EXPECT_NEAR(result.duration, 1, 0.05);
    EXPECT_EQ(result.shots[0].end, result.duration);
}

// Five known scenes with a second of black between the third and the fourth: the scan finds
// each cut to within a frame, and every cut ffmpeg's scdet filter reports is one of them.
TEST(AIShotSignalsJudged, AFilmOfKnownScenesCutsWhereTheyMeet) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    // The mandelbrot source has no length of its own, so it is trimmed to 2 seconds and its
    // timestamps restart at 0 before joining. The parts last 2, 2, 2, 1, 2 and 2 seconds, which
    // puts the cuts at 2, 4, 6, 7 and 9 and the end at 11.
    const auto film = mediatest::cachedMedia(
        "shots-five-scenes.mp4",
        {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=2", "-f", "lavfi", "-i",
         "smptehdbars=size=320x180:rate=25:duration=2", "-f", "lavfi", "-i", "rgbtestsrc=size=320x180:rate=25:duration=2",
         "-f", "lavfi", "-i", "color=c=black:size=320x180:rate=25:duration=1", "-f", "lavfi", "-i",
         "testsrc=size=320x180:rate=25:duration=2", "-f", "lavfi", "-i", "mandelbrot=size=320x180:rate=25",
         "-filter_complex", "[5]trim=duration=2,setpts=PTS-STARTPTS[e];[0][1][2][3][4][e]concat=n=6:v=1:a=0,format=yuv420p",
         "-c:v", "libx264", "-g", "250"});
    AIShotScanControl control;
    const auto outcome = AIShotSignals::scan(film, control);
    ASSERT_TRUE(std::holds_alternative<AIShotSignals::Result>(outcome)) << std::get<std::string>(outcome);
    const auto& result = std::get<AIShotSignals::Result>(outcome);
    std::vector<double> cuts;
    // Starts at the second shot, since the first begins with the film and not at a cut.
    for (std::size_t i = 1; i < result.shots.size(); ++i) cuts.push_back(result.shots[i].start);
    const std::vector<double> known = {2, 4, 6, 7, 9};
    ASSERT_EQ(cuts.size(), known.size());
    // One frame at 25 frames a second lasts 0.04 seconds; the extra 1e-9 absorbs rounding.
    for (std::size_t i = 0; i < known.size(); ++i) EXPECT_NEAR(cuts[i], known[i], 0.04 + 1e-9) << i;
    EXPECT_NEAR(result.duration, 11, 0.05);
    EXPECT_EQ(control.progress() > 0, true);

    const auto run = mediatest::runTool({"ffmpeg", "-nostdin", "-i", film.string(), "-vf", "scdet=threshold=10", "-f",
                                         "null", "-"},
                                        true);
    ASSERT_EQ(run.exitCode, 0);
    const std::regex time("lavfi\\.scd\\.time: ([0-9.]+)");
    int judged = 0;
    for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), time); it != std::sregex_iterator(); ++it) {
        const double t = std::stod((*it)[1].str());
        const bool near = std::any_of(cuts.begin(), cuts.end(), [&](double c) { return std::abs(c - t) <= 0.04 + 1e-9; });
        EXPECT_TRUE(near) << "scdet cut at " << t;
        ++judged;
    }
    // Without a minimum, the loop above would pass when the filter's output held no matching
    // times.
    EXPECT_GE(judged, 3);
}

}  // namespace
}  // namespace tavlen
