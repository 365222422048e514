// What the application's windows show a person: pages not built yet say so, the preview's help
// and inline editor follow the interface language, and the Settings window opens where a
// desktop user looks for it.
#include "Tavlen/app/interface/AppLanguage.h"
#include "Tavlen/app/windows/MainWindowView.h"
#include "Tavlen/app/settings/SettingsWindowView.h"
#include "Tavlen/editor/canvas/TextInlineEditor.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/preview/PreviewColumnView.h"
#include "Tavlen/editor/preview/PreviewView.h"
#include "Tavlen/editor/shell/VideoEditView.h"
#include "Tavlen/editor/workspace/MainWindowState.h"
#include "Tavlen/media/tooltips/InstantTooltipController.h"
#include "Tavlen/media/tooltips/TooltipContent.h"
#include "Tavlen/tests/app/AppTestSupport.h"
#include "Tavlen/tests/XdoTool.h"
#include "Tavlen/tools/batch/BatchConvertView.h"
#include "Tavlen/tools/burnin/BurnInView.h"
#include "Tavlen/tools/compress/CompressView.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

class WindowLook : public ::testing::Test {
protected:
    void SetUp() override {
        isolateSettings();
        AppLanguageStore::shared().setLanguage(AppLanguage::system);
        MainWindowState::shared().setSection(ToolSection::videoEdit);
    }
    void TearDown() override {
        AppLanguageStore::shared().setLanguage(AppLanguage::system);
        MainWindowState::shared().setSection(ToolSection::videoEdit);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// The one-line note of the page the window shows.
std::string noteOf(QWidget* page, const char* name) {
    for (QLabel* label : page->findChildren<QLabel*>(name))
        if (label->isVisible()) return label->text().toStdString();
    return {};
}

EditClip clipOf(double start, double length) {
    EditClip c;
    c.sourceURL = "file:///media/a.mov";
    c.sourceDuration = length;
    c.timelineStart = start;
    return c;
}

}  // namespace

TEST_F(WindowLook, PagesNotBuiltYetSaySoInTheInterfaceLanguage) {
    MainWindowView main;
    main.show();
    auto* stack = main.findChild<QStackedWidget*>("toolStack");
    ASSERT_NE(stack, nullptr);
    SettingsWindowView settings;
    settings.show();
    auto* detail = settings.findChild<QStackedWidget*>();
    ASSERT_NE(detail, nullptr);

    struct Language {
        AppLanguage language;
        const char* settings;
        const char* clearFinished;
        const char* convert;
        const char* editingStyles;
    };
    const Language languages[] = {
        {AppLanguage::system, "The Pellam account is not available yet.", "Clear Finished", "Convert", "Editing styles"},
        {AppLanguage::spanish, "La cuenta de Pellam aún no está disponible.", "Borrar terminados", "Convertir",
         "Estilos de edición"},
        {AppLanguage::simplifiedChinese, "Pellam 账户尚不可用。", "清除已完成", "转换", "剪辑风格"},
    };
    for (const Language& l : languages) {
        AppLanguageStore::shared().setLanguage(l.language);
        MainWindowState::shared().setSection(ToolSection::burnIn);
        // The Burn In tool is built: it shows in place of a note, in the language.
        EXPECT_EQ(stack->currentWidget(), static_cast<QWidget*>(main.burnInView()));
        EXPECT_TRUE(noteOf(stack->currentWidget(), "toolNote").empty());
        auto* burnInClear = main.burnInView()->findChild<QPushButton*>("clearFinished");
        ASSERT_NE(burnInClear, nullptr);
        EXPECT_EQ(burnInClear->text().toStdString(), l.clearFinished);
        // The batch-convert tool is built: it shows instead of the note, in the language.
        MainWindowState::shared().setSection(ToolSection::batchConvert);
        EXPECT_EQ(stack->currentWidget(), main.batchConvertView());
        EXPECT_TRUE(noteOf(stack->currentWidget(), "toolNote").empty());
        auto* convert = main.batchConvertView()->findChild<QPushButton*>("batchConvert");
        ASSERT_NE(convert, nullptr);
        EXPECT_EQ(convert->text().toStdString(), l.convert);
        // The compress tool is built: it follows the language too.
        MainWindowState::shared().setSection(ToolSection::compress);
        EXPECT_EQ(stack->currentWidget(), main.compressView());
        auto* clear = main.compressView()->findChild<QPushButton*>("clearFinished");
        ASSERT_NE(clear, nullptr);
        EXPECT_EQ(clear->text().toStdString(), l.clearFinished);
        // Without the launch's account, the Pellam page says it is not there yet.
        settings.row(SettingsCategory::pellam)->click();
        EXPECT_EQ(noteOf(detail->currentWidget(), "pellam-unavailable"), std::string(l.settings));
        // The Connect AI page is built: its sections show instead of the note.
        settings.row(SettingsCategory::ai)->click();
        EXPECT_TRUE(noteOf(detail->currentWidget(), "settingsNote").empty());
        EXPECT_NE(detail->currentWidget()->findChild<QWidget*>("settings-ai-connect"), nullptr);
        // The editing page is built: the user's editing styles show instead of the note, in the language.
        settings.row(SettingsCategory::editing)->click();
        EXPECT_TRUE(noteOf(detail->currentWidget(), "settingsNote").empty());
        auto* styles = detail->currentWidget()->findChild<QLabel*>("ai-recipes-header");
        ASSERT_NE(styles, nullptr);
        EXPECT_EQ(styles->text().toStdString(), l.editingStyles);
    }
    settings.row(SettingsCategory::general)->click();
    EXPECT_TRUE(noteOf(detail->currentWidget(), "settingsNote").empty()) << "General has its own content";
    MainWindowState::shared().setSection(ToolSection::videoEdit);
    EXPECT_TRUE(noteOf(stack->currentWidget(), "toolNote").empty());
}

TEST_F(WindowLook, ThePreviewsHelpAndInlineEditorSpeakTheInterfaceLanguage) {
    AppLanguageStore::shared().setLanguage(AppLanguage::spanish);
    VideoEditProject project;
    project.setMagnetEnabled(false);
    TimelineState s;
    s.mainClips = {clipOf(0, 4)};
    EditLane lane;
    lane.clips = {clipOf(0, 4)};
    s.overlayTracks = {lane};
    TextOverlay hello;
    hello.text = "Hello";
    hello.timelineStart = 0;
    hello.duration = 4;
    hello.centerY = 0.85;
    s.textOverlays = {hello};
    project.setState(s);
    MainWindowView main;
    auto* editor = new VideoEditView(project, EditorHost::mainWindow, &project.clock(), {}, main.editorPlace());
    main.editorPlace()->layout()->addWidget(editor);
    main.show();
    ASSERT_TRUE(waitUntil([&] { return editor->previewColumn()->previewView().isVisible(); }));
    QCoreApplication::processEvents();

    // The stacked clips' help, over the selected clip's frame.
    PreviewView& preview = editor->previewColumn()->previewView();
    project.selectClips({project.state().overlayTracks[0].clips[0].id});
    preview.repaint();
    QTest::mouseMove(&preview, preview.rect().center());
    InstantTooltipController& tooltips = InstantTooltipController::shared();
    ASSERT_TRUE(tooltips.isShowing());
    auto* content = tooltips.panel()->findChild<TooltipContent*>();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->labelView()->text().toStdString(),
              "Vuelve a hacer clic manteniendo pulsada la tecla Alt para seleccionar el clip de debajo");
    tooltips.hide();

