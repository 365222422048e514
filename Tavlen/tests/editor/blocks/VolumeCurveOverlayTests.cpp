// The volume line over a clip's waveform as a user handles it: a point added (Alt-click or a
// double click), dragged with the live dB label while the running audio engine already plays
// the new gain, and removed; each gesture one undo step, a cancelled drag none.

#include "BlockTestHost.h"

#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/editor/blocks/VolumeCurveOverlay.h"
#include "Tavlen/editor/controller/PreviewAudioHost.h"
#include "model/rules/VolumeCurveDrag.h"
#include "model/timeline/VolumeCurveSampling.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>

using namespace tavlen;
using tavlen::testing::BlockTestHost;
namespace VCS = VolumeCurveSampling;

namespace {

constexpr double kTop = 40;
constexpr double kHeight = 46;  // the dB scale spans y 3 … 43 of the line

std::shared_ptr<PreviewAudioHost> silentAudio() {
    platform::audio::TimelineAudioEngine::Options options;
    options.makeOutput = [] { return platform::audio::AudioOutput::silent(); };
    return std::make_shared<PreviewAudioHost>(nullptr, options);
}

ProjectServices servicesWith(const std::shared_ptr<PreviewAudioHost>& audio) {
    ProjectServices s;
    s.audio = audio;
    return s;
}

class VolumeCurveOverlayTest : public ::testing::Test {
protected:
    VolumeCurveOverlayTest() : audio((tavlen::testing::ensureApplication(), silentAudio())), host(servicesWith(audio)) {}

    void SetUp() override {
        host.project().setPixelsPerSecond(100);
        TimelineState s;
        EditClip c;
        c.sourceURL = "/tmp/markers-volume-missing.wav";
        c.isAudioOnly = true;
        c.timelineStart = 1;  // the block starts at x 100
        c.sourceStart = 0;
        c.sourceDuration = 4;
        clipID = c.id;
        s.audioTracks = SharedList<EditLane>({EditLane{}});
        s.audioTracks.edit(0).clips = SharedList<EditClip>({c});
        host.project().setState(s);
        // The first preview build makes the engine.
        audio->install(host.project().state());
        ASSERT_TRUE(audio->hasEngine());
    }
    void TearDown() override { audio->shutdown(); }

    const EditClip& clip() { return *host.project().state().clip(clipID); }
    TimelineItems overlay(TimelineTool tool = TimelineTool::select) {
        TimelineItems items;
        appendVolumeCurveOverlays(host, clip(), QRectF(100, kTop, 400, kHeight), tool, 3, items);
        return items;
    }
    // A content point over the line at clip-local x and dB.
    QPointF at(double x, double db) const { return {100 + x, kTop + VCS::y(db, kHeight)}; }
    // The gain the running engine plays for the clip at a timeline time.
    float engineGain(double t) {
        for (const auto& track : audio->engine()->config().tracks)
            for (const auto& segment : track.segments)
                if (segment.clipID == clipID) return segment.gainAt(t);
        return -1;
    }
    std::size_t steps() { return host.project().history().undoDepth(); }
    // Lets a preview rebuild that an edit started finish: no live audio goes out while one runs.
    void settle() {
        QDeadlineTimer deadline(10000);
        while (host.project().isRebuilding() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(2);
        }
        ASSERT_FALSE(host.project().isRebuilding());
    }
    VolumeCurveOverlay& item(TimelineItems& items) { return dynamic_cast<VolumeCurveOverlay&>(*items.at(0)); }

    std::shared_ptr<PreviewAudioHost> audio;
    BlockTestHost host;
    platform::Uuid clipID;
};

}  // namespace

TEST_F(VolumeCurveOverlayTest, ALineIsHitAlongItsLengthAndNotUnderTheSplitTool) {
    TimelineItems items = overlay();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->stackOrder(), 4);
    EXPECT_EQ(items[0]->cursor({}), Qt::SizeVerCursor);
    EXPECT_NE(BlockTestHost::itemAt(items, at(200, 0)), nullptr);
    EXPECT_NE(BlockTestHost::itemAt(items, at(200, 0) + QPointF(0, 4.5)), nullptr);
    EXPECT_EQ(BlockTestHost::itemAt(items, at(200, 0) + QPointF(0, 6)), nullptr);  // falls to the block
    EXPECT_EQ(items[0]->toolTip({}).toStdString(),
              "Drag to change the volume. Double-click the line to add a point, double-click a point to remove it.");
    TimelineItems split = overlay(TimelineTool::split);
    EXPECT_EQ(BlockTestHost::itemAt(split, at(200, 0)), nullptr);
    EXPECT_TRUE(split[0]->toolTip({}).isEmpty());
    // Too low a waveform shows no line at all.
    TimelineItems low;
    appendVolumeCurveOverlays(host, clip(), QRectF(100, kTop, 400, 9), TimelineTool::select, 3, low);
    EXPECT_TRUE(low.empty());
}

