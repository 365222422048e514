// Finishing a recording against scripted outputs: the end time, the tail frame that holds the
// last picture to it, and the first reason why a result is incomplete.
#include "platform/capture/ScreenRecordingWriter.h"
#include "platform/capture/tests/ScriptedRecordingOutput.h"
#include "platform/capture/tests/SyntheticSamples.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace capturetest {
namespace {

using Writer = ScreenRecordingWriter;

// Sample times start at 7 s, not at zero, so a result that failed to subtract the first sample's
// time would show. Samples at 7.0 s and 7.1 s must give a duration of 0.1 s.
constexpr int64_t kBase = 7 * kSecond;

// One sample to append. The kind is handed to the writer as the track's name, and it also decides
// whether a picture or a block of sound is made.
struct Step {
    std::string kind;
    // Offset from kBase. For a screen step it also picks the picture, so steps at different times
    // carry different frame numbers.
    int64_t ms = 0;
    int64_t durationMs = 0;  // screen pictures only; 0 = none
    // Only screen steps pass this on; sound is appended with false whatever it says.
    bool idle = false;
};

// A started writer together with the scripted outputs it writes to. The files are declared first,
// so they are destroyed last and outlive the writer.
struct Session {
    ScriptedFiles files;
    std::unique_ptr<Writer> writer;
    explicit Session(Writer::TextLookup localized = {}) {
        // The outputs come from the scripted environment, which is how a test can steer them and
        // look into them through files.movie and files.mic.
        writer = std::make_unique<Writer>("/nonexistent/r.mov", std::filesystem::path("/nonexistent/r-Mic.m4a"), 30,
                                          true, 320, 240, files.environment(std::move(localized)));
        // Started here, so a test can append at once.
        writer->start();
    }
    // May be called repeatedly on one session: tests change the state of an output between two
    // calls to decide which sample is the first to meet it.
    void run(const std::vector<Step>& steps) {
        for (const auto& s : steps) {
            const int64_t host = kBase + s.ms * kMs;
            if (s.kind == "screen") {
                writer->append(screenSample(host, movingPicture(8, 8, static_cast<int>(s.ms)), s.durationMs * kMs),
                               s.kind, s.idle);
            } else {
                // 480 samples at 48 kHz are 10 ms, so a block at 990 ms ends at 1.0 s. Computer
                // sound is stereo, the microphone mono.
                writer->append(soundSample(host, sine(440, 48000, s.kind == "audio" ? 2 : 1, 0, 480)), s.kind, false);
            }
        }
    }
    // The stop is given in the same milliseconds as the steps. A raw host time has to go to the
    // writer directly.
    Writer::FinishResult finish(std::optional<int64_t> stopMs = std::nullopt) {
        return writer->finish(stopMs ? std::optional<int64_t>(kBase + *stopMs * kMs) : std::nullopt);
    }
};

// The end is the latest sample's start, not where it stops sounding: a 10 ms block at 100 ms gives
// 0.1 s, not 0.11 s. A stop time can only move that end later.
TEST(ScreenRecordingWriterFinish, TheEndTime) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::optional<int64_t> stopMs;
        // Replaces stopMs by a raw host time of -5, which the finish helper could not express
        // without adding kBase.
        bool invalidStop = false;
        double duration;
    };
    const std::vector<Case> cases = {
        {"without a stop time the end is the latest sample", {{"screen", 0}, {"audio", 100}}, std::nullopt, false, 0.1},
        {"a later stop time becomes the end", {{"screen", 0}, {"audio", 100}}, 250, false, 0.25},
        {"an earlier stop time leaves the latest sample", {{"screen", 0}, {"audio", 100}}, 50, false, 0.1},
        {"an invalid stop time is ignored", {{"screen", 0}, {"audio", 100}}, std::nullopt, true, 0.1},
        {"an idle frame counts as seen", {{"screen", 0}, {"screen", 700, 0, true}}, std::nullopt, false, 0.7},
        {"no sample at all: zero whatever the stop", {}, 900, false, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        s.run(c.steps);
        const auto result = c.invalidStop ? s.writer->finish(-5) : s.finish(c.stopMs);
        EXPECT_DOUBLE_EQ(result.duration, c.duration);
        // Adding one half rounds to the nearest nanosecond; a product a hair under a whole number
        // would otherwise lose one.
        EXPECT_EQ(s.files.movie->endNs, static_cast<int64_t>(c.duration * 1e9 + 0.5));
        // Both files are closed at the same time, even when no microphone sample ever came.
        EXPECT_EQ(s.files.mic->endNs, s.files.movie->endNs);
    }
}

