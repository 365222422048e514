// Recordings made the way the application makes them: the system capture stream (the X11 grabber
// and the PulseAudio sources) through the capture engine into the writer, finished into files that
// ffprobe and ffmpeg judge. The desktop is a private Xvfb with openbox; the sound server is a
// private PulseAudio whose sink plays 440 Hz and whose microphone is a 1 kHz sine.
#include "platform/capture/ScreenCaptureEngine.h"
#include "platform/capture/ScreenRecordingWriter.h"
#include "platform/capture/SystemCaptureStream.h"
#include "platform/capture/tests/CaptureDesktop.h"
#include "platform/capture/tests/PipeMicrophone.h"
#include "platform/capture/tests/PrivatePulseDaemon.h"
#include "platform/capture/tests/RecordingJudges.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace platform::capture::testing {

namespace {

namespace fs = std::filesystem;
using capturetest::bandLevel;
using capturetest::frameTimes;
using capturetest::keyframeTimes;
using capturetest::probe;
using capturetest::probedNumber;
using capturetest::TempFolder;
using mediatest::runTool;

constexpr double kFrame = 1.0 / 30;
// The sound server hands the last blocks over with its latency: on a loaded machine a track has
// ended up to about a frame and a half short of the picture (35 ms once under a full test run).
constexpr double kSoundSlack = 2 * kFrame;
// A killed file loses the fragment being built (a second at most) and what the encoders held
// back when the last whole one was cut: the sound queued for its input and the encoder's delay.
constexpr double kFragmentInterval = 1.0;
constexpr double kHeldBack = 0.5;
constexpr double kSeconds = 10;
// The stop follows the length seen by a poll of a few milliseconds and the engine's stop; a busy
// machine wakes the polling thread late.
constexpr double kStopLate = 0.5;
constexpr uint32_t kBusyColour = 0x2060C0;
constexpr const char* kBusyTitle = "orvik recording xterm";
// The child side of the killed-recorder case reads the movie to write from here.
constexpr const char* kChildMovieVariable = "ORVIK_RECORDING_CHILD_MOVIE";
constexpr const char* kChildRecording = "orvik-child-recording";
// The private server's sine source hands over its sound two seconds at a time, and an idle null
// sink renders as seldom; a microphone of the kind recorded here answers within milliseconds.
// So the microphone is a source fed from a sink of its own, and both sinks' monitors are kept
// read at a low latency while the suite runs.
constexpr const char* kVoiceSink = "orvik_voice";
constexpr const char* kLiveMicrophone = "orvik_live_mic";
// A microphone as the sine source makes it at 44.1 kHz: mono float sound, two seconds at a time.
constexpr const char* kMicrophone44k = "orvik_mic_44k";
// Microphones made of pipes the cases feed (capturetest::PipeMicrophone): 44.1 kHz mono and
// 48 kHz stereo.
constexpr const char* kPipeMono = "orvik_pipe_mono";
constexpr const char* kPipeStereo = "orvik_pipe_stereo";
constexpr const char* kChildMicrophoneVariable = "ORVIK_RECORDING_CHILD_MICROPHONE";

struct Recording {
    fs::path movie;
    fs::path mic;
    ScreenRecordingWriter::FinishResult result;
    std::optional<std::string> microphoneDegraded;
};

// Records `filter` with computer audio and `microphone` until `seconds` from the writer's time
// zero have been seen, stops and finishes the files. The stop comes a little later on a busy
// machine, and the recording lasts until then.
Recording recordToFiles(const CaptureContentFilter& filter, int width, int height, const fs::path& folder, double seconds,
                        const std::string& microphone = kLiveMicrophone) {
    Recording r;
    r.movie = folder / ".Recording 1.5F0C.partial.mov";
    r.mic = folder / ".Recording 1-Mic.5F0C.partial.m4a";
    ScreenRecordingWriter writer(r.movie, r.mic, 30, true, width, height);
    writer.start();
    {
        ScreenCaptureEngine engine(writer, platform::Uuid::random(), makeSystemCaptureStream);
        CaptureStreamConfiguration c = screenConfiguration(width, height);
        c.showsCursor = true;
        c.capturesAudio = true;
        engine.start(c, microphone, filter);
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds + 20);
        while (writer.elapsedSeconds() < seconds && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        engine.stop();
        r.microphoneDegraded = engine.microphoneDegraded();
        r.result = writer.finish(engine.stopHostTime());
    }
    return r;
}

// The pictures of `movie`, two a second, as packed RGB.
struct Frames {
    int width = 0;
    int height = 0;
    std::string rgb;
    size_t count() const { return width && height ? rgb.size() / (size_t(width) * height * 3) : 0; }
    uint32_t at(size_t frame, int x, int y) const {
        const auto* p = reinterpret_cast<const uint8_t*>(rgb.data()) + ((frame * height + y) * size_t(width) + x) * 3;
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

Frames framesOf(const fs::path& movie, int width, int height) {
    // The movie is BT.709 studio range; the colours are judged in full-range RGB.
    const auto out = runTool({"ffmpeg", "-v", "error", "-nostdin", "-i", "file:" + movie.string(), "-vf",
                              "fps=2,scale=in_color_matrix=bt709:in_range=tv:out_range=pc,format=rgb24", "-f", "rawvideo",
                              "-"});
    Frames f;
    if (out.exitCode != 0) return f;
    f.width = width;
    f.height = height;
    f.rgb = out.out;
    return f;
}

// What both recordings share: the codecs and their settings, the lengths, and each tone in its
// own track.
void judgeFiles(const Recording& r, int width, int height) {
    const auto& result = r.result;
    EXPECT_FALSE(result.isPartial) << result.partialReason.value_or("");
    EXPECT_FALSE(result.microphoneFailure) << *result.microphoneFailure;
    EXPECT_FALSE(r.microphoneDegraded) << *r.microphoneDegraded;
    // A last picture less than a frame before the end leaves no room for a tail frame, which is
    // no fault: the video reaches the end anyway (its length is judged below).
    if (result.tailFrameFailure) {
        EXPECT_EQ(*result.tailFrameFailure, "no room before T1");
    }
    EXPECT_GE(result.duration, kSeconds);
    EXPECT_LE(result.duration, kSeconds + kStopLate);
    EXPECT_GT(result.counters.written.count("screen") ? result.counters.written.at("screen") : 0, kSeconds)
        << "the screen kept changing, so pictures kept coming";

    auto video = probe(r.movie, "v:0", "stream=codec_name,has_b_frames,pix_fmt,width,height,duration");
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(video["has_b_frames"], "0");
    EXPECT_EQ(video["pix_fmt"], "yuv420p");
    EXPECT_EQ(video["width"], std::to_string(width));
    EXPECT_EQ(video["height"], std::to_string(height));
    EXPECT_NEAR(probedNumber(video, "duration"), result.duration, kFrame);
    // Pictures come when the screen changes, so they are not evenly spaced: every picture that
    // lies a second or more after the last keyframe is a keyframe itself.
    const auto frames = frameTimes(r.movie);
    ASSERT_FALSE(frames.empty());
    ASSERT_TRUE(frames.front().second) << "the first picture is a keyframe";
    EXPECT_NEAR(frames.front().first,
                result.firstAppendedSeconds.count("screen") ? result.firstAppendedSeconds.at("screen") : 0, kFrame);
    double lastKey = frames.front().first;
    int keys = 0;
    for (const auto& [time, isKey] : frames) {
        if (isKey) {
            lastKey = time;
            ++keys;
        } else {
            EXPECT_LT(time - lastKey, 1.0 - 1e-6) << "the picture at " << time << " s is no keyframe";
        }
    }
    EXPECT_GE(keys, int(kSeconds) - 1);

    for (const char* kind : {"audio", "microphone"}) {
        const auto first = result.firstAppendedSeconds.find(kind);
        ASSERT_NE(first, result.firstAppendedSeconds.end()) << "no " << kind << " was written";
        EXPECT_LT(first->second, 0.1) << "the " << kind << " starts late";
    }
    auto audio = probe(r.movie, "a:0", "stream=codec_name,sample_rate,channels,bit_rate,duration");
    EXPECT_EQ(audio["codec_name"], "aac");
    EXPECT_EQ(audio["channels"], "2");
    EXPECT_NEAR(probedNumber(audio, "bit_rate"), 192000, 192000 * 0.15);
    EXPECT_NEAR(probedNumber(audio, "duration"), result.duration, kSoundSlack);
    EXPECT_GT(bandLevel(r.movie, orviktest::PrivatePulseDaemon::sinkToneHz) -
                  bandLevel(r.movie, orviktest::PrivatePulseDaemon::microphoneToneHz),
              15.0)
        << "the computer's sound carries the sink's tone, not the microphone's";

    EXPECT_EQ(probe(r.mic, "", "format_tags=major_brand")["TAG:major_brand"], "M4A ");
    auto voice = probe(r.mic, "a:0", "stream=codec_name,channels,bit_rate,duration");
    EXPECT_EQ(voice["codec_name"], "aac");
    EXPECT_EQ(voice["channels"], "1");
    EXPECT_NEAR(probedNumber(voice, "bit_rate"), 128000, 128000 * 0.15);
    EXPECT_NEAR(probedNumber(voice, "duration"), result.duration, kSoundSlack);
    EXPECT_GT(bandLevel(r.mic, orviktest::PrivatePulseDaemon::microphoneToneHz) -
                  bandLevel(r.mic, orviktest::PrivatePulseDaemon::sinkToneHz),
              15.0)
        << "the microphone's file carries its own tone only";
}

// A microphone of the private server and what feeds it while a case records.
struct Microphone {
    const char* what;
    const char* source;
    int rate = 0;  // a pipe source's: fed by the case
    int channels = 0;
    capturetest::PipeStall stall{};
};

// The desktop of the capture tests with a second xterm whose text keeps scrolling, and the
// private sound server.
class RecordingEndToEnd : public CaptureDesktopTest {
public:
    static void SetUpTestSuite() {
        CaptureDesktopTest::SetUpTestSuite();
        if (!session_ || !session_->error.empty() || xterm_.windowID == 0 || !orviktest::toolOnPath("pulseaudio")) return;
        pulse_ = new orviktest::PrivatePulseDaemon;
        if (!pulse_->start(pulseError_)) return;
        std::string output;
        const std::vector<std::vector<std::string>> modules = {
            {"module-null-sink", std::string("sink_name=") + kVoiceSink},
            {"module-sine", std::string("sink=") + kVoiceSink,
             "frequency=" + std::to_string(orviktest::PrivatePulseDaemon::microphoneToneHz)},
            {"module-remap-source", std::string("master=") + kVoiceSink + ".monitor",
             std::string("source_name=") + kLiveMicrophone},
            {"module-sine-source", std::string("source_name=") + kMicrophone44k, "rate=44100",
             "frequency=" + std::to_string(orviktest::PrivatePulseDaemon::microphoneToneHz)},
            {"module-pipe-source", std::string("source_name=") + kPipeMono, "file=" + pipeOf(kPipeMono).string(),
             "format=float32le", "rate=44100", "channels=1"},
            {"module-pipe-source", std::string("source_name=") + kPipeStereo, "file=" + pipeOf(kPipeStereo).string(),
             "format=float32le", "rate=48000", "channels=2"},
        };
        for (const auto& module : modules) {
            std::vector<std::string> args{"load-module"};
            args.insert(args.end(), module.begin(), module.end());
            if (orviktest::PrivatePulseDaemon::run("pactl", args, output) != 0) {
                pulseError_ = "pactl load-module " + module.front() + " failed: " + output;
                return;
            }
        }
        for (const std::string sink : {orviktest::PrivatePulseDaemon::sinkName, kVoiceSink})
            session_->spawn("parec", {"--latency-msec=10", "-d", sink + ".monitor"});
        // A null sink takes up a lower latency only after the long block it is rendering: up to
        // two seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        session_->spawn("xterm", {"-title", kBusyTitle, "-geometry", "60x16+700+420", "-bg", "#2060c0", "-fg", "#ffffff",
                                  "-e", "sh", "-c", "while :; do date +%T.%N; sleep 0.1; done"});
        eventually([] {
            try {
                for (const CaptureWindow& w : CaptureContent::current().windows)
                    if (w.title == kBusyTitle && w.isOnScreen) {
                        busy_ = w;
                        return true;
                    }
            } catch (const CaptureError&) {
            }
            return false;
        }, 30);
    }
    static void TearDownTestSuite() {
        delete pulse_;
        pulse_ = nullptr;
        busy_ = {};
        CaptureDesktopTest::TearDownTestSuite();
    }

protected:
    void SetUp() override {
        CaptureDesktopTest::SetUp();
        if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
        ORVIK_REQUIRE_TOOL("pulseaudio");
        ORVIK_REQUIRE_TOOL("pactl");
        ORVIK_REQUIRE_TOOL("parec");
        ORVIK_REQUIRE_TOOL("ffprobe");
        ORVIK_REQUIRE_TOOL("ffmpeg");
        ASSERT_TRUE(pulseError_.empty()) << pulseError_;
        ASSERT_NE(busy_.windowID, 0u) << "the scrolling xterm never showed";
    }

