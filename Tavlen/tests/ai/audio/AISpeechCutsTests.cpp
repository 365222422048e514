/*
 * Checks the arithmetic behind speech cuts on hand-made words, ranges and clips, with no project
 * and no event loop. Word tests come first, as fillers and repeats are found by comparing
 * normalized text. The next tests turn ranges, pauses and words into lists of cuts with a reason.
 * Settling then sorts, merges and clamps such a list, and remove applies cuts to a TimelineState,
 * closing the gaps and reporting what it really cut. The last tests cover the tool's range
 * arguments, its notes, and clips with impossible speeds or lengths.
 */
#include "Tavlen/ai/audio/AISpeechCutTool.h"
#include "Tavlen/ai/audio/AISpeechCuts.h"
#include "model/tests/edits/EditTestSupport.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using AISpeechCuts::Cut;
using Range = AISpeechCutPoints::Range;
using testing::laneOf;
using testing::makeClip;

// Cut points on a clip from timeline 0, source 0, speed 1, with nothing to snap to.
AISpeechCutPoints bare(bool snap = true) {
    // Tests that need words assign them to the result afterwards. Snapping is on unless a test
    // turns it off.
    return AISpeechCutPoints(AISpeechHearing(std::nullopt, std::nullopt), std::nullopt, snap, makeClip(0, 30));
}

// Both pairs of times in a word get the same values, which suits a clip that starts at 0 with
// speed 1.
std::vector<SpeechTranscript::Word> said(std::initializer_list<std::tuple<const char*, double, double>> list) {
    std::vector<SpeechTranscript::Word> out;
    for (const auto& [text, start, end] : list) out.push_back({text, start, end, start, end, std::nullopt});
    return out;
}

TEST(AISpeechCuts, TheFillerList) {
    const std::vector<std::string> expected{"um", "umm", "uh", "uhh", "uhm", "erm", "er", "hmm", "mm", "mhm",
                                            "嗯", "嗯嗯", "呃", "呃呃", "额", "唔",
                                            "えー", "えーと", "えっと", "えーっと", "あのー"};
    // The comparison includes the order, so a change to the filler list has to be repeated here in
    // the same place.
    EXPECT_EQ(AISpeechCuts::fillerWords(), expected);
    struct Case {
        const char* word;
        bool filler;
    };
    // A word is compared whole, after its case, outer spaces and outer punctuation are gone, curly
    // quotes and full-width marks included. A hyphen inside stays, so "uh-huh" does not match
    // "uh", and "umbrella" does not match by its beginning. Text that is punctuation only becomes
    // empty and is no filler.
    for (const Case& c : std::vector<Case>{{"Um,", true},
                                          {" UH... ", true},
                                          {"“hmm”", true},
                                          {"呃。", true},
                                          {"えーと、", true},
                                          {"uh-huh", false},
                                          {"ah", false},
                                          {"umbrella", false},
                                          {"...", false},
                                          {"", false}}) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(AISpeechCuts::isFiller(c.word), c.filler);
    }
    EXPECT_EQ(AISpeechCuts::normalized("\u00A0(Well)!\n"), "well");
    EXPECT_EQ(AISpeechCuts::normalized("$€%"), "") << "symbols only";
}

TEST(AISpeechCuts, SentenceEnds) {
    // Spaces after the mark are ignored, and the full-width marks count like the Latin ones. The
    // mark has to be the last character that is not a space: the dot inside "e.g" does not end a
    // sentence.
    for (const char* yes : {"end.", "really?", "wow!  ", "so…", "好。", "本当？", "すごい！"}) EXPECT_TRUE(AISpeechCuts::endsSentence(yes)) << yes;
    for (const char* no : {"comma,", "word", "   ", "", "quote\"", "e.g"}) EXPECT_FALSE(AISpeechCuts::endsSentence(no)) << no;
}

TEST(AISpeechCuts, RequestedKeptAndPauses) {
    EXPECT_EQ(AISpeechCuts::removing({{2, 3}}, bare()), (std::vector<Cut>{{2, 3, "requested"}}));
    // The kept ranges overlap and together cover 1 to 3, so within 0 to 5 the cuts are what lies
    // outside: 0 to 1 and 3 to 5.
    EXPECT_EQ(AISpeechCuts::keeping({{1, 2}, {1.5, 3}}, bare(), 0, 5),
              (std::vector<Cut>{{0, 1, "not kept"}, {3, 5, "not kept"}}));
    // With nothing to keep, the whole span is cut. That is why the tool has to refuse an empty
    // keep list before it gets this far.
    EXPECT_EQ(AISpeechCuts::keeping({}, bare(), 0, 5), (std::vector<Cut>{{0, 5, "not kept"}}));
    // A range inside one word keeps its given ends.
    AISpeechCutPoints oneWord = bare();
    oneWord.words = said({{" a", 1.0, 1.4}, {" b", 2.0, 2.4}, {" c", 3.0, 3.4}});
    EXPECT_EQ(AISpeechCuts::removing({{2.3, 2.32}}, oneWord), (std::vector<Cut>{{2.3, 2.32, "requested"}}));
    // The 0.25 s to leave is split between both ends: 4 to 5 becomes 4.125 to 4.875. The pause
    // from 6 to 6.25 is longer than the 0.2 s minimum but has nothing left to cut after that, and
    // 7 to 7.1 is too short from the start.
    EXPECT_EQ(AISpeechCuts::pauses({{4.0, 5.0}, {6.0, 6.25}, {7, 7.1}}, 0.2, 0.25),
              (std::vector<Cut>{{4.125, 4.875, "pause"}}));
}

