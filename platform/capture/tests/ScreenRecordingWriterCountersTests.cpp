// How the writer takes samples in: time zero, drops of every kind and the counters that say so,
// against scripted outputs.
#include "platform/capture/ScreenRecordingWriter.h"
#include "platform/capture/tests/ScriptedRecordingOutput.h"
#include "platform/capture/tests/SyntheticSamples.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace capturetest {
namespace {

using Writer = ScreenRecordingWriter;
using Counts = std::map<std::string, int64_t>;

// Far from zero, so a host time written by mistake in place of a relative one stands out, and
// steps with negative ms still have a positive host time.
constexpr int64_t kBase = 50 * kSecond;  // the host clock when the first sample comes

// The two last flags differ in effect: a sample that is not valid is ignored before it is counted,
// while one with an invalid time still counts as arrived.
struct Step {
    std::string kind;
    int64_t ms = 0;  // after kBase
    bool idle = false;
    bool valid = true;
    bool invalidTime = false;
};

// Any kind but "screen" gets sound, so "camera" is a good sound sample of a kind the writer has no
// input for. The sound is 480 stereo frames at 48000 Hz, which is 10 ms. With invalidTime the host
// time is -1, whatever ms says.
CaptureSample sampleFor(const Step& step) {
    const int64_t host = step.invalidTime ? -1 : kBase + step.ms * kMs;
    CaptureSample s = step.kind == "screen" ? screenSample(host, movingPicture(16, 16, 0))
                                            : soundSample(host, sine(440, 48000, 2, 0, 480));
    s.valid = step.valid;
    return s;
}

// Makes and starts a writer on scripted outputs, so the paths need not exist. files is declared
// before writer and so outlives it, since the writer's environment comes from it.
struct Fixture {
    ScriptedFiles files;
    std::unique_ptr<Writer> writer;
    explicit Fixture(bool mic = true, bool systemAudio = true) {
        writer = std::make_unique<Writer>("/nonexistent/movie.mov",
                                          mic ? std::optional<std::filesystem::path>("/nonexistent/movie-Mic.m4a")
                                              : std::nullopt,
                                          30, systemAudio, 640, 480, files.environment());
        writer->start();
    }
    // Can be called several times on one fixture; time zero and the counters carry over, so a test
    // can change an output between two runs.
    void run(const std::vector<Step>& steps) {
        for (const auto& step : steps) writer->append(sampleFor(step), step.kind, step.idle);
    }
};

// The maps are compared whole. A kind that a row leaves out must also be missing from the writer's
// map, not present with a zero.
struct CountersCase {
    const char* name;
    std::vector<Step> steps;
    Counts arrived;
    Counts written;
    Counts droppedBeforeT0;
    Counts nonMonotonic;
    int64_t idleFrames = 0;
    // Counted from time zero, not from kBase: where audio at 10 ms is the first accepted sample,
    // the end is 0.
    int64_t observedEndMs = 0;
};

TEST(ScreenRecordingWriterCounters, TableOfArrivals) {
    // In the second row screen 0 sets time zero, the next 0 is dropped as equal to the last
    // written time, 33 is written, and 20 is dropped as earlier: two written, two not monotonic,
    // end at 33. The counters can overlap, as an idle frame before time zero counts both as idle
    // and as dropped. They can also leave a gap: the camera sample raises no drop counter, though
    // it moves the end to 10.
    const std::vector<CountersCase> cases = {
        {"the first accepted sample, sound, fixes time zero for the screen too",
         {{"audio", 0}, {"screen", -10}, {"screen", 5}},
         {{"audio", 1}, {"screen", 2}}, {{"audio", 1}, {"screen", 1}}, {{"screen", 1}}, {}, 0, 5},
        {"a sample at the last written time of its kind is not monotonic",
         {{"screen", 0}, {"screen", 0}, {"screen", 33}, {"screen", 20}},
         {{"screen", 4}}, {{"screen", 2}}, {}, {{"screen", 2}}, 0, 33},
        {"monotony is per kind",
         {{"audio", 0}, {"screen", 0}, {"microphone", 0}, {"audio", 0}},
         {{"audio", 2}, {"screen", 1}, {"microphone", 1}}, {{"audio", 1}, {"screen", 1}, {"microphone", 1}}, {},
         {{"audio", 1}}, 0, 0},
        {"idle frames are counted and move the end, are never written nor dropped as not monotonic",
         {{"screen", 0}, {"screen", 0, true}, {"screen", 20, true}, {"screen", 500, true}, {"screen", 400, true}},
         {{"screen", 5}}, {{"screen", 1}}, {}, {}, 4, 500},
        {"a picture after idle frames is written at its own time",
         {{"screen", 0}, {"screen", 28, true}, {"screen", 52, true}, {"screen", 60}},
         {{"screen", 4}}, {{"screen", 2}}, {}, {}, 2, 60},
        {"an idle frame before time zero is dropped as such",
         {{"audio", 0}, {"screen", -5, true}},
         {{"audio", 1}, {"screen", 1}}, {{"audio", 1}}, {{"screen", 1}}, {}, 1, 0},
        {"an invalid sample is not counted at all",
         {{"screen", 0, false, false}, {"audio", 10}},
         {{"audio", 1}}, {{"audio", 1}}, {}, {}, 0, 0},
        {"an invalid time counts as arrived only, and sets no time zero",
         {{"screen", 0, false, true, true}, {"screen", 40}},
         {{"screen", 2}}, {{"screen", 1}}, {}, {}, 0, 0},
        {"a kind without input is counted as arrived and dropped",
         {{"screen", 0}, {"camera", 10}},
         {{"screen", 1}, {"camera", 1}}, {{"screen", 1}}, {}, {}, 0, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Time zero is fixed once for a writer, so each row needs a new one.
        Fixture f;
        f.run(c.steps);
        const auto counters = f.writer->counters();
        EXPECT_EQ(counters.arrived, c.arrived);
        EXPECT_EQ(counters.written, c.written);
        EXPECT_EQ(counters.droppedBeforeT0, c.droppedBeforeT0);
        EXPECT_EQ(counters.nonMonotonicDrops, c.nonMonotonic);
        EXPECT_EQ(counters.idleFrames, c.idleFrames);
        // The end is the latest start time seen, without the length of the sample. In the row on
        // monotony the sound lasts 10 ms, yet the end is 0. An idle frame at 400 after one at 500
        // does not move it back.
        EXPECT_EQ(f.writer->observedEndNs(), c.observedEndMs * kMs);
        EXPECT_EQ(counters.afterFinishDrops, 0);
        EXPECT_EQ(counters.videoBackpressureDrops, 0);
        EXPECT_EQ(counters.audioOverflowDrops, 0);
    }
}

// The microphone comes first and fixes time zero for both files. The first picture keeps its 40 ms
// and is not moved to the start of the movie, which keeps the two files in step.
TEST(ScreenRecordingWriterCounters, TimesAreRelativeToTimeZero) {
    Fixture f;
    f.run({{"microphone", 0}, {"screen", 40}, {"audio", 45}});
    ASSERT_EQ(f.files.movie->video.size(), 1u);
    EXPECT_EQ(f.files.movie->video[0].timeNs, 40 * kMs);
    ASSERT_EQ(f.files.movie->audio.size(), 1u);
    EXPECT_EQ(f.files.movie->audio[0].timeNs, 45 * kMs);
    // 480 frames at 48000 Hz are 10 ms.
    EXPECT_EQ(f.files.movie->audio[0].durationNs, 10 * kMs);
    ASSERT_EQ(f.files.mic->audio.size(), 1u);
    EXPECT_EQ(f.files.mic->audio[0].timeNs, 0);
}

// Pictures are dropped at once when the encoder is not ready; they are not queued as sound is. The
// first dropped picture still fixes time zero, since the one that gets through is written at 66 ms
// and not at 0.
TEST(ScreenRecordingWriterCounters, PicturesTheEncoderIsNotReadyForAreDropped) {
    Fixture f;
    f.files.movie->videoReady = false;
    f.run({{"screen", 0}, {"screen", 33}});
    f.files.movie->videoReady = true;
    f.run({{"screen", 66}});
    const auto counters = f.writer->counters();
    EXPECT_EQ(counters.videoBackpressureDrops, 2);
    EXPECT_EQ(counters.written, (Counts{{"screen", 1}}));
    EXPECT_EQ(f.files.movie->video.at(0).timeNs, 66 * kMs);
}

// Four samples that arrive but cannot be used: they count as arrived and raise no drop counter
// checked here. Arrived less written can therefore be more than the drops add up to.
TEST(ScreenRecordingWriterCounters, UnusablePicturesAndSoundAreDroppedUncounted) {
    Fixture f;
    auto narrow = screenSample(kBase, movingPicture(16, 16, 0));
    narrow.picture->stride = 8;  // rows shorter than the picture
    f.writer->append(narrow, "screen", false);
    // Neither a picture nor sound is set, yet the sample is not marked idle.
    CaptureSample noPicture;
    noPicture.presentationTimeNs = kBase + kMs;
    f.writer->append(noPicture, "screen", false);
    auto oddRate = soundSample(kBase + 2 * kMs, sine(440, 48000, 2, 0, 480));
    // Changes only the stated rate; the samples stay as they were made for 48000 Hz.
    oddRate.sound->sampleRate = 1000;
    f.writer->append(oddRate, "audio", false);
    auto torn = soundSample(kBase + 3 * kMs, sine(440, 48000, 2, 0, 480));
    // 480 stereo frames are 960 values, and 959 no longer divide into whole frames.
    torn.sound->samples.pop_back();  // half a frame
    f.writer->append(torn, "audio", false);
    const auto counters = f.writer->counters();
    EXPECT_EQ(counters.arrived, (Counts{{"screen", 2}, {"audio", 2}}));
    EXPECT_TRUE(counters.written.empty());
    EXPECT_EQ(counters.videoBackpressureDrops, 0);
}

// Sound waits in a queue of at most 600 blocks while the encoder is not ready. Overflow costs the
// oldest block, so the newest sound is kept.
TEST(ScreenRecordingWriterCounters, TheSixHundredAndFirstQueuedBlockPushesOutTheOldest) {
    Fixture f;
    f.files.movie->audioReady = false;
    std::vector<Step> steps;
    // Block i starts at i * 10 ms, so a time in the output tells which block it was.
    for (int i = 0; i < 601; ++i) steps.push_back({"audio", i * 10});
    f.run(steps);
    auto counters = f.writer->counters();
    EXPECT_EQ(counters.audioOverflowDrops, 1);
    // A block counts as written when the output takes it, not when it is queued.
    EXPECT_TRUE(counters.written.empty());
    // The next block still queues behind the full backlog first, pushing out the oldest again;
    // then the 600 go in, oldest first.
    f.files.movie->audioReady = true;
    f.run({{"audio", 6010}});
    counters = f.writer->counters();
    EXPECT_EQ(counters.audioOverflowDrops, 2);
    EXPECT_EQ(counters.written, (Counts{{"audio", 600}}));
    ASSERT_EQ(f.files.movie->audio.size(), 600u);
    // The blocks at 0 and 10 ms were pushed out, so 20 to 6010 ms remain: (6010 - 20) / 10 + 1 =
    // 600.
    EXPECT_EQ(f.files.movie->audio.front().timeNs, 20 * kMs);
    EXPECT_EQ(f.files.movie->audio.back().timeNs, 6010 * kMs);
}

// A source that hands over two seconds at once leaves most of the burst queued; what is left
// moves on with the next sample of any kind, not only with that source's next burst.
TEST(ScreenRecordingWriterCounters, SoundLeftFromABurstMovesOnWithTheNextSampleOfAnyKind) {
    struct BurstCase {
        const char* kind;
        Step next;
    };
    // The first row uses an idle frame, which is not written itself and must still set the waiting
    // sound moving. The last two rows go across the files: sound for the movie frees the
    // microphone's backlog and the other way round.
    const BurstCase cases[] = {
        {"microphone", {"screen", 2000, true}},
        {"microphone", {"screen", 2000}},
        {"microphone", {"audio", 2000}},
        {"audio", {"microphone", 2000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " then " + c.next.kind + (c.next.idle ? " (idle)" : ""));
        Fixture f;
        // Computer sound goes into the movie, microphone sound into its own file.
        auto& file = std::string(c.kind) == "audio" ? f.files.movie : f.files.mic;
        // Fixes time zero before the burst, for whichever file is under test.
        f.run({{"screen", 0}});
        file->audioReady = false;
        std::vector<Step> burst;
        // 200 blocks of 10 ms make the two seconds. That is below the limit of 600, so nothing may
        // be lost to overflow.
        for (int i = 0; i < 200; ++i) burst.push_back({c.kind, i * 10});
        f.run(burst);
        EXPECT_TRUE(file->audio.empty());
        file->audioReady = true;  // the encoder took what it held
        f.run({c.next});
        const auto counters = f.writer->counters();
        EXPECT_EQ(counters.audioOverflowDrops, 0);
        // at() throws for a missing key; going through count() makes a burst that was not written
        // show up as 0 in the failed comparison.
        EXPECT_EQ(counters.written.count(c.kind) ? counters.written.at(c.kind) : 0, 200);
        // Must stop the test if too few blocks came through, because element 199 is read below.
        ASSERT_EQ(file->audio.size(), std::string(c.kind) == std::string(c.next.kind) ? 201u : 200u);
        EXPECT_EQ(file->audio.front().timeNs, 0);
        EXPECT_EQ(file->audio[199].timeNs, 1990 * kMs);
    }
}

// Once finish() has been called, a sample raises afterFinishDrops alone; the arrived counts stay
// at what came before. All kinds share this one number.
TEST(ScreenRecordingWriterCounters, SamplesAfterFinishingBeganAreOnlyCounted) {
    Fixture f;
    f.run({{"screen", 0}, {"audio", 10}});
    f.writer->finish(std::nullopt);
    f.run({{"screen", 100}, {"audio", 100}, {"microphone", 100}});
    const auto counters = f.writer->counters();
    EXPECT_EQ(counters.afterFinishDrops, 3);
    EXPECT_EQ(counters.arrived, (Counts{{"screen", 1}, {"audio", 1}}));
}

// The writer learns of a failed file when it next tries to write. The picture at 33 ms is
// therefore still counted as arrived and moves the end to 33 before it is refused. From then on
// the samples at 66 and 70 ms leave no trace in the counters.
TEST(ScreenRecordingWriterCounters, AfterTheMovieFailedSamplesAreNeitherCountedNorWritten) {
    Fixture f;
    f.run({{"screen", 0}});
    f.files.movie->failWith(EIO, "Input/output error");
    f.run({{"screen", 33}});  // refused: the failure is noticed here
    ASSERT_TRUE(f.writer->failure());
    EXPECT_EQ(*f.writer->failure(), Writer::WriterError::failed("Input/output error"));
    f.run({{"screen", 66}, {"audio", 70}});
    const auto counters = f.writer->counters();
    EXPECT_EQ(counters.arrived, (Counts{{"screen", 2}}));
    EXPECT_EQ(counters.written, (Counts{{"screen", 1}}));
    EXPECT_EQ(f.writer->observedEndNs(), 33 * kMs);
}

// A refused write alone is no failure; the file's own state decides. The picture at 33 ms is lost,
// and the one at 66 ms is written as usual.
TEST(ScreenRecordingWriterCounters, ARefusalOfAFileThatHasNotFailedChangesNothing) {
    Fixture f;
    f.run({{"screen", 0}});
    f.files.movie->videoMarkedFinished = true;  // refuses, but the file is still writing
    f.run({{"screen", 33}});
    EXPECT_FALSE(f.writer->failure());
    f.files.movie->videoMarkedFinished = false;
    f.run({{"screen", 66}});
    EXPECT_EQ(f.writer->counters().written, (Counts{{"screen", 2}}));
}

// Only ENOSPC becomes the disk-full error. Every other code in the table keeps the output's own
// description, and so does code 0, where there is no errno to go by.
TEST(ScreenRecordingWriterCounters, FailuresOfTheMovieByErrno) {
    struct Case {
        int code;
        std::string description;
        std::optional<Writer::WriterError> expected;
    };
    const std::vector<Case> cases = {
        {ENOSPC, "No space left on device", Writer::WriterError::diskFull()},
        // A quota or a file-size limit is no full disk: the system's own words say which.
        {EDQUOT, "Disk quota exceeded", Writer::WriterError::failed("Disk quota exceeded")},
        {EFBIG, "File too large", Writer::WriterError::failed("File too large")},
        {EIO, "Input/output error", Writer::WriterError::failed("Input/output error")},
        {0, "Invalid data found when processing input", Writer::WriterError::failed("Invalid data found when processing input")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        Fixture f;
        // Set before the first sample, so the very first append runs into it.
        f.files.movie->failWith(c.code, c.description);
        f.run({{"screen", 0}});
        EXPECT_EQ(f.writer->failure(), c.expected);
    }
    // With a failed status but no error given, the writer has to supply a text of its own.
    Fixture silent;
    silent.files.movie->status = RecordingOutputStatus::failed;  // failed without a word
    silent.run({{"screen", 0}});
    EXPECT_EQ(silent.writer->failure(), Writer::WriterError::failed("writer failed"));
}

// The function passed to description() is applied to the fixed disk-full text only. The text of a
// failed error comes from outside and is returned as it is, so "boom" does not become "x".
// Equality takes in the kind too: a failed error with the same words as the disk-full one is still
// a different error.
TEST(ScreenRecordingWriterCounters, WriterErrorTexts) {
    EXPECT_EQ(Writer::WriterError::diskFull().description(), "The disk ran out of space while recording.");
    EXPECT_EQ(Writer::WriterError::diskFull().description([](const std::string& s) { return "«" + s + "»"; }),
              "«The disk ran out of space while recording.»");
    EXPECT_EQ(Writer::WriterError::failed("boom").description([](const std::string&) { return "x"; }), "boom");
    EXPECT_NE(Writer::WriterError::failed("a"), Writer::WriterError::failed("b"));
    EXPECT_NE(Writer::WriterError::failed(Writer::WriterError::kDiskFullText), Writer::WriterError::diskFull());
}

// A real folder is needed, because the test checks that the microphone file disappears from disk.
// The process ID in its name keeps test processes running at the same time apart.
TEST(ScreenRecordingWriterCounters, AFailedMicrophoneIsGivenUpAloneAndItsFileRemoved) {
    const auto folder = std::filesystem::temp_directory_path() / ("writer-mic-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto micFile = folder / "movie-Mic.m4a";
    ScriptedFiles files;
    Writer writer(folder / "movie.mov", micFile, 30, true, 640, 480, files.environment());
    writer.start();
    writer.append(soundSample(kBase, sine(1000, 48000, 1, 0, 480)), "microphone", false);
    // Written by the test itself so that there is a file to remove; the sound goes to a scripted
    // output.
    std::ofstream(micFile) << "encoded sound";
    // Leaves the second block waiting in the queue. The third append then meets the failed file
    // with sound still pending, and neither block may count as written.
    files.mic->audioReady = false;
    writer.append(soundSample(kBase + 10 * kMs, sine(1000, 48000, 1, 480, 480)), "microphone", false);
    files.mic->audioReady = true;
    files.mic->failWith(EIO, "Input/output error");
    writer.append(soundSample(kBase + 20 * kMs, sine(1000, 48000, 1, 960, 480)), "microphone", false);
    EXPECT_EQ(writer.microphoneFailure(), "Input/output error");
    EXPECT_FALSE(writer.failure());
    EXPECT_TRUE(files.mic->cancelled);
    EXPECT_FALSE(std::filesystem::exists(micFile));
    // Later microphone sound arrives and goes nowhere; the movie goes on.
    writer.append(soundSample(kBase + 30 * kMs, sine(1000, 48000, 1, 1440, 480)), "microphone", false);
    writer.append(screenSample(kBase + 30 * kMs, movingPicture(16, 16, 1)), "screen", false);
    const auto counters = writer.counters();
    // All four blocks arrived, the last of them after the file was given up, but only the first
    // was written. This differs from a failed movie, after which nothing is counted.
    EXPECT_EQ(counters.arrived.at("microphone"), 4);
    EXPECT_EQ(counters.written.at("microphone"), 1);
    EXPECT_EQ(counters.written.at("screen"), 1);
    std::filesystem::remove_all(folder);
}

// Trouble with the microphone file throws neither from the constructor nor from start(); it is
// only reported through microphoneFailure().
TEST(ScreenRecordingWriterCounters, MicrophoneFilesThatCannotBeMadeOrStarted) {
    {
        ScriptedFiles files;
        files.micCreationFails = true;
        Writer writer("/nonexistent/a.mov", std::filesystem::path("/nonexistent/a-Mic.m4a"), 24, false, 100, 100,
                      files.environment());
        // Known as soon as the writer is constructed, before start().
        EXPECT_EQ(writer.microphoneFailure(), "microphone writer could not be created");
    }
    {
        ScriptedFiles files;
        files.mic->refusesStart = true;
        files.mic->error = RecordingOutputError{EACCES, "Permission denied"};
        Writer writer("/nonexistent/a.mov", std::filesystem::path("/nonexistent/a-Mic.m4a"), 24, false, 100, 100,
                      files.environment());
        writer.start();
        // The output's own error text is passed on when it gives one.
        EXPECT_EQ(writer.microphoneFailure(), "Permission denied");
    }
    {
        ScriptedFiles files;
        Writer writer("/nonexistent/a.mov", std::nullopt, 60, false, 100, 100, files.environment());
        writer.start();
        EXPECT_FALSE(writer.microphoneFailure());
        EXPECT_FALSE(files.mic->settings.audio);  // no microphone file was asked for
    }
}

// A frame rate of 25, a width that is not a number and a height of 1e9 are refused when the writer
// is made; 24, 30 and 60 are accepted elsewhere in these tests. A movie file that refuses to start
// shows only in start(), which throws, unlike a microphone file in the same state.
TEST(ScreenRecordingWriterCounters, CreationAndStartRefusals) {
    ScriptedFiles files;
    EXPECT_THROW(Writer("/nonexistent/a.mov", std::nullopt, 25, false, 100, 100, files.environment()),
                 Writer::WriterError);
    EXPECT_THROW(Writer("/nonexistent/a.mov", std::nullopt, 30, false, std::nan(""), 100, files.environment()),
                 Writer::WriterError);
    EXPECT_THROW(Writer("/nonexistent/a.mov", std::nullopt, 30, false, 100, 1e9, files.environment()),
                 Writer::WriterError);
    files.movie->refusesStart = true;
    // 101.7 is cut to 101 and then to the even 100; 57.2 becomes 57 and then 56. Neither is
    // rounded up.
    Writer writer("/nonexistent/a.mov", std::nullopt, 30, false, 101.7, 57.2, files.environment());
    // The capture size is cut to whole, even pixels.
    EXPECT_EQ(files.movie->settings.video->width, 100);
    EXPECT_EQ(files.movie->settings.video->height, 56);
    try {
        writer.start();
        ADD_FAILURE() << "start() did not throw";
    } catch (const Writer::WriterError& e) {
        EXPECT_EQ(e.kind(), Writer::WriterError::Kind::failed);
        EXPECT_EQ(e.description(), "the file could not be made");
    }
}

// The settings are handed to the outputs when the writer is constructed, so they can be checked
// without start().
TEST(ScreenRecordingWriterCounters, OutputSettingsOfBothFiles) {
    ScriptedFiles files;
    Writer writer("/nonexistent/a.mov", std::filesystem::path("/nonexistent/a-Mic.m4a"), 60, true, 1920, 1080,
                  files.environment());
    const auto& movie = files.movie->settings;
    EXPECT_EQ(movie.container, RecordingOutputSettings::Container::movie);
    ASSERT_TRUE(movie.video);
    EXPECT_EQ(movie.video->frameRate, 60);
    ASSERT_TRUE(movie.audio);
    EXPECT_EQ(movie.audio->channels, 2);
    EXPECT_EQ(movie.audio->bitRate, 192000);
    const auto& mic = files.mic->settings;
    EXPECT_EQ(mic.container, RecordingOutputSettings::Container::m4a);
    // The microphone file holds sound only.
    EXPECT_FALSE(mic.video);
    ASSERT_TRUE(mic.audio);
    EXPECT_EQ(mic.audio->channels, 1);
    EXPECT_EQ(mic.audio->bitRate, 128000);
}

// cancel() has to cancel both outputs and also delete both files. The test puts the files on disk
// itself, after start(), so that their absence afterwards proves the removal.
TEST(ScreenRecordingWriterCounters, CancelRemovesBothFiles) {
    const auto folder = std::filesystem::temp_directory_path() / ("writer-cancel-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ScriptedFiles files;
    Writer writer(folder / "m.mov", folder / "m-Mic.m4a", 30, true, 64, 64, files.environment());
    writer.start();
    std::ofstream(folder / "m.mov") << "movie";
    std::ofstream(folder / "m-Mic.m4a") << "mic";
    writer.cancel();
    EXPECT_TRUE(files.movie->cancelled);
    EXPECT_TRUE(files.mic->cancelled);
    EXPECT_FALSE(std::filesystem::exists(folder / "m.mov"));
    EXPECT_FALSE(std::filesystem::exists(folder / "m-Mic.m4a"));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace capturetest