    // The text editor's button and its help; the badge names the key.
    project.setTextEditingRequest(project.state().textOverlays[0].id);
    TextInlineEditor* textEditor = main.findChild<TextInlineEditor*>();
    ASSERT_NE(textEditor, nullptr);
    EXPECT_EQ(textEditor->doneButton()->text().toStdString(), "Listo");
    EXPECT_EQ(helpLine(*textEditor->doneButton()).toStdString(), "Terminar de editar este texto");
    EXPECT_EQ(helpBadge(*textEditor->doneButton()), "Return");
    textEditor->finish();
}

TEST_F(WindowLook, TheSettingsWindowOpensOverTheMainWindowThenWhereItWasLeft) {
    QSettings(QSettings::IniFormat, QSettings::UserScope, "Tavlen", "Orvik").remove("settingsWindowPosition");
    MainWindowView main;
    main.setMinimumSize(0, 0);
    main.resize(300, 200);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect room = screen->availableGeometry();
    main.move(room.right() - 320, room.bottom() - 220);
    main.show();
    ASSERT_TRUE(waitUntil([&] { return main.isVisible(); }));

    QPointer<SettingsWindowView> holder;
    SettingsWindowView* window = SettingsWindowView::present(holder, &main);
    ASSERT_TRUE(window && window->isVisible());
    // Centred on the main window as far as the screen allows, all of it on the screen.
    QRect expected(QPoint(), window->size());
    expected.moveCenter(main.frameGeometry().center());
    expected.moveLeft(std::clamp(expected.left(), room.left(), std::max(room.left(), room.right() - expected.width())));
    expected.moveTop(std::clamp(expected.top(), room.top(), std::max(room.top(), room.bottom() - expected.height())));
    EXPECT_EQ(window->pos(), expected.topLeft());
    EXPECT_NE(window->pos(), room.topLeft()) << "not jammed into the corner";

    EXPECT_EQ(SettingsWindowView::present(holder, &main), window) << "one Settings window";
    const QPoint moved = room.topLeft() + QPoint(17, 23);
    window->move(moved);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(holder.isNull()) << "closing ends the window";
    SettingsWindowView* again = SettingsWindowView::present(holder, &main);
    EXPECT_EQ(again->pos(), moved) << "a new window opens where the last one was";
    again->close();
}

