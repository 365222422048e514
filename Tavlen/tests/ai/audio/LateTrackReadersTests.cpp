// Tracks that start later than their file, read by every reader of samples and frames: each
// places them on the file's clock, as ffmpeg does (its ffprobe start times and its decode),
// and a range before the sound holds no samples.
#include "Tavlen/ai/audio/AIListenAudioWindow.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/export/audio/ExportAudioMixdown.h"
#include "Tavlen/tests/ai/AIBridgeTestSupport.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "core/media/FileURL.h"
#include "platform/media/AudioSampleReader.h"
#include "platform/media/VideoFrameReader.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QCoreApplication>

#include "Tavlen/tests/ai/audio/JudgedNumber.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <locale>
#include <regex>
#include <sstream>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using mcpkit::JSONValue;
using platform::media::AudioSampleReader;
using platform::media::VideoFrameReader;


// ffprobe's start time of the file's first stream of `kind` ("a" or "v").
double probedStart(const fs::path& file, const std::string& kind) {
    // The csv form prints the bare value, so the first number in the output is the start time. If
    // there is none the result is NaN, which fails every EXPECT_NEAR. The "file:" prefix keeps a
    // colon in the path from being taken for a protocol.
    const auto out = mediatest::runTool({"ffprobe", "-v", "error", "-select_streams", kind + ":0", "-show_entries",
                                         "stream=start_time", "-of", "csv=p=0", "file:" + file.string()});
    return testing::judgedNumber(out.out, "([0-9.]+)");
}

// The first frame ffmpeg decodes, on its clock (the file's start is 0).
double probedFirstFrame(const fs::path& file) {
    // The read interval ends after one packet, so the rest of the picture is not decoded just to
    // learn the first timestamp.
    const auto out = mediatest::runTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-read_intervals", "%+#1",
                                         "-show_entries", "frame=best_effort_timestamp_time", "-of", "csv=p=0",
                                         "file:" + file.string()});
    return testing::judgedNumber(out.out, "([0-9.]+)");
}

// 6 s of picture from 0, and a 440 Hz tone from 2.978 s to the end.
fs::path lateSound() {
    // -itsoffset applies to the input that follows it, so only the tone is shifted: 2.978 + 3.022
    // = 6 s, where the picture ends too. PCM has no encoder priming to blur the start.
    return mediatest::cachedMedia("late-sound.mov",
                                  {"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=6", "-itsoffset", "2.978", "-f",
                                   "lavfi", "-i", "sine=f=440:r=48000:d=3.022", "-map", "0:v", "-map", "1:a", "-c:v",
                                   "libx264", "-preset", "ultrafast", "-c:a", "pcm_s16le"});
}

// The same late tone as AAC in MP4: the file states its start through an edit list, priming
// included, and ffmpeg's decode places the first sample a little before 2.978 s.
fs::path lateAacSound() {
    // Picture and tone are generated as in lateSound; only the audio codec and the container
    // differ.
    return mediatest::cachedMedia("late-sound.mp4",
                                  {"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=6", "-itsoffset", "2.978", "-f",
                                   "lavfi", "-i", "sine=f=440:r=48000:d=3.022", "-map", "0:v", "-map", "1:a", "-c:v",
                                   "libx264", "-preset", "ultrafast", "-c:a", "aac"});
}

// ffmpeg's decode of the file's sound, placed on its clock (silence where the sound has not
// started yet), as mono floats at 48 kHz.
std::vector<float> ffmpegOnItsClock(const fs::path& file) {
    // first_pts=0 makes the resampler fill the time from 0 to the first sample with silence.
    // Without it the output would begin with the sound itself and its late start would be lost.
    const auto out = mediatest::runTool({"ffmpeg", "-v", "error", "-nostdin", "-i", "file:" + file.string(), "-map",
                                         "0:a:0", "-af",
                                         "aresample=48000:async=1:first_pts=0,aformat=sample_fmts=flt:channel_layouts=mono",
                                         "-f", "f32le", "-"});
    std::vector<float> samples(out.out.size() / sizeof(float));
    std::memcpy(samples.data(), out.out.data(), samples.size() * sizeof(float));
    return samples;
}

