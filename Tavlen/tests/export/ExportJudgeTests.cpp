// Exports of small timelines made at test time, judged by ffprobe, by frames that ffmpeg
// extracts from the output and by ffmpeg's ebur128 meter.
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/tests/media/MediaTestApp.h"
#include "Tavlen/export/audio/ExportAudioMixdown.h"
#include "Tavlen/export/plan/ExportPlan.h"
#include "Tavlen/export/VideoEditExporter.h"
#include "Tavlen/export/ui/VideoEditExportStatus.h"
#include "Tavlen/media/ffmpeg/FFmpegRuntime.h"
#include "Tavlen/media/composition/VideoEditCompositionBuilder.h"
#include "core/media/FileURL.h"
#include "core/media/MediaPaths.h"
#include "platform/system/ChildProcess.h"
#include "platform/system/FileSizeLimit.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstring>
#include <fstream>
#include <regex>
#include <sys/stat.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tavlen;
namespace fs = std::filesystem;

namespace {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

class ExportJudge : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        mediatest::app();
        folder_ = fs::temp_directory_path() / ("export-judge-" + platform::Uuid::random().toString());
        fs::create_directories(folder_);
        auto make = [](const std::string& name, const std::vector<std::string>& args) {
            std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
            argv.insert(argv.end(), args.begin(), args.end());
            argv.push_back((folder_ / name).string());
            mediatest::runTool(argv, true);
        };
        make("pattern.mp4", {"-f", "lavfi", "-i", "testsrc2=s=320x240:r=30:d=3", "-f", "lavfi", "-i",
                             "sine=f=440:d=3", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-shortest"});
        make("red.mp4", {"-f", "lavfi", "-i", "color=c=red:s=320x240:r=30:d=3", "-c:v", "libx264", "-preset",
                         "ultrafast", "-pix_fmt", "yuv420p"});
        make("black.mp4", {"-f", "lavfi", "-i", "color=c=black:s=320x240:r=30:d=3", "-c:v", "libx264", "-preset",
                           "ultrafast", "-pix_fmt", "yuv420p"});
        make("loud.wav", {"-f", "lavfi", "-i", "aevalsrc=0.99*sin(2*PI*1000*t)|0.99*sin(2*PI*1000*t):s=48000:d=2"});
        make("quiet.wav", {"-f", "lavfi", "-i", "aevalsrc=0.2*sin(2*PI*500*t)|0.2*sin(2*PI*700*t):s=48000:d=3"});
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    void SetUp() override {
        ORVIK_REQUIRE_TOOL("ffmpeg");
        ORVIK_REQUIRE_TOOL("ffprobe");
        work_ = folder_ / ("work-" + platform::Uuid::random().toString());
        fs::create_directories(work_);
    }

    static EditClip clip(const std::string& name, double start, double length, bool audioOnly = false) {
        EditClip c;
        c.sourceURL = FileURL::fromPath(folder_ / name);
        c.timelineStart = start;
        c.sourceDuration = length;
        c.isAudioOnly = audioOnly;
        if (!audioOnly) {
            c.info = MediaInfo{};
            c.info.edit().displaySize = {320, 240};
        }
        return c;
    }

    VideoEditExporter::Request request(const TimelineState& state, const fs::path& output) {
        VideoEditExporter::Request r;
        r.state = std::make_shared<const TimelineState>(state);
        r.encode.preset = "veryfast";
        r.output = output;
        r.workRoot = work_;
        return r;
    }

    // Runs one export to its end on the event loop.
    VideoEditExporter& exportNow(VideoEditExporter::Request r) {
        exporter_ = std::make_unique<VideoEditExporter>(QString::fromStdString((work_ / "settings.ini").string()));
        FFmpegRuntime rt;
        rt.url = mediatest::ffmpegPath();
        exporter_->start({1, "Judge"}, rt, std::move(r));
        QElapsedTimer clock;
        clock.start();
        while (exporter_->isExporting() && clock.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return *exporter_;
    }

    static nlohmann::json probe(const fs::path& file) {
        auto r = mediatest::runTool({"ffprobe", "-v", "error", "-show_format", "-show_streams", "-of", "json",
                                     file.string()});
        return nlohmann::json::parse(r.out, nullptr, false);
    }
    // The average colour of the picture (or of a region of it) at a time.
    static Rgb colourAt(const fs::path& file, double t, const std::string& crop = {}) {
        std::string vf = crop.empty() ? "scale=1:1:flags=area" : "crop=" + crop + ",scale=1:1:flags=area";
        auto r = mediatest::runTool({"ffmpeg", "-v", "error", "-ss", std::to_string(t), "-i", file.string(),
                                     "-frames:v", "1", "-vf", vf, "-f", "rawvideo", "-pix_fmt", "rgb24", "pipe:1"});
        if (r.out.size() < 3) return {-1, -1, -1};
        return {static_cast<unsigned char>(r.out[0]), static_cast<unsigned char>(r.out[1]),
                static_cast<unsigned char>(r.out[2])};
    }
    // How many pixels of a region are bright (luma above 128) at a time.
    static int brightPixels(const fs::path& file, double t, const std::string& crop) {
        auto r = mediatest::runTool({"ffmpeg", "-v", "error", "-ss", std::to_string(t), "-i", file.string(),
                                     "-frames:v", "1", "-vf", "crop=" + crop, "-f", "rawvideo", "-pix_fmt", "gray",
                                     "pipe:1"});
        int n = 0;
        for (char c : r.out) n += static_cast<unsigned char>(c) > 128;
        return n;
    }
    // The pixels of a region at a time that are plainly red (the lit word), and their mean column.
    static std::pair<int, double> redInk(const fs::path& file, double t, const std::string& crop) {
        auto r = mediatest::runTool({"ffmpeg", "-v", "error", "-ss", std::to_string(t), "-i", file.string(),
                                     "-frames:v", "1", "-vf", "crop=" + crop + ",format=rgb24", "-f", "rawvideo",
                                     "pipe:1"});
        const int width = std::stoi(crop.substr(0, crop.find(':')));
        int n = 0;
        double columns = 0;
        for (std::size_t i = 0; i + 2 < r.out.size(); i += 3) {
            const int red = static_cast<unsigned char>(r.out[i]), green = static_cast<unsigned char>(r.out[i + 1]),
                      blue = static_cast<unsigned char>(r.out[i + 2]);
            if (red > 160 && green < 90 && blue < 90) {
                ++n;
                columns += static_cast<double>((i / 3) % width);
            }
        }
        return {n, n ? columns / n : -1};
    }
    // Integrated loudness and true peak as ffmpeg's ebur128 meter reads them.
    static std::pair<double, double> ebur128(const std::vector<std::string>& input) {
        std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-nostats"};
        argv.insert(argv.end(), input.begin(), input.end());
        argv.insert(argv.end(), {"-af", "ebur128=peak=true", "-f", "null", "-"});
        auto r = mediatest::runTool(argv, true);
        std::smatch m;
        double lufs = NAN, peak = NAN;
        const std::string& text = r.out;
        const auto summary = text.rfind("Summary:");
        const std::string tail = summary == std::string::npos ? text : text.substr(summary);
        if (std::regex_search(tail, m, std::regex(R"(I:\s+(-?[0-9.]+) LUFS)"))) lufs = std::stod(m[1]);
        if (std::regex_search(tail, m, std::regex(R"(Peak:\s+(-?[0-9.]+|-inf) dBFS)")))
            peak = m[1] == "-inf" ? -INFINITY : std::stod(m[1]);
        return {lufs, peak};
    }
    static bool emptyFolder(const fs::path& dir) {
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename() != "settings.ini") return false;
        return true;
    }

    static fs::path folder_;
    fs::path work_;
    std::unique_ptr<VideoEditExporter> exporter_;
};
fs::path ExportJudge::folder_;

}  // namespace

TEST_F(ExportJudge, CrossFadeReplacesAnEarlierFile) {
    TimelineState s;
    auto a = clip("pattern.mp4", 0, 2);
    a.transitionAfter = ClipTransition::crossFade;
    a.transitionDuration = 0.6;
    auto b = clip("red.mp4", 2, 2);
    s.mainClips = std::vector<EditClip>{a, b};
    const fs::path out = folder_ / "crossfade.mp4";
    { std::ofstream(out) << "an older file"; }
    auto& e = exportNow(request(s, out));
    ASSERT_FALSE(e.errorMessage()) << *e.errorMessage();
    EXPECT_EQ(e.finishedURL(), out);
    EXPECT_EQ(e.progress(), 1);
    auto info = probe(out);
    ASSERT_TRUE(info.contains("streams"));
    ASSERT_EQ(info["streams"].size(), 2u);
    EXPECT_EQ(info["streams"][0]["codec_name"], "h264");
    EXPECT_EQ(info["streams"][0]["width"], 320);
    EXPECT_EQ(info["streams"][0]["height"], 240);
    EXPECT_EQ(info["streams"][1]["codec_name"], "aac");
    // The seam keeps the transition, laid out as the preview lays it.
    const double length = VideoEditCompositionBuilder::withResolvedTransitions(s).duration();
    EXPECT_NEAR(std::stod(info["format"]["duration"].get<std::string>()), length, 0.1);
    const Rgb end = colourAt(out, 3.1);
    EXPECT_GT(end.r, 200);
    EXPECT_LT(end.g, 60);
    const Rgb start = colourAt(out, 0.3);
    EXPECT_FALSE(start.r > 200 && start.g < 60);
    EXPECT_TRUE(emptyFolder(work_));
}

TEST_F(ExportJudge, OverlayLaneShowsOnlyInItsWindow) {
    TimelineState s;
    s.mainClips = std::vector<EditClip>{clip("black.mp4", 0, 3)};
    auto over = clip("red.mp4", 1, 1);
    over.placement = ClipPlacement{0.25, 0.25, 0.5, 0.5};
    EditLane lane;
    lane.clips = std::vector<EditClip>{over};
    s.overlayTracks = std::vector<EditLane>{lane};
    const fs::path out = folder_ / "overlay.mp4";
    auto& e = exportNow(request(s, out));
    ASSERT_FALSE(e.errorMessage()) << *e.errorMessage();
    const std::string topLeft = "100:80:30:20";
    EXPECT_GT(colourAt(out, 1.5, topLeft).r, 200);
    EXPECT_LT(colourAt(out, 1.5, "100:80:200:150").r, 40);  // the rest stays black
    EXPECT_LT(colourAt(out, 0.5, topLeft).r, 40);
    EXPECT_LT(colourAt(out, 2.5, topLeft).r, 40);
}

TEST_F(ExportJudge, TextAndSubtitlesAreDrawnWhenTheyShow) {
    TimelineState s;
    s.mainClips = std::vector<EditClip>{clip("black.mp4", 0, 3)};
    TextOverlay text;
    text.text = "HELLO";
    text.timelineStart = 0.5;
    text.duration = 1;
    text.centerY = 0.25;
    s.textOverlays = {text};
    SubtitleCue cue;
    cue.start = 1.5;
    cue.end = 2.5;
    cue.text = "Subtitle line";
    s.subtitle = SubtitleDocumentModel(std::vector<SubtitleCue>{cue});
    const fs::path out = folder_ / "text.mp4";
    auto& e = exportNow(request(s, out));
    ASSERT_FALSE(e.errorMessage()) << *e.errorMessage();
    const std::string upper = "320:100:0:0", lower = "320:100:0:140";
    EXPECT_GT(brightPixels(out, 1.0, upper), 100);
    EXPECT_EQ(brightPixels(out, 2.0, upper), 0);
    EXPECT_GT(brightPixels(out, 2.0, lower), 100);
    EXPECT_EQ(brightPixels(out, 1.0, lower), 0);
}

// One subtitle track with timed words: the word being spoken is lit in the burned-in picture
// as the preview lights it, first the first word, then the second.
TEST_F(ExportJudge, OneTrackBurnInLightsTheSpokenWord) {
    TimelineState s;
    s.mainClips = std::vector<EditClip>{clip("black.mp4", 0, 3)};
    SubtitleCue cue;
    cue.start = 0.5;
    cue.end = 2.5;
    cue.text = "WORDS SPOKEN";
    cue.words = std::vector<SubtitleCueWord>{{0, 5, 0, 1}, {6, 6, 1, 2}};
    s.subtitle = SubtitleDocumentModel(std::vector<SubtitleCue>{cue});
    s.subtitleHighlight = SubtitleWordHighlight(SubtitleColor(1, 0, 0, 1), 1);
    const fs::path out = folder_ / "highlight.mp4";
    auto& e = exportNow(request(s, out));
    ASSERT_FALSE(e.errorMessage()) << *e.errorMessage();
    const std::string lower = "320:100:0:140";
    const auto [firstCount, firstColumn] = redInk(out, 1.0, lower);
    const auto [secondCount, secondColumn] = redInk(out, 2.0, lower);
    EXPECT_GT(firstCount, 30) << "the first word is lit while it is spoken";
    EXPECT_GT(secondCount, 30) << "the second word is lit while it is spoken";
    EXPECT_GT(secondColumn, firstColumn + 40) << "the light moves on to the second word";
    EXPECT_GT(brightPixels(out, 1.0, lower), 30) << "the word not spoken stays in the fill colour";
}

// A sound file on the main track has no picture: the picture skips it, as the preview does,
// and its sound is in the export. Marked as sound only or not: the file itself has no picture.
TEST_F(ExportJudge, SoundOnTheMainTrackIsHeardNotRefused) {
    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked ? "marked as sound only" : "not marked");
        TimelineState s;
        EditClip sound = clip("quiet.wav", 1, 2, marked);
        if (!marked) sound.info.edit().hasAudio = true;  // as probed: sound, and no picture in the file
        s.mainClips = std::vector<EditClip>{clip("red.mp4", 0, 1), sound};
        const fs::path out = folder_ / (marked ? "main-sound.mp4" : "main-sound-unmarked.mp4");
        auto& e = exportNow(request(s, out));
        ASSERT_FALSE(e.errorMessage()) << *e.errorMessage();
        auto info = probe(out);
        ASSERT_EQ(info["streams"].size(), 2u);
        EXPECT_EQ(info["streams"][0]["codec_type"], "video");
        EXPECT_EQ(info["streams"][1]["codec_type"], "audio");
        EXPECT_NEAR(std::stod(info["format"]["duration"].get<std::string>()), 3, 0.15);
        EXPECT_GT(colourAt(out, 0.5).r, 200);
        EXPECT_LT(colourAt(out, 2.0).r, 40) << "no picture where the sound file lies";
        const double silentPeak = ebur128({"-t", "0.9", "-i", out.string()}).second;
        const double peak = ebur128({"-ss", "1.2", "-t", "1.6", "-i", out.string()}).second;
        EXPECT_LT(silentPeak, -60) << "nothing sounds under the silent clip";
        EXPECT_GT(peak, -20) << "the sound file is heard where it lies";
        EXPECT_TRUE(e.finishedAudioLevels());
        EXPECT_TRUE(emptyFolder(work_));
    }
}

