// The writer's real files, judged by ffprobe and ffmpeg: codecs, keyframes, bit rates, lengths,
// the tones fed to each track, a movie cut off by a killed process, and a full disk.
#include "platform/capture/RecordingFileOutput.h"
#include "platform/capture/RecordingReadBack.h"
#include "platform/capture/ScreenRecordingWriter.h"
#include "platform/capture/tests/PatientRecordingOutput.h"
#include "platform/capture/tests/RecordingJudges.h"
#include "platform/capture/tests/SyntheticSamples.h"
#include "platform/system/FileSizeLimit.h"
#include "platform/system/tests/JudgeRequirement.h"

#include "MediaFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace capturetest {
namespace {

namespace fs = std::filesystem;
using Writer = ScreenRecordingWriter;
using mediatest::runTool;

constexpr int64_t kBase = 10 * kSecond;
constexpr double kFrame = 1.0 / 30;
// A killed file loses the fragment being built (a second at most) and what the encoders held
// back when the last whole one was cut: the sound queued for its input and the encoder's delay.
constexpr double kFragmentInterval = 1.0;
constexpr double kHeldBack = 0.5;

struct Feed {
    double seconds = 3;
    int width = 320;
    int height = 240;
    bool audio = true;
    bool microphone = true;
    int micRate = 44100;
    int micChannels = 2;
};

// Pictures at 30 fps, 440 Hz computer sound in 10 ms blocks, a 1 kHz microphone in 10 ms blocks,
// in the order of their times.
void feed(Writer& writer, const Feed& f) {
    const int frames = static_cast<int>(f.seconds * 30 + 0.5);
    const int blocks = static_cast<int>(f.seconds * 100 + 0.5);
    int frame = 0;
    for (int block = 0; block < blocks || frame < frames; ++block) {
        const int64_t blockTime = block * 10 * kMs;
        while (frame < frames && (block >= blocks || frame * kSecond / 30 <= blockTime)) {
            writer.append(screenSample(kBase + frame * kSecond / 30, movingPicture(f.width, f.height, frame)), "screen",
                          false);
            ++frame;
        }
        if (block >= blocks) continue;
        if (f.audio) writer.append(soundSample(kBase + blockTime, sine(440, 48000, 2, block * 480, 480)), "audio", false);
        if (f.microphone) {
            const int n = f.micRate / 100;
            writer.append(soundSample(kBase + blockTime, sine(1000, f.micRate, f.micChannels, int64_t{block} * n, n)),
                          "microphone", false);
        }
    }
}

#define REQUIRE_JUDGES()             \
    do {                             \
        ORVIK_REQUIRE_TOOL("ffprobe"); \
        ORVIK_REQUIRE_TOOL("ffmpeg");  \
    } while (0)

TEST(ScreenRecordingWriterFiles, AMovingPictureWithBothSoundsPassesTheJudges) {
    REQUIRE_JUDGES();
    TempFolder folder;
    const fs::path movie = folder.path() / ".Recording 1.5F0C.partial.mov";
    const fs::path mic = folder.path() / ".Recording 1-Mic.5F0C.partial.m4a";
    Writer writer(movie, mic, 30, true, 320, 240, patientEnvironment());
    writer.start();
    feed(writer, {});
    const auto result = writer.finish(kBase + 3 * kSecond);

    EXPECT_FALSE(result.isPartial) << result.partialReason.value_or("");
    EXPECT_DOUBLE_EQ(result.duration, 3.0);
    // The last picture (at 89/30 s, in whole nanoseconds, without a length) is one frame long a
    // nanosecond short of the stop: the tail frame fills that.
    EXPECT_EQ(result.counters.written, (std::map<std::string, int64_t>{{"screen", 91}, {"audio", 300}, {"microphone", 300}}));
    EXPECT_FALSE(result.tailFrameFailure);
    EXPECT_EQ(result.counters.videoBackpressureDrops, 0);
    ASSERT_TRUE(result.videoTrackEndSeconds);
    EXPECT_NEAR(*result.videoTrackEndSeconds, 3.0, kFrame);

    // The movie: QuickTime, H.264 4:2:0 without reordering, a keyframe at least every second.
    EXPECT_EQ(probe(movie, "", "format_tags=major_brand")["TAG:major_brand"], "qt  ");
    auto video = probe(movie, "v:0", "stream=codec_name,has_b_frames,pix_fmt,width,height,duration");
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(video["has_b_frames"], "0");
    EXPECT_EQ(video["pix_fmt"], "yuv420p");
    EXPECT_EQ(video["width"], "320");
    EXPECT_EQ(video["height"], "240");
    EXPECT_NEAR(probedNumber(video, "duration"), 3.0, kFrame);
    const auto keys = keyframeTimes(movie);
    ASSERT_FALSE(keys.empty());
    EXPECT_NEAR(keys.front(), 0.0, 1e-6);
    for (size_t i = 1; i < keys.size(); ++i) EXPECT_LE(keys[i] - keys[i - 1], 1.0 + 1e-6) << "between keyframes " << i;
    EXPECT_LE(3.0 - keys.back(), 1.0 + 1e-6);

    // The computer's sound: AAC stereo at 48 kHz, about 192 kb/s, the 440 Hz tone.
    auto audio = probe(movie, "a:0", "stream=codec_name,sample_rate,channels,bit_rate,duration");
    EXPECT_EQ(audio["codec_name"], "aac");
    EXPECT_EQ(audio["sample_rate"], "48000");
    EXPECT_EQ(audio["channels"], "2");
    EXPECT_NEAR(probedNumber(audio, "bit_rate"), 192000, 192000 * 0.15);
    EXPECT_NEAR(probedNumber(audio, "duration"), 3.0, kFrame);
    EXPECT_GT(bandLevel(movie, 440) - bandLevel(movie, 1000), 15.0);

    // The microphone, fed at 44.1 kHz stereo: M4A, AAC mono at 48 kHz, about 128 kb/s, 1 kHz.
    EXPECT_EQ(probe(mic, "", "format_tags=major_brand")["TAG:major_brand"], "M4A ");
    auto voice = probe(mic, "a:0", "stream=codec_name,sample_rate,channels,bit_rate,duration");
    EXPECT_EQ(voice["codec_name"], "aac");
    EXPECT_EQ(voice["sample_rate"], "48000");
    EXPECT_EQ(voice["channels"], "1");
    EXPECT_NEAR(probedNumber(voice, "bit_rate"), 128000, 128000 * 0.15);
    EXPECT_NEAR(probedNumber(voice, "duration"), 3.0, kFrame);
    EXPECT_GT(bandLevel(mic, 1000) - bandLevel(mic, 440), 15.0);
}

TEST(ScreenRecordingWriterFiles, AScreenThatStopsChangingIsHeldToTheEnd) {
    REQUIRE_JUDGES();
    TempFolder folder;
    const fs::path movie = folder.path() / "still.mov";
    Writer writer(movie, std::nullopt, 30, false, 160, 120, patientEnvironment());
    writer.start();
    writer.append(screenSample(kBase, movingPicture(160, 120, 0)), "screen", false);
    for (int i = 1; i <= 20; ++i)
        writer.append(screenSample(kBase + i * 100 * kMs, movingPicture(160, 120, 0)), "screen", true);
    const auto result = writer.finish(std::nullopt);
    EXPECT_FALSE(result.isPartial) << result.partialReason.value_or("");
    EXPECT_FALSE(result.tailFrameFailure) << *result.tailFrameFailure;
    // Idle samples are never written: the first picture, then the tail frame holding it to the end.
    EXPECT_EQ(result.counters.written.at("screen"), 2);
    EXPECT_EQ(result.counters.idleFrames, 20);
    const auto counted = runTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                  "stream=nb_read_frames,duration", "-of", "default=noprint_wrappers=1",
                                  "file:" + movie.string()});
    EXPECT_NE(counted.out.find("nb_read_frames=2\n"), std::string::npos) << counted.out;
    const auto duration = counted.out.find("duration=");
    ASSERT_NE(duration, std::string::npos);
    EXPECT_NEAR(number(counted.out.substr(duration + 9)).value_or(-1), 2.0, kFrame);
    EXPECT_NEAR(keptSeconds(movie, "v:0"), 2.0, kFrame) << "the packets reach the end";
    EXPECT_NEAR(result.videoTrackEndSeconds.value_or(-1), 2.0, kFrame);
    // A copy of the movie holds the picture to the end as well.
    const fs::path copy = folder.path() / "copy.mp4";
    ASSERT_EQ(runTool({"ffmpeg", "-v", "error", "-nostdin", "-i", "file:" + movie.string(), "-c", "copy",
                       "file:" + copy.string()}).exitCode, 0);
    EXPECT_NEAR(probedNumber(probe(copy, "v:0", "stream=duration"), "duration"), 2.0, kFrame);
}

