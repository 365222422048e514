// The preview benchmark's rules as tables: the request it reads, the result tables a phase
// fills, the printed forms its failures quote, the result file (judged with jq), the video
// statistics of a composition, the scenario's selection and items, and the ending of the
// process (a child ended by it leaves its error file and no registered file behind).
#include "Tavlen/dev/bench/PreviewBench.h"
#include "Tavlen/dev/bench/PreviewBenchScenario.h"
#include "Tavlen/dev/bench/PreviewBenchStatistics.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "model/tests/edits/EditTestSupport.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "model/timeline/TimelineState.h"
#include "platform/system/AbruptExit.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <nlohmann/json.hpp>

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <limits>
#include <map>

using namespace tavlen;
using namespace tavlen::testing;
namespace fs = std::filesystem;
namespace media = platform::media;
using PreviewBench::Snapshot;

TEST(PreviewBenchRequest, OnlyTheResultPathRequestsARunAndScenariosAreExact) {
    using Env = std::map<std::string, std::string>;
    // requested means that the result path variable is set at all, even to an empty string, as in
    // the busy row. bad means that a run was asked for, but its media folder is missing or its
    // scenario is not spelled exactly.
    struct Case {
        const char* what;
        Env env;
        bool requested;
        bool bad;
        PreviewBenchScenario scenario;
    };
    const Case cases[] = {
        {"nothing", {{"TAVLEN_BENCH_MEDIA", "/m"}, {"TAVLEN_BENCH_SCENARIO", "busy"}}, false, false, {}},
        {"basic", {{"TAVLEN_BENCH_OUT", "/r.json"}, {"TAVLEN_BENCH_MEDIA", "/m"}, {"TAVLEN_BENCH_SCENARIO", "basic"}},
         true, false, PreviewBenchScenario::basic},
        {"busy", {{"TAVLEN_BENCH_OUT", ""}, {"TAVLEN_BENCH_MEDIA", "/m"}, {"TAVLEN_BENCH_SCENARIO", "busy"}}, true,
         false, PreviewBenchScenario::busy},
        {"letter case", {{"TAVLEN_BENCH_OUT", "/r"}, {"TAVLEN_BENCH_MEDIA", "/m"}, {"TAVLEN_BENCH_SCENARIO", "Basic"}},
         true, true, {}},
        {"no scenario", {{"TAVLEN_BENCH_OUT", "/r"}, {"TAVLEN_BENCH_MEDIA", "/m"}}, true, true, {}},
        {"no media", {{"TAVLEN_BENCH_OUT", "/r"}, {"TAVLEN_BENCH_SCENARIO", "basic"}}, true, true, {}},
        {"spaces", {{"TAVLEN_BENCH_OUT", "/r"}, {"TAVLEN_BENCH_MEDIA", "/m"}, {"TAVLEN_BENCH_SCENARIO", "basic "}},
         true, true, {}},
    };
    for (const Case& c : cases) {
        // The variables come in through a lookup function and the current folder as an argument,
        // so the test never touches the process's real environment.
        const auto r = PreviewBench::readRequest(
            [&](const char* name) -> const char* {
                auto it = c.env.find(name);
                // Null stands for an unset variable, as with getenv. The pointer stays valid
                // because the row outlives the call.
                return it == c.env.end() ? nullptr : it->second.c_str();
            },
            "/work/here");
        ASSERT_EQ(r.has_value(), c.requested) << c.what;
        if (!r) continue;
        EXPECT_EQ(r->badRequest.has_value(), c.bad) << c.what;
        // The scenario is only compared for good requests; a bad one is judged by its message
        // alone.
        if (c.bad) EXPECT_EQ(*r->badRequest, PreviewBench::kBadRequest) << c.what;
        else EXPECT_EQ(r->scenario, c.scenario) << c.what;
    }
    // A relative result path and media folder lie in the current folder.
    const auto r = PreviewBench::readRequest(
        [](const char* name) -> const char* {
            const std::string n = name;
            return n == "TAVLEN_BENCH_OUT" ? "out/r.json" : n == "TAVLEN_BENCH_MEDIA" ? "m" : n == "TAVLEN_BENCH_SCENARIO" ? "busy" : nullptr;
        },
        "/work/here");
    ASSERT_TRUE(r);
    // The lookup gives "out/r.json" and "m"; both must come back joined to the folder passed in.
    EXPECT_EQ(r->out, fs::path("/work/here/out/r.json"));
    EXPECT_EQ(r->media, fs::path("/work/here/m"));
}

