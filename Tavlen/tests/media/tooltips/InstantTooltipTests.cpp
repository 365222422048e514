/*
 * Checks where the instant tooltip goes, when it shows and hides, and how it looks. The placement
 * test is plain arithmetic on rectangles. The hover tests attach help to a control, send it
 * made-up enter and leave events, and read the result from the one shared controller and its
 * panel. Because that controller outlives each test, the fixture hides it before and after, and a
 * test that changes the global text lookup has to put it back. The last tests render the tooltip's
 * content into an image and judge the pixels.
 */
#include "model/project/Localized.h"
#include "Tavlen/media/audio/TrackFaderView.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/media/tooltips/InstantTooltipController.h"
#include "Tavlen/media/tooltips/TooltipContent.h"
#include "Tavlen/media/tooltips/TooltipPlacement.h"
#include "Tavlen/media/formatting/InkContrast.h"
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/tests/media/MediaTestApp.h"

#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

using namespace tavlen;

namespace {

// One row of the placement table: the control's rectangle and the visible area share the same
// screen coordinates, and expected is the panel's top left corner.
struct PlacementCase {
    const char* what;
    QRectF anchor;
    QSizeF panel;
    QPointF expected;
};

TEST(TooltipPlacement, ScreenEdges) {
    const QRectF visible(0, 25, 1000, 700);  // a panel bar at the top: the visible area starts at 25
    // Centred, x is 400 + 20 - 50 = 370 and y is 300 + 20 + 6 = 326. The visible area ends at 725:
    // a control at 700 would put the panel's bottom at 750, so it goes above, at 700 - 6 - 24 =
    // 670, while one at 675 ends at exactly 725 and stays below. At the right edge x is held to
    // 1000 - 100 - 4 = 896. A panel 1200 wide cannot keep both margins, and 1000 - 1200 - 4 = -204
    // keeps the right one.
    const PlacementCase cases[] = {
        {"centred 6 points under the control", {400, 300, 40, 20}, {100, 24}, {370, 326}},
        {"at the bottom of the screen: 6 points above", {400, 700, 40, 20}, {100, 24}, {370, 670}},
        {"exactly fitting at the bottom stays below", {400, 675, 40, 20}, {100, 24}, {370, 701}},
        {"at the left edge: 4 points in", {0, 300, 20, 20}, {100, 24}, {4, 326}},
        {"at the right edge: 4 points in", {980, 300, 20, 20}, {100, 24}, {896, 326}},
        {"bottom right corner", {980, 705, 20, 20}, {100, 24}, {896, 675}},
        {"wider than the screen: the right edge wins", {400, 300, 40, 20}, {1200, 24}, {-204, 326}},
        {"off a second screen to the left", {-50, 300, 40, 20}, {100, 24}, {4, 326}},
    };
    for (const auto& c : cases) {
        const QPointF at = TooltipPlacement::origin(c.anchor, c.panel, visible);
        EXPECT_DOUBLE_EQ(at.x(), c.expected.x()) << c.what;
        EXPECT_DOUBLE_EQ(at.y(), c.expected.y()) << c.what;
    }
}

// Sends the enter event straight to the widget, so the real pointer is not involved and the
// tooltip's reaction is complete when the call returns. The event carries the widget's centre in
// its own, its window's and the screen's coordinates.
void enter(QWidget* w) {
    const QPointF p(w->width() / 2.0, w->height() / 2.0);
    QEnterEvent e(p, w->mapTo(w->window(), p), w->mapToGlobal(p));
    QApplication::sendEvent(w, &e);
}
void leave(QWidget* w) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

// Gives each test a shown window with two buttons side by side and a controller that shows
// nothing. Tests attach their own help, so a button has no tooltip until instantHelp is called on
// it.
class Tooltip : public ::testing::Test {
protected:
    // The application has to exist before the first widget is made. The final hide clears whatever
    // an earlier test left showing.
    void SetUp() override {
        mediatest::app();
        window = std::make_unique<QWidget>();
        window->setGeometry(100, 100, 400, 200);
        a = new QPushButton("A", window.get());
        a->setGeometry(20, 20, 60, 24);
        b = new QPushButton("B", window.get());
        b->setGeometry(200, 20, 60, 24);
        window->show();
        controller().hide();
    }
    // Runs while the window still exists, so the tooltip is gone before its control is destroyed.
    void TearDown() override { controller().hide(); }
    static InstantTooltipController& controller() { return InstantTooltipController::shared(); }
    // Looks the label up afresh at each call, so it does not hold on to content from an earlier
    // showing. It is null when the panel has no content.
    QLabel* shownLabel() const {
        auto* content = controller().panel()->findChild<TooltipContent*>();
        return content ? content->labelView() : nullptr;
    }
    // Owns both buttons as their Qt parent; a and b are plain pointers that must not be used once
    // the window or the button is deleted.
    std::unique_ptr<QWidget> window;
    QPushButton* a = nullptr;
    QPushButton* b = nullptr;
};

TEST_F(Tooltip, HoveringShowsItAtOnceCentredUnderTheControl) {
    instantHelp(a, std::string("Play"));
    enter(a);
    ASSERT_TRUE(controller().isShowing());
    QWidget* panel = controller().panel();
    const QRect control(a->mapToGlobal(QPoint(0, 0)), a->size());
    // QRect::center rounds to whole pixels, hence the tolerance of 1. The gap of 6 below is exact.
    EXPECT_NEAR(panel->geometry().center().x(), control.center().x(), 1);
    EXPECT_EQ(panel->y(), control.y() + control.height() + 6);
    EXPECT_EQ(shownLabel()->text(), "Play");
    EXPECT_TRUE(panel->testAttribute(Qt::WA_TransparentForMouseEvents));
    leave(a);
    EXPECT_FALSE(controller().isShowing());
    EXPECT_EQ(controller().panel(), panel) << "one panel, kept for the next tooltip";
}

TEST_F(Tooltip, ALateLeaveOfTheLastControlKeepsTheNextOnesTooltip) {
    instantHelp(a, std::string("Alpha"));
    instantHelp(b, std::string("Beta"));
    enter(a);
    // The pointer reaches b before a hears of its leaving. The leave that follows comes from a
    // control that no longer owns the tooltip, so it must not hide it.
    enter(b);
    leave(a);
    ASSERT_TRUE(controller().isShowing());
    EXPECT_EQ(shownLabel()->text(), "Beta");
    EXPECT_EQ(controller().owner()->view, b);
}

TEST_F(Tooltip, ClicksKeysAndScrollingHideItAndStillArrive) {
    instantHelp(a, std::string("Alpha"));
    int clicks = 0;
    QObject::connect(a, &QPushButton::clicked, [&] { ++clicks; });
    enter(a);
    const QPointF p(5, 5);
    // The press alone must hide the tooltip, and the button emits clicked only at the release, so
    // the two are checked one after the other.
    QMouseEvent press(QEvent::MouseButtonPress, p, a->mapTo(window.get(), p), a->mapToGlobal(p), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(a, &press);
    EXPECT_FALSE(controller().isShowing());
    QMouseEvent release(QEvent::MouseButtonRelease, p, a->mapTo(window.get(), p), a->mapToGlobal(p), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(a, &release);
    EXPECT_EQ(clicks, 1) << "the click reaches the control";

    enter(a);
    ASSERT_TRUE(controller().isShowing());
    // Sent to the window and not to the hovered button, since a key need not go to the control
    // under the pointer.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(window.get(), &key);
    EXPECT_FALSE(controller().isShowing());

    enter(a);
    QWheelEvent wheel(p, a->mapToGlobal(p), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(a, &wheel);
    EXPECT_FALSE(controller().isShowing());
}

TEST_F(Tooltip, AControlThatGoesTakesItsTooltipWithIt) {
    instantHelp(a, std::string("Alpha"));
    enter(a);
    ASSERT_TRUE(controller().isShowing());
    // Deleting a child takes it off its parent's list, so the window will not delete it a second
    // time.
    delete a;
    EXPECT_FALSE(controller().isShowing());

    instantHelp(b, std::string("Beta"));
    enter(b);
    b->hide();
    EXPECT_FALSE(controller().isShowing());
    // Sent directly, the enter event arrives even though the button is hidden, so it is the
    // tooltip code that has to refuse it.
    enter(b);
    EXPECT_FALSE(controller().isShowing()) << "a control off screen shows nothing";
}

// Both kinds of shortcut show a badge, but only commandReturn also binds a key. returnKey is for
// display alone: it leaves no key binding and no QShortcut on the button.
TEST_F(Tooltip, ShortcutBadges) {
    instantHelp(a, std::string("Export"), HelpShortcut::commandReturn());
    instantHelp(b, std::string("Apply"), HelpShortcut::returnKey());
    enter(a);
    auto* content = controller().panel()->findChild<TooltipContent*>();
    ASSERT_NE(content->badgeView(), nullptr);
    EXPECT_EQ(content->badgeView()->text(), "Ctrl+Return");
    auto* help = a->findChild<InstantHelpModifier*>();
    ASSERT_NE(help->keyBinding(), nullptr);
    EXPECT_EQ(help->keyBinding()->key(), QKeySequence(Qt::CTRL | Qt::Key_Return));
    int clicks = 0;
    QObject::connect(a, &QPushButton::clicked, [&] { ++clicks; });
    // Emitting the signal stands in for the key press, so the check does not depend on which
    // window has the focus.
    emit help->keyBinding()->activated();
    EXPECT_EQ(clicks, 1);

    enter(b);
    // Fetched again because the panel now shows the help of b, and the earlier pointer belonged to
    // the help of a.
    content = controller().panel()->findChild<TooltipContent*>();
    EXPECT_EQ(content->badgeView()->text(), "Return");
    EXPECT_EQ(b->findChild<InstantHelpModifier*>()->keyBinding(), nullptr);
    EXPECT_TRUE(b->findChildren<QShortcut*>().isEmpty());
}

// A control's key acts in its window, but not while a popup is open there: Return that picks a
// row of an open picker is the picker's, and the control stays unclicked.
TEST_F(Tooltip, AControlsKeyLeavesAKeyOfAnOpenPopupAlone) {
    instantHelp(a, std::string("Convert"), HelpShortcut{"Return", Qt::Key_Return, Qt::NoModifier});
    auto* picker = new QComboBox(window.get());
    picker->addItems({"SRT", "VTT"});
    picker->setGeometry(20, 80, 120, 24);
    picker->show();
    auto* help = a->findChild<InstantHelpModifier*>();
    ASSERT_NE(help->keyBinding(), nullptr);
    int clicks = 0;
    QObject::connect(a, &QPushButton::clicked, [&] { ++clicks; });
    // The third state is the hard one: by the time the shortcut fires the list has already closed,
    // so looking for an open popup at that moment would find none and click the control by
    // mistake.
    enum class Popup { none, open, closedByTheKey };
    struct Case {
        const char* what;
        Popup popup;
        int clicks;
    };
    for (const Case& c : {Case{"no popup", Popup::none, 1}, Case{"the picker's list is open", Popup::open, 0},
                          Case{"Return picked a row and closed the list", Popup::closedByTheKey, 0}}) {
        clicks = 0;
        if (c.popup != Popup::none) {
            picker->showPopup();
            ASSERT_NE(QApplication::activePopupWidget(), nullptr) << c.what;
        }
        if (c.popup == Popup::closedByTheKey) {
            // As the key arrives: offered to the open list first, which picks its row and closes.
            QWidget* list = QApplication::activePopupWidget();
            // The override goes to the widget with the focus inside the list, or to the list
            // itself when none has it. It has to be sent before hidePopup, while the popup is
            // still open.
            QKeyEvent offered(QEvent::ShortcutOverride, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(list->focusWidget() ? list->focusWidget() : list, &offered);
            picker->hidePopup();
            ASSERT_EQ(QApplication::activePopupWidget(), nullptr) << c.what;
        }
        emit help->keyBinding()->activated();
        EXPECT_EQ(clicks, c.clicks) << c.what;
        picker->hidePopup();
        // The next key, with no popup, acts again.
        tavlen::testing::turnEvents(20);
    }
    // The last case left the count at 0, so reaching 1 shows that the refused key did not disable
    // the binding for good.
    emit help->keyBinding()->activated();
    EXPECT_EQ(clicks, 1);
}

TEST_F(Tooltip, ALongLabelWrapsWithinTheWidth) {
    const std::string shortText = "Short";
    const std::string longText =
        "A long help text that says a great deal more than fits on one line of a tooltip, so it wraps onto "
        "further lines and the panel grows in height to hold them all.";
    instantHelp(a, shortText);
    instantHelp(b, longText);
    enter(a);
    // Copied as a number now, because the same panel is resized for b.
    const int oneLine = controller().panel()->height();
    enter(b);
    EXPECT_LE(controller().panel()->width(), TooltipContent::maxWidth);
    // The lower bound shows that the text uses nearly the full width before it wraps, and the
    // height shows that it takes more than one line.
    EXPECT_GT(controller().panel()->width(), TooltipContent::maxWidth - 60);
    EXPECT_GT(controller().panel()->height(), 2 * oneLine - 12);
}

TEST_F(Tooltip, FollowsTheLanguageAndTheWindowsColours) {
    // The lookup is global to the process, so it is reset further down; otherwise later tests
    // would read Alfa for Alpha.
    setLocalizedLookup([](std::string_view english) { return english == "Alpha" ? std::string("Alfa") : std::string(english); });
    instantHelp(a, std::string("Alpha"));
    // The colours are set on the window alone, so finding them in the tooltip shows that it takes
    // the palette of the window its control is in.
    QPalette themed = window->palette();
    themed.setColor(QPalette::Window, QColor(10, 60, 30));
    themed.setColor(QPalette::WindowText, QColor(240, 250, 240));
    window->setPalette(themed);
    enter(a);
    EXPECT_EQ(shownLabel()->text(), "Alfa");
    auto* content = controller().panel()->findChild<TooltipContent*>();
    EXPECT_EQ(content->palette().color(QPalette::Window), QColor(10, 60, 30));
    EXPECT_EQ(shownLabel()->palette().color(QPalette::WindowText), QColor(240, 250, 240));
    setLocalizedLookup({});
    // The text is looked up when the tooltip is shown, so it takes a new showing to pick up the
    // change.
    leave(a);
    enter(a);
    EXPECT_EQ(shownLabel()->text(), "Alpha") << "looked up again at every show";
}

TEST_F(Tooltip, EmptyContentShowsNothing) {
    instantHelp(a, std::string());
    enter(a);
    EXPECT_FALSE(controller().isShowing());
}

TEST_F(Tooltip, TheFadersCarryTheirHelp) {
    // No help is attached here: the fader brings its own, and setMaster changes the text that the
    // next showing uses.
    auto* fader = new TrackFaderView(window.get());
    fader->setGeometry(20, 100, 120, 14);
    fader->show();
    enter(fader);
    ASSERT_TRUE(controller().isShowing());
    EXPECT_EQ(shownLabel()->text(), "Track volume. Drag to adjust (Shift for fine steps); Alt+click or double-click for 0 dB.");
    EXPECT_EQ(controller().panel()->findChild<TooltipContent*>()->badgeView(), nullptr);
    fader->setMaster(true);
    leave(fader);
    enter(fader);
    EXPECT_EQ(shownLabel()->text(), "Master volume. Drag to adjust (Shift for fine steps); Alt+click or double-click for 0 dB.");
    EXPECT_TRUE(fader->toolTip().isEmpty()) << "no delayed desktop tooltip on top";
}

}  // namespace

namespace {
TEST_F(Tooltip, LooksRight) {
    instantHelp(a, std::string("Export the movie"), HelpShortcut::commandReturn());
    enter(a);
    auto* content = controller().panel()->findChild<TooltipContent*>();
    QImage image(content->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(128, 128, 128));
    // DrawChildren without DrawWindowBackground leaves the grey fill wherever the content paints
    // nothing. That is why the corner pixel can prove the rounding, and the pixel near the middle
    // of the top edge the panel.
    content->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    image.save("/tmp/orvik-instant-tooltip.png");
    if (QGuiApplication::platformName() == "xcb") {  // under Xvfb: the panel on the real screen
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        a->screen()->grabWindow(0, 0, 0, 700, 400).save("/tmp/orvik-instant-tooltip-screen.png");
    }
    // The badge sits right of the label, both inside the rounded panel.
    EXPECT_GE(content->badgeView()->x(), content->labelView()->x() + content->labelView()->width() + 6);
    EXPECT_LE(content->badgeView()->geometry().right(), content->width() - 8);
    EXPECT_EQ(image.pixelColor(0, 0), QColor(128, 128, 128)) << "rounded corners";
    EXPECT_NE(image.pixelColor(content->width() / 2, 2), QColor(128, 128, 128));
}
// The shortcut badge is drawn in the secondary ink, yet reads on its chip in every palette: the
// forest theme's and a dark desktop's inks at 60 % read at under 4:1.
TEST(TooltipContentLook, TheShortcutBadgeReadsOnItsChip) {
    mediatest::app();
    struct Colours {
        const char* name;
        QColor window, text;
    };
    const Colours palettes[] = {{"forest", QColor(243, 240, 232), QColor(25, 34, 29)},
                                {"a light desktop", QColor(239, 239, 239), QColor(0, 0, 0)},
                                {"a dark desktop", QColor(45, 45, 48), QColor(220, 220, 220)}};
    for (const Colours& colours : palettes) {
        SCOPED_TRACE(colours.name);
        QPalette palette;
        palette.setColor(QPalette::Window, colours.window);
        palette.setColor(QPalette::WindowText, colours.text);
        TooltipContent content("Export the timeline", QString("Ctrl+E"), palette);
        QImage image(content.size(), QImage::Format_RGB32);
        image.fill(colours.window);
        content.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QRect badge = content.badgeView()->geometry();
        // The chip is the badge's commonest colour, its ink the farthest from it.
        std::map<QRgb, int> counts;
        // The text covers less of the badge than the chip does, so the colour counted most often
        // is the chip's.
        for (int y = badge.top(); y <= badge.bottom(); ++y)
            for (int x = badge.left(); x <= badge.right(); ++x) ++counts[image.pixel(x, y)];
        const QColor chip(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                              return a.second < b.second;
                          })->first);
        // 1 is the lowest contrast ratio there is, that of a colour with itself. Smoothed letter
        // edges blend ink and chip and score lower than solid ink, so the maximum measures the
        // ink.
        double best = 1;
        for (int y = badge.top(); y <= badge.bottom(); ++y)
            for (int x = badge.left(); x <= badge.right(); ++x)
                best = std::max(best, InkContrast::ratio(QColor(image.pixel(x, y)), chip));
        // 4.5:1 is the WCAG minimum for text of normal size.
        EXPECT_GE(best, 4.5) << "on " << chip.name().toStdString();
    }
}
}  // namespace