// A window that changes in bursts at the pace of a real capture, with the computer's sound in
// 10 ms blocks: pictures a frame apart for 0.83 s, then none for 0.47 s, three times. The
// sound's own second ends a fragment within each pause, after the last picture went to the disk
// with a frame's length; every picture still stands at its own time in the file (before, the
// first one after a pause, a keyframe, stood where the written length ended, 0.44 s early), and
// every picture a second or more after a keyframe is one itself.
TEST(ScreenRecordingWriterFiles, PicturesAfterAPauseStandAtTheirOwnTimes) {
    REQUIRE_JUDGES();
    TempFolder folder;
    const fs::path movie = folder.path() / "bursts.mov";
    Writer writer(movie, std::nullopt, 30, true, 160, 120, patientEnvironment());
    writer.start();
    constexpr int kBursts = 3;
    constexpr int64_t kCycle = 1300 * kMs;
    std::vector<int64_t> shown;
    const auto began = std::chrono::steady_clock::now();
    int frame = 0;
    for (int64_t t = 0; t < kBursts * kCycle; t += 10 * kMs) {
        std::this_thread::sleep_until(began + std::chrono::nanoseconds(t));
        const int64_t inCycle = t % kCycle;
        // A picture every 30 ms of the burst (the frame grid of the blocks' 10 ms).
        if (inCycle <= 830 * kMs && inCycle % (30 * kMs) == 0) {
            writer.append(screenSample(kBase + t, movingPicture(160, 120, frame++)), "screen", false);
            shown.push_back(t);
        }
        writer.append(soundSample(kBase + t, sine(440, 48000, 2, t / (10 * kMs) * 480, 480)), "audio", false);
    }
    const auto result = writer.finish(std::nullopt);
    EXPECT_FALSE(result.isPartial) << result.partialReason.value_or("");

    const auto frames = frameTimes(movie);
    ASSERT_FALSE(frames.empty());
    for (const int64_t t : shown) {
        const double at = static_cast<double>(t) / kSecond;
        const bool found = std::any_of(frames.begin(), frames.end(),
                                       [at](const auto& f) { return std::abs(f.first - at) < 1e-4; });
        EXPECT_TRUE(found) << "no picture stands at " << at << " s";
    }
    double lastKey = frames.front().first;
    for (const auto& [time, isKey] : frames) {
        if (isKey) lastKey = time;
        else EXPECT_LT(time - lastKey, 1.0 - 1e-6) << "the picture at " << time << " s is no keyframe";
    }
    EXPECT_NEAR(result.videoTrackEndSeconds.value_or(-1), result.duration, kFrame);
}

