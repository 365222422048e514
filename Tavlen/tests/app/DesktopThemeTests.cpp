// The themes on a dark and on a light desktop, as a person reads them on the screen: Qt's desktop
// theme hands the application the session's colour scheme (a KDE session's Breeze Dark or
// Breeze, read from its kdeglobals before the first window), and the main window is grabbed
// from the X server with ImageMagick's import. Every view the window shows is measured, ink
// against ground: the subtitle list (its header, lines and look row, or its empty state) or the
// inspector, the
// preview's empty start, the timeline (toolbar, track headers, ruler, clip and title blocks, or
// its empty invitation), the transport and the library column (a seam's cross dissolve its
// selected card; with one clip or none, every card dimmed and its name read as a control that is
// off); the text boxes of a title and of a cue by their edges; the Compress tool's settings (its
// encoder choice), the Burn In tool's file list, and every page of the Settings window. Every
// control that is off is measured again once it is on: off, it must read at line contrast and
// plainly fainter than on, the Add menu's "Add to Upper Track…" of an empty project too (opened
// by a real click). Each view is measured in both themes, at a
// fresh start and after switching theme both ways while the window is open, in a window of
// 1280 x 800 and one that fills a 1920 x 1080 screen; and a switched window's picture is compared
// with a fresh one's in the same theme, which it must match colour for colour.
#include "Tavlen/app/interface/AppThemeModifier.h"
#include "Tavlen/app/interface/SharedPaletteStyle.h"
#include "Tavlen/app/settings/SettingsWindowView.h"
#include "Tavlen/app/windows/MainWindowView.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/shell/VideoEditView.h"
#include "Tavlen/editor/toolbar/TimelineToolbar.h"
#include "Tavlen/editor/toolbar/VideoEditWorkbenchToolbar.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/editor/workspace/MainWindowState.h"
#include "Tavlen/editor/workspace/RecentProjects.h"
#include "Tavlen/subtitles/SubtitlePanels.h"
#include "Tavlen/tests/app/AppTestSupport.h"
#include "Tavlen/tests/XdoTool.h"
#include "Tavlen/tests/app/ScreenReadings.h"
#include "Tavlen/tests/cloud/ui/PageTestSupport.h"
#include "Tavlen/tests/editor/ShotSupport.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QApplication>
#include <QCursor>
#include <QLayout>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using namespace tavlen;
using namespace tavlen::testing;

