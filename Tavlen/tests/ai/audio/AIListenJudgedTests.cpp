// Levels, silences and beats of made-up sound, judged against ffmpeg's own measurements and aubio.
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/audio/AIBeats.h"
#include "Tavlen/ai/audio/AIListenAudioWindow.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/system/tests/JudgeRequirement.h"

#include "Tavlen/tests/ai/AIBridgeTestSupport.h"

#include <QCoreApplication>

#include "Tavlen/tests/ai/audio/JudgedNumber.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using mcpkit::JSONValue;

QCoreApplication& listenLoop() { return tavlen::testing::eventLoop(); }

// Gives up quietly after 60 s, so the caller must still assert that the answer came. The limit is
// longer than the 40 s of `listenSoon`, which lets a time-out answer arrive first.
template <class Ready>
void spinListen(Ready ready) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ready() && std::chrono::steady_clock::now() < limit) QCoreApplication::processEvents();
}

// Grid-aligned edges (multiples of 2048 frames at 48 kHz): tone, silence from 0.98133 to
// 2.00533 s, tone again, 3 s in all.
fs::path listenGapFile() {
    // Float samples keep the tone free of 16-bit rounding, and the gap of 1.024 s is well over the
    // 0.5 s minimum that the tests ask for.
    return mediatest::cachedMedia(
        "listen-tone-gap.wav",
        {"-f", "lavfi", "-i",
         "aevalsrc=exprs='if(between(t,47104/48000,96256/48000),0,0.5*sin(2*PI*440*t))':s=48000:d=3", "-c:a",
         "pcm_f32le"});
}

// ffmpeg's `sine` source has an amplitude of 1/8, halved here to 1/16. The peak is then about -24
// dBFS and the RMS level about -27, far above the -45 dB silence threshold.
fs::path listenToneFile() {
    return mediatest::cachedMedia("listen-tone.wav", {"-f", "lavfi", "-i", "sine=f=440:r=48000:d=2", "-af",
                                                      "volume=0.5", "-c:a", "pcm_f32le"});
}

// The static local makes the file once per process, and the process id in both names keeps test
// processes running side by side from writing over each other.
fs::path listenClickFile() {
    // sox: a 120 bpm click (a 10 ms burst every 0.5 s) over 20 s.
    static const fs::path path = [] {
        const fs::path out = fs::temp_directory_path() / ("listen-click-" + std::to_string(::getpid()) + ".wav");
        const fs::path click = out.parent_path() / ("listen-click-one-" + std::to_string(::getpid()) + ".wav");
        // The burst of 0.01 s and the padding of 0.49 s make one 0.5 s beat. Forty of them joined
        // end to end give 20 s at 120 bpm.
        mediatest::runTool({"sox", "-n", "-r", "44100", "-c", "1", click.string(), "synth", "0.01", "sine", "1000",
                            "pad", "0", "0.49"});
        std::vector<std::string> args{"sox"};
        for (int i = 0; i < 40; ++i) args.push_back(click.string());
        // sox joins its input files in order and takes the last name as the output, so this one
        // must be added after the clicks.
        args.push_back(out.string());
        mediatest::runTool(args);
        return out;
    }();
    return path;
}


AIListenAudioWindow::Deadline listenSoon() { return std::chrono::steady_clock::now() + std::chrono::seconds(40); }

TEST(AIListenJudged, ToneLevelAndPeakAgreeWithAstatsAndVolumedetect) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    const fs::path file = listenToneFile();
    const auto reading = AIListenAudioWindow::read(file, std::nullopt, std::nullopt, listenSoon());
    // The last two arguments are the silence threshold in dB and the shortest silence to report in
    // seconds, the same pair that the next test hands to silencedetect as `n` and `d`.
    const auto report = AIAudioLevels::report(reading.levelWindows(), -45, 0.5);
    const auto stats = mediatest::runTool({"ffmpeg", "-nostats", "-i", file.string(), "-af", "astats,volumedetect",
                                           "-f", "null", "-"},
                                          true);
    // astats prints each channel before the overall section, so the pattern first moves to
    // "Overall". `[\s\S]` is needed because a dot does not match across line ends.
    const double rms = testing::judgedNumber(stats.out, R"(Overall[\s\S]*?RMS level dB: (-?[0-9.]+))");
    const double peak = testing::judgedNumber(stats.out, R"(max_volume: (-?[0-9.]+) dB)");
    ASSERT_TRUE(std::isfinite(rms)) << stats.out;
    ASSERT_TRUE(report.levelDB);
    EXPECT_NEAR(*report.levelDB, rms, 0.5);
    EXPECT_NEAR(report.peakDB, peak, 0.5);
    EXPECT_TRUE(report.silences.empty());
}