// A region of an odd size (321.7 × 241 pixels): H.264 in 4:2:0 takes no odd side (libx264
// refuses to open), so each side is cut to an even number and the recording starts.
TEST(ScreenRecordingWriterFiles, AnOddCaptureSizeIsCutToAnEvenOne) {
    REQUIRE_JUDGES();
    TempFolder folder;
    const fs::path movie = folder.path() / "odd.mov";
    Writer writer(movie, std::nullopt, 30, false, 321.7, 241, patientEnvironment());
    ASSERT_NO_THROW(writer.start());
    for (int frame = 0; frame < 10; ++frame)
        writer.append(screenSample(kBase + frame * kSecond / 30, movingPicture(321, 241, frame)), "screen", false);
    const auto result = writer.finish(std::nullopt);
    EXPECT_FALSE(result.isPartial) << result.partialReason.value_or("");
    auto video = probe(movie, "v:0", "stream=width,height");
    EXPECT_EQ(video["width"], "320");
    EXPECT_EQ(video["height"], "240");
}

TEST(ScreenRecordingWriterFiles, AMovieCutOffByAKilledProcessStillOpens) {
    REQUIRE_JUDGES();
    TempFolder folder;
    const fs::path movie = folder.path() / "cut.mov";
    const fs::path mic = folder.path() / "cut-Mic.m4a";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The writer's process: records three and a half seconds, says so, and waits to be killed.
        ::close(ready[0]);
        PatientOutput* output = nullptr;
        Writer writer(movie, mic, 30, true, 320, 240, patientEnvironment(&output));
        writer.start();
        feed(writer, {3.5});
        output->waitForPicture();
        const char byte = 1;
        if (::write(ready[1], &byte, 1) != 1) ::_exit(2);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    const bool recorded = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(recorded) << "the writer's process ended before it had recorded";
    ASSERT_TRUE(WIFSIGNALED(status));

    auto video = probe(movie, "v:0", "stream=codec_name,width,height");
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(video["width"], "320");
    const auto decoded = runTool({"ffmpeg", "-v", "error", "-nostdin", "-i", "file:" + movie.string(), "-f", "null", "-"});
    EXPECT_EQ(decoded.exitCode, 0) << decoded.out;
    const auto keys = keyframeTimes(movie);
    EXPECT_GE(keys.size(), 2u) << "whole fragments up to the last keyframe are on the disk";
    auto voice = probe(mic, "a:0", "stream=codec_name,channels");
    EXPECT_EQ(voice["codec_name"], "aac");
    EXPECT_EQ(voice["channels"], "1");
}