TEST(PreviewBenchTables, APhaseFillsItsGatesReportAndBreakdown) {
    PreviewBench::Measurement m;
    // The last key is a trap: a match on "body" without the colon would count 107 instead of 7.
    // The event key belongs to none of the three gated kinds.
    m.snapshot = {{"body:VideoEditView", 3}, {"body:TimelineRuler", 4}, {"canvas:WaveformView", 2},
                  {"update:PlayerView", 1}, {"event:clock.tick", 60}, {"bodyguard:X", 100}};
    m.cpuMs = 12.5;
    // 3000.49 must round down to 3000, while the 12.5 above is an exact half and must go up to 13.
    m.wallMs = 3000.49;
    PreviewBench::Tables t;
    PreviewBench::record(m, "basic.idle", t);
    const std::map<std::string, std::int64_t> gated = {
        {"basic.idle.body", 7}, {"basic.idle.canvas", 2}, {"basic.idle.update", 1}};
    EXPECT_EQ(t.gated, gated) << "a key counts toward a kind only after the kind's colon";
    const std::map<std::string, double> report = {{"basic.idle.cpuMs", 13}, {"basic.idle.wallMs", 3000}};
    EXPECT_EQ(t.report, report) << "halves away from zero; no retries key without retries";
    // The breakdown keeps the raw snapshot, including keys that count toward no total.
    EXPECT_EQ(t.breakdown.at("basic.idle"), m.snapshot);

    // Retries show only when there were some; a phase measured again replaces its entries.
    m.retries = 1;
    m.snapshot = {};
    PreviewBench::record(m, "basic.idle", t);
    EXPECT_EQ(t.report.at("basic.idle.retries"), 1);
    // An empty snapshot writes an explicit 0 over the earlier 7. Leaving the key out would keep
    // the old figure in the gates.
    EXPECT_EQ(t.gated.at("basic.idle.body"), 0);

    // The edits and playback phases: view totals in the report, never in the gates.
    PreviewBench::Measurement edits;
    edits.snapshot = {{"body:A", 5}, {"event:composition.build", 3}, {"event:player.itemAttach", 2}};
    // Two calls fill one phase: this one puts the view totals in the report, and recordEditEvents
    // puts four named events in the gates, each with its count or 0.
    PreviewBench::recordUngated(edits, "busy.edits", t);
    PreviewBench::recordEditEvents(edits.snapshot, "busy", t);
    EXPECT_EQ(t.report.at("busy.edits.body"), 5);
    EXPECT_EQ(t.report.count("busy.edits.retries"), 0u);
    EXPECT_EQ(t.gated.count("busy.edits.body"), 0u);
    EXPECT_EQ(t.gated.at("busy.edits.composition.build"), 3);
    EXPECT_EQ(t.gated.at("busy.edits.composition.assetOpen"), 0) << "absent events are 0";
    EXPECT_EQ(t.gated.at("busy.edits.player.itemAttach"), 2);
    EXPECT_EQ(t.gated.at("busy.edits.audioMix.refresh"), 0);
}