TEST(AISpeechCuts, FillersAndRepeats) {
    const auto talk = said({{"Um,", 1.0, 1.3}, {"well", 2.0, 2.4}, {"uh-huh", 3, 3.3}});
    AISpeechCutPoints off = bare(false);
    off.words = talk;
    const auto fillers = AISpeechCuts::fillers(talk, off);
    // Snapping is on for fillers whatever the call asked: the ends go into the gaps beside the word.
    ASSERT_EQ(fillers.size(), 1u);
    EXPECT_EQ(fillers[0].reason, "filler: Um,");
    // Each end moves 0.3 s outwards: 1.0 becomes 0.7 and 1.3 becomes 1.6, still clear of "well" at
    // 2.0.
    EXPECT_NEAR(fillers[0].start, 0.7, 1e-9);
    EXPECT_NEAR(fillers[0].end, 1.6, 1e-9);

    struct Case {
        const char* name;
        std::vector<SpeechTranscript::Word> words;
        std::vector<std::string> reasons;
    };
    const std::vector<Case> cases{
        {"twice, 0.3 s apart", said({{"the", 1, 1.2}, {"the", 1.5, 1.7}, {"end", 2, 2.3}}), {"repeat: the"}},
        {"twice, 0.6 s apart", said({{"the", 1, 1.2}, {"the", 1.8, 2.0}}), {}},
        {"a pair", said({{"I", 1, 1.1}, {"think", 1.2, 1.5}, {"i", 1.6, 1.7}, {"Think", 1.8, 2.1}}), {"repeat: I think"}},
        {"three in a row", said({{"go", 1, 1.2}, {"go", 1.3, 1.5}, {"go", 1.6, 1.8}}), {"repeat: go", "repeat: go"}},
        {"the first ends a sentence", said({{"stop.", 1, 1.2}, {"stop", 1.3, 1.5}}), {}},
        {"punctuation only", said({{"—", 1, 1.1}, {"—", 1.2, 1.3}}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> reasons;
        for (const Cut& cut : AISpeechCuts::repeats(c.words, bare())) reasons.push_back(cut.reason);
        EXPECT_EQ(reasons, c.reasons);
    }
}

TEST(AISpeechCuts, Settling) {
    struct Case {
        const char* name;
        std::vector<Cut> cuts;
        double frame;
        std::vector<Cut> expected;
    };
    // The clip runs from 0 to 10. A gap of 0.1 s between cuts is swallowed, one of 0.5 s is not,
    // and the cuts may come in any order. A leftover of 0.15 s at either edge of the clip goes
    // with the cut beside it. With a frame of 0.04 s a cut needs 0.08 s: 2 to 2.05 is dropped, 5
    // to 5.08 just stays. A frame of 0 sets no such minimum.
    const std::vector<Case> cases{
        {"a 0.1 s gap merges, reasons joined", {{3, 4, "pause"}, {1, 2, "requested"}, {2.1, 2.5, "filler: um"}}, 0,
         {{1, 2.5, "requested, filler: um"}, {3, 4, "pause"}}},
        {"equal reasons are kept once", {{1, 2, "pause"}, {2.05, 3, "pause"}}, 0, {{1, 3, "pause"}}},
        {"slivers at the clip's edges are absorbed", {{0.15, 1, "pause"}, {9, 9.85, "pause"}}, 0,
         {{0, 1, "pause"}, {9, 10, "pause"}}},
        {"clamped to the clip, or dropped outside it", {{9.5, 12, "requested"}, {11, 12, "requested"}}, 0,
         {{9.5, 10, "requested"}}},
        {"shorter than two frames at 25 fps", {{2, 2.05, "pause"}, {5, 5.08, "pause"}}, 0.04, {{5, 5.08, "pause"}}},
        {"reversed cuts are dropped", {{4, 3, "filler: uh"}}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = AISpeechCuts::settled(c.cuts, 0, 10, c.frame);
        // The sizes must match before the loop, which indexes both lists.
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].start, c.expected[i].start, 1e-9);
            EXPECT_NEAR(got[i].end, c.expected[i].end, 1e-9);
            EXPECT_EQ(got[i].reason, c.expected[i].reason);
        }
    }
}