TEST(AIListenJudged, SilencesAgreeWithSilencedetect) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    const fs::path file = listenGapFile();
    const auto reading = AIListenAudioWindow::read(file, std::nullopt, std::nullopt, listenSoon());
    const auto report = AIAudioLevels::report(reading.levelWindows(), -45, 0.5);
    // The judge gets the same -45 dB and 0.5 s as the report above; with other values the two
    // could disagree without either being wrong.
    const auto judged = mediatest::runTool(
        {"ffmpeg", "-nostats", "-i", file.string(), "-af", "silencedetect=n=-45dB:d=0.5", "-f", "null", "-"}, true);
    const double start = testing::judgedNumber(judged.out, R"(silence_start: (-?[0-9.]+))");
    const double end = testing::judgedNumber(judged.out, R"(silence_end: (-?[0-9.]+))");
    ASSERT_EQ(report.silences.size(), 1U) << judged.out;
    EXPECT_NEAR(report.silences[0].start, start, 0.02);
    EXPECT_NEAR(report.silences[0].end, end, 0.02);
}

// A range that reaches outside the file is cut to it: -1 becomes 0 and 99 becomes 3. Only a range
// that is empty after that is refused.
TEST(AIListenJudged, BoundedRangeIsClampedAndRefusedWhenEmpty) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    const fs::path file = listenGapFile();
    const auto part = AIListenAudioWindow::read(file, -1.0, 1.5, listenSoon());
    EXPECT_EQ(part.from, 0);
    EXPECT_EQ(part.to, 1.5);
    // The tolerance is two frames at 48 kHz, about 0.04 ms.
    EXPECT_NEAR(part.peaks.duration(), 1.5, 2.0 / 48000);
    const auto tail = AIListenAudioWindow::read(file, 2.5, 99.0, listenSoon());
    EXPECT_NEAR(tail.to, 3, 1e-3);
    EXPECT_NEAR(tail.levelWindows().front().start, 2.5, 1e-3);
    try {
        AIListenAudioWindow::read(file, 2.0, 1.0, listenSoon());
        FAIL();
    } catch (const AIToolError& e) {
        EXPECT_EQ(e.message(), "source_out must be after source_in, within the file's 3.00 s duration.");
    }
    try {
        // The range itself is valid here, so the deadline one second in the past is the only cause
        // for refusal.
        AIListenAudioWindow::read(file, 0.0, 1.0, std::chrono::steady_clock::now() - std::chrono::seconds(1));
        FAIL();
    } catch (const AIToolError& e) {
        EXPECT_EQ(e.message(),
                  "Listening to this source range timed out; no partial audio report was returned. Try a shorter range.");
    }
    try {
        AIListenAudioWindow::read(mediatest::fixtures().h264Odd, 0.0, 1.0, listenSoon());
        FAIL();
    } catch (const AIToolError& e) {
        EXPECT_EQ(e.message(), mediatest::fixtures().h264Odd.filename().string() + " has no sound Orvik can read.");
    }
}

// The range is the file's, whatever its sound holds: it is checked before the sound is looked
// for, and sound that ends before the range does is no complete reading.
TEST(AIListenJudged, ARangeIsMeasuredAgainstTheWholeFile) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    const fs::path silent = mediatest::cachedMedia(
        "listen-picture-only.mp4",
        {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=24:duration=3", "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    // With no `-shortest`, the file runs as long as its longer stream: 4 s of picture with sound
    // for only the first 2.5 s.
    const fs::path shortSound = mediatest::cachedMedia(
        "listen-short-sound.mkv", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=24:duration=4", "-f", "lavfi",
                                   "-i", "sine=f=440:r=48000:d=2.5", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                                   "-c:a", "pcm_f32le"});
    const std::string incomplete =
        "This source range has incomplete audio coverage; no complete audio report was returned.";
    // The order of checks shows in the cases. The reversed range on the silent file gets the range
    // message, not the one about missing sound. A missing end means the end of the file, so 2.0
    // onwards runs to 4 s and passes the end of the sound at 2.5 s, just as 1.0 to 3.0 does.
    struct Case {
        fs::path file;
        std::optional<double> from, to;
        std::string refusal;
    } cases[] = {
        {silent, 2.0, 1.0, "source_out must be after source_in, within the file's 3.00 s duration."},
        {silent, 0.0, 1.0, "listen-picture-only.mp4 has no sound Orvik can read."},
        {shortSound, 5.0, std::nullopt, "source_out must be after source_in, within the file's 4.00 s duration."},
        {shortSound, 1.0, 3.0, incomplete},
        {shortSound, 2.0, std::nullopt, incomplete},
    };
    for (const Case& c : cases) {
        try {
            AIListenAudioWindow::read(c.file, c.from, c.to, listenSoon());
            // A case that is wrongly read is recorded without leaving the loop, so the remaining
            // cases still run.
            ADD_FAILURE() << c.file << " was read";
        } catch (const AIToolError& e) {
            EXPECT_EQ(e.message(), c.refusal) << c.file;
        }
    }
    // The same file reads normally when the range ends before 2.5 s, so the refusals above come
    // from the range and not from the file.
    const auto heard = AIListenAudioWindow::read(shortSound, 1.0, 2.0, listenSoon());
    EXPECT_NEAR(heard.peaks.duration(), 1.0, 2.0 / 48000);
}

