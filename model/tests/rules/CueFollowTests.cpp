#include "model/rules/LinkageCueFollow.h"
#include "model/rules/TimelineCues.h"
#include "model/rules/TimelineLinkage.h"
#include "model/tests/rules/RulesFixtures.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>

using namespace tavlen;
using namespace tavlen::test;
namespace L = tavlen::TimelineLinkage;

namespace {
using Words = std::vector<std::pair<double, double>>;

struct Expect {
    enum class What { unchanged, retimed, deleted, left };
    Expect(What w, double s = 0, double e = 0, bool sh = false, std::optional<Words> wd = std::nullopt)
        : what(w), start(s), end(e), shortened(sh), words(std::move(wd)) {}
    What what;
    double start, end;
    bool shortened;
    std::optional<Words> words;  // checked when given
};

struct CueCase {
    const char* name;
    SubtitleCue cue;
    std::function<void(TimelineState&)> edit;
    bool deleting;
    Expect expect;
};

// Main track: A (0...10 s of a) and B (10...20 s, source 100...110 of b).
TimelineState base() {
    TimelineState s;
    s.mainClips = {clip(0, 0, 10, "a"), clip(10, 100, 10, "b")};
    return s;
}

void check(const CueCase& c) {
    TimelineState before = base();
    addCues(before, {c.cue});
    const auto id = before.subtitle->cues[0].id;
    TimelineState after = before;
    c.edit(after);
    const auto report = L::reconcile(before, after, c.deleting);
    const SubtitleCue* now = TimelineCues::subtitleCue(after, id);
    using W = Expect::What;
    switch (c.expect.what) {
        case W::deleted:
            EXPECT_EQ(now, nullptr) << c.name;
            EXPECT_EQ(report.deletedCues, 1) << c.name;
            return;
        case W::left:
            ASSERT_NE(now, nullptr) << c.name;
            EXPECT_EQ(*now, before.subtitle->cues[0]) << c.name;
            EXPECT_TRUE(report.left.count(id)) << c.name;
            return;
        case W::unchanged:
            ASSERT_NE(now, nullptr) << c.name;
            EXPECT_EQ(*now, before.subtitle->cues[0]) << c.name;
            EXPECT_TRUE(report.left.empty() && report.shortened.empty()) << c.name;
            return;
        case W::retimed: break;
    }
    ASSERT_NE(now, nullptr) << c.name;
    EXPECT_NEAR(now->start, c.expect.start, 1e-9) << c.name;
    EXPECT_NEAR(now->end, c.expect.end, 1e-9) << c.name;
    EXPECT_EQ(report.shortened.count(id) == 1, c.expect.shortened) << c.name;
    if (c.expect.words) {
        ASSERT_TRUE(now->words) << c.name;
        ASSERT_EQ(now->words->size(), c.expect.words->size()) << c.name;
        for (std::size_t i = 0; i < now->words->size(); ++i) {
            EXPECT_NEAR((*now->words)[i].start, (*c.expect.words)[i].first, 1e-9) << c.name << " word " << i;
            EXPECT_NEAR((*now->words)[i].end, (*c.expect.words)[i].second, 1e-9) << c.name << " word " << i;
        }
    }
}

using W = Expect::What;
const Words spoken{{0, 1}, {1, 2}, {2.5, 4}};  // a cue at 2...6 s spoken 2...6 s

const CueCase cueCases[] = {
    {"A moved 3 s later: the cue moves 3 s, words unchanged", cue(2, 6, spoken),
     [](TimelineState& s) { s.mainClips.edit(0).timelineStart = 3; }, false,
     {W::retimed, 5, 9, false, spoken}},
    {"a move of 0.4 ms changes no cue", cue(2, 6, spoken), [](TimelineState& s) { s.mainClips.edit(0).timelineStart = 0.0004; },
     false, {W::unchanged}},
    {"a move of 0.6 ms retimes it", cue(2, 6, spoken), [](TimelineState& s) { s.mainClips.edit(0).timelineStart = 0.0006; },
     false, {W::retimed, 2.0006, 6.0006, false}},
    {"A at double speed: mapped start and end, half the length, words mapped", cue(2, 6, spoken),
     [](TimelineState& s) { s.mainClips.edit(0).speed = 2; }, false,
     {W::retimed, 1, 3, false, Words{{0, 0.5}, {0.5, 1}, {1.25, 2}}}},
    {"A trimmed so 70 % of the speech remains: shortened, words clamped", cue(2, 6, spoken),
     [](TimelineState& s) { s.mainClips.edit(0).sourceDuration = 4.8; }, false,
     {W::retimed, 2, 4.8, true, Words{{0, 1}, {1, 2}, {2.5, 2.8}}}},
    {"A trimmed so 40 % remains: deleted although the edit is no delete", cue(2, 6, spoken),
     [](TimelineState& s) { s.mainClips.edit(0).sourceDuration = 3.6; }, false, {W::deleted}},
    {"A removed by the delete command: the cue on it is deleted", cue(2, 6, spoken),
     [](TimelineState& s) { s.mainClips.erase(0); }, true, {W::deleted}},
    {"A removed by another edit: the cue is left and reported", cue(2, 6, spoken),
     [](TimelineState& s) { s.mainClips.erase(0); }, false, {W::left}},
    {"a cue over empty space is unchanged", cue(22, 24), [](TimelineState& s) { s.mainClips.edit(1).timelineStart = 12; },
     true, {W::unchanged}},
    {"a cue moved as a whole before 0 starts at 0 and keeps its length", cue(1, 3),
     [](TimelineState& s) { s.mainClips.edit(0).timelineStart = -2; }, false, {W::retimed, 0, 2, false}},
    {"material that swapped places takes the attachment follow (stays)", cue(8, 12),
     [](TimelineState& s) {
         const double first = s.mainClips[0].timelineStart;
         s.mainClips.edit(0).timelineStart = s.mainClips[1].timelineStart;
         s.mainClips.edit(1).timelineStart = first;
     }, false,
     {W::unchanged}},
    {"a cue stored with its end before its start is left alone", cue(6, 2),
     [](TimelineState& s) { s.mainClips.edit(0).timelineStart = 3; }, true, {W::unchanged}},
    {"a cue whose words sit within 0.5 ms is judged by its own times", cue(2, 6, Words{{1, 1.0003}}),
     [](TimelineState& s) { s.mainClips.edit(0).sourceDuration = 4.8; }, false, {W::retimed, 2, 4.8, true}},
};
}  // namespace

