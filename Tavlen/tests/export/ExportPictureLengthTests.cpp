// A clip whose picture ends before its sound: exported, each main-track clip lasts its length on
// the timeline in picture as in sound, judged by ffprobe's stream lengths and frames ffmpeg
// decodes at set times.
#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/tests/media/MediaTestApp.h"
#include "Tavlen/export/VideoEditExporter.h"
#include "Tavlen/media/ffmpeg/FFmpegRuntime.h"
#include "core/media/FileURL.h"
#include "model/timeline/TimelineState.h"
#include "platform/system/Uuid.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

using namespace tavlen;
namespace fs = std::filesystem;

namespace {

// Ints rather than bytes, so that -1 can mark a frame that gave no pixel and the channels can be
// summed past 255.
struct Rgb {
    int r = 0, g = 0, b = 0;
};

// Each test works in a random folder of its own, which holds its fixtures, settings, work folder
// and exports. The order is make, clip, exportNow; streamLength and colourAt then judge the
// written file alone, without asking the exporter.
class ExportPictureLength : public ::testing::Test {
protected:
    void SetUp() override {
        ORVIK_REQUIRE_TOOL("ffmpeg");
        ORVIK_REQUIRE_TOOL("ffprobe");
        mediatest::app();
        folder_ = fs::temp_directory_path() / ("export-picture-length-" + platform::Uuid::random().toString());
        fs::create_directories(folder_);
    }
    void TearDown() override {
        // The exporter goes first, since its settings and work folder lie in the folder removed
        // next.
        exporter_.reset();
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    // The output path goes last because ffmpeg applies options to the file that follows them.
    void make(const std::string& name, const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back((folder_ / name).string());
        mediatest::runTool(argv, true);
    }
    // The length is taken on trust, not probed: a clip can claim 5 s of a file whose picture ends
    // at 3 s, which is the case under test.
    EditClip clip(const std::string& name, double start, double length) const {
        EditClip c;
        c.sourceURL = FileURL::fromPath(folder_ / name);
        c.timelineStart = start;
        c.sourceDuration = length;
        c.info = MediaInfo{};
        c.info.edit().displaySize = {320, 240};
        return c;
    }
    // Blocks while the export runs, for two minutes at most. The reference returned is good until
    // the next call replaces the exporter or TearDown drops it.
    VideoEditExporter& exportNow(const TimelineState& state, const fs::path& output) {
        VideoEditExporter::Request r;
        r.state = std::make_shared<const TimelineState>(state);
        r.encode.preset = "veryfast";
        r.output = output;
        r.workRoot = folder_ / "work";
        fs::create_directories(r.workRoot);
        exporter_ = std::make_unique<VideoEditExporter>(QString::fromStdString((folder_ / "settings.ini").string()));
        FFmpegRuntime rt;
        rt.url = mediatest::ffmpegPath();
        exporter_->start({1, "Judge"}, rt, std::move(r));
        QElapsedTimer clock;
        clock.start();
        while (exporter_->isExporting() && clock.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return *exporter_;
    }
    // Length in seconds of the first stream of that kind, or -1 when the output isn't JSON or has
    // no such stream. ffprobe writes durations as strings, hence stod.
    static double streamLength(const fs::path& file, const char* kind) {
        auto r = mediatest::runTool({"ffprobe", "-v", "error", "-show_streams", "-of", "json", file.string()});
        const auto info = nlohmann::json::parse(r.out, nullptr, false);
        if (!info.contains("streams")) return -1;
        for (const auto& s : info["streams"])
            if (s.value("codec_type", "") == kind) return std::stod(s.value("duration", "-1"));
        return -1;
    }
    // The mean colour of the frame at t: area scaling to one pixel averages the whole picture, so
    // black borders darken it. Red over 0.9 by 0.9 of a black frame reads about 0.81 * 255 = 206.
    static Rgb colourAt(const fs::path& file, double t) {
        auto r = mediatest::runTool({"ffmpeg", "-v", "error", "-ss", std::to_string(t), "-i", file.string(),
                                     "-frames:v", "1", "-vf", "scale=1:1:flags=area", "-f", "rawvideo", "-pix_fmt",
                                     "rgb24", "pipe:1"});
        if (r.out.size() < 3) return {-1, -1, -1};
        // Where char is signed, a byte of 254 would read as -2 without the casts.
        return {static_cast<unsigned char>(r.out[0]), static_cast<unsigned char>(r.out[1]),
                static_cast<unsigned char>(r.out[2])};
    }

    fs::path folder_;
    std::unique_ptr<VideoEditExporter> exporter_;
};

// 3 s of red picture over 5 s of sound, then 4 s of blue: the blue starts at 5 s, as the
// preview shows it, and the picture lasts as long as the sound. Where the red picture has run
// out the export shows black, as the preview does (nothing is drawn there).
TEST_F(ExportPictureLength, APictureShorterThanItsSoundKeepsLaterClipsOnTime) {
    // Without -shortest ffmpeg lets each stream run to its own end, 3 s and 5 s.
    make("shortvid.mp4", {"-f", "lavfi", "-i", "color=c=red:s=320x240:r=24:d=3", "-f", "lavfi", "-i", "sine=d=5",
                          "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"});
    make("four.mp4", {"-f", "lavfi", "-i", "color=c=blue:s=320x240:r=24:d=4", "-f", "lavfi", "-i", "sine=d=4",
                      "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"});
    // With a picture as long as its sound, the checks below would prove nothing about the gap.
    ASSERT_NEAR(streamLength(folder_ / "shortvid.mp4", "video"), 3, 0.05) << "the fixture's picture is short";
    ASSERT_GT(streamLength(folder_ / "shortvid.mp4", "audio"), 4.9) << "the fixture's sound runs on";
    struct Case {
        const char* name;
        bool composited;  // a placed clip goes through the black canvas and the overlay
    };
    for (const Case c : {Case{"plain", false}, Case{"composited", true}}) {
        SCOPED_TRACE(c.name);
        TimelineState s;
        EditClip first = clip("shortvid.mp4", 0, 5);
        if (c.composited) first.placement = ClipPlacement{0.5, 0.5, 0.9, 0.9};
        s.mainClips = std::vector<EditClip>{first, clip("four.mp4", 5, 4)};
        const fs::path out = folder_ / (std::string("short-picture-") + c.name + ".mp4");
        auto& e = exportNow(s, out);
        ASSERT_FALSE(e.errorMessage()) << *e.errorMessage();
        // 5 + 4 = 9; a picture that lost the gap would last 3 + 4 = 7.
        EXPECT_NEAR(streamLength(out, "video"), 9, 0.06);
        EXPECT_NEAR(streamLength(out, "audio"), 9, 0.06);
        const Rgb red = colourAt(out, 2.0);
        EXPECT_GT(red.r, 150) << "the short clip's own picture";
        // Inside the gap from 3 s to 5 s. A held red frame, or blue arriving early, would push the
        // sum far past 40.
        const Rgb gone = colourAt(out, 4.0);
        EXPECT_LT(gone.r + gone.g + gone.b, 40) << gone.r << "," << gone.g << "," << gone.b;
        const Rgb blue = colourAt(out, 5.2);
        EXPECT_GT(blue.b, 200) << "the next clip starts at 5 s";
        EXPECT_LT(blue.r, 60);
        // A picture only 7 s long has no frame here, so colourAt would give -1 and fail.
        const Rgb stillBlue = colourAt(out, 8.7);
        EXPECT_GT(stillBlue.b, 200) << "and plays to its end";
    }
}

}  // namespace
