// The themes on a dark desktop, as a person reads them on the screen: Qt's desktop theme hands
// the application a dark colour scheme (a KDE session's Breeze Dark, read from its kdeglobals
// before the first window), and the main window with its editor, library column and subtitle
// list is grabbed from the X server with ImageMagick's import. Every icon-only control and every
// text is measured, ink against ground, at a fresh start in Classic and after switching theme
// both ways while the window is open.
#include "Tavlen/app/interface/AppThemeModifier.h"
#include "Tavlen/app/windows/MainWindowView.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/shell/VideoEditView.h"
#include "Tavlen/editor/toolbar/VideoEditWorkbenchToolbar.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/editor/workspace/MainWindowState.h"
#include "Tavlen/subtitles/SubtitlePanels.h"
#include "Tavlen/tests/app/AppTestSupport.h"
#include "Tavlen/tests/editor/ShotSupport.h"
#include "Tavlen/tests/editor/widgets/InkOnGround.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace tavlen;
using namespace tavlen::testing;

namespace {

// Breeze Dark as a KDE session writes it to kdeglobals (the groups Qt's desktop theme reads).
constexpr const char* kBreezeDark = R"([General]
ColorScheme=BreezeDark

[Colors:Button]
BackgroundAlternate=30,87,116
BackgroundNormal=49,54,59
ForegroundInactive=161,169,177
ForegroundLink=29,153,243
ForegroundNormal=252,252,252
ForegroundVisited=155,89,182

[Colors:Selection]
BackgroundAlternate=30,87,116
BackgroundNormal=61,174,233
ForegroundInactive=161,169,177
ForegroundNormal=252,252,252

[Colors:Tooltip]
BackgroundAlternate=42,46,50
BackgroundNormal=49,54,59
ForegroundInactive=161,169,177
ForegroundNormal=252,252,252

[Colors:View]
BackgroundAlternate=49,54,59
BackgroundNormal=35,38,41
ForegroundInactive=161,169,177
ForegroundLink=29,153,243
ForegroundNormal=252,252,252
ForegroundVisited=155,89,182

[Colors:Window]
BackgroundAlternate=77,77,77
BackgroundNormal=49,54,59
ForegroundInactive=161,169,177
ForegroundNormal=252,252,252

[Icons]
Theme=breeze-dark
)";

// Makes the application as a dark KDE session starts it: Qt's KDE desktop theme, reading the
// scheme from the session's configuration folders. False when the application was made before
// (another case of this process) or cannot take a desktop theme (the offscreen platform).
bool startOnDarkDesktop() {
    static const bool dark = [] {
        if (QCoreApplication::instance()) return false;
        static TempFolder desktop;
        std::ofstream(desktop.path() / "kdeglobals") << kBreezeDark;
        ::setenv("XDG_CONFIG_DIRS", desktop.path().c_str(), 1);
        ::setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
        ::setenv("KDE_SESSION_VERSION", "5", 1);
        ::setenv("QT_QPA_PLATFORMTHEME", "kde", 1);
        isolateSettings();
        return QApplication::palette().color(QPalette::Window).lightness() < 100;
    }();
    return dark;
}

// The screen as the X server shows it, taken by ImageMagick's import.
QImage screenPicture(const fs::path& file) {
    const char* display = std::getenv("DISPLAY");
    const mediatest::ToolResult grab =
        mediatest::runTool({"import", "-display", display ? display : ":0", "-window", "root", file.string()}, true);
    EXPECT_EQ(grab.exitCode, 0) << grab.out;
    return QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_RGB32);
}

// One thing a person reads: a control or a text, where it lies on the screen.
struct Reading {
    std::string what;
    QRect onScreen;
    double least;  // the contrast it needs
};

