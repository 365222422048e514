// A look card dragged from the library column's looks tab onto the timeline with the real
// pointer, under a private Xvfb with openbox: the look clip lands where the box showed it,
// and a drag cancelled with Escape leaves neither a look clip nor the dragged look behind.
// The library with a card hovered (before and after) is grabbed to $TAVLEN_SHOTS (default
// /tmp/orvik-looks-e2e).
#include "Tavlen/editor/inspector/LibraryColumn.h"
#include "Tavlen/editor/looks/FilterCard.h"
#include "Tavlen/editor/looks/FilterLibraryPanel.h"
#include "Tavlen/editor/looks/FilterPickerGrid.h"
#include "Tavlen/editor/looks/FilterThumbnailStore.h"
#include "Tavlen/editor/timelineview/FilterDropDelegate.h"
#include "Tavlen/editor/timelineview/TimelineDragController.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tests/editor/ShotSupport.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "core/media/FileURL.h"
#include "platform/system/tests/JudgeRequirement.h"

#include "Tavlen/tests/editor/timelineview/TimelineWindowDriver.h"
#include "Tavlen/tests/editor/timelineview/TimelineXSession.h"

#include <QScrollArea>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace tavlen;
using namespace tavlen::testing;
namespace fs = std::filesystem;

ORVIK_X_SESSION_CASE(LookCardDrop)

namespace {

constexpr const char* kScene =
    "color=black:s=320x180:r=24:d=8,format=gbrp,geq="
    "r='if(lt(hypot(X-105\\,Y-112)\\,34)\\,215-0.9*hypot(X-105\\,Y-112)\\,if(lt(hypot(X-250+6*T\\,Y-62)\\,16)\\,255\\,"
    "if(lt(Y\\,104)\\,40+1.9*Y\\,55+25*sin(X/6+Y/9)+20*sin(Y/3))))':"
    "g='if(lt(hypot(X-105\\,Y-112)\\,34)\\,165-0.8*hypot(X-105\\,Y-112)\\,if(lt(hypot(X-250+6*T\\,Y-62)\\,16)\\,236\\,"
    "if(lt(Y\\,104)\\,70+1.1*Y\\,105+35*sin(X/5+Y/7)+15*sin(Y/2))))':"
    "b='if(lt(hypot(X-105\\,Y-112)\\,34)\\,130-0.7*hypot(X-105\\,Y-112)\\,if(lt(hypot(X-250+6*T\\,Y-62)\\,16)\\,190\\,"
    "if(lt(Y\\,104)\\,205-1.2*Y\\,35+15*sin(X/4))))'";

// The mean difference of two pictures of one size, 0...255.
double meanDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size() || x.isNull()) return 0;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            sum += (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q))) / 3.0;
        }
    return sum / (static_cast<double>(x.width()) * x.height());
}

QString lookShotPath(const char* name) {
    return QString::fromStdString((shotFolder("orvik-looks-e2e") / name).string());
}

class LookCardDrop : public ::testing::Test {
protected:
    static constexpr double kPps = 60;

    void SetUp() override {
        ORVIK_X_SESSION_SET_UP(LookCardDrop);
        FilterDrag::currentPreset().reset();
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        // Footage of the kind a look is made for rather than colour bars: a sky from blue to a
        // warm horizon, a moving sun, a face-coloured disc and textured foliage, so that the ten
        // cards differ as they would on a user's film.
        const fs::path movie = mediatest::fixtures().folder / "looks-e2e-scene.mp4";
        if (!fs::exists(movie))
            mediatest::runTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", kScene, "-c:v",
                                "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", movie.string()});
        EditClip clip;
        clip.sourceURL = FileURL::fromPath(movie);
        clip.sourceDuration = 8;
        MediaInfo info;
        info.duration = 8;
        info.displaySize = {320, 180};
        info.frameRate = 24;
        info.videoCodec = "h264";
        clip.info = info;
        TimelineState s;
        s.mainClips = {clip};
        project.setVideoEngineLocator([] { return std::nullopt; });
        project.setState(s);
        project.setPixelsPerSecond(kPps);
        project.clock().seek(2);
        window = std::make_unique<EditorWindow>(project);
        LibraryColumn::storeTab(&window->settings, LibraryColumn::Tab::filters);
        ASSERT_TRUE(window->exposed());
        panel = window->editor->findChild<FilterLibraryPanel*>();
        ASSERT_NE(panel, nullptr) << "the looks tab shows no look library";
        ASSERT_TRUE(waitFor([&] { return panel->thumbnails().graded().size() == 10; }))
            << "the cards got no graded frames";
    }
    void TearDown() override {
        window.reset();
        FilterDrag::currentPreset().reset();  // a drag that was not dropped leaves its look there
    }

    FilterCard* visibleCard(FilterPreset preset) {
        FilterCard* card = panel->grid()->card(preset);
        for (QWidget* w = card->parentWidget(); w; w = w->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(w)) scroll->ensureWidgetVisible(card);
        QCoreApplication::processEvents();
        return card;
    }
    const TimelineRowLayout* mainRow() const { return window->row(TrackSlot::main()); }

    VideoEditProject project;
    std::unique_ptr<EditorWindow> window;
    FilterLibraryPanel* panel = nullptr;
};

}  // namespace

