// The region overlay as widgets, offscreen: answering once from keys, buttons and double-clicks,
// the gestures driven by Qt's mouse events, the size label and Record's state, and two screens
// handed in through the panel's screen list.
#include "Tavlen/editor/recording/RegionOverlayPanel.h"
#include "Tavlen/editor/recording/RegionSelectionView.h"
#include "Tavlen/editor/recording/ScreenRecordingRegionPanel.h"
#include "Tavlen/tests/editor/QtTestApp.h"
#include "model/project/Localized.h"

#include <QImage>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace tavlen;
using Result = ScreenRecordingRegionPanel::Result;

namespace {

// Two displays side by side: a 1280 × 800 main display at twice the pixels, and a 1024 × 768
// one to its right.
std::vector<RegionOverlayScreen> twoScreens() {
    RegionOverlayScreen a, b;
    // The ids 11 and 22 are what the answers are checked against. The first display has 2560 /
    // 1280 = 2 pixels a point, the second 1024 / 1024 = 1, so the size labels can tell the two
    // scales apart.
    a.displayID = 11;
    a.display = {{0, 0, 1280, 800}, {2560, 1600}};
    b.displayID = 22;
    b.display = {{1280, 0, 1024, 768}, {1024, 768}};
    // Both screens carry the height of the main display, 800, although the second is 768 high
    // itself. Answers are still flipped by each screen's own height.
    a.mainDisplayHeightInPoints = b.mainDisplayHeightInPoints = 800;
    return {a, b};
}

// Holds one panel at a time and gathers the result of each callback in `answers`, so a test can
// tell a single answer from a repeated one, and an empty answer from none.
class RegionSelectionPanel : public ::testing::Test {
protected:
    void SetUp() override { tavlen::testing::app(); }
    // The panel goes first, because its callback holds `this`. Overlays that an answer has closed
    // wait for a DeferredDelete event; with no event loop running here, it is sent by hand so that
    // no widget lives on into the next test.
    void TearDown() override {
        panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Replaces an earlier panel but leaves `answers` alone, so a test that presents twice clears
    // them in between. The ASSERT returns from this helper and not from the test, which is why
    // view() uses at(): a wrong count throws instead of reading past the end.
    void present(RegionAspectRatio ratio = RegionAspectRatio::free) {
        panel = std::make_unique<ScreenRecordingRegionPanel>(ratio);
        // Set before present(), which builds one overlay for each screen the source returns.
        panel->setScreenSource(twoScreens);
        panel->present(true, [this](std::optional<Result> r) { answers.push_back(r); });
        ASSERT_EQ(panel->panels().size(), 2u);
    }
    RegionSelectionView* view(std::size_t i) const { return panel->panels().at(i)->selectionView(); }
    // Where the keys go: the keyboard's grabber on X, the focus where the platform cannot grab.
    static QWidget* keyTarget() {
        return QWidget::keyboardGrabber() ? QWidget::keyboardGrabber() : QApplication::focusWidget();
    }
    // Widget (y downward) point of a view (y upward) point on the first screen, 800 high.
    static QPoint at(double x, double yUp) { return QPoint(int(x), int(800 - yUp)); }

    std::unique_ptr<ScreenRecordingRegionPanel> panel;
    std::vector<std::optional<Result>> answers;
};

}  // namespace

TEST_F(RegionSelectionPanel, ReturnOnTheKeyOverlayConfirmsOnceInDisplayLocalPoints) {
    present();
    QWidget* key = keyTarget();
    RegionSelectionView* first = view(0);
    ASSERT_EQ(key, first) << "the first screen's overlay takes the keys";
    first->setSelection({100, 50, 300, 200});  // y upward: its top edge is 250 above the bottom
    QTest::keyClick(key, Qt::Key_Return);
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0].has_value());
    EXPECT_EQ(answers[0]->displayID, 11u);
    // The answer counts y downward from the top of the display: 800 - (50 + 200) = 550.
    EXPECT_EQ(answers[0]->rectInPoints, (ScreenRect{100, 550, 300, 200}));
    EXPECT_FALSE(panel->isOpen());
    EXPECT_NE(QWidget::keyboardGrabber(), first);
    // Late keys, on the old overlay or again, change nothing.
    QTest::keyClick(first, Qt::Key_Enter);
    QTest::keyClick(first, Qt::Key_Escape);
    // The owner may call finish() at any time, so with no request open it has to do nothing.
    panel->finish(std::nullopt);
    EXPECT_EQ(answers.size(), 1u);
}