TEST(AIListenJudged, WholeFileListenAnswersFromTheWaveformStore) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    listenLoop();
    std::optional<AIListenAudioWindow::Outcome> outcome;
    // An empty argument object sets no source range, so the whole 3 s file is listened to. The
    // answer comes through the callback while `spinListen` turns the event loop.
    AIListenAudioWindow::listen(listenGapFile(), AIToolArguments{JSONValue(JSONValue::Object{})}, "gap.wav", false,
                                listenSoon(), -45, 0.5, [&](AIListenAudioWindow::Outcome o) { outcome = std::move(o); });
    spinListen([&] { return outcome.has_value(); });
    ASSERT_TRUE(outcome);
    ASSERT_TRUE(std::holds_alternative<JSONValue::Object>(*outcome));
    const auto& object = std::get<JSONValue::Object>(*outcome);
    EXPECT_EQ(*object.at("listened_to").stringValue(), "gap.wav");
    EXPECT_NEAR(*object.at("to").doubleValue(), 3, 0.001);
    const auto* silences = object.at("silences").arrayValue();
    ASSERT_EQ(silences->size(), 1U);
    // Each silence is an array whose first element is its start. The gap begins at 47104/48000 =
    // 0.98133 s, within 1 ms of the 0.981 expected.
    EXPECT_NEAR(*(*(*silences)[0].arrayValue())[0].doubleValue(), 0.981, 0.001);
    EXPECT_TRUE(object.count("curve"));
    EXPECT_FALSE(object.count("note"));
}

// Tempo alone would not show beats that are evenly spaced but shifted, so the test also compares
// phase, the place of a beat within its half second.
TEST(AIListenJudged, ClickTrackBeatsLieEveryHalfSecondAndAgreeWithAubio) {
    ORVIK_REQUIRE_TOOL("sox");
    ORVIK_REQUIRE_TOOL("aubio");
    const fs::path file = listenClickFile();
    const auto outcome = AIBeats::decodeAndTrack(file, 0, 20);
    ASSERT_TRUE(std::holds_alternative<std::optional<AIBeats::Analysis>>(outcome));
    const auto& analysis = std::get<std::optional<AIBeats::Analysis>>(outcome);
    ASSERT_TRUE(analysis);
    EXPECT_NEAR(analysis->bpm, 120, 1);
    ASSERT_GT(analysis->beats.size(), 30U);
    // The half-second grid through the median phase: nearly every beat lies within 10 ms of it.
    auto phaseOf = [](double t) { return std::fmod(t, 0.5); };
    std::vector<double> phases;
    for (double t : analysis->beats) phases.push_back(phaseOf(t));
    // Only the middle element has to be in its sorted place for the median, so a full sort is not
    // needed. The median keeps a few stray beats from moving the grid.
    std::nth_element(phases.begin(), phases.begin() + static_cast<std::ptrdiff_t>(phases.size() / 2), phases.end());
    const double phaseOurs = phases[phases.size() / 2];
    // Phases wrap at 0.5 s, so the distance is taken the shorter way round: 0.499 and 0.001 are
    // 0.002 apart, not 0.498.
    auto offGrid = [](double a, double b) {
        const double d = std::fabs(a - b);
        return std::min(d, 0.5 - d);
    };
    std::size_t onGrid = 0;
    for (double t : analysis->beats) onGrid += offGrid(phaseOf(t), phaseOurs) <= 0.01 ? 1 : 0;
    // Asks for at least nine beats in ten in whole numbers, without division: of 40 beats, 36 must
    // be on the grid.
    EXPECT_GE(onGrid * 10, analysis->beats.size() * 9) << onGrid << " of " << analysis->beats.size();
    // aubio's beats (it reports only some of the clicks) sit on the same grid.
    const auto aubio = mediatest::runTool({"aubio", "beat", file.string()});
    std::vector<double> theirs;
    std::istringstream in(aubio.out);
    // The classic locale makes the point the decimal sign whatever the global locale is; otherwise
    // a time such as 0.512 could be split when read.
    in.imbue(std::locale::classic());
    for (double t; in >> t;) theirs.push_back(t);
    ASSERT_GE(theirs.size(), 5U) << aubio.out;
    // aubio's phase is taken from its last beat alone, and the 25 ms allowed below is wider than
    // the 10 ms asked of our own beats.
    const double phaseTheirs = phaseOf(theirs.back());
    const double phaseGap = offGrid(phaseOurs, phaseTheirs);
    EXPECT_LT(phaseGap, 0.025) << "ours " << phaseOurs << " aubio " << phaseTheirs;
}

}  // namespace
}  // namespace tavlen