TEST(AISpeechCuts, RemovingSplitsDeletesAndRipples) {
    TimelineState state;
    EditClip talk = makeClip(0, 10), after = makeClip(10, 5), sound = makeClip(0, 10);
    sound.isAudioOnly = true;
    // The shared link group is what makes the sound follow the cuts in the picture.
    talk.linkGroup = sound.linkGroup = platform::Uuid::random();
    state.mainClips = {talk, after};
    state.audioTracks = {laneOf({sound})};
    std::vector<Cut> applied;
    // Two cuts of 1 s leave 0 to 2, 3 to 6 and 7 to 10 of the talk. The clip after it moves from
    // 10 to 8, and 8 s of the linked sound remain.
    const auto pieces = AISpeechCuts::remove({{2, 3, "pause"}, {6, 7, "pause"}}, talk.id, state, &applied);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0], talk.id) << "the first piece keeps the clip's id";
    EXPECT_EQ(applied.size(), 2u);
    EXPECT_NEAR(state.clip(after.id)->timelineStart, 8, 1e-9) << "later clips moved left by what was cut";
    double soundLeft = 0;
    for (const EditClip& c : state.audioTracks[0].clips) soundLeft += c.timelineDuration();
    EXPECT_NEAR(soundLeft, 8, 1e-9) << "the linked sound was cut with it";

    // A cut from the clip's start removes its first part: only new pieces remain.
    TimelineState front;
    EditClip clip = makeClip(0, 10);
    front.mainClips = {clip};
    const auto rest = AISpeechCuts::remove({{0, 2, "not kept"}}, clip.id, front);
    ASSERT_EQ(rest.size(), 1u);
    // After a cut at the front the old id no longer stands for the remaining part, so callers have
    // to go on with the returned ids.
    EXPECT_NE(rest[0], clip.id);
    EXPECT_NEAR(front.clip(rest[0])->timelineStart, 0, 1e-9);
}

TEST(AISpeechCuts, OnlyWhatWasReallyCutIsReported) {
    // The clip is gone from the state the cuts are applied to: nothing is cut, nothing reported.
    TimelineState state;
    // The other clip has the same place and length, so a lookup by time instead of by id would cut
    // it and fail the test.
    EditClip clip = makeClip(0, 10), other = makeClip(0, 10);
    state.mainClips = {other};
    std::vector<Cut> applied;
    EXPECT_TRUE(AISpeechCuts::remove({{1, 2, "requested"}, {5, 6, "pause"}}, clip.id, state, &applied).empty());
    EXPECT_TRUE(applied.empty());
    EXPECT_NEAR(state.mainClips[0].timelineDuration(), 10, 1e-9);
}

TEST(AISpeechCutTool, RangeArgumentsAndNotes) {
    auto refusal = [](const char* json, const char* key) {
        try {
            AISpeechCutTool::ranges(AIToolArguments{mcpkit::JSONValue::decode(json)}, key);
        } catch (const AIToolError& e) {
            return e.message();
        }
        return std::string("(none)");
    };
    EXPECT_EQ(refusal(R"({"keep": [{"start": 5, "end": 5}]})", "keep"), "keep[0]: end must be after start.");
    EXPECT_EQ(refusal(R"({"keep": [{"end": 5}]})", "keep"), "start is required.");
    EXPECT_EQ(refusal(R"({"remove": [{"start": 1}]})", "remove"), "end is required.");
    EXPECT_EQ(refusal(R"({"remove": {"start": 1}})", "remove"), "remove must be a list.");
    EXPECT_EQ(refusal(R"({"remove": [{"start": "x", "end": 2}]})", "remove"), "start must be a number.");
    // A JSON null counts as an argument that was not given: the result is empty and nothing is
    // thrown.
    EXPECT_FALSE(AISpeechCutTool::ranges(AIToolArguments{mcpkit::JSONValue::decode(R"({"remove": null})")}, "remove"));
    // Cuts that found no pause nearby share one note, with their times written to two decimals.
    EXPECT_EQ(AISpeechCutTool::notes(true, true, {12.5, 20}),
              (std::vector<std::string>{"No pause near the cut at 12.50, 20.00 s, so it may clip a word: check it with "
                                        "listen, or pass a time inside a pause."}));
    EXPECT_EQ(AISpeechCutTool::notes(false, false, {}),
              (std::vector<std::string>{"No transcript and no readable sound: cuts are exactly at the given times."}));
}

TEST(AISpeechCutTool, DamagedClipsStillMapToTheTimeline) {
    // A speed of 0 and a negative length never give windows or overlaps that run backwards.
    WaveformPeaks peaks;
    peaks.sampleRate = 48000;
    EditClip stalled = makeClip(5, 4, 0);
    for (const auto& w : AISpeechCutTool::timelineWindows(peaks, stalled)) EXPECT_LE(w.start, w.end);
    TimelineState state;
    // The voice starts at 1 and ends at -2. It is linked and audio only, so nothing but the
    // overlap test keeps it from being chosen in place of the video.
    EditClip video = makeClip(0, 4), voice = makeClip(1, -3);
    video.info = testing::videoInfo(1920, 1080, false);
    voice.isAudioOnly = true;
    video.linkGroup = voice.linkGroup = platform::Uuid::random();
    state.mainClips = {video};
    state.audioTracks = {laneOf({voice})};
    EXPECT_EQ(AISpeechCutTool::soundClip(video, state).id, video.id) << "a negative length overlaps nothing";
}

}  // namespace
}  // namespace tavlen
