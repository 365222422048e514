// Pictures of the transition library panel, its cards, the picker popup and a mask on a seam
// in both colour themes, written to TAVLEN_SHOTS (or a temporary folder) for a person to look
// at. The cards must show the seam's two pictures once they have loaded.
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/editor/blocks/TransitionMaskView.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/transitions/TransitionLibraryPanel.h"
#include "Tavlen/editor/transitions/TransitionPickerButton.h"
#include "Tavlen/editor/transitions/TransitionPickerGrid.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tests/editor/QtTestApp.h"
#include "Tavlen/tests/editor/ShotSupport.h"
#include "Tavlen/tests/editor/blocks/BlockTestHost.h"
#include "core/media/FileURL.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QPainter>

#include <gtest/gtest.h>

#include <filesystem>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

// Draws the transition widgets and the timeline's seam mask and saves each picture as a PNG in the
// shot folder. Every test runs once per theme: the fixture puts the parameter's theme in the
// shared store before the test and the earlier one back afterwards, and the tests also set the
// palette on their own windows. The clips' pictures arrive while events are turned, so a test that
// needs them goes through waitFor before it grabs. The theme's name in suffix() keeps one run from
// overwriting the other's files.
void save(const QImage& image, const std::string& name) {
    image.save(QString::fromStdString((shotFolder("orvik-transition-shots") / name).string()));
}

// The window palette of a theme, as the application's theme modifier gives it.
QPalette themed(AppTheme theme) { return AppThemes::palette(theme, QApplication::palette()); }

// The outgoing clip a movie, the incoming one a still, so the two pictures differ.
EditClip mediaClip(double start, bool still = false) {
    EditClip c;
    c.sourceURL = FileURL::fromPath(still ? mediatest::fixtures().still : mediatest::fixtures().h264Audio);
    if (still) c.stillImageURL = FileURL::fromPath(mediatest::fixtures().still);
    c.timelineStart = start;
    // With one second of source, mediaClip(0) and mediaClip(1, true) meet at 1 s, which gives the
    // seam the cards need.
    c.sourceDuration = 1;
    return c;
}

// Turns events between checks, since a plain sleep would leave the loaded pictures undelivered. It
// gives up after 30 seconds.
bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 30000) tavlen::testing::turnEvents(20);
    // Asked once more, so a condition met during the last turn still counts.
    return done();
}

class TransitionShots : public ::testing::TestWithParam<AppTheme> {
protected:
    void SetUp() override {
        // The application comes first, as the widgets of every test need it.
        app();
        ORVIK_REQUIRE_TOOL("ffmpeg");
        // The store is shared by the whole process, so its theme is kept here for TearDown to put
        // back.
        previous_ = AppThemeStore::shared().theme();
        AppThemeStore::shared().setThemeValue(GetParam());
    }
    void TearDown() override { AppThemeStore::shared().setThemeValue(previous_); }
    std::string suffix() const { return std::string(AppThemes::rawValue(GetParam())) + ".png"; }

    AppTheme previous_{};
};

}  // namespace

TEST_P(TransitionShots, LibraryPanelAndCards) {
    VideoEditProject project;
    EditClip a = mediaClip(0);
    // Set before the clip is copied into the state; the wipeLeft card is expected to be selected
    // further down because of it.
    a.transitionAfter = ClipTransition::wipeLeft;
    TimelineState s;
    s.mainClips = {a, mediaClip(1, true)};
    project.setState(s);
    // Declared after the project, so the window and the panel it owns are destroyed while the
    // project they refer to still exists.
    QWidget window;
    window.setPalette(themed(GetParam()));
    window.setAutoFillBackground(true);
    window.resize(300, 640);
    auto* panel = new TransitionLibraryPanel(project, project.clock(), &window);
    panel->setGeometry(window.rect());
    window.show();
    TransitionPickerGrid* grid = panel->grid();
    // Stops the test if either picture is missing: with both sides empty the comparison of the
    // cards below could pass without proving anything.
    ASSERT_TRUE(waitFor([&] { return grid->tailFrame() && grid->headFrame(); }));
    for (TransitionCard* card : grid->cards()) EXPECT_EQ(card->tail(), grid->tailFrame());
    // Hovering is set directly, so the picture doesn't depend on where the mouse is. The events
    // turned next let the repaint happen before the grab.
    grid->card(ClipTransition::pushRight)->setHovering(true);
    QCoreApplication::processEvents();
    save(window.grab().toImage(), "transitions-panel-" + suffix());
    // One card, large.
    TransitionCard* card = grid->card(ClipTransition::wipeLeft);
    EXPECT_TRUE(card->isSelectedCard());
    // Scaling without a smooth mode repeats pixels, so the card's edges stay sharp at three times
    // the size.
    save(card->grab().toImage().scaled(card->size() * 3), "transitions-card-" + suffix());

    // Too short to blend: the message and only the black fade enabled.
    TimelineState shortClips;
    EditClip c = mediaClip(0), d = mediaClip(0.12);
    // The second clip starts at 0.12 s, exactly where the first now ends, so there is still a seam
    // and just the length is at fault.
    c.sourceDuration = d.sourceDuration = 0.12;
    shortClips.mainClips = {c, d};
    project.setState(shortClips);
    QCoreApplication::processEvents();
    save(window.grab().toImage(), "transitions-panel-short-" + suffix());
}