    static fs::path pipeOf(const std::string& source) { return pulse_->folder() / (source + ".fifo"); }

    static std::unique_ptr<capturetest::PipeMicrophone> feed(const Microphone& m) {
        if (m.rate == 0) return nullptr;
        auto feeder = std::make_unique<capturetest::PipeMicrophone>(pipeOf(m.source), m.rate, m.channels,
                                                                    orviktest::PrivatePulseDaemon::microphoneToneHz,
                                                                    m.stall);
        EXPECT_TRUE(feeder->feeding()) << "the pipe of " << m.source << " could not be opened";
        return feeder;
    }

    static inline orviktest::PrivatePulseDaemon* pulse_ = nullptr;
    static inline std::string pulseError_;
    static inline CaptureWindow busy_;
};

// Paced at 44.1 kHz mono and at 48 kHz stereo, in blocks of two seconds, and paced with a
// stall of three and a half seconds that the source catches up in one burst.
const Microphone kMicrophones[] = {
    {"paced 44.1 kHz mono", kPipeMono, 44100, 1},
    {"paced 48 kHz stereo", kPipeStereo, 48000, 2},
    {"in blocks of two seconds", kMicrophone44k},
    {"a burst after a stall", kPipeMono, 44100, 1, {2.5, 3.5}},
};

TEST_F(RecordingEndToEnd, TheDisplayWithoutTheControlPanel) {
    TempFolder folder;
    const CaptureDisplay display = *CaptureContent::current().mainDisplay();
    const Recording r = recordToFiles(displayFilter({red_->id()}), display.pixelWidth, display.pixelHeight, folder.path(), kSeconds);
    judgeFiles(r, display.pixelWidth, display.pixelHeight);

    const Frames frames = framesOf(r.movie, display.pixelWidth, display.pixelHeight);
    ASSERT_GE(frames.count(), size_t(2 * kSeconds - 1));
    const int underX = redX() + 60, underY = redY() + 40;  // the middle of the left-out window
    for (size_t i = 0; i < frames.count(); ++i) {
        int red = 0;
        for (int y = 0; y < frames.height; ++y)
            for (int x = 0; x < frames.width; ++x) red += near(frames.at(i, x, y), kRed, 60);
        EXPECT_EQ(red, 0) << "the control panel's colour in picture " << i;
        EXPECT_TRUE(near(frames.at(i, underX, underY), kGreen, 60))
            << "picture " << i << " shows " << std::hex << frames.at(i, underX, underY) << " where the xterm lies";
    }
}

// A desktop that does not change (the busy xterm and the control panel left out): its pictures
// come as idle samples, which are not written; the tail frame holds the first picture, and the
// movie's picture lasts to the end, for ffprobe's packets as for the track.
TEST_F(RecordingEndToEnd, AStillDesktopIsHeldToTheEnd) {
    TempFolder folder;
    const CaptureDisplay display = *CaptureContent::current().mainDisplay();
    constexpr double kStill = 4;
    const Recording r = recordToFiles(displayFilter({red_->id(), busy_.windowID}), display.pixelWidth,
                                      display.pixelHeight, folder.path(), kStill);
    const auto& result = r.result;
    EXPECT_FALSE(result.isPartial) << result.partialReason.value_or("");
    EXPECT_FALSE(result.tailFrameFailure) << result.tailFrameFailure.value_or("");
    EXPECT_GE(result.duration, kStill);
    EXPECT_LE(result.duration, kStill + kStopLate);
    EXPECT_GT(result.counters.idleFrames, int64_t(kStill * 30 / 2)) << "the screen did not stand still";
    const int64_t written = result.counters.written.count("screen") ? result.counters.written.at("screen") : 0;
    // The tail frame is written once more, after every sample; a sample past the length asked
    // for or refused by the encoder is neither.
    EXPECT_GE(written, 1);
    EXPECT_LE(written + result.counters.idleFrames, result.counters.arrived.at("screen") + 1)
        << "every picture is written or idle, none twice";
    EXPECT_NEAR(capturetest::keptSeconds(r.movie, "v:0"), result.duration, kFrame);
    EXPECT_NEAR(result.videoTrackEndSeconds.value_or(-1), result.duration, kFrame);
}

TEST_F(RecordingEndToEnd, AnXtermWindow) {
    TempFolder folder;
    const int width = int(busy_.frame.width) & ~1, height = int(busy_.frame.height) & ~1;
    const Recording r = recordToFiles(windowFilter(busy_.windowID), width, height, folder.path(), kSeconds);
    judgeFiles(r, width, height);

    const Frames frames = framesOf(r.movie, width, height);
    ASSERT_GE(frames.count(), size_t(2 * kSeconds - 1));
    for (size_t i = 0; i < frames.count(); ++i) {
        int background = 0;
        for (int y = 0; y < frames.height; ++y)
            for (int x = 0; x < frames.width; ++x) background += near(frames.at(i, x, y), kBusyColour, 40);
        EXPECT_GT(background, width * height / 2) << "picture " << i << " is not mostly the xterm's background";
    }
}

// A picture that changes all over at twice the frame rate, composed as the application composes a
// display without its control panel: the movie holds a frame for every tick of its length, the
// first second's included, each a frame after the last. (Before, the first 0.6 s lost frames
// while the encoder and the sound sources started: gaps of two and three frames.) Painted at the
// frame rate itself, the picture's clock and the capture's beat: two ticks now and then fall
// within one picture, and the second, unchanged, is rightly not appended.
TEST_F(RecordingEndToEnd, AMovingPictureKeepsEveryFrameFromTheFirstSecond) {
    TempFolder folder;
    const CaptureDisplay display = *CaptureContent::current().mainDisplay();
    ColourWindow picture(0, 0, display.pixelWidth, display.pixelHeight, kBlue, true, "a moving picture");
    picture.raise();
    picture.sync();
    // Painted at twice the frame rate until the recording is made (or throws).
    struct Painter {
        ColourWindow& picture;
        std::atomic<bool> moving{true};
        std::thread thread{[this] {
            auto next = std::chrono::steady_clock::now();
            for (uint32_t i = 0; moving; ++i) {
                picture.paint((i * 0x1F3D5B) & 0xFFFFFF);
                picture.sync();
                next += std::chrono::nanoseconds(1'000'000'000 / 60);
                std::this_thread::sleep_until(next);
            }
        }};
        ~Painter() {
            moving = false;
            thread.join();
        }
    };
    constexpr double kLength = 3;
    std::optional<Painter> painter{std::in_place, picture};
    const Recording r =
        recordToFiles(displayFilter({red_->id()}), display.pixelWidth, display.pixelHeight, folder.path(), kLength);
    painter.reset();
    EXPECT_FALSE(r.result.isPartial) << r.result.partialReason.value_or("");

    const auto counted = runTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                  "stream=nb_read_frames", "-of", "csv=p=0", "file:" + r.movie.string()});
    ASSERT_EQ(counted.exitCode, 0) << counted.out;
    EXPECT_GE(std::atoi(counted.out.c_str()), int(kLength * 30) - 1) << "frames in the movie";
    const auto frames = frameTimes(r.movie);
    ASSERT_FALSE(frames.empty());
    EXPECT_LT(frames.front().first, kFrame) << "the first picture comes late";
    EXPECT_GT(frames.back().first, kLength - 1.5 * kFrame) << "the last picture comes early";
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_LE(frames[i].first - frames[i - 1].first, 1.5 * kFrame)
            << "frames are missing between " << frames[i - 1].first << " s and " << frames[i].first << " s";
}

