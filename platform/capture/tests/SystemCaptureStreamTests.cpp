/*
 * Drives SystemCaptureStream with captured pictures and with sound sources the test controls. The
 * stream gets its sources from FakeSound::maker; starting one leaves the stream's callbacks in a
 * Log the test owns, and the test calls them to deliver sound or end a source. Samples then reach
 * Collectors through a SampleQueue. Outputs are added before startCapture, and the log, queue,
 * collectors and delegate are declared before the stream so that they outlive it.
 */
#include "platform/capture/SystemCaptureStream.h"

#include "platform/capture/tests/CaptureDesktop.h"

#include <gtest/gtest.h>

#include <atomic>

namespace platform::capture::testing {

namespace {

// A sound source the test drives: it hands on what the test gives it and can end by itself.
struct FakeSound final : SoundCapture {
    // Shared by the sources of one stream and owned by the test, so the callbacks can still be
    // called after the stream has stopped.
    struct Log {
        std::mutex mutex;
        std::vector<std::pair<PulseAudioCapture::Source, std::string>> made;
        std::atomic<int> stops{0};
        // Indexed by the source's enum value, as is `stopped`: the tests use 0 for the computer's
        // sound and 1 for the microphone.
        PulseAudioCapture::Deliver deliver[2];
        PulseAudioCapture::Stopped stopped[2];
        std::optional<std::string> refuseMicrophone;
    };
    FakeSound(Log& log, PulseAudioCapture::Source source) : log_(log), source_(source) {}
    void start(PulseAudioCapture::Deliver deliver, PulseAudioCapture::Stopped stopped) override {
        // Thrown before the callbacks are stored, so a refused microphone leaves its slots empty.
        if (source_ == PulseAudioCapture::Source::microphone && log_.refuseMicrophone)
            throw CaptureError(*log_.refuseMicrophone);
        std::lock_guard lock(log_.mutex);
        log_.deliver[int(source_)] = std::move(deliver);
        log_.stopped[int(source_)] = std::move(stopped);
    }
    // One count for both sources: stopping a stream with sound and microphone brings it to 2.
    void stop() override { ++log_.stops; }