TEST_F(ExportJudge, LookAppliesItsTable) {
    TimelineState s;
    s.mainClips = std::vector<EditClip>{clip("red.mp4", 0, 2)};
    FilterClip look;
    look.timelineStart = 1;
    look.duration = 1;
    s.filters = {look};
    auto r = request(s, folder_ / "look.mp4");
    // A table that swaps red and blue.
    r.lookTables = [](FilterPreset, double) {
        std::string cube = "LUT_3D_SIZE 2\n";
        for (int b = 0; b < 2; ++b)
            for (int g = 0; g < 2; ++g)
                for (int red = 0; red < 2; ++red)
                    cube += std::to_string(b) + " " + std::to_string(g) + " " + std::to_string(red) + "\n";
        return cube;
    };
    auto& e = exportNow(std::move(r));
    ASSERT_FALSE(e.errorMessage()) << *e.errorMessage();
    const Rgb before = colourAt(folder_ / "look.mp4", 0.5), during = colourAt(folder_ / "look.mp4", 1.5);
    EXPECT_GT(before.r, 200);
    EXPECT_LT(before.b, 60);
    EXPECT_GT(during.b, 200);
    EXPECT_LT(during.r, 60);
}

TEST_F(ExportJudge, AudioOnlyTimelineIsMeasuredAsEbur128Reads) {
    TimelineState s;
    EditLane lane;
    lane.clips = std::vector<EditClip>{clip("quiet.wav", 0, 3, true)};
    s.audioTracks = std::vector<EditLane>{lane};
    ASSERT_TRUE(VideoEditExportGraph::isAudioOnly(s));
    const fs::path out = folder_ / "sound.m4a";
    auto& e = exportNow(request(s, out));
    ASSERT_FALSE(e.errorMessage()) << *e.errorMessage();
    auto info = probe(out);
    ASSERT_EQ(info["streams"].size(), 1u);
    EXPECT_EQ(info["streams"][0]["codec_name"], "aac");
    EXPECT_NEAR(std::stod(info["format"]["duration"].get<std::string>()), 3, 0.1);
    ASSERT_TRUE(e.finishedAudioLevels() && e.finishedAudioLevels()->loudnessLUFS);
    const auto [lufs, peak] = ebur128({"-i", out.string()});
    EXPECT_NEAR(*e.finishedAudioLevels()->loudnessLUFS, lufs, 0.5);
    EXPECT_EQ(e.finishedAudioLevels()->limitedFrames, 0);
}

