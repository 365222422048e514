/*
 * Checks AITimelineEdits on small timelines built by hand: splitting, rippling, finding a clip in
 * the way, and deleting with or without closing gaps. Where a test runs a table, each case builds
 * its own TimelineState, so no case sees the edits of another. The edits change that state in
 * place; the checks then find clips by id or by their place in the track, and the latter also pins
 * down the track order.
 */
#include "model/edits/AITimelineEdits.h"
#include "model/tests/edits/EditTestSupport.h"

#include <gtest/gtest.h>

using namespace tavlen;
using namespace tavlen::testing;

TEST(TimelineSplit, CutsOnlyClipsThatHoldTheTimeInside) {
    struct Case {
        const char* name;
        double at;
        std::size_t pieces;
    };
    // Clip 2...6 (source 1...5).
    const Case cases[] = {
        {"inside", 3, 1},
        {"0.0005 s after the start is not inside", 2.0005, 0},
        {"0.0005 s before the end is not inside", 5.9995, 0},
        {"outside", 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineState s;
        EditClip clip = makeClip(2, 4, 1, 1);
        // The fade sits on the seam to the clip at 6, so after the cut it has to go with the tail.
        clip.transitionAfter = ClipTransition::crossFade;
        s.mainClips = {clip, makeClip(6, 1)};
        const auto pieces = AITimelineEdits::split(std::vector<platform::Uuid>{clip.id}, c.at, s);
        ASSERT_EQ(pieces.size(), c.pieces);
        // Without a new piece there is no head and tail to compare, and the checks below would
        // read the wrong clips.
        if (c.pieces == 0) continue;
        ASSERT_EQ(s.mainClips.size(), 3u);
        const EditClip& head = s.mainClips[0];
        const EditClip& tail = s.mainClips[1];
        EXPECT_EQ(head.id, clip.id);
        EXPECT_EQ(tail.id, pieces[0]);
        EXPECT_DOUBLE_EQ(head.timelineEnd(), c.at);
        EXPECT_DOUBLE_EQ(tail.timelineStart, c.at);
        // At speed 1 the cut at 3 lies 1 s into the clip, so the tail starts at source second 2.
        EXPECT_DOUBLE_EQ(tail.sourceStart, 1 + (c.at - 2));
        EXPECT_EQ(head.transitionAfter, ClipTransition::none);  // the seam is now inside the cut
        EXPECT_EQ(tail.transitionAfter, ClipTransition::crossFade);
    }
}

TEST(TimelineSplit, LinkedPiecesRegroupByOverlap) {
    TimelineState s;
    const platform::Uuid group = platform::Uuid::random();
    EditClip video = makeClip(0, 4), sound = makeClip(0, 4);
    video.linkGroup = sound.linkGroup = group;
    sound.isAudioOnly = true;
    s.mainClips = {video};
    s.audioTracks = {laneOf({sound})};
    // Both clips hold second 1, so each is cut into 0 to 1 and 1 to 4; the pieces overlap in pairs
    // across the two tracks, which gives the two groups expected below.
    const auto pieces = AITimelineEdits::split(std::unordered_set<platform::Uuid>{video.id, sound.id}, 1, s);
    ASSERT_EQ(pieces.size(), 2u);
    // Heads stay together, tails form a group of their own.
    EXPECT_EQ(s.mainClips[0].linkGroup, s.audioTracks[0].clips[0].linkGroup);
    EXPECT_EQ(s.mainClips[1].linkGroup, s.audioTracks[0].clips[1].linkGroup);
    EXPECT_NE(s.mainClips[0].linkGroup, s.mainClips[1].linkGroup);
}

TEST(TimelineSplit, AGroupOfWholeClipsKeepsItsIdsWhenOnlyAnotherClipIsCut) {
    // A video and its sound moved apart: a group whose members no longer overlap. A cut of
    // another clip in the same split leaves that group alone.
    TimelineState s;
    const platform::Uuid apart = platform::Uuid::random();
    EditClip cut = makeClip(0, 4), video = makeClip(4, 2), sound = makeClip(8, 2);
    video.linkGroup = sound.linkGroup = apart;
    sound.isAudioOnly = true;
    s.mainClips = {cut, video};
    s.audioTracks = {laneOf({sound})};
    // Only the clip at 0 to 4 holds second 1; the other two, at 4 to 6 and 8 to 10, are asked for
    // as well but cannot be cut.
    const auto pieces = AITimelineEdits::split(std::vector<platform::Uuid>{cut.id, video.id, sound.id}, 1, s);
    ASSERT_EQ(pieces.size(), 1u);
    // The pieces of the cut clip fill places 0 and 1, which moves the video to place 2.
    EXPECT_EQ(s.mainClips[2].linkGroup, apart);
    EXPECT_EQ(s.audioTracks[0].clips[0].linkGroup, apart);
}

TEST(TimelineSplit, NewPiecesComeInTrackOrder) {
    TimelineState s;
    EditClip lane = makeClip(0, 4), main = makeClip(0, 4);
    s.overlayTracks = {laneOf({lane})};
    s.mainClips = {main};
    // The lane clip is listed first, yet the main-track piece leads the answer.
    const auto pieces = AITimelineEdits::split(std::vector<platform::Uuid>{lane.id, main.id}, 2, s);
    ASSERT_EQ(pieces.size(), 2u);
    // Each clip is cut in two at 2, so the new piece stands at place 1 of its track.
    EXPECT_EQ(pieces[0], s.mainClips[1].id);
    EXPECT_EQ(pieces[1], s.overlayTracks[0].clips[1].id);
}

TEST(TimelineRipple, ShiftsMainTrackFromTimeOn) {
    struct Case {
        const char* name;
        double clipStart, from, by;
        bool linked, excepted;
        double clipAfter, partnerAfter;
    };
    // In the first case 9.9995 lies half a millisecond before 10 and counts as reached, so the
    // clip goes to 13.9995. In the third, 2 - 5 would be -3 and is held at 0. In the fifth the
    // partner starts at 3, before the ripple's 5, yet moves by the same 2 s because its linked
    // clip does.
    const Case cases[] = {
        {"starts 1 ms early still moves", 9.9995, 10, 4, false, false, 13.9995, 3},
        {"earlier clip stays", 9, 10, 4, false, false, 9, 3},
        {"left shift stops at 0", 2, 0, -5, false, false, 0, 3},
        {"1 ms or less changes nothing", 2, 0, 0.0005, true, false, 2, 3},
        {"linked partner follows on its lane", 5, 5, 2, true, false, 7, 5},
        {"excepted id never moves", 5, 5, 2, true, true, 5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineState s;
        const platform::Uuid group = platform::Uuid::random();
        EditClip clip = makeClip(c.clipStart, 1), partner = makeClip(3, 1);
        clip.linkGroup = partner.linkGroup = group;
        partner.isAudioOnly = true;
        s.mainClips = {clip};
        s.audioTracks = {laneOf({partner})};
        std::unordered_set<platform::Uuid> except;
        // Both linked clips are listed, so neither may move on its own account or be pulled along
        // by the other.
        if (c.excepted) except = {clip.id, partner.id};
        AITimelineEdits::ripple(s, c.from, c.by, except, c.linked);
        EXPECT_DOUBLE_EQ(s.clip(clip.id)->timelineStart, c.clipAfter);
        EXPECT_DOUBLE_EQ(s.clip(partner.id)->timelineStart, c.partnerAfter);
    }
}

TEST(TimelineRipple, KeepsEveryTrackInStartOrder) {
    TimelineState s;
    EditClip a = makeClip(1, 2), b = makeClip(6, 2), onLane = makeClip(0, 1), linked = makeClip(6, 1);
    b.linkGroup = linked.linkGroup = platform::Uuid::random();
    s.mainClips = {a, b};
    s.overlayTracks = {laneOf({onLane, linked})};
    // a runs 1 to 3, so b landing at 0 must come before it in the list. On the lane both clips
    // then start at 0, and only a stable order keeps onLane first.
    AITimelineEdits::ripple(s, 6, -6, {a.id}, true);  // b and its partner move to 0
    EXPECT_EQ(s.mainClips[0].id, b.id);
    EXPECT_EQ(s.overlayTracks[0].clips[0].id, onLane.id) << "equal starts keep their order";
    EXPECT_EQ(s.overlayTracks[0].clips[1].id, linked.id);
}

TEST(TimelineOverlap, TransitionAllowanceOnlyBetweenMainNeighbours) {
    struct Case {
        const char* name;
        bool onLane;
        ClipTransition transition;
        double secondStart;
        bool conflict;
    };
    // First clip 0...5 with a 0.5 s transition wish; second clip 5 s long.
    const Case cases[] = {
        {"0.3 s overlap inside a cross fade", false, ClipTransition::crossFade, 4.7, false},
        {"same overlap without a transition", false, ClipTransition::none, 4.7, true},
        {"overlap past the transition", false, ClipTransition::crossFade, 4.4, true},
        {"touching within 1 ms", false, ClipTransition::none, 4.9995, false},
        {"overlay lanes allow no overlap", true, ClipTransition::crossFade, 4.7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineState s;
        // The first clip ends at 5, so the overlap is 5 minus the second start: 0.3 s fits in the
        // 0.5 s fade, 0.6 s at 4.4 does not, and 0.0005 s at 4.9995 counts as touching.
        EditClip first = makeClip(0, 5), second = makeClip(c.secondStart, 5);
        first.transitionAfter = c.transition;
        first.transitionDuration = 0.5;
        if (c.onLane)
            s.overlayTracks = {laneOf({first, second})};
        else
            s.mainClips = {first, second};
        const std::optional<EditClip> inWay = AITimelineEdits::overlappingClip(second.id, s);
        EXPECT_EQ(inWay.has_value(), c.conflict);
        if (inWay) {
            EXPECT_EQ(inWay->id, first.id);
        }
    }
    // An id the timeline does not hold gives no clip rather than a failure.
    EXPECT_FALSE(AITimelineEdits::overlappingClip(platform::Uuid::random(), TimelineState{}));
}

TEST(TimelineObstruction, FirstClipInStartOrderBeyondTheAllowance) {
    struct Piece {
        double start, sourceDuration, speed;
        bool crossFade;  // a 0.5 s transition after it
    };
    struct Case {
        const char* name;
        bool audioLane;
        std::vector<Piece> track;  // in the track's list order
        std::size_t asked;
        int inWay;  // index into `track`, -1 for none
    };
    // For the 0.6 s clip the fade may last 0.45 x 0.6 = 0.27 s. Starting at 4.7 it overlaps the
    // first clip, which ends at 5, by 0.3 s and is obstructed; starting at 4.75 it overlaps by
    // 0.25 s and passes. In the case of three clips with fades, the first also overlaps the asked
    // one by 0.3 s, but they are not neighbours, so no fade excuses it.
    const Case cases[] = {
        {"speed shortens the earlier clip: 10 s at 2x ends at 5, 0.3 s inside the fade",
         false, {{0, 10, 2, true}, {4.7, 5, 1, false}}, 1, -1},
        {"a stalled speed counts as 0.05: the earlier clip runs 200 s",
         false, {{0, 10, 0, true}, {4.7, 5, 1, false}}, 1, 0},
        {"the later clip's length caps the fade: 0.45 x 0.6 s is less than 0.3 s",
         false, {{0, 5, 1, true}, {4.7, 0.6, 1, false}}, 1, 0},
        {"the cap leaves 0.27 s: 0.25 s of overlap passes",
         false, {{0, 5, 1, true}, {4.75, 0.6, 1, false}}, 1, -1},
        {"only direct neighbours share a fade: the first clip is two places away",
         false, {{0, 5, 1, true}, {4.6, 0.2, 1, true}, {4.7, 5, 1, false}}, 2, 0},
        {"the list out of order: the clip that starts first is named",
         true, {{3, 2, 1, false}, {4, 2, 1, false}, {2, 2, 1, false}}, 0, 2},
        {"1 ms of overlap is no obstruction on an audio lane", true, {{0, 5, 1, false}, {4.9995, 5, 1, false}}, 1, -1},
        {"an audio lane allows no fade", true, {{0, 5, 1, true}, {4.7, 5, 1, false}}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<EditClip> clips;
        for (const Piece& p : c.track) {
            EditClip clip = makeClip(p.start, p.sourceDuration, p.speed);
            clip.isAudioOnly = c.audioLane;
            if (p.crossFade) clip.transitionAfter = ClipTransition::crossFade;
            clip.transitionDuration = 0.5;
            clips.push_back(clip);
        }
        TimelineState s;
        if (c.audioLane)
            s.audioTracks = {laneOf(clips)};
        else
            s.mainClips = {clips.begin(), clips.end()};
        const std::optional<EditClip> inWay = AITimelineEdits::obstruction(clips[c.asked].id, s);
        // In the unordered case the asked clip runs 3 to 5 and meets both 4 to 6 and 2 to 4; the
        // one starting at 2 is the answer although it stands last in the list.
        ASSERT_EQ(inWay.has_value(), c.inWay >= 0);
        if (inWay) {
            EXPECT_EQ(inWay->id, clips[static_cast<std::size_t>(c.inWay)].id);
        }
    }
}

TEST(TimelineObstruction, AClipOffTheTimelineHasNone) {
    TimelineState s;
    // The timeline holds a clip here, so the empty answer rests on the unknown id.
    s.mainClips = {makeClip(0, 5)};
    EXPECT_FALSE(AITimelineEdits::obstruction(platform::Uuid::random(), s));
}

TEST(TimelineDeletion, GapClosingTakesOutOnlyTheDeletedSpan) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> clips;  // start, length
        std::vector<int> deleted;
        bool closeGaps;
        std::vector<double> startsAfter;  // of the remaining clips, in track order
    };
    // In the second case the deleted clip filled 0 to 5, so the next moves from 7 to 2 and the 2 s
    // gap before it stays. In the third the next clip already starts at 4.5, so it moves back 4.5
    // s to 0 and not the full 5 s, which would give -0.5.
    const Case cases[] = {
        {"A and B of A B C close up", {{0, 5}, {5, 5}, {10, 5}}, {0, 1}, true, {0}},
        {"an earlier gap stays", {{0, 5}, {7, 5}}, {0}, true, {2}},
        {"a transition overlap closes to 0", {{0, 5}, {4.5, 5}}, {0}, true, {0}},
        {"middle of three touching", {{0, 5}, {5, 5}, {10, 5}}, {1}, true, {0, 5}},
        {"without closing a gap stays", {{0, 5}, {5, 5}, {10, 5}}, {1}, false, {0, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineState s;
        std::vector<EditClip> clips;
        for (auto [start, length] : c.clips) clips.push_back(makeClip(start, length));
        s.mainClips = {clips.begin(), clips.end()};
        AITimelineEdits::Deletion d;
        for (int i : c.deleted) d.clips.insert(clips[static_cast<std::size_t>(i)].id);
        AITimelineEdits::deleteItems(d, c.closeGaps, false, s);
        ASSERT_EQ(s.mainClips.size(), c.startsAfter.size());
        for (std::size_t i = 0; i < c.startsAfter.size(); ++i)
            EXPECT_DOUBLE_EQ(s.mainClips[i].timelineStart, c.startsAfter[i]);
    }
}

TEST(TimelineDeletion, LinkedClipsLanesTextsAndLooks) {
    TimelineState s;
    EditClip video = makeClip(0, 4), sound = makeClip(0, 4), other = makeClip(0, 4);
    video.linkGroup = sound.linkGroup = platform::Uuid::random();
    s.mainClips = {video};
    s.audioTracks = {laneOf({sound}), laneOf({other})};
    TextOverlay t1, t2;
    t1.row = 0;
    t2.row = 1;
    s.textOverlays = {t1, t2};
    FilterClip f1, f2;
    f1.layer = 0;
    f2.layer = 1;
    s.filters = {f1, f2};
    AITimelineEdits::Deletion d;
    // Only the video is listed; its sound goes too because the third argument of deleteItems is
    // true, and that empties the first audio lane.
    d.clips = {video.id};
    d.texts = {t1.id};
    d.looks = {f1.id};
    AITimelineEdits::deleteItems(d, true, true, s);
    EXPECT_TRUE(s.mainClips.empty());
    ASSERT_EQ(s.audioTracks.size(), 1u) << "the emptied lane goes, the next one moves down";
    EXPECT_EQ(s.audioTracks[0].clips[0].id, other.id);
    ASSERT_EQ(s.textOverlays.size(), 1u);
    EXPECT_EQ(s.textOverlays[0].row, 0) << "text rows renumbered";
    ASSERT_EQ(s.filters.size(), 1u);
    // The look left over began at layer 1 and moves down to 0, the layer the deleted one held.
    EXPECT_EQ(s.filters[0].layer, 0) << "look layers renumbered";
}