TEST(CueFollow, CuesFollowTheMaterialTheyWereSpokenOver) {
    for (const auto& c : cueCases) check(c);
}

TEST(CueFollow, ACueEditedInTheSameStepIsNotMoved) {
    TimelineState before = base();
    addCues(before, {cue(2, 4)});
    TimelineState after = before;
    after.mainClips.edit(0).timelineStart = 3;
    after.subtitle.edit().cues[0].text = "Edited";
    L::reconcile(before, after, false);
    EXPECT_DOUBLE_EQ(after.subtitle->cues[0].start, 2);
}

TEST(CueFollow, ATranslationWithoutWordsIsJudgedByTheSpeechOfItsSource) {
    // Original cue 2...6 s spoken at 3...4 s; its translation has no words. A now ends at
    // 3.8 s: only 45 % of the translation's own span survives, but 80 % of the speech.
    TimelineState before = base();
    addCues(before, {cue(2, 6, Words{{1, 2}})});
    const SubtitleCue source = before.subtitle->cues[0];
    SubtitleCue linked = cue(2, 6), unlinked = cue(2, 6);
    before.subtitleCompanion.emplace();
    before.subtitleCompanion->translation.emplace();
    before.subtitleCompanion->translation->cues = {linked, unlinked};
    before.subtitleCompanion->translationLinks[linked.id].sourceIDs = {source.id};
    TimelineState after = before;
    after.mainClips.edit(0).sourceDuration = 3.8;
    const auto report = L::reconcile(before, after, false);
    const SubtitleCue* t = TimelineCues::subtitleCue(after, linked.id);
    ASSERT_NE(t, nullptr);
    EXPECT_DOUBLE_EQ(t->start, 2);
    EXPECT_DOUBLE_EQ(t->end, 3.8);
    EXPECT_TRUE(report.shortened.count(linked.id));
    EXPECT_EQ(TimelineCues::subtitleCue(after, unlinked.id), nullptr);
}

