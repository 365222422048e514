/*
 * Tests beat analysis from the choice of range to the JSON report, and the object that runs and
 * remembers analyses. The range and report functions are checked on plain numbers. The object
 * answers through callbacks, so its tests pump the Qt event loop and count answers, started
 * decodes and stored entries. The callbacks write into locals of the test, so each test waits for
 * its last answer before it reads them.
 */
#include "Tavlen/ai/audio/AIBeats.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "platform/system/tests/JudgeRequirement.h"

#include "Tavlen/tests/ai/AIBridgeTestSupport.h"

#include <QCoreApplication>

#include <unistd.h>

#include <gtest/gtest.h>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using mcpkit::JSONValue;

QCoreApplication& beatLoop() { return tavlen::testing::eventLoop(); }

// Gives up after 60 s without reporting it, so callers have to check the result afterwards.
template <class Ready>
void spinBeats(Ready ready) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ready() && std::chrono::steady_clock::now() < limit) QCoreApplication::processEvents();
}

TEST(AIBeats, AnalysedRangeSharesTheWholeSongUpToFifteenMinutes) {
    struct Case {
        double duration, from, to, a, b;
    };
    // Up to 900 s the whole file is analysed whatever part was asked for, so every request for a
    // song gives the same range. Longer files get only the part asked for, cut to 900 s from its
    // start: 100 to 1100 becomes 100 to 1000.
    for (const Case& c : std::vector<Case>{{180, 30, 60, 0, 180},
                                           {180, 100, 150, 0, 180},
                                           {1200, 1000, 1100, 1000, 1100},
                                           {1200, 100, 1100, 100, 1000},
                                           {1200, 0, 900, 0, 900},
                                           {50, 0, 50, 0, 50}}) {
        const auto [a, b] = AIBeats::analysedRange(c.duration, c.from, c.to);
        EXPECT_EQ(a, c.a) << c.duration << " " << c.from << " " << c.to;
        EXPECT_EQ(b, c.b) << c.duration << " " << c.from << " " << c.to;
    }
    EXPECT_EQ(AIBeats::mostSeconds, 900);
}

TEST(AIBeats, ReportKeepsTheWindowAndRoundsTimesAndTempo) {
    AIBeats::Analysis analysis;
    analysis.bpm = 119.96;
    // 9.9995 lies half a millisecond before the window but is kept and reported as 10. The end is
    // exclusive, so 20 is dropped.
    analysis.beats = {9.9995, 12.345, 20};
    analysis.downbeats = {12.345};
    // 0.3 is the lowest confidence that gets no warning; 0.29 below brings the note.
    analysis.confidence = 0.3;
    auto report = AIBeats::report(analysis, 10, 20, 1);
    EXPECT_EQ(report.at("tempo_bpm").doubleValue(), 120);
    const auto* beats = report.at("beats").arrayValue();
    ASSERT_EQ(beats->size(), 2U);  // the beat at exactly `to` is left out
    EXPECT_DOUBLE_EQ(*(*beats)[0].doubleValue(), 10);
    EXPECT_DOUBLE_EQ(*(*beats)[1].doubleValue(), 12.35);
    EXPECT_FALSE(report.count("beat_note"));
    analysis.confidence = 0.29;
    // The speed scales the tempo: 119.96 * 1.5 = 179.94, reported as 179.9. The window is tested
    // on file times and the mapping comes after it, or 112.345 would fall outside 10 to 20.
    report = AIBeats::report(analysis, 10, 20, 1.5, [](double t) { return t + 100; });
    EXPECT_EQ(report.at("tempo_bpm").doubleValue(), 179.9);
    EXPECT_DOUBLE_EQ(*(*report.at("downbeats").arrayValue())[0].doubleValue(), 112.35);
    EXPECT_EQ(*report.at("beat_note").stringValue(),
              "The beat is weak or uneven here; cuts on these beats may not feel on time.");
    // Without an analysis "beats" holds a sentence instead of a list, so a reader of the report
    // must check its type.
    const auto none = AIBeats::report(std::nullopt, 0, 10, 1);
    EXPECT_EQ(*none.at("beats").stringValue(), "none: no clear beat in this sound");
}

