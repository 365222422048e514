/*
 * Checks the timeline edits behind cutting, deleting and adding transitions, along with the
 * reports about them. The tests build a small state, run one edit, and compare either the changed
 * clips or the exact refusal. Edits that take several ids are all-or-nothing: one bad id refuses
 * the whole call. Transitions are stored on the earlier clip of a seam, which is why results are
 * looked up on the first clip of a pair.
 */
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/timeline/AITimelineChecks.h"
#include "model/tests/edits/EditTestSupport.h"

#include <gtest/gtest.h>

using namespace tavlen;
using namespace tavlen::testing;
using mcpkit::JSONValue;

namespace {

// Returns a fixed text when nothing is thrown, so an edit that wrongly succeeds shows up as a
// plain mismatch with the expected sentence.
std::string refusal(const std::function<void()>& run) {
    try {
        run();
    } catch (const AIToolError& error) {
        return error.message();
    }
    return "(no refusal)";
}

// Rebuilds the short form of an id as the messages print it: the first eight characters in lower
// case. The cast to unsigned char is needed because std::tolower is undefined for negative values.
std::string lower8(const platform::Uuid& id) {
    std::string text = id.toString().substr(0, 8);
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Because the source is exactly as long as the clip, a blend across its edge has no further frames
// to use and must hold the edge frame.
EditClip wholeSourceClip(double start, double length) {
    EditClip c = makeClip(start, length);
    c.info = videoInfo();
    c.info.edit().duration = length;  // no footage beyond either end
    return c;
}

// Gives no value both when the key is absent and when its value is not a number.
std::optional<double> number(const JSONValue& object, std::string_view key) {
    const JSONValue* value = object[key];
    return value ? value->doubleValue() : std::nullopt;
}

}  // namespace

// The clips cover 2 to 6 s and 6 to 10 s. A cut at 2.0005 is inside the first by only 0.0005 s,
// which is too close to the edge to count as covered.
TEST(AITimelineCut, RefusesBeforeCuttingAnything) {
    TimelineState s;
    EditClip a = makeClip(2, 4), b = makeClip(6, 4);
    s.mainClips = {a, b};
    const TimelineState before = s;
    EXPECT_EQ(refusal([&] { AITimelineEdits::splitClips({a.id}, 2.0005, false, s); }),
              "Clip " + lower8(a.id) + " does not cover 2.0005 s, so it cannot be cut there.");
    EXPECT_EQ(refusal([&] { AITimelineEdits::splitClips({}, 1, false, s); }),
              "No V1 clip is under 1.0 s. Pass clip_ids, or pick a time inside a clip.");
    // The first clip could be cut at 3 s but the second could not. Every clip has to be checked
    // before any is cut, or the state would be left half edited.
    EXPECT_EQ(refusal([&] { AITimelineEdits::splitClips({a.id, b.id}, 3, false, s); }),
              "Clip " + lower8(b.id) + " does not cover 3.0 s, so it cannot be cut there.");
    EXPECT_EQ(s, before) << "the first clip was not cut either";
}

TEST(AITimelineCut, LinkedSoundAndKeyframesFollowThePieces) {
    for (bool linked : {false, true}) {
        SCOPED_TRACE(linked);
        TimelineState s;
        EditClip video = makeClip(0, 8), sound = makeClip(0, 8);
        // The shared group is what ties the sound to the picture. It is set before the clips are
        // copied into the state; setting it later would not reach those copies.
        video.linkGroup = sound.linkGroup = platform::Uuid::random();
        sound.isAudioOnly = true;
        ClipAnimation animation;
        animation.opacity = KeyframeTrack({{1, 0.2, KeyframeEasing::linear}, {5, 0.9, KeyframeEasing::linear}});
        video.animation = animation;
        s.mainClips = {video};
        s.audioTracks = {laneOf({sound})};
        // No ids are given, so the V1 clip under 3 s is cut. The returned ids are those of the new
        // right-hand pieces: one for the video, plus one for the sound when linked clips are
        // included.
        const auto pieces = AITimelineEdits::splitClips({}, 3, linked, s);
        ASSERT_EQ(pieces.size(), linked ? 2u : 1u);
        EXPECT_EQ(pieces[0], s.mainClips[1].id) << "the V1 piece comes first";
        ASSERT_TRUE(s.mainClips[0].animation && s.mainClips[1].animation);
        // Each piece keeps its own keys, plus a key at the cut holding the value there.
        auto times = [](const EditClip& c) {
            std::vector<double> t;
            for (const Keyframe& k : c.animation->opacity.keys) t.push_back(k.time);
            return t;
        };
        EXPECT_EQ(times(s.mainClips[0]), (std::vector<double>{1, 3}));
        // Key times are not counted again from the start of the new piece: the key at 5 s stays at
        // 5.
        EXPECT_EQ(times(s.mainClips[1]), (std::vector<double>{3, 5}));
        // The cut at 3 s is halfway between the keys at 1 and 5 s, so the value there is 0.2 + 0.7
        // * 2 / 4 = 0.55. Without this key the opacity would jump at the cut.
        EXPECT_DOUBLE_EQ(s.mainClips[1].animation->opacity.keys[0].value, 0.2 + 0.7 * 2 / 4);
    }
}

TEST(AITimelineDeletionCheck, AllOrNothingWithEveryProblem) {
    TimelineState s;
    EditClip a = makeClip(0, 4);
    s.mainClips = {a};
    // Short ids are worked out from the state, so the clip has to be in it first.
    const std::string shortA = AIShortIDs(s).shortID(a.id);
    const std::string sentence =
        " Nothing was deleted (the batch is all-or-nothing): call get_timeline (or get_subtitles) for the current ids "
        "and call delete_items again.";
    const std::string nothing = "00000000-0000-4000-8000-000000000000";
    EXPECT_EQ(refusal([&] { AITimelineEdits::resolveDeletion({shortA, nothing}, s); }),
              "Nothing in the project has id \"" + nothing + "\". Call get_timeline (or get_subtitles) for the current ids." +
                  sentence);
    // Naming a clip twice is not an error; the result is a set, so the clip appears once.
    const AITimelineEdits::Deletion twice = AITimelineEdits::resolveDeletion({shortA, shortA}, s);
    EXPECT_EQ(twice.clips, (std::unordered_set<platform::Uuid>{a.id}));
    // One item named a thousand times, by its short id and its full one, is one item to delete.
    std::vector<std::string> many(999, shortA);
    many.push_back(a.id.toString());
    EXPECT_EQ(AITimelineEdits::resolveDeletion(many, s), twice);
    // Every id that fails is told, in the order named: an unknown id named twice twice.
    const std::string other = "11111111-1111-4111-8111-111111111111";
    const auto problem = [](const std::string& id) {
        return "Nothing in the project has id \"" + id + "\". Call get_timeline (or get_subtitles) for the current ids.";
    };
    // The valid first id adds no sentence of its own but does not rescue the batch. The advice
    // about the whole batch comes once, after the separate problems.
    EXPECT_EQ(refusal([&] { AITimelineEdits::resolveDeletion({shortA, nothing, other, nothing}, s); }),
              problem(nothing) + " " + problem(other) + " " + problem(nothing) + sentence);
}

TEST(AITimelineTransition, SeamLengthsAndRefusals) {
    struct Case {
        const char* name;
        double firstLength, secondLength, gap;
        ClipTransition kind;
        // With no duration requested, an existing length is kept; if there is none either, the
        // default of 0.5 s applies.
        std::optional<double> duration, existing;
        double stored;
        const char* refusal;
    };
    // For a blend, the length is limited to 0.4 of the shorter clip and to 2 s: 0.4 * 2 = 0.8,
    // while 0.4 * 20 = 8 is cut to 2. Requests under 0.1 s are raised to 0.1. A 0.1 s clip allows
    // only 0.04 s, so the blend is refused, although a black fade is still accepted. Clips touch
    // if they are at most 0.02 s apart or overlapping by that much.
    const Case cases[] = {
        {"default 0.5 s", 2, 10, 0, ClipTransition::crossFade, std::nullopt, std::nullopt, 0.5, nullptr},
        {"0.4 of the shorter clip", 2, 10, 0, ClipTransition::crossFade, 5, std::nullopt, 0.8, nullptr},
        {"at least 0.1 s", 2, 10, 0, ClipTransition::crossFade, 0.05, std::nullopt, 0.1, nullptr},
        {"the seam's 2 s, not 3 s", 20, 20, 0, ClipTransition::crossFade, 10, std::nullopt, 2, nullptr},
        {"an existing length stays", 20, 20, 0, ClipTransition::wipeLeft, std::nullopt, 1.2, 1.2, nullptr},
        {"a gap", 5, 5, 0.5, ClipTransition::crossFade, std::nullopt, std::nullopt, 0,
         "The two clips do not touch (there is a 0.500 s gap). Close the gap first."},
        {"a gap of exactly 0.02 s touches", 4, 4, 0.02, ClipTransition::crossFade, std::nullopt, std::nullopt, 0.5, nullptr},
        {"an overlap of exactly 0.02 s touches", 4, 4, -0.02, ClipTransition::crossFade, 5, std::nullopt, 1.6, nullptr},
        {"a gap of 0.03 s", 4, 4, 0.03, ClipTransition::crossFade, std::nullopt, std::nullopt, 0,
         "The two clips do not touch (there is a 0.030 s gap). Close the gap first."},
        {"too short for a blend", 0.1, 10, 0, ClipTransition::crossFade, std::nullopt, std::nullopt, 0,
         "One of the two clips is too short for a transition."},
        {"a black fade fits any touching seam", 0.1, 10, 0, ClipTransition::blackFade, std::nullopt, std::nullopt, 0.1,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineState s;
        EditClip a = makeClip(0, c.firstLength), b = makeClip(c.firstLength + c.gap, c.secondLength);
        if (c.existing) {
            a.transitionAfter = ClipTransition::crossFade;
            a.transitionDuration = *c.existing;
        }
        s.mainClips = {a, b};
        if (c.refusal) {
            EXPECT_EQ(refusal([&] { AITimelineEdits::applyTransition(c.kind, c.duration, a.id, false, s.mainClips); }),
                      c.refusal);
            continue;
        }
        // The clip list is edited in place, and the ids of the clips whose transition was set are
        // returned.
        const auto changed = AITimelineEdits::applyTransition(c.kind, c.duration, a.id, false, s.mainClips);
        EXPECT_EQ(changed, std::vector<platform::Uuid>{a.id});
        EXPECT_EQ(s.mainClips[0].transitionAfter, c.kind);
        EXPECT_NEAR(s.mainClips[0].transitionDuration, c.stored, 1e-9);
    }
}

TEST(AITimelineTransition, AllSeamsAndWrongClips) {
    TimelineState s;
    // The first two clips meet at 4 s. The second ends at 8 s and the third starts at 9 s, so that
    // seam has a gap.
    EditClip a = makeClip(0, 4), b = makeClip(4, 4), c = makeClip(9, 4), lane = makeClip(0, 2);
    s.mainClips = {a, b, c};
    s.overlayTracks = {laneOf({lane})};
    // When all seams are asked for, the one with a gap is skipped without an error, so only the
    // first clip is changed.
    EXPECT_EQ(AITimelineEdits::applyTransition(ClipTransition::crossFade, std::nullopt, std::nullopt, true, s.mainClips),
              std::vector<platform::Uuid>{a.id});
    EXPECT_EQ(refusal([&] { AITimelineEdits::applyTransition(ClipTransition::crossFade, {}, lane.id, false, s.mainClips); }),
              "after_clip_id must be a clip on V1 (transitions only exist between V1 clips).");
    EXPECT_EQ(refusal([&] { AITimelineEdits::applyTransition(ClipTransition::crossFade, {}, c.id, false, s.mainClips); }),
              "That is the last clip on V1; there is no clip after it.");
    // Without the middle clip, no seam is left that touches. Asking for all seams is then refused,
    // because returning an empty list would look like success.
    s.mainClips = {a, c};
    EXPECT_EQ(refusal([&] { AITimelineEdits::applyTransition(ClipTransition::crossFade, {}, {}, true, s.mainClips); }),
              "No two V1 clips touch, so there is no cut to put a transition on.");
}

TEST(AITimelineTransition, SeamReports) {
    struct Case {
        const char* name;
        ClipTransition kind;
        bool hideIncoming;
        std::optional<double> requested;
        // The full list of keys is compared, so an unexpected key fails the case just as an absent
        // one does.
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"whole sources freeze both edges", ClipTransition::crossFade, false, std::nullopt,
         {"after", "cut", "duration", "from", "holds_first_frame", "holds_last_frame", "to"}},
        {"a black fade needs no footage", ClipTransition::blackFade, false, std::nullopt,
         {"after", "cut", "duration", "from", "to"}},
        {"none reports the cut only", ClipTransition::none, false, std::nullopt, {"after", "cut"}},
        {"a hidden clip hides the transition", ClipTransition::crossFade, true, std::nullopt,
         {"after", "cut", "duration", "from", "not_shown", "to"}},
        {"a shortened request", ClipTransition::crossFade, false, 5.0,
         {"after", "cut", "duration", "from", "holds_first_frame", "holds_last_frame", "shortened_from", "to"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineState s;
        EditClip a = wholeSourceClip(0, 10), b = wholeSourceClip(10, 10);
        a.transitionAfter = c.kind;
        // The stored length is 1 s in each case. A request of 5 s therefore counts as shortened
        // and is reported, while a case without a request has nothing to compare.
        a.transitionDuration = 1;
        b.isHidden = c.hideIncoming;
        s.mainClips = {a, b};
        const JSONValue report = AITimelineEdits::seamReport(0, c.kind, s, c.requested, 8);
        std::vector<std::string> keys;
        for (const auto& [key, value] : *report.objectValue()) keys.push_back(key);
        EXPECT_EQ(keys, c.keys);
        EXPECT_DOUBLE_EQ(*number(report, "cut"), 10);
        if (c.kind == ClipTransition::crossFade && !c.hideIncoming) {
            // The transition is centred on the cut: 1 s around 10 s starts at 9.5 s. Neither
            // source has spare footage, so each side holds its edge frame for half the length, 0.5
            // s.
            EXPECT_DOUBLE_EQ(*number(report, "from"), 9.5);
            EXPECT_DOUBLE_EQ(*number(report, "holds_last_frame"), 0.5);
            EXPECT_DOUBLE_EQ(*number(report, "holds_first_frame"), 0.5);
        }
    }
    TimelineState one;
    one.mainClips = {makeClip(0, 2)};
    // A single clip has no seam after it, so the report is empty rather than an error.
    EXPECT_TRUE(AITimelineEdits::seamReport(0, ClipTransition::crossFade, one, {}, 8).objectValue()->empty());
}

TEST(AITimelineNumbers, ThousandthsRoundHalvesAwayFromZero) {
    // 0.0625 is exact in binary, so 62.5 thousandths is a true half. Rounding halves to even would
    // give 0.062, and rounding halves upwards would turn the negative value into -0.062.
    EXPECT_DOUBLE_EQ(AITimelineEdits::roundedMillis(0.0625), 0.063);
    EXPECT_DOUBLE_EQ(AITimelineEdits::roundedMillis(-0.0625), -0.063);
    EXPECT_DOUBLE_EQ(AITimelineEdits::roundedMillis(2.0004), 2);
}