// The silences ffmpeg finds in the first sound track of `file`: each "silence_start" line.
std::vector<std::string> silencesIn(const fs::path& file) {
    const auto out = runTool({"ffmpeg", "-v", "info", "-nostdin", "-i", "file:" + file.string(), "-map", "0:a:0", "-af",
                              "silencedetect=noise=-40dB:d=0.02", "-f", "null", "-"},
                             true);
    std::vector<std::string> found;
    std::istringstream lines(out.out);
    for (std::string line; std::getline(lines, line);)
        if (line.find("silence_start") != std::string::npos) found.push_back(line);
    return found;
}

// The times at which silences begin in the first sound track of `file`.
std::vector<double> silenceStarts(const fs::path& file) {
    std::vector<double> starts;
    for (const std::string& line : silencesIn(file)) {
        const auto at = line.find("silence_start:");
        if (at == std::string::npos) continue;
        std::string rest = line.substr(at + 14);
        rest.erase(0, rest.find_first_not_of(' '));
        if (auto t = capturetest::number(rest.substr(0, rest.find_first_of(" \r\n")))) starts.push_back(*t);
    }
    return starts;
}

// Every microphone records every sample it hands over, in its place: its file is as long as the
// picture and as the length asked for, within a frame, with no silence once it has begun, whether
// the source hands over its sound at the pace of the clock, seconds at once, or in a burst after
// a stall. (Before, a paced source lost sound in the middle, and the others landed their sound
// by when it came.)
TEST_F(RecordingEndToEnd, EveryMicrophoneKeepsItsLengthAndEverySample) {
    constexpr double kLong = 12;
    const int width = int(xterm_.frame.width) & ~1, height = int(xterm_.frame.height) & ~1;
    for (const Microphone& m : kMicrophones) {
        SCOPED_TRACE(m.what);
        TempFolder folder;
        const auto feeder = feed(m);
        const Recording r = recordToFiles(windowFilter(xterm_.windowID), width, height, folder.path(), kLong, m.source);
        const auto& result = r.result;
        EXPECT_FALSE(result.isPartial) << result.partialReason.value_or("");
        EXPECT_EQ(result.counters.audioOverflowDrops, 0);
        EXPECT_FALSE(result.microphoneFailure) << *result.microphoneFailure;
        EXPECT_FALSE(r.microphoneDegraded) << *r.microphoneDegraded;
        EXPECT_GE(result.duration, kLong);
        EXPECT_LE(result.duration, kLong + kStopLate);

        const double picture = capturetest::keptSeconds(r.movie, "v:0");
        const double microphone = capturetest::keptSeconds(r.mic, "a:0");
        EXPECT_NEAR(picture, result.duration, kFrame) << "the picture";
        EXPECT_NEAR(microphone, result.duration, kSoundSlack) << "the microphone";
        EXPECT_NEAR(microphone, picture, kFrame) << "the microphone against the picture";
        auto voice = probe(r.mic, "a:0", "stream=codec_name,sample_rate,channels");
        EXPECT_EQ(voice["codec_name"], "aac");
        EXPECT_EQ(voice["sample_rate"], "48000");
        EXPECT_EQ(voice["channels"], "1");

        ASSERT_TRUE(result.firstAppendedSeconds.count("microphone"));
        const double began = result.firstAppendedSeconds.at("microphone");
        EXPECT_LT(began, 0.1) << "the microphone starts late";
        // A silence that begins within the last frame only shortens the sound by what the length
        // above allows (a busy machine posts the source's last chunk after the stop).
        for (double silence : silenceStarts(r.mic)) {
            if (silence < microphone - kFrame) {
                EXPECT_LT(silence, began + 0.001) << "a silence at " << silence << " s";
            }
        }
        EXPECT_GT(bandLevel(r.mic, orviktest::PrivatePulseDaemon::microphoneToneHz), -20.0) << "the tone is there";
    }
}

