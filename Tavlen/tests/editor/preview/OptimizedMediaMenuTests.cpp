// The preview's media menu: its label and check mark follow the mode, choosing an item switches
// every open project and is remembered, the busy mark shows pending work and the warning and
// its section name the files that could not be optimized. Each state is grabbed to
// $TAVLEN_SHOTS (else /tmp/orvik-media-menu-shots).
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/preview/OptimizedMediaMenu.h"
#include "Tavlen/editor/shell/VideoEditView.h"
#include "Tavlen/editor/preview/PreviewColumnView.h"
#include "Tavlen/editor/preview/TransportBar.h"
#include "Tavlen/editor/workspace/OptimizedMediaCoordinator.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/media/optimized/DecodeSpeed.h"
#include "Tavlen/media/optimized/OptimizedMediaStore.h"
#include "Tavlen/tests/editor/OptimizedMediaTestSupport.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/editor/ShotSupport.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "core/media/FileURL.h"
#include "model/project/Localized.h"
#include "Tavlen/tests/media/PrivateMediaCache.h"

#include <QAction>
#include <QBoxLayout>
#include <QMainWindow>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace tavlen;
using namespace tavlen::testing;

namespace {

namespace Store = OptimizedMediaStore;
using Coordinator = OptimizedMediaCoordinator;
using Failure = OptimizedMediaTranscoder::Failure;

std::vector<QString> itemTexts(const QMenu& menu) {
    std::vector<QString> texts;
    for (QAction* a : menu.actions()) texts.push_back(a->isSeparator() ? QStringLiteral("—") : a->text());
    return texts;
}

// The item drawn with the check mark; every other mode item is plain text (no box, no icon).
QString checkedItem(const QMenu& menu) {
    // Stays empty when no entry has an icon; if several had one, the last would be returned.
    QString marked;
    for (QAction* a : menu.actions()) {
        // Separators and disabled entries are not modes to choose from.
        if (a->isSeparator() || !a->isEnabled()) continue;
        EXPECT_FALSE(a->isCheckable()) << a->text().toStdString() << " draws a check box";
        if (!a->icon().isNull()) marked = a->text();
    }
    return marked;
}

// Renders the widget itself rather than the screen, so an open popup does not appear in the
// window's picture and needs one of its own.
void shoot(QWidget& w, const std::string& name) {
    w.grab().save(QString::fromStdString((shotFolder("orvik-media-menu-shots") / name).string()));
}

// The menu open under its button, grabbed with the window under it.
void shootOpenMenu(QMainWindow& window, OptimizedMediaMenu& menu, const std::string& name) {
    // Armed before the menu opens, because showMenu() returns only once the popup has closed. The
    // timer fires inside the menu's own event loop, and its close() is what lets showMenu()
    // return. The references it captures are still valid then, as this function has not yet left.
    QTimer::singleShot(300, &menu, [&] {
        QMenu& popup = menu.menu();
        shoot(popup, name + "-items.png");
        shoot(window, name + "-window.png");
        popup.close();
    });
    menu.button().showMenu();
}

// Settings are isolated before the application and any project exist. Being declared first in a
// test, the fixture is destroyed last, after the menus and projects. Its destructor waits for the
// remaining work before it leaves the test mode, and the temporary folder, being a member, goes
// only after that.
struct MenuFixture {
    MenuFixture() {
        isolateUserSettings();
        ensureApplication();
        enterOptimizedMediaTest(tmp.path() / "cache");
    }
    ~MenuFixture() {
        proxyDrained();
        leaveOptimizedMediaTest();
    }
    TempFolder tmp;
};

EditClip longGop(const fs::path& file, double at) { return longGopClip(file, at, 10); }

TimelineState timelineOf(std::vector<EditClip> clips) {
    TimelineState s;
    s.mainClips = SharedList<EditClip>(std::move(clips));
    return s;
}

// The first entry with exactly this text, or nullptr if there is none. The text has to be the one
// shown in the current interface language.
QAction* item(const QMenu& menu, const QString& text) {
    for (QAction* a : menu.actions())
        if (a->text() == text) return a;
    return nullptr;
}

}  // namespace

