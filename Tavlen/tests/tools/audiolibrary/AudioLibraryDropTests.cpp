// The rules of dropping a library item on the timeline, without the view: the gain a clip
// gets, the clip it becomes, the snapped start, the seam under the pointer and the plan for
// each kind of row.
#include "Tavlen/tools/audiolibrary/AudioLibraryDrag.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryDropDelegate.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/editor/QuietProject.h"
#include "core/media/FileURL.h"
#include "model/rules/TimelineRowSpec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

AudioLibraryItem libraryItem(std::string id, AudioLibraryItem::Kind kind, double duration) {
    AudioLibraryItem item;
    item.id = std::move(id);
    item.kind = kind;
    item.duration = duration;
    // The .invalid domain is reserved and never resolves; these tests plan drops and download
    // nothing.
    item.url = "https://library.invalid/" + item.id + ".m4a";
    return item;
}

// The file need not exist, as only the clip's times and its kind matter to the planning.
EditClip timed(double start, double length, bool audio) {
    EditClip c;
    c.sourceURL = "file:///nowhere/a.mov";
    c.timelineStart = start;
    c.sourceDuration = length;
    c.isAudioOnly = audio;
    return c;
}

}  // namespace

// Volume is 10^(gain/20), so -8 dB gives 10^-0.4, about 0.398. From -60 dB down it is exactly 0,
// while -59.9 dB still gives about 0.001. The top is held at 2. A gain that is not a finite number
// counts as 0 dB, which makes even minus infinity full volume and not silence.
TEST(AudioLibraryDragVolume, GainToVolume) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double gain;
        double volume;
    };
    for (const Case& c : std::vector<Case>{{0, 1},
                                           {-8, 0.39810717055349726},
                                           {-6, 0.5011872336272722},
                                           {-59.9, 0.0010115794542598983},
                                           {-60, 0},
                                           {-61, 0},
                                           {6, 1.9952623149688795},
                                           {6.0206, 2.0},
                                           {10, 2.0},  // the largest clip gain, about 6.02 dB
                                           {std::nan(""), 1},
                                           {inf, 1},
                                           {-inf, 1}})
        EXPECT_NEAR(AudioLibraryDrag::volume(c.gain), c.volume, 1e-5) << c.gain;
    // Without the cap 1000 dB would be 10^50.
    EXPECT_LE(AudioLibraryDrag::volume(1000), 2.0);
    // The gain follows from the item's kind alone: effects come in 8 dB lower, music unchanged.
    EXPECT_EQ(AudioLibraryDropDelegate::gainDB(libraryItem("a", AudioLibraryItem::Kind::sfx, 1)), -8);
    EXPECT_EQ(AudioLibraryDropDelegate::gainDB(libraryItem("a", AudioLibraryItem::Kind::music, 1)), 0);
}

TEST(AudioLibraryDragClip, TheClipOfAnItemIsPlainAudioNamedByTheItem) {
    TimelineState s;
    // The state has no audio lane and the last two arguments name no place, so a lane has to be
    // made for the clip.
    AudioLibraryDrag::addClip(s, "/cache/AudioLibrary/rain night.m4a", "rain night", 12.5, 3, -8, std::nullopt,
                              std::nullopt);
    ASSERT_EQ(s.audioTracks.size(), 1u);
    ASSERT_EQ(s.audioTracks[0].clips.size(), 1u);
    const EditClip& made = s.audioTracks[0].clips[0];
    EditClip expected;
    // The id is taken over from the made clip, so the comparison below turns on the other fields.
    expected.id = made.id;
    expected.sourceURL = FileURL::fromPath("/cache/AudioLibrary/rain night.m4a");
    expected.isAudioOnly = true;
    expected.sourceDuration = 12.5;
    expected.timelineStart = 3;
    expected.volume = AudioLibraryDrag::volume(-8);
    expected.audioAssetDuration = 12.5;
    expected.remoteKey = "rain night";
    EXPECT_EQ(made, expected);
    // The path's space must be percent-encoded in the URL, while remoteKey keeps it as it is.
    EXPECT_EQ(made.sourceURL, "file:///cache/AudioLibrary/rain%20night.m4a");
    // The rest as a fresh clip has it: no fades, transition none of 0.5 s, intensity 0.6.
    EXPECT_EQ(made.transitionAfter, ClipTransition::none);
    // Spelled out as numbers because `expected` takes these fields from the same defaults: a
    // changed default would pass the comparison above.
    EXPECT_EQ(made.transitionDuration, 0.5);
    EXPECT_EQ(made.presetAnimation.intensity, 0.6);
    EXPECT_TRUE(s.mainClips.empty() && s.overlayTracks.empty());
}