TEST_F(VolumeCurveOverlayTest, APlainClickSelectsTheClipAndEditsNothing) {
    TimelineItems items = overlay();
    TimelineCanvasItem* line = BlockTestHost::itemAt(items, at(200, 0));
    ASSERT_TRUE(line->press(BlockTestHost::pointer(at(200, 0))));
    line->move(BlockTestHost::pointer(at(200, 0) + QPointF(1, 1)));  // short of 2 points
    EXPECT_FALSE(host.project().isDraggingVolume());
    line->release(BlockTestHost::pointer(at(200, 0) + QPointF(1, 1)));
    EXPECT_EQ(host.project().selection().clipIDs, std::set<platform::Uuid>{clipID});
    EXPECT_EQ(steps(), 0u);
    EXPECT_FALSE(host.blockState(clipID).volumeSession);
}

TEST_F(VolumeCurveOverlayTest, APointIsAddedDraggedWithItsLabelAndRemoved) {
    // Alt-click on the line adds a point with the gain already heard there: the sound stays.
    TimelineItems items = overlay();
    TimelineCanvasItem* line = BlockTestHost::itemAt(items, at(200, 0));
    ASSERT_TRUE(line->press(BlockTestHost::pointer(at(200, 0), Qt::AltModifier)));
    line->release(BlockTestHost::pointer(at(200, 0), Qt::AltModifier));
    ASSERT_EQ(clip().volumeCurve.keys.size(), 1u);
    EXPECT_NEAR(clip().volumeCurve.keys[0].time, 2, 1e-9);
    EXPECT_NEAR(clip().volumeCurve.keys[0].value, 0, 1e-9);
    EXPECT_EQ(steps(), 1u);
    settle();
    EXPECT_NEAR(engineGain(2), 1, 1e-6);

    // Dragging the handle down 20 points: the label follows, the engine hears it at once,
    // the state does not change until the release.
    items = overlay();
    TimelineCanvasItem* handle = BlockTestHost::itemAt(items, at(200, 0));
    ASSERT_TRUE(handle->press(BlockTestHost::pointer(at(200, 0))));
    handle->move(BlockTestHost::pointer(at(200, 0) + QPointF(0, 20)));
    EXPECT_TRUE(host.project().isDraggingVolume());
    const double expected = VCS::gainDB(VCS::y(0, kHeight) + 20, kHeight);
    ASSERT_TRUE(host.blockState(clipID).volumeSession);
    EXPECT_NEAR(host.blockState(clipID).volumeSession->labelDecibels, expected, 1e-9);
    EXPECT_EQ(dynamic_cast<VolumeCurveOverlay*>(handle)->labelText().toStdString(), VolumeCurveDrag::labelText(expected));
    EXPECT_NE(dynamic_cast<VolumeCurveOverlay*>(handle)->labelText().indexOf(QChar(0x2212)), -1);
    EXPECT_NEAR(clip().volumeCurve.keys[0].value, 0, 1e-9);  // not yet in the state
    EXPECT_EQ(steps(), 1u);
    EXPECT_NEAR(engineGain(2), std::pow(10, expected / 20), 1e-4);

    // A later step reaches the engine too, once the 0.05 s of the shared throttle have passed.
    const double further = VCS::gainDB(VCS::y(0, kHeight) + 30, kHeight);
    QDeadlineTimer deadline(10000);
    while (std::fabs(engineGain(2) - std::pow(10, further / 20)) > 1e-4 && !deadline.hasExpired()) {
        handle->move(BlockTestHost::pointer(at(200, 0) + QPointF(0, 30)));
        QThread::msleep(5);
    }
    EXPECT_NEAR(engineGain(2), std::pow(10, further / 20), 1e-4);

    // A fresh overlay built during the drag draws the dragged curve and its label.
    // (The pressed item stays alive until the release, as the view keeps it.)
    TimelineItems fresh = overlay();
    const QRectF label = item(fresh).labelRect();
    EXPECT_NEAR(label.left(), at(200, 0).x() + 10, 1e-9);
    EXPECT_NEAR(label.top(), at(200, 0).y() + 30 - 20, 1e-9);
    EXPECT_TRUE(fresh[0]->frame().contains(label));
    EXPECT_NEAR(item(fresh).drawnClip().volumeCurve.keys[0].value, further, 1e-9);

    handle->release(BlockTestHost::pointer(at(200, 0) + QPointF(0, 30)));
    EXPECT_FALSE(host.project().isDraggingVolume());
    EXPECT_NEAR(clip().volumeCurve.keys[0].value, further, 1e-9);
    EXPECT_EQ(steps(), 2u);
    EXPECT_NEAR(engineGain(2), std::pow(10, further / 20), 1e-4);
    items = overlay();
    EXPECT_TRUE(item(items).labelRect().isNull());

    // Alt-click on the handle removes the only point: the plain volume keeps its gain.
    const QPointF onHandle = at(200, further);
    TimelineCanvasItem* point = BlockTestHost::itemAt(items, onHandle);
    ASSERT_NE(point, nullptr);
    ASSERT_TRUE(point->press(BlockTestHost::pointer(onHandle, Qt::AltModifier)));
    point->release(BlockTestHost::pointer(onHandle, Qt::AltModifier));
    EXPECT_TRUE(clip().volumeCurve.keys.empty());
    EXPECT_NEAR(clip().volume, std::pow(10, further / 20), 1e-9);
    EXPECT_EQ(steps(), 3u);

    host.project().undo();
    EXPECT_EQ(clip().volumeCurve.keys.size(), 1u);
    host.project().undo();
    EXPECT_NEAR(clip().volumeCurve.keys[0].value, 0, 1e-9);
}