TEST_F(RegionSelectionPanel, KeypadEnterConfirmsAndEscapeAnswersNothingOnce) {
    present();
    ASSERT_EQ(keyTarget(), view(0));
    // Qt reports the keypad's Enter as Key_Enter and the main one as Key_Return, so both keys need
    // handling.
    QTest::keyClick(keyTarget(), Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].has_value());

    // Cleared so that the count below belongs to the second request alone.
    answers.clear();
    present();
    QWidget* key = keyTarget();
    ASSERT_EQ(key, view(0));
    RegionSelectionView* second = view(1);
    QTest::keyClick(key, Qt::Key_Escape);
    // `key` and `second` still point at live widgets: the closed overlays are deleted by a
    // DeferredDelete event, which is not sent until TearDown. The late Return goes to the same
    // overlay and confirmTapped() to the other one, so answering once holds across both screens.
    QTest::keyClick(key, Qt::Key_Return);
    second->confirmTapped();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].has_value());
    EXPECT_FALSE(panel->isOpen());
}

TEST_F(RegionSelectionPanel, ConfirmingOnTheSecondScreenClosesBothAndAnswersItsDisplay) {
    present();
    // A copy taken while the overlays are open. QPointer turns null when its widget is deleted, so
    // the same list shows first that the windows are hidden and later that they are gone.
    std::vector<QPointer<RegionOverlayPanel>> windows = panel->panels();
    EXPECT_TRUE(windows[0]->isVisible() && windows[1]->isVisible());
    EXPECT_EQ(windows[1]->geometry(), QRect(1280, 0, 1024, 768));
    view(1)->setSelection({100, 100, 200, 100});
    QTest::mouseClick(view(1)->recordButton(), Qt::LeftButton);
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0].has_value());
    EXPECT_EQ(answers[0]->displayID, 22u);
    // 768 high: the selection's top edge, 200 above the bottom, is 568 below the top.
    EXPECT_EQ(answers[0]->rectInPoints, (ScreenRect{100, 568, 200, 100}));
    EXPECT_FALSE(windows[0]->isVisible());
    EXPECT_FALSE(windows[1]->isVisible());
    // Closing hides the windows at once but leaves their deletion to this event, so the pointers
    // are checked for null after it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(windows[0].isNull() && windows[1].isNull()) << "closed overlays are let go";
    // A cancel on the first screen afterwards changes nothing.
    EXPECT_EQ(answers.size(), 1u);
}

TEST_F(RegionSelectionPanel, CancelButtonAnswersNothingAndTheOwnerCanFinishFromOutside) {
    present();
    QTest::mouseClick(view(1)->cancelButton(), Qt::LeftButton);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].has_value());

    answers.clear();
    present();
    // Display 7 is neither of the two screens, so the equality below shows that finish() hands on
    // the result it is given, without matching it to an overlay.
    panel->finish(Result{7, {1, 2, 100, 100}});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], (Result{7, {1, 2, 100, 100}}));
    EXPECT_FALSE(panel->isOpen());
}

TEST_F(RegionSelectionPanel, ASecondRequestOrNoScreenAnswersNothingAtOnce) {
    present();
    std::vector<std::optional<Result>> second;
    // The second request has its own callback and list: it is turned down there, before present()
    // returns, while the first one stays open with its callback uncalled.
    panel->present(false, [&](std::optional<Result> r) { second.push_back(r); });
    ASSERT_EQ(second.size(), 1u);
    EXPECT_FALSE(second[0].has_value());
    EXPECT_TRUE(panel->isOpen()) << "the first request is untouched";
    EXPECT_TRUE(answers.empty());

    ScreenRecordingRegionPanel none(RegionAspectRatio::free);
    // Without a screen there is no overlay that could ever answer, so present() has to answer by
    // itself or the caller would wait for good.
    none.setScreenSource([] { return std::vector<RegionOverlayScreen>{}; });
    std::vector<std::optional<Result>> lone;
    none.present(true, [&](std::optional<Result> r) { lone.push_back(r); });
    ASSERT_EQ(lone.size(), 1u);
    EXPECT_FALSE(lone[0].has_value());
    EXPECT_FALSE(none.isOpen());
}