namespace {

// A main track (0...10), audio lane 0 (4.125...6) and audio lane 1 (1...4, 20...22), at
// 64 points per second: a snap reach of 7/64 s.
class AudioLibraryDropPlanning : public ::testing::Test {
protected:
    // A power of two, so times such as 4.125 s (264 points) and 4.0625 s (260 points) are exact
    // and the ties below are real ties.
    static constexpr double kPps = 64;

    void SetUp() override {
        ensureApplication();
        project = quietProject();
        startQuietly(*project, [](TimelineState& s) {
            s.mainClips = {timed(0, 10, false)};
            EditLane first, second;
            // Starts 8 points after lane 1's first clip ends at 4 s, which leaves 4.0625 s exactly
            // halfway between two edges.
            first.clips = {timed(4.125, 1.875, true)};
            second.clips = {timed(1, 3, true), timed(20, 2, true)};
            s.audioTracks = {first, second};
        });
        project->setPixelsPerSecond(kPps);
        // The cases below count in points, so they hold only if the project took the scale
        // unchanged.
        ASSERT_EQ(project->pixelsPerSecond(), kPps);
        project->setSnappingEnabled(true);
        AudioLibraryDrag::current() = libraryItem("rain", AudioLibraryItem::Kind::sfx, 2);
    }
    void TearDown() override { AudioLibraryDrag::current().reset(); }

    // Builds a new delegate on each call, with the scale and rows of that moment, so call it again
    // after changing the project. The open seam and the preview live in the fixture, so they carry
    // over from one delegate to the next.
    AudioLibraryDropDelegate delegate() {
        AudioLibraryDropDelegate d;
        d.project = project.get();
        d.pps = project->pixelsPerSecond();
        d.rows = TimelineRowSpec::rows(project->state(), project->rowHeights());
        d.openSeam = [this] { return open; };
        // Takes the seam over at once and ignores the second argument, so a test sees the change
        // without running the event loop.
        d.setOpenSeam = [this](std::optional<TimelineSeam> seam, bool) { open = seam; };
        d.setPreview = [this](std::optional<AudioLibraryDropPlan> plan) { preview = std::move(plan); };
        return d;
    }
    std::vector<TimelineSeams::Row> seamRows() {
        std::vector<TimelineSeams::Row> out;
        for (const TimelineRowSpec& r : delegate().rows) out.push_back(r.seamRow());
        return out;
    }
    TimelineRowLayout row(std::function<bool(const TimelineRowSpec&)> which) {
        for (const TimelineRowLayout& l : TimelineRowLayout::resolve(delegate().rows))
            if (which(l.spec)) return l;
        // ASSERT_ macros can't be used in a function that returns a value, so the failure is
        // recorded and the test goes on with an empty row.
        ADD_FAILURE() << "no such row";
        return {};
    }
    TimelineRowLayout lane(int i) {
        return row([i](const TimelineRowSpec& r) { return r.slot == TrackSlot::audio(i); });
    }

    std::unique_ptr<VideoEditProject> project;
    // Tests also set this directly, to start from a gap that is already open without resting on a
    // seam.
    std::optional<TimelineSeam> open;
    std::optional<AudioLibraryDropPlan> preview;
};

}  // namespace