TEST(PreviewBenchTables, PrintedFormsAndRounding) {
    // An empty table prints as [:] and an empty set as [], so a failure message shows which of the
    // two it quotes.
    EXPECT_EQ(PreviewBench::printed(Snapshot{}), "[:]");
    // The keys are given out of order here and must print sorted.
    EXPECT_EQ(PreviewBench::printed(Snapshot{{"event:clock.tick", 59}, {"body:A", 2}}),
              "[\"body:A\": 2, \"event:clock.tick\": 59]");
    EXPECT_EQ(PreviewBench::printed(std::set<platform::Uuid>{}), "[]");
    const auto id = platform::Uuid::fromString("0A1B2C3D-0000-4000-8000-00000000000F");
    ASSERT_TRUE(id);
    EXPECT_EQ(PreviewBench::printed(std::set<platform::Uuid>{*id}), "[0A1B2C3D-0000-4000-8000-00000000000F]");
    // The attempt is passed counting from 0 and printed counting from 1.
    EXPECT_EQ(PreviewBench::interruptedNote(0, 2), "第 1 次量到一半窗口动了 2 下");
    EXPECT_EQ(PreviewBench::interruptedFailure("busy.select", {"a", "b", "c"}),
              "busy.select 连续 3 次都被窗口 / App 状态的变化打断：a；b；c");
    // Halves go away from zero on both sides, so -2.5 gives -3. Infinity has no whole number and
    // becomes 0.
    const std::pair<double, std::int64_t> rounding[] = {{2.5, 3}, {2.49, 2}, {-2.5, -3}, {0, 0}, {std::numeric_limits<double>::infinity(), 0}};
    for (auto [value, whole] : rounding) EXPECT_EQ(PreviewBench::roundedWhole(value), whole) << value;
}

TEST(PreviewBenchTables, PeakMemoryIsTheResidentHighWaterMark) {
    // Kilobytes are divided by 1024 and rounded to one decimal: 1588 / 1024 is about 1.5508 and
    // gives 1.6. The first row also holds a larger peak and a smaller current size, which must not
    // be taken instead. A missing or unreadable entry gives -1.
    const std::pair<const char*, double> cases[] = {
        {"Name:\torvik\nVmPeak:\t 999999 kB\nVmHWM:\t  102400 kB\nVmRSS:\t 1 kB\n", 100.0},
        {"VmHWM:\t1536 kB\n", 1.5},
        {"VmHWM:\t1587 kB\n", 1.5},  // 1.5498 MB
        {"VmHWM:\t1588 kB\n", 1.6},
        {"VmRSS:\t1 kB\n", -1},
        {"VmHWM:\tlots kB\n", -1},
    };
    for (auto [status, mb] : cases) EXPECT_DOUBLE_EQ(PreviewBench::peakMemoryMB(status), mb) << status;
    EXPECT_GT(PreviewBench::peakMemoryMB(), 1.0) << "this process";
    const double cpu = PreviewBench::cpuTimeMilliseconds();
    // volatile keeps the compiler from dropping the loop, whose only purpose is to use up
    // processor time that the clock can show.
    volatile double x = 0;
    for (int i = 0; i < 20'000'000; ++i) x = x + i;
    EXPECT_GT(PreviewBench::cpuTimeMilliseconds(), cpu);
}

