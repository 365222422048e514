// The checks of an inspection that need no media: ranges, silences, loud endings, doubled
// audio, subtitle timing and overlaps, picture sample times, the near-black test and order.
#include "Tavlen/ai/inspect/AIInspection.h"
#include "Tavlen/ai/inspect/AIInspectionCuts.h"

#include "Tavlen/ai/router/AIToolResult.h"
#include "model/timeline/TimelineState.h"
#include "Tavlen/media/playback/AudioEngineConfigBuild.h"

#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

namespace tavlen {
namespace {

using AIInspection::Finding;
using AIInspection::Range;
using platform::audio::AudioEngineConfig;

// Feeds small hand-made inputs to the AIInspection functions and compares the ranges, findings and
// reason texts that come back. Helpers like this one build the clips, level windows, audio
// segments and cues, so a case states just the numbers that matter to it. Outside the range tests
// the ranges are written out by hand, so the tests do not lean on one another. The locale test
// changes process-wide state and sets it back before its assertions.
EditClip audioClip(const std::string& file, double start, double length) {
    EditClip c;
    c.sourceURL = file;
    c.isAudioOnly = true;
    c.sourceDuration = length;
    c.timelineStart = start;
    return c;
}

// V1 clips meeting at 4 s, 10 s long in all.
TimelineState seamTimeline() {
    TimelineState s;
    s.mainClips = SharedList<EditClip>(std::vector<EditClip>{audioClip("/m/a.wav", 0, 4), audioClip("/m/b.wav", 4, 6)});
    return s;
}

// Returns the message of the AIToolError that ranges throws, or an empty string when the request
// is accepted, so a wrongly accepted range shows up as a mismatch.
std::string refusal(const TimelineState& s, std::optional<double> from, std::optional<double> to) {
    try {
        AIInspection::ranges(s, from, to);
    } catch (const AIToolError& e) {
        return e.message();
    }
    return {};
}

TEST(AIInspectionRanges, SeamsAndTheLastThreeSecondsOrTheRangeAsked) {
    const TimelineState s = seamTimeline();
    const auto seams = AIInspection::ranges(s, std::nullopt, std::nullopt);
    EXPECT_EQ(seams.duration, 10);
    // Clip edges lie at 0, 4 and 10 s and are checked for 0.75 s on both sides, so 4 gives 3.25 to
    // 4.75. The window at 10 begins at 9.25 and vanishes into the last three seconds.
    EXPECT_EQ(seams.ranges, (std::vector<Range>{{0, 0.75}, {3.25, 4.75}, {7, 10}}));
    EXPECT_EQ(AIInspection::rangesJSON(seams.ranges).encodedString(), "[[0,0.75],[3.25,4.75],[7,10]]");

    struct Case {
        std::optional<double> from, to;
        std::vector<Range> ranges;
    };
    // A missing start means 0 and a missing end means the duration. An end 1 ms late is accepted
    // and cut back to 10, while 10.01 is refused below.
    for (const Case& c : std::vector<Case>{{2, std::nullopt, {{2, 10}}},
                                           {std::nullopt, 3, {{0, 3}}},
                                           {0, 10.0005, {{0, 10}}},
                                           {9.5, 10.001, {{9.5, 10}}}})
        EXPECT_EQ(AIInspection::ranges(s, c.from, c.to).ranges, c.ranges);

    const std::string bad = "Use 0 <= from < to <= timeline duration (10.0 s).";
    EXPECT_EQ(refusal(s, 3, 3), bad);
    EXPECT_EQ(refusal(s, -1, 3), bad);
    EXPECT_EQ(refusal(s, 0, 10.01), bad);
    // Both times are late by less than the tolerance and in order, but once the end is cut to 10
    // the start no longer lies before it.
    EXPECT_EQ(refusal(s, 10.0008, 10.0009), bad);
    EXPECT_EQ(refusal(TimelineState{}, 0, 1), "The timeline is empty.");

    // Windows at the very start and end are cut to the timeline.
    TimelineState one;
    one.mainClips = SharedList<EditClip>(std::vector<EditClip>{audioClip("/m/a.wav", 0, 2)});
    EXPECT_EQ(AIInspection::ranges(one, std::nullopt, std::nullopt).ranges, (std::vector<Range>{{0, 2}}));
    // A 4 s clip: the window at its start ends at 0.75 s and the last 3 s begin at 1 s; what lies
    // between is neither near an edge nor near the end, so it is not checked unless asked for.
    one.mainClips = SharedList<EditClip>(std::vector<EditClip>{audioClip("/m/a.wav", 0, 4)});
    EXPECT_EQ(AIInspection::ranges(one, std::nullopt, std::nullopt).ranges, (std::vector<Range>{{0, 0.75}, {1, 4}}));
    EXPECT_EQ(AIInspection::ranges(one, 0, std::nullopt).ranges, (std::vector<Range>{{0, 4}}));
}

TEST(AIInspectionRanges, MergingJoinsTouchingAndOverlappingRanges) {
    // The input is out of order, so merging has to sort. 0 to 1 and 1 to 2 share just a border and
    // still join; 5.5 to 8 stretches 5 to 6 up to 8.
    EXPECT_EQ(AIInspection::mergedRanges({{5, 6}, {0, 1}, {1, 2}, {5.5, 8}, {9, 9.5}}),
              (std::vector<Range>{{0, 2}, {5, 8}, {9, 9.5}}));
    EXPECT_EQ(AIInspection::rangesJSON({{0.0005, 1.23449}}).encodedString(), "[[0.001,1.234]]");
}

TEST(AIInspectionFinding, JsonNamesItemsByShortLowerIds) {
    const auto id = *platform::Uuid::fromString("ABCDEF12-3456-4789-ABCD-EF1234567890");
    const Finding f{"audio_overlap", 1.0004, 2.0006, "why", {id}};
    // `at` is the middle, (1.0004 + 2.0006) / 2 = 1.5005, rounded to milliseconds as 1.501. The
    // argument 6 is the number of id characters kept. The comparison relies on keys in
    // alphabetical order.
    EXPECT_EQ(f.json(6).encodedString(),
              R"({"at":1.501,"from":1,"items":["abcdef"],"kind":"audio_overlap","reason":"why","suspected":true,"to":2.001})");
}

std::vector<AIAudioLevels::Window> levels(std::initializer_list<std::pair<double, double>> spans) {
    // Each span: length in seconds and the level's mean square, cut into 0.1 s windows.
    std::vector<AIAudioLevels::Window> out;
    // t runs on across the spans, so the windows join without a gap. Adding 0.1 repeatedly gathers
    // rounding error, hence the tolerance when silence borders are compared.
    double t = 0;
    for (auto [length, meanSquare] : spans)
        for (int i = 0; i < std::lround(length * 10); ++i, t += 0.1)
            out.push_back({t, t + 0.1, meanSquare, std::sqrt(meanSquare)});
    return out;
}

TEST(AIInspectionMix, SilencesAreCutAtRangeBordersAndNamedWithTheirSettings) {
    const auto w = levels({{2, 0.1}, {2, 0}, {2, 0.1}});
    // The silence from 2 to 4 s is cut to 2 to 3 and to 3.5 to 4, which just reaches the 0.5 s
    // minimum and counts. The minimum applies to the piece left after cutting: a range from 3.8
    // leaves 0.2 s and gives nothing, though the whole pause lasts 2 s.
    auto found = AIInspection::mixSilences(w, {{0, 3}, {3.5, 6}}, -45, 0.5);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NEAR(found[0].from, 2, 1e-9);
    EXPECT_NEAR(found[0].to, 3, 1e-9);
    EXPECT_NEAR(found[1].from, 3.5, 1e-9);
    EXPECT_NEAR(found[1].to, 4, 1e-9);
    EXPECT_EQ(found[0].reason,
              "Mixed output stays below -45.0 dBFS for at least 0.5 s; review whether this pause is intentional.");
    EXPECT_TRUE(AIInspection::mixSilences(w, {}, -45, 0.5).empty());
    // A pause shorter than the minimum inside the range is no finding.
    EXPECT_TRUE(AIInspection::mixSilences(w, {{3.8, 6}}, -45, 0.5).empty());
}

TEST(AIInspectionMix, NumbersInReasonsIgnoreTheLocale) {
    ORVIK_REQUIRE_LOCALE("de_DE.UTF-8");
    const auto found = AIInspection::mixSilences(levels({{1, 0}}), {{0, 1}}, -42.5, 0.25);
    // Set back before the first ASSERT, which leaves the test at once on failure and would
    // otherwise hand the German decimal comma to later tests.
    std::setlocale(LC_ALL, "C");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].reason.find("below -42.5 dBFS for at least 0.25 s"), std::string::npos) << found[0].reason;
}