TEST_F(VolumeCurveOverlayTest, ADoubleClickAddsOrRemovesAPointWithoutAlt) {
    TimelineItems items = overlay();
    ASSERT_TRUE(BlockTestHost::itemAt(items, at(300, 0))->doubleClick(BlockTestHost::pointer(at(300, 0))));
    ASSERT_EQ(clip().volumeCurve.keys.size(), 1u);
    EXPECT_NEAR(clip().volumeCurve.keys[0].time, 3, 1e-9);
    items = overlay();
    ASSERT_TRUE(BlockTestHost::itemAt(items, at(300, 0))->doubleClick(BlockTestHost::pointer(at(300, 0))));
    EXPECT_TRUE(clip().volumeCurve.keys.empty());
    EXPECT_EQ(steps(), 2u);
}

TEST_F(VolumeCurveOverlayTest, DraggingTheFlatLineSetsTheVolumeAsOneStep) {
    TimelineItems items = overlay();
    TimelineCanvasItem* line = BlockTestHost::itemAt(items, at(100, 0));
    ASSERT_TRUE(line->press(BlockTestHost::pointer(at(100, 0))));
    for (int dy = 1; dy <= 60; ++dy) line->move(BlockTestHost::pointer(at(100, 0) - QPointF(0, dy)));
    line->release(BlockTestHost::pointer(at(100, 0) - QPointF(0, 60)));
    EXPECT_DOUBLE_EQ(clip().volume, 2);  // never above the ceiling
    EXPECT_EQ(steps(), 1u);
    items = overlay();
    line = BlockTestHost::itemAt(items, at(100, VCS::ceilingDB));
    ASSERT_TRUE(line->press(BlockTestHost::pointer(at(100, VCS::ceilingDB))));
    line->move(BlockTestHost::pointer(at(100, VCS::ceilingDB) + QPointF(0, 80)));
    line->release(BlockTestHost::pointer(at(100, VCS::ceilingDB) + QPointF(0, 80)));
    EXPECT_DOUBLE_EQ(clip().volume, 0);  // at -60 dB the clip is silent
    EXPECT_EQ(steps(), 2u);
}

TEST_F(VolumeCurveOverlayTest, ACancelledDragLeavesTheStateAndTheEngineAsTheyWere) {
    TimelineItems items = overlay();
    TimelineCanvasItem* line = BlockTestHost::itemAt(items, at(100, 0));
    ASSERT_TRUE(line->press(BlockTestHost::pointer(at(100, 0))));
    line->move(BlockTestHost::pointer(at(100, 0) + QPointF(0, 10)));
    EXPECT_LT(engineGain(2), 0.999f);
    const TimelineState before = host.project().state();
    line->cancel();
    EXPECT_FALSE(host.project().isDraggingVolume());
    EXPECT_FALSE(host.blockState(clipID).volumeSession);
    EXPECT_EQ(host.project().state(), before);
    EXPECT_EQ(steps(), 0u);
    EXPECT_NEAR(engineGain(2), 1, 1e-6);
}

TEST_F(VolumeCurveOverlayTest, AMutedClipDrawsItsLineFainter) {
    const auto lineAlpha = [&](bool muted) {
        host.project().mutate([&](TimelineState& s) { s.audioTracks.edit(0).clips.edit(0).isMuted = muted; });
        TimelineItems items = overlay();
        const QRectF area(100, kTop, 400, kHeight);
        QImage image(area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.translate(-area.topLeft());
        TimelinePaintContext context;
        context.exposed = area;
        items[0]->paint(p, context);
        p.end();
        // The strongest pixel across the line, wherever it falls between pixel rows.
        int alpha = 0;
        for (int y = 4; y <= 9; ++y) alpha = std::max(alpha, qAlpha(image.pixel(200, y)));
        return alpha;
    };
    const int loud = lineAlpha(false), muted = lineAlpha(true);
    EXPECT_GT(loud, 200);
    EXPECT_LT(muted, loud * 0.6);
}