TEST_F(LookCardDrop, ACardHoveredShowsBeforeAndAfter) {
    // On this footage every card can be told from every other one.
    const FilterThumbnailStore::Graded& graded = panel->thumbnails().graded();
    for (auto a = graded.begin(); a != graded.end(); ++a) {
        EXPECT_GT(meanDifference(a->second, panel->thumbnails().source()), 2.0) << rawValue(a->first) << " changes little";
        for (auto b = std::next(a); b != graded.end(); ++b)
            EXPECT_GT(meanDifference(a->second, b->second), 1.5) << rawValue(a->first) << " and " << rawValue(b->first);
    }
    for (FilterPreset preset : {FilterPreset::inkShadow, FilterPreset::tealOrange}) {
        FilterCard* card = visibleCard(preset);  // black and white shows the split plainly, teal and orange as used
        pointerTo(card->mapToGlobal(card->rect().center()));
        ASSERT_TRUE(waitFor([&] { return card->isHovering(); })) << "the pointer over the card does not hover it";
        EXPECT_TRUE(card->showsBeforeAfter());
        EXPECT_TRUE(card->addButton()->isVisible());
        const std::string name = "look-library-hover-" + std::string(rawValue(preset)) + ".png";
        window->shot(lookShotPath(name.c_str()));
        panel->grab().save(lookShotPath(("panel-" + name).c_str()));
        pointerTo(window->viewport()->mapToGlobal(QPoint(40, 10)));
        ASSERT_TRUE(waitFor([&] { return !card->isHovering(); }));
    }
}

TEST_F(LookCardDrop, ACardDraggedOntoTheTimelineLandsAsALookClip) {
    FilterCard* card = visibleCard(FilterPreset::neon);
    ASSERT_NE(mainRow(), nullptr);
    const double x = 5 * kPps;  // centred: the clip starts at 3.5 s
    const QPoint from = card->mapToGlobal(card->rect().center());
    const QPoint to = window->viewport()->mapToGlobal(window->inViewport(QPointF(x, mainRow()->midY)));
    std::optional<FilterDropPlan> shown;
    RealPointerDrag drag(
        from, to, [] { return FilterDrag::currentPreset().has_value(); },
        [&] {
            // The box has caught up with the pointer (the glide's earlier places come first).
            shown = window->timeline->dragController().filterDrop();
            const bool there = shown && std::abs(shown->start - 3.5) < 0.1;
            if (there) window->shot(lookShotPath("look-over-timeline.png"));
            return there;
        });
    drag.run();
    ASSERT_TRUE(waitFor([&] { return drag.done() && project.state().filters.size() == 1; }, 90000))
        << "drag began: " << drag.sawStart() << ", over the timeline: " << drag.sawOver();
    ASSERT_TRUE(shown);
    const FilterClip& landed = project.state().filters[0];
    EXPECT_EQ(landed.preset, FilterPreset::neon);
    // The pointer's last nudges move it by a point at most.
    EXPECT_NEAR(landed.timelineStart, shown->start, 1.5 / kPps) << "the look lands where its box was";
    EXPECT_NEAR(landed.timelineStart, 3.5, 2.0 / kPps);
    EXPECT_EQ(landed.layer, 0);
    EXPECT_DOUBLE_EQ(landed.duration, 3);
    EXPECT_EQ(project.selection().filterIDs, std::set<platform::Uuid>{landed.id});
    ASSERT_TRUE(waitFor([&] { return !FilterDrag::currentPreset(); }));
    EXPECT_FALSE(window->timeline->dragController().filterDrop());
    window->shot(lookShotPath("look-dropped.png"));
    EXPECT_EQ(project.history().undoDepth(), 1u);
    project.undo();
    EXPECT_TRUE(project.state().filters.empty());
}

TEST_F(LookCardDrop, ACardDragCancelledOverTheTimelineLeavesNoLookButKeepsTheDraggedOne) {
    FilterCard* card = visibleCard(FilterPreset::warmSun);
    const QPoint from = card->mapToGlobal(card->rect().center());
    const QPoint to = window->viewport()->mapToGlobal(window->inViewport(QPointF(4 * kPps, mainRow()->midY)));
    RealPointerDrag drag(
        from, to, [] { return FilterDrag::currentPreset().has_value(); },
        [&] { return window->timeline->dragController().filterDrop().has_value(); });
    drag.cancelWithEscape();
    drag.run();
    ASSERT_TRUE(waitFor([&] { return drag.done(); }, 90000)) << "drag began: " << drag.sawStart();
    EXPECT_TRUE(drag.sawOver());
    // Only a performed drop empties the slot: the look waits there for the next card drag.
    EXPECT_EQ(FilterDrag::currentPreset(), std::optional<FilterPreset>(FilterPreset::warmSun));
    QCoreApplication::processEvents();
    EXPECT_TRUE(project.state().filters.empty());
    EXPECT_FALSE(window->timeline->dragController().filterDrop()) << "the box outlives the drag";
}
