/*
 * Checks how far the edges of timeline items can be dragged and what a drag leaves behind. Limits
 * are amounts in timeline seconds relative to the current edge: the lower bound is zero or
 * negative, the upper zero or positive. For several members the ranges are intersected, the
 * requested amount is clamped into the result, and that one amount is applied to the members that
 * still exist. Snapping is tested apart from this, as a context of anchor, direction and
 * candidates plus a function that turns an offset into a snapped one. The later cases add lane
 * neighbours, speed changes and damaged stored values.
 */
#include "model/tests/rules/RulesFixtures.h"

#include "model/rules/TimelineTool.h"
#include "model/rules/TimelineTrim.h"
#include "model/edits/ClipFadeEdits.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tavlen;
using namespace tavlen::test;
using TimelineTrim::Kind;
using TimelineTrim::Limits;
using TimelineTrim::Member;

namespace {
// Stands for an end with no upper limit: texts, shapes, looks and cues have no source that could
// run out, so their ends can grow for ever.
constexpr double inf = std::numeric_limits<double>::infinity();
}

TEST(TrimLimits, EachKindAndEdge) {
    TimelineState s;
    EditClip fast = clipOfLength(10, 3, 2, 4);  // speed 2, source starts at 4 s
    fast.info = MediaInfo{};
    fast.info.edit().duration = 20;           // source 4...10 shown: 10 s left after it
    EditClip tiny = clipOfLength(0, 0.08);
    EditClip bare = clipOfLength(5, 2, 1, 1);   // no probed info, no audio asset: no tail
    EditClip audio = clipOfLength(8, 2);
    // The clip shows source 0 to 2 of an asset 3.5 s long, so its end has 1.5 s left to grow even
    // though it carries no probed info.
    audio.audioAssetDuration = 3.5;
    s.mainClips = {fast, tiny};
    s.audioTracks = {lane({bare, audio})};
    TextOverlay shortText = text(1, 0.15);
    ShapeAnnotation sh = shape(2, 1);
    FilterClip lk = look(3, 0.5);
    s.textOverlays = {shortText};
    s.shapes = {sh};
    s.filters = {lk};
    s.subtitle = SubtitleDocumentModel();
    SubtitleCue shortCue = cue(6, 6.15);
    s.subtitle.edit().cues = {shortCue};
    s.subtitleCompanion = SubtitleCompanion{};
    // Cues live in two documents, the subtitle and its companion translation. One cue goes in
    // each, so a lookup that stops at the first document fails the translated case.
    s.subtitleCompanion->translation = SubtitleDocumentModel();
    SubtitleCue translated = cue(1, 3);
    s.subtitleCompanion->translation->cues = {translated};

    struct Case {
        const char* name;
        Member member;
        bool leading;
        // Empty means that no item with that id exists under that kind, which is different from an
        // item that is found but cannot move, Limits{0, 0}.
        std::optional<Limits> limits;
    };
    // A head goes back by the smaller of its distance to time 0 and its unused source divided by
    // speed: the fast clip starts at 10 s with 4 s of source before it, and 4 / 2 gives -2. It
    // goes forward until the minimum length is left, 3 - 0.1 = 2.9. An item already below its
    // minimum gets 0 on the shrinking side, never a bound that would force it to grow.
    const Case cases[] = {
        {"speed 2 head moves back 2 s, not 4", {fast.id, Kind::clip}, true, Limits{-2, 2.9}},
        {"speed 2 tail is 10 s of source, 5 s on the timeline", {fast.id, Kind::clip}, false, Limits{-2.9, 5}},
        {"clip shorter than 0.1 s only grows (head)", {tiny.id, Kind::clip}, true, Limits{0, 0}},
        {"clip shorter than 0.1 s only grows (tail, no source left)", {tiny.id, Kind::clip}, false, Limits{0, 0}},
        {"clip without info cannot extend its end", {bare.id, Kind::clip}, false, Limits{-1.9, 0}},
        {"clip head back to its source start", {bare.id, Kind::clip}, true, Limits{-1, 1.9}},
        {"audio asset duration gives the tail", {audio.id, Kind::clip}, false, Limits{-1.9, 1.5}},
        {"text shorter than 0.2 s cannot shrink", {shortText.id, Kind::text}, true, Limits{-1, 0}},
        {"text end grows without limit", {shortText.id, Kind::text}, false, Limits{0, inf}},
        {"shape keeps 0.2 s", {sh.id, Kind::shape}, false, Limits{-0.8, inf}},
        {"look head back to time 0", {lk.id, Kind::filter}, true, Limits{-3, 0.3}},
        {"cue of 0.15 s can shrink 0.05 s", {shortCue.id, Kind::cue}, false, Limits{-0.15 + 0.1, inf}},
        {"translated cue found too", {translated.id, Kind::cue}, true, Limits{-1, 1.9}},
        {"missing item", {platform::Uuid::random(), Kind::clip}, true, std::nullopt},
        {"kind decides where to look", {sh.id, Kind::text}, true, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = TimelineTrim::limits(c.member, c.leading, s);
        ASSERT_EQ(got.has_value(), c.limits.has_value()) << c.name;
        if (!got) continue;
        EXPECT_NEAR(got->lower, c.limits->lower, 1e-12) << c.name;
        // An infinite bound needs an exact comparison: infinity minus infinity is not a number, so
        // EXPECT_NEAR would fail even when both sides agree.
        if (std::isinf(c.limits->upper))
            EXPECT_EQ(got->upper, c.limits->upper) << c.name;
        else
            EXPECT_NEAR(got->upper, c.limits->upper, 1e-12) << c.name;
    }
}

TEST(TrimLimits, MembersAreLimitedTogether) {
    TimelineState s;
    EditClip c = clipOfLength(2, 4, 1, 1);  // head back 1 s, forward 3.9 s
    TextOverlay t = text(0.5, 3);   // head back 0.5 s, forward 2.8 s
    s.mainClips = {c};
    s.textOverlays = {t};
    // The random id matches no shape. It must drop out of the intersection instead of making the
    // whole result empty or zero.
    const std::vector<Member> both{{c.id, Kind::clip}, {t.id, Kind::text}, {platform::Uuid::random(), Kind::shape}};
    // The tighter bound wins on each side: the larger of -1 and -0.5, and the smaller of 3.9 and
    // 2.8.
    EXPECT_EQ(TimelineTrim::commonLimits(both, true, s), (Limits{-0.5, 2.8}));
    EXPECT_DOUBLE_EQ(TimelineTrim::allowedOffset(-3, both, true, s), -0.5);
    EXPECT_DOUBLE_EQ(TimelineTrim::allowedOffset(1, both, true, s), 1);
    // Not a number compares false with everything, so a plain clamp could let it through into the
    // stored times; it has to become 0.
    EXPECT_DOUBLE_EQ(TimelineTrim::allowedOffset(std::nan(""), both, true, s), 0);

    // Disjoint ranges: a text that can only grow and a clip that can only shrink at its end.
    EditClip noTail = clipOfLength(0, 3);
    TextOverlay growOnly = text(0, 0.1);
    s.mainClips = {noTail};
    s.textOverlays = {growOnly};
    const std::vector<Member> apart{{noTail.id, Kind::clip}, {growOnly.id, Kind::text}};
    // The clip's end allows -2.9 to 0 and the text's end 0 upwards, so 0 is the only amount that
    // suits both.
    EXPECT_EQ(TimelineTrim::commonLimits(apart, false, s), (Limits{0, 0}));
    s.textOverlays = {text(0, 1)};
    // The clip has no source after its end, which holds its upper bound at 0 whatever the text
    // beside it would allow.
    EXPECT_DOUBLE_EQ(TimelineTrim::allowedOffset(1, apart, false, s), 0);
}

TEST(TrimMembers, SortedByIdText) {
    std::set<platform::Uuid> ids;
    for (int i = 0; i < 8; ++i) ids.insert(platform::Uuid::random());
    // A set of ids becomes a member list of one kind, in the order of the ids' text, so the same
    // selection gives the same list each time.
    const auto members = TimelineTrim::members(ids, Kind::shape);
    ASSERT_EQ(members.size(), 8u);
    for (std::size_t i = 1; i < members.size(); ++i)
        EXPECT_LT(members[i - 1].id.toString(), members[i].id.toString());
    EXPECT_EQ(members[0].kind, Kind::shape);
}

TEST(TrimSnap, ContextAnchorsAndMagnetExclusions) {
    TimelineState s;
    EditClip a = clipOfLength(0, 4), b = clipOfLength(4, 3), c = clipOfLength(7, 2);
    s.mainClips = {a, b, c};
    TextOverlay t = text(1, 2);
    s.textOverlays = {t};
    const std::vector<Member> onB{{b.id, Kind::clip}};

    // Magnet, leading edge of a main-track clip: its end snaps, moving the other way, and
    // the later main-track clips are no targets.
    const auto magnet = TimelineTrim::snapContext(onB, true, true, s, 0.5);
    ASSERT_TRUE(magnet);
    EXPECT_DOUBLE_EQ(magnet->anchor, 7);
    EXPECT_DOUBLE_EQ(magnet->direction, -1);
    // Time 0 and the 0.5 passed in come first, then both edges of clip a, then those of the text.
    // Clip b's own edges are left out because it is being trimmed, and 7 and 9 of clip c because c
    // moves along with b's end. Repeated times are kept, hence the second 0.
    EXPECT_EQ(magnet->candidates, (std::vector<double>{0, 0.5, 0, 4, 1, 3}));

    // Without the magnet the dragged start really moves, so it is the anchor, at 4 s, and follows
    // the offset with direction 1. Clip c stays put, so its edges 7 and 9 are targets again.
    const auto plain = TimelineTrim::snapContext(onB, true, false, s, 0.5);
    EXPECT_DOUBLE_EQ(plain->anchor, 4);
    EXPECT_DOUBLE_EQ(plain->direction, 1);
    EXPECT_EQ(plain->candidates, (std::vector<double>{0, 0.5, 0, 4, 7, 9, 1, 3}));

    // The text is trimmed along with b and the cue does not exist. A group has a single anchor,
    // the outermost edge on the dragged side: the latest end, 7 rather than 3, or the earliest
    // start, 1 rather than 4.
    const std::vector<Member> group{{b.id, Kind::clip}, {t.id, Kind::text}, {platform::Uuid::random(), Kind::cue}};
    const auto trailing = TimelineTrim::snapContext(group, false, true, s, 0);
    EXPECT_DOUBLE_EQ(trailing->anchor, 7);  // latest end over all members
    EXPECT_DOUBLE_EQ(trailing->direction, 1);
    EXPECT_DOUBLE_EQ(TimelineTrim::snapContext(group, true, false, s, 0)->anchor, 1);

    // With no member left to anchor to there is no context at all, so a caller has to test the
    // result before using it.
    EXPECT_FALSE(TimelineTrim::snapContext({{platform::Uuid::random(), Kind::clip}}, true, true, s, 0));
}

TEST(TrimSnap, SnapDelta) {
    struct Case {
        const char* name;
        double offset;
        std::vector<double> candidates;
        double pps, anchor, direction;
        double snapped;
    };
    // The edge tested is anchor + direction * offset, and a hit returns the offset that puts the
    // edge on the candidate. Reversed, 5 - 0.3 = 4.7 snaps to 4.68, which is offset 0.32. Reach is
    // measured in pixels: 6 - 5.125 = 0.875 s at 8 pixels per second is 7 pixels, and that
    // distance no longer snaps. These values are exact in binary, so rounding cannot blur the
    // boundary.
    const Case cases[] = {
        {"no candidates", 0.3, {}, 100, 5, 1, 0.3},
        {"edge 5.3 snaps to 5.32", 0.3, {5.32}, 100, 5, 1, 0.32},
        {"reversed direction", 0.3, {4.68}, 100, 5, -1, 0.32},
        {"exactly at reach stays", 0.125, {6}, 8, 5, 1, 0.125},
        {"earlier candidate wins a tie", 0, {4.99, 5.01}, 100, 5, 1, -0.01},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(TimelineTrim::snapDelta(c.offset, c.candidates, c.pps, c.anchor, c.direction), c.snapped, 1e-12)
            << c.name;
}

TEST(TrimEdits, LookAndCueEdges) {
    FilterClip lk = look(2, 3);
    lk.markers = {marker(1), marker(2.5)};
    // Marker times count from the item's start, so moving the start by 0.5 s must take 0.5 s off
    // each marker to keep it at its place on the timeline.
    TimelineTrim::trim(lk, true, 0.5);
    EXPECT_DOUBLE_EQ(lk.timelineStart, 2.5);
    EXPECT_DOUBLE_EQ(lk.duration, 2.5);
    EXPECT_DOUBLE_EQ(lk.markers[0].sourceTime, 0.5);  // same place on the timeline: 3 s
    TimelineTrim::trim(lk, false, 1);
    EXPECT_DOUBLE_EQ(lk.duration, 3.5);
    // The second marker went from 2.5 to 2 with the start. Moving the end leaves markers alone,
    // since their reference point does not change.
    EXPECT_DOUBLE_EQ(lk.markers[1].sourceTime, 2);

    TimelineState s;
    s.subtitle = SubtitleDocumentModel();
    SubtitleCue a = cue(1, 2);
    s.subtitle.edit().cues = {a};
    s.subtitleCompanion = SubtitleCompanion{};
    s.subtitleCompanion->translation = SubtitleDocumentModel();
    SubtitleCue b = cue(3, 4);
    s.subtitleCompanion->translation->cues = {b};
    // The last argument is an amount added to the edge, not a new time: 1 - 0.5 = 0.5 here and 4 +
    // 0.25 = 4.25 below. The second call also has to reach the translation document, and an
    // unknown id is reported as false.
    EXPECT_TRUE(TimelineTrim::setCueTime(s, a.id, true, -0.5));
    EXPECT_TRUE(TimelineTrim::setCueTime(s, b.id, false, 0.25));
    EXPECT_FALSE(TimelineTrim::setCueTime(s, platform::Uuid::random(), false, 1));
    EXPECT_DOUBLE_EQ(s.subtitle->cues[0].start, 0.5);
    EXPECT_DOUBLE_EQ(s.subtitleCompanion->translation->cues[0].end, 4.25);
}

TEST(TimelineToolValues, RawValuesBothWays) {
    // The round trip alone would still pass if a raw value were renamed on both sides, so the
    // literals below pin two of the strings themselves.
    for (TimelineTool t : allTimelineTools) EXPECT_EQ(timelineToolFromRaw(rawValue(t)), t);
    EXPECT_EQ(rawValue(TimelineTool::select), "select");
    EXPECT_EQ(rawValue(TimelineTool::split), "split");
    // Matching is by exact case, and unknown or empty text yields no tool instead of a default
    // one.
    EXPECT_FALSE(timelineToolFromRaw("Select"));
    EXPECT_FALSE(timelineToolFromRaw(""));
}

TEST(TrimApply, MovesEdgesWithinTheSharedLimits) {
    struct Case {
        const char* name;
        bool leading;
        double requested;
        // The return value is what was really applied after clamping, which can be smaller than
        // the request.
        double applied;
        double clipStart, clipSourceStart, clipLength;  // the clip afterwards
        double shapeStart, shapeDuration;               // the shape afterwards
    };
    // Clip 2...6 with 1 s of source before it and none after; shape 3...4.
    const Case cases[] = {
        {"head later by 0.5", true, 0.5, 0.5, 2.5, 1.5, 3.5, 3.5, 0.5},
        {"head earlier stops at the clip's source start", true, -5, -1, 1, 0, 5, 2, 2},
        {"head later stops at the shape's 0.2 s", true, 3, 0.8, 2.8, 1.8, 3.2, 3.8, 0.2},
        {"tail cannot grow past the media", false, 2, 0, 2, 1, 4, 3, 1},
        {"tail shorter stops at the shape's 0.2 s", false, -3, -0.8, 2, 1, 3.2, 3, 0.2},
        {"not a number changes nothing", true, std::numeric_limits<double>::quiet_NaN(), 0, 2, 1, 4, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineState s;
        EditClip cl = clipOfLength(2, 4, 1, 1);
        ShapeAnnotation sh = shape(3, 1);
        // The marker sits at 3 + 0.5 = 3.5 s on the timeline. That sum has to hold in each case,
        // whichever edge moves.
        sh.markers = {marker(0.5)};
        s.mainClips = {cl};
        s.shapes = {sh};
        const std::vector<Member> members{{cl.id, Kind::clip}, {sh.id, Kind::shape}};
        // Both members move by one amount, so the tighter one decides. For a head dragged by 3,
        // the clip would allow 3.9 but the 1 s shape only 0.8, and both starts move 0.8. For -5
        // the clip's 1 s of earlier source decides, though the shape could go back 3 s.
        EXPECT_NEAR(TimelineTrim::applyShared(members, c.leading, c.requested, s), c.applied, 1e-9);
        EXPECT_NEAR(s.mainClips[0].timelineStart, c.clipStart, 1e-9);
        EXPECT_NEAR(s.mainClips[0].sourceStart, c.clipSourceStart, 1e-9);
        EXPECT_NEAR(s.mainClips[0].timelineDuration(), c.clipLength, 1e-9);
        EXPECT_NEAR(s.shapes[0].timelineStart, c.shapeStart, 1e-9);
        EXPECT_NEAR(s.shapes[0].duration, c.shapeDuration, 1e-9);
        // The shape's marker stays where it was on the timeline.
        EXPECT_NEAR(s.shapes[0].timelineStart + s.shapes[0].markers[0].sourceTime, 3.5, 1e-9);
    }
}

namespace {

// Overlay lane 0: a [2, 6) and b [8, 12); overlay lane 1: d [0, 5) and e [4, 8), which an old
// file left overlapping; the main track: m [0, 4) and n [6, 10). Every clip has 5 s of source
// before it and plenty after it.
struct Neighbours {
    TimelineState state;
    // These members keep the values from before the edit and serve for their ids; the edited clips
    // are the copies inside state.
    EditClip a = withMedia(clipOfLength(2, 4, 1, 5)), b = withMedia(clipOfLength(8, 4, 1, 5));
    EditClip d = withMedia(clipOfLength(0, 5, 1, 5)), e = withMedia(clipOfLength(4, 4, 1, 5));
    EditClip m = withMedia(clipOfLength(0, 4, 1, 5)), n = withMedia(clipOfLength(6, 4, 1, 5));
    Neighbours() {
        state.overlayTracks = {lane({a, b}), lane({d, e})};
        state.mainClips = {m, n};
    }
    static EditClip withMedia(EditClip c) {
        c.info = MediaInfo{};
        // With 60 s of media the 4 s clips, which read source 5 to 9, have 51 s left after them.
        // Growth in these cases can therefore be stopped by a neighbour but not by the media.
        c.info.edit().duration = 60;
        return c;
    }
    TimelineSpan span(const EditClip& c) const {
        // Looks the clip up again by id, because the member passed in does not change with the
        // state. A clip that is gone gives an empty span, which then fails the comparison.
        const EditClip* now = state.clip(c.id);
        return now ? TimelineSpan{now->timelineStart, now->timelineEnd()} : TimelineSpan{};
    }
};

}  // namespace

TEST(TrimApply, ALaneClipsEdgesAndSpeedStopAtItsNeighbour) {
    enum class Change { end, start, speed };
    struct Case {
        const char* what;
        // Pointers to members name a clip without tying it to one fixture, as each case builds its
        // own Neighbours.
        std::vector<EditClip Neighbours::*> clips;  // changed together; the first is looked at
        Change change;
        double by;  // the trim's amount, or the speed asked for
        TimelineSpan after;
    };
    // A clip in an overlay lane stops at the next clip unless it overlapped it before the edit,
    // since holding it then would block any growth. A speed change obeys the same stop: a shows 4
    // s of source, so speed 0.25 asks for 16 s, but only 6 s fit before b at 8 s. With m and a
    // linked, a may grow by 2 s and m ends at 6 too, although the main track itself sets no stop.
    const Case cases[] = {
        {"an end dragged past the next clip stops at its start", {&Neighbours::a}, Change::end, 5, {2, 8}},
        {"a start dragged past the previous clip stops at its end", {&Neighbours::b}, Change::start, -5, {6, 12}},
        {"an end short of the next clip goes where it is dragged", {&Neighbours::a}, Change::end, 1, {2, 7}},
        {"shrinking is never held", {&Neighbours::b}, Change::start, 2, {10, 12}},
        {"the last clip of a lane grows freely", {&Neighbours::b}, Change::end, 5, {8, 17}},
        {"a neighbour it already overlaps does not hold it (end)", {&Neighbours::d}, Change::end, 2, {0, 7}},
        {"a neighbour it already overlaps does not hold it (start)", {&Neighbours::e}, Change::start, -1, {3, 8}},
        {"the main track is the magnet's, not stopped here", {&Neighbours::m}, Change::end, 5, {0, 9}},
        {"a shared trim stops where its lane clip must", {&Neighbours::m, &Neighbours::a}, Change::end, 5, {0, 6}},
        {"slowed down, it grows up to the next clip", {&Neighbours::a}, Change::speed, 0.25, {2, 8}},
        {"sped up, it shrinks as asked", {&Neighbours::a}, Change::speed, 2, {2, 4}},
        {"slowed a little, it fits as asked", {&Neighbours::a}, Change::speed, 0.8, {2, 7}},
        {"the last clip of a lane slows freely", {&Neighbours::b}, Change::speed, 0.5, {8, 16}},
        {"an overlapped neighbour does not hold a slow-down", {&Neighbours::d}, Change::speed, 0.5, {0, 10}},
        {"linked clips keep one speed, the lane clip's", {&Neighbours::m, &Neighbours::a}, Change::speed, 0.25, {0, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Neighbours t;
        std::vector<Member> members;
        std::set<platform::Uuid> ids;
        for (EditClip Neighbours::*clip : c.clips) {
            members.push_back({(t.*clip).id, Kind::clip});
            ids.insert((t.*clip).id);
        }
        if (c.change == Change::speed)
            ClipFadeEdits::setSpeed(t.state, c.by, ids);
        else
            TimelineTrim::applyShared(members, c.change == Change::start, c.by, t.state);
        const TimelineSpan got = t.span(t.*c.clips.front());
        EXPECT_NEAR(got.start, c.after.start, 1e-9);
        EXPECT_NEAR(got.end, c.after.end, 1e-9);
        if (c.clips.size() > 1) {
            // Both clips started 4 s long, so equal lengths afterwards show that the limit found
            // for the lane clip was given to its partner as well.
            const EditClip* first = t.state.clip((t.*c.clips[0]).id);
            const EditClip* second = t.state.clip((t.*c.clips[1]).id);
            EXPECT_NEAR(first->timelineDuration(), second->timelineDuration(), 1e-9) << "the members change alike";
        }
        // Lane 0 never overlaps.
        const auto& lane0 = t.state.overlayTracks[0].clips;
        // Lane 1 is not checked because its clips overlap from the start and are allowed to stay
        // that way.
        EXPECT_LE(lane0[0].timelineEnd(), lane0[1].timelineStart + 1e-9);
    }
}

TEST(TrimApply, SpeedScalesTheSourceAndCuesMoveTheirOwnEdge) {
    TimelineState s;
    EditClip fast = clipOfLength(0, 4, 2);  // 8 s of source shown in 4 s
    s.audioTracks = {lane({fast})};
    s.subtitle = SubtitleDocumentModel();
    SubtitleCue line = cue(1, 2);
    s.subtitle.edit().cues = {line};
    EXPECT_DOUBLE_EQ(TimelineTrim::apply(Member{fast.id, Kind::clip}, false, -1, s), -1);
    // One second off the timeline is two seconds of source at speed 2, so 8 s become 6 s.
    EXPECT_DOUBLE_EQ(s.audioTracks[0].clips[0].sourceDuration, 6);
    // The cue lasts 1 s and must keep 0.1 s, so -5 is cut to -0.9. Only the end moves, to 1.1.
    EXPECT_DOUBLE_EQ(TimelineTrim::apply(Member{line.id, Kind::cue}, false, -5, s), -0.9);
    EXPECT_NEAR(s.subtitle->cues[0].end, 1.1, 1e-9);
    // A single missing member answers 0 whatever was asked, so the caller sees that nothing moved.
    EXPECT_DOUBLE_EQ(TimelineTrim::apply(Member{platform::Uuid::random(), Kind::clip}, true, 1, s), 0);
}

TEST(TrimApply, EachKindKeepsItsShapeAndMinimum) {
    TimelineState s;
    EditClip fast = clipOfLength(2, 3, 2, 4);  // speed 2, source 4...10
    fast.info = MediaInfo{};
    fast.info.edit().duration = 20;
    ShapeAnnotation marked = shape(5, 4);
    marked.markers = {marker(1.5), marker(3)};
    ShapeAnnotation ring = shape(1, 2, ShapeKind::circle);
    ring.width = 0.4;
    ring.height = 0.25;  // damaged: a circle is as high as wide
    FilterClip lk = look(3, 1);
    lk.strength = 1.7;
    TextOverlay caption = text(2, 2);
    caption.markers = {marker(1)};
    s.mainClips = {fast};
    s.shapes = {marked, ring};
    s.filters = {lk};
    s.textOverlays = {caption};

    // The start moves 0.5 s on the timeline and 1 s in a speed-2 source; the end stays.
    EXPECT_DOUBLE_EQ(TimelineTrim::apply({fast.id, Kind::clip}, true, 0.5, s), 0.5);
    EXPECT_DOUBLE_EQ(s.mainClips[0].timelineStart, 2.5);
    EXPECT_DOUBLE_EQ(s.mainClips[0].sourceStart, 5);
    EXPECT_DOUBLE_EQ(s.mainClips[0].sourceDuration, 5);
    // Start and length change together: 2.5 s plus 5 s of source at speed 2 is 5 s, the same end
    // as before.
    EXPECT_DOUBLE_EQ(s.mainClips[0].timelineEnd(), 5);

    // Markers of a shape trimmed at its start by 1 s stay at their timeline times.
    TimelineTrim::apply({marked.id, Kind::shape}, true, 1, s);
    EXPECT_DOUBLE_EQ(s.shapes[0].markers[0].sourceTime, 0.5);
    EXPECT_DOUBLE_EQ(s.shapes[0].markers[1].sourceTime, 2);

    // The end of a circle trimmed: still a circle.
    TimelineTrim::apply({ring.id, Kind::shape}, false, -0.5, s);
    EXPECT_DOUBLE_EQ(s.shapes[1].duration, 1.5);
    EXPECT_DOUBLE_EQ(s.shapes[1].height, s.shapes[1].width);

    // A look keeps 0.2 s and its strength within 0...1, a text its markers on the timeline.
    TimelineTrim::apply({lk.id, Kind::filter}, false, -5, s);
    // The look may lose 0.8 of its 1 s. The trim also writes back a strength in range, so the
    // stored 1.7 becomes 1 although the drag did not touch it.
    EXPECT_DOUBLE_EQ(s.filters[0].duration, 0.2);
    EXPECT_DOUBLE_EQ(s.filters[0].strength, 1);
    TimelineTrim::apply({caption.id, Kind::text}, true, -0.5, s);
    EXPECT_DOUBLE_EQ(s.textOverlays[0].timelineStart, 1.5);
    EXPECT_DOUBLE_EQ(s.textOverlays[0].markers[0].sourceTime, 1.5);

    // trimFilter itself raises a look that would end shorter than 0.2 s or before 0.
    FilterClip early = look(0.1, 1);
    s.filters = {early};
    // The look runs from 0.1 to 1.1, so a start moved by 0.95 would leave 0.05 s. This call takes
    // the raw amount, without the clamping that apply does first, and has to keep the minimum and
    // the zero start on its own.
    TimelineTrim::trimFilter(s, early.id, true, 0.95);
    EXPECT_DOUBLE_EQ(s.filters[0].duration, 0.2);
    TimelineTrim::trimFilter(s, early.id, true, -5);
    EXPECT_DOUBLE_EQ(s.filters[0].timelineStart, 0);
    TimelineTrim::trimFilter(s, platform::Uuid::random(), true, 1);  // no such look: nothing
    EXPECT_EQ(s.filters.size(), 1u);
}

TEST(TrimApply, MinimumLengthByKind) {
    struct Case {
        const char* name;
        Kind kind;
        double shortest;
    };
    const Case cases[] = {{"clip", Kind::clip, 0.1},  {"cue", Kind::cue, 0.1},     {"shape", Kind::shape, 0.2},
                          {"text", Kind::text, 0.2}, {"look", Kind::filter, 0.2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineState s;
        EditClip cl = clipOfLength(1, 2);
        s.mainClips = {cl};
        ShapeAnnotation sh = shape(1, 2);
        s.shapes = {sh};
        TextOverlay tx = text(1, 2);
        s.textOverlays = {tx};
        FilterClip lk = look(1, 2);
        s.filters = {lk};
        s.subtitle = SubtitleDocumentModel();
        SubtitleCue cu = cue(1, 3);
        s.subtitle.edit().cues = {cu};
        // The last branch takes every kind not named before it, so a kind added to the table needs
        // a branch here too.
        const platform::Uuid id = c.kind == Kind::clip    ? cl.id
                                  : c.kind == Kind::shape ? sh.id
                                  : c.kind == Kind::text  ? tx.id
                                  : c.kind == Kind::filter ? lk.id
                                                           : cu.id;
        for (bool leading : {true, false}) {
            // Each edge is trimmed on a fresh copy; trimming the second edge of an item already at
            // its minimum would move nothing.
            TimelineState t = s;
            const double by = TimelineTrim::apply({id, c.kind}, leading, leading ? 10 : -10, t);
            // Each item is 2 s long and the drag of 10 s is far too large, so the amount applied
            // is the length minus the minimum, such as 1.9 for a clip and 1.8 for a shape.
            EXPECT_NEAR(std::abs(by), 2 - c.shortest, 1e-9) << (leading ? "start" : "end");
            const auto left = TimelineTrim::span({id, c.kind}, t);
            ASSERT_TRUE(left);
            EXPECT_NEAR(left->end - left->start, c.shortest, 1e-9);
        }
    }
}

TEST(TrimShared, TheLargestAmountEveryMemberAllows) {
    TimelineState s;
    ShapeAnnotation roomy = shape(0, 3);   // its end can come 2.8 s earlier
    ShapeAnnotation tight = shape(0, 0.7);  // its end only 0.5 s
    s.shapes = {roomy, tight};
    const std::vector<Member> both{{roomy.id, Kind::shape}, {tight.id, Kind::shape}};
    struct Case {
        const char* name;
        double requested;
        double applied;
    };
    // An infinite request counts as no usable amount and gives 0; it is not clamped to the -0.5
    // that a large finite request would get.
    const Case cases[] = {{"-2 s is cut to -0.5 s", -2, -0.5},
                          {"within both", -0.25, -0.25},
                          {"longer: no upper limit", 4, 4},
                          {"zero", 0, 0},
                          {"infinite", -inf, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineState t = s;
        EXPECT_DOUBLE_EQ(TimelineTrim::applyShared(both, false, c.requested, t), c.applied);
        // Both lengths change by the same amount, so the difference between the shapes is kept
        // even when only one of them reached its limit.
        EXPECT_DOUBLE_EQ(t.shapes[0].duration, 3 + c.applied);
        EXPECT_DOUBLE_EQ(t.shapes[1].duration, 0.7 + c.applied);
    }

    // A member deleted since the gesture began is skipped; the others are still trimmed.
    const std::vector<Member> withGone{{platform::Uuid::random(), Kind::clip}, {roomy.id, Kind::shape}};
    TimelineState t = s;
    EXPECT_DOUBLE_EQ(TimelineTrim::applyShared(withGone, false, -2, t), -2);
    EXPECT_DOUBLE_EQ(t.shapes[0].duration, 1);

    // Ranges that do not overlap: nothing, and 0.
    EditClip noTail = clipOfLength(0, 3);
    TextOverlay growOnly = text(0, 0.1);
    t = s;
    t.mainClips = {noTail};
    t.textOverlays = {growOnly};
    t.textOverlays[0].duration = 0.1;  // kept below the minimum: it can only grow
    // Comparing the whole state catches side effects that a returned 0 would hide, such as a value
    // tidied up during a trim that moves nothing.
    const TimelineState before = t;
    EXPECT_DOUBLE_EQ(TimelineTrim::applyShared({{noTail.id, Kind::clip}, {growOnly.id, Kind::text}}, false, 0.5, t), 0);
    EXPECT_EQ(t, before);

    // No members: the amount answered, nothing applied.
    EXPECT_DOUBLE_EQ(TimelineTrim::applyShared({}, true, 0.75, t), 0.75);
    EXPECT_EQ(t, before);
}

TEST(TrimLimits, AStoredSpeedOfZeroNeverDivides) {
    TimelineState s;
    EditClip stuck = clipOfLength(1, 2, 1, 3);
    // Turning source seconds into timeline seconds divides by the speed, which at 0 would give
    // infinity or not a number, and such values would then be stored in the clip.
    stuck.speed = 0;
    stuck.info = MediaInfo{};
    stuck.info.edit().duration = 10;
    s.mainClips = {stuck};
    for (bool leading : {true, false}) {
        const auto l = TimelineTrim::limits({stuck.id, Kind::clip}, leading, s);
        ASSERT_TRUE(l);
        EXPECT_TRUE(std::isfinite(l->lower) && std::isfinite(l->upper)) << leading;
        TimelineState t = s;
        // A huge request forces the clamp to use the computed limits, so a bad limit would show up
        // in the amount or in the source window.
        const double by = TimelineTrim::apply({stuck.id, Kind::clip}, leading, -100, t);
        EXPECT_TRUE(std::isfinite(by));
        EXPECT_TRUE(std::isfinite(t.mainClips[0].sourceStart) && std::isfinite(t.mainClips[0].sourceDuration));
        EXPECT_GE(t.mainClips[0].sourceStart, -1e-9);
    }
}
