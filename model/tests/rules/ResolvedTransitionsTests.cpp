/*
 * Checks how long a transition between two neighbouring main clips may be, which time span it
 * covers, what the timeline looks like once transitions are worked into the clips, and where a
 * dragged one would land. The seam helper builds a two-clip timeline from lengths, a gap and a
 * stored transition, and tables of cases run through the ResolvedTransitions functions. The same
 * limits return from test to test: the maximum length caps the stored one, the capped length gives
 * the range, and the range decides what the resolved copy overlaps or fades. Expected numbers in
 * one table therefore depend on rules pinned in another.
 */
#include "model/rules/ResolvedTransitions.h"
#include "model/tests/rules/RulesFixtures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tavlen;
using namespace tavlen::test;
namespace RT = ResolvedTransitions;
using Fit = TransitionFit;

namespace {

constexpr auto cross = ClipTransition::crossFade;
constexpr auto black = ClipTransition::blackFade;

// Two main clips: the first `a` long from 0, the second `b` long starting `gap` after it,
// with `kind` of `stored` seconds after the first.
TimelineState seam(double a, double b, double gap, ClipTransition kind, double stored) {
    TimelineState s;
    EditClip out = clipOfLength(0, a);
    out.transitionAfter = kind;
    out.transitionDuration = stored;
    // A negative gap makes the clips overlap: a = 4 with gap -0.5 starts the second clip at 3.5,
    // half a second before the first one ends. The transition sits on the first clip, so the seam
    // has index 0.
    s.mainClips = {out, clipOfLength(a + gap, b)};
    return s;
}

// Compares the kinds first and the lengths only when a fit is expected, because tooShort and
// notAdjacent are told apart by kind alone.
void expectFit(const Fit& got, const Fit& want) {
    EXPECT_EQ(got.kind, want.kind);
    if (want.kind == Fit::Kind::fits) {
        EXPECT_NEAR(got.duration, want.duration, 1e-12);
    }
}

}  // namespace