TEST_F(RegionSelectionPanel, DroppingAnOpenPanelClosesItsWindows) {
    present();
    std::vector<QPointer<RegionOverlayPanel>> windows = panel->panels();
    // Destroying an open panel differs from answering: the windows are gone without a
    // DeferredDelete being sent, the keyboard grab is released and the callback is not called,
    // since the owner may be going away too.
    panel.reset();
    EXPECT_TRUE(windows[0].isNull() && windows[1].isNull());
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    EXPECT_TRUE(answers.empty());
}

TEST_F(RegionSelectionPanel, StartsOnTheDefaultRegionOfItsRatio) {
    present(RegionAspectRatio::square);
    // 0.6 of 1280 is 768, taller than 0.6 of 800: the square is 480 on each side, centred.
    EXPECT_EQ(view(0)->selection(), (ScreenRect{400, 160, 480, 480}));
    // The height limits here as well: 0.6 of 768 is 460.8, rounded to 461. Centring leaves 281.6
    // at the side and 153.6 below, rounded to 282 and 154.
    EXPECT_EQ(view(1)->selection(), (ScreenRect{282, 154, 461, 461}));
}

TEST_F(RegionSelectionPanel, AClickOutsideWithoutDraggingKeepsTheSelection) {
    present();
    RegionSelectionView* v = view(0);
    const ScreenRect before = v->selection();
    // The starting region spans x 256 to 1024 and y 184 to 616, so (20, 20) is well outside it. A
    // press there without a move must not replace the region with an empty one.
    QTest::mouseClick(v, Qt::LeftButton, {}, at(20, 20));
    EXPECT_EQ(v->selection(), before);
    EXPECT_FALSE(v->drag().has_value());
    EXPECT_TRUE(answers.empty());
}

TEST_F(RegionSelectionPanel, DrawingMovingAndResizingWithTheMouse) {
    present();
    RegionSelectionView* v = view(0);
    // Draw from (100, 700) to (400, 500), y upward.
    QTest::mousePress(v, Qt::LeftButton, {}, at(100, 700));
    // The drag exists from the press on, before any move. The press was outside the starting
    // region, so it draws; the ASSERT guards the dereference below.
    ASSERT_TRUE(v->drag().has_value());
    EXPECT_TRUE(std::holds_alternative<RegionSelectionGesture::Drawing>(*v->drag()));
    QTest::mouseMove(v, at(250, 600));
    QTest::mouseMove(v, at(400, 500));
    QTest::mouseRelease(v, Qt::LeftButton, {}, at(400, 500));
    // Drawn downward, yet the origin is the lowest x and y of the two corners: (100, 500), with
    // 400 - 100 = 300 by 700 - 500 = 200.
    EXPECT_EQ(v->selection(), (ScreenRect{100, 500, 300, 200}));
    EXPECT_FALSE(v->drag().has_value());

    // Move it into the left edge: it stops there, its size kept.
    QTest::mousePress(v, Qt::LeftButton, {}, at(250, 600));
    EXPECT_TRUE(std::holds_alternative<RegionSelectionGesture::Moving>(*v->drag()));
    QTest::mouseMove(v, at(50, 650));
    QTest::mouseRelease(v, Qt::LeftButton, {}, at(50, 650));
    // The pointer went 200 left and 50 up: x would be 100 - 200 = -100 and is held at 0, y becomes
    // 500 + 50 = 550.
    EXPECT_EQ(v->selection(), (ScreenRect{0, 550, 300, 200}));

    // The bottom handle without a ratio changes only the height.
    QTest::mousePress(v, Qt::LeftButton, {}, at(150, 550));
    ASSERT_TRUE(std::holds_alternative<RegionSelectionGesture::Resizing>(*v->drag()));
    EXPECT_EQ(std::get<RegionSelectionGesture::Resizing>(*v->drag()).handle, RegionSelectionHandle::bottom);
    QTest::mouseMove(v, at(400, 300));
    QTest::mouseRelease(v, Qt::LeftButton, {}, at(400, 300));
    // The top edge stays at 550 + 200 = 750, so the height is 750 - 300 = 450. The pointer's x of
    // 400 has no effect.
    EXPECT_EQ(v->selection(), (ScreenRect{0, 300, 300, 450}));
}