namespace {

// One colour group of a KDE colour scheme, as kdeglobals holds it: its backgrounds and inks.
struct SchemeGroup {
    const char* name;
    const char* background;
    const char* alternate;
    const char* ink;
    const char* inactiveInk;
    const char* link;  // with the visited link's ink; none for the groups that have no links
    const char* visited;
};

// A session's kdeglobals (the groups Qt's desktop theme reads) for a scheme of these groups.
std::string kdeglobals(const char* scheme, const char* icons, std::initializer_list<SchemeGroup> groups) {
    std::ostringstream out;
    out << "[General]\nColorScheme=" << scheme << "\n";
    for (const SchemeGroup& g : groups) {
        out << "\n[Colors:" << g.name << "]\nBackgroundAlternate=" << g.alternate << "\nBackgroundNormal=" << g.background
            << "\nForegroundInactive=" << g.inactiveInk << "\n";
        if (g.link) out << "ForegroundLink=" << g.link << "\n";
        out << "ForegroundNormal=" << g.ink << "\n";
        if (g.visited) out << "ForegroundVisited=" << g.visited << "\n";
    }
    out << "\n[Icons]\nTheme=" << icons << "\n";
    return out.str();
}

// Breeze Dark and Breeze, as a KDE session writes them.
const std::string kBreezeDark = kdeglobals(
    "BreezeDark", "breeze-dark",
    {{"Button", "49,54,59", "30,87,116", "252,252,252", "161,169,177", "29,153,243", "155,89,182"},
     {"Selection", "61,174,233", "30,87,116", "252,252,252", "161,169,177", nullptr, nullptr},
     {"Tooltip", "49,54,59", "42,46,50", "252,252,252", "161,169,177", nullptr, nullptr},
     {"View", "35,38,41", "49,54,59", "252,252,252", "161,169,177", "29,153,243", "155,89,182"},
     {"Window", "49,54,59", "77,77,77", "252,252,252", "161,169,177", nullptr, nullptr}});
const std::string kBreeze = kdeglobals(
    "BreezeLight", "breeze",
    {{"Button", "252,252,252", "189,195,199", "35,38,41", "112,125,138", "41,128,185", "127,140,141"},
     {"Selection", "61,174,233", "29,153,243", "255,255,255", "112,125,138", nullptr, nullptr},
     {"Tooltip", "247,247,247", "239,240,241", "35,38,41", "112,125,138", nullptr, nullptr},
     {"View", "255,255,255", "239,240,241", "35,38,41", "112,125,138", "41,128,185", "127,140,141"},
     {"Window", "239,240,241", "189,195,199", "35,38,41", "112,125,138", nullptr, nullptr}});

enum class Desktop { dark, light };

const char* nameOf(Desktop desktop) { return desktop == Desktop::dark ? "dark" : "light"; }

// Makes the application as a KDE session with `scheme` starts it: Qt's KDE desktop theme, reading
// the scheme from the session's configuration folders, and the application's own style. Answers
// which desktop the application has: the first call in a process decides, and an application
// made before (another case of this process), or one that cannot take a desktop theme (the
// offscreen platform), has neither.
std::optional<Desktop> startOnDesktop(Desktop wanted) {
    static const std::optional<Desktop> started = [wanted]() -> std::optional<Desktop> {
        if (QCoreApplication::instance()) return std::nullopt;
        static TempFolder desktop;
        std::ofstream(desktop.path() / "kdeglobals") << (wanted == Desktop::dark ? kBreezeDark : kBreeze);
        ::setenv("XDG_CONFIG_DIRS", desktop.path().c_str(), 1);
        ::setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
        ::setenv("KDE_SESSION_VERSION", "5", 1);
        ::setenv("QT_QPA_PLATFORMTHEME", "kde", 1);
        isolateSettings();
        QApplication::setStyle(new SharedPaletteStyle);
        // The scheme's own window colour, which no style has by itself.
        const QColor window = QApplication::palette().color(QPalette::Window);
        if (window != (wanted == Desktop::dark ? QColor(49, 54, 59) : QColor(239, 240, 241))) return std::nullopt;
        return wanted;
    }();
    return started;
}

// What the window holds: a project with two clips, a title and eight subtitle lines beside its
// subtitle list, or with one clip beside the inspector with the title selected (its colour wells
// showing the title's white, its text box); or an empty untitled one (the preview's start with a recent project, the
// timeline's invitation, the subtitle list's empty state); or the Compress tool. Or the window
// is the Settings window, on its first category.
enum class Content { filled, inspector, empty, compress, burnIn, settings };

const char* nameOf(Content content) {
    switch (content) {
    case Content::filled: return "filled";
    case Content::inspector: return "inspector";
    case Content::compress: return "compress";
    case Content::burnIn: return "burnin";
    case Content::settings: return "settings";
    case Content::empty: break;
    }
    return "empty";
}

constexpr Content kContents[] = {Content::filled, Content::inspector, Content::empty, Content::compress, Content::burnIn,
                                 Content::settings};

// The views each content shows, every one of which must be measured.
const std::map<Content, std::vector<std::string>> kViews = {
    {Content::filled,
     {"subtitle list header", "subtitle lines", "subtitle look row", "timeline toolbar", "track headers", "ruler", "clip blocks",
      "title blocks", "transport", "window toolbar"}},
    {Content::inspector, {"inspector", "track headers", "ruler", "clip blocks", "title blocks", "transition cards, dimmed"}},
    {Content::empty, {"subtitle list, empty", "preview, empty", "timeline, empty", "window toolbar", "transition cards, dimmed"}},
    {Content::compress, {"compress settings"}},
    {Content::burnIn, {"burn-in file list", "burn-in preview", "burn-in style"}},
    {Content::settings, {"settings sidebar"}},
};

// The window sizes people use: a small laptop's and a full-HD screen filled.
const std::pair<const char*, QSize> kSizes[] = {{"1280x800", QSize(1280, 800)}, {"1920x1080", QSize()}};

class DesktopThemes : public ::testing::Test {
protected:
    void startOn(Desktop desktop) {
        desktop_ = desktop;
        const std::optional<Desktop> started = startOnDesktop(desktop);
        if (started != desktop) {
            if (QGuiApplication::platformName() == QLatin1String("offscreen") || !QCoreApplication::instance() ||
                qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen") || started)
                GTEST_SKIP() << "needs an X server of its own, where Qt takes a desktop theme: run as tavlen_app_tests."
                             << nameOf(desktop) << "_desktop";
            FAIL() << "Qt's desktop theme gave no " << nameOf(desktop)
                   << " palette: " << QApplication::palette().color(QPalette::Window).name().toStdString();
        }
        ORVIK_REQUIRE_TOOL("import");
        // The application's palette follows the theme, as the application's start makes it.
        followAppThemeInEveryWindow();
        MainWindowState::shared().setSection(ToolSection::videoEdit);
        // Off every window: no control is drawn hovered in one picture and not in the next.
        QCursor::setPos(-2000, -2000);
    }
    void TearDown() override {
        closeWindow();
        AppThemeStore::shared().setThemeValue(AppTheme::forest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void closeWindow() {
        settings.reset();
        window.reset();
        project.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The window measured: the Settings window when it is open, else the main window.
    QWidget& shown() { return settings ? static_cast<QWidget&>(*settings) : static_cast<QWidget&>(*window); }

    void openWindow(Content content, QSize size) {
        if (content == Content::settings) {
            // A window of its own size, wherever the window manager puts it.
            // Over an account without a key: its page offers the key's field and the link to
            // the page that makes one.
            if (!pellam) {
                pellam = std::make_unique<pagetest::PageRig>();
                pellam->make();
            }
            settings = std::make_unique<SettingsWindowView>(nullptr, AISettingsStores{},
                                                            PellamSettingsStores{pellam->account.get(), &pellam->spend});
            settings->select(page_);
            // In one place each time, so a switched window's picture lies over a fresh one's.
            settings->move(60, 60);
            settings->show();
            settings->raise();
            settings->activateWindow();
            ASSERT_TRUE(waitUntil([&] { return settings->windowHandle() && settings->windowHandle()->isExposed(); }));
            return;
        }
        MainWindowState::shared().setSection(content == Content::compress ? ToolSection::compress
                                             : content == Content::burnIn ? ToolSection::burnIn
                                                                          : ToolSection::videoEdit);
        project = std::make_unique<VideoEditProject>();
        project->setMagnetEnabled(false);
        if (content == Content::empty) {
            // The start shows the projects opened before.
            // Written once, so its date is the same in every picture.
            const fs::path recent = media.path() / "Holiday.orvik";
            if (!fs::exists(recent)) std::ofstream(recent) << "{}";
            RecentProjects::shared().note(recent);
        } else {
            // A name of round letters: no stem of its small type covers a whole pixel.
            if (!fs::exists(media.path() / "cocoa.mp4"))
                makeMedia({"-f", "lavfi", "-i", "testsrc2=s=320x180:r=24:d=4", "-f", "lavfi", "-i", "sine=d=4", "-c:v",
                           "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", (media.path() / "cocoa.mp4").string()});
            TimelineState s;
            EditClip clip;
            clip.sourceURL = "file://" + (media.path() / "cocoa.mp4").string();
            clip.sourceDuration = 4;
            // Two clips with a cross dissolve between them: the library's transitions show
            // it as their selected card. Beside the inspector a project of one clip: no seam,
            // every transition card dimmed.
            EditClip second = clip;
            second.id = platform::Uuid::random();
            second.timelineStart = 4;
            clip.transitionAfter = ClipTransition::crossFade;
            s.mainClips = {clip, second};
            if (content == Content::inspector) {
                clip.transitionAfter = ClipTransition::none;
                s.mainClips = {clip};
            }
            TextOverlay title;
            title.text = "Opening title";
            title.timelineStart = 1;
            title.duration = 2.5;
            title.row = 0;
            s.textOverlays = {title};
            std::vector<SubtitleCue> cues;
            for (int i = 0; i < 8; ++i) {
                SubtitleCue cue;
                cue.index = i + 1;
                cue.start = i * 0.5;
                cue.end = i * 0.5 + 0.4;
                cue.text = i == 1 ? "A second line\nin two lines" : "Good morning";
                cues.push_back(cue);
            }
            s.subtitle = SubtitleDocumentModel(cues);
            project->setState(s);
            if (content == Content::inspector) project->selectTextOverlays({title.id});
        }
        project->setShowsSubtitleList(content != Content::inspector);
        window = std::make_unique<MainWindowView>();
        EditorServices services;
        services.makeSubtitlePanel = SubtitlePanels::listPanelMaker();
        editor = new VideoEditView(*project, EditorHost::mainWindow, &project->clock(), services, window->editorPlace());
        window->editorPlace()->layout()->setContentsMargins(0, 0, 0, 0);
        window->editorPlace()->layout()->addWidget(editor);
        window->setEditorToolbar(editor->workbenchToolbar());
        editor->setShowsLibraryColumn(true);
        if (size.isValid()) {
            window->setGeometry(QRect(QPoint(0, 0), size));
            window->show();
        } else {
            window->showMaximized();
        }
        window->raise();
        window->activateWindow();
        ASSERT_TRUE(waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    }

    // Every reading of the window on the screen that falls short, one line each, and every view
    // of `content` that showed nothing to measure; the picture is kept as `name`.
    std::string shortfalls(Content content, const std::string& name) {
        return shortfalls(content, settledScreen(name));
    }
    // The screen once the window has settled, kept as `name`.
    QImage settledScreen(const std::string& name) {
        settledPicture(shown());
        return screenPicture(appShots() / (name + ".png"));
    }
    std::string shortfalls(Content content, const QImage& screen) {
        std::vector<Reading> readings = widgetReadings(shown());
        // The Burn In page is read for its file list, its preview's controls, its style (the
        // position grid, the typeface field, the preset's buttons) and for its controls that are off.
        if (content == Content::burnIn)
            std::erase_if(readings, [](const Reading& r) {
                return r.view != "burn-in file list" && r.view != "burn-in style" && r.view != "burn-in preview" && !(r.widget && !r.widget->isEnabled());
            });
        if (auto* timeline = shown().findChild<VideoEditTimelineView*>(); timeline && timeline->isVisible()) {
            const std::vector<Reading> painted = timelineReadings(*timeline);
            readings.insert(readings.end(), painted.begin(), painted.end());
        }
        std::ostringstream out;
        std::set<std::string> seen;
        for (const Measured& m : measured(screen, readings)) {
            seen.insert(m.reading.view);
            if (m.contrast < m.reading.least)
                out << m.reading.view << ": " << m.reading.what << ": " << m.contrast << ":1 on " << m.ground.name().toStdString()
                    << " at (" << m.area.x() << "," << m.area.y() << ")\n";
        }
        for (const std::string& view : kViews.at(content))
            if (!seen.count(view)) out << view << ": nothing measured\n";
        return out.str();
    }

    std::string shotName(Content content, const char* size, const std::string& start) const {
        std::string page;
        if (content == Content::settings) page = "-" + std::string(SettingsCategories::rawValue(page_));
        return std::string(nameOf(desktop_)) + "-desktop-" + nameOf(content) + page + "-" + size + "-" + start;
    }

    // The pages a content shows, one after the other: every category of the Settings window.
    static std::vector<SettingsCategory> pagesOf(Content content) {
        if (content != Content::settings) return {SettingsCategory::general};
        return {std::begin(SettingsCategories::all), std::end(SettingsCategories::all)};
    }

    // Every control of the window that is off, as the screen shows it and as it shows once it is
    // on again: off, it reads at line contrast (checked with the rest) and plainly fainter than on.
    std::string offShortfalls(const QImage& screen, const std::string& name) {
        std::vector<Reading> off;
        std::vector<QWidget*> roots;
        for (const Reading& r : widgetReadings(shown()))
            if (r.widget && !r.widget->isEnabled()) {
                off.push_back(r);
                // The outermost widget that is off of its own accord turns the reading on.
                auto* root = const_cast<QWidget*>(r.widget);
                while (root->parentWidget() && !root->parentWidget()->isEnabled()) root = root->parentWidget();
                if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
            }
        if (off.empty()) return {};
        const std::vector<Measured> asOff = measured(screen, off);
        for (QWidget* w : roots) w->setEnabled(true);
        const std::vector<Measured> asOn = measured(settledScreen(name + "-on"), off);
        for (QWidget* w : roots) w->setEnabled(false);
        settledPicture(shown());
        std::ostringstream out;
        for (std::size_t i = 0; i < asOff.size() && i < asOn.size(); ++i)
            if (asOff[i].contrast * kFainterWhenOff > asOn[i].contrast)
                out << asOff[i].reading.view << ": " << asOff[i].reading.what << " off: " << asOff[i].contrast
                    << ":1, on: " << asOn[i].contrast << ":1 at (" << asOff[i].area.x() << "," << asOff[i].area.y() << ")\n";
        return out.str();
    }

    // The timeline's Add menu of an empty project, opened by a real click: "Add to Upper
    // Track…" is off there (no clip to lie over), and must look it beside "Add Media…".
    std::string addMenuShortfalls(const std::string& name) {
        auto* toolbar = shown().findChild<TimelineToolbar*>();
        if (!toolbar) return "no timeline toolbar\n";
        QToolButton* button = toolbar->addMenuButton();
        QMenu* menu = toolbar->addMenu();
        QAction* upper = menu->findChild<QAction*>("addToUpperTrack");
        QAction* media = menu->actions().value(0);
        if (!upper || !media) return "the Add menu has no Add Media… and Add to Upper Track…\n";
        auto row = [&](QAction* a) {
            const QRect r = menu->actionGeometry(a);
            return Reading{"add menu", a->text().toStdString(), QRect(menu->mapToGlobal(r.topLeft()), r.size()).adjusted(2, 2, -2, -2)};
        };
        // The click opens the menu in a loop of its own: it is read, then closed, from there.
        std::string out;
        std::vector<Measured> rows;
        bool read = false;
        QTimer watch;
        watch.setInterval(50);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (read || !menu->isVisible()) return;
            read = true;
            watch.stop();
            if (upper->isEnabled()) out += "Add to Upper Track… is on in an empty project\n";
            rows = measured(settledScreen(name + "-add-menu"), {row(media), row(upper)});
            menu->close();
        });
        watch.start();
        const QPoint at = button->mapToGlobal(button->rect().center());
        xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
        const bool opened = waitUntil([&] { return read && !menu->isVisible(); });
        menu->close();
        // Off every window again, as the pictures that follow need it.
        QCursor::setPos(-2000, -2000);
        settledPicture(shown());
        if (!opened) return "the Add menu did not open\n";
        if (rows.size() != 2) return out + "the menu's rows lie off the screen\n";
        std::ostringstream o;
        if (rows[0].contrast < AppThemes::kTextContrast) o << "Add Media… reads " << rows[0].contrast << ":1\n";
        if (rows[1].contrast < AppThemes::kLineContrast) o << "Add to Upper Track… reads " << rows[1].contrast << ":1\n";
        if (rows[1].contrast * kFainterWhenOff > rows[0].contrast)
            o << "Add to Upper Track… (off) " << rows[1].contrast << ":1 is not fainter than Add Media… " << rows[0].contrast
              << ":1\n";
        return out + o.str();
    }

    // A fresh start in each theme: Classic takes the desktop's palette, Forest keeps its own
    // light one.
    void expectFreshStartsRead() {
        for (const Content content : kContents)
            for (const SettingsCategory page : pagesOf(content))
                for (const auto& [sizeName, size] : kSizes)
                    for (const AppTheme theme : {AppTheme::classic, AppTheme::forest}) {
                        // The Settings window has one size.
                        if (content == Content::settings && !size.isValid()) continue;
                        page_ = page;
                        const std::string name = shotName(content, sizeName, std::string(AppThemes::rawValue(theme)));
                        SCOPED_TRACE(name);
                        AppThemeStore::shared().setThemeValue(theme);
                        openWindow(content, size);
                        const QImage screen = settledScreen(name);
                        EXPECT_EQ(shortfalls(content, screen), "");
                        EXPECT_EQ(offShortfalls(screen, name), "");
                        if (content == Content::empty) {
                            EXPECT_EQ(addMenuShortfalls(name), "");
                        }
                        closeWindow();
                    }
    }

    // Where the switched window's picture differs from a fresh one's in the same theme (the
    // window open now): each widget under differing pixels (the innermost), with how many and
    // one fresh and one switched colour. A switch leaves every colour as a fresh start draws it.
    std::string changesFromFresh(const QImage& fresh, const QImage& switched) {
        QWidget& w = shown();
        const QRect frame = QRect(w.mapToGlobal(QPoint(0, 0)), w.size()).intersected(fresh.rect()).intersected(switched.rect());
        struct Change {
            int pixels = 0;
            QPoint at;
            QColor fresh, switched;
        };
        std::map<std::string, Change> changes;
        for (int y = frame.top(); y <= frame.bottom(); ++y)
            for (int x = frame.left(); x <= frame.right(); ++x) {
                const QRgb a = fresh.pixel(x, y), b = switched.pixel(x, y);
                if (std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) <= 2)
                    continue;
                QWidget* under = w.childAt(w.mapFromGlobal(QPoint(x, y)));
                if (!under) under = &w;
                Change& c = changes[viewOf(*under) + ": " + describe(*under)];
                if (c.pixels++ == 0) c = {1, QPoint(x, y), QColor(a), QColor(b)};
            }
        std::ostringstream out;
        for (const auto& [where, c] : changes)
            out << where << ": " << c.pixels << " pixels differ, as at (" << c.at.x() << "," << c.at.y() << ") fresh "
                << c.fresh.name().toStdString() << ", switched " << c.switched.name().toStdString() << "\n";
        return out.str();
    }

    // The theme switched while the window is open, each way; then the same window fresh in the
    // theme it was switched to, whose colours the switched one must have.
    void expectSwitchesRead() {
        for (const Content content : kContents)
            for (const SettingsCategory page : pagesOf(content))
            for (const auto& [sizeName, size] : kSizes)
                for (const auto& [first, then] :
                     {std::pair{AppTheme::forest, AppTheme::classic}, std::pair{AppTheme::classic, AppTheme::forest}}) {
                    if (content == Content::settings && !size.isValid()) continue;
                    page_ = page;
                    const std::string name = shotName(content, sizeName,
                                                      std::string(AppThemes::rawValue(first)) + "-to-" +
                                                          std::string(AppThemes::rawValue(then)));
                    SCOPED_TRACE(name);
                    AppThemeStore::shared().setThemeValue(first);
                    openWindow(content, size);
                    settledPicture(shown());
                    AppThemeStore::shared().setThemeValue(then);
                    const QImage switched = settledScreen(name);
                    EXPECT_EQ(shortfalls(content, switched), "");
                    EXPECT_EQ(offShortfalls(switched, name), "");
                    if (content == Content::empty) {
                        EXPECT_EQ(addMenuShortfalls(name), "");
                    }
                    closeWindow();
                    openWindow(content, size);
                    const QImage fresh = settledScreen(name + "-fresh");
                    EXPECT_EQ(changesFromFresh(fresh, switched), "");
                    closeWindow();
                }
    }

    // Forest sets its own colours: the application's palette in Forest has every role of every
    // group from Forest's colours, whatever the desktop's scheme brings (here a garish one).
    void expectForestTakesNothingFromTheDesktop() {
        AppThemeStore::shared().setThemeValue(AppTheme::forest);
        const QPalette shown = QApplication::palette();
        const QPalette own = AppThemes::palette(AppTheme::forest, QPalette(QColor(255, 0, 255)));
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            for (int role = 0; role < QPalette::NColorRoles; ++role) {
                if (role == QPalette::NoRole) continue;
                const auto r = static_cast<QPalette::ColorRole>(role);
                EXPECT_EQ(shown.color(group, r).name(QColor::HexArgb).toStdString(), own.color(group, r).name(QColor::HexArgb).toStdString())
                    << "group " << group << ", role " << role;
            }
    }

    Desktop desktop_ = Desktop::dark;
    SettingsCategory page_ = SettingsCategory::general;
    TempFolder media;
    std::unique_ptr<VideoEditProject> project;
    std::unique_ptr<MainWindowView> window;
    std::unique_ptr<SettingsWindowView> settings;
    std::unique_ptr<pagetest::PageRig> pellam;
    VideoEditView* editor = nullptr;
};

class DarkDesktop : public DesktopThemes {
protected:
    void SetUp() override { startOn(Desktop::dark); }
};

class LightDesktop : public DesktopThemes {
protected:
    void SetUp() override { startOn(Desktop::light); }
};

}  // namespace

TEST_F(DarkDesktop, AFreshStartDrawsEveryIconAndTextReadable) { expectFreshStartsRead(); }

TEST_F(DarkDesktop, SwitchingThemeWhileOpenLeavesEveryTextReadable) { expectSwitchesRead(); }

TEST_F(DarkDesktop, ForestTakesNoColourFromTheDesktop) { expectForestTakesNothingFromTheDesktop(); }

TEST_F(LightDesktop, AFreshStartDrawsEveryIconAndTextReadable) { expectFreshStartsRead(); }

TEST_F(LightDesktop, SwitchingThemeWhileOpenLeavesEveryTextReadable) { expectSwitchesRead(); }

TEST_F(LightDesktop, ForestTakesNoColourFromTheDesktop) { expectForestTakesNothingFromTheDesktop(); }
