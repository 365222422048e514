/*
 * Runs PulseAudioCapture against a private server and checks the blocks it delivers, its list of
 * microphones, and what it reports when a server or source is lost or absent. A Collector turns
 * the capture's two callbacks into counts that the test thread can wait on, and stamps each block
 * with its arrival time. The recorded tone goes through a WAV file to sox, which measures its
 * frequency and level. The callbacks hold the Collector's address, so each test declares it before
 * the capture and it is destroyed after it.
 */
#include "platform/capture/PulseAudioCapture.h"

#include "platform/capture/CaptureStream.h"
#include "platform/capture/tests/PrivatePulseDaemon.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

namespace platform::capture {
namespace {

using namespace std::chrono_literals;
using orviktest::PrivatePulseDaemon;

// Pairs a block with the host time at which it was handed over, so that a test can compare its
// presentation time with its arrival.
struct Received {
    CaptureSample sample;
    int64_t arrivedNs;
};

// Collects what a capture delivers, and how often it said it stopped.
class Collector {
public:
    PulseAudioCapture::Deliver deliver() {
        return [this](CaptureSample sample) {
            // Read before the lock is taken, so that waiting for the mutex does not make the block
            // look later than it was.
            const int64_t now = hostTimeNs();
            std::lock_guard lock(mutex_);
            // Counts frames, not floats: a stereo frame of two values counts once. This has to
            // precede the push, which moves the sample away.
            frames_ += sample.sound ? sample.sound->frameCount() : 0;
            received_.push_back({std::move(sample), now});
            changed_.notify_all();
        };
    }
    PulseAudioCapture::Stopped stopped() {
        return [this](const std::string& error) {
            std::lock_guard lock(mutex_);
            ++stops_;
            lastError_ = error;
            changed_.notify_all();
        };
    }
    // Frames that came before the call count as well, since the total is never reset; false means
    // the limit ran out first.
    bool waitForFrames(int64_t frames, std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return frames_ >= frames; });
    }
    bool waitForStop(std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return stops_ > 0; });
    }
    // Returns a copy, so the caller can walk through it without the lock while further blocks may
    // still arrive.
    std::vector<Received> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    int stops() {
        std::lock_guard lock(mutex_);
        return stops_;
    }
    std::string lastError() {
        std::lock_guard lock(mutex_);
        return lastError_;
    }

private:
    // Guards all the members below, which the callbacks write and the test thread reads.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Received> received_;
    int64_t frames_ = 0;
    int stops_ = 0;
    std::string lastError_;
};

// Interleaved float sound as a WAV file (format 3, IEEE float) for sox to judge.
void writeFloatWav(const std::filesystem::path& path, const std::vector<float>& samples, int rate, int channels) {
    std::ofstream out(path, std::ios::binary);
    // Numbers are written as they lie in memory, which gives the little-endian fields of WAV on a
    // little-endian machine.
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto bytes = static_cast<uint32_t>(samples.size() * sizeof(float));
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36. One second of 48 kHz stereo has 384000 bytes of sound,
    // so 384036 is written.
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(3);
    u16(static_cast<uint16_t>(channels));
    u32(static_cast<uint32_t>(rate));
    // Bytes per second, then bytes per frame: 48000 Hz stereo gives 384000 and 8.
    u32(static_cast<uint32_t>(rate * channels * 4));
    u16(static_cast<uint16_t>(channels * 4));
    u16(32);
    out.write("data", 4);
    u32(bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(bytes));
}

// The number after `label` in sox's `stat` report, or -1.
double statValue(const std::string& report, const std::string& label) {
    const size_t at = report.find(label);
    if (at == std::string::npos) return -1;
    // Skips the padding between label and number, because from_chars does not accept leading
    // spaces. It also reads a decimal point whatever the locale is.
    size_t begin = report.find_first_of("-0123456789", at + label.size());
    if (begin == std::string::npos) return -1;
    double value = -1;
    const char* end = report.data() + report.size();
    if (std::from_chars(report.data() + begin, end, value).ec != std::errc()) return -1;
    return value;
}

