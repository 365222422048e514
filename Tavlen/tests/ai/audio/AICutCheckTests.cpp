/*
 * Tests how cuts are judged against speech: where clips start, meet and end, which word lies at a
 * moment, whether one side of a cut falls in a pause, and how the findings read as JSON. Words,
 * pauses and quiet windows are written by hand, so nothing is decoded. Clips and cuts are in
 * timeline seconds while speech is in source seconds, and most of the judging cases depend on
 * converting between the two.
 */
#include "Tavlen/ai/audio/AICutCheck.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavlen {
namespace {

using mcpkit::JSONValue;
using AICutCheck::Boundary;
using AICutCheck::Verdict;
using Range = AISpeechCutPoints::Range;
using Side = AISpeechCutPoints::Side;

// The transition is stored on the clip before the cut, so it describes how this clip hands over to
// the next one.
EditClip clipAt(double start, double length, ClipTransition after = ClipTransition::none, double speed = 1) {
    EditClip c;
    c.timelineStart = start;
    c.sourceDuration = length;
    c.speed = speed;
    c.transitionAfter = after;
    c.audioAssetDuration = 100;
    c.isAudioOnly = true;
    return c;
}

// An expected cut names its clips by their index in the unsorted input, so the sorting case still
// refers to the order as written.
struct Cut {
    double at;
    int out, in;  // index into the clips, -1 for none
    std::optional<double> transition;
};

TEST(AICutCheck, BoundariesTable) {
    struct Case {
        const char* name;
        std::vector<EditClip> clips;
        // Either limit may be empty, which leaves that end open.
        std::optional<double> from, to;
        std::vector<Cut> cuts;
    };
    // Ends at 2 and 2.005 lie within the 0.01 s tolerance and make one cut, at the incoming start.
    // Overlapping clips also cut at the incoming start, and the overlap of 0.5 s is given only if
    // a transition is set. With the speed raised to 0.05, 0.1 s of source lasts 2 s instead of 10.
    // The tolerance widens the limits as well: from 10 keeps a cut at 9.995.
    const std::vector<Case> cases = {
        {"one clip: its start and its end", {clipAt(1, 2)}, {}, {}, {{1, -1, 0, {}}, {3, 0, -1, {}}}},
        {"meeting within the tolerance", {clipAt(0, 2), clipAt(2.005, 1)}, {}, {}, {{0, -1, 0, {}}, {2.005, 0, 1, {}}, {3.005, 1, -1, {}}}},
        {"overlap with a transition", {clipAt(0, 2, ClipTransition::crossFade), clipAt(1.5, 1)}, {}, {},
         {{0, -1, 0, {}}, {1.5, 0, 1, 0.5}, {2.5, 1, -1, {}}}},
        {"overlap without a transition", {clipAt(0, 2), clipAt(1.5, 1)}, {}, {}, {{0, -1, 0, {}}, {1.5, 0, 1, {}}, {2.5, 1, -1, {}}}},
        {"a gap: two one-sided cuts", {clipAt(0, 1), clipAt(2, 1)}, {}, {},
         {{0, -1, 0, {}}, {1, 0, -1, {}}, {2, -1, 1, {}}, {3, 1, -1, {}}}},
        {"out of order, sorted first", {clipAt(2, 1), clipAt(0, 2)}, {}, {}, {{0, -1, 1, {}}, {2, 1, 0, {}}, {3, 0, -1, {}}}},
        {"speed 0.01 counts as 0.05", {clipAt(0, 0.1, ClipTransition::none, 0.01)}, {}, {}, {{0, -1, 0, {}}, {2, 0, -1, {}}}},
        {"from 10 keeps 9.995, drops 9.98", {clipAt(0, 9.98), clipAt(9.995, 1)}, 10, {}, {{9.995, -1, 1, {}}, {10.995, 1, -1, {}}}},
        {"to narrows from the end", {clipAt(0, 1), clipAt(1, 1)}, {}, 1.005, {{0, -1, 0, {}}, {1, 0, 1, {}}}},
        {"no clips", {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        const std::vector<Boundary> got = AICutCheck::boundaries(c.clips, c.from, c.to, 0.01);
        ASSERT_EQ(got.size(), c.cuts.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].at, c.cuts[i].at, 1e-9) << c.name << " #" << i;
            auto id = [&](int k) { return k < 0 ? std::optional<platform::Uuid>() : c.clips[static_cast<std::size_t>(k)].id; };
            EXPECT_EQ(got[i].outgoing ? std::optional(got[i].outgoing->id) : std::nullopt, id(c.cuts[i].out)) << c.name << " #" << i;
            EXPECT_EQ(got[i].incoming ? std::optional(got[i].incoming->id) : std::nullopt, id(c.cuts[i].in)) << c.name << " #" << i;
            EXPECT_EQ(got[i].transition.has_value(), c.cuts[i].transition.has_value()) << c.name << " #" << i;
            // The check above does not stop the test, so both values are tested again before they
            // are read.
            if (got[i].transition && c.cuts[i].transition) {
                EXPECT_NEAR(*got[i].transition, *c.cuts[i].transition, 1e-9);
            }
        }
    }
}

// The same start and end fill both pairs of times in a word, so the tests need not tell the pairs
// apart.
std::vector<SpeechTranscript::Word> spoken(std::initializer_list<std::tuple<const char*, double, double>> list) {
    std::vector<SpeechTranscript::Word> out;
    for (const auto& [text, start, end] : list) out.push_back({text, start, end, start, end, std::nullopt});
    return out;
}

TEST(AICutCheck, WordAtATime) {
    const auto words = spoken({{"one", 1.0, 1.4}, {"two", 2.0, 2.4}});
    struct Case {
        double t;
        std::optional<Range> pause;
        std::optional<std::string> word;
    };
    // Between words the closer one answers: 1.6 is 0.2 s after "one" and 0.4 s before "two". The
    // two cases after the last word put the limit of reach between 0.2 and 0.4 s.
    for (const Case& c : std::vector<Case>{{1.2, {}, "one"},
                                           {2.6, {}, "two"},    // 0.2 s after the last word
                                           {2.8, {}, {}},       // 0.4 s after it
                                           {1.6, {}, "one"},
                                           {1.2, Range{1.4, 2.0}, "one"},
                                           {2.1, Range{1.3, 2.0}, "two"},
                                           // Before the pause, a word ending past its start + 0.05 never answers.
                                           {1.2, Range{1.1, 2.0}, {}},
                                           // At or after it, a word ending before its end - 0.05 never answers.
                                           {1.6, Range{1.5, 2.5}, {}}})
        EXPECT_EQ(AICutCheck::word(c.t, words, c.pause), c.word) << c.t;
}

// Cut points in source seconds: speech 0…1 and 2…4, a pause 1…2, a quiet window at 3.0…3.01.
AISpeechCutPoints heard() {
    AISpeechCutPoints p;
    p.pauses = std::vector<Range>{{1.0, 2.0}};
    // The pause is listed as quiet too, next to a 10 ms window between "there" and "friend" that
    // is too short to be a pause.
    p.quiet = {{1.0, 2.0}, {3.0, 3.01}};
    p.words = spoken({{"hello", 0.2, 0.9}, {"there", 2.1, 2.9}, {"friend", 3.05, 3.8}});
    return p;
}

TEST(AICutCheck, JudgedSides) {
    const AISpeechCutPoints p = heard();
    const double frame = 1.0 / 24;
    // A cut in the pause needs no move.
    EditClip clip = clipAt(10, 4);
    AICutCheck::Side side = AICutCheck::judge(clip, Side::end, 11.5, p, frame);
    EXPECT_EQ(side.verdict.kind, Verdict::Kind::inPause);
    EXPECT_FALSE(side.suggestedSource);
    // A start on "there" moves into the pause, on a frame, in the clip's source seconds.
    side = AICutCheck::judge(clip, Side::start, 12.3, p, frame);
    EXPECT_EQ(side.verdict.kind, Verdict::Kind::onSpeech);
    ASSERT_TRUE(side.suggestedSource && side.suggestedAt);
    EXPECT_GE(*side.suggestedSource, 1.0);
    EXPECT_LE(*side.suggestedSource, 2.0);
    // The frame grid belongs to the timeline, so the timeline time is rounded and the source time
    // follows from it.
    EXPECT_NEAR(*side.suggestedAt * 24, std::round(*side.suggestedAt * 24), 1e-9);
    EXPECT_NEAR(*side.suggestedSource, *side.suggestedAt - 10, 1e-9);
    EXPECT_EQ(side.verdict.word, "there");
    const std::string json = side.json(8).encodedString();
    EXPECT_NE(json.find("\"suggested_source_in\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"status\":\"on_speech\""), std::string::npos) << json;
    // A side does not state its own time; the edge that holds it writes "at" once for both sides.
    EXPECT_EQ(json.find("\"at\""), std::string::npos) << json;

    // Heard through a linked sound clip that starts 1 s later in its file: the sound's timing
    // finds the point, the suggestion stays in the picture's own seconds.
    EditClip picture = clipAt(10, 4);
    picture.sourceStart = 5;
    EditClip sound = clipAt(10, 4);
    sound.sourceStart = 0;
    // By the picture's timing the cut is source second 7.3, where no word is listed. The sound's
    // timing gives 2.3, which is on "there".
    side = AICutCheck::judge(picture, Side::start, 12.3, p, frame, &sound);
    ASSERT_TRUE(side.suggestedSource);
    EXPECT_NEAR(*side.suggestedSource, 5 + (*side.suggestedAt - 10), 1e-9);

    // A suggestion beyond the media is dropped.
    EditClip shortMedia = clipAt(10, 4);
    shortMedia.audioAssetDuration = 1.5;
    side = AICutCheck::judge(shortMedia, Side::start, 12.3, p, frame);
    // Only the suggestion goes, as the media ends at 1.5 s; the verdict about the cut stays.
    EXPECT_EQ(side.verdict.kind, Verdict::Kind::onSpeech);
    EXPECT_FALSE(side.suggestedSource);
}

TEST(AICutCheck, QuietSpotAndUnheardJSON) {
    AISpeechCutPoints p;
    p.pauses = std::vector<Range>{};
    p.quiet = {{3.0, 3.01}};
    p.words = spoken({{"there", 2.1, 2.99}, {"friend", 3.05, 3.8}});
    // 3.04 falls between "there" and "friend", 0.03 s after the quiet window. With no pauses at
    // all that earns a quiet spot, and the JSON says that no full pause was near.
    const AICutCheck::Side side = AICutCheck::judge(clipAt(0, 5), Side::end, 3.04, p, 1.0 / 24);
    EXPECT_EQ(side.verdict.kind, Verdict::Kind::quietSpot);
    EXPECT_FALSE(side.suggestedSource);
    EXPECT_NE(side.json(8).encodedString().find("no full pause within reach"), std::string::npos);

    const EditClip clip = clipAt(0, 1);
    const AICutCheck::Side muted{clip.id, Side::start, 0, Verdict::unheard("muted: nothing to hear at this cut"), {}, {}};
    const std::string id = [&] {
        std::string text = clip.id.toString().substr(0, 6);
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values other than EOF.
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }();
    // The short ID is the first six characters in lower case. Suggestions that are empty leave no
    // keys behind.
    EXPECT_EQ(muted.json(6).encodedString(),
              "{\"clip\":\"" + id + "\",\"note\":\"muted: nothing to hear at this cut\",\"status\":\"unheard\"}");
    // The edge has an outgoing side only, so "in" is missing from the JSON, and 1.0005 is rounded
    // to milliseconds as 1.001.
    const std::vector<AICutCheck::Edge> edges{{1.0005, muted, std::nullopt, 0.25}};
    EXPECT_EQ(JSONValue(AICutCheck::json(edges, 6)).encodedString(),
              "[{\"at\":1.001,\"out\":" + muted.json(6).encodedString() + ",\"transition\":0.25}]");
    // A side that could not be heard must not count as a cut on speech.
    EXPECT_EQ(AICutCheck::onSpeechCount(edges), 0);
}

}  // namespace
}  // namespace tavlen