TEST(OptimizedMediaMenu, LabelAndCheckFollowTheModeAndAChoiceSwitchesEveryProject) {
    MenuFixture f;
    VideoEditProject first, second;
    // Bound to the first project's coordinator only, so a change seen in the second project has
    // travelled between coordinators.
    OptimizedMediaMenu menu(first.optimizedMedia());
    EXPECT_EQ(menu.button().text(), "Optimized");
    EXPECT_FALSE(menu.button().icon().isNull()) << "the bolt";
    EXPECT_EQ(itemTexts(menu.menu()), (std::vector<QString>{"Optimized media", "Original files"}));
    EXPECT_EQ(checkedItem(menu.menu()), "Optimized media");
    EXPECT_TRUE(menu.busyMark().isHidden());
    EXPECT_TRUE(menu.warning().isHidden());

    item(menu.menu(), "Original files")->trigger();
    EXPECT_EQ(first.optimizedMedia().mode(), Coordinator::Mode::original);
    EXPECT_EQ(second.optimizedMedia().mode(), Coordinator::Mode::original);
    EXPECT_EQ(userSettings().value(Coordinator::previewModeKey).toString(), "original");
    // The button uses the singular while the entry is plural, so item() has to be given "Original
    // files".
    EXPECT_EQ(menu.button().text(), "Original file");
    EXPECT_EQ(checkedItem(menu.menu()), "Original files");
    // Remembered for projects opened later.
    VideoEditProject later;
    EXPECT_EQ(later.optimizedMedia().mode(), Coordinator::Mode::original);

    // The item of the mode in force changes nothing, but is stored again.
    const std::uint64_t generation = first.rebuildGeneration();
    item(menu.menu(), "Original files")->trigger();
    // An unchanged generation shows that choosing the current mode again does not rebuild the
    // preview.
    EXPECT_EQ(first.rebuildGeneration(), generation);
    item(menu.menu(), "Optimized media")->trigger();
    EXPECT_EQ(menu.button().text(), "Optimized");
    EXPECT_GT(first.rebuildGeneration(), generation) << "a changed mode rebuilds the preview";
    // This project was opened in original mode and follows the switch back as well.
    EXPECT_EQ(later.optimizedMedia().mode(), Coordinator::Mode::optimized);

    // Only the exact stored word chooses the original files.
    userSettings().setValue(Coordinator::previewModeKey, "ORIGINAL");
    VideoEditProject mixedCase;
    EXPECT_EQ(mixedCase.optimizedMedia().mode(), Coordinator::Mode::optimized);
}

// The interface language changes while the editor is open (the window's locale changes with
// it): the button and the items follow at once, back to English too.
TEST(OptimizedMediaMenu, TheLabelFollowsTheInterfaceLanguageBothWays) {
    MenuFixture f;
    VideoEditProject project;
    QWidget window;
    // The window owns the menu and is declared after the project, so the menu is gone before the
    // coordinator it refers to.
    auto* menu = new OptimizedMediaMenu(project.optimizedMedia(), &window);
    // Translates a single word and hands every other text back in English.
    setLocalizedLookup([](std::string_view english) {
        return english == "Optimized" ? std::string("Optimizado") : std::string(english);
    });
    // The child menu inherits the window's locale and is told of the change. The lookup has to be
    // in place by then, since the label is fetched anew at that moment.
    window.setLocale(QLocale(QLocale::Spanish));
    EXPECT_EQ(menu->button().text(), "Optimizado");
    // The lookup is shared by the whole process; emptying it brings back English here and for
    // later tests.
    setLocalizedLookup({});
    window.setLocale(QLocale(QLocale::English));
    EXPECT_EQ(menu->button().text(), "Optimized");
}