// sox's rough frequency and RMS amplitude of the first channel.
std::pair<double, double> soxFrequencyAndLevel(const std::filesystem::path& wav) {
    std::string output;
    // The "-n" discards sox's sound output and "remix 1" keeps the first channel. The stat report
    // goes to standard error, which run collects too. The exit status is not looked at: without a
    // report both values are -1, and the callers' checks fail on that.
    PrivatePulseDaemon::run("sox", {wav.string(), "-n", "remix", "1", "stat"}, output);
    return {statValue(output, "Rough   frequency:"), statValue(output, "RMS     amplitude:")};
}

// The daemon is a member, so the environment already points at its folder when SetUp starts it.
// gtest builds a new fixture for each test, so a server killed or a module loaded in one test does
// not reach the next.
class PulseAudioCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ORVIK_REQUIRE_TOOL("pulseaudio");
        std::string error;
        ASSERT_TRUE(daemon.start(error)) << error;
    }
    PrivatePulseDaemon daemon;
};

TEST_F(PulseAudioCaptureTest, RecordsTheToneOfEachSourceInStampedBlocks) {
    ORVIK_REQUIRE_TOOL("sox");
    struct Row {
        const char* name;
        PulseAudioCapture::Source source;
        std::string deviceID;
        int channels;
        int toneHz;
    };
    // The null sink's sound is expected in stereo and the microphone's in mono; the two tones
    // differ, so recording the wrong source shows up in the frequency.
    const Row rows[] = {
        {"computer audio", PulseAudioCapture::Source::computerAudio, "", 2, PrivatePulseDaemon::sinkToneHz},
        {"microphone", PulseAudioCapture::Source::microphone, PrivatePulseDaemon::microphoneName, 1,
         PrivatePulseDaemon::microphoneToneHz},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Collector collector;
        PulseAudioCapture capture(row.source, row.deviceID);
        // Taken before start, so it is a lower bound for the first block's presentation time.
        const int64_t startedNs = hostTimeNs();
        capture.start(collector.deliver(), collector.stopped());
        ASSERT_TRUE(collector.waitForFrames(2 * 48000, 15s)) << "two seconds of sound did not come";
        capture.stop();
        // The count is taken once stop has returned and compared again after 100 ms, which would
        // reveal a delivery still under way on another thread.
        const size_t afterStop = collector.received().size();
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(collector.received().size(), afterStop) << "a block came after stop returned";
        EXPECT_EQ(collector.stops(), 0);

        const auto received = collector.received();
        ASSERT_FALSE(received.empty());
        std::vector<float> all;
        int64_t durations = 0;
        for (size_t i = 0; i < received.size(); ++i) {
            const CaptureSample& sample = received[i].sample;
            ASSERT_TRUE(sample.sound);
            EXPECT_TRUE(sample.valid);
            EXPECT_EQ(sample.sound->sampleRate, 48000);
            ASSERT_EQ(sample.sound->channels, row.channels);
            const int64_t frames = sample.sound->frameCount();
            // The division drops the fraction, hence the tolerance of 1 ns: 960 frames give
            // exactly 20,000,000 ns, but a single frame gives 20,833 instead of 20,833.33.
            EXPECT_NEAR(static_cast<double>(sample.durationNs), static_cast<double>(frames * 1'000'000'000 / 48000), 1.0);
            EXPECT_GT(sample.durationNs, 0);
            EXPECT_LE(sample.durationNs, 20'000'000);
            // Heard before it arrived, and not long before.
            EXPECT_LE(sample.presentationTimeNs + sample.durationNs, received[i].arrivedNs + 20'000'000) << "block " << i;
            // The sine source hands its sound over two seconds at a time, ahead of the clock, and
            // the first second of the clock is held back to place it.
            EXPECT_LT(received[i].arrivedNs - sample.presentationTimeNs, 4'500'000'000) << "block " << i;
            if (i > 0) {
                const CaptureSample& before = received[i - 1].sample;
                EXPECT_GT(sample.presentationTimeNs, before.presentationTimeNs) << "block " << i;
                // Blocks may overlap by up to 1 ms, which is 48 frames at 48 kHz, to leave room
                // for small corrections of the time stamps.
                EXPECT_GE(sample.presentationTimeNs, before.presentationTimeNs + before.durationNs - 1'000'000)
                    << "block " << i << " overlaps the one before";
            }
            durations += sample.durationNs;
            all.insert(all.end(), sample.sound->samples.begin(), sample.sound->samples.end());
        }
        // The sine source posts two seconds ahead the moment the stream starts: they are the
        // capture's first two seconds, and nothing lies before the start.
        EXPECT_GE(received.front().sample.presentationTimeNs, startedNs);
        // The time from the start of the first block to the end of the last equals the sum of the
        // durations only if nothing is missing in between. The checks in the loop find overlaps
        // but not gaps; this one allows 2 ms over the whole recording.
        const int64_t span = received.back().sample.presentationTimeNs + received.back().sample.durationNs -
                             received.front().sample.presentationTimeNs;
        EXPECT_NEAR(static_cast<double>(durations), static_cast<double>(span), 2e6) << "the blocks leave gaps";

        const auto wav = daemon.folder() / (std::string(row.name) + ".wav");
        writeFloatWav(wav, all, 48000, row.channels);
        const auto [frequency, level] = soxFrequencyAndLevel(wav);
        // Five percent allows 418 to 462 Hz for the sink's tone and 950 to 1050 Hz for the
        // microphone's, so neither can pass for the other.
        EXPECT_NEAR(frequency, row.toneHz, row.toneHz * 0.05);
        EXPECT_GT(level, 0.05) << "the sound is nearly silent";
    }
}

TEST_F(PulseAudioCaptureTest, MicrophonesAreTheSourcesThatAreNoMonitors) {
    const auto sources = PulseAudioCapture::microphones();
    auto named = [&](const std::string& name) {
        return std::find_if(sources.begin(), sources.end(), [&](const AudioSourceInfo& s) { return s.name == name; });
    };
    // Has to be an ASSERT, because the next line dereferences the iterator.
    ASSERT_NE(named(PrivatePulseDaemon::microphoneName), sources.end());
    EXPECT_FALSE(named(PrivatePulseDaemon::microphoneName)->description.empty());
    // PulseAudio gives every sink a monitor source named after it, so the server does have this
    // source and the list must leave it out.
    EXPECT_EQ(named(std::string(PrivatePulseDaemon::sinkName) + ".monitor"), sources.end());

    std::string output;
    ASSERT_EQ(PrivatePulseDaemon::run("pactl", {"set-default-source", PrivatePulseDaemon::microphoneName}, output), 0) << output;
    EXPECT_EQ(PulseAudioCapture::defaultMicrophone(), PrivatePulseDaemon::microphoneName);
    ASSERT_EQ(PrivatePulseDaemon::run("pactl", {"set-default-source", std::string(PrivatePulseDaemon::sinkName) + ".monitor"},
                                      output), 0) << output;
    EXPECT_EQ(PulseAudioCapture::defaultMicrophone(), std::nullopt) << "a monitor is no microphone";
}

TEST_F(PulseAudioCaptureTest, ServerThatGoesAwayStopsTheCaptureOnce) {
    for (auto source : {PulseAudioCapture::Source::computerAudio, PulseAudioCapture::Source::microphone}) {
        SCOPED_TRACE(source == PulseAudioCapture::Source::microphone ? "microphone" : "computer audio");
        // The first round killed the server, so the second needs a new one; the fixture's daemon
        // object can be started again.
        if (source == PulseAudioCapture::Source::microphone) {
            std::string error;
            ASSERT_TRUE(daemon.start(error)) << error;
        }
        Collector collector;
        PulseAudioCapture capture(source, PrivatePulseDaemon::microphoneName);
        capture.start(collector.deliver(), collector.stopped());
        // A quarter of a second, 12000 frames, shows that the capture is running before its server
        // is killed.
        ASSERT_TRUE(collector.waitForFrames(48000 / 4, 10s));
        daemon.kill();
        ASSERT_TRUE(collector.waitForStop(10s)) << "the lost server was not reported";
        // Leaves time for a second report to arrive; the count is read only after stop, so a
        // report made by stop itself would show as well.
        std::this_thread::sleep_for(200ms);
        capture.stop();
        EXPECT_EQ(collector.stops(), 1);
        EXPECT_NE(collector.lastError().find("sound server went away"), std::string::npos) << collector.lastError();
    }
}

// A microphone unloaded while it records (unplugged, its module removed) is named as the set-up
// lists it, in a sentence; before, its server id and the server's own "Entity killed" were shown.
TEST_F(PulseAudioCaptureTest, AMicrophoneThatGoesAwayIsNamedAsTheSetUpListsIt) {
    std::string output;
    ASSERT_EQ(PrivatePulseDaemon::run("pactl", {"load-module", "module-sine-source", "source_name=orvik_flapmic",
                                                "rate=44100", "frequency=700"}, output), 0) << output;
    // pactl prints the index of the new module followed by a line end; only the leading digits are
    // kept, so "23\n" becomes "23", as unload-module needs it.
    const std::string module = output.substr(0, output.find_first_not_of("0123456789"));
    const auto listed = PulseAudioCapture::microphones();
    const auto flap = std::find_if(listed.begin(), listed.end(),
                                   [](const AudioSourceInfo& s) { return s.name == "orvik_flapmic"; });
    ASSERT_NE(flap, listed.end());
    // If the description equalled the name, the message checked at the end could not show which of
    // the two it quotes.
    ASSERT_NE(flap->description, flap->name);
    Collector collector;
    PulseAudioCapture capture(PulseAudioCapture::Source::microphone, "orvik_flapmic");
    capture.start(collector.deliver(), collector.stopped());
    ASSERT_TRUE(collector.waitForFrames(48000, 10s));
    ASSERT_EQ(PrivatePulseDaemon::run("pactl", {"unload-module", module}, output), 0) << output;
    ASSERT_TRUE(collector.waitForStop(10s)) << "the microphone that went away was not reported";
    capture.stop();
    EXPECT_EQ(collector.stops(), 1);
    // The list was copied before the module was unloaded, so the description can still be read
    // here.
    EXPECT_EQ(collector.lastError(), "The microphone \u201c" + flap->description + "\u201d went away.");
}

TEST_F(PulseAudioCaptureTest, SourceThatIsNotThereIsRefusedByName) {
    struct Row {
        std::string deviceID;
        std::string expected;
    };
    // Far longer than a message should be: the refusal has to shorten it with an ellipsis and stay
    // under 200 bytes. The curly quotes and the ellipsis take three bytes each in UTF-8.
    const std::string longName(3000, 'x');
    const Row rows[] = {
        {"alsa_input.no_such_card", "\u201calsa_input.no_such_card\u201d"},
        {longName, "\u2026"},
        {"", "No microphone was chosen."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.deviceID.substr(0, 40));
        Collector collector;
        PulseAudioCapture capture(PulseAudioCapture::Source::microphone, row.deviceID);
        try {
            capture.start(collector.deliver(), collector.stopped());
            // Reached only if start returns; FAIL then leaves the test without throwing, so the
            // handler below does not see it.
            FAIL() << "start did not throw";
        } catch (const CaptureError& error) {
            EXPECT_NE(std::string(error.what()).find(row.expected), std::string::npos) << error.what();
            EXPECT_LT(std::strlen(error.what()), 200u) << "the refusal quotes the name whole";
        }
        // Calling stop after a refused start must do no harm, and the refusal is told by the
        // exception alone, not by the stopped callback too.
        capture.stop();
        EXPECT_EQ(collector.stops(), 0);
    }
    // The capture still works after a refusal.
    Collector collector;
    // A new capture on a source that exists: 4800 frames, a tenth of a second, are enough to show
    // that sound flows.
    PulseAudioCapture capture(PulseAudioCapture::Source::microphone, PrivatePulseDaemon::microphoneName);
    capture.start(collector.deliver(), collector.stopped());
    EXPECT_TRUE(collector.waitForFrames(4800, 10s));
}

// Uses no fixture, since the fixture's SetUp would start a server. The constructor alone turns
// clients away from any server of the user's.
TEST(PulseAudioCaptureWithoutServer, NoServerAnswers) {
    PrivatePulseDaemon nothingRuns;  // an empty runtime folder of its own, no daemon started
    for (auto source : {PulseAudioCapture::Source::computerAudio, PulseAudioCapture::Source::microphone}) {
        Collector collector;
        PulseAudioCapture capture(source, "orvik_mic");
        try {
            capture.start(collector.deliver(), collector.stopped());
            FAIL() << "start did not throw";
        } catch (const CaptureError& error) {
            EXPECT_STREQ(error.what(), "No sound server answers.");
        }
    }
    // The two queries differ when nothing answers: the list throws, while the default is simply
    // absent. The daemon's start relies on the former, catching the exception as a sign to try
    // again.
    EXPECT_THROW(PulseAudioCapture::microphones(), CaptureError);
    EXPECT_EQ(PulseAudioCapture::defaultMicrophone(), std::nullopt);
}

}  // namespace
}  // namespace platform::capture