// What a kill leaves of 4.5 s recorded, on a changing screen and on a still one: every track
// keeps what reached the disk in whole fragments, a fragment a second, less what the encoders
// still held when the last one was cut. A still screen's picture is its first one, and it
// reaches the disk also when no sound comes to cut a fragment (before, the file of a still
// screen without sound held no fragment at all and did not open).
TEST(ScreenRecordingWriterFiles, AKilledRecordingKeepsEveryTrackToItsLastFragment) {
    REQUIRE_JUDGES();
    constexpr double kRecorded = 4.5;
    struct Case {
        const char* what;
        bool still;
        bool sound;
    };
    for (const Case c : {Case{"a changing screen", false, true}, Case{"a still screen", true, true},
                         Case{"a still screen without sound", true, false}}) {
        SCOPED_TRACE(c.what);
        const bool still = c.still;
        TempFolder folder;
        const fs::path movie = folder.path() / "killed.mov";
        const fs::path mic = folder.path() / "killed-Mic.m4a";
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            PatientOutput* output = nullptr;
            Writer writer(movie, c.sound ? std::optional(mic) : std::nullopt, 30, c.sound, 320, 240,
                          patientEnvironment(&output));
            writer.start();
            // At the pace of a real capture: 30 pictures (or "nothing changed") a second and both
            // sounds in 10 ms blocks.
            const auto began = std::chrono::steady_clock::now();
            const int blocks = static_cast<int>(kRecorded * 100);
            for (int block = 0; block < blocks; ++block) {
                const int64_t t = block * 10 * kMs;
                std::this_thread::sleep_until(began + std::chrono::nanoseconds(t));
                if (block % 3 == 0) {
                    const int frame = block / 3;
                    if (still && frame > 0)
                        writer.append(idlePictureSample(kBase + t), "screen", true);
                    else
                        writer.append(screenSample(kBase + t, movingPicture(320, 240, frame)), "screen", false);
                }
                if (!c.sound) continue;
                writer.append(soundSample(kBase + t, sine(440, 48000, 2, block * 480, 480)), "audio", false);
                writer.append(soundSample(kBase + t, sine(1000, 48000, 1, block * 480, 480)), "microphone", false);
            }
            (void)output;
            const char byte = 1;
            if (::write(ready[1], &byte, 1) != 1) ::_exit(2);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        const bool recorded = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(recorded) << "the writer's process ended before it had recorded";
        const double kept = kRecorded - kFragmentInterval - kHeldBack;
        if (still)
            EXPECT_GT(keptSeconds(movie, "v:0"), 0) << "the picture";
        else
            EXPECT_GE(keptSeconds(movie, "v:0"), kept) << "the picture";
        EXPECT_GT(probedNumber(probe(movie, "", "format=duration"), "duration"), 0) << "the movie's length";
        if (!c.sound) continue;
        EXPECT_GE(keptSeconds(movie, "a:0"), kept) << "the computer's sound";
        EXPECT_GE(keptSeconds(mic, "a:0"), kept) << "the microphone";
    }
}

