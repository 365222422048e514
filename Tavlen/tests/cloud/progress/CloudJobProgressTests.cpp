/*
 * Pins how a cloud job's progress turns into JSON members, a status title and a clock label, and
 * how it moves from one phase to the next. Most tests are tables whose rows build a progress or a
 * phase, read it at a chosen elapsed time and compare the output. The time is passed in as an
 * argument, so no test waits or reads the real clock. The language test replaces a lookup shared
 * with the other tests and has to put it back.
 */
#include "Tavlen/cloud/progress/CloudJobProgress.h"
#include "model/project/Localized.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {
namespace {

using Clock = CloudJobProgress::Clock;
using mcpkit::JSONValue;
using std::chrono::milliseconds;

// Any fixed instant would do, because the expected values depend only on the time elapsed since
// it.
const Clock::time_point t0 = Clock::time_point(std::chrono::seconds(1'800'000'000));

// Negative seconds give a moment before t0, which is how the tables express a phase that begins in
// the future. The cast turns fractional seconds into the clock's own ticks.
Clock::time_point after(double seconds) {
    return t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

CloudJobProgress progress(CloudJobPhase phase, std::optional<double> typical = std::nullopt) {
    return {phase, t0, typical};
}

// The hint carries this separator at its front, so a text can append the hint as it is, and an
// empty hint leaves no stray dot behind.
const std::string dot = " \u00B7 ";

// The key set and numbers an AI tool reads, for one progress at one moment.
struct JsonCase {
    const char* name;
    CloudJobProgress progress;
    // Seconds from the phase's start to the moment of reading; -12 reads twelve seconds before the
    // phase begins.
    double elapsed;
    JSONValue::Object expected;
};

TEST(CloudJobProgress, JsonFieldsForEachPhase) {
    const std::vector<JsonCase> cases = {
        {"processing 59.9 s reports 60", progress(CloudJobPhase::processing()), 59.9,
         {{"phase", "processing"}, {"phase_seconds", 60}}},
        {"a phase begun in the future reports 0", progress(CloudJobPhase::processing()), -12,
         {{"phase", "processing"}, {"phase_seconds", 0}}},
        {"half a second rounds away from zero", progress(CloudJobPhase::preparing()), 2.5,
         {{"phase", "preparing"}, {"phase_seconds", 3}}},
        {"finishing has no transfer or queue", progress(CloudJobPhase::finishing(), 90.4), 1,
         {{"phase", "finishing"}, {"phase_seconds", 1}, {"typical_seconds", 90}}},
        {"typical seconds round to nearest", progress(CloudJobPhase::preparing(), 89.5), 0,
         {{"phase", "preparing"}, {"phase_seconds", 0}, {"typical_seconds", 90}}},
        {"upload 0.004 reports 0 percent", progress(CloudJobPhase::uploading(0.004)), 0,
         {{"phase", "uploading"}, {"phase_seconds", 0}, {"transfer_percent", 0}}},
        {"upload 0.995 reports 100 percent", progress(CloudJobPhase::uploading(0.995)), 0,
         {{"phase", "uploading"}, {"phase_seconds", 0}, {"transfer_percent", 100}}},
        {"a fraction above 1 is not clamped", progress(CloudJobPhase::downloading(1.5)), 0,
         {{"phase", "downloading"}, {"phase_seconds", 0}, {"transfer_percent", 150}}},
        {"upload without a fraction has no percent", progress(CloudJobPhase::uploading()), 0,
         {{"phase", "uploading"}, {"phase_seconds", 0}}},
        {"queued without a place has no position", progress(CloudJobPhase::queued()), 4,
         {{"phase", "queued"}, {"phase_seconds", 4}}},
        {"queued at 3 reports 3", progress(CloudJobPhase::queued(3), 120), 4,
         {{"phase", "queued"}, {"phase_seconds", 4}, {"queue_position", 3}, {"typical_seconds", 120}}},
        {"a non-finite fraction or typical duration is left out",
         progress(CloudJobPhase::downloading(std::numeric_limits<double>::quiet_NaN()),
                  std::numeric_limits<double>::infinity()),
         0, {{"phase", "downloading"}, {"phase_seconds", 0}}},
    };
    for (const JsonCase& c : cases) {
        const JSONValue::Object json = c.progress.jsonValue(after(c.elapsed));
        // Comparing the encoded text checks the whole object at once: an extra or missing key
        // fails just as a wrong number does, and the failure message shows both sides as JSON.
        EXPECT_EQ(JSONValue(json).encodedString(), JSONValue(c.expected).encodedString()) << c.name;
    }
}

// Minutes are not carried into hours: 3725 s is 62 * 60 + 5 and reads "62:05". Negative and NaN
// input both read "0:00"; NaN needs its own care because converting it to an integer is undefined
// in C++.
TEST(CloudJobProgress, ClockTextRoundsDown) {
    const std::vector<std::pair<double, const char*>> cases = {
        {0, "0:00"}, {59.9, "0:59"}, {61, "1:01"}, {3725, "62:05"}, {-3, "0:00"},
        {std::numeric_limits<double>::quiet_NaN(), "0:00"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(CloudJobProgress::clockText(seconds), text) << seconds;
}

// Minutes are rounded to the nearest and then raised to at least 1: 89 / 60 is 1.48 and gives 1,
// 90 / 60 is 1.5 and gives 2, and 20 / 60 would give 0 but becomes 1. A duration of 0 still
// produces a hint; only a missing one gives the empty string.
TEST(CloudJobProgress, TypicalHintIsAtLeastOneMinute) {
    const std::vector<std::pair<std::optional<double>, std::string>> cases = {
        {20, dot + "usually about 1 min"}, {89, dot + "usually about 1 min"}, {90, dot + "usually about 2 min"},
        {180, dot + "usually about 3 min"}, {0, dot + "usually about 1 min"}, {std::nullopt, ""}};
    // The -1 merely marks the row without a duration in a failure message.
    for (const auto& [typical, hint] : cases)
        EXPECT_EQ(progress(CloudJobPhase::processing(), typical).typicalHint(), hint) << typical.value_or(-1);
}

// The status line and the clock's label of every phase.
struct TextCase {
    CloudJobPhase phase;
    std::optional<double> typical;
    double elapsed;
    std::string title;
    std::string label;
};

// Only processing shows the running time and the hint. Preparing and finishing stay a bare word
// even with a typical duration of 180 s, and finishing does so at 400 s, well past it. A fraction
// of 0.004 shows "0%", which keeps a barely started transfer apart from one whose fraction is
// unknown.
TEST(CloudJobProgress, TitleAndLabelOfEachPhase) {
    const std::vector<TextCase> cases = {
        {CloudJobPhase::preparing(), 180, 30, "Preparing", "preparing"},
        {CloudJobPhase::uploading(), std::nullopt, 0, "Uploading", "uploading"},
        {CloudJobPhase::uploading(0.42), std::nullopt, 0, "Uploading 42%", "uploading 42%"},
        {CloudJobPhase::uploading(0.004), std::nullopt, 0, "Uploading 0%", "uploading 0%"},
        {CloudJobPhase::uploading(0.995), std::nullopt, 0, "Uploading 100%", "uploading 100%"},
        {CloudJobPhase::queued(), std::nullopt, 0, "In queue", "in queue"},
        {CloudJobPhase::queued(3), std::nullopt, 0, "In queue (3)", "in queue (3)"},
        {CloudJobPhase::processing(), 180, 125, "Processing 2:05" + dot + "usually about 3 min",
         "processing 2:05" + dot + "usually about 3 min"},
        {CloudJobPhase::processing(), std::nullopt, 59.9, "Processing 0:59", "processing 0:59"},
        {CloudJobPhase::processing(), std::nullopt, 3725, "Processing 62:05", "processing 62:05"},
        {CloudJobPhase::processing(), 20, -5, "Processing 0:00" + dot + "usually about 1 min",
         "processing 0:00" + dot + "usually about 1 min"},
        {CloudJobPhase::downloading(), std::nullopt, 0, "Downloading", "downloading"},
        {CloudJobPhase::downloading(0.5), std::nullopt, 0, "Downloading 50%", "downloading 50%"},
        {CloudJobPhase::finishing(), 180, 400, "Finishing", "finishing"},
    };
    for (const TextCase& c : cases) {
        const CloudJobProgress p = progress(c.phase, c.typical);
        EXPECT_EQ(p.title(after(c.elapsed)), c.title);
        EXPECT_EQ(p.label(after(c.elapsed)), c.label);
    }
}

// In another interface language the whole status format is looked up, while the clock's label
// looks up only the word and keeps the number and percent sign outside the lookup.
TEST(CloudJobProgress, TextsGoThroughTheInterfaceLanguage) {
    // The transparent std::less<> lets find take the string_view directly, without building a
    // std::string for each lookup.
    const std::map<std::string, std::string, std::less<>> spanish = {
        {"Uploading %d%%", "Subiendo %d%%"}, {"uploading", "subiendo"}, {"In queue (%d)", "En cola (%d)"},
        {"Processing %@", "Procesando %@"}, {"usually about %d min", "suele tardar unos %d min"}};
    setLocalizedLookup([&](std::string_view english) {
        // A text missing from the map comes back in English, so a format looked up under any other
        // spelling would show up untranslated in the checks below.
        const auto found = spanish.find(english);
        return found == spanish.end() ? std::string(english) : found->second;
    });
    const std::string upload = progress(CloudJobPhase::uploading(0.42)).title(t0);
    const std::string uploadLabel = progress(CloudJobPhase::uploading(0.42)).label(t0);
    const std::string queued = progress(CloudJobPhase::queued(3)).title(t0);
    // Two lookups meet in this text: the format, which receives the clock 2:05 for 125 s, and the
    // hint, which receives 3 for 180 s.
    const std::string processing = progress(CloudJobPhase::processing(), 180).title(after(125));
    // The lookup holds a reference to the local map, so it must be cleared before this test
    // returns. Later tests also expect English. That is why the texts are all made first and
    // compared afterwards.
    setLocalizedLookup({});
    EXPECT_EQ(upload, "Subiendo 42%");
    EXPECT_EQ(uploadLabel, "subiendo 42%");
    EXPECT_EQ(queued, "En cola (3)");
    EXPECT_EQ(processing, "Procesando 2:05" + dot + "suele tardar unos 3 min");
}

// A move keeps the phase's start while only the carried value changes, and never touches the
// typical duration.
TEST(CloudJobProgress, MovingKeepsOrResetsTheStart) {
    struct Case {
        CloudJobPhase from, to;
        bool keepsStart;
    };
    // The kind of phase decides, not the carried value: uploading keeps its start even when its
    // fraction disappears, whereas uploading(1) to downloading(1) starts anew although both carry
    // 1.
    const std::vector<Case> cases = {
        {CloudJobPhase::uploading(0.3), CloudJobPhase::uploading(0.45), true},
        {CloudJobPhase::queued(5), CloudJobPhase::queued(3), true},
        {CloudJobPhase::uploading(0.5), CloudJobPhase::uploading(), true},
        {CloudJobPhase::processing(), CloudJobPhase::processing(), true},
        {CloudJobPhase::uploading(), CloudJobPhase::queued(), false},
        {CloudJobPhase::queued(5), CloudJobPhase::processing(), false},
        {CloudJobPhase::uploading(1), CloudJobPhase::downloading(1), false},
    };
    // Has to differ from t0, or a kept start and a reset one would look the same.
    const Clock::time_point later = after(42);
    for (const Case& c : cases) {
        const CloudJobProgress moved = progress(c.from, 150).moving(c.to, later);
        EXPECT_EQ(moved.phase, c.to);
        EXPECT_EQ(moved.phaseStarted, c.keepsStart ? t0 : later) << c.from.word() << " to " << c.to.word();
        EXPECT_EQ(moved.typicalSeconds, 150);
    }
}

// Equality covers both the kind and the carried value. This is the distinction seen in the update
// test below, where a repeated queued() is no change but queued(4) is one.
TEST(CloudJobProgress, PhasesDifferByTheirCarriedValue) {
    EXPECT_EQ(CloudJobPhase::uploading(0.5), CloudJobPhase::uploading(0.5));
    EXPECT_NE(CloudJobPhase::uploading(0.5), CloudJobPhase::uploading());
    EXPECT_NE(CloudJobPhase::uploading(0.5), CloudJobPhase::downloading(0.5));
    EXPECT_NE(CloudJobPhase::queued(2), CloudJobPhase::queued(3));
}

// A media item's phase update: a first report makes the progress, a repeat changes nothing.
TEST(CloudJobProgress, UpdateOfAMediaItem) {
    std::optional<CloudJobProgress> progress;
    // The result tells whether anything changed, so a caller can skip its own notification after a
    // repeat.
    ASSERT_TRUE(CloudJobProgress::update(progress, CloudJobPhase::queued(), 120, t0));
    EXPECT_EQ(progress, (CloudJobProgress{CloudJobPhase::queued(), t0, 120}));

    // Queued again later, with any typical duration: nothing changes.
    EXPECT_FALSE(CloudJobProgress::update(progress, CloudJobPhase::queued(), 999, after(30)));
    EXPECT_FALSE(CloudJobProgress::update(progress, CloudJobPhase::queued(), std::nullopt, after(30)));
    EXPECT_EQ(progress, (CloudJobProgress{CloudJobPhase::queued(), t0, 120}));

    // A new place keeps the start; a new phase starts now; the typical duration is the first one.
    ASSERT_TRUE(CloudJobProgress::update(progress, CloudJobPhase::queued(4), 999, after(30)));
    // The place changed at 30 s, yet the start stays t0, and the new duration of 999 is ignored in
    // favour of the first 120.
    EXPECT_EQ(progress, (CloudJobProgress{CloudJobPhase::queued(4), t0, 120}));
    ASSERT_TRUE(CloudJobProgress::update(progress, CloudJobPhase::processing(), 999, after(40)));
    EXPECT_EQ(progress, (CloudJobProgress{CloudJobPhase::processing(), after(40), 120}));
    // A new transfer fraction keeps the upload's start.
    ASSERT_TRUE(CloudJobProgress::update(progress, CloudJobPhase::uploading(0.2), std::nullopt, after(50)));
    ASSERT_TRUE(CloudJobProgress::update(progress, CloudJobPhase::uploading(0.6), std::nullopt, after(55)));
    // The start is the 50 s of the first upload report, not the 55 s of the second, and passing no
    // duration does not erase the 120.
    EXPECT_EQ(progress, (CloudJobProgress{CloudJobPhase::uploading(0.6), after(50), 120}));
}

}  // namespace
}  // namespace tavlen