TEST_F(RegionSelectionPanel, TheBottomHandleUnder16x9ChangesBothSides) {
    present(RegionAspectRatio::wide16x9);
    RegionSelectionView* v = view(0);
    v->setSelection({100, 300, 320, 180});
    QTest::mousePress(v, Qt::LeftButton, {}, at(260, 300));
    QTest::mouseMove(v, at(260, 210));
    QTest::mouseRelease(v, Qt::LeftButton, {}, at(260, 210));
    // Anchor (100, 480), box 160 × 270: the width is 160, the height 90.
    EXPECT_NEAR(v->selection().width, 160, 1e-9);
    // The box's height would allow a width of 270 × 16 / 9 = 480, more than its 160, so the width
    // decides: 160 × 9 / 16 = 90. The region shrinks although the handle was pulled outward.
    EXPECT_NEAR(v->selection().height, 90, 1e-9);
    EXPECT_NEAR(v->selection().maxY(), 480, 1e-9);
}

TEST_F(RegionSelectionPanel, DoubleClickInsideConfirmsOutsideItDoesNot) {
    present();
    RegionSelectionView* v = view(0);
    v->setSelection({100, 100, 300, 300});
    QTest::mouseDClick(v, Qt::LeftButton, {}, at(700, 700));
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(v->selection(), (ScreenRect{100, 100, 300, 300}));
    QTest::mouseDClick(v, Qt::LeftButton, {}, at(250, 250));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], (Result{11, {100, 400, 300, 300}}));
}

TEST_F(RegionSelectionPanel, TooSmallSelectionsWarnAndCannotBeRecorded) {
    present();
    RegionSelectionView* v = view(0);
    // One point under the minimum of 64 on one side is enough to refuse, however long the other
    // side is.
    v->setSelection({100, 100, 63, 300});
    EXPECT_EQ(v->sizeLabel().text, "Too small — at least 64 × 64 pt");
    EXPECT_FALSE(v->sizeLabel().usable);
    EXPECT_FALSE(v->recordButton()->isEnabled());
    QTest::keyClick(v, Qt::Key_Return);
    // (130, 200) lies inside the selection, so it is the size that stops this double-click and not
    // its place. confirmTapped() below goes past the disabled button, so confirming has to check
    // the size itself.
    QTest::mouseDClick(v, Qt::LeftButton, {}, at(130, 200));
    v->confirmTapped();
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(panel->isOpen());
    // The warning is drawn in orange.
    const QImage shot = v->grab().toImage();
    bool orange = false;
    for (int y = 0; y < shot.height() && !orange; ++y)
        for (int x = 0; x < shot.width() && !orange; ++x) {
            const QColor c = shot.pixelColor(x, y);
            orange = c.red() > 200 && c.green() > 100 && c.green() < 180 && c.blue() < 60;
        }
    EXPECT_TRUE(orange);

    // Exactly 64 is allowed. The pixel size doubles because this display has two pixels a point.
    v->setSelection({100, 100, 64, 64});
    EXPECT_EQ(v->sizeLabel().text, "64 × 64 pt  ·  128 × 128 px");
    EXPECT_TRUE(v->recordButton()->isEnabled());
    // Its starting region, untouched by the first screen's: 0.6 of 1024 is 614.4, and 614.4 × 9 /
    // 16 = 345.6.
    EXPECT_EQ(view(1)->sizeLabel().text, "614 × 346 pt  ·  614 × 346 px") << "the second screen has one pixel a point";
}