// Reads lines from `fd` until one holds `word`, for up to `seconds`.
bool awaitWord(int fd, const std::string& word, double seconds) {
    std::string seen;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (seen.find(word) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(left.count())) <= 0) return false;
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        seen.append(buffer, size_t(n));
        if (seen.size() > 65536) seen.erase(0, seen.size() - 1024);  // only the tail can still hold the word
    }
    return true;
}

// SIGKILL while recording: the movie opens, every track keeps what reached the disk in whole
// fragments (a fragment a second, less what the encoders still held when the last one was cut),
// and the microphone, whose file is cut on its own, ends within that of the picture, whatever its
// pace: a source that
// renders seconds ahead gave the recording more than the kill's length (before, its first
// hand-over was left out and its file ended up to two and a half seconds short of the kill).
TEST_F(RecordingEndToEnd, AKilledRecorderLeavesAMovieThatOpens) {
    // The block source is killed at moments that fall early and late in its two-second blocks.
    const std::pair<Microphone, double> kills[] = {
        {{"live", kLiveMicrophone}, 6.0}, {kMicrophones[0], 6.0}, {kMicrophones[2], 4.3}, {kMicrophones[2], 5.5},
        {kMicrophones[2], 6.7},           {kMicrophones[2], 7.9}, {kMicrophones[3], 6.0},
    };
    for (const auto& [m, killAt] : kills) {
        SCOPED_TRACE(std::string(m.what) + ", killed after " + std::to_string(killAt) + " s");
        TempFolder folder;
        const fs::path movie = folder.path() / ".Recording 2.7A1B.partial.mov";
        const auto feeder = feed(m);
        int out[2];
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        ::setenv(kChildMovieVariable, movie.c_str(), 1);
        ::setenv(kChildMicrophoneVariable, m.source, 1);
        pid_t child = 0;
        const int rc = platform::spawnChild(fs::read_symlink("/proc/self/exe"),
                                            {"--gtest_filter=RecordingEndToEndChild.RecordsUntilKilled"}, std::nullopt,
                                            out[1], out[1], child);
        ::unsetenv(kChildMovieVariable);
        ::unsetenv(kChildMicrophoneVariable);
        ::close(out[1]);
        ASSERT_EQ(rc, 0) << "the recorder could not be started";
        const bool recording = awaitWord(out[0], kChildRecording, 30);
        const auto began = std::chrono::steady_clock::now();
        if (recording) std::this_thread::sleep_for(std::chrono::duration<double>(killAt));
        const double killedAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(out[0]);
        ASSERT_TRUE(recording) << "the recorder never wrote a picture";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the recorder ended before it was killed";

        ASSERT_TRUE(fs::exists(movie));
        EXPECT_EQ(probe(movie, "v:0", "stream=codec_name")["codec_name"], "h264");
        const auto frames = runTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                     "stream=nb_read_frames", "-of", "csv=p=0", "file:" + movie.string()});
        EXPECT_EQ(frames.exitCode, 0);
        EXPECT_GT(std::atoi(frames.out.c_str()), 0) << "no picture in the cut-off movie: " << frames.out;
        fs::path mic = movie;
        mic.replace_extension(".m4a");
        const double picture = capturetest::keptSeconds(movie, "v:0");
        const double microphone = capturetest::keptSeconds(mic, "a:0");
        const double lost = kFragmentInterval + kHeldBack;
        EXPECT_GE(picture, killedAfter - lost) << "the picture";
        EXPECT_GE(capturetest::keptSeconds(movie, "a:0"), killedAfter - lost) << "the computer's sound";
        // A source can only have given what it gave: a stall that the kill may cut before its
        // burst arrives is missing from any recorder's file.
        const double withheld = m.stall.atSeconds >= 0 ? m.stall.forSeconds : 0.0;
        EXPECT_GE(microphone, picture - lost - withheld) << "the microphone, killed at " << killedAfter << " s";
        EXPECT_LE(microphone, picture + lost) << "the microphone holds sound from after the kill";
        EXPECT_LE(microphone, killedAfter + kSoundSlack) << "the microphone holds sound from after the kill";
        std::printf("%s: killed at %.3f s, picture %.3f s, microphone %.3f s\n", m.what, killedAfter, picture,
                    microphone);
    }
}