TEST(AIInspectionMix, AnEndingStillLoudIsACutoffWhenTheEndIsChecked) {
    struct Case {
        double meanSquare;
        std::vector<Range> ranges;
        bool found;
    };
    const double at32 = std::pow(10, -32 / 10.0);  // -32 dBFS exactly
    // An end is loud above -32 dBFS, not at it: 0.25 is about -6 dBFS, and 1 % more power than the
    // limit, about 0.04 dB, is enough. Zero has no finite level in dB and must come out as quiet.
    // A range ending at 9 leaves the end unchecked.
    for (const Case& c : std::vector<Case>{{0.25, {{7, 10}}, true},
                                           {at32, {{7, 10}}, false},
                                           {at32 * 1.01, {{7, 10}}, true},
                                           {0, {{7, 10}}, false},
                                           {0.25, {{0, 9}}, false}}) {
        auto w = levels({{10, c.meanSquare}});
        const auto f = AIInspection::finalWindow(w, c.ranges, 10);
        EXPECT_EQ(f.has_value(), c.found) << c.meanSquare;
        if (f) {
            EXPECT_EQ(f->kind, "audio_cutoff");
            // The finding covers the last 0.05 s, half a level window, so its start comes from the
            // duration. The 0.03 s timeline below would give -0.02, which is held at 0.
            EXPECT_DOUBLE_EQ(f->from, 9.95);
            EXPECT_EQ(f->to, 10);
        }
    }
    EXPECT_EQ(AIInspection::finalWindow(levels({{0.1, 0.25}}), {{0, 0.03}}, 0.03)->from, 0);
}