TEST(PreviewBenchTables, TheResultFileHasSortedKeysAndKeepsItsTypes) {
    ORVIK_REQUIRE_TOOL("jq");
    PreviewBench::Tables t;
    PreviewBench::Measurement m;
    m.snapshot = {{"update:Z", 1}, {"body:A", 2}};
    m.cpuMs = 7.4;
    m.wallMs = 3001;
    // The lengths checked below follow from these calls. Gates: three phases with three kinds
    // each, four edit events and four video figures, 9 + 4 + 4 = 17. Report: two times for each of
    // the three phases, five figures each for edits and playback, and the tick count, 6 + 10 + 1 =
    // 17. A new kind or event changes both the sums and the checks.
    for (const char* phase : {".idle", ".ticks", ".select"}) PreviewBench::record(m, std::string("busy") + phase, t);
    PreviewBench::recordUngated(m, "busy.edits", t);
    PreviewBench::recordEditEvents(m.snapshot, "busy", t);
    PreviewBench::recordVideo({3, 120, 45, 180}, "busy", t);
    PreviewBench::recordUngated(m, "busy.playback", t);
    t.report["busy.playback.ticks"] = 88;
    TempFolder tmp;
    const fs::path out = tmp / "result.json";
    PreviewBench::writeDocument(out, PreviewBench::resultDocument(PreviewBenchScenario::busy, t, 212.3).dump(2) + "\n");
    // Exactly one entry in the folder shows that the write left nothing but the result itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1) << "no temporary left";
    const std::string file = out.string();
    auto jq = [&](const std::string& filter) {
        // With -e jq exits with 0 only if its last output is neither false nor null, so 0 means
        // that the filter held.
        return mediatest::runTool({"jq", "-e", filter, file}).exitCode;
    };
    EXPECT_EQ(jq("keys == [\"breakdown\",\"gated\",\"memory\",\"report\",\"scenario\"]"), 0);
    EXPECT_EQ(jq(".scenario == \"busy\" and .memory == {\"busy.memory.peakMB\": 212.3}"), 0);
    EXPECT_EQ(jq(".gated | length == 17 and all(.[]; type == \"number\" and . == floor)"), 0);
    // Ties the order of the four video figures to their keys: the third is the megapixel count,
    // the fourth the filters' frames.
    EXPECT_EQ(jq(".gated[\"busy.video.megapixelFrames\"] == 45 and .gated[\"busy.filters.frames\"] == 180"), 0);
    EXPECT_EQ(jq(".report | length == 17 and .[\"busy.idle.cpuMs\"] == 7"), 0);
    EXPECT_EQ(jq(".breakdown | keys == [\"busy.edits\",\"busy.idle\",\"busy.playback\",\"busy.select\",\"busy.ticks\"]"), 0);
    // Sorted at every level: the file reads the same through jq's own sorting.
    const auto plain = mediatest::runTool({"jq", "-c", ".", file});
    const auto sorted = mediatest::runTool({"jq", "-S", "-c", ".", file});
    // -S makes jq sort the keys at each depth, while the plain run keeps the file's order; equal
    // output means that the file was sorted already.
    EXPECT_EQ(plain.out, sorted.out);

    const fs::path error = tmp / "error.json";
    PreviewBench::writeDocument(error, PreviewBench::errorDocument(PreviewBench::kDeadline));
    // The length check makes sure that an error file holds its message and no partial results.
    EXPECT_EQ(mediatest::runTool({"jq", "-e", ".error == \"超时：240 秒还没跑完\" and length == 1", error.string()}).exitCode, 0);
}

TEST(PreviewBenchTables, ThePlayingFiguresAreOneMarkedLineOfCompactJson) {
    // The values carry more digits than the line should: 4.50049 becomes 4.5 and 3.0004 becomes
    // 3.0. The pace is played time over playing time, 3.0004 / 2.5, shown as 1.2.
    const std::string line = PreviewBench::playbackLine("busy", {70, 2, 4.50049, 3.0004, 2.5});
    const std::string marker = std::string(PreviewBench::kPlaybackMarker) + " ";
    ASSERT_TRUE(line.starts_with(marker)) << line;
    ASSERT_TRUE(line.ends_with("\n"));
    // The first line feed must be the last character. One inside the JSON would break the record
    // for a reader that takes it line by line.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
    const auto figures = nlohmann::json::parse(line.substr(marker.size()));
    EXPECT_EQ(figures, nlohmann::json::parse(R"({"scenario": "busy", "framesShown": 70, "framesDropped": 2,
        "fromSeconds": 4.5, "playedSeconds": 3.0, "playingSeconds": 2.5, "timelinePerWallSecond": 1.2})"));
    // No wall time went by: no pace to tell.
    const std::string still = PreviewBench::playbackLine("basic", {});
    // With all figures at zero the pace would be 0 / 0, which is not a number and has no JSON
    // form, so 0 is expected.
    EXPECT_EQ(nlohmann::json::parse(still.substr(marker.size()))["timelinePerWallSecond"], 0.0);
}