TEST_F(AudioLibraryDropPlanning, TheStartSnapsToTheNearestEdgeWithinSevenPoints) {
    struct Case {
        const char* name;
        bool snapping;
        double x;
        double duration;
        double start;
        std::vector<double> guides;
    };
    // Each case points at lane 0, yet the edges it meets include the main track's end at 10 s and
    // lane 1's clip at 20 s: snapping looks at the other rows too.
    const double y = lane(0).midY;
    // The reach is 7 points, or 0.109375 s. From 9.95 s the edge at 10 s is 3.2 points away and
    // catches; from 9.89 s it is 7.04 points away and doesn't. When the end edge snaps, the guide
    // marks that edge and not the start: 17.95 + 2 = 19.95 goes to 20, so the start is 18 and the
    // guide 20.
    const std::vector<Case> cases = {
        {"snapping off: the pointer's time, no guides", false, 9.95 * kPps, 2, 9.95, {}},
        {"snapping off, left of zero", false, -80, 2, 0, {}},
        {"the start edge onto the main track's end", true, 9.95 * kPps, 2, 10, {10}},
        {"the end edge onto a clip's start", true, 17.95 * kPps, 2, 18, {20}},
        {"just out of reach", true, 9.89 * kPps, 2, 9.89, {}},
        {"a tie of the start and end edges: the start edge wins", true, 19.9375 * kPps, 0.125, 20, {20}},
        {"a tie of two times: the one listed first wins", true, 4.0625 * kPps, 3, 4.125, {4.125}},
        {"left of zero: start 0", true, -100, 2, 0, {0}},
        {"far from every edge", true, 15 * kPps, 2, 15, {}},
    };
    // In the first tie the item's edges lie at 19.9375 and 20.0625 s, both 4 points from 20; had
    // the end edge won, the start would be 19.875. In the second, 4 and 4.125 s are equally near.
    // Its duration is 3 because 2 would put the end at 6.0625 s, also 4 points from an edge, at 6
    // s.
    for (const Case& c : cases) {
        project->setSnappingEnabled(c.snapping);
        // The plan reads the duration from the item in the slot, so changing it there is enough.
        AudioLibraryDrag::current()->duration = c.duration;
        const std::optional<AudioLibraryDropPlan> plan = delegate().plan(std::nullopt, QPointF(c.x, y));
        ASSERT_TRUE(plan) << c.name;
        EXPECT_NEAR(plan->start, c.start, 1e-9) << c.name;
        EXPECT_EQ(plan->duration, c.duration) << c.name;
        EXPECT_EQ(plan->guides, c.guides) << c.name;
    }
}

TEST_F(AudioLibraryDropPlanning, SeamLinesAreHitWithin10Point5AndAnOpenGapHoldsWithin12) {
    const std::vector<TimelineSeams::Spot> spots = TimelineSeams::spots(seamRows(), true);
    ASSERT_EQ(spots.size(), 3u);  // above each of the two lanes and below the last
    for (const TimelineSeams::Spot& s : spots) {
        SCOPED_TRACE(s.seam.index);
        // The reach includes its limit: 10.5 points off the line still hits, 10.6 doesn't. SeamHit
        // names the kept gap first and the hovered seam second.
        for (double d : {-10.5, 0.0, 10.5})
            EXPECT_EQ(delegate().seamHit(s.line + d), (AudioLibraryDropDelegate::SeamHit{std::nullopt, s.seam})) << d;
        for (double d : {-10.6, 10.6}) EXPECT_FALSE(delegate().seamHit(s.line + d).hovered) << d;
    }

    // With a gap open, the distance is taken from the edges of its 28-point band and not from the
    // seam's line. It therefore holds over 12 + 28 + 12 = 52 points, and no seam counts as hovered
    // there.
    open = TimelineSeam::audio(1);
    const std::optional<TimelineSeams::Span> gap = TimelineSeams::insertionBand(*open, seamRows());
    ASSERT_TRUE(gap);
    EXPECT_EQ(gap->maxY - gap->minY, 28);
    EXPECT_EQ(gap->minY, lane(0).maxY);
    for (double y : {gap->minY - 12, gap->minY + 14, gap->maxY + 12})
        EXPECT_EQ(delegate().seamHit(y), (AudioLibraryDropDelegate::SeamHit{open, std::nullopt})) << y;
    for (double y : {gap->minY - 12.5, gap->maxY + 12.5}) EXPECT_FALSE(delegate().seamHit(y).kept) << y;
    // An overlay seam is no place for library audio: it is not kept open.
    open = TimelineSeam::overlay(0);
    EXPECT_FALSE(delegate().seamHit(row([](const TimelineRowSpec& r) { return r.slot == TrackSlot::main(); }).midY).kept);
}