// A fresh clip id lets the test tell the two sides of a pair apart. Without a gain sampler the
// segment counts as full level.
AudioEngineConfig::Segment segment(const std::string& url, double start, double end,
                                   std::shared_ptr<const platform::audio::GainSampler> gain = {}) {
    AudioEngineConfig::Segment s;
    s.clipID = platform::Uuid::random();
    s.url = url;
    s.start = start;
    s.end = end;
    s.gain = std::move(gain);
    return s;
}

// The same gain stands at both ends of one stretch from 0 to 1000, far past the 10 s used here, so
// it stays constant during an overlap.
std::shared_ptr<const platform::audio::GainSampler> flat(float g) {
    GainTable::Sampler sampler;
    sampler.points.push_back({0, 1000, g, g});
    return std::make_shared<GainTableSampler>(sampler);
}

TEST(AIInspectionOverlap, MarksBothWaysOverTenthOfASecond) {
    struct Case {
        std::string name;
        AudioEngineConfig::Track first, second;
        float master;
        bool found;
    };
    auto track = [](std::string name, AudioEngineConfig::Segment s, float fader = 1) {
        AudioEngineConfig::Track t;
        t.name = std::move(name);
        t.fader = fader;
        t.segments.push_back(std::move(s));
        return t;
    };
    // The first two cases overlap for 0.05 and 0.25 s, on either side of the 0.1 s limit.
    // Different files on different lanes are an ordinary mix. On one lane a pair counts even at
    // half gain, but the lane named main lets 0.5 with 0.5 pass as a cross-fade. A master, fader
    // or gain at or near 0 leaves a side inaudible, so nothing is reported.
    const std::vector<Case> cases{
        {"same file, other lanes, 0.05 s", track("A1", segment("/a", 0, 2)), track("A2", segment("/a", 1.95, 4)), 1, false},
        {"same file, other lanes, 0.25 s", track("A1", segment("/a", 0, 2)), track("A2", segment("/a", 1.75, 4)), 1, true},
        {"other files, other lanes", track("A1", segment("/a", 0, 2)), track("A2", segment("/b", 1, 4)), 1, false},
        {"one lane, half gains", track("A1", segment("/a", 0, 2, flat(0.5))), track("A1", segment("/b", 1, 4, flat(0.5))), 1, true},
        {"main cross-fade", track("main", segment("/a", 0, 2, flat(0.5))), track("main", segment("/b", 1, 4, flat(0.5))), 1, false},
        {"main, both loud", track("main", segment("/a", 0, 2)), track("main", segment("/b", 1, 4)), 1, true},
        {"master at 0", track("A1", segment("/a", 0, 2)), track("A1", segment("/b", 1, 4)), 0, false},
        {"fader at 0", track("A1", segment("/a", 0, 2), 0), track("A1", segment("/b", 1, 4)), 1, false},
        {"faded out", track("A1", segment("/a", 0, 2, flat(0.04f))), track("A1", segment("/b", 1, 4)), 1, false},
    };
    for (const Case& c : cases) {
        // The sides are passed as separate tracks, so lanes are matched by name: two tracks called
        // A1 count as one lane.
        const auto found = AIInspection::concurrentAudio({c.first, c.second}, {{0, 10}}, c.master);
        EXPECT_EQ(found.size(), c.found ? 1u : 0u) << c.name;
        if (!found.empty()) {
            EXPECT_EQ(found[0].items, (std::vector<platform::Uuid>{c.first.segments[0].clipID, c.second.segments[0].clipID}));
            EXPECT_EQ(found[0].reason, "Concurrent audio on " + c.first.name + "/" + c.second.name +
                                           " (same lane or repeated source); may be an intended mix.");
        }
    }
    // Outside every range: no finding.
    AudioEngineConfig::Track one{"A1", "", 1, {segment("/a", 0, 2), segment("/b", 1, 4)}};
    EXPECT_TRUE(AIInspection::concurrentAudio({one}, {{2.5, 3}}, 1).empty());
}