namespace {

// A layer with constant opacity and otherwise default values; the cases change only the one
// property they are about.
media::LayerInstruction layer(int track, double opacity) {
    media::LayerInstruction l;
    l.trackID = track;
    l.opacity = media::Ramp<double>::value(opacity);
    return l;
}

// The second number is a length, not an end: secondsSpan(1, 2) covers seconds 1 to 3.
media::MediaTimeRange secondsSpan(double start, double duration) {
    return {media::MediaTime::fromSeconds(start), media::MediaTime::fromSeconds(duration)};
}

}  // namespace

TEST(PreviewBenchStatistics, LayersCountOnTheFrameGrid) {
    using Sizes = std::map<int, PreviewBench::TrackSize>;
    // A full frame of track 1 is 1 megapixel and one of track 2 is 0.25, which keeps the sums easy
    // to follow.
    const Sizes sizes = {{1, {1000, 1000}}, {2, {500, 500}}};
    struct Case {
        const char* what;
        std::vector<media::LayerInstruction> layers;
        double duration;
        std::int64_t layerFrames, megapixelFrames;
    };
    media::LayerInstruction cropped = layer(1, 1);
    // The crop's sides shrink from 1000 to 0 within the second, so frame k has sides of 1000 * (1
    // - k/10). The ten areas add up to 3.85 megapixels, which is reported as 4.
    cropped.crop = media::Ramp<media::MediaRect>::between({0, 0, 1000, 1000}, {0, 0, 0, 0}, secondsSpan(0, 1));
    media::LayerInstruction outside = layer(2, 1);
    outside.transform = media::Ramp<media::AffineTransform>::value(media::AffineTransform::translation(5000, 0));
    media::LayerInstruction half = layer(2, 1);
    // The 500 wide picture starts at 1750 of 2000, so 250 columns are visible: 0.125 megapixels a
    // frame, 1.25 over ten frames, reported as 1.
    half.transform = media::Ramp<media::AffineTransform>::value(media::AffineTransform::translation(1750, 0));
    media::LayerInstruction fading = layer(1, 1);
    // The opacity at frame k is k/10, so only frame 0 falls under the drawing limit, leaving nine
    // frames.
    fading.opacity = media::Ramp<double>::between(0, 1, secondsSpan(0, 1));
    const Case cases[] = {
        {"one opaque layer, 10 frames", {layer(1, 1)}, 1.0, 10, 10},
        {"opacity 0.001 is not drawn", {layer(1, 0.001)}, 1.0, 0, 0},
        {"opacity 0.0011 is", {layer(1, 0.0011)}, 1.0, 10, 10},
        {"a track without a size", {layer(7, 1)}, 1.0, 0, 0},
        {"a crop closing to nothing", {cropped}, 1.0, 10, 4},  // (1 + .81 + … + .01) M
        {"moved off the picture", {outside}, 1.0, 0, 0},
        {"half on the picture", {half}, 1.0, 10, 1},  // 250 × 500 × 10
        {"fading in: frame 0 is transparent", {fading}, 1.0, 9, 9},
        {"shorter than a frame", {layer(1, 1)}, 0.05, 0, 0},
    };
    for (const Case& c : cases) {
        media::VideoComposition video;
        // The picture is 2000 by 1000 at ten frames a second. The one instruction lasts 10 s,
        // longer than any case, so the case's duration alone sets the number of frames; 0.05 s
        // holds none.
        video.renderWidth = 2000;
        video.renderHeight = 1000;
        video.framesPerSecond = 10;
        video.instructions.push_back({secondsSpan(0, 10), 0xFF000000, c.layers});
        const auto s = PreviewBench::videoStatistics(video, 2, sizes, c.duration, TimelineState{});
        // The track count is the number passed in, not the number of layers, so it stays 2 even
        // where nothing is drawn.
        EXPECT_EQ(s.compositionTracks, 2) << c.what;
        EXPECT_EQ(s.layerFrames, c.layerFrames) << c.what;
        EXPECT_EQ(s.megapixelFrames, c.megapixelFrames) << c.what;
        EXPECT_EQ(s.lookFrames, 0) << c.what;
    }
}