TEST(ScreenRecordingWriterFinish, TheTailFrame) {
    // The exact value is 33,333,333.3 ns; the fraction is cut off. A picture without a length
    // counts as this long.
    constexpr int64_t kFrame = 33'333'333;  // one frame at 30 fps, in whole nanoseconds
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::optional<int64_t> stopMs;
        // Also empty when no tail was needed, so an empty value alone does not mean that a tail
        // was written.
        std::optional<std::string> failure;
        std::optional<int64_t> tailStart;  // ns; none when no tail frame is appended
    };
    // Half a frame is 16.67 ms. With sound at 16 ms the gap is small enough to leave; at 17 ms a
    // tail is wanted, but it would start at 33.3 ms, past the end; at 40 ms it fits and lasts 6.7
    // ms. For the longest picture, the one at 0 ends at 100 ms and the later one at 50 ms already
    // at 83.3 ms, so the tail starts at 100 ms.
    const std::vector<Case> cases = {
        {"a screen that stops changing: the tail frame shows its last picture up to the end",
         {{"screen", 0}, {"screen", 1000, 0, true}, {"screen", 2000, 0, true}}, std::nullopt, std::nullopt, kFrame},
        {"a picture with a length: the tail starts where it ends", {{"screen", 0, 40}}, 1000, std::nullopt, 40 * kMs},
        {"the end of the longest picture, not of the last",
         {{"screen", 0, 100}, {"screen", 50}, {"audio", 1000}}, std::nullopt, std::nullopt, 100 * kMs},
        {"the stop time is the end the tail reaches", {{"screen", 0}}, 1500, std::nullopt, kFrame},
        {"a gap of at most half a frame needs no tail", {{"screen", 0}, {"audio", 16}}, std::nullopt, std::nullopt,
         std::nullopt},
        {"more than half a frame, but the next frame would start after the end", {{"screen", 0}, {"audio", 17}},
         std::nullopt, "no room before T1", std::nullopt},
        {"without a length asked, the next frame starting just before the end still gets its tail",
         {{"screen", 0}, {"audio", 40}}, std::nullopt, std::nullopt, kFrame},
        {"no picture was ever written", {{"audio", 0}, {"audio", 500}}, std::nullopt,
         "no video frame was ever written", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        s.run(c.steps);
        // Taken before finishing, because the tail is appended by finish itself. Idle samples are
        // not in this count.
        const size_t before = s.files.movie->video.size();
        const auto result = s.finish(c.stopMs);
        EXPECT_EQ(result.tailFrameFailure, c.failure);
        const int64_t end = static_cast<int64_t>(result.duration * 1e9 + 0.5);
        if (c.tailStart) {
            ASSERT_EQ(s.files.movie->video.size(), before + 1);
            // Each case with a tail has at least one real picture, so the index before - 1 used
            // below is valid.
            const auto& tail = s.files.movie->video.back();
            EXPECT_EQ(tail.timeNs, *c.tailStart);
            // The tail carries an explicit length up to the end: with a stop at 1500 ms it is
            // 1,500,000,000 - 33,333,333 = 1,466,666,667 ns.
            EXPECT_EQ(tail.durationNs, end - *c.tailStart);
            // The tail repeats the last picture and is booked like any other.
            EXPECT_EQ(tail.picture.bytes, s.files.movie->video[before - 1].picture.bytes);
            EXPECT_EQ(result.counters.written.at("screen"), static_cast<int64_t>(before + 1));
            EXPECT_DOUBLE_EQ(result.lastAppendedEndSeconds.at("screen"), result.duration);
        } else {
            EXPECT_EQ(s.files.movie->video.size(), before);
        }
        // The picture input is closed and the file finished whether a tail was appended, not
        // needed or impossible.
        EXPECT_TRUE(s.files.movie->videoMarkedFinished);
        EXPECT_TRUE(s.files.movie->finished);
    }
}