// Sound from 0 for 6 s, and a picture that starts about 1.5 s late.
fs::path latePicture() {
    // Here the offset stands before the picture's input, so the sound stays at 0. 1.5 + 4.5 = 6 s,
    // so both streams end together.
    return mediatest::cachedMedia("late-picture.mkv",
                                  {"-itsoffset", "1.5", "-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=4.5", "-f",
                                   "lavfi", "-i", "sine=f=440:r=48000:d=6", "-map", "0:v", "-map", "1:a", "-c:v",
                                   "libx264", "-preset", "ultrafast", "-c:a", "aac"});
}

// Reads from the reader's current position until read returns 0. A block may be filled only in
// part, so just the n samples delivered are appended.
std::vector<float> readAll(AudioSampleReader& reader) {
    std::vector<float> all, block(4096);
    while (std::size_t n = reader.read(block.data(), block.size())) all.insert(all.end(), block.begin(), block.begin() + n);
    return all;
}

// Index of the first sample that reaches 1e-4 in size, or the number of samples if none does. A
// sine begins at zero, so this can lie just after the track's true start.
std::size_t firstSound(const std::vector<float>& samples) {
    std::size_t i = 0;
    while (i < samples.size() && std::fabs(samples[i]) < 1e-4f) ++i;
    return i;
}

// Processes Qt events on this thread until the condition holds or 60 s have passed. It does not
// say which, so the caller must test the condition again. The limit lies above the 40 s deadline
// given to listen.
template <class Ready>
void spin(Ready ready) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ready() && std::chrono::steady_clock::now() < limit) QCoreApplication::processEvents();
}

// An empty string means that the range was read without a refusal. Only AIToolError is turned into
// text; other exceptions pass through to the test.
std::string refusalOf(const fs::path& file, double from, double to) {
    try {
        AIListenAudioWindow::read(file, from, to, std::chrono::steady_clock::now() + std::chrono::seconds(40));
    } catch (const AIToolError& e) {
        return e.what();
    }
    return "";
}