std::string describe(const QWidget& w) {
    std::string name = w.metaObject()->className();
    if (!w.objectName().isEmpty()) name += " " + w.objectName().toStdString();
    if (const auto* label = qobject_cast<const QLabel*>(&w)) name += " \"" + label->text().left(40).toStdString() + "\"";
    if (const auto* button = qobject_cast<const QAbstractButton*>(&w)) {
        if (!button->text().isEmpty()) name += " \"" + button->text().left(40).toStdString() + "\"";
        if (!button->accessibleName().isEmpty()) name += " [" + button->accessibleName().toStdString() + "]";
    }
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(&w)) name += " \"" + edit->toPlainText().left(40).toStdString() + "\"";
    if (const auto* edit = qobject_cast<const QLineEdit*>(&w)) name += " \"" + edit->text().left(40).toStdString() + "\"";
    return name;
}

bool shownWhole(const QWidget& w) {
    if (!w.isVisible() || w.width() < 6 || w.height() < 6) return false;
    // Not scrolled out of sight or covered by its window's edge.
    const QRect inWindow(w.mapTo(w.window(), QPoint(0, 0)), w.size());
    return w.window()->rect().contains(inWindow) && !w.visibleRegion().isEmpty();
}

// What the window shows to be read: icon-only controls, labels, fields and text views.
std::vector<Reading> readings(QWidget& window) {
    std::vector<Reading> out;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!shownWhole(*w)) continue;
        const QRect screen(w->mapToGlobal(QPoint(0, 0)), w->size());
        // The inside of the control: its frame and focus ring are not what is read.
        const QRect inside = screen.adjusted(2, 2, -2, -2);
        if (w->inherits("tavlen::LibraryCard")) {
            // A library card's name, drawn under its 16:9 picture.
            const int picture = w->width() * 9 / 16;
            out.push_back({describe(*w) + " " + w->accessibleName().toStdString(),
                           QRect(screen.x(), screen.y() + picture + 1, screen.width(), screen.height() - picture - 1),
                           AppThemes::kTextContrast});
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            // A switch that is on draws its symbol in the theme's tint (teal in Classic) over a
            // faint fill of it: a symbol, held to the contrast of lines.
            if (button->text().isEmpty() && !button->icon().isNull())
                out.push_back({describe(*w), inside,
                               button->isCheckable() && button->isChecked() ? AppThemes::kLineContrast : AppThemes::kTextContrast});
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            if (!label->text().trimmed().isEmpty() && label->pixmap().isNull())
                out.push_back({describe(*w), inside, AppThemes::kTextContrast});
        } else if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
            if (!edit->toPlainText().isEmpty()) {
                const QRect text(edit->viewport()->mapToGlobal(QPoint(0, 0)), edit->viewport()->size());
                out.push_back({describe(*w), text.adjusted(1, 1, -1, -1), AppThemes::kTextContrast});
            }
        } else if (auto* field = qobject_cast<QLineEdit*>(w)) {
            if (!field->text().isEmpty()) out.push_back({describe(*w), inside, AppThemes::kTextContrast});
        }
    }
    return out;
}

class DarkDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!startOnDarkDesktop()) {
            if (QGuiApplication::platformName() == QLatin1String("offscreen") || !QCoreApplication::instance() ||
                qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen"))
                GTEST_SKIP() << "needs an X server, where Qt takes a desktop theme: run as tavlen_app_tests.dark_desktop";
            FAIL() << "Qt's desktop theme gave no dark palette: "
                   << QApplication::palette().color(QPalette::Window).name().toStdString();
        }
        ORVIK_REQUIRE_TOOL("import");
        // The application's palette follows the theme, as the application's start makes it.
        followAppThemeInEveryWindow();
        MainWindowState::shared().setSection(ToolSection::videoEdit);
    }
    void TearDown() override {
        window.reset();
        project.reset();
        AppThemeStore::shared().setThemeValue(AppTheme::forest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The main window with a project's editor: a clip, two subtitle lines in the list, the
    // library column open.
    void openWindow() {
        project = std::make_unique<VideoEditProject>();
        project->setMagnetEnabled(false);
        makeMedia({"-f", "lavfi", "-i", "testsrc2=s=320x180:r=24:d=4", "-f", "lavfi", "-i", "sine=d=4", "-c:v", "libx264",
                   "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", (media.path() / "clip.mp4").string()});
        TimelineState s;
        EditClip clip;
        clip.sourceURL = "file://" + (media.path() / "clip.mp4").string();
        clip.sourceDuration = 4;
        s.mainClips = {clip};
        std::vector<SubtitleCue> cues;
        for (int i = 0; i < 2; ++i) {
            SubtitleCue cue;
            cue.index = i + 1;
            cue.start = i * 1.5;
            cue.end = i * 1.5 + 1.2;
            cue.text = i == 0 ? "Good morning" : "A second line\nin two lines";
            cues.push_back(cue);
        }
        s.subtitle = SubtitleDocumentModel(cues);
        project->setState(s);
        project->setShowsSubtitleList(true);
        window = std::make_unique<MainWindowView>();
        EditorServices services;
        services.makeSubtitlePanel = SubtitlePanels::listPanelMaker();
        editor = new VideoEditView(*project, EditorHost::mainWindow, &project->clock(), services, window->editorPlace());
        window->editorPlace()->layout()->setContentsMargins(0, 0, 0, 0);
        window->editorPlace()->layout()->addWidget(editor);
        window->setEditorToolbar(editor->workbenchToolbar());
        editor->setShowsLibraryColumn(true);
        window->setGeometry(QRect(QPoint(0, 0), QSize(1280, 800)));
        window->show();
        window->raise();
        window->activateWindow();
        ASSERT_TRUE(waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    }

    // Every reading of the window on the screen that falls short, one line each; the picture is
    // kept as `name`.
    std::string shortfalls(const char* name) {
        settledPicture(*window);
        const fs::path file = appShots() / name;
        const QImage screen = screenPicture(file);
        std::ostringstream out;
        int measured = 0;
        for (const Reading& r : readings(*window)) {
            const QRect area = r.onScreen.intersected(screen.rect());
            if (area.isEmpty()) continue;
            ++measured;
            const QColor ground = mostCommonColour(screen, area);
            const double contrast = strongestInk(screen, area, ground);
            if (contrast < r.least)
                out << r.what << ": " << contrast << ":1 on " << ground.name().toStdString() << " at (" << area.x() << ","
                    << area.y() << ")\n";
        }
        EXPECT_GT(measured, 20) << "the window shows its controls";
        return out.str();
    }

    TempFolder media;
    std::unique_ptr<VideoEditProject> project;
    std::unique_ptr<MainWindowView> window;
    VideoEditView* editor = nullptr;
};

}  // namespace

// A fresh start in each theme: Classic takes the desktop's dark palette, Forest keeps its own
// light one; the small grey texts (counts, times, the cue numbers and arrows, card names and
// hints) read on their drawn pixels in both.
TEST_F(DarkDesktop, AFreshStartDrawsEveryIconAndTextReadable) {
    for (const AppTheme theme : {AppTheme::classic, AppTheme::forest}) {
        const std::string name(AppThemes::rawValue(theme));
        SCOPED_TRACE(name);
        AppThemeStore::shared().setThemeValue(theme);
        openWindow();
        EXPECT_EQ(shortfalls(("dark-desktop-" + name + ".png").c_str()), "");
        window.reset();
        project.reset();
    }
}

TEST_F(DarkDesktop, SwitchingThemeWhileOpenLeavesEveryTextReadable) {
    for (const auto& [first, then] : {std::pair{AppTheme::forest, AppTheme::classic}, std::pair{AppTheme::classic, AppTheme::forest}}) {
        const std::string name = std::string(AppThemes::rawValue(first)) + "-to-" + std::string(AppThemes::rawValue(then));
        SCOPED_TRACE(name);
        AppThemeStore::shared().setThemeValue(first);
        openWindow();
        settledPicture(*window);
        AppThemeStore::shared().setThemeValue(then);
        EXPECT_EQ(shortfalls(("dark-desktop-" + name + ".png").c_str()), "");
        window.reset();
        project.reset();
    }
}