// Where the X server has a window's picture, as xwininfo reads it: nothing when it is not mapped.
std::optional<QPoint> placeOnX(const QWidget& window) {
    QProcess info;
    info.start("xwininfo", {"-id", QString::number(window.winId())});
    if (!info.waitForFinished(10000)) return std::nullopt;
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    if (!text.contains("IsViewable")) return std::nullopt;
    const auto number = [&](const char* label) {
        return QRegularExpression(QString(label) + R"(:\s+(-?\d+))").match(text).captured(1).toInt();
    };
    return QPoint(number("Absolute upper-left X"), number("Absolute upper-left Y"));
}

// The main window, dragged by its title bar and closed with Alt+F4 as a person does it, comes back
// where it was left however it is opened again, also a second time.
TEST_F(WindowLook, TheMainWindowComesBackWhereItWasLeft) {
    if (QGuiApplication::platformName() != "xcb") {
        if (std::getenv("CI")) FAIL() << "no X server: tavlen_app_tests.keys_window_manager starts one";
        GTEST_SKIP() << "runs on an X server: tavlen_app_tests.keys_window_manager";
    }
    struct Way {
        const char* name;
        std::function<void()> open;
    };
    const std::vector<Way> ways{
        {"opened (menu, a project handed over, a second launch)", [] { MainWindowView::open(); }},
        {"the window-opening action", [] { MainWindowAccess::openWindowAction()(); }},
    };
    MainWindowView main;
    main.setMinimumSize(0, 0);
    main.resize(500, 360);
    main.show();
    ASSERT_TRUE(turnEventsUntil([&] { return placeOnX(main).has_value(); }, 20000));
    int drags = 0;
    for (const Way& way : ways) {
        for (int round = 0; round < 2; ++round) {
            const QPoint before = *placeOnX(main);
            // A drag of the title bar, 9 pixels above the window's content, down and to the right,
            // then back up and to the left.
            const QPoint by = (drags++ % 2 == 0 ? 1 : -1) * QPoint(120, 80);
            const QPoint grip = before + QPoint(150, -9);
            xdotool({"mousemove", QString::number(grip.x()), QString::number(grip.y())});
            xdotool({"mousedown", "1"});
            for (int step = 1; step <= 8; ++step) {
                const QPoint at = grip + by * step / 8;
                xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
                turnEventsUntil([] { return false; }, 40);
            }
            xdotool({"mouseup", "1"});
            const QPoint left = before + by;
            ASSERT_TRUE(turnEventsUntil([&] { return placeOnX(main) == left; }, 10000))
                << way.name << ": the drag did not move the window";
            // The move reaches the window (the window manager tells it when the drag ends).
            ASSERT_TRUE(turnEventsUntil([&] { return main.geometry().topLeft() == left; }, 10000)) << way.name;
            xdotool({"windowactivate", "--sync", QString::number(main.winId())});
            ASSERT_TRUE(turnEventsUntil([&] { return QApplication::activeWindow() == &main; }, 10000)) << way.name;
            // On a loaded machine the window manager may take the key before its focus has
            // caught up, as a person's first press can miss; a person presses again.
            bool closed = false;
            for (int press = 0; press < 3 && !closed; ++press) {
                xdotool({"key", "alt+F4"});
                closed = turnEventsUntil([&] { return !main.isVisible() && !placeOnX(main); }, 10000);
            }
            ASSERT_TRUE(closed) << way.name;
            way.open();
            ASSERT_TRUE(turnEventsUntil([&] { return placeOnX(main).has_value(); }, 10000)) << way.name;
            turnEventsUntil([] { return false; }, 300);
            EXPECT_EQ(placeOnX(main), left) << way.name << ", round " << round + 1;
        }
    }
}

// Escape closes Settings as it closes a dialog, also from one of its buttons.
TEST_F(WindowLook, EscapeClosesTheSettingsWindow) {
    QPointer<SettingsWindowView> holder;
    SettingsWindowView* window = SettingsWindowView::present(holder, nullptr);
    ASSERT_TRUE(window && window->isVisible());
    QPushButton* general = window->row(SettingsCategory::general);
    ASSERT_TRUE(general);
    general->setFocus();
    QTest::keyClick(general, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(holder.isNull()) << "closing ends the window";
}
