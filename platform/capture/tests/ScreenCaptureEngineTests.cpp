/*
 * Runs a ScreenCaptureEngine against a fake stream and checks what it asks of the stream, how it
 * retries a failed start, when it stops and what it passes to the sink. For each start attempt the
 * engine calls the callback from Factory::make(), which logs the configuration and filter and
 * builds a FakeStream writing to the same log. A sample goes from FakeStream::deliver onto the
 * queue that came with addOutput, through the engine, and into RecordingSink. The log belongs to
 * the Factory and the streams only refer to it, so the factory has to outlive the engine.
 */
#include "platform/capture/ScreenCaptureEngine.h"

#include <gtest/gtest.h>

#include <cstring>

#include <pthread.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::capture {
namespace {

// A stream of the test's own: it remembers how it was made and used, fails where told to, and
// hands samples to its outputs on their queues as a real stream does.
class FakeStream : public CaptureStream {
public:
    // Kept outside the stream because the engine owns the streams, and one that failed to start
    // may be gone before the test looks. The same index in configurations, filters and outputs
    // means the same start attempt.
    struct Log {
        std::vector<CaptureStreamConfiguration> configurations;
        std::vector<CaptureContentFilter> filters;
        std::vector<std::vector<CaptureOutputType>> outputs;  // per stream made
        // Summed over all streams that share the log, so stopping an abandoned stream would show
        // here as well.
        int stops = 0;
        // When set, runs inside startCapture, which lets a test act while a start is still under
        // way.
        std::function<void()> duringStart;
    };

    FakeStream(Log& log, CaptureStreamDelegate* delegate, std::string startError)
        : log_(log), delegate_(delegate), startError_(std::move(startError)) {
        // Opens the row that addOutput then fills through back(). The outputs of one stream must
        // therefore be added before the next stream is made, or they would land in the wrong row.
        log_.outputs.emplace_back();
    }

    // Keeps bare pointers to the output and the queue; both must live until the last delivered
    // sample has run.
    void addOutput(CaptureOutputType type, CaptureStreamOutput& output, SampleQueue& queue) override {
        log_.outputs.back().push_back(type);
        targets_.push_back({type, &output, &queue});
    }
    void startCapture() override {
        // Comes before the error checks, so the hook sees a start that has neither succeeded nor
        // failed yet.
        if (log_.duringStart) log_.duringStart();
        // "audio:" and "microphone:" name a sound source that could not be opened.
        for (auto [prefix, type] : {std::pair{"audio:", CaptureOutputType::audio}, {"microphone:", CaptureOutputType::microphone}})
            if (startError_.rfind(prefix, 0) == 0) throw SoundCaptureError(type, startError_.substr(std::strlen(prefix)));
        // Reached only when neither prefix stands at the very beginning of the text. "audio:No
        // sound server answers." has already been thrown as a SoundCaptureError for audio with the
        // prefix cut off, while "The microphone is busy." is thrown here whole and names no
        // source.
        if (!startError_.empty()) throw CaptureError(startError_);
    }
    // Only counts. Samples already on a queue stay there, so waiting for them is left to the
    // engine.
    void stopCapture() override { ++log_.stops; }