// Pins the length limits. Touching clips allow 0.4 of the shorter one and overlapping clips 0.45,
// both capped at 2 s: 4 s and 3 s clips give 1.2 touching and 1.35 overlapping. A cross fade
// between touching clips also has a minimum, so the 0.048 s that two 0.12 s clips allow is
// refused, while a black fade accepts it.
TEST(ResolvedTransitions, MaximumDurationOfASeam) {
    struct Case {
        const char* what;
        double a, b, gap;
        ClipTransition kind;
        Fit want;
    } cases[] = {
        {"two touching 0.12 s clips cannot blend", 0.12, 0.12, 0, cross, Fit::tooShort()},
        {"but take a 0.048 s black fade", 0.12, 0.12, 0, black, Fit::fits(0.048)},
        {"two 10 s clips: the 2 s cap", 10, 10, 0, cross, Fit::fits(2)},
        {"0.4 of the shorter touching clip", 4, 3, 0, ClipTransition::wipeUp, Fit::fits(1.2)},
        {"0.45 of the shorter overlapping clip", 4, 3, -0.5, cross, Fit::fits(1.35)},
        {"overlapping short clips have no floor", 0.1, 0.1, -0.05, cross, Fit::fits(0.045)},
        {"a plain cut always fits 2 s", 0.12, 0.12, 0, ClipTransition::none, Fit::fits(2)},
        {"a gap", 4, 4, 0.5, cross, Fit::notAdjacent()},
        {"a hair under 0.02 s still touches", 4, 4, 0.0199, cross, Fit::fits(1.6)},
        {"exactly 0.02 s apart still touches", 4, 4, 0.02, cross, Fit::fits(1.6)},
        {"exactly 0.02 s apart, black fade", 4, 4, 0.02, black, Fit::fits(1.6)},
        {"a hair over 0.02 s apart does not", 4, 4, 0.0201, cross, Fit::notAdjacent()},
        {"a hair under 0.02 s overlap touches", 4, 4, -0.0199, cross, Fit::fits(1.6)},
        {"exactly 0.02 s overlap still touches", 4, 4, -0.02, cross, Fit::fits(1.6)},
        {"a hair over 0.02 s overlap overlaps", 4, 4, -0.0201, cross, Fit::fits(1.8)},
        {"0.02 s apart far down the timeline", 4.02, 4, 0.02, cross, Fit::fits(1.6)},
        {"0.02 s overlap far down the timeline", 1000.3, 4, -0.02, cross, Fit::fits(1.6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The stored 0.5 s must not influence the maximum; the expected values run from 0.045 to 2
        // with the same stored length.
        const TimelineState s = seam(c.a, c.b, c.gap, c.kind, 0.5);
        // The limit is asked for twice, from the two clips directly and through the timeline with
        // a seam index, and both ways must agree.
        expectFit(RT::maximumDuration(s.mainClips[0], s.mainClips[1], c.kind), c.want);
        expectFit(RT::maximumTransitionDuration(s, 0, c.kind), c.want);
    }
    const TimelineState s = seam(4, 4, 0, cross, 0.5);
    expectFit(RT::maximumTransitionDuration(s, 0), Fit::fits(1.6));  // the clip's own kind
    // Index -1 names no clip and index 1 is the last clip, which has no follower. Both are
    // answered as not adjacent, so a caller may pass them without a bounds check.
    expectFit(RT::maximumTransitionDuration(s, -1), Fit::notAdjacent());
    expectFit(RT::maximumTransitionDuration(s, 1), Fit::notAdjacent());
}

// Puts three questions to the same gap, since offering, ranging and rendering a transition do not
// share one boundary.
TEST(ResolvedTransitions, TheEdgeOfTouchingForMaximumRangeAndResolution) {
    // A seam up to 0.02 s from closed, either way, is offered a transition; only one strictly
    // closer is blended across the cut. So at exactly 0.02 s apart the library and the AI may
    // set one that shows no range and renders as a cut until the clips close up, and at exactly
    // 0.02 s of overlap the overlap itself is the range, as for any overlap.
    struct Case {
        double gap;
        bool offered, ranged, rendered;
    } cases[] = {
        {0.0, true, true, true},       {0.005, true, true, true},   {0.0199, true, true, true},
        {0.02, true, false, false},    {0.0201, false, false, false}, {0.5, false, false, false},
        {-0.0199, true, true, true},   {-0.02, true, true, true},   {-0.0201, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        const TimelineState s = seam(4, 4, c.gap, cross, 1);
        // length() is empty unless the fit carries a duration, so this asks whether a transition
        // may be set at all.
        EXPECT_EQ(RT::maximumTransitionDuration(s, 0).length().has_value(), c.offered);
        const TimelineState r = RT::withResolvedTransitions(s);
        // Looking at the kind alone would not do: at a gap of 0.02 the resolved clip still says
        // cross fade, yet its overlap is -0.02. Only kind and a real overlap together count as
        // rendered.
        const double overlap = r.mainClips[0].timelineEnd() - r.mainClips[1].timelineStart;
        EXPECT_EQ(r.mainClips[0].transitionAfter == cross && overlap > 0.01, c.rendered);
        EXPECT_EQ(RT::transitionRange(s, 0).has_value(), c.ranged);
        // The list of seams has to agree with the range: a seam is listed exactly when it has one.
        EXPECT_EQ(RT::transitionSeamIndices(s).size(), c.ranged ? 1u : 0u);
    }
}

// For touching clips the range is the stored length, capped by the maximum and centred on the cut:
// 3 s stored at a cut at 10 becomes 2 s from 9 to 11. For overlapping clips the stored length is
// ignored and the overlap is the range, so 0.2 stored on a 0.5 s overlap still gives 0.5 from 3.5.
TEST(ResolvedTransitions, RangeOfASeam) {
    struct Case {
        const char* what;
        TimelineState state;
        std::optional<TransitionRange> want;
    } cases[] = {
        {"touching: centred on the cut", seam(10, 10, 0, cross, 3), TransitionRange{9, 2}},
        {"touching: the stored length", seam(10, 10, 0, cross, 1), TransitionRange{9.5, 1}},
        {"overlap: the overlap itself", seam(4, 4, -0.5, cross, 0.2), TransitionRange{3.5, 0.5}},
        {"just past touching: the overlap", seam(4, 4, -0.025, cross, 1), TransitionRange{3.975, 0.025}},
        {"no kind", seam(10, 10, 0, ClipTransition::none, 1), std::nullopt},
        {"a stored length of 0", seam(10, 10, 0, cross, 0), std::nullopt},
        {"a gap", seam(10, 10, 1, cross, 1), std::nullopt},
        {"too short to blend", seam(0.12, 0.12, 0, cross, 1), std::nullopt},
        {"a short black fade", seam(0.12, 0.12, 0, black, 1), TransitionRange{0.12 - 0.024, 0.048}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = RT::transitionRange(c.state, 0);
        // Stops the test on a mismatch, because the lines below dereference both optionals.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (!got) continue;
        EXPECT_NEAR(got->start, c.want->start, 1e-12);
        EXPECT_NEAR(got->duration, c.want->duration, 1e-12);
    }
    const TimelineState s = seam(10, 10, 0, cross, 3);
    // Seam 1 would follow the last clip and seam -1 does not exist; both give no range.
    EXPECT_FALSE(RT::transitionRange(s, 1));
    EXPECT_FALSE(RT::transitionRange(s, -1));
    // Hidden clips still report their range.
    TimelineState hidden = s;
    // This differs from the resolved copy, where a hidden incoming clip clears the kind. Code that
    // reads a range cannot conclude from it that the transition will be rendered.
    hidden.mainClips.edit(1).isHidden = true;
    EXPECT_TRUE(RT::transitionRange(hidden, 0));
}

TEST(ResolvedTransitions, InsideATransition) {
    const TimelineState s = seam(10, 10, 0, cross, 3);  // 9...11
    struct Case {
        double t;
        bool inside;
    } cases[] = {{8.999, false}, {8.9991, true}, {10, true}, {11.0009, true}, {11.001, false}, {5, false}};
    for (const Case& c : cases) EXPECT_EQ(RT::isInsideTransition(s, c.t), c.inside) << c.t;
    // Without a kind there is no range to be inside of, even at the cut itself and with 3 s
    // stored.
    EXPECT_FALSE(RT::isInsideTransition(seam(10, 10, 0, ClipTransition::none, 3), 10));
}

// Shows how a length d is divided. Spare source after the outgoing clip is used first, then spare
// source before the incoming clip, and holds make up what is missing until each side reaches half.
// With d = 2, a tail of 1.5 and a head of 0.2, the outgoing side is past its half of 1, so the
// remaining 0.3 is held on the incoming side.
TEST(ResolvedTransitions, HandlesShareTheLength) {
    // The media length is what gives a clip a tail: a clip using 0 to 10 of a 10.5 s file has 0.5
    // s to spare. A clip left without it counts as having none.
    auto withMedia = [](EditClip c, double mediaLength) {
        MediaInfo info;
        info.duration = mediaLength;
        c.info = info;
        return c;
    };
    struct Case {
        const char* what;
        EditClip out, in;
        double d;
        TransitionHandles want;
    } cases[] = {
        {"full handles: the outgoing clip gives all", withMedia(clip(0, 0, 10), 20), clip(10, 5, 10), 2, {2, 0, 0, 0}},
        {"no handles: each side holds half", clip(0, 0, 10), clip(10, 0, 10), 2, {0, 0, 1, 1}},
        {"a short tail, the head gives the rest", withMedia(clip(0, 0, 10), 10.5), clip(10, 5, 10), 2, {0.5, 1.5, 0, 0}},
        {"a short tail and no head", withMedia(clip(0, 0, 10), 10.5), clip(10, 0, 10), 2, {0.5, 0, 0.5, 1}},
        {"a long tail beyond half", withMedia(clip(0, 0, 10), 11.5), clip(10, 0.2, 10), 2, {1.5, 0.2, 0, 0.3}},
        {"audio length stands in for facts", [] {
             // With no media info the audio length is used: 12 s of sound less the 10 s in the
             // clip leaves a 2 s tail, enough for the whole transition.
             EditClip c = clip(0, 0, 10);
             c.audioAssetDuration = 12;
             return c;
         }(), clip(10, 0, 10), 2, {2, 0, 0, 0}},
        {"double speed halves the handles", withMedia(clip(0, 0, 10, "a", 2), 12), clip(5, 1, 10, "b", 2), 2,
         {1, 0.5, 0, 0.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Handles are measured in timeline time, so speed divides them. At double speed, 2 s of
        // spare source after the outgoing clip is a tail of 1 and 1 s before the incoming clip is
        // a head of 0.5.
        const TransitionHandles h = RT::handles(c.out, c.in, c.d);
        EXPECT_NEAR(h.outgoingTail, c.want.outgoingTail, 1e-12);
        EXPECT_NEAR(h.incomingHead, c.want.incomingHead, 1e-12);
        EXPECT_NEAR(h.outgoingHold, c.want.outgoingHold, 1e-12);
        EXPECT_NEAR(h.incomingHold, c.want.incomingHold, 1e-12);
        // Whatever the split, the four parts must add up to the requested length, or the blend
        // would have a stretch with no picture assigned to it.
        EXPECT_NEAR(h.outgoingTail + h.incomingHead + h.outgoingHold + h.incomingHold, c.d, 1e-12);
    }
    EXPECT_EQ(RT::tailHandle(clip(0, 0, 10)), 0);  // no facts, no audio length
}

// Checks the copy in which transitions have been turned into plain clip properties. A blend
// becomes a real overlap made by extending both clips, a short black fade becomes a fade on each
// clip with the kind cleared, and a transition that cannot play loses its kind.
TEST(ResolvedTransitions, ResolvedCopy) {
    struct Want {
        ClipTransition kind = ClipTransition::none;
        double overlap = 0;  // outgoing end − incoming start after resolution
        double fadeOut = 0, fadeIn = 0;
        // Seconds of the overlap that neither clip has source for. The clips here have no spare
        // media, so a 2 s overlap is held 1 s on each side.
        double holdTail = 0, holdHead = 0;
    };
    struct Case {
        const char* what;
        std::function<TimelineState()> make;
        Want want;
    } cases[] = {
        {"two 10 s clips with a 3 s cross fade: a 2 s overlap held half and half",
         [] { return seam(10, 10, 0, cross, 3); }, {cross, 2, 0, 0, 1, 1}},
        {"two touching 0.12 s clips: a 0.048 s black fade becomes fades of 0.024 s",
         [] { return seam(0.12, 0.12, 0, black, 0.5); }, {ClipTransition::none, 0, 0.024, 0.024, 0, 0}},
        {"a cross fade on 0.12 s clips cannot play", [] { return seam(0.12, 0.12, 0, cross, 0.5); },
         {ClipTransition::none, 0, 0, 0, 0, 0}},
        {"a gap clears the kind", [] { return seam(4, 4, 0.5, cross, 1); }, {ClipTransition::none, -0.5, 0, 0, 0, 0}},
        {"exactly 0.02 s apart: the kind stays, nothing overlaps", [] { return seam(4, 4, 0.02, cross, 1); },
         {cross, -0.02, 0, 0, 0, 0}},
        {"a hair over 0.02 s apart clears the kind", [] { return seam(4, 4, 0.0201, cross, 1); },
         {ClipTransition::none, -0.0201, 0, 0, 0, 0}},
        {"a hidden incoming clip clears the kind",
         [] {
             TimelineState s = seam(10, 10, 0, cross, 1);
             s.mainClips.edit(1).isHidden = true;
             return s;
         },
         {ClipTransition::none, 0, 0, 0, 0, 0}},
        {"a stored length of 0 keeps the kind and extends nothing", [] { return seam(10, 10, 0, cross, 0); },
         {cross, 0, 0, 0, 0, 0}},
        {"overlapping clips keep kind and overlap", [] { return seam(4, 4, -0.5, cross, 1); }, {cross, 0.5, 0, 0, 0, 0}},
        {"a very short black fade stays as stored", [] { return seam(10, 10, 0, black, 0.005); },
         {black, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The source timeline is kept beside the resolved one so that their total lengths can be
        // compared below.
        const TimelineState s = c.make();
        const TimelineState r = RT::withResolvedTransitions(s);
        ASSERT_EQ(r.mainClips.size(), 2u);
        const EditClip& a = r.mainClips[0];
        const EditClip& b = r.mainClips[1];
        EXPECT_EQ(a.transitionAfter, c.want.kind);
        EXPECT_NEAR(a.timelineEnd() - b.timelineStart, c.want.overlap, 1e-9);
        // A black fade acts on picture and sound alike: the 0.048 s fade is cut in half, and each
        // half of 0.024 s appears in both the video fade and the plain fade of its clip.
        EXPECT_NEAR(a.videoFadeOutDuration, c.want.fadeOut, 1e-12);
        EXPECT_NEAR(a.fadeOutDuration, c.want.fadeOut, 1e-12);
        EXPECT_NEAR(b.videoFadeInDuration, c.want.fadeIn, 1e-12);
        EXPECT_NEAR(b.fadeInDuration, c.want.fadeIn, 1e-12);
        EXPECT_NEAR(a.renderHoldTail, c.want.holdTail, 1e-12);
        EXPECT_NEAR(b.renderHoldHead, c.want.holdHead, 1e-12);
        EXPECT_EQ(b.transitionAfter, ClipTransition::none);  // the last clip
        EXPECT_NEAR(r.duration(), s.duration(), 1e-9);        // nothing after the seam moves
    }
    // The 2 s overlap of the 10 s clips: resolved length stored, source reaches past the cut.
    const TimelineState r = RT::withResolvedTransitions(seam(10, 10, 0, cross, 3));
    // The stored 3 s is replaced by the 2 s that really play. Each clip is extended by half: the
    // first uses 11 s of source instead of 10, and the second starts at 9 instead of 10.
    EXPECT_DOUBLE_EQ(r.mainClips[0].transitionDuration, 2);
    EXPECT_DOUBLE_EQ(r.mainClips[0].sourceDuration, 11);
    EXPECT_DOUBLE_EQ(r.mainClips[1].timelineStart, 9);
    // The incoming clip started at source 0, so moving it 1 s earlier gives a negative source
    // start. The 1 s head hold covers that stretch, so readers of a resolved clip must allow for
    // values below 0.
    EXPECT_DOUBLE_EQ(r.mainClips[1].sourceStart, -1);
    // Fewer than two clips: unchanged.
    TimelineState one;
    one.mainClips = {clipOfLength(0, 3)};
    // The lone clip keeps its cross fade although nothing follows it; the early return does not
    // clear it.
    one.mainClips.edit(0).transitionAfter = cross;
    EXPECT_EQ(RT::withResolvedTransitions(one), one);
    EXPECT_TRUE(RT::transitionSeamIndices(one).empty());
}

TEST(ResolvedTransitions, SeamsThatShowATransition) {
    TimelineState s;
    EditClip a = clipOfLength(0, 4), b = clipOfLength(4, 4), c = clipOfLength(7.5, 4), d = clipOfLength(12, 4),
             e = clipOfLength(16, 4);
    a.transitionAfter = b.transitionAfter = c.transitionAfter = d.transitionAfter = cross;
    // The clips d and e touch and d has a kind, so only the zero length keeps seam 3 off the list.
    d.transitionDuration = 0;  // works out at 0: no mask
    s.mainClips = {a, b, c, d, e};  // a|b touch, b/c overlap 0.5, c..d gap 0.5, d|e touch
    EXPECT_EQ(RT::transitionSeamIndices(s), (std::vector<int>{0, 1}));
    // A row in view of clips 1 to 3 asks for the seams after those clips only.
    EXPECT_EQ(RT::transitionSeamIndices(s, 1, 4), (std::vector<int>{1}));
    // The end index is exclusive and may lie past the last clip. Clip 4 is the last one, so no
    // seam follows it.
    EXPECT_TRUE(RT::transitionSeamIndices(s, 4, 9).empty());
}

// Positions are in points at 100 points per second. A drop reaches cuts up to and including 40
// points away and takes the nearest one whose clips can hold the dragged kind. A new transition
// gets 0.5 s or the maximum if that is less, while an existing one keeps its stored length up to
// the maximum.
TEST(ResolvedTransitions, WhereADraggedTransitionLands) {
    using L = RT::DropLanding;
    auto tenSecondClips = [] {
        TimelineState s;
        s.mainClips = {clipOfLength(0, 10), clipOfLength(10, 10)};
        return s;
    };
    auto shortClips = [] {  // cuts at 0.3 s, 0.6 s and 0.72 s (the last two 0.12 s clips)
        TimelineState s;
        // The cuts lie at 30, 60 and 72 points. The 0.3 s pair allows 0.12 s, drawn 12 points wide
        // by scale but widened to 18, which is why x is 30 - 9 = 21. The seams beside a 0.12 s
        // clip allow 0.048 s, which only the black fade may use.
        s.mainClips = {clipOfLength(0, 0.3), clipOfLength(0.3, 0.3), clipOfLength(0.6, 0.12), clipOfLength(0.72, 0.12)};
        return s;
    };
    struct Case {
        const char* what;
        std::function<TimelineState()> make;
        std::optional<ClipTransition> kind;
        double x;
        std::optional<L> want;
    } cases[] = {
        {"no dragged kind", tenSecondClips, std::nullopt, 1000, std::nullopt},
        {"a new transition: 0.5 s centred", tenSecondClips, cross, 1010, L{0, 0.5, 975, 50}},
        {"40 points away still lands", tenSecondClips, cross, 960, L{0, 0.5, 975, 50}},
        {"41 points away does not", tenSecondClips, cross, 1041, std::nullopt},
        {"a stored length is kept, capped at 2 s",
         [&] {
             TimelineState s = tenSecondClips();
             // The stored kind differs from the dragged one on purpose: the length belongs to the
             // seam and survives a change of kind.
             s.mainClips.edit(0).transitionAfter = ClipTransition::wipeLeft;
             s.mainClips.edit(0).transitionDuration = 3;
             return s;
         },
         cross, 1000, L{0, 2, 900, 200}},
        {"a gap is never a target",
         [&] {
             TimelineState s = tenSecondClips();
             s.mainClips.edit(1).timelineStart = 10.5;
             return s;
         },
         cross, 1000, std::nullopt},
        {"equal distances: the earlier cut", shortClips, black, 45, L{0, 0.12, 21, 18}},
        {"the nearer cut", shortClips, black, 46, L{1, 0.048, 51, 18}},
        {"a cross fade skips the cuts of 0.12 s clips for a farther one", shortClips, cross, 62, L{0, 0.12, 21, 18}},
        {"a black fade takes it", shortClips, black, 72, L{2, 0.048, 63, 18}},
        {"overlapping clips: the overlap",
         [&] {
             TimelineState s = tenSecondClips();
             // The second clip now starts at 9, so the marked area is the overlap from 900 to 1000
             // points, while the reported duration stays at 0.5 s. Width and duration are not
             // interchangeable here.
             s.mainClips.edit(1).timelineStart = 9;
             return s;
         },
         cross, 1000, L{0, 0.5, 900, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = RT::dropLanding(c.make(), c.kind, c.x, 100);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (!got) continue;
        EXPECT_EQ(got->seamIndex, c.want->seamIndex);
        EXPECT_NEAR(got->duration, c.want->duration, 1e-9);
        EXPECT_NEAR(got->x, c.want->x, 1e-9);
        EXPECT_NEAR(got->width, c.want->width, 1e-9);
    }
}