TEST_F(ExportJudge, MixdownIsLimitedBelowTheCeiling) {
    TimelineState s;
    EditLane lane;
    lane.clips = std::vector<EditClip>{clip("loud.wav", 0, 2, true)};
    EditLane second = lane;  // the same tone twice: far over full scale
    second.id = platform::Uuid::random();
    s.audioTracks = std::vector<EditLane>{lane, second};
    const fs::path mix = work_ / "mix.f32";
    const auto levels = ExportAudioMixdown::render(s, mix, 2.5, nullptr);
    ASSERT_TRUE(levels);
    EXPECT_EQ(fs::file_size(mix), static_cast<std::uintmax_t>(2.5 * 48000) * 8);
    EXPECT_GT(levels->peak, 1.5f);
    EXPECT_LE(levels->outputPeak, 0.891f);
    EXPECT_GT(levels->limitedFrames, 0);
    EXPECT_GT(levels->maxReductionDB, 5);
    const auto [lufs, truePeak] = ebur128({"-f", "f32le", "-ar", "48000", "-ac", "2", "-i", mix.string()});
    ASSERT_TRUE(levels->loudnessLUFS);
    EXPECT_NEAR(*levels->loudnessLUFS, lufs, 0.5);
    EXPECT_LE(truePeak, 20 * std::log10(0.891) + 0.1);
}