fs::path beatTone(const std::string& name, int seconds) {
    return mediatest::cachedMedia(name, {"-f", "lavfi", "-i", "sine=f=220:r=22050:d=" + std::to_string(seconds)});
}

TEST(AIBeats, RequestsInFlightEachDecodeAndLaterOnesComeFromTheCache) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    beatLoop();
    AIBeats beats;
    const fs::path file = beatTone("beats-merge.wav", 4);
    int answered = 0;
    // All three requests are made before any event is processed, so none finds a stored result and
    // each decodes. They share file and range, which leaves one entry.
    for (int i = 0; i < 3; ++i)
        beats.analysis(file, 0, 4, [&](AIBeats::Outcome outcome) {
            // A plain tone has no beat, yet that is a valid answer and not an error: the optional
            // inside the outcome may be empty.
            EXPECT_TRUE(std::holds_alternative<std::optional<AIBeats::Analysis>>(outcome));
            ++answered;
        });
    spinBeats([&] { return answered == 3; });
    EXPECT_EQ(answered, 3);
    EXPECT_EQ(beats.decodesStarted(), 3);
    EXPECT_EQ(beats.entryCount(), 1U);
    // A range that ends inside the file is served from the same entry.
    beats.analysis(file, 1, 2, [&](AIBeats::Outcome) { ++answered; });
    spinBeats([&] { return answered == 4; });
    EXPECT_EQ(beats.decodesStarted(), 3);
}

// Every reading stays for the run, however many files were analysed after it: the first of
// forty is answered again without a decode.
TEST(AIBeats, EveryReadingIsKeptForTheRun) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    beatLoop();
    AIBeats beats;
    const fs::path tone = beatTone("beats-a.wav", 3);
    // The process ID keeps test runs going on at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("orvik-beats-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::vector<fs::path> files;
    for (int i = 0; i < 40; ++i) {
        files.push_back(folder / ("song-" + std::to_string(i) + ".wav"));
        // The copies have equal content but different paths, and each must get its own entry.
        // Overwriting copes with files left by an earlier run that used the same folder.
        fs::copy_file(tone, files.back(), fs::copy_options::overwrite_existing);
    }
    int answered = 0;
    for (const fs::path& f : files) beats.analysis(f, 0, 3, [&](AIBeats::Outcome) { ++answered; });
    spinBeats([&] { return answered == int(files.size()); });
    EXPECT_EQ(beats.entryCount(), files.size());
    EXPECT_EQ(beats.decodesStarted(), int(files.size()));
    // Asks for the oldest entry. A store that dropped old readings would decode a 41st time.
    beats.analysis(files[0], 0, 3, [&](AIBeats::Outcome) { ++answered; });
    spinBeats([&] { return answered == int(files.size()) + 1; });
    EXPECT_EQ(beats.decodesStarted(), int(files.size()));
    // Removed only after the last answer, since the decodes read these files.
    fs::remove_all(folder);
}

TEST(AIBeats, FileWithoutSoundIsRefusedByName) {
    beatLoop();
    AIBeats beats;
    std::optional<AIBeats::Outcome> outcome;
    // A file without sound is refused through the callback, not by a throw, and the message gives
    // the file name without its folder.
    beats.analysis(mediatest::fixtures().h264Odd, 0, 1, [&](AIBeats::Outcome o) { outcome = std::move(o); });
    spinBeats([&] { return outcome.has_value(); });
    // The optional is tested first because the wait may have run out with no answer.
    ASSERT_TRUE(outcome && std::holds_alternative<AIToolError>(*outcome));
    EXPECT_EQ(std::get<AIToolError>(*outcome).message(),
              mediatest::fixtures().h264Odd.filename().string() + " has no sound to find beats in.");
}

}  // namespace
}  // namespace tavlen