    static SoundCaptureMaker maker(Log& log) {
        return [&log](PulseAudioCapture::Source source, const std::string& deviceID) -> std::unique_ptr<SoundCapture> {
            std::lock_guard lock(log.mutex);
            log.made.emplace_back(source, deviceID);
            return std::make_unique<FakeSound>(log, source);
        };
    }

private:
    Log& log_;
    PulseAudioCapture::Source source_;
};

CaptureSample soundBlock(int64_t at, float value) {
    CaptureSample s;
    s.presentationTimeNs = at;
    // 960 interleaved values on 2 channels are 480 frames, which is 10 ms at 48000 Hz. Every value
    // is the same, so the first one is enough to tell which block arrived.
    s.sound = CaptureSound{48000, 2, std::vector<float>(960, value)};
    return s;
}

struct CountingDelegate final : CaptureStreamDelegate {
    std::atomic<int> calls{0};
    std::string error;
    void streamDidStop(CaptureStream&, const std::string& why) override {
        // Written before the atomic count goes up, so a test that has seen `calls` above 0 can
        // read the text without a lock.
        error = why;
        ++calls;
    }
};

}  // namespace

class SystemCaptureStreamOnXvfb : public CaptureDesktopTest {
protected:
    CaptureStreamConfiguration withSound(bool audio, bool microphone) {
        CaptureStreamConfiguration c = screenConfiguration(320, 200);
        c.capturesAudio = audio;
        c.captureMicrophone = microphone;
        c.microphoneCaptureDeviceID = microphone ? "alsa_input.usb-mic" : "";
        return c;
    }
};

TEST_F(SystemCaptureStreamOnXvfb, AScreenOnlyStreamMakesNoSoundSource) {
    FakeSound::Log log;
    SampleQueue queue("com.tavlen.screenrecording.samples");
    Collector screen(&queue);
    // The maker is passed although no sound is asked for, so an empty `made` shows that the stream
    // never called it.
    SystemCaptureStream stream(displayFilter(), withSound(false, false), nullptr, FakeSound::maker(log));
    stream.addOutput(CaptureOutputType::screen, screen, queue);
    stream.startCapture();
    EXPECT_TRUE(screen.waitForPictures(1));
    stream.stopCapture();
    EXPECT_TRUE(log.made.empty());
    EXPECT_FALSE(screen.cameOffQueue());
    for (CaptureOutputType t : screen.types()) EXPECT_EQ(t, CaptureOutputType::screen);
}

TEST_F(SystemCaptureStreamOnXvfb, EachSourceReachesItsOwnOutputOnItsQueue) {
    FakeSound::Log log;
    SampleQueue queue("com.tavlen.screenrecording.samples");
    Collector screen(&queue), audio(&queue), microphone(&queue);
    SystemCaptureStream stream(displayFilter(), withSound(true, true), nullptr, FakeSound::maker(log));
    stream.addOutput(CaptureOutputType::screen, screen, queue);
    stream.addOutput(CaptureOutputType::audio, audio, queue);
    stream.addOutput(CaptureOutputType::microphone, microphone, queue);
    stream.startCapture();
    // Stops the test here if a source is missing, as the next lines index both. The order matters
    // too: the computer's sound is made before the microphone.
    ASSERT_EQ(log.made.size(), 2u);
    EXPECT_EQ(log.made[0], std::pair(PulseAudioCapture::Source::computerAudio, std::string()));
    EXPECT_EQ(log.made[1], std::pair(PulseAudioCapture::Source::microphone, std::string("alsa_input.usb-mic")));
    // Stamps 100, 101 and 102 let the order be checked, and the microphone's different value and
    // stamp would show up a mix-up of the two sources.
    for (int i = 0; i < 3; ++i) log.deliver[0](soundBlock(100 + i, 0.25f));
    log.deliver[1](soundBlock(200, -0.5f));
    EXPECT_TRUE(screen.waitForPictures(1));
    // Delivery goes through the queue, so the blocks may arrive after the calls above return;
    // waiting for the counts comes before the stop and the reads.
    ASSERT_TRUE(audio.waitFor([](const auto& s) { return s.size() == 3; }));
    ASSERT_TRUE(microphone.waitFor([](const auto& s) { return s.size() == 1; }));
    stream.stopCapture();

    const auto a = audio.samples();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a[size_t(i)].presentationTimeNs, 100 + i);
    EXPECT_EQ(a[0].sound->samples.front(), 0.25f);
    EXPECT_EQ(microphone.samples().front().sound->samples.front(), -0.5f);
    for (Collector* c : {&screen, &audio, &microphone}) EXPECT_FALSE(c->cameOffQueue());
    for (CaptureOutputType t : audio.types()) EXPECT_EQ(t, CaptureOutputType::audio);
    for (CaptureOutputType t : microphone.types()) EXPECT_EQ(t, CaptureOutputType::microphone);
    // Exactly one stop for each of the two sources.
    EXPECT_EQ(log.stops, 2);
}

TEST_F(SystemCaptureStreamOnXvfb, ASourceThatEndsReportsOnceAndStopLetsNothingThrough) {
    FakeSound::Log log;
    CountingDelegate delegate;
    SampleQueue queue("com.tavlen.screenrecording.samples");
    Collector screen(&queue), audio(&queue);
    SystemCaptureStream stream(displayFilter(), withSound(true, false), &delegate, FakeSound::maker(log));
    stream.addOutput(CaptureOutputType::screen, screen, queue);
    stream.addOutput(CaptureOutputType::audio, audio, queue);
    stream.startCapture();
    log.stopped[0]("The sound server went away.");
    // The different text shows which report got through: the delegate must keep the first one and
    // hear nothing of this one.
    log.stopped[0]("The sound server went away again.");
    EXPECT_EQ(delegate.calls, 1);
    EXPECT_EQ(delegate.error, "The sound server went away.");
    stream.stopCapture();
    // Counted after the stop has returned, so any picture that arrives later makes the comparison
    // below fail.
    const size_t screenSamples = screen.samples().size();
    log.deliver[0](soundBlock(1, 1.0f));  // late: after the stop
    // An empty task run through the queue gives a late sample the chance to arrive; without it the
    // checks could pass merely by being early.
    queue.sync([] {});
    EXPECT_TRUE(audio.samples().empty());
    EXPECT_EQ(screen.samples().size(), screenSamples);
    // A stopped stream cannot be started again; a new recording needs a new stream.
    EXPECT_THROW(stream.startCapture(), CaptureError);
}