TEST_F(ExportJudge, MissingAndUndecodableMediaAreNamed) {
    { std::ofstream(folder_ / "broken.mp4") << "not a movie at all"; }
    TimelineState s;
    s.mainClips = std::vector<EditClip>{clip("pattern.mp4", 0, 1), clip("gone.mp4", 1, 1), clip("broken.mp4", 2, 1)};
    auto& e = exportNow(request(s, folder_ / "holes.mp4"));
    ASSERT_TRUE(e.errorMessage());
    EXPECT_NE(e.errorMessage()->find("gone.mp4, broken.mp4"), std::string::npos) << *e.errorMessage();
    EXPECT_FALSE(fs::exists(folder_ / "holes.mp4"));
    EXPECT_FALSE(e.finishedAudioLevels());
    EXPECT_TRUE(emptyFolder(work_));
}

// The encoded file cannot be placed: the move's own words are the message, and nothing stays.
TEST_F(ExportJudge, FolderThatCannotBeWrittenIsToldByTheMove) {
    TimelineState s;
    s.mainClips = std::vector<EditClip>{clip("pattern.mp4", 0, 1)};
    auto& e = exportNow(request(s, folder_ / "no-such-folder" / "out.mp4"));
    ASSERT_TRUE(e.errorMessage());
    EXPECT_NE(e.errorMessage()->find("no-such-folder"), std::string::npos) << *e.errorMessage();
    EXPECT_NE(e.errorMessage()->find("No such file or directory"), std::string::npos) << *e.errorMessage();
    EXPECT_FALSE(e.finishedURL());
    EXPECT_TRUE(emptyFolder(work_));
}