TEST(PreviewBenchStatistics, LooksCountEveryFrameAndGapsOnlyThem) {
    media::VideoComposition video;
    video.framesPerSecond = 10;
    // The instructions leave 1...2 s uncovered: those frames count only looks.
    video.instructions.push_back({secondsSpan(0, 1), 0xFF000000, {layer(1, 1)}});
    TimelineState state;
    FilterClip look;
    // The look covers 0.5 to 1.5 s, which is ten frames at ten a second. Five of them lie where no
    // instruction applies and still count.
    look.timelineStart = 0.5;
    look.duration = 1.0;
    state.filters.push_back(look);
    const auto s = PreviewBench::videoStatistics(video, 1, {{1, {100, 100}}}, 2.0, state);
    EXPECT_EQ(s.layerFrames, 10);
    EXPECT_EQ(s.lookFrames, 10);
    // With a length of zero there are no frames to count, and the call must throw rather than
    // report zeros that look like a result.
    EXPECT_THROW(PreviewBench::videoStatistics(video, 1, {}, 0, state), PreviewBench::Failure);
    // A rate of zero gives no frame duration, so it must be refused with its own message before
    // frames are counted.
    video.framesPerSecond = 0;
    try {
        PreviewBench::videoStatistics(video, 1, {}, 2.0, state);
        ADD_FAILURE() << "a zero frame duration";
    } catch (const PreviewBench::Failure& f) {
        EXPECT_STREQ(f.what(), PreviewBench::kZeroDuration);
    }
}

TEST(PreviewBenchScenario, SelectionSequencesAndTheBusyItems) {
    TimelineState state;
    // An empty timeline still gives two entries, both empty, so the cycle can be indexed without a
    // special case.
    EXPECT_EQ(PreviewBench::selectionSequence(PreviewBenchScenario::basic, state),
              (PreviewBench::SelectionSequence{std::nullopt, std::nullopt}));
    state.mainClips = {makeClip(0, 5), makeClip(5, 5), makeClip(10, 5)};
    const platform::Uuid first = state.mainClips[0].id, second = state.mainClips[1].id;
    const auto basic = PreviewBench::selectionSequence(PreviewBenchScenario::basic, state);
    EXPECT_EQ(basic, (PreviewBench::SelectionSequence{first, std::nullopt}));
    // The sequence is repeated by taking the step modulo its length: step 7 of two entries is
    // entry 1, the empty selection here and the second clip in the busy scenario.
    EXPECT_EQ(basic[7 % basic.size()], std::nullopt) << "the cycle ends on an empty selection";
    const auto busy = PreviewBench::selectionSequence(PreviewBenchScenario::busy, state);
    EXPECT_EQ(busy, (PreviewBench::SelectionSequence{first, second}));
    EXPECT_EQ(busy[7 % busy.size()], second);

    PreviewBench::addBusyItems(state);
    ASSERT_EQ(state.textOverlays.size(), 1u);
    ASSERT_EQ(state.shapes.size(), 1u);
    // These references point into the state's lists, so nothing may be added to those lists while
    // they are in use.
    const TextOverlay& text = state.textOverlays[0];
    EXPECT_EQ(text.text, "Tavlen");
    EXPECT_EQ(text.timelineStart, 1.0);
    EXPECT_EQ(text.duration, 4.0);
    EXPECT_EQ(text.row, 0);
    EXPECT_TRUE(text.animation.isNone());
    const ShapeAnnotation& shape = state.shapes[0];
    EXPECT_EQ(shape.kind, ShapeKind::rectangle);
    EXPECT_EQ(shape.timelineStart, 3.0);
    EXPECT_EQ(shape.duration, 4.0);
    EXPECT_EQ(shape.height, 0.2);
    EXPECT_EQ(shape.color, SubtitleColor::yellow);

    PreviewBench::nudge(state, second);
    // A nudge moves the start by half a second, 5 to 5.5, and touches only the clip with the given
    // id.
    EXPECT_EQ(state.mainClips[1].timelineStart, 5.5);
    EXPECT_EQ(state.mainClips[0].timelineStart, 0.0);
    const TimelineState before = state;
    PreviewBench::nudge(state, platform::Uuid::random());
    EXPECT_EQ(state, before) << "no clip of that id: nothing";
    // A copy is retitled, so the overlay in the state keeps its text.
    TextOverlay t = text;
    PreviewBench::retitle(t);
    EXPECT_EQ(t.text, "Tavlen bench");
}