TEST(ScreenRecordingWriterFinish, TailFramesThatCannotBeWritten) {
    {
        SCOPED_TRACE("the movie had failed");
        Session s;
        s.run({{"screen", 0}});
        // The failure is set before more samples arrive, so the writer has met it by the time it
        // finishes and does not try a tail.
        s.files.movie->failWith(EIO, "Input/output error");
        s.run({{"screen", 40}, {"audio", 500}});
        const auto result = s.finish();
        EXPECT_EQ(result.tailFrameFailure, "writer already failed");
        EXPECT_EQ(result.partialReason, "Input/output error");
    }
    {
        SCOPED_TRACE("the encoder never takes it: 200 waits of 5 ms");
        Session s;
        s.run({{"screen", 0}, {"audio", 1000}});
        // Blocked only after the samples went in: the first picture is written, and the tail alone
        // finds the input not ready.
        s.files.movie->videoReady = false;
        const auto result = s.finish();
        // A missing tail is reported on its own and does not by itself make the recording partial;
        // the next check shows that.
        EXPECT_EQ(result.tailFrameFailure, "the encoder never became ready for the tail frame");
        // The picture's own end is far from the end of the recording.
        EXPECT_EQ(result.partialReason, std::nullopt) << "the scripted read-back reaches the end";
    }
    {
        SCOPED_TRACE("the movie stops writing while the tail waits");
        Session s;
        s.run({{"screen", 0}, {"audio", 1000}});
        s.files.movie->videoReady = false;
        // Only the status changes and no error text is set, so the partial reason falls back on
        // the general sentence.
        s.files.movie->status = RecordingOutputStatus::failed;
        const auto result = s.finish();
        EXPECT_EQ(result.tailFrameFailure, "the encoder never became ready for the tail frame");
        EXPECT_EQ(result.partialReason, "The recording could not be finished.");
    }
    {
        SCOPED_TRACE("the disk fills up under the tail frame");
        Session s;
        s.run({{"screen", 0}, {"audio", 1000}});
        // Set after the last sample, so the tail is the first write to meet it. The tail's failure
        // keeps the system's words, while the partial reason gets the sentence for a full disk.
        s.files.movie->failWith(ENOSPC, "No space left on device");
        const auto result = s.finish();
        EXPECT_EQ(result.tailFrameFailure, "No space left on device");
        EXPECT_EQ(result.partialReason, "The disk ran out of space, so the recording is incomplete.");
    }
}