TEST_F(AudioLibraryDropPlanning, ThePlanTakesTheLaneUnderThePointerOrTheLastAudioLanesBand) {
    // Without snapping, x = 3 * kPps must give a start of exactly 3 s in each plan.
    project->setSnappingEnabled(false);
    const TimelineRowLayout first = lane(0), last = lane(1);
    const TimelineRowLayout main = row([](const TimelineRowSpec& r) { return r.slot == TrackSlot::main(); });
    const TimelineRowLayout ruler = row([](const TimelineRowSpec& r) { return r.isRuler; });
    struct Case {
        const char* name;
        double y;
        std::optional<int> laneIndex;
        TimelineRowLayout band;
    };
    // Only a pointer on an audio lane names a lane, and a lane's top edge belongs to it. Elsewhere
    // laneIndex stays empty and the last audio lane lends only its band for the preview.
    for (const Case& c : std::vector<Case>{{"on audio lane 0", first.midY, 0, first},
                                           {"on audio lane 1's top edge", last.minY, 1, last},
                                           {"on the main track", main.midY, std::nullopt, last},
                                           {"on the ruler", ruler.midY, std::nullopt, last},
                                           {"below every row", last.maxY + 80, std::nullopt, last}}) {
        const std::optional<AudioLibraryDropPlan> plan = delegate().plan(std::nullopt, QPointF(3 * kPps, c.y));
        ASSERT_TRUE(plan) << c.name;
        EXPECT_EQ(*plan, (AudioLibraryDropPlan{3, 2, c.laneIndex, std::nullopt, c.band.minY,
                                               c.band.maxY - c.band.minY, {}}))
            << c.name;
    }

    // Kept in an open gap: a new lane there, drawn 3 points into the gap, 22 high.
    const std::optional<TimelineSeams::Span> gap = TimelineSeams::insertionBand(TimelineSeam::audio(1), seamRows());
    ASSERT_TRUE(gap);
    // 3 points above, 22 for the band and 3 below fill the gap's 28. The plan carries the new
    // lane's index, 1, and no lane to land on.
    EXPECT_EQ(delegate().plan(TimelineSeam::audio(1), QPointF(3 * kPps, gap->minY + 14)),
              (AudioLibraryDropPlan{3, 2, std::nullopt, 1, gap->minY + 3, 22, {}}));

    // Without audio lanes the band is the last row's; without rows or item there is no plan.
    startQuietly(*project, [](TimelineState& s) { s.audioTracks = {}; });
    const std::vector<TimelineRowLayout> rows = TimelineRowLayout::resolve(delegate().rows);
    ASSERT_FALSE(rows.empty());
    const std::optional<AudioLibraryDropPlan> plan = delegate().plan(std::nullopt, QPointF(0, main.midY));
    ASSERT_TRUE(plan);
    EXPECT_FALSE(plan->laneIndex);
    EXPECT_EQ(plan->rowY, rows.back().minY);
    EXPECT_EQ(plan->rowHeight, rows.back().maxY - rows.back().minY);
    // The rows are this delegate's own copy, so clearing them leaves the project as it is.
    AudioLibraryDropDelegate none = delegate();
    none.rows.clear();
    EXPECT_FALSE(none.plan(std::nullopt, QPointF(0, 0)));
    // Without an item each entry point has to refuse: no plan, no drop action, no drop and nothing
    // to undo.
    AudioLibraryDrag::current().reset();
    EXPECT_FALSE(delegate().plan(std::nullopt, QPointF(0, main.midY)));
    EXPECT_EQ(delegate().updated(QPointF(0, main.midY)), Qt::IgnoreAction);
    EXPECT_FALSE(delegate().performDrop(QPointF(0, main.midY)));
    EXPECT_FALSE(project->canUndo());
}

TEST_F(AudioLibraryDropPlanning, LeavingClearsThePreviewAndClosesTheGapButKeepsTheItem) {
    open = TimelineSeam::audio(1);
    const double inGap = TimelineSeams::insertionBand(*open, seamRows())->minY + 14;
    // 14 points down is the middle of the gap, so the update keeps it open and plans a new lane at
    // index 1.
    EXPECT_EQ(delegate().updated(QPointF(64, inGap)), Qt::CopyAction);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->insertAt, 1);
    EXPECT_EQ(open, TimelineSeam::audio(1));
    // Far from the gap it closes and the plan returns to the lanes.
    delegate().updated(QPointF(64, lane(0).midY));
    EXPECT_FALSE(open);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->laneIndex, 0);
    // Opened again by hand, because the update above has closed it and exited() must be seen to
    // close one itself.
    open = TimelineSeam::audio(1);
    delegate().exited();
    EXPECT_FALSE(preview);
    EXPECT_FALSE(open);
    // The pointer may come back during the same drag, so leaving must not empty the slot.
    EXPECT_TRUE(AudioLibraryDrag::current());
}