// The ending runs in a child: it writes its file to a temporary name and moves it into place,
// removes what was registered for an abrupt end (the bridge's socket) and ends with the status.
TEST(PreviewBenchEnding, TheEndWritesItsFileRemovesRegisteredFilesAndKeepsTheStatus) {
    TempFolder tmp;
    const fs::path socket = tmp / "mcp.sock";
    // An ordinary empty file takes the socket's place; only its removal matters here.
    std::ofstream(socket) << "";
    // One child for each ending: two failures with an error file and one success with a result.
    // The status also names the output file, which gives r3.json, r0.json and r2.json.
    for (auto [status, result] : {std::pair{3, false}, std::pair{0, true}, std::pair{2, false}}) {
        const fs::path out = tmp / ("r" + std::to_string(status) + ".json");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Registered in the child only, so the parent's own exit does not depend on it.
            platform::AbruptExit::removeOnExit(socket);
            // This call must end the child. If it came back, the child would run on through the
            // rest of the parent's test.
            PreviewBench::endProcess(out, result ? "{\"scenario\": \"basic\"}\n" : PreviewBench::errorDocument("x"), status,
                                     result);
        }
        int wstatus = 0;
        ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
        // The child must have exited by itself; after a death by signal the status read below
        // would mean nothing.
        ASSERT_TRUE(WIFEXITED(wstatus));
        EXPECT_EQ(WEXITSTATUS(wstatus), status);
        EXPECT_FALSE(fs::exists(socket)) << status;
        EXPECT_FALSE(readFile(out).empty()) << status;
        // The child has just removed this file, so it is made again for the next one.
        std::ofstream(socket) << "";
    }
    // The deadline fires while the main thread is blocked, and ends the process the same way.
    {
        const fs::path out = tmp / "deadline.json";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            platform::AbruptExit::removeOnExit(socket);
            // The deadline is 200 ms against a sleep of 60 s, so it has to fire from outside the
            // blocked thread.
            PreviewBench::armDeadline(out, std::chrono::milliseconds(200));
            std::this_thread::sleep_for(std::chrono::seconds(60));  // a main thread that never returns
            // Reached only if the deadline failed. 99 differs from the expected 3, and _Exit
            // leaves without running the exit handlers and destructors copied from the parent.
            std::_Exit(99);
        }
        int wstatus = 0;
        ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
        ASSERT_TRUE(WIFEXITED(wstatus));
        EXPECT_EQ(WEXITSTATUS(wstatus), 3);
        EXPECT_EQ(readFile(out), PreviewBench::errorDocument(PreviewBench::kDeadline));
        EXPECT_FALSE(fs::exists(socket));
        // Removed so that the count at the end of the test sees only the three results and the
        // socket.
        fs::remove(out);
        std::ofstream(socket) << "";
    }
    // A result that cannot be written becomes status 1 (and its error file cannot be written
    // either: the folder is not there).
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The run asks for status 0 with a good result, so the 1 expected below can only come from the
    // failed write.
    if (child == 0) PreviewBench::endProcess(tmp / "no folder" / "r.json", "{}", 0, true);
    int wstatus = 0;
    ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
    EXPECT_EQ(WEXITSTATUS(wstatus), 1);
    std::size_t files = 0;
    // A leftover temporary counts 100, so it cannot make up for a missing file and still give the
    // expected 4.
    for (const auto& entry : fs::directory_iterator(tmp.path())) files += entry.path().filename().string().starts_with(".partial") ? 100 : 1;
    EXPECT_EQ(files, 4u) << "three results and the socket, no temporaries";
}