TEST(OptimizedMediaMenu, BusyWhileWorkWaitsAndFailedFilesAreNamedOnce) {
    MenuFixture f;
    // Shared between the test and the thread that loads sources. They are declared before the
    // coordinator whose backend captures them by reference.
    std::atomic<bool> entered{false}, release{false};
    auto backend = Coordinator::Backend::standard();
    // The replaced loader parks the work until the test releases it, so the busy state can be
    // checked without racing against it. Afterwards every file fails for want of a video track.
    backend.loadSource = [&](const fs::path&) {
        entered = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return OptimizedMediaTranscoder::Result<OptimizedMediaTranscoder::Source>(Failure{Failure::Kind::noVideoTrack, {}});
    };
    VideoEditProject project;
    Coordinator coordinator(backend, nullptr);
    coordinator.setProject(&project);
    OptimizedMediaMenu menu(coordinator);
    // Three different files but only two file names, which is what puts the listing of names to
    // the test.
    const TimelineState state = timelineOf({longGop(f.tmp / "a/holiday.mp4", 0), longGop(f.tmp / "b/holiday.mp4", 25),
                                            longGop(f.tmp / "c/beach.mp4", 50)});
    project.setState(state);
    coordinator.noteInUse(state, 0);
    // Once the loader has been entered, the work cannot finish before release is set, so the
    // checks that follow see a steady state.
    ASSERT_TRUE(waitUntil([&] { return entered.load(); }));
    EXPECT_GE(coordinator.pendingCount(), 1);
    EXPECT_FALSE(menu.busyMark().isHidden());
    // Nothing has failed yet, so there is neither a warning nor a section below the two modes.
    EXPECT_TRUE(menu.warning().isHidden());
    EXPECT_EQ(itemTexts(menu.menu()).size(), 2u);

    // Stays true, so loads of the remaining files pass straight through.
    release = true;
    ASSERT_TRUE(waitUntil([&] { return !coordinator.isWorking(); }));
    EXPECT_TRUE(menu.busyMark().isHidden());
    EXPECT_FALSE(menu.warning().isHidden());
    // Three failures give six entries: two modes, a separator, the section's title and two names,
    // with holiday.mp4 listed once for both folders.
    EXPECT_EQ(itemTexts(menu.menu()),
              (std::vector<QString>{"Optimized media", "Original files", "—",
                                    "Not optimized (the preview uses the original file)", "holiday.mp4", "beach.mp4"}));
    EXPECT_FALSE(item(menu.menu(), "holiday.mp4")->isCheckable());
    // A reset forgets the failures, which takes the warning and its section away again.
    coordinator.reset();
    EXPECT_TRUE(menu.warning().isHidden());
    EXPECT_EQ(itemTexts(menu.menu()).size(), 2u);
}

// The editor with the menu beside the aspect menu, while chunks are made, after a file failed,
// with the menu open, and in original mode.
TEST(OptimizedMediaMenu, ShotsOfTheEditorWithTheMenu) {
    MenuFixture f;
    // 300 frames between keyframes at 30 frames a second puts them up to 10 s apart in this 25 s
    // film.
    const fs::path source = mediatest::cachedMedia(
        "chunk-scrub-source.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=25", "-c:v", "libx264",
                                   "-preset", "ultrafast", "-g", "300", "-pix_fmt", "yuv420p"});
    fs::create_directories(f.tmp / "damaged");
    // Plain text under a movie's name fails to open as video and so brings up the warning. The
    // stream is a temporary, so the file is written and closed by the end of this statement.
    std::ofstream(f.tmp / "damaged" / "holiday.mp4") << "not a movie";
    VideoEditProject project;
    QMainWindow window;
    EditorServices services;
    auto* view = new VideoEditView(project, EditorHost::mainWindow, nullptr, services);
    window.setCentralWidget(view);
    window.resize(1280, 800);
    window.show();
    const TimelineState state = timelineOf({longGop(source, 0), longGop(f.tmp / "damaged" / "holiday.mp4", 25)});
    project.document().assignWhileLoading(state);
    TransportBar& transport = view->previewColumn()->transportBar();
    auto* menu = transport.findChild<OptimizedMediaMenu*>();
    ASSERT_NE(menu, nullptr) << "the media menu sits in the transport bar";
    // The cast relies on the bar being laid out by a box layout, where a higher index means
    // further along the row.
    auto* row = static_cast<QBoxLayout*>(transport.layout());
    EXPECT_GT(row->indexOf(menu), row->indexOf(&transport.ratioMenuButton()));

    project.optimizedMedia().noteInUse(state, 0);
    ASSERT_TRUE(waitUntil([&] { return !menu->busyMark().isHidden(); }));
    shoot(window, "media-menu-1-preparing.png");
    // Both conditions are needed: the damaged file can fail while the good one is still being
    // worked on, and the picture is meant to show the finished state.
    ASSERT_TRUE(waitLong([&] { return !menu->warning().isHidden() && !project.optimizedMedia().isWorking(); }));
    shoot(window, "media-menu-2-not-optimized.png");
    shootOpenMenu(window, *menu, "media-menu-3-open");
    item(menu->menu(), "Original files")->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(menu->button().text(), "Original file");
    shoot(window, "media-menu-4-original.png");
    shootOpenMenu(window, *menu, "media-menu-5-original-open");
    project.optimizedMedia().reset();
    window.hide();
}