TEST_F(SystemCaptureStreamOnXvfb, AClosedWindowStopsTheStreamOnce) {
    // Held by pointer so that the test can close the window while the stream is running.
    auto window = std::make_unique<ColourWindow>(900, 500, 80, 60, kBlue, true, "closes");
    CountingDelegate delegate;
    SampleQueue queue("com.tavlen.screenrecording.samples");
    Collector screen(&queue);
    SystemCaptureStream stream(windowFilter(window->id()), screenConfiguration(80, 60), &delegate, nullptr);
    stream.addOutput(CaptureOutputType::screen, screen, queue);
    stream.startCapture();
    ASSERT_TRUE(screen.waitForPictures(1));
    // The middle of the 80 by 60 picture, well away from the window's edges.
    EXPECT_TRUE(near(rgbAt(screen.pictures().front(), 40, 30), kBlue));
    window.reset();
    // The closing is noticed some time after the reset, so the test waits for the report.
    ASSERT_TRUE(eventually([&] { return delegate.calls > 0; }));
    stream.stopCapture();
    // Checked after the stop, so that a second report made by stopping would be counted as well.
    EXPECT_EQ(delegate.calls, 1);
    EXPECT_NE(delegate.error.find("window is no longer available"), std::string::npos) << delegate.error;
}

TEST_F(SystemCaptureStreamOnXvfb, AMicrophoneThatCannotOpenFailsTheStartAndStopsTheRest) {
    FakeSound::Log log;
    log.refuseMicrophone = "No such microphone: alsa_input.usb-mic";
    SampleQueue queue("com.tavlen.screenrecording.samples");
    Collector screen(&queue);
    SystemCaptureStream stream(displayFilter(), withSound(true, true), nullptr, FakeSound::maker(log));
    stream.addOutput(CaptureOutputType::screen, screen, queue);
    // Caught by hand because the message is checked too: the caller must get the source's own
    // words unchanged.
    try {
        stream.startCapture();
        FAIL() << "started";
    } catch (const CaptureError& e) {
        EXPECT_STREQ(e.what(), "No such microphone: alsa_input.usb-mic");
    }
    // The computer's sound had already started when the microphone refused, so it has to be
    // stopped again. The microphone never started and gets no stop, which is why the count is 1
    // and not 2.
    EXPECT_EQ(log.stops, 1) << "the computer's sound was stopped again";
    // A failed start must leave no pictures coming: the count is taken once startCapture has
    // thrown and compared after the queue has run.
    const size_t after = screen.samples().size();
    queue.sync([] {});
    EXPECT_EQ(screen.samples().size(), after);
}

TEST_F(SystemCaptureStreamOnXvfb, OutputsAreAddedBeforeTheStart) {
    SampleQueue queue("com.tavlen.screenrecording.samples");
    Collector screen(&queue);
    SystemCaptureStream stream(displayFilter(), screenConfiguration(64, 64), nullptr, nullptr);
    stream.startCapture();
    // The set of outputs is fixed once capture starts, so a late one is refused with an error and
    // not silently ignored.
    EXPECT_THROW(stream.addOutput(CaptureOutputType::screen, screen, queue), CaptureError);
    stream.stopCapture();
    // An empty picture size is refused by the constructor itself, before any start.
    EXPECT_THROW(SystemCaptureStream(displayFilter(), screenConfiguration(0, 0), nullptr, nullptr), CaptureError);
}

}  // namespace platform::capture::testing