namespace {

// A project whose preview never rebuilds (it is not shown); a test gives its clock an item.
class PreviewBenchWaits : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before the project, since Qt widgets need an application object to exist
        // first.
        ensureApplication();
        project = std::make_unique<VideoEditProject>();
        project->setVisible(false);
    }
    void giveItem() {
        // The item's frame function returns an empty image: settling asks for an item to be there,
        // not for a real picture.
        project->clock().setItem(PreviewPlayer::Item{[](double) { return QImage(); }, 60, nullptr});
    }
    std::unique_ptr<VideoEditProject> project;
};

}  // namespace

TEST_F(PreviewBenchWaits, APlayerWithoutAnItemNeverSettles) {
    try {
        // The limit of 0.3 s keeps the failure quick; the message shows it in whole seconds, which
        // is why it reads 0.
        PreviewBench::settle(*project, 0.1, 0.3);
        ADD_FAILURE() << "settled without an item";
    } catch (const PreviewBench::Failure& f) {
        // The message lists each condition that settling waits for. All but the item are at rest,
        // so the missing item alone is what held it up.
        EXPECT_EQ(f.description(), "0 秒内等不到预览落定（重建中=false，导入中=0，后台在读=0，条目=nil）");
    }
    giveItem();
    // The same project settles once it has an item, which shows that the failure above came from
    // nothing else.
    EXPECT_NO_THROW(PreviewBench::settle(*project, 0.1, 5));
}

// A window that moves during an attempt has it measured again; the third interrupted attempt
// fails with the label and one note per attempt.
TEST_F(PreviewBenchWaits, AnAttemptTheWindowMovedDuringIsMeasuredAgainAtMostThreeTimes) {
    giveItem();
    QWidget window;
    window.resize(200, 100);
    window.show();
    // Waits until the window's own show and resize events are over before observing starts;
    // otherwise they could count as an interruption of the first attempt.
    PreviewBench::settle(*project, 0.1, 5);
    PreviewBench::observeInterruptions(&window);
    int attempts = 0, moves = 0;
    // Makes the body of a measurement that moves the window during its first `interrupted`
    // attempts. That number is captured by value because the parameter is gone when the returned
    // function runs; the counters are shared by reference.
    auto moveFirst = [&](int interrupted) {
        return [&, interrupted] {
            ++attempts;
            // Each move goes to a new place, x = 30, then 50, then 70, because moving a window to
            // where it already is brings no event. moves is not reset between the two measurements
            // for the same reason.
            if (attempts <= interrupted) window.move(10 + 20 * ++moves, 10);
            PreviewBench::pause(0.1);  // the move's events arrive within the attempt
        };
    };
    // The first attempt is disturbed and the second is not, hence two attempts and one retry.
    const PreviewBench::Measurement once = PreviewBench::measure("basic.idle", *project, {}, moveFirst(1));
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(once.retries, 1);
    // moveFirst compares this counter with its limit, so it has to start again for the second
    // measurement.
    attempts = 0;
    try {
        // Up to five attempts would be disturbed, more than are allowed, so the failure comes from
        // the limit and not from the moves running out.
        PreviewBench::measure("busy.ticks", *project, {}, moveFirst(5));
        ADD_FAILURE() << "three interrupted attempts were taken";
    } catch (const PreviewBench::Failure& f) {
        const std::string text = f.description();
        // Only the text up to the number of moves is compared, since the number of events that one
        // move brings depends on the window system.
        EXPECT_TRUE(text.starts_with("busy.ticks 连续 3 次都被窗口 / App 状态的变化打断：第 1 次量到一半窗口动了 ")) << text;
        EXPECT_NE(text.find("；第 3 次量到一半窗口动了 "), std::string::npos) << text;
    }
    // No fourth attempt may have been started before the failure was raised.
    EXPECT_EQ(attempts, 3);
}
