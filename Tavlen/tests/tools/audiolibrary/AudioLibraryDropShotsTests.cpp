// What a person sees while a library item is dragged over the timeline, on a real X server:
// the band over the lane under the pointer and the guide of the edge it snaps to, then the
// band in the gap that a rest on a seam opens. The pictures go to $TAVLEN_SHOTS (default
// /tmp/orvik-library-drop-shots).
#include "AudioLibraryDropFixture.h"

#include "Tavlen/editor/timelineview/TimelineDropPlaceholder.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/tests/editor/ShotSupport.h"
#include "Tavlen/tests/editor/timelineview/TimelineXSession.h"

#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tavlen;
using namespace tavlen::testing;

ORVIK_X_SESSION_CASE(AudioLibraryDropShots)

namespace {

class AudioLibraryDropShots : public AudioLibraryDropFixture {
protected:
    void SetUp() override {
        ORVIK_X_SESSION_SET_UP(AudioLibraryDropShots);
        AudioLibraryDropFixture::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        project.setSnappingEnabled(true);
        show(1100, 380);
        view->move(30, 30);
        ASSERT_TRUE(pumpUntil([&] { return view->windowHandle() && view->windowHandle()->isExposed(); }));
        pumpFor(300);
    }

    // The screen as the X server shows it, saved under `name`.
    QImage shot(const char* name) {
        view->repaint();
        pumpFor(300);
        QImage image = view->screen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        image.save(QString::fromStdString((shotFolder("orvik-library-drop-shots") / name).string()));
        return image;
    }
    QColor at(const QImage& screen, QPointF content) {
        return screen.pixelColor(viewport()->mapToGlobal(inViewport(content)));
    }
    // Nearer the theme's drop tint than the row's own colour `plain` is: the band's light fill.
    static bool tinted(QColor c, QColor plain) {
        const QColor tint = TimelineDropPlaceholder::dropTint(AppThemeStore::shared().theme());
        auto distance = [&](QColor a) {
            return std::abs(a.red() - tint.red()) + std::abs(a.green() - tint.green()) + std::abs(a.blue() - tint.blue());
        };
        return c != plain && distance(c) + 10 < distance(plain);
    }
};

}  // namespace

TEST_F(AudioLibraryDropShots, TheBandAndGuidesOverALaneAndInAnOpenedGap) {
    const AudioLibraryItem theme = item("theme", AudioLibraryItem::Kind::music);
    const auto data = startDrag(theme);

    // Over audio lane 1 at 17.9 s: the 2 s item's end snaps to the lane's clip at 20 s.
    const QPointF overLane(17.9 * kPps, lane(1).midY);
    ASSERT_TRUE(enter(*data, overLane));
    ASSERT_TRUE(move(*data, overLane));
    ASSERT_TRUE(preview());
    EXPECT_DOUBLE_EQ(preview()->start, 18);
    EXPECT_EQ(preview()->guides, std::vector<double>{20});
    const QImage onLane = shot("01-library-drop-over-lane.png");
    const QColor laneColour = at(onLane, QPointF(16 * kPps, lane(1).midY));
    EXPECT_TRUE(tinted(at(onLane, QPointF(19 * kPps, lane(1).midY)), laneColour)) << "the band from 18 s to 20 s";
    EXPECT_EQ(at(onLane, QPointF(17.5 * kPps, lane(1).midY)), laneColour) << "nothing before 18 s";
    EXPECT_EQ(at(onLane, QPointF(20 * kPps, lane(0).midY)), QColor(255, 204, 0)) << "the guide at 20 s";

    // A rest on the seam between the lanes opens a gap; the band moves into it.
    const std::vector<TimelineSeams::Spot> spots = TimelineSeams::spots(seamRows(), true);
    const auto between = std::find_if(spots.begin(), spots.end(),
                                      [](const TimelineSeams::Spot& s) { return s.seam == TimelineSeam::audio(1); });
    ASSERT_NE(between, spots.end());
    const std::optional<TimelineSeams::Span> gap = TimelineSeams::insertionBand(TimelineSeam::audio(1), seamRows());
    ASSERT_TRUE(gap);
    const QPointF onSeam(4.05 * kPps, between->line);
    ASSERT_TRUE(move(*data, onSeam));
    ASSERT_TRUE(pumpUntil([&] { return view->interaction().openSeam.has_value(); }));
    // The gap slides open with its ease before the picture is taken.
    ASSERT_TRUE(pumpUntil([&] { return !view->interaction().gapReveal.isAnimating(); }));
    ASSERT_TRUE(preview());
    EXPECT_DOUBLE_EQ(preview()->start, 4) << "snapped to the end of lane 0's clip";
    EXPECT_DOUBLE_EQ(preview()->rowY, gap->minY + 3);
    const QImage inGap = shot("02-library-drop-in-gap.png");
    // Above the view's insert line, which runs through the gap's middle.
    const QColor gapColour = at(inGap, QPointF(12 * kPps, gap->minY + 7));
    EXPECT_TRUE(tinted(at(inGap, QPointF(5 * kPps, gap->minY + 7)), gapColour)) << "the band in the gap";
    EXPECT_EQ(at(inGap, QPointF(4 * kPps, gap->minY - 20)), QColor(255, 204, 0)) << "the guide at 4 s";

    QDragLeaveEvent leave;
    QApplication::sendEvent(viewport(), &leave);
    EXPECT_FALSE(preview());
}