// A small tmpfs of our own, unmounted again at the end.
class SmallDisk {
public:
    explicit SmallDisk(const fs::path& at) : at_(at) {
        fs::create_directories(at_);
        mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") == 0;
        error_ = mounted_ ? 0 : errno;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    int error() const { return error_; }

private:
    fs::path at_;
    bool mounted_ = false;
    int error_ = 0;
};

CapturePicture noise(int width, int height, uint32_t seed) {
    auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(width) * height * 4);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : *bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return {width, height, width * 4, std::move(bytes)};
}

TEST(ScreenRecordingWriterFiles, AFullDiskEndsTheMovieAsDiskFull) {
    REQUIRE_JUDGES();
    TempFolder folder;
    SmallDisk disk(folder.path() / "disk");
    if (!disk.mounted()) {
        if (orviktest::underCI()) FAIL() << "could not mount a small tmpfs: " << std::strerror(disk.error());
        GTEST_SKIP() << "mounting a small tmpfs needs root (" << std::strerror(disk.error()) << ")";
    }
    const fs::path movie = folder.path() / "disk" / "full.mov";
    const fs::path mic = folder.path() / "disk" / "full-Mic.m4a";
    Writer writer(movie, mic, 30, true, 320, 240, patientEnvironment());
    writer.start();
    // Noise compresses badly: a megabyte fills within seconds of pictures.
    int frame = 0;
    for (; frame < 30 * 60 && !writer.failure(); ++frame) {
        const int64_t t = frame * kSecond / 30;
        writer.append(screenSample(kBase + t, noise(320, 240, static_cast<uint32_t>(frame))), "screen", false);
        writer.append(soundSample(kBase + t, sine(440, 48000, 2, frame * 1600, 1600)), "audio", false);
        writer.append(soundSample(kBase + t, sine(1000, 48000, 1, frame * 1600, 1600)), "microphone", false);
    }
    ASSERT_TRUE(writer.failure()) << "a megabyte held " << frame << " pictures";
    EXPECT_EQ(*writer.failure(), Writer::WriterError::diskFull());
    EXPECT_EQ(writer.failure()->description(), "The disk ran out of space while recording.");
    const int64_t arrived = writer.counters().arrived.at("screen");
    writer.append(screenSample(kBase + frame * kSecond / 30, noise(320, 240, 1)), "screen", false);
    EXPECT_EQ(writer.counters().arrived.at("screen"), arrived) << "after the failure nothing is counted";
    const auto result = writer.finish(std::nullopt);
    EXPECT_TRUE(result.isPartial);
    EXPECT_EQ(result.partialReason, "The disk ran out of space, so the recording is incomplete.");
    EXPECT_EQ(result.tailFrameFailure, "writer already failed");
    // What reached the disk still opens, and ends on a whole fragment.
    EXPECT_EQ(probe(movie, "v:0", "stream=codec_name")["codec_name"], "h264");
    const auto decoded = runTool({"ffmpeg", "-v", "error", "-nostdin", "-i", "file:" + movie.string(), "-f", "null", "-"}, true);
    EXPECT_EQ(decoded.out, "") << "the movie decodes without a word";
}