// ffmpeg's own lines are no message: the user and the AI read the runner's words, the status
// view shows them alone, and the raw lines come beside them for the AI. A stand-in ffmpeg fails
// the encode the way a bad number once did.
TEST_F(ExportJudge, FFmpegFailureIsWordedInFFmpegsOwnLines) {
    TimelineState s;
    s.mainClips = std::vector<EditClip>{clip("pattern.mp4", 0, 1)};
    const fs::path fake = work_ / "ffmpeg";
    {
        std::ofstream script(fake);
        script << "#!/bin/sh\necho 'Error applying options to the filter.' >&2\n"
                  "echo 'Unable to parse option value \"inf\" as duration' >&2\nexit 234\n";
    }
    fs::permissions(fake, fs::perms::owner_all);
    exporter_ = std::make_unique<VideoEditExporter>(QString::fromStdString((work_ / "settings.ini").string()));
    int changes = 0;
    QObject::connect(exporter_.get(), &VideoEditExporter::errorMessageChanged, [&] { ++changes; });
    VideoEditExportStatus status(*exporter_, [] { return std::uint64_t{1}; });
    FFmpegRuntime rt;
    rt.url = fake;
    exporter_->start({1, "Judge"}, rt, request(s, folder_ / "refused.mp4"));
    QElapsedTimer clock;
    clock.start();
    while (exporter_->isExporting() && clock.elapsed() < 60000) tavlen::testing::turnEvents(20);
    ASSERT_TRUE(exporter_->errorMessage());
    const std::string lines =
        "Error applying options to the filter.\nUnable to parse option value \"inf\" as duration";
    EXPECT_EQ(*exporter_->errorMessage(), lines);
    EXPECT_EQ(changes, 1);
    // The owner's status view shows the message alone.
    std::vector<std::string> shown;
    for (const QLabel* label : status.findChildren<QLabel*>())
        if (label->isVisibleTo(&status) && !label->text().isEmpty()) shown.push_back(label->text().toStdString());
    EXPECT_EQ(shown, std::vector<std::string>{lines});
    EXPECT_FALSE(fs::exists(folder_ / "refused.mp4"));
    fs::remove(fake);
    EXPECT_TRUE(emptyFolder(work_));
}

// The finished file moves from the work folder to a disk that has no room for it: the message
// says so in the system's words (it once read "…: Success"), and nothing is left there. The
// tiny disk is a tmpfs, which only a user allowed to mount can make.
TEST_F(ExportJudge, FullDiskAtTheFinalMoveSaysSo) {
    const fs::path disk = work_ / "tiny";
    fs::create_directories(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16k") != 0)
        GTEST_SKIP() << "mounting a tmpfs is not allowed here (" << std::strerror(errno)
                     << "); platform_system_tests checks the same move with a file size limit";
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    TimelineState s;
    s.mainClips = std::vector<EditClip>{clip("pattern.mp4", 0, 2)};
    auto& e = exportNow(request(s, disk / "full.mp4"));
    ASSERT_TRUE(e.errorMessage());
    const std::string& message = *e.errorMessage();
    EXPECT_TRUE(message.ends_with("full.mp4: No space left on device")) << message;
    EXPECT_FALSE(e.finishedURL());
    EXPECT_TRUE(fs::is_empty(disk));
}

// Under a file-size limit (ulimit -f) the application ignores SIGXFSZ, so the export's mixdown,
// the first file past the limit, fails with its message instead of the process dying. The
// export runs in a child of its own (the case below), whose limit dies with it.
constexpr const char* kExportJudgeSizeLimitChild = "ORVIK_EXPORT_JUDGE_SIZE_LIMIT_CHILD";

TEST_F(ExportJudge, AFileSizeLimitEndsTheExportWithItsMessage) {
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ::setenv(kExportJudgeSizeLimitChild, (work_ / "limited.m4a").c_str(), 1);
    pid_t child = 0;
    const int rc = platform::spawnChild(fs::read_symlink("/proc/self/exe"),
                                        {"--gtest_filter=ExportJudge.ExportsUnderAFileSizeLimitAsAChild"}, std::nullopt,
                                        out[1], out[1], child);
    ::unsetenv(kExportJudgeSizeLimitChild);
    ::close(out[1]);
    ASSERT_EQ(rc, 0);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, std::size_t(n));
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status) << "\n" << said;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    EXPECT_NE(said.find("export error: Could not write the audio mixdown: File too large"), std::string::npos) << said;
}

TEST_F(ExportJudge, ExportsUnderAFileSizeLimitAsAChild) {
    const char* output = std::getenv(kExportJudgeSizeLimitChild);
    if (!output) GTEST_SKIP() << "runs only as the child of ExportJudge.AFileSizeLimitEndsTheExportWithItsMessage";
    platform::ignoreFileSizeLimitSignal();
    // 256 KiB: the finished sound would fit, its raw mixdown (3 s of float stereo) does not.
    const struct rlimit limit {256 << 10, 256 << 10};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    TimelineState s;
    EditLane lane;
    lane.clips = std::vector<EditClip>{clip("quiet.wav", 0, 3, true)};
    s.audioTracks = std::vector<EditLane>{lane};
    auto& e = exportNow(request(s, output));
    ASSERT_TRUE(e.errorMessage());
    std::printf("export error: %s\n", e.errorMessage()->c_str());
    std::fflush(stdout);
    EXPECT_FALSE(fs::exists(output));
}