TEST(ScreenRecordingWriterFinish, TheFirstPartialReasonThatApplies) {
    // The marks show which texts went through the lookup. Sentences of the writer's own come back
    // marked; the system's "Invalid argument" must come back bare.
    const auto lookup = [](const std::string& text) { return "«" + text + "»"; };
    struct Case {
        const char* name;
        // Runs after one sample of each track has been taken and before the idle sample that sets
        // the end.
        std::function<void(Session&)> script;
        std::optional<std::string> reason;
    };
    const std::vector<Case> cases = {
        {"the disk ran out, and the microphone failed too",
         [](Session& s) {
             // Several troubles are set up in one recording, with the microphone failing first.
             // The full disk must still be the reason given, so the order of events does not
             // decide.
             s.files.mic->failWith(EIO, "Input/output error");
             s.run({{"microphone", 10}});
             s.files.movie->failWith(ENOSPC, "No space left on device");
             s.run({{"screen", 40}});
             s.files.movie->audioReady = false;
         },
         "«The disk ran out of space, so the recording is incomplete.»"},
        {"sound still queued when the deadline passed",
         [](Session& s) {
             // Neither block can leave the queue, and the input stays blocked while finishing.
             s.files.mic->audioReady = false;
             s.run({{"microphone", 10}, {"microphone", 20}});
         },
         "«The end of the audio couldn’t be written in time, so the recording is incomplete.»"},
        {"sound pushed out of a full backlog",
         [](Session& s) {
             s.files.movie->audioReady = false;
             // The blocks lie 1 ms apart, from 10 to 610 ms, so they overfill the backlog without
             // moving the end past 1 s.
             for (int i = 0; i < 601; ++i) s.run({{"audio", 10 + i}});
             s.files.movie->audioReady = true;  // the backlog drains while finishing
         },
         "«Some audio could not be written in time, so the recording is incomplete.»"},
        {"the movie did not complete, in the system's words",
         [](Session& s) {
             s.files.movie->statusAfterFinish = RecordingOutputStatus::failed;
             s.files.movie->errorAfterFinish = RecordingOutputError{0, "Invalid argument"};
         },
         "Invalid argument"},
        {"the movie did not complete, without a word",
         [](Session& s) { s.files.movie->statusAfterFinish = RecordingOutputStatus::failed; },
         "«The recording could not be finished.»"},
        {"the movie has no picture track when read back",
         [](Session& s) { s.files.readBack.emplace(std::nullopt); },
         "«The end of the recording has no picture, so the recording is incomplete.»"},
        {"the picture ends more than half a frame early",
         [](Session& s) { s.files.readBack.emplace(1.0 - 0.5 / 30 - 0.001); },
         "«The end of the recording has no picture, so the recording is incomplete.»"},
        {"the picture ends less than half a frame early", [](Session& s) { s.files.readBack.emplace(1.0 - 0.4 / 30); },
         std::nullopt},
        {"the microphone file did not complete",
         [](Session& s) { s.files.mic->statusAfterFinish = RecordingOutputStatus::failed; },
         "«The microphone track could not be finished, so only the screen was recorded.»"},
        {"the microphone was given up",
         [](Session& s) {
             s.files.mic->failWith(EIO, "Input/output error");
             // The failure set above needs another block to be noticed; without this append the
             // writer would not give the microphone up before finishing.
             s.run({{"microphone", 10}});
         },
         "«The microphone stopped working, so only the screen and computer audio were recorded.»"},
        {"nothing went wrong", [](Session&) {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session s(lookup);
        s.run({{"screen", 0}, {"audio", 0}, {"microphone", 0}});
        c.script(s);
        // Puts the end at 1.0 s without writing a picture. The read-back cases count from there:
        // half a frame plus 1 ms early is a gap of 17.7 ms and partial, 0.4 of a frame is 13.3 ms
        // and accepted.
        s.run({{"screen", 1000, 0, true}});
        const auto result = s.finish();
        EXPECT_EQ(result.partialReason, c.reason);
        // The flag and the reason must agree in every case: partial exactly when there is a
        // reason.
        EXPECT_EQ(result.isPartial, c.reason.has_value());
    }
}

TEST(ScreenRecordingWriterFinish, TheResultOfACompleteRecording) {
    Session s;
    // The sound comes first, so it sets the zero that all tracks share.
    s.run({{"audio", 0}, {"screen", 20}, {"microphone", 30}, {"screen", 53}, {"audio", 990}, {"screen", 1000, 0, true}});
    // The stop lies 200 ms after the latest sample, so it becomes the end.
    const auto result = s.finish(1200);
    EXPECT_FALSE(result.isPartial);
    EXPECT_DOUBLE_EQ(result.duration, 1.2);
    // Two pictures and the tail frame; the idle sample at 1 s is not written.
    EXPECT_EQ(result.counters.written, (std::map<std::string, int64_t>{{"audio", 2}, {"screen", 3}, {"microphone", 1}}));
    EXPECT_DOUBLE_EQ(result.firstAppendedSeconds.at("audio"), 0.0);
    // Counted from the recording's first sample, not the track's own, which keeps the offsets
    // between the tracks.
    EXPECT_DOUBLE_EQ(result.firstAppendedSeconds.at("screen"), 0.02);
    EXPECT_DOUBLE_EQ(result.firstAppendedSeconds.at("microphone"), 0.03);
    // The block at 990 ms plus its 10 ms; likewise 30 + 10 = 40 ms for the microphone below. Sound
    // is not stretched to the end as the picture is.
    EXPECT_DOUBLE_EQ(result.lastAppendedEndSeconds.at("audio"), 1.0);
    EXPECT_DOUBLE_EQ(result.lastAppendedEndSeconds.at("microphone"), 0.04);
    EXPECT_DOUBLE_EQ(result.lastAppendedEndSeconds.at("screen"), 1.2);  // the tail frame
    EXPECT_EQ(result.videoTrackEndSeconds, 1.2);
    EXPECT_FALSE(result.microphoneFailure);
    EXPECT_FALSE(result.tailFrameFailure);
    EXPECT_TRUE(s.files.movie->audioMarkedFinished);
    EXPECT_TRUE(s.files.mic->audioMarkedFinished);
    EXPECT_TRUE(s.files.mic->finished);
}

}  // namespace
}  // namespace capturetest