// Under a file-size limit (ulimit -f) the application ignores SIGXFSZ: the write that reaches
// the limit fails with EFBIG, and the recording ends failed with the system's words ("File too
// large") instead of the process dying. Each file ends on its last whole fragment, so it decodes without an error. Run in a child of its own, whose limit and signal
// disposition die with it; the child leaves the finish's reason in a file beside the movie.
TEST(ScreenRecordingWriterFiles, AFileSizeLimitEndsEveryFileOnAWholeFragment) {
    REQUIRE_JUDGES();
    struct Case {
        const char* name;
        rlim_t cap;
        bool noisy;  // noise fills the cap within a second; a moving picture takes longer
    };
    for (const Case& c : {Case{"1 MB of noise", 1 << 20, true},
                          Case{"100 KB of a moving picture", 100 << 10, false}}) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const fs::path movie = folder.path() / "limited.mov";
        const fs::path mic = folder.path() / "limited-Mic.m4a";
        const fs::path said = folder.path() / "reason.txt";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            platform::ignoreFileSizeLimitSignal();
            const struct rlimit limit {c.cap, c.cap};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
            std::string reason;
            {
                Writer writer(movie, mic, 30, true, 320, 240, patientEnvironment());
                writer.start();
                for (int frame = 0; frame < 30 * 120 && !writer.failure(); ++frame) {
                    const int64_t t = frame * kSecond / 30;
                    const auto picture = c.noisy ? noise(320, 240, static_cast<uint32_t>(frame)) : movingPicture(320, 240, frame);
                    writer.append(screenSample(kBase + t, picture), "screen", false);
                    writer.append(soundSample(kBase + t, sine(440, 48000, 2, frame * 1600, 1600)), "audio", false);
                    writer.append(soundSample(kBase + t, sine(1000, 48000, 1, frame * 1600, 1600)), "microphone", false);
                }
                if (!writer.failure()) ::_exit(4);
                if (!(*writer.failure() == Writer::WriterError::failed("File too large"))) ::_exit(5);
                const auto result = writer.finish(std::nullopt);
                if (!result.isPartial) ::_exit(6);
                reason = result.partialReason.value_or("");
            }
            // The reason is a few hundred bytes: under the cap.
            std::ofstream(said) << reason;
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "3: no limit set, 4: no failure, 5: not \"File too large\", 6: not partial";
        std::string reason;
        std::getline(std::ifstream(said), reason, '\0');
        // The first reason that applies: sound left queued or dropped when the writer stopped,
        // else the writer's own error.
        const std::vector<std::string> reasons = {
            "The end of the audio couldn’t be written in time, so the recording is incomplete.",
            "Some audio could not be written in time, so the recording is incomplete.", "File too large"};
        EXPECT_NE(std::find(reasons.begin(), reasons.end(), reason), reasons.end()) << reason;

        ASSERT_TRUE(fs::exists(movie));
        EXPECT_LE(fs::file_size(movie), c.cap);
        const auto decoded = runTool({"ffmpeg", "-v", "error", "-nostdin", "-i", "file:" + movie.string(), "-f", "null", "-"}, true);
        EXPECT_EQ(decoded.exitCode, 0);
        EXPECT_EQ(decoded.out, "") << "the movie decodes without a word";
        EXPECT_EQ(probe(movie, "v:0", "stream=codec_name")["codec_name"], "h264");
        EXPECT_EQ(probe(movie, "a:0", "stream=codec_name")["codec_name"], "aac");
        // The microphone stops with the movie; what it holds decodes as cleanly.
        ASSERT_TRUE(fs::exists(mic));
        const auto heard = runTool({"ffmpeg", "-v", "error", "-nostdin", "-i", "file:" + mic.string(), "-f", "null", "-"}, true);
        EXPECT_EQ(heard.out, "") << "the microphone file decodes without a word";
        EXPECT_GT(keptSeconds(mic, "a:0"), 0);
    }
}