TEST_F(ExportJudge, CancelStopsFFmpegAndLeavesNothing) {
    TimelineState s;
    s.canvasRatio = CanvasRatio::wide16x9;
    std::vector<EditClip> clips;
    for (int i = 0; i < 10; ++i) clips.push_back(clip("pattern.mp4", 3.0 * i, 3));
    s.mainClips = clips;
    auto r = request(s, folder_ / "cancelled.mp4");
    r.encode.preset = "veryslow";
    exporter_ = std::make_unique<VideoEditExporter>(QString::fromStdString((work_ / "settings.ini").string()));
    bool encoding = false;
    QObject::connect(exporter_.get(), &VideoEditExporter::phaseChanged,
                     [&](const QString& phase) { encoding = encoding || phase == "video_encode"; });
    FFmpegRuntime rt;
    rt.url = mediatest::ffmpegPath();
    exporter_->start({1, "Judge"}, rt, std::move(r));
    QElapsedTimer clock;
    clock.start();
    while (!encoding && exporter_->isExporting() && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(encoding);
    while (clock.elapsed() < 300 + 0) tavlen::testing::turnEvents(20);
    ASSERT_TRUE(exporter_->isExporting()) << "the encode ended before the cancel";
    exporter_->cancel();
    clock.restart();
    // Ten seconds is far below what the veryslow encode of 30 s still needs, so an export that
    // stops within them was stopped, not finished; a tighter bound only measures the machine's load.
    while (exporter_->isExporting() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(exporter_->isExporting());
    EXPECT_FALSE(exporter_->errorMessage());
    EXPECT_FALSE(exporter_->finishedURL());
    EXPECT_FALSE(fs::exists(folder_ / "cancelled.mp4"));
    EXPECT_TRUE(emptyFolder(work_));
}

TEST_F(ExportJudge, GraphNumbersIgnoreTheLocale) {
    ORVIK_REQUIRE_LOCALE("de_DE.UTF-8");
    std::locale::global(std::locale("de_DE.UTF-8"));
    TimelineState s;
    auto a = clip("pattern.mp4", 0.25, 1.5);
    a.isMuted = true;
    s.mainClips = std::vector<EditClip>{a};
    VideoEditExportGraph::PlanRequest r;
    r.state = s;
    r.output = folder_ / "de.mp4";
    r.workRoot = work_;
    auto plan = VideoEditExportGraph::plan(r);
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");
    const auto inline_ = std::find(plan.arguments.begin(), plan.arguments.end(), "-filter_complex");
    ASSERT_NE(inline_, plan.arguments.end());  // a short graph goes on the command line
    const std::string graph = *(inline_ + 1);
    EXPECT_NE(graph.find("color=black:s=320x240:r=24:d=0.25"), std::string::npos) << graph;
    EXPECT_NE(graph.find("trim=start=0:end=1.5"), std::string::npos) << graph;
    EXPECT_EQ(graph.find("0,25"), std::string::npos);
    EXPECT_FALSE(plan.audioLevels);  // nothing to mix: the silent source
    const auto& args = plan.arguments;
    EXPECT_NE(std::find(args.begin(), args.end(), "anullsrc=r=48000:cl=stereo"), args.end());
    EXPECT_NE(std::find(args.begin(), args.end(), "1.75"), args.end());
    VideoEditExportGraph::discardWorkspace(false, plan.workspace);
}

// A graph up to the longest argument Linux takes goes on the command line, one byte more through
// the script file; the kernel itself judges the boundary by starting a child with it.
TEST_F(ExportJudge, LongGraphsGoThroughTheScriptFile) {
    struct Case {
        std::size_t bytes;
        bool inlined;
    };
    const Case cases[] = {{10, true},
                          {VideoEditExportGraph::mostInlineGraphBytes, true},
                          {VideoEditExportGraph::mostInlineGraphBytes + 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const fs::path work = work_ / ("graph-" + std::to_string(c.bytes));
        fs::create_directories(work);
        const std::string graph(c.bytes, 'n');
        const auto args = VideoEditExportGraph::filterArguments(graph, work);
        ASSERT_EQ(args.size(), 2u);
        const fs::path script = work / VideoEditExportGraph::filterScriptName;
        if (c.inlined) {
            EXPECT_EQ(args[0], "-filter_complex");
            EXPECT_EQ(args[1], graph);
            EXPECT_FALSE(fs::exists(script));
        } else {
            EXPECT_EQ(args[0], "-filter_complex_script");
            EXPECT_EQ(args[1], MediaPaths::ffmpegFileArgument(script));
            std::ifstream in(script, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), graph);
        }
        // What goes inline, the system takes as one argument; one byte more it refuses.
        const auto started = [](const std::string& argument) {
            const pid_t pid = fork();
            if (pid == 0) {
                execl("/bin/true", "true", argument.c_str(), static_cast<char*>(nullptr));
                _exit(errno == E2BIG ? 3 : 4);
            }
            int status = 0;
            waitpid(pid, &status, 0);
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        };
        EXPECT_EQ(started(graph), c.inlined);
        fs::remove_all(work);
    }
}

TEST_F(ExportJudge, PlansThatCannotBeMadeSayWhy) {
    TimelineState mutedOnly;
    EditLane lane;
    auto muted = clip("quiet.wav", 0, 1, true);
    muted.isMuted = true;
    lane.clips = std::vector<EditClip>{muted};
    mutedOnly.audioTracks = std::vector<EditLane>{lane};
    EXPECT_TRUE(VideoEditExportGraph::isAudioOnly(mutedOnly));
    VideoEditExportGraph::PlanRequest r;
    r.state = mutedOnly;
    r.output = folder_ / "x.mp4";
    r.workRoot = work_;
    try {
        VideoEditExportGraph::plan(r);
        ADD_FAILURE() << "a plan was made";
    } catch (const VideoEditExportGraph::PlanError& e) {
        EXPECT_EQ(e.message, "Add at least one clip to the main track first.");
    }

    TimelineState pending;
    auto a = clip("pattern.mp4", 0, 1);
    a.needsStillConversion = true;
    a.stillImageURL = FileURL::fromPath(folder_ / "photo one.heic");
    auto b = a;
    b.id = platform::Uuid::random();
    auto c = a;
    c.id = platform::Uuid::random();
    c.stillImageURL = FileURL::fromPath(folder_ / "second.heic");
    pending.mainClips = std::vector<EditClip>{a, b, c};
    r.state = pending;
    try {
        VideoEditExportGraph::plan(r);
        ADD_FAILURE() << "a plan was made";
    } catch (const VideoEditExportGraph::PlanError& e) {
        EXPECT_NE(e.message.find(": photo one、second. Wait"), std::string::npos) << e.message;
    }
    EXPECT_TRUE(emptyFolder(work_));
}

// Media that no reader may open is named as missing, whatever it is: a URL of another scheme
// (which once ended the process from a media-read worker), a pipe (which held that worker for
// ever), a device, a file of /proc, a folder. The plan is refused in words; nothing is opened.
TEST_F(ExportJudge, MediaThatIsNoLocalRegularFileIsNamedAsMissing) {
    const fs::path bad = work_ / "bad";
    fs::create_directories(bad / "folder.mp4");
    ASSERT_EQ(::mkfifo((bad / "pipe.mp4").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", bad / "zero.mp4");
    fs::create_symlink("/proc/self/status", bad / "status.mp4");
    TimelineState s;
    std::vector<EditClip> clips{clip("pattern.mp4", 0, 1)};
    double start = 1;
    for (const std::string& url : {std::string("http://example.com/media/remote.mp4"),
                                  std::string("file://other-host/shared.mp4"), FileURL::fromPath(bad / "pipe.mp4"),
                                  FileURL::fromPath(bad / "zero.mp4"), FileURL::fromPath(bad / "status.mp4"),
                                  FileURL::fromPath(bad / "folder.mp4")}) {
        EditClip c = clip("pattern.mp4", start++, 1);
        c.sourceURL = url;
        clips.push_back(c);
    }
    s.mainClips = clips;
    const std::vector<std::string> names{"remote.mp4", "shared.mp4", "pipe.mp4", "zero.mp4", "status.mp4", "folder.mp4"};
    EXPECT_EQ(VideoEditExportGraph::unreadableMedia(s), names);
    VideoEditExportGraph::PlanRequest r;
    r.state = s;
    r.output = folder_ / "bad.mp4";
    r.workRoot = work_ / "plans";
    try {
        VideoEditExportGraph::plan(r);
        ADD_FAILURE() << "a plan was made";
    } catch (const VideoEditExportGraph::PlanError& e) {
        EXPECT_EQ(e.message, "Some media of this timeline is missing or can’t be read: remote.mp4, shared.mp4, "
                             "pipe.mp4, zero.mp4, status.mp4, folder.mp4. Relink or replace it, then export again.");
    }
    EXPECT_TRUE(fs::is_fifo(bad / "pipe.mp4"));
}

// A length no media supports never sizes an export: a sound saved a day long beside its 3 s file
// (a project opened while the file was missing keeps it) is refused in words before any work
// starts, and no work folder is made; half a second past the file is how probes differ, and plans.
TEST_F(ExportJudge, AClipFarLongerThanItsFileIsRefusedBeforeAnyWork) {
    TimelineState s;
    s.mainClips = std::vector<EditClip>{clip("pattern.mp4", 0, 1)};
    EditLane sound;
    EditClip voice = clip("quiet.wav", 0, 86400, true);
    voice.audioAssetDuration = 86400;
    sound.clips = std::vector<EditClip>{voice};
    s.audioTracks = std::vector<EditLane>{sound};
    EXPECT_EQ(VideoEditExportGraph::mediaOutrunByTheirClips(s), std::vector<std::string>{"quiet.wav"});
    VideoEditExportGraph::PlanRequest r;
    r.state = s;
    r.output = folder_ / "outrun.mp4";
    r.workRoot = work_ / "outrun-plans";
    try {
        VideoEditExportGraph::plan(r);
        ADD_FAILURE() << "a plan was made";
    } catch (const VideoEditExportGraph::PlanError& e) {
        EXPECT_EQ(e.message, "Not exported: these clips are longer on the timeline than their files play: quiet.wav. "
                             "Open the project again so Orvik puts their lengths right, or trim them, then export again.");
    }
    EXPECT_FALSE(fs::exists(r.workRoot) && !fs::is_empty(r.workRoot));
    EXPECT_FALSE(fs::exists(r.output));

    s.audioTracks.edit(0).clips.edit(0).sourceDuration = 3.5;
    EXPECT_EQ(VideoEditExportGraph::mediaOutrunByTheirClips(s), std::vector<std::string>{});
}

TEST_F(ExportJudge, AnimatedClipsArePrerenderedAndComposited) {
    TimelineState s;
    auto rising = clip("red.mp4", 0, 2);
    rising.presetAnimation.entrance = ClipPresetKind::rise;
    rising.videoFadeInDuration = 0.5;  // the preset moves over the fade
    s.mainClips = std::vector<EditClip>{rising};
    auto popping = clip("pattern.mp4", 0.5, 1.5);
    popping.placement = ClipPlacement{0.75, 0.75, 0.4, 0.4};
    popping.presetAnimation.entrance = ClipPresetKind::pop;
    popping.videoFadeInDuration = 0.5;
    EditLane lane;
    lane.clips = std::vector<EditClip>{popping};
    s.overlayTracks = std::vector<EditLane>{lane};
    std::vector<std::string> stages;
    auto r = request(s, folder_ / "animated.mp4");
    exporter_ = std::make_unique<VideoEditExporter>(QString::fromStdString((work_ / "settings.ini").string()));
    QObject::connect(exporter_.get(), &VideoEditExporter::phaseChanged,
                     [&](const QString& phase) { stages.push_back(phase.toStdString()); });
    FFmpegRuntime rt;
    rt.url = mediatest::ffmpegPath();
    exporter_->start({1, "Judge"}, rt, std::move(r));
    QElapsedTimer clock;
    clock.start();
    while (exporter_->isExporting() && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(exporter_->errorMessage()) << *exporter_->errorMessage();
    EXPECT_NE(std::find(stages.begin(), stages.end(), "prerender"), stages.end());
    const fs::path out = folder_ / "animated.mp4";
    auto info = probe(out);
    EXPECT_NEAR(std::stod(info["format"]["duration"].get<std::string>()), 2, 0.1);
    EXPECT_GT(colourAt(out, 1.8, "100:80:20:20").r, 200);  // the risen main clip, settled
    const Rgb overlay = colourAt(out, 1.8, "40:40:220:160");  // the pattern of the popped lane clip
    EXPECT_FALSE(overlay.r > 200 && overlay.g < 60);
    EXPECT_TRUE(emptyFolder(work_));
    const auto report = exporter_->timings()->report();
    EXPECT_EQ(report["timings"]["complete"], true);
    EXPECT_GT(report["timings"]["stages"]["video_encode"].get<double>(), 0);
}

// A clip whose window runs past the end of its file (within what the plan lets through) shows
// black there, and the picture lasts the whole export: no last picture held to the end by the
// player, no later clip sliding forward.
TEST_F(ExportJudge, AWindowPastItsFileEndsInBlackAndKeepsItsLength) {
    struct Case {
        const char* name;
        std::vector<EditClip> main;
        double blackAt, nextAt;  // nextAt < 0: no clip after the one that runs out
    };
    auto late = clip("pattern.mp4", 2, 1.8);
    late.sourceStart = 2;  // plays 2 to 3.8 of a 3 s file
    const std::vector<Case> cases = {
        {"last clip", {clip("pattern.mp4", 0, 3.6)}, 3.4, -1},
        {"clip before another", {late, clip("red.mp4", 3.8, 1.2)}, 3.5, 4.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineState s;
        s.mainClips = c.main;
        const fs::path out = folder_ / (std::string("past-the-file-") + (c.nextAt < 0 ? "last" : "before") + ".mp4");
        auto& e = exportNow(request(s, out));
        ASSERT_FALSE(e.errorMessage()) << *e.errorMessage();
        auto info = probe(out);
        ASSERT_TRUE(info.contains("streams"));
        EXPECT_NEAR(std::stod(info["streams"][0]["duration"].get<std::string>()), s.duration(), 0.05);
        const Rgb gone = colourAt(out, c.blackAt);
        EXPECT_LT(gone.r + gone.g + gone.b, 30) << gone.r << "," << gone.g << "," << gone.b;
        if (c.nextAt >= 0) {
            const Rgb next = colourAt(out, c.nextAt);
            EXPECT_GT(next.r, 200);
            EXPECT_LT(next.g, 60);
            const Rgb before = colourAt(out, c.nextAt - 0.8);  // still the black after the file's end
            EXPECT_LT(before.r, 40);
        }
    }
}

// A picture that starts 1.5 s after its sound (red, then blue from 3 s of the file) keeps its
// place on the file's clock, as the preview shows it: its first frame stands for the time
// before it, and nothing slides forward to 0.
TEST_F(ExportJudge, APictureThatStartsLateKeepsItsPlaceBesideItsSound) {
    const fs::path source = folder_ / "late-picture.mkv";
    mediatest::runTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-itsoffset", "1.5", "-f", "lavfi", "-i",
                        "color=c=red:s=320x240:r=30:d=1.5[r];color=c=blue:s=320x240:r=30:d=3[b];[r][b]concat=n=2:v=1:a=0",
                        "-f", "lavfi", "-i", "sine=f=440:d=6", "-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-preset",
                        "ultrafast", "-c:a", "aac", source.string()},
                       true);
    const auto facts = probe(source);
    ASSERT_TRUE(facts.contains("streams") && facts["streams"].size() == 2);
    ASSERT_GT(std::stod(facts["streams"][0]["start_time"].get<std::string>()), 1.4) << "the picture starts late";
    TimelineState s;
    s.mainClips = std::vector<EditClip>{clip("late-picture.mkv", 0, 6)};
    const fs::path out = folder_ / "late-picture-export.mp4";
    auto& e = exportNow(request(s, out));
    ASSERT_FALSE(e.errorMessage()) << *e.errorMessage();
    auto info = probe(out);
    ASSERT_TRUE(info.contains("streams"));
    EXPECT_NEAR(std::stod(info["streams"][0]["duration"].get<std::string>()), 6, 0.05);
    for (const double t : {0.5, 2.2}) {
        const Rgb red = colourAt(out, t);
        EXPECT_GT(red.r, 200) << t;
        EXPECT_LT(red.b, 60) << t;
    }
    const Rgb blue = colourAt(out, 4.5);
    EXPECT_GT(blue.b, 200);
    EXPECT_LT(blue.r, 60);
}