    // Posts one task for each output added with this type. The sample is copied into the task, but
    // the target is captured by reference into targets_. No output may be added after the first
    // delivery, since growing the vector would move the targets, and the stream must live until
    // the queue has run the tasks.
    void deliver(const CaptureSample& sample, CaptureOutputType type) {
        for (auto& target : targets_)
            if (target.type == type) target.queue->async([this, &target, sample, type] { target.output->stream(*this, sample, type); });
    }
    // Calls the delegate directly on the calling thread, not through a sample queue, and leaves
    // the stop count alone.
    void stopByItself(const std::string& error) { delegate_->streamDidStop(*this, error); }

private:
    // Owns neither the output nor the queue.
    struct Target {
        CaptureOutputType type;
        CaptureStreamOutput* output;
        SampleQueue* queue;
    };
    Log& log_;
    CaptureStreamDelegate* delegate_;
    std::string startError_;
    std::vector<Target> targets_;
};

// One call of RecordingSink::append, with the presentation time and the name of the thread that
// made the call.
struct Appended {
    std::string kind;
    bool isIdle;
    int64_t time;
    std::string thread;
};

class RecordingSink : public RecordingSampleSink {
public:
    void append(const CaptureSample& sample, const std::string& kind, bool isIdle) override {
        // Sixteen bytes hold the longest thread name on Linux with its closing zero;
        // pthread_getname_np fails on a shorter buffer. Zero-filling leaves an empty name if the
        // call fails.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        // Guards the vector against appends from several threads. The tests read it without the
        // lock, so they must do so only once nothing can append any more.
        std::lock_guard lock(mutex);
        appended.push_back({kind, isIdle, sample.presentationTimeNs, name});
    }
    std::mutex mutex;
    std::vector<Appended> appended;
};

// Makes fake streams; the n-th start (from 0) fails with startErrors[n] when that is not empty.
struct Factory {
    FakeStream::Log log;
    std::vector<std::string> startErrors;
    // Not owned: the stream goes to the engine as a unique_ptr, so this is usable only as long as
    // the engine keeps it.
    FakeStream* last = nullptr;