// The recorder the case above kills: it runs only as that case's child, on the parent's desktop
// and sound server, and records until it is killed (or gives up after a minute).
TEST(RecordingEndToEndChild, RecordsUntilKilled) {
    const char* moviePath = std::getenv(kChildMovieVariable);
    if (!moviePath) GTEST_SKIP() << "runs only as the child of RecordingEndToEnd.AKilledRecorderLeavesAMovieThatOpens";
    const fs::path movie = moviePath;
    const CaptureDisplay display = *CaptureContent::current().mainDisplay();
    fs::path mic = movie;
    mic.replace_extension(".m4a");
    ScreenRecordingWriter writer(movie, mic, 30, true, display.pixelWidth, display.pixelHeight);
    writer.start();
    ScreenCaptureEngine engine(writer, platform::Uuid::random(), makeSystemCaptureStream);
    CaptureStreamConfiguration c = screenConfiguration(display.pixelWidth, display.pixelHeight);
    c.capturesAudio = true;
    CaptureContentFilter filter;
    filter.displayID = display.displayID;
    const char* microphone = std::getenv(kChildMicrophoneVariable);
    engine.start(c, std::string(microphone ? microphone : kLiveMicrophone), filter);
    ASSERT_TRUE(eventually([&] {
        const auto written = writer.counters().written;
        return written.count("screen") && written.at("screen") > 0;
    }, 20));
    std::printf("%s\n", kChildRecording);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(60));
    FAIL() << "nobody killed the recorder";
}

}  // namespace

}  // namespace platform::capture::testing