SubtitleCue cue(double start, double end, std::string text = "Line") {
    SubtitleCue c;
    c.start = start;
    c.end = end;
    c.text = std::move(text);
    return c;
}

TEST(AIInspectionSubtitles, TimingInkAndOverlapsWithinTheRanges) {
    TimelineState s;
    SubtitleDocumentModel doc;
    // `inside` ends 0.5 ms past the 10 s timeline and is tolerated; `late` ends 10 ms past it and
    // is reported. `empty` breaks the timing rule by having no length.
    const SubtitleCue late = cue(9.2, 10.01), inside = cue(9, 10.0005), empty = cue(2, 2), a = cue(1, 3), b = cue(2.5, 4);
    doc.cues = {a, empty, b, inside, late};
    s.subtitle = doc;
    // Boxes are fractions of the frame: a starts at 0.1 and is 0.95 wide, so it reaches 1.05 and
    // sticks out, while b ends at 0.6. Cues without a box get no bounds finding.
    AIInspection::CueBoxes boxes{{a.id, {0.1, 0.8, 0.95, 0.1}}, {b.id, {0.1, 0.8, 0.5, 0.1}}};
    const auto found = AIInspection::subtitleFindings(s, boxes, {{0, 10}}, 10);
    std::vector<std::string> kinds;
    for (const auto& f : found) kinds.push_back(f.kind + (f.items.empty() ? "" : ":" + f.items[0].toString()));
    // Findings about single cues come first, in cue order, then the overlaps, named by the earlier
    // cue. a and b share 2.5 to 3; inside and late share time from 9.2. The cue at 2 lies within a
    // but has no length, so it overlaps nothing.
    const std::vector<std::string> expected{"subtitle_bounds:" + a.id.toString(),
                                            "subtitle_time_bounds:" + empty.id.toString(),
                                            "subtitle_time_bounds:" + late.id.toString(),
                                            "subtitle_overlap:" + a.id.toString(),
                                            "subtitle_overlap:" + inside.id.toString()};
    EXPECT_EQ(kinds, expected);
    ASSERT_EQ(found.size(), 5u);
    EXPECT_EQ(found[3].reason, "Two visible lines on one subtitle track overlap in time.");
    EXPECT_DOUBLE_EQ(found[3].from, 2.5);
    EXPECT_DOUBLE_EQ(found[3].to, 3);

    // The late cue is found although it starts after every range, because the end is checked.
    const auto tail = AIInspection::subtitleFindings(s, {}, {{9.99, 10}}, 10);
    ASSERT_FALSE(tail.empty());
    EXPECT_EQ(tail[0].items[0], late.id);
    // Nothing of it is checked when the ranges leave out both the cue and the end.
    EXPECT_TRUE(AIInspection::subtitleFindings(s, boxes, {{5, 6}}, 10).empty());
}