TEST_P(TransitionShots, PickerPopup) {
    QWidget window;
    window.setPalette(themed(GetParam()));
    window.setAutoFillBackground(true);
    window.resize(260, 60);
    // Stands in for the project: the button reads and writes it through the two lambdas. They hold
    // it by reference, so it must be declared before the button.
    ClipTransition stored = ClipTransition::crossFade;
    TransitionPickerButton button({[&] { return stored; }, [&](ClipTransition k) { stored = k; }}, mediaClip(0),
                                  mediaClip(1, true), [](ClipTransition) { return true; }, &window);
    button.move(20, 15);
    // No layout manages the button here, so it has to be given its size by hand.
    button.resize(button.sizeHint());
    window.show();
    save(window.grab().toImage().scaled(window.size() * 2), "transitions-button-" + suffix());
    button.click();
    ASSERT_TRUE(button.popup());
    // The popup gets the theme's palette directly, as the window did above.
    button.popup()->setPalette(themed(GetParam()));
    // The grid is checked before its picture because it may not be there yet. The wait is for the
    // outgoing picture alone.
    ASSERT_TRUE(waitFor([&] { return button.grid() && button.grid()->tailFrame(); }));
    save(button.popup()->grab().toImage(), "transitions-popup-" + suffix());
}

TEST_P(TransitionShots, MaskOnASeam) {
    BlockTestHost host;
    host.project().setPixelsPerSecond(100);
    EditClip a = mediaClip(0), b = mediaClip(10);
    // The first clip ends at 10 s where the second starts. At 100 pixels per second the cut lies
    // at x = 1000, and the one-second transition is 100 pixels wide.
    a.sourceDuration = b.sourceDuration = 10;
    a.transitionAfter = ClipTransition::crossFade;
    a.transitionDuration = 1;
    TimelineState s;
    s.mainClips = {a, b};
    host.project().setState(s);
    TimelineRowRange range;
    range.row.spec.slot = TrackSlot::main();
    range.row.minY = 0;
    range.row.maxY = 60;
    // The range from 0 to 20 s spans both clips, so the seam at 10 s falls inside it.
    range.t0 = 0;
    range.t1 = 20;
    auto paintRow = [&](const TimelineItems& items) {
        // The area runs from x = 880 to 1120, with the cut at 1000 in its middle.
        const QRectF area(880, 0, 240, 60);
        QImage image(area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(AppThemes::windowBackground(GetParam()));
        QPainter p(&image);
        // Items paint in timeline coordinates; the shift brings x = 880 to the image's left edge.
        p.translate(-area.topLeft());
        // Two clip-coloured blocks either side of the cut stand in for the clip blocks.
        p.fillRect(QRectF(880, 2, 119, 56), AppThemes::laneFill(GetParam(), 0, false, QColor(70, 110, 160)));
        p.fillRect(QRectF(1001, 2, 119, 56), AppThemes::laneFill(GetParam(), 1, false, QColor(90, 140, 90)));
        TimelinePaintContext context;
        context.pps = 100;
        context.theme = GetParam();
        for (const auto& item : items) item->paint(p, context);
        p.end();
        return image.scaled(image.size() * 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    TimelineItems items;
    appendTransitionItems(host, range, items);
    // Two clips have one seam between them, so exactly one item is due.
    ASSERT_EQ(items.size(), 1u);
    save(paintRow(items), "transitions-mask-" + suffix());
    // A seam is named by the clip before it. The items are then collected afresh into an empty
    // list, so that they are made with the selection in place.
    host.project().selectTransitionSeam(a.id);
    TimelineItems selected;
    appendTransitionItems(host, range, selected);
    save(paintRow(selected), "transitions-mask-selected-" + suffix());
}

// The theme's name becomes part of the test's name, so it must be unique and hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Themes, TransitionShots, ::testing::Values(AppTheme::classic, AppTheme::forest),
                         [](const auto& info) { return std::string(AppThemes::rawValue(info.param)); });