TEST(CueFollow, GeneratedCuesFollowTheirLaneClipEvenOutsideItsRange) {
    TimelineState before = base();
    before.audioTracks.push_back(lane({clip(20, 0, 5, "voice")}));
    const auto voice = before.audioTracks[0].clips[0].id;
    addCues(before, {cue(30, 31), cue(21, 22), cue(40, 41)});
    const auto far = before.subtitle->cues[0].id, near = before.subtitle->cues[1].id,
               edited = before.subtitle->cues[2].id;
    before.subtitleCompanion.emplace();
    for (auto id : {far, near, edited})
        before.subtitleCompanion->cueMeta[id].provenance.emplace().clipID = voice;
    TimelineState after = before;
    after.audioTracks.edit(0).clips.edit(0).timelineStart = 22;
    for (auto& c : after.subtitle.edit().cues)
        if (c.id == edited) c.end = 42;
    const auto report = L::reconcile(before, after, false);
    EXPECT_DOUBLE_EQ(TimelineCues::subtitleCue(after, near)->start, 23);
    EXPECT_DOUBLE_EQ(TimelineCues::subtitleCue(after, far)->start, 32);
    EXPECT_DOUBLE_EQ(TimelineCues::subtitleCue(after, far)->end, 33);
    EXPECT_DOUBLE_EQ(TimelineCues::subtitleCue(after, edited)->start, 40);
    EXPECT_EQ(report.moved, 2);

    // The clip deleted: left by an ordinary edit, deleted by the delete command.
    for (bool deleting : {false, true}) {
        TimelineState gone = before;
        gone.audioTracks.clear();
        const auto r = L::reconcile(before, gone, deleting);
        EXPECT_EQ(TimelineCues::subtitleCue(gone, near) == nullptr, deleting);
        EXPECT_EQ(r.left.count(near) == 1, !deleting);
    }
}

TEST(CueFollow, SegmentsAndOrderTest) {
    using LinkageCueFollow::Segment;
    EXPECT_TRUE(LinkageCueFollow::keepsOrder({}));
    EXPECT_TRUE(LinkageCueFollow::keepsOrder({{0, 1, 5, 6}, {1, 2, 6, 7}}));
    EXPECT_FALSE(LinkageCueFollow::keepsOrder({{0, 1, 6, 7}, {1, 2, 5, 6}}));   // swapped
    EXPECT_FALSE(LinkageCueFollow::keepsOrder({{0, 1, 5, 6}, {1, 2, 7, 8}}));   // gap grew
    EXPECT_TRUE(LinkageCueFollow::keepsOrder({{0, 1, 5, 6}, {2, 3, 6.5, 7.5}})); // gap shrank

    const L::Piece p = L::Piece::of(clip(0, 0, 10));
    EXPECT_DOUBLE_EQ(LinkageCueFollow::coverage({&p}, 8, 12), 2);
    EXPECT_DOUBLE_EQ(LinkageCueFollow::coverage({&p}, 12, 14), 0);
    EXPECT_FALSE(LinkageCueFollow::speechSpan(cue(0, 1)));
    EXPECT_EQ(LinkageCueFollow::speechSpan(cue(5, 9, Words{{2, 3}, {0.5, 1}})), (LinkageCueFollow::Span{5.5, 8}));
}