TEST(AIInspectionPictures, SampleTimesStartWithTheEdgesAndStayBeforeTheLastFrame) {
    const double step = 1.0 / 30;
    const auto one = AIInspection::pictureTimes({{9, 10}}, 120, 10, step);
    ASSERT_FALSE(one.times.empty());
    EXPECT_NEAR(one.times.back(), 10 - step, 1e-9);
    EXPECT_EQ(one.omitted, 0);
    // 9, 9.5, the middle 9.5 again, 10 → the last frame; sorted.
    ASSERT_EQ(one.times.size(), 3u);
    EXPECT_EQ(one.times[0], 9);
    EXPECT_EQ(one.times[1], 9.5);

    // A long range past the cap keeps the edges and the middle first.
    const auto many = AIInspection::pictureTimes({{0, 100}}, 120, 100, step);
    // Half-second steps from 0 to 100 give 201 times, and the middle, 50, is one of them and is
    // not counted twice.
    EXPECT_EQ(many.times.size(), 120u);
    EXPECT_EQ(many.omitted, 201 - 120);  // the 201 steps; 100 itself is the last frame
    EXPECT_NE(std::find(many.times.begin(), many.times.end(), 50.0), many.times.end());
    EXPECT_NEAR(many.times.back(), 100 - step, 1e-9);
}

TEST(AIInspectionPictures, NearBlackNeedsMoreThan995PerMilleAtSixteenOrLess) {
    struct Case {
        int dark, value, bright;
        bool black;
    };
    // Of 1000 pixels, 995 dark ones are exactly 99.5 % and fall short, while 996 pass. A value of
    // 16 is still dark and 17 is not. An empty picture has no share to compute and is not black.
    for (const Case& c : std::vector<Case>{{995, 16, 5, false},
                                           {996, 16, 4, true},
                                           {1000, 17, 0, false},
                                           {1000, 16, 0, true},
                                           {0, 0, 0, false}}) {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(c.dark), static_cast<std::uint8_t>(c.value));
        pixels.insert(pixels.end(), static_cast<std::size_t>(c.bright), 200);
        EXPECT_EQ(AIInspection::isNearBlack(pixels), c.black) << c.dark << " at " << c.value;
    }
}

TEST(AIInspectionOrder, TailFirstThenStableByStart) {
    std::vector<Finding> f{{"a", 1, 1, "", {}}, {"b", 8, 8, "", {}}, {"c", 2, 2, "", {}}, {"d", 7, 7.5, "", {}}};
    const auto review = AIInspection::tailFirst(f, 10);
    std::string order;
    for (const auto& x : review) order += x.kind;
    // With a duration of 10 the tail starts at 7. b and d keep the order they came in, although d
    // starts earlier, and a and c follow.
    EXPECT_EQ(order, "bdac");
    std::vector<Finding> same{{"x", 2, 2, "", {}}, {"y", 1, 1, "", {}}, {"z", 2, 3, "", {}}};
    // x and z both start at 2, so keeping x first needs a stable sort.
    AIInspection::sortByStart(same);
    EXPECT_EQ(same[0].kind + same[1].kind + same[2].kind, "yxz");
}

}  // namespace
}  // namespace tavlen