TEST(LateTrackReaders, EveryReaderPlacesALateTrackOnTheFilesClock) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    ORVIK_REQUIRE_TOOL("ffprobe");
    tavlen::testing::eventLoop();
    const fs::path sound = lateSound();
    const double soundStart = probedStart(sound, "a");
    ASSERT_NEAR(soundStart, 2.978, 0.01) << "the fixture's sound starts late";
    ASSERT_NEAR(probedStart(sound, "v"), 0, 0.001);
    // Each reader's block runs on its own: one reader's failure does not hide another's.

    for (const fs::path& file : {sound, lateAacSound()}) [&] {
        // A failed ASSERT returns from the enclosing function, which is this lambda, so the loop
        // still goes on to the other file.
        SCOPED_TRACE("the sample reader of " + file.filename().string() +
                     ": silence up to the sound, then the sound where ffmpeg places it");
        const double starts = probedStart(file, "a");
        ASSERT_GT(starts, 2.9) << "the fixture's sound starts late";
        // Both this reader and ffmpegOnItsClock deliver 48000 mono samples a second from the
        // file's start, so one index means the same moment in both, and index / 48000 is its time
        // in seconds.
        AudioSampleReader reader(file, {48000, 1, 1});
        EXPECT_NEAR(reader.duration(), 6, 0.01);
        const auto all = readAll(reader);
        const auto judged = ffmpegOnItsClock(file);
        EXPECT_NEAR(all.size() / 48000.0, judged.size() / 48000.0, 0.01);
        const std::size_t first = firstSound(all);
        EXPECT_NEAR(first / 48000.0, starts, 0.001);
        EXPECT_NEAR(static_cast<double>(first), static_cast<double>(firstSound(judged)), 2);
        double worst = 0;
        // The two lengths may differ by up to 0.01 s, or 480 samples, so only the part they share
        // is compared.
        for (std::size_t i = 0; i < std::min(all.size(), judged.size()); ++i)
            worst = std::max(worst, static_cast<double>(std::fabs(all[i] - judged[i])));
        EXPECT_LT(worst, 1e-3) << "sample for sample as ffmpeg decodes it";
        // The silence read ends where the track's first decoded sample lies (an AAC track's
        // first samples are its nearly silent priming).
        EXPECT_NEAR(reader.leadingSilence(), starts * 48000, 2);
        // After a seek into the sound it is read as from the start, sample for sample.
        reader.seek(4.0);
        // 0.1 s of sound. From 4.0 s it must equal the full read from index 4 × 48000 = 192000 on.
        std::vector<float> part(4800);
        ASSERT_EQ(reader.read(part.data(), part.size()), part.size());
        // The count starts anew with the seek: the lead found by the full read above no longer
        // shows, because 4.0 s lies after the sound's start.
        EXPECT_EQ(reader.leadingSilence(), 0);
        for (std::size_t i = 0; i < part.size(); i += 97) ASSERT_NEAR(part[i], all[192000 + i], 1e-4) << i;
        // Before the sound: silence up to it, and counted as such.
        reader.seek(1.0);
        // Three seconds from 1.0 s cross the start of the sound in a single read: with a start at
        // 2.978 s, 94944 samples of silence are followed by 49056 of sound. The full read holds
        // the same stretch from index 48000 on.
        std::vector<float> early(48000 * 3);
        ASSERT_EQ(reader.read(early.data(), early.size()), early.size());
        EXPECT_NEAR(reader.leadingSilence(), (starts - 1.0) * 48000, 2);
        double apart = 0;
        for (std::size_t i = 0; i < early.size(); ++i)
            apart = std::max(apart, static_cast<double>(std::fabs(early[i] - all[48000 + i])));
        EXPECT_LT(apart, 1e-3) << "the sound lies where it lies when read from the start";
    }();
    [&] {
        SCOPED_TRACE("the frame reader: a late picture's first frame where ffmpeg decodes it");
        const fs::path picture = latePicture();
        const double first = probedFirstFrame(picture);
        ASSERT_GT(first, 1.4) << "the fixture's picture starts late";
        VideoFrameReader reader(picture, {160, 120});
        // No frame has a negative time, so a time that was never written cannot pass the checks
        // below.
        double at = -1;
        EXPECT_FALSE(reader.frameAt(0.5, &at).isNull()) << "the first frame stands for the time before it";
        EXPECT_NEAR(at, first, 0.002);
        EXPECT_FALSE(reader.frameAt(3.0, &at).isNull());
        // At 25 frames a second a frame lasts 0.04 s, so the frame on show may have begun that
        // much earlier; 1 ms is added for rounding.
        EXPECT_NEAR(at, 3.0, 0.041);
        EXPECT_FALSE(reader.frameAt(5.9, &at).isNull()) << "the picture ends at 6 s of the file";
        EXPECT_NEAR(at, 5.9, 0.041);
        // Its sound starts at 0: nothing there is silence read in its place.
        AudioSampleReader sound0(picture, {48000, 1, 1});
        std::vector<float> head(4800);
        ASSERT_EQ(sound0.read(head.data(), head.size()), head.size());
        EXPECT_LE(sound0.leadingSilence(), 2);
    }();
    [&] {
        SCOPED_TRACE("listening to source ranges");
        // The first range ends before the sound at 2.978 s and holds no samples at all. The second
        // one holds sound but also the gap before it, and is refused with a different message, not
        // reported in part.
        EXPECT_EQ(refusalOf(sound, 0, 2.5), "No audio samples were found in the requested source range.");
        EXPECT_EQ(refusalOf(sound, 0, 6),
                  "This source range has discontinuous or missing audio coverage; no complete audio report was "
                  "returned.");
        // Declared outside the try so that it can be used after it. FAIL leaves the lambda, so the
        // reading is set whenever the report below is made.
        std::optional<AIListenAudioWindow::Reading> reading;
        try {
            reading = AIListenAudioWindow::read(sound, 3.1, 5.9, std::chrono::steady_clock::now() + std::chrono::seconds(40));
        } catch (const AIToolError& e) {
            FAIL() << "3.1 to 5.9 s lies within the sound: " << e.what();
        }
        const auto report = AIAudioLevels::report(reading->levelWindows(), -45, 0.5);
        // Run without "-v error", unlike the decode in ffmpegOnItsClock, because astats prints its
        // figures as info-level log lines.
        const auto stats = mediatest::runTool({"ffmpeg", "-nostats", "-i", "file:" + sound.string(), "-map", "0:a",
                                               "-af", "atrim=start=3.1:end=5.9,astats", "-f", "null", "-"},
                                              true);
        // astats lists each channel before the overall section, so the pattern first finds
        // "Overall" and then the nearest RMS level after it. [\s\S] is used because a dot does not
        // match line breaks.
        const double rms = testing::judgedNumber(stats.out, "Overall[\\s\\S]*?RMS level dB: (-?[0-9.]+)");
        ASSERT_TRUE(report.levelDB);
        EXPECT_NEAR(*report.levelDB, rms, 0.5);
    }();
    [&] {
        SCOPED_TRACE("the waveform, as listen hears the whole file");
        std::optional<AIListenAudioWindow::Outcome> outcome;
        // The result arrives through the callback, which writes to the local outcome, so events
        // are processed until it is set.
        AIListenAudioWindow::listen(sound, AIToolArguments{JSONValue(JSONValue::Object{})}, "late-sound.mov", false,
                                    std::chrono::steady_clock::now() + std::chrono::seconds(40), -45, 0.5,
                                    [&](AIListenAudioWindow::Outcome o) { outcome = std::move(o); });
        spin([&] { return outcome.has_value(); });
        ASSERT_TRUE(outcome && std::holds_alternative<JSONValue::Object>(*outcome));
        const auto& object = std::get<JSONValue::Object>(*outcome);
        EXPECT_NEAR(*object.at("to").doubleValue(), 6, 0.01);
        const auto* silences = object.at("silences").arrayValue();
        // The tone lasts to the end of the file, so the lead is the one silence expected. It is a
        // pair of start and end, here about 0 and 2.978.
        ASSERT_TRUE(silences && silences->size() == 1) << JSONValue(object).encodedString();
        EXPECT_NEAR(*(*(*silences)[0].arrayValue())[0].doubleValue(), 0, 0.001);
        EXPECT_NEAR(*(*(*silences)[0].arrayValue())[1].doubleValue(), soundStart, 0.05);
    }();
    [&] {
        SCOPED_TRACE("the export's mixdown, judged by silencedetect and astats");
        // The clip is described by hand, including that it has audio. It starts at 0 on the
        // timeline and covers all 6 s of the file, so a time in the mix equals a time on the
        // file's clock.
        TimelineState state;
        EditClip clip;
        clip.sourceURL = FileURL::fromPath(sound);
        clip.timelineStart = 0;
        clip.sourceDuration = 6;
        clip.info = MediaInfo{};
        clip.info.edit().displaySize = {320, 240};
        clip.info.edit().hasAudio = true;
        state.mainClips = std::vector<EditClip>{clip};
        const fs::path mix = mediatest::fixtures().folder / "late-sound-mix.f32";
        ASSERT_TRUE(ExportAudioMixdown::render(state, mix, 6, nullptr));
        // Raw floats carry no header, so the format, rate and channel count must be given, and
        // before -i, where they apply to the input.
        const std::vector<std::string> raw = {"-f", "f32le", "-ar", "48000", "-ac", "2", "-i", "file:" + mix.string()};
        auto judge = [&](const std::string& filters) {
            std::vector<std::string> argv = {"ffmpeg", "-nostats"};
            argv.insert(argv.end(), raw.begin(), raw.end());
            argv.insert(argv.end(), {"-af", filters, "-f", "null", "-"});
            return mediatest::runTool(argv, true).out;
        };
        // Reports stretches of at least 0.5 s below -50 dB. The patterns take the first one, which
        // has to run from 0 to the start of the sound.
        const std::string detect = judge("silencedetect=n=-50dB:d=0.5");
        EXPECT_NEAR(testing::judgedNumber(detect, "silence_start: (-?[0-9.]+)"), 0, 0.01);
        EXPECT_NEAR(testing::judgedNumber(detect, "silence_end: ([0-9.]+)"), soundStart, 0.01);
        const std::string tone = judge("atrim=start=3.1:end=5.9,astats");
        // A loose floor: it shows that the tone is present in the mix, not at what exact level.
        // Silence would give no number, and the NaN would fail the comparison.
        EXPECT_GT(testing::judgedNumber(tone, "Overall[\\s\\S]*?RMS level dB: (-?[0-9.]+)"), -30);
    }();
}

}  // namespace
}  // namespace tavlen