TEST_F(RegionSelectionPanel, DimsTheScreenAndClearsTheSelection) {
    present();
    RegionSelectionView* v = view(0);
    v->setSelection({400, 300, 400, 300});
    QImage shot(v->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Starting from full transparency, the alpha read below
    // is what the view itself painted: 0.28 × 255 = 71.4 for the dim.
    shot.fill(Qt::transparent);
    v->render(&shot);
    EXPECT_NEAR(qAlpha(shot.pixel(50, 50)), 0.28 * 255, 1.0);
    EXPECT_EQ(qAlpha(shot.pixel(600, 800 - 450)), 0) << "the selection is see-through";
    // The outline is drawn on the selection's edge.
    EXPECT_GT(qAlpha(shot.pixel(400, 800 - 450)), 200);
}

TEST_F(RegionSelectionPanel, ButtonsFollowTheSelection) {
    present();
    RegionSelectionView* v = view(0);
    v->setSelection({400, 300, 300, 200});
    const QRect record = v->recordButton()->geometry(), cancel = v->cancelButton()->geometry();
    EXPECT_EQ(cancel.top(), record.top());
    // QRect::right() is left + width - 1, hence the + 1 to reach the true edge; 8 is the gap
    // between the buttons.
    EXPECT_EQ(record.left(), cancel.right() + 1 + 8);
    EXPECT_EQ(record.top(), 800 - 300 + 34) << "34 below the selection";
    v->setSelection({400, 10, 300, 200});
    // With 10 points under the selection the row does not fit below it, so it moves inside and
    // ends at 800 - 10 - 12 = 778.
    EXPECT_EQ(v->recordButton()->geometry().bottom() + 1, 800 - 10 - 12) << "inside, 12 above its bottom edge";
    v->setSelection({1180, 300, 100, 200});
    // The selection touches the right edge of the screen; the row is held 8 points short of it, at
    // 1272.
    EXPECT_EQ(v->recordButton()->geometry().right() + 1, 1280 - 8);
}

TEST_F(RegionSelectionPanel, CursorsShowWhatAPressWouldDo) {
    present();
    RegionSelectionView* v = view(0);
    v->setSelection({400, 300, 400, 300});
    QTest::mouseMove(v, at(600, 450));
    EXPECT_EQ(v->cursor().shape(), Qt::OpenHandCursor);
    // Five points in from the bottom left corner (400, 300) is inside the selection, but the
    // handle takes precedence over moving.
    QTest::mouseMove(v, at(405, 305));
    EXPECT_EQ(v->cursor().shape(), Qt::CrossCursor);
    QTest::mouseMove(v, at(100, 100));
    EXPECT_EQ(v->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(RegionSelectionPanel, TextsFollowTheInterfaceLanguage) {
    present();
    RegionSelectionView* v = view(0);
    const int englishWidth = v->recordButton()->width();
    // The lookup is asked for the English format with its %d still in place; the numbers are put
    // in afterwards. Texts it does not know, such as Cancel, come back unchanged.
    setLocalizedLookup([](std::string_view english) {
        if (english == "Record") return std::string("Aufnehmen und speichern");
        if (english == "Too small — at least %d × %d pt") return std::string("Zu klein — mindestens %d × %d pt");
        return std::string(english);
    });
    v->retranslate();
    // 20 × 20 is under the minimum, so the label shows the translated warning.
    v->setSelection({10, 10, 20, 20});
    const QString record = v->recordButton()->text();
    const int germanWidth = v->recordButton()->width();
    const std::string label = v->sizeLabel().text;
    // The lookup is shared by the whole process, so the texts are copied out first and it is reset
    // before the checks, leaving no German for later tests.
    setLocalizedLookup({});
    EXPECT_EQ(record, "Aufnehmen und speichern");
    EXPECT_GT(germanWidth, englishWidth) << "the button fits its new title";
    EXPECT_EQ(label, "Zu klein — mindestens 64 × 64 pt");
    EXPECT_EQ(v->cancelButton()->text(), "Cancel");
}