    CaptureStreamFactory make() {
        // Captures this, so the Factory must stay where it is while an engine may still call the
        // callback.
        return [this](const CaptureContentFilter& filter, const CaptureStreamConfiguration& configuration,
                      CaptureStreamDelegate* delegate) {
            // Read before the push, so the first attempt gets 0. With a single entry in
            // startErrors, attempt 0 fails with it, and attempt 1 is past the end and starts
            // normally.
            const size_t index = log.configurations.size();
            log.configurations.push_back(configuration);
            log.filters.push_back(filter);
            auto stream = std::make_unique<FakeStream>(log, delegate, index < startErrors.size() ? startErrors[index] : "");
            last = stream.get();
            return stream;
        };
    }
};

// Two values are there to be replaced: queueDepth 3 has to reach the stream as 8, and
// excludesCurrentProcessAudio as false. The size, the frame rate and the cursor and click settings
// have to arrive unchanged.
CaptureStreamConfiguration requested(bool audio) {
    CaptureStreamConfiguration configuration;
    configuration.width = 1920;
    configuration.height = 1080;
    configuration.frameRate = 60;
    configuration.showsCursor = false;
    configuration.showsClicks = true;
    configuration.queueDepth = 3;  // the engine sets its own
    configuration.capturesAudio = audio;
    configuration.excludesCurrentProcessAudio = true;  // the engine records the program's sound too
    return configuration;
}

// The display ID is set for both kinds, the window ID only for a window.
CaptureContentFilter filterOf(CaptureContentFilter::Kind kind) {
    CaptureContentFilter filter;
    filter.kind = kind;
    filter.displayID = 7;
    filter.windowID = kind == CaptureContentFilter::Kind::window ? 42u : 0u;
    return filter;
}

// GoogleTest builds a new fixture for each test, so the log and the sink start out empty. Each
// engine is a local of the test body and is destroyed before the factory and sink it uses.
class ScreenCaptureEngineTest : public ::testing::Test {
protected:
    Factory factory;
    RecordingSink sink;
    platform::Uuid session = platform::Uuid::random();
};

// Each row makes one start and compares what reached the stream. A source rectangle counts only
// for a display: the window row asks for the same region and must get none. The outputs are
// compared as a list, so their order matters too: screen, then audio, then microphone.
TEST_F(ScreenCaptureEngineTest, StreamIsSetFromTheSourceAndTheRequest) {
    struct Row {
        const char* name;
        CaptureContentFilter::Kind kind;
        std::optional<CaptureRect> rect;
        std::optional<std::string> microphone;
        bool audio;
        std::optional<CaptureRect> expectedRect;
        std::vector<CaptureOutputType> expectedOutputs;
    };
    const CaptureRect region{100, 50, 640, 360};
    using T = CaptureOutputType;
    const std::vector<Row> rows = {
        {"region", CaptureContentFilter::Kind::display, region, std::nullopt, true, region, {T::screen, T::audio}},
        {"display", CaptureContentFilter::Kind::display, std::nullopt, std::nullopt, false, std::nullopt, {T::screen}},
        {"window", CaptureContentFilter::Kind::window, region, std::string("mic.usb"), true, std::nullopt,
         {T::screen, T::audio, T::microphone}},
        {"display and microphone", CaptureContentFilter::Kind::display, std::nullopt, std::string("mic.usb"), false,
         std::nullopt, {T::screen, T::microphone}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A factory of its own for each row, so index 0 in the log is this row's attempt.
        Factory made;
        ScreenCaptureEngine engine(sink, session, made.make());
        auto configuration = requested(row.audio);
        configuration.sourceRect = row.rect;
        const auto filter = filterOf(row.kind);
        engine.start(configuration, row.microphone, filter);
        // An ASSERT, because the lines below read element 0 and must not run on an empty log.
        ASSERT_EQ(made.log.configurations.size(), 1u);
        const auto& used = made.log.configurations[0];
        EXPECT_EQ(used.sourceRect, row.expectedRect);
        EXPECT_EQ(used.width, 1920);
        EXPECT_EQ(used.height, 1080);
        EXPECT_EQ(used.frameRate, 60);
        EXPECT_FALSE(used.showsCursor);
        EXPECT_TRUE(used.showsClicks);
        EXPECT_EQ(used.queueDepth, 8);
        EXPECT_EQ(used.capturesAudio, row.audio);
        EXPECT_FALSE(used.excludesCurrentProcessAudio);
        EXPECT_EQ(used.captureMicrophone, row.microphone.has_value());
        EXPECT_EQ(used.microphoneCaptureDeviceID, row.microphone.value_or(""));
        EXPECT_EQ(made.log.filters[0], filter);
        EXPECT_EQ(made.log.outputs[0], row.expectedOutputs);
        EXPECT_FALSE(engine.microphoneDegraded());
    }
}

// Computer sound was requested too, but an error that names no sound source is not blamed on it,
// so there is no second attempt.
TEST_F(ScreenCaptureEngineTest, FailingStartWithoutMicrophoneThrowsAtOnce) {
    factory.startErrors = {"The display went away."};
    ScreenCaptureEngine engine(sink, session, factory.make());
    try {
        engine.start(requested(true), std::nullopt, filterOf(CaptureContentFilter::Kind::display));
        // FAIL returns from the test, so the checks further down do not run after a start that
        // wrongly succeeded.
        FAIL() << "start did not throw";
    } catch (const CaptureError& error) {
        EXPECT_STREQ(error.what(), "The display went away.");
    }
    EXPECT_EQ(factory.log.configurations.size(), 1u);
    EXPECT_FALSE(engine.microphoneDegraded());
}

// The engine has to turn a null stream into a CaptureError before using it. The generic lambda
// accepts whatever arguments the factory type passes.
TEST_F(ScreenCaptureEngineTest, FactoryThatMakesNoStreamIsAnError) {
    ScreenCaptureEngine engine(sink, session, [](auto&&...) { return std::unique_ptr<CaptureStream>(); });
    EXPECT_THROW(engine.start(requested(false), std::nullopt, filterOf(CaptureContentFilter::Kind::display)), CaptureError);
}

// With a microphone requested, even an error that names no source is put down to the microphone.
// The first attempt fails, and the second leaves the microphone out and succeeds because
// startErrors has only one entry.
TEST_F(ScreenCaptureEngineTest, MicrophoneThatFailsIsLeftOutAndItsErrorKept) {
    factory.startErrors = {"The microphone is busy."};
    ScreenCaptureEngine engine(sink, session, factory.make());
    engine.start(requested(true), std::string("alsa_input.usb"), filterOf(CaptureContentFilter::Kind::display));
    ASSERT_EQ(factory.log.configurations.size(), 2u);
    EXPECT_TRUE(factory.log.configurations[0].captureMicrophone);
    EXPECT_FALSE(factory.log.configurations[1].captureMicrophone);
    EXPECT_EQ(factory.log.configurations[1].microphoneCaptureDeviceID, "");
    // The rest of the configuration is the same one.
    auto withoutMicrophone = factory.log.configurations[0];
    // The expected second configuration is the first one with only the two microphone fields
    // reset, so the changes the engine itself made must survive the retry.
    withoutMicrophone.captureMicrophone = false;
    withoutMicrophone.microphoneCaptureDeviceID.clear();
    EXPECT_EQ(factory.log.configurations[1], withoutMicrophone);
    EXPECT_EQ(factory.log.outputs[1], (std::vector{CaptureOutputType::screen, CaptureOutputType::audio}));
    EXPECT_EQ(engine.microphoneDegraded(), "The microphone is busy.");
}

// The caller gets the error of the last attempt, while the microphone's stays readable although
// start threw. A set microphoneDegraded() therefore does not mean that a recording is running.
TEST_F(ScreenCaptureEngineTest, SecondFailureIsThrownAndTheFirstKept) {
    factory.startErrors = {"The microphone is busy.", "The display went away."};
    ScreenCaptureEngine engine(sink, session, factory.make());
    try {
        engine.start(requested(false), std::string("alsa_input.usb"), filterOf(CaptureContentFilter::Kind::window));
        FAIL() << "start did not throw";
    } catch (const CaptureError& error) {
        EXPECT_STREQ(error.what(), "The display went away.");
    }
    EXPECT_EQ(factory.log.configurations.size(), 2u);
    EXPECT_EQ(engine.microphoneDegraded(), "The microphone is busy.");
}

// Without the sound server the computer's sound is left out and the picture still recorded; a
// microphone that works stays.
TEST_F(ScreenCaptureEngineTest, ComputerSoundThatCannotBeOpenedIsLeftOut) {
    struct Case {
        const char* what;
        std::vector<std::string> errors;
        std::optional<std::string> microphone;
        size_t attempts;
        bool lastHasMicrophone;
        std::optional<std::string> degraded;
    };
    // In the last row attempt 0 fails for the microphone, attempt 1 goes without it and fails for
    // the sound, and attempt 2 asks for the screen alone: three configurations, with "busy" kept.
    // Losing the computer's sound is not reported through microphoneDegraded(), as the first two
    // rows show.
    const Case cases[] = {
        {"no microphone", {"audio:No sound server answers."}, std::nullopt, 2, false, std::nullopt},
        {"a working microphone", {"audio:The monitor is gone."}, std::string("mic"), 2, true, std::nullopt},
        {"neither", {"microphone:busy", "audio:No sound server answers."}, std::string("mic"), 3, false, "busy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's factory is shared by the cases. Without an empty log the attempt index
        // would carry on from the previous case and miss the new startErrors.
        factory.log = {};
        factory.startErrors = c.errors;
        ScreenCaptureEngine engine(sink, session, factory.make());
        engine.start(requested(true), c.microphone, filterOf(CaptureContentFilter::Kind::display));
        ASSERT_EQ(factory.log.configurations.size(), c.attempts);
        EXPECT_TRUE(factory.log.configurations.front().capturesAudio);
        EXPECT_FALSE(factory.log.configurations.back().capturesAudio);
        EXPECT_EQ(factory.log.configurations.back().captureMicrophone, c.lastHasMicrophone);
        EXPECT_EQ(engine.microphoneDegraded(), c.degraded);
    }
}

// No stop time exists before the first stop. The second stop must neither move the time nor reach
// the stream again.
TEST_F(ScreenCaptureEngineTest, StopTwiceKeepsTheFirstTime) {
    ScreenCaptureEngine engine(sink, session, factory.make());
    EXPECT_FALSE(engine.stopHostTime());
    engine.start(requested(false), std::nullopt, filterOf(CaptureContentFilter::Kind::display));
    // Brackets the stop time between two readings of the same clock. The comparisons allow
    // equality because two readings can be the same.
    const int64_t before = hostTimeNs();
    engine.stop();
    const auto first = engine.stopHostTime();
    ASSERT_TRUE(first);
    EXPECT_GE(*first, before);
    EXPECT_LE(*first, hostTimeNs());
    EXPECT_EQ(factory.log.stops, 1);
    engine.stop();
    EXPECT_EQ(engine.stopHostTime(), first);
    EXPECT_EQ(factory.log.stops, 1);
}

// Here stop() arrives while the stream is still inside startCapture. The engine has to remember it
// and stop the stream once startCapture has returned, exactly once, without start() throwing.
TEST_F(ScreenCaptureEngineTest, StopDuringStartStopsTheStreamThatStarted) {
    ScreenCaptureEngine engine(sink, session, factory.make());
    // The join holds startCapture until stop() has returned. If stop() waited for start() to end,
    // the two would wait for each other and the test would hang.
    factory.log.duringStart = [&] { std::thread([&] { engine.stop(); }).join(); };
    engine.start(requested(false), std::nullopt, filterOf(CaptureContentFilter::Kind::display));
    EXPECT_TRUE(engine.stopHostTime());
    EXPECT_EQ(factory.log.stops, 1);
    engine.stop();
    EXPECT_EQ(factory.log.stops, 1);
}

// A frame is idle when its status maps to idle or when it has no picture. So status 0 without a
// picture is complete and yet idle, and a missing status with a picture is unknown but not idle.
TEST_F(ScreenCaptureEngineTest, FrameStatusDecidesWhatIsIdle) {
    struct Row {
        std::optional<int> status;
        bool picture;
        ScreenCaptureEngine::FrameStatus expectedStatus;
        bool expectedIdle;
    };
    using S = ScreenCaptureEngine::FrameStatus;
    // Of the numbers tried, only 0 and 4 map to complete. The others, with 99 and -1 among them,
    // map to idle, and only a missing status gives unknown.
    const std::vector<Row> rows = {
        {0, true, S::complete, false},   {4, true, S::complete, false},  {1, true, S::idle, true},
        {2, true, S::idle, true},        {3, true, S::idle, true},       {5, true, S::idle, true},
        {99, true, S::idle, true},       {-1, true, S::idle, true},      {std::nullopt, true, S::unknown, false},
        {std::nullopt, false, S::unknown, true}, {0, false, S::complete, true}, {4, false, S::complete, true},
    };
    // The engine is never started here. handleSample is called on the test's own thread and must
    // have reached the sink when it returns, which is why the sink can be read without a stop.
    ScreenCaptureEngine engine(sink, session, factory.make());
    for (size_t i = 0; i < rows.size(); ++i) {
        CaptureSample sample;
        sample.presentationTimeNs = static_cast<int64_t>(i);
        sample.frameStatus = rows[i].status;
        // Two rows of 8 bytes need the 16 bytes allocated.
        if (rows[i].picture) sample.picture = CapturePicture{2, 2, 8, std::make_shared<std::vector<uint8_t>>(16)};
        EXPECT_EQ(ScreenCaptureEngine::frameStatus(sample), rows[i].expectedStatus) << "row " << i;
        engine.handleSample(sample, CaptureOutputType::screen);
    }
    // Sound is never idle, with or without a status.
    CaptureSample sound;
    // The same status makes a screen frame idle in the rows above, so this shows that it is
    // ignored for sound.
    sound.frameStatus = 1;
    sound.sound = CaptureSound{48000, 2, std::vector<float>(960)};
    engine.handleSample(sound, CaptureOutputType::audio);
    engine.handleSample(sound, CaptureOutputType::microphone);
    // Idle frames are passed on with their mark, not held back, so the count is one for each row
    // and two for the sound.
    ASSERT_EQ(sink.appended.size(), rows.size() + 2);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(sink.appended[i].kind, "screen");
        EXPECT_EQ(sink.appended[i].isIdle, rows[i].expectedIdle) << "row " << i;
    }
    EXPECT_EQ(sink.appended[rows.size()].kind, "audio");
    EXPECT_FALSE(sink.appended[rows.size()].isIdle);
    EXPECT_EQ(sink.appended[rows.size() + 1].kind, "microphone");
    EXPECT_FALSE(sink.appended[rows.size() + 1].isIdle);
}

// A single order across three kinds needs all outputs to share one queue that runs its tasks one
// by one.
TEST_F(ScreenCaptureEngineTest, SamplesReachTheWriterInOrderOnTheSampleQueueBeforeStopReturns) {
    ScreenCaptureEngine engine(sink, session, factory.make());
    engine.start(requested(true), std::string("mic"), filterOf(CaptureContentFilter::Kind::display));
    FakeStream* stream = factory.last;
    const CaptureOutputType types[] = {CaptureOutputType::screen, CaptureOutputType::audio, CaptureOutputType::microphone};
    // Delivered from a thread of the stream's, as a real stream does.
    std::thread producer([&] {
        // The time equals the loop index and the kind follows from i % 3, so the sink's entry i
        // must have time i: 0 is screen, 1 audio, 2 microphone, 3 screen again.
        for (int i = 0; i < 300; ++i) {
            CaptureSample sample;
            sample.presentationTimeNs = i;
            if (i % 3 == 0) sample.picture = CapturePicture{2, 2, 8, std::make_shared<std::vector<uint8_t>>(16)};
            else sample.sound = CaptureSound{48000, 1, std::vector<float>(480)};
            stream->deliver(sample, types[i % 3]);
        }
    });
    // Joined before stop(), so all 300 samples are queued when stopping begins; otherwise the
    // expected count would depend on timing.
    producer.join();
    engine.stop();
    // Whatever the stream queued before stop has reached the writer once stop returns.
    ASSERT_EQ(sink.appended.size(), 300u);
    const char* kinds[] = {"screen", "audio", "microphone"};
    for (int i = 0; i < 300; ++i) {
        const auto& got = sink.appended[static_cast<size_t>(i)];
        EXPECT_EQ(got.time, i);
        EXPECT_EQ(got.kind, kinds[i % 3]);
        // Linux keeps 15 bytes of a thread's name.
        EXPECT_EQ(got.thread, std::string(ScreenCaptureEngine::queueLabel).substr(0, 15));
    }
}

// A stop that comes from the stream is passed on with the session and the error but sets no stop
// time. The owner still has to call stop(), which records the time and lets the queued sample
// through.
TEST_F(ScreenCaptureEngineTest, StreamThatStopsByItselfIsReportedAndStopStillWaits) {
    ScreenCaptureEngine engine(sink, session, factory.make());
    std::atomic<int> reports{0};
    platform::Uuid reportedSession;
    std::string reportedError;
    // Runs on the thread that calls the delegate. The two plain variables can be read afterwards
    // only because that thread is joined first.
    engine.onStreamStopped = [&](const platform::Uuid& id, const std::string& error) {
        reportedSession = id;
        reportedError = error;
        ++reports;
    };
    engine.start(requested(false), std::nullopt, filterOf(CaptureContentFilter::Kind::display));
    FakeStream* stream = factory.last;
    CaptureSample sample;
    sample.picture = CapturePicture{2, 2, 8, std::make_shared<std::vector<uint8_t>>(16)};
    stream->deliver(sample, CaptureOutputType::screen);
    std::thread streamThread([&] { stream->stopByItself("The display was unplugged."); });
    streamThread.join();
    EXPECT_EQ(reports.load(), 1);
    EXPECT_EQ(reportedSession, session);
    EXPECT_EQ(reportedError, "The display was unplugged.");
    EXPECT_EQ(reportedSession, engine.sessionID);
    EXPECT_FALSE(engine.stopHostTime()) << "the stream's own stop records no stop time";
    engine.stop();
    EXPECT_TRUE(engine.stopHostTime());
    EXPECT_EQ(sink.appended.size(), 1u);
}

TEST(ScreenCapturePermission, NothingToResetOnLinux) { EXPECT_FALSE(resetScreenCapturePermissionIfNewBuild()); }

}  // namespace
}  // namespace platform::capture
