// Every kind of popup opened as a person opens it, by a real click through the X server under
// openbox, on a short screen: the transition picker, the typeface popup, the subtitle font
// picker and a toolbar popover, each with its control low on the screen, in its lower right
// corner and at its right edge. Each popup opens wholly on the screen and leaves its control
// free (above it where there is no room below). The screen is grabbed with each popup open into
// TAVLEN_SHOTS, when set. Runs in the entry tavlen_editor_tests.popups_window_manager, which
// starts the X server at 1600×1000.
#include "Tavlen/editor/toolbar/ToolbarPopover.h"
#include "Tavlen/editor/transitions/TransitionPickerButton.h"
#include "Tavlen/editor/widgets/FontPickerField.h"
#include "Tavlen/editor/widgets/TextFontPicker.h"
#include "Tavlen/media/text/TextFontCatalog.h"
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/tests/XdoTool.h"
#include "Tavlen/tests/editor/QtTestApp.h"

#include <cstdlib>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace tavlen::testing {
namespace {

// One kind of popup: puts its control into `window`, names the button a person presses and
// tells the popup's window once it is open.
struct Kind {
    const char* name;
    std::function<QWidget*(QWidget* window)> control;
    std::function<QWidget*(QWidget* control)> popup;
    std::function<QWidget*(QWidget* control)> button = [](QWidget* control) { return control; };
};

EditClip clipAt(double start, double length) {
    EditClip c;
    c.sourceURL = "file:///media/missing.mov";
    c.timelineStart = start;
    c.sourceDuration = length;
    return c;
}

std::vector<Kind> kinds() {
    return {
        {"transition picker",
         [](QWidget* window) -> QWidget* {
             return new TransitionPickerButton({[] { return ClipTransition::none; }, [](ClipTransition) {}},
                                               clipAt(0, 4), clipAt(4, 4), [](ClipTransition) { return true; },
                                               window);
         },
         [](QWidget* control) -> QWidget* { return static_cast<TransitionPickerButton*>(control)->popup(); }},
        {"typeface popup",
         [](QWidget* window) -> QWidget* { return new TextFontPicker(TextFontCatalogStore::shared(), window); },
         [](QWidget* control) -> QWidget* {
             auto* picker = static_cast<TextFontPicker*>(control);
             return picker->isPresented() ? picker->popup() : nullptr;
         },
         [](QWidget* control) -> QWidget* { return static_cast<TextFontPicker*>(control)->button(); }},
        {"subtitle font picker",
         [](QWidget* window) -> QWidget* { return new FontPickerField(FontCatalogStore::shared(), window); },
         [](QWidget* control) -> QWidget* {
             FontBrowser* browser = static_cast<FontPickerField*>(control)->browser();
             return browser ? browser->window() : nullptr;
         },
         [](QWidget* control) -> QWidget* { return static_cast<FontPickerField*>(control)->button(); }},
        {"toolbar popover",
         [](QWidget* window) -> QWidget* {
             auto* anchor = new QPushButton(QStringLiteral("Projects"), window);
             QObject::connect(anchor, &QPushButton::clicked, anchor, [anchor] {
                 auto* popover = new ToolbarPopover(anchor);
                 popover->setObjectName(QStringLiteral("popoverUnderTest"));
                 popover->setAttribute(Qt::WA_DeleteOnClose);
                 auto* content = new QVBoxLayout(popover->body());
                 auto* filler = new QWidget(popover->body());
                 filler->setFixedSize(336, 240);
                 content->addWidget(filler);
                 popover->present();
             });
             return anchor;
         },
         [](QWidget* control) -> QWidget* {
             auto* popover = control->window()->findChild<ToolbarPopover*>(QStringLiteral("popoverUnderTest"));
             return popover && popover->isVisible() ? popover : nullptr;
         }},
    };
}

// Where the control's window goes: its top-left corner, in parts of the screen's free room.
struct Spot {
    const char* name;
    double x, y;
};

std::string fileName(std::string text) {
    for (char& c : text)
        if (c == ' ') c = '-';
    return text;
}

// Waits until `popup` stays where the X server put it (its frame the same across two looks);
// `shown` is then that frame.
bool settlesOnScreen(const QPointer<QWidget>& popup, QRect& shown) {
    return turnEventsUntil(
        [&] {
            if (!popup || !popup->isVisible()) return false;
            const QRect now = popup->frameGeometry();
            const bool settled = now == shown;
            shown = now;
            turnEvents(100);
            return settled;
        },
        15000);
}

TEST(PopupsOnX, EveryPopupOpensWhollyOnItsScreenBesideItsControl) {
    app();
    if (!QGuiApplication::platformName().startsWith(QStringLiteral("xcb"))) {
        // CI runs it only in its window-manager entry, where an X server without it is a fault.
        if (std::getenv("CI")) FAIL() << "no X server: tavlen_editor_tests.popups_window_manager starts one";
        GTEST_SKIP() << "runs on an X server: tavlen_editor_tests.popups_window_manager";
    }
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A short screen: below a control in its lower half there is no room for the taller popups.
    ASSERT_LE(screen.height(), 1000);
    const QString shots = qEnvironmentVariable("TAVLEN_SHOTS");
    const Spot spots[] = {{"low", 0.35, 0.62}, {"lower right corner", 1.0, 1.0}, {"right edge, high", 1.0, 0.1}};
    for (const Kind& kind : kinds()) {
        for (const Spot& spot : spots) {
            SCOPED_TRACE(std::string(kind.name) + ", " + spot.name);
            auto window = std::make_unique<QWidget>();
            window->setWindowTitle(QString::fromLatin1(kind.name));
            auto* layout = new QVBoxLayout(window.get());
            QWidget* control = kind.control(window.get());
            layout->addWidget(control);
            window->resize(std::max(window->sizeHint().width(), 200), window->sizeHint().height());
            // The window manager's frame takes some room too; the corner spots keep clear of it.
            const int room = 60;
            window->move(screen.left() + int(spot.x * (screen.width() - window->width() - room)),
                         screen.top() + int(spot.y * (screen.height() - window->height() - room)));
            window->show();
            ASSERT_TRUE(turnEventsUntil(
                [&] { return window->windowHandle() && window->windowHandle()->isExposed() && control->isVisible(); },
                15000));
            // The window manager maps and places the window; its place settles after that.
            QRect placed;
            ASSERT_TRUE(turnEventsUntil(
                [&] {
                    const QRect now(control->mapToGlobal(QPoint(0, 0)), control->size());
                    const bool settled = now == placed;
                    placed = now;
                    turnEvents(100);
                    return settled;
                },
                15000));
            // Drawn once on the screen before the press.
            for (int i = 0; i < 10; ++i) turnEvents(30);
            QWidget* button = kind.button(control);
            const QRect anchor(button->mapToGlobal(QPoint(0, 0)), button->size());
            const QPoint press = anchor.center();
            xdotool({"mousemove", QString::number(press.x()), QString::number(press.y()), "click", "1"});
            QPointer<QWidget> popup;
            ASSERT_TRUE(turnEventsUntil([&] { return (popup = kind.popup(control)) && popup->isVisible(); }, 15000));
            // The popup is on the screen once the server has it where it asked.
            QRect shown;
            ASSERT_TRUE(settlesOnScreen(popup, shown));
            if (!shots.isEmpty())
                QProcess::execute(QStringLiteral("import"),
                                  {"-window", "root",
                                   shots + "/popup-" + QString::fromStdString(fileName(std::string(kind.name) + "-" +
                                                                                       spot.name)) +
                                       ".png"});
            EXPECT_TRUE(screen.contains(shown)) << "popup " << shown.x() << "," << shown.y() << " "
                                                << shown.width() << "×" << shown.height() << " on "
                                                << screen.width() << "×" << screen.height();
            EXPECT_FALSE(shown.intersects(anchor)) << "the popup covers its control at " << anchor.y();
            xdotool({"key", "Escape"});
            turnEventsUntil([&] { return !popup || !popup->isVisible(); }, 10000);
            if (popup && popup->isVisible()) popup->hide();
            window.reset();
            turnEvents(50);
        }
    }
}

// The panel's edge and its arrow as the X server shows them, over a window of the panel's own
// ground, where only the edge tells the panel from what lies under it: the top edge runs along
// the panel and the arrow's sides stand over the control.
TEST(PopupsOnX, AToolbarPopoverShowsItsEdgeAndArrowOnTheScreen) {
    app();
    if (!QGuiApplication::platformName().startsWith(QStringLiteral("xcb"))) {
        if (std::getenv("CI")) FAIL() << "no X server: tavlen_editor_tests.popups_window_manager starts one";
        GTEST_SKIP() << "runs on an X server: tavlen_editor_tests.popups_window_manager";
    }
    auto window = std::make_unique<QWidget>();
    QPalette ground = window->palette();
    const QColor base = ground.color(QPalette::Base);
    ground.setColor(QPalette::Window, base);
    ground.setColor(QPalette::Button, base);
    window->setPalette(ground);
    window->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(window.get());
    auto* anchor = new QPushButton(QStringLiteral("Tasks"), window.get());
    anchor->setFlat(true);
    layout->addWidget(anchor);
    layout->addStretch();
    window->resize(600, 400);
    window->move(200, 150);
    window->show();
    ASSERT_TRUE(turnEventsUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 15000));
    for (int i = 0; i < 10; ++i) turnEvents(30);
    auto* popover = new ToolbarPopover(anchor);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    auto* content = new QVBoxLayout(popover->body());
    auto* filler = new QWidget(popover->body());
    filler->setFixedSize(300, 160);
    content->addWidget(filler);
    popover->present();
    QPointer<ToolbarPopover> shown(popover);
    QRect placed;
    ASSERT_TRUE(settlesOnScreen(QPointer<QWidget>(popover), placed));
    ASSERT_FALSE(shown->isAbove());
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QPoint origin = shown->mapToGlobal(QPoint(0, 0));
    const int arrowX = anchor->mapToGlobal(anchor->rect().center()).x();
    // Darker than the ground by what a person sees as a line.
    const auto inked = [&](int x, int y) { return qGray(base.rgb()) - qGray(screen.pixel(x, y)) >= 18; };
    const int edgeY = origin.y() + ToolbarPopover::kArrowHeight;
    int edge = 0;
    for (int x = origin.x() + 30; x < origin.x() + 130; ++x) edge += inked(x, edgeY) ? 1 : 0;
    EXPECT_GE(edge, 90) << "the panel's top edge, row " << edgeY;
    // Two rows above the panel the arrow is some 13 px wide: a line on each side of its middle.
    const int row = edgeY - 2;
    bool left = false, right = false;
    for (int dx = 2; dx <= 9; ++dx) {
        left = left || inked(arrowX - dx, row);
        right = right || inked(arrowX + dx, row);
    }
    EXPECT_TRUE(left && right) << "the arrow's sides at row " << row << " around x " << arrowX;
    const QString shots = qEnvironmentVariable("TAVLEN_SHOTS");
    if (!shots.isEmpty()) screen.save(shots + "/popup-toolbar-popover-edge.png");
    shown->close();
    window.reset();
    turnEvents(50);
}

}  // namespace
}  // namespace tavlen::testing