TEST(ScreenRecordingWriterFiles, PicturesComingFasterThanTheEncoderAreDropped) {
    REQUIRE_JUDGES();
    TempFolder folder;
    const fs::path movie = folder.path() / "busy.mov";
    Writer writer(movie, std::nullopt, 30, false, 1920, 1080);
    writer.start();
    // Back to back, as a stalled encoder sees them: past the half second its input holds, the
    // pictures are dropped and counted, never waited for.
    const auto picture = movingPicture(1920, 1080, 0);
    constexpr int kPictures = 40;
    for (int i = 0; i < kPictures; ++i) writer.append(screenSample(kBase + i * kSecond / 30, picture), "screen", false);
    const auto counters = writer.counters();
    EXPECT_GE(counters.videoBackpressureDrops, 1);
    EXPECT_GE(counters.written.at("screen"), 15) << "half a second of pictures waits for the encoder";
    EXPECT_EQ(counters.written.at("screen") + counters.videoBackpressureDrops, kPictures);
    const auto result = writer.finish(std::nullopt);
    EXPECT_FALSE(result.isPartial) << result.partialReason.value_or("");
    EXPECT_EQ(probe(movie, "v:0", "stream=width")["width"], "1920");
}

TEST(ScreenRecordingWriterFiles, CancelRemovesBothFiles) {
    REQUIRE_JUDGES();
    TempFolder folder;
    const fs::path movie = folder.path() / "gone.mov";
    const fs::path mic = folder.path() / "gone-Mic.m4a";
    Writer writer(movie, mic, 24, true, 64, 48);
    writer.start();
    feed(writer, {1.0, 64, 48});
    EXPECT_TRUE(fs::exists(movie));
    EXPECT_TRUE(fs::exists(mic));
    writer.cancel();
    EXPECT_FALSE(fs::exists(movie));
    EXPECT_FALSE(fs::exists(mic));
}

TEST(ScreenRecordingWriterFiles, AMovieThatCannotBeMadeFailsToStart) {
    TempFolder folder;
    Writer writer(folder.path() / "missing" / "x.mov", std::nullopt, 30, false, 64, 48);
    try {
        writer.start();
        FAIL() << "start() did not throw";
    } catch (const Writer::WriterError& e) {
        EXPECT_EQ(e.kind(), Writer::WriterError::Kind::failed);
        EXPECT_EQ(e.description(), "No such file or directory");
    }
}

TEST(ScreenRecordingWriterFiles, TheReadBackOfFilesWithoutPicture) {
    TempFolder folder;
    EXPECT_EQ(readVideoTrackEndSeconds(folder.path() / "none.mov"), std::nullopt);
    EXPECT_EQ(readVideoTrackEndSeconds(folder.path()), std::nullopt);  // a folder
    std::ofstream(folder.path() / "junk.mov") << "not a movie";
    EXPECT_EQ(readVideoTrackEndSeconds(folder.path() / "junk.mov"), std::nullopt);
}

}  // namespace
}  // namespace capturetest
