// What the developer counters count in an instrumented run. The test program runs these
// in an entry of their own with TAVLEN_BENCH_OUT set (see the media tests' CMake entry); the
// plain run leaves them out, and a run without counting fails them.
#include "MediaFixtures.h"
#include "MediaTestApp.h"

#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/audio/TrackFaderView.h"
#include "Tavlen/media/audio/TrackMeterBars.h"
#include "Tavlen/media/composition/CoverPreviewLayer.h"
#include "Tavlen/media/composition/VideoEditCompositionBuilder.h"
#include "Tavlen/media/subtitles/BurnInSubtitleOverlay.h"
#include "core/media/FileURL.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QImage>
#include <QLineEdit>
#include <QPainter>

#include <gtest/gtest.h>

using namespace tavlen;
using Event = PerfCounters::Event;
using Kind = PerfCounters::Kind;

namespace {

class PerfCountersOn : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(PerfCounters::isEnabled()) << "counters count only with TAVLEN_BENCH_OUT or TAVLEN_SMOKE_SCRIPT";
        mediatest::app();
    }
    static int events(Event e) { return PerfCounters::shared().events(e); }
    static int views(Kind k, const char* type) { return PerfCounters::shared().views(k, type); }
};

}  // namespace

TEST(PerfCounters, EventsAreReportedUnderTheirRawNames) {
    EXPECT_STREQ(PerfCounters::rawName(Event::clockTick), "clock.tick");
    EXPECT_STREQ(PerfCounters::rawName(Event::playerItemAttach), "player.itemAttach");
    EXPECT_STREQ(PerfCounters::rawName(Event::compositionBuild), "composition.build");
    EXPECT_STREQ(PerfCounters::rawName(Event::compositionAssetOpen), "composition.assetOpen");
    EXPECT_STREQ(PerfCounters::rawName(Event::audioMixRefresh), "audioMix.refresh");
}

TEST_F(PerfCountersOn, CompositionBuildsCountThemselvesAndTheFilesTheyOpen) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    const auto& movie = mediatest::fixtures().h264Audio;
    EditClip a;
    a.sourceURL = FileURL::fromPath(movie);
    a.sourceDuration = 0.5;
    EditClip b = a;
    b.timelineStart = 0.5;
    TimelineState state;
    state.mainClips = SharedList<EditClip>(std::vector<EditClip>{a, b});
    CompositionAssetCache cache;
    VideoEditCompositionBuilder::Options options;
    options.assets = &cache;
    const int builds = events(Event::compositionBuild), opens = events(Event::compositionAssetOpen);
    // Two clips of one file: one open. A second build shares the cached asset: no open.
    ASSERT_TRUE(VideoEditCompositionBuilder::build(state, RenderSize{320, 240}, {}, options));
    EXPECT_EQ(events(Event::compositionBuild), builds + 1);
    EXPECT_EQ(events(Event::compositionAssetOpen), opens + 1);
    ASSERT_TRUE(VideoEditCompositionBuilder::build(state, RenderSize{320, 240}, {}, options));
    EXPECT_EQ(events(Event::compositionBuild), builds + 2);
    EXPECT_EQ(events(Event::compositionAssetOpen), opens + 1);
    // An empty timeline is still a build.
    EXPECT_FALSE(VideoEditCompositionBuilder::build(TimelineState{}, std::nullopt, {}, options));
    EXPECT_EQ(events(Event::compositionBuild), builds + 3);
}

TEST_F(PerfCountersOn, ViewsCountTheirEvaluations) {
    // Every update of the cover layer counts, changed or not.
    const int covers = views(Kind::update, "CoverPreviewLayer");
    CoverPreviewLayer layer;
    layer.apply(CoverStack{}, {});
    layer.apply(CoverStack{}, {});
    EXPECT_EQ(views(Kind::update, "CoverPreviewLayer"), covers + 2);

    // A fader's drawing, and its meter's readings (bodies) and drawings (canvases).
    const int faders = views(Kind::body, "TrackFaderView");
    const int bars = views(Kind::body, "TrackMeterBars"), barCanvases = views(Kind::canvas, "TrackMeterBars");
    TrackFaderView fader;
    fader.resize(80, 14);
    fader.grab();
    EXPECT_EQ(views(Kind::body, "TrackFaderView"), faders + 1);
    TrackMeterBars meter(TrackMeterSource{}, nullptr, [] { return 0.0; });
    meter.resize(80, 6);
    meter.refresh();
    meter.grab();
    EXPECT_EQ(views(Kind::body, "TrackMeterBars"), bars + 1);
    EXPECT_EQ(views(Kind::canvas, "TrackMeterBars"), barCanvases + 1);

    // The subtitle overlay counts every drawing, whoever draws it (a pane, the editor's layer, a
    // rendered frame), an empty text included.
    const int overlays = views(Kind::body, "BurnInSubtitleOverlay");
    QImage frame(192, 108, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&frame);
    for (const char* text : {"A line", ""})
        BurnInSubtitleOverlay{text, {}, std::nullopt, BurnInStyle::defaultStyle(), 0.1, QSizeF(192, 108), std::nullopt}
            .paint(painter);
    painter.end();
    EXPECT_EQ(views(Kind::body, "BurnInSubtitleOverlay"), overlays + 2);
}

TEST_F(PerfCountersOn, ASnapshotHoldsWhatWasCountedSinceTheLastReset) {
    PerfCounters& store = PerfCounters::shared();
    PerfCounters::countBody("OldView");
    PerfCounters::readStarted();
    store.reset();
    for (int i = 0; i < 5; ++i) PerfCounters::count(Event::compositionAssetOpen);
    PerfCounters::countBody("NewView");
    PerfCounters::countCanvas("NewView");
    PerfCounters::countUpdate("NewView");
    PerfCounters::countUpdate("NewView");
    const std::map<std::string, std::int64_t> expected = {
        {"body:NewView", 1}, {"canvas:NewView", 1}, {"event:composition.assetOpen", 5}, {"update:NewView", 2}};
    EXPECT_EQ(store.snapshot(), expected) << "nothing from before the reset, no reads in flight";
    // A read that began before the reset ends after it: back to where it was.
    const int reads = store.readsInFlight();
    PerfCounters::readEnded();
    EXPECT_EQ(store.readsInFlight(), reads - 1);
}