namespace tavlen {
namespace {

TEST(AIInspectionCuts, AnEdgeOnSoundIsACutoffUnlessInAPauseOrBesideAQuietSpot) {
    using Side = AISpeechCutPoints::Side;
    EditClip clip;
    clip.timelineStart = 10;  // source second s plays at 10 + s
    AISpeechCutPoints points;
    points.pauses = std::vector<AISpeechCutPoints::Range>{{2, 3}};
    struct Case {
        std::string name;
        std::vector<AISpeechCutPoints::Range> quiet;
        std::vector<SpeechTranscript::Word> words;
        double at;
        std::optional<std::string> reasonStart;
    };
    SpeechTranscript::Word hello;
    hello.text = "hello";
    hello.start = 4.8;
    hello.end = 5.3;
    // Times are source seconds. 3.2 lies 0.2 s after the pause and is still reported, with the
    // move into the pause in its reason. At 5, the quiet window ending at 4.96 is near enough to
    // clear the edge. The word ends at 5.3, so 5.5 still names it and 5.7 does not.
    const std::vector<Case> cases{
        {"inside a pause", {}, {}, 2.5, std::nullopt},
        {"moved into a pause", {}, {}, 3.2, "Source cut on audible sound (no cached word): on speech: moved into the pause"},
        {"0.04 s after a quiet window", {{4.9, 4.96}}, {}, 5, std::nullopt},
        {"on sound, nothing near", {}, {}, 5, "Source cut on audible sound (no cached word): on speech"},
        {"on a cached word", {}, {hello}, 5, "Source cut on audible sound (hello): "},
        // The word is named as the cut tools name it: the nearest within 0.3 s, on the cut's side of a pause.
        {"0.2 s after a cached word", {}, {hello}, 5.5, "Source cut on audible sound (hello): "},
        {"0.4 s after a cached word", {}, {hello}, 5.7, "Source cut on audible sound (no cached word): "},
    };
    for (const Case& c : cases) {
        // `points` is shared by the cases, so both lists are replaced on each pass; a leftover
        // word or quiet window would change the next verdict.
        points.quiet = c.quiet;
        points.words = c.words;
        const auto found = AIInspection::judgeEdge(points, Side::start, clip, 10 + c.at);
        EXPECT_EQ(found.has_value(), c.reasonStart.has_value()) << c.name;
        if (found && c.reasonStart) {
            EXPECT_TRUE(found->reason.starts_with(*c.reasonStart)) << c.name << ": " << found->reason;
            EXPECT_TRUE(found->reason.ends_with(". May be intentional music or an effect.")) << found->reason;
            EXPECT_EQ(found->kind, "audio_cutoff");
            // The finding stays at the edge judged, 13.2 for the case moved into the pause, not at
            // the place its reason speaks of.
            EXPECT_EQ(found->from, 10 + c.at);
            EXPECT_EQ(found->items, std::vector<platform::Uuid>{clip.id});
        }
    }
}

}  // namespace
}  // namespace tavlen

namespace tavlen {
namespace {

TEST(AIInspectionReview, ScreenshotsAndAuditionsFollowTheReviewOrder) {
    auto at = [](std::string kind, double middle) { return Finding{std::move(kind), middle, middle, "", {}}; };
    // Two findings with one middle give one screenshot; a time past the last frame is pulled in.
    const auto shots = AIInspection::screenshotTimes(
        {at("black_frame", 2), at("audio_silence", 2), at("audio_cutoff", 10), at("x", 1), at("x", 3), at("x", 4),
         at("x", 5), at("x", 6)},
        10, 0.5);
    EXPECT_EQ(shots, (std::vector<double>{2, 9.5, 1, 3, 4, 5}));

    struct Case {
        std::vector<Finding> review;
        std::size_t kept;
    };
    // Findings 0.2 s apart share one audition; 0.25 s apart they get their own. Kinds beginning
    // with audio_ qualify, even made-up ones, and of seven spaced a second apart six are kept.
    for (const Case& c : std::vector<Case>{{{at("audio_silence", 1), at("audio_cutoff", 1.2)}, 1},
                                           {{at("audio_silence", 1), at("audio_cutoff", 1.25)}, 2},
                                           {{at("black_frame", 1), at("subtitle_overlap", 3)}, 0},
                                           {{at("audio_a", 1), at("audio_b", 2), at("audio_c", 3), at("audio_d", 4),
                                             at("audio_e", 5), at("audio_f", 6), at("audio_g", 7)},
                                            6}})
        EXPECT_EQ(AIInspection::auditionCandidates(c.review).size(), c.kept);

    // An audition lasts 3 s, centred on the finding. Near a border it is shifted, not shortened:
    // 0.5 would start at -1 and becomes 0 to 3. A 2 s timeline is used whole.
    EXPECT_EQ(AIInspection::auditionSpan(0.5, 10), (Range{0, 3}));
    EXPECT_EQ(AIInspection::auditionSpan(10, 10), (Range{7, 10}));
    EXPECT_EQ(AIInspection::auditionSpan(5, 10), (Range{3.5, 6.5}));
    EXPECT_EQ(AIInspection::auditionSpan(1, 2), (Range{0, 2}));
}

}  // namespace
}  // namespace tavlen
