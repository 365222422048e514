// The editor root view: what its columns show for which project, its size limits, the library
// column's stored switch, one key monitor at a time, the save when it goes away, and file drops.
// Screenshots of each step go to the temporary folder (TAVLEN_SHOTS names another folder).
#include "Tavlen/editor/workspace/RecentProjects.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/shell/MissingMediaBar.h"
#include "Tavlen/editor/shell/VideoEditProjectMenu.h"
#include "Tavlen/editor/shell/VideoEditStartScreen.h"
#include "Tavlen/editor/shell/VideoEditView.h"
#include "Tavlen/editor/preview/PreviewColumnView.h"
#include "Tavlen/editor/preview/TransportBar.h"
#include "Tavlen/editor/toolbar/RecordingControls.h"
#include "Tavlen/editor/toolbar/ScreenRecordingStatus.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/editor/toolbar/TimelineToolbar.h"
#include "Tavlen/editor/toolbar/VideoEditWorkbenchToolbar.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "model/tests/edits/EditTestSupport.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/editor/ShotSupport.h"
#include "Tavlen/tests/editor/blocks/FakeFileManager.h"
#include "platform/system/tests/JudgeRequirement.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "core/media/FileURL.h"
#include "model/tests/project/ProjectTestSupport.h"

#include <QBoxLayout>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMainWindow>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QMimeData>
#include <QSplitter>
#include <QStackedWidget>
#include <QUrl>

#include <gtest/gtest.h>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

// These tests build the editor view, alone or in a main window, over a real project, change the
// project or press the view's own buttons, and then read back widgets, settings and project state.
// ViewFixture ties the parts together: the project, the in-memory settings and the window share
// its lifetime, and the order of its members decides what outlives what. Changes that reach the
// widgets through the event queue need processEvents before a check, and imports and bus calls
// need waitUntil. The list of recent projects is shared by the whole process, so tests that empty
// it put the earlier entries back.
void shoot(QWidget* w, const char* name) {
    w->grab().save(QString::fromStdString((shotFolder("orvik-editor-shots") / name).string()));
}

// A base class is constructed before the members of the class derived from it, so the application
// exists before ViewFixture's QMainWindow; Qt allows no widget without one. Tests that do without
// the fixture declare it as their first local for the same reason.
struct ApplicationFirst {
    ApplicationFirst() { ensureApplication(); }
};

// The window comes after the project and the settings, so it is destroyed before them, and with it
// the view, which still refers to both.
struct ViewFixture : ApplicationFirst {
    TempFolder tmp;
    // Set before the project member is built, so that a lookup of XDG_DATA_HOME from then on leads
    // into the temporary folder.
    ScopedEnv data{"XDG_DATA_HOME", (tmp / "data").string()};
    std::shared_ptr<FakePanels> panels = std::make_shared<FakePanels>();
    InMemorySettingsStore settings;
    std::unique_ptr<VideoEditProject> project = std::make_unique<VideoEditProject>();
    QMainWindow window;
    // Not owning: the window deletes the view as its central widget.
    VideoEditView* view = nullptr;

    ViewFixture() {
        project->setFilePanels(panels);
        EditorServices services;
        services.settings = &settings;
        view = new VideoEditView(*project, EditorHost::mainWindow, nullptr, services);
        window.setCentralWidget(view);
        // The view makes the toolbar but the window shows it, so the view has to exist first.
        window.addToolBar(view->workbenchToolbar());
        window.resize(1280, 800);
    }
    // Hiding the window can make the view save a project that has a file. The wait then lets
    // pending work end while the project and the temporary folder are still there.
    ~ViewFixture() {
        window.hide();
        waitUntil([&] { return project->pendingWork() == 0; });
    }
    // The start screen is a page of the stacked widget that also holds the editor's stage, so its
    // parent is that stack. The cast in showingStart is unchecked and depends on this; a wrapper
    // put between the two would break it.
    QWidget* centre() const { return view->startScreen()->parentWidget(); }
    bool showingStart() const { return static_cast<QStackedWidget*>(centre())->currentWidget() == view->startScreen(); }
};

}  // namespace

TEST(VideoEditView, StartScreenGivesWayToTheEditor) {
    ViewFixture f;
    f.window.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(VideoEditView::showsStartScreen(*f.project));
    EXPECT_TRUE(f.showingStart());
    EXPECT_FALSE(f.view->missingMediaBar()->isVisible());
    shoot(&f.window, "01-start-screen.png");

    TimelineState s;
    s.mainClips = {makeClip(0, 4)};
    f.project->setState(s);
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.showingStart());
    f.project->setMissingMedia({"/media/clip.mov"});
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.view->missingMediaBar()->isVisible());
    shoot(&f.window, "02-editor.png");

    // An empty project that has a document shows the stage, never the start screen.
    f.project->setState(TimelineState{});
    f.project->setDocumentURL(f.tmp / "saved.orvik");
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.showingStart());
}

TEST(VideoEditView, ColumnsKeepTheirLimits) {
    ViewFixture f;
    EXPECT_EQ(f.view->minimumSize(), QSize(900, 580));
    // Far wider than the columns need: with both side columns at their limits, 340 + 360 = 700,
    // about 1700 of the 2400 pixels are left, well over the 1400 asked of the centre.
    f.window.resize(2400, 900);
    f.window.show();
    QCoreApplication::processEvents();
    EXPECT_LE(f.view->libraryPlace()->width(), 340);
    EXPECT_GE(f.view->libraryPlace()->width(), 196);
    EXPECT_LE(f.view->rightPlace()->width(), 360);
    EXPECT_GE(f.view->rightPlace()->width(), 252);
    EXPECT_GT(f.centre()->parentWidget()->width(), 1400) << "the preview takes the rest";
    EXPECT_DOUBLE_EQ(f.view->workbenchToolbar()->availableWidth(), f.view->width());
    EXPECT_EQ(f.view->workbenchToolbar()->projectMenu()->width(), 380);
}

TEST(VideoEditView, LibraryColumnSwitchIsStored) {
    ViewFixture f;
    EXPECT_TRUE(f.view->showsLibraryColumn()) << "shown on first launch";
    f.view->workbenchToolbar()->libraryButton()->click();
    EXPECT_FALSE(f.view->showsLibraryColumn());
    EXPECT_EQ(f.settings.boolValue(VideoEditView::kLibraryVisibleKey), false);
    EditorServices services;
    services.settings = &f.settings;
    // A second view over the same store plays the relaunch: it can know of the hidden column only
    // through the stored value. It is made with the other host kind, so the switch is shared by
    // both.
    VideoEditView again(*f.project, EditorHost::projectWindow, nullptr, services);
    EXPECT_FALSE(again.showsLibraryColumn()) << "stays hidden after a relaunch";
}

TEST(VideoEditView, TheTransportCarriesTheFrameRateMenuThatTheRecorderLocks) {
    ensureApplication();
    VideoEditProject project;
    // The view's services hold only its address, so it is declared before the view and outlives
    // it.
    ScreenRecordingStatus recorder;
    EditorServices services;
    services.workbench.recorder = &recorder;
    VideoEditView view(project, EditorHost::mainWindow, nullptr, services);
    TransportBar& transport = view.previewColumn()->transportBar();
    auto* rate = transport.findChild<ProjectFrameRateMenu*>();
    ASSERT_NE(rate, nullptr) << "the frame-rate menu sits in the transport bar";
    // indexOf gives -1 for a widget that is not directly in this row, so a frame-rate menu moved
    // into a nested layout fails the check below.
    auto* row = static_cast<QBoxLayout*>(transport.layout());
    EXPECT_EQ(row->indexOf(rate), row->indexOf(&transport.ratioMenuButton()) + 1) << "right after the aspect menu";
    EXPECT_EQ(rate->text(), "24 fps");
    // The lock has to follow the recorder within the call, since no events are run before the
    // check.
    recorder.setBusy(true);
    EXPECT_FALSE(rate->isEnabled()) << "locked while the shared recorder runs";
    recorder.setBusy(false);
    EXPECT_TRUE(rate->isEnabled());
}

TEST(VideoEditView, OneKeyMonitorAndTheDisappearSave) {
    ViewFixture f;
    f.view->appear();
    // The second call on purpose: appearing again without disappearing must not add another
    // monitor.
    f.view->appear();
    EXPECT_TRUE(f.view->hasKeyMonitor());
    int monitors = 0;
    // Matches by the class name with its namespace, and looks only at the view's direct children;
    // renaming the class or giving it another parent makes the count 0.
    for (QObject* o : f.view->children()) monitors += o->inherits("tavlen::EditorKeyMonitor") ? 1 : 0;
    EXPECT_EQ(monitors, 1);

    // An untitled project is not saved by the disappear action.
    f.project->mutate([](TimelineState& s) { s.mainClips = {makeClip(0, 2)}; });
    f.view->disappear();
    EXPECT_FALSE(f.view->hasKeyMonitor());
    EXPECT_TRUE(f.project->hasUnsavedChanges());

    const std::filesystem::path file = f.tmp / "kept.orvik";
    ASSERT_TRUE(f.project->saveAs(file));
    // Makes the project unsaved again after saveAs, so that the save seen below can only come from
    // disappear.
    f.project->mutate([](TimelineState& s) { s.mainClips = {makeClip(0, 3)}; });
    ASSERT_TRUE(f.project->hasUnsavedChanges());
    f.view->appear();
    f.view->disappear();
    EXPECT_FALSE(f.project->hasUnsavedChanges()) << "a project with a document is saved";
}

TEST(VideoEditView, DeleteCommandLeavesADraftAlone) {
    ApplicationFirst app;
    VideoEditProject project;
    bool draft = true;
    EditorServices services;
    // Reads the local variable by reference, so the same view sees the change when draft turns
    // false further down.
    services.hasSubtitleDraft = [&] { return draft; };
    VideoEditView view(project, EditorHost::mainWindow, nullptr, services);
    TimelineState s;
    s.mainClips = {makeClip(0, 4)};
    project.setState(s);
    project.selectClips({project.state().mainClips[0].id});
    // The clip is selected, so without the draft this would delete it, as the second call does.
    view.deleteCommand();
    EXPECT_EQ(project.state().mainClips.size(), 1u);
    draft = false;
    view.deleteCommand();
    EXPECT_TRUE(project.state().mainClips.empty());
}

TEST(VideoEditView, DeleteWaitsWhileASubtitleLineIsTyped) {
    ApplicationFirst app;
    VideoEditProject project;
    VideoEditView view(project, EditorHost::mainWindow, nullptr, EditorServices{});
    TimelineState s;
    s.mainClips = {makeClip(0, 4)};
    SubtitleCue cue;
    cue.end = 2;
    cue.text = "Line";
    s.subtitle = SubtitleDocumentModel(std::vector<SubtitleCue>{cue});
    project.setState(s);
    // Read back from the project's state, since the binding finds its line by this id.
    const platform::Uuid cueID = project.state().subtitle->cues[0].id;
    project.selectClips({project.state().mainClips[0].id});
    // Setting the binding opens a draft and leaves the cue in the state untouched until
    // commitSubtitleDraft.
    project.subtitleTextBinding(cueID).set("Line typed");
    view.deleteCommand();
    EXPECT_EQ(project.state().mainClips.size(), 1u) << "the field has the Delete key";
    EXPECT_EQ(project.state().subtitle->cues[0].text, "Line") << "and the draft is still only a draft";
    // Committing ends the draft, and the clip is still selected, so the same command now deletes
    // it.
    EXPECT_TRUE(project.commitSubtitleDraft());
    view.deleteCommand();
    EXPECT_TRUE(project.state().mainClips.empty());
}

TEST(VideoEditStartScreen, RecentsAndColumns) {
    ViewFixture f;
    RecentProjects& recents = RecentProjects::shared();
    // A copy of what the shared list held, to be put back once the test has filled and emptied it.
    const std::vector<std::filesystem::path> kept = recents.files();
    for (int i = 0; i < 20; ++i) {
        const std::filesystem::path file = f.tmp / ("p" + std::to_string(i) + ".orvik");
        // Leaves p3, p10 and p17 unwritten though they are noted too. Of the 20 noted, 17 exist,
        // so the 12 expected below show the limit at work and not a lack of files.
        if (i % 7 != 3) writeFile(file, "{}");
        recents.note(file);
    }
    f.view->startScreen()->loadRecents();
    EXPECT_EQ(f.view->startScreen()->recents().size(), 12u) << "at most twelve that still exist";
    EXPECT_EQ(f.view->startScreen()->recents().front().filename(), "p19.orvik");
    f.window.show();
    QCoreApplication::processEvents();
    shoot(&f.window, "03-start-screen-recents.png");
    for (const auto& file : recents.files()) recents.forget(file);
    // note puts the newest entry first, so the old list goes back from its end to its start to
    // regain its order.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) recents.note(*it);

    EXPECT_EQ(VideoEditStartScreen::columnCount(150), 1);
    EXPECT_EQ(VideoEditStartScreen::columnCount(400), 2);
    EXPECT_EQ(VideoEditStartScreen::columnCount(2000), 3);
    EXPECT_EQ(RecentProjectCard::secondLine(f.tmp / "gone" / "x.orvik"), "gone") << "no date, only the folder";

    // The card's help is the file's full path, as it is, shown at once.
    RecentProjectCard card(f.tmp / "Trip" / "Day one.orvik", {});
    auto* help = card.findChild<InstantHelpModifier*>();
    ASSERT_TRUE(help);
    EXPECT_EQ(help->label(), QString::fromStdString((f.tmp / "Trip" / "Day one.orvik").string()));
    // The help is shown by InstantHelpModifier; a Qt tool tip set as well would appear as a second
    // one.
    EXPECT_TRUE(card.toolTip().isEmpty());
}

// "Show in Folder" of a recent card and of the project menu shows the project file itself,
// selected in the file manager, not only the folder that holds it.
TEST(VideoEditStartScreen, ShowInFolderSelectsTheProjectFileInTheFileManager) {
    ORVIK_REQUIRE_TOOL("dbus-daemon");
    ViewFixture f;
    FileManagerBus bus("startScreenFileManager");
    ASSERT_TRUE(bus.start());
    // The project file is never written: the test looks only at which URL is asked for.
    const std::filesystem::path file = f.tmp / "Trip" / "Day one.orvik";
    RecentProjectCard card(file, {});
    VideoEditProjectMenu projectMenu(*f.project);
    f.project->setDocumentURL(file);
    // The action is looked up by a function when its case runs, not when the table is built.
    struct Case {
        const char* where;
        std::function<QAction*()> item;
    };
    // Made without a parent, so the test has to own and delete it.
    std::unique_ptr<QMenu> cardMenu(card.makeContextMenu(nullptr));
    const Case cases[] = {
        {"recent card", [&] { return cardMenu->findChild<QAction*>("showInFolder"); }},
        {"project menu", [&] { return projectMenu.menu()->findChild<QAction*>("showInFolder"); }},
    };
    const QStringList expected{QUrl::fromLocalFile(QString::fromStdString(file.string())).toString()};
    for (const Case& c : cases) {
        // Cleared for each case, or the URL left by the first would satisfy the wait of the second
        // before its own call arrived.
        bus.fake.shown.clear();
        QAction* item = c.item();
        ASSERT_NE(item, nullptr) << c.where;
        ASSERT_TRUE(item->isEnabled()) << c.where;
        item->trigger();
        // The call travels over the bus, so it has not arrived when trigger returns.
        EXPECT_TRUE(waitUntil([&] { return !bus.fake.shown.isEmpty(); })) << c.where;
        EXPECT_EQ(bus.fake.shown, expected) << c.where;
    }
}

// A save names the document before it notes it among the recent ones: the project menu's Open
// Recent, read again for the new name, lists the file that was just saved, first.
TEST(VideoEditProjectMenu, OpenRecentListsTheFileJustSaved) {
    ViewFixture f;
    RecentProjects& recents = RecentProjects::shared();
    const std::vector<std::filesystem::path> kept = recents.files();
    VideoEditProjectMenu menu(*f.project);
    menu.show();
    struct Case {
        const char* what;
        std::filesystem::path file;
        QStringList listed;
    };
    const Case cases[] = {
        {"first save of an untitled project", f.tmp / "First cut.orvik", {"First cut"}},
        {"save as another name", f.tmp / "Second cut.orvik", {"Second cut", "First cut"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(f.project->saveAs(c.file)) << c.what;
        QCoreApplication::processEvents();
        // processEvents leaves deferred deletes in the queue. They are sent by hand so that
        // findChild cannot return an old openRecent menu that is only waiting to be deleted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto* recent = menu.menu()->findChild<QMenu*>("openRecent");
        ASSERT_NE(recent, nullptr) << c.what;
        QStringList titles;
        for (QAction* a : recent->actions()) titles << a->text();
        // Compares only as many titles as the case lists, one and then two, so entries that were
        // in the shared list before do not matter.
        EXPECT_EQ(titles.mid(0, c.listed.size()).join(" | ").toStdString(), c.listed.join(" | ").toStdString()) << c.what;
    }
    for (const auto& file : recents.files()) recents.forget(file);
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) recents.note(*it);
}

TEST(VideoEditStartScreen, CardsFitBesideTheVerticalScrollBarAtTheColumnsMinimumWidth) {
    ViewFixture f;
    RecentProjects& recents = RecentProjects::shared();
    const std::vector<std::filesystem::path> kept = recents.files();
    for (int i = 0; i < 6; ++i) {
        const std::filesystem::path file = f.tmp / ("narrow" + std::to_string(i) + ".orvik");
        writeFile(file, "{}");
        recents.note(file);
    }
    // The preview column's narrowest, and short enough that the screen scrolls.
    VideoEditStartScreen screen(*f.project);
    screen.resize(430, 300);
    screen.show();
    QCoreApplication::processEvents();
    // A second round, for layout work that the first one may have queued, such as the narrower
    // viewport once the vertical scroll bar shows.
    QCoreApplication::processEvents();
    // The shared list is restored before the assertions, because a failed ASSERT leaves the test
    // at once. The screen has built its cards by now and keeps them.
    for (const auto& file : recents.files()) recents.forget(file);
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) recents.note(*it);

    auto* scroll = screen.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    ASSERT_TRUE(scroll->verticalScrollBar()->isVisible());
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    const QList<RecentProjectCard*> cards = screen.findChildren<RecentProjectCard*>();
    ASSERT_EQ(cards.size(), 6);
    for (RecentProjectCard* card : cards) {
        // The card's place in the viewport's own coordinates, where the visible pixels run from 0
        // to width - 1. QRect::right() is the last pixel inside: a card 200 wide at x = 10 ends at
        // 209, and in a viewport 416 wide the limit is 415.
        const QRect inViewport(card->mapTo(scroll->viewport(), QPoint(0, 0)), card->size());
        EXPECT_LE(inViewport.right(), scroll->viewport()->width() - 1) << "a card is cut off at the right";
        EXPECT_GE(inViewport.left(), 0);
    }
}

namespace {
// A file panel that answers with several files at once, as the real one does.
class SeveralFilesPanel : public FakePanels {
public:
    // One entry for each time the panel opens, taken from the front; an empty queue stands for a
    // cancelled panel.
    std::deque<std::vector<std::filesystem::path>> answers;
    std::vector<bool> allowedMultiple;
    // Notes the request and the flag before it looks for an answer, so a cancelled call is
    // recorded as well.
    std::vector<std::filesystem::path> chooseFilesToOpen(const OpenRequest& r, bool allowsMultiple) override {
        openRequests.push_back(r);
        allowedMultiple.push_back(allowsMultiple);
        if (answers.empty()) return {};
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
};
}  // namespace

TEST(VideoEditStartScreen, AddMediaImportsTheChosenFilesOntoTheMainTrack) {
    ViewFixture f;
    auto panels = std::make_shared<SeveralFilesPanel>();
    // Replaces the fixture's panels before the first click. No answer is queued yet, so that click
    // meets a cancelled panel.
    f.project->setFilePanels(panels);
    f.window.show();
    QCoreApplication::processEvents();

    f.view->startScreen()->addMediaButton()->click();
    EXPECT_EQ(f.project->importingCount(), 0) << "cancelled";
    EXPECT_TRUE(f.project->state().mainClips.empty());
    ASSERT_EQ(panels->openRequests.size(), 1u);
    EXPECT_TRUE(panels->openRequests[0].extensions.empty()) << "any file type";
    EXPECT_EQ(panels->openRequests[0].prompt, "Add");
    EXPECT_TRUE(panels->allowedMultiple[0]);

    const std::filesystem::path first = mediatest::fixtures().h264Audio, second = mediatest::fixtures().hevcAudio;
    panels->answers.push_back({first, second});
    f.view->startScreen()->addMediaButton()->click();
    // Importing goes on after the click returns. A count of 0 also holds before an import starts,
    // so the number of clips is checked as well.
    ASSERT_TRUE(waitUntil([&] { return f.project->importingCount() == 0; }));
    QCoreApplication::processEvents();
    const TimelineState& s = f.project->state();
    ASSERT_EQ(s.mainClips.size(), 2u);
    EXPECT_EQ(s.mainClips[0].sourceURL.get(), FileURL::fromPath(first));
    EXPECT_EQ(s.mainClips[1].sourceURL.get(), FileURL::fromPath(second));
    EXPECT_DOUBLE_EQ(s.mainClips[0].timelineStart, 0);
    // The main track has no gap: the second clip starts where the first one ends.
    EXPECT_DOUBLE_EQ(s.mainClips[1].timelineStart, s.mainClips[0].timelineEnd()) << "in the order chosen";
    EXPECT_FALSE(s.mainClips[0].isAudioOnly) << "a movie goes to the main track, not an audio lane";
    EXPECT_TRUE(s.audioTracks.empty());
    EXPECT_FALSE(f.showingStart()) << "the editor takes over once there are clips";
}

// The editor saves a project with a file whenever it leaves the screen: when its window closes
// and when it is taken out of a window that stays (another tool chosen).
TEST(VideoEditView, LeavingTheScreenSavesAProjectWithAFileAlsoWhenItsWindowCloses) {
    ViewFixture f;
    const std::filesystem::path file = f.tmp / "asked.orvik";
    // Gives the project its file; without one, leaving the screen would not save it.
    ASSERT_TRUE(f.project->saveAs(file));
    f.window.show();
    QCoreApplication::processEvents();
    f.project->mutate([](TimelineState& s) { s.mainClips = {makeClip(0, 3)}; });
    // Closing only hides this window, as it is not set to delete itself on close, so it can be
    // shown again below.
    f.window.close();
    EXPECT_FALSE(f.project->hasUnsavedChanges());
    EXPECT_FALSE(f.view->hasKeyMonitor());

    // Taken out of a window that stays: saved too.
    f.window.show();
    QCoreApplication::processEvents();
    // Showing the window is enough to bring the monitor back; the test never calls appear itself.
    EXPECT_TRUE(f.view->hasKeyMonitor());
    f.project->mutate([](TimelineState& s) { s.mainClips = {makeClip(0, 4)}; });
    // Hides the view alone while its window stays on screen.
    f.view->hide();
    EXPECT_FALSE(f.project->hasUnsavedChanges());
}

// Files dropped onto the editor land on the main track, also from a program that quits as soon as
// it has sent the drop (read when the drag came in); a URL is a local file by the program's one
// rule, so one naming another host, or carrying a query or a fragment, is refused at the door.
TEST(VideoEditView, DroppedFileURLsAreImportedOntoTheMainTrackByTheOneFileURLRule) {
    const std::filesystem::path movie = mediatest::fixtures().h264Audio;
    // The plain form that each accepted case must end up with as the clip's source.
    const std::string url = FileURL::fromPath(movie);
    struct Case {
        const char* name;
        std::string url;
        bool accepted;
        bool quit = false;  // the dragging program quit at its drop: the drop's data reads empty
    };
    const Case cases[] = {
        {"a local file", url, true},
        {"from a program that quit as soon as it had sent the drop", url, true, true},
        {"the same with localhost", "file://localhost" + url.substr(std::string("file://").size()), true},
        {"with a query", url + "?version=2", false},
        {"with a fragment", url + "#t=3", false},
        {"on another host", "file://otherhost" + url.substr(std::string("file://").size()), false},
        {"a web address", "https://example.com/movie.mp4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new project for each case, so the one clip waited for can only come from this case's
        // drop.
        ViewFixture f;
        f.window.show();
        QCoreApplication::processEvents();
        QMimeData data;
        // fromEncoded keeps ? and # as the start of a query and a fragment; fromLocalFile would
        // take them as part of the file name, and the refusals would go untested.
        data.setUrls({QUrl::fromEncoded(QByteArray::fromStdString(c.url))});
        // The events are sent straight to the view, so the middle of the preview column has to be
        // given in the view's coordinates.
        const QPoint at = f.view->previewColumn()->mapTo(f.view, f.view->previewColumn()->rect().center());
        // Offered as a copy or a move and proposed as a move (Shift): taken as a copy.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::ShiftModifier);
        QCoreApplication::sendEvent(f.view, &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted);
        // A refused drag gets no drop event in real use either, so the case ends here.
        if (!c.accepted) continue;
        EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
        QMimeData gone;
        // With the drop's own data empty, the import can succeed only from the URLs read at the
        // drag enter.
        gone.setData("text/uri-list", QByteArray());  // offered, yet nothing comes
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, c.quit ? &gone : &data, Qt::LeftButton,
                        Qt::ShiftModifier);
        QCoreApplication::sendEvent(f.view, &drop);
        EXPECT_TRUE(drop.isAccepted());
        EXPECT_EQ(drop.dropAction(), Qt::CopyAction) << "a move would tell the dragging program to delete its file";
        // Both conditions are needed: the importing count is also 0 before an import begins, and a
        // clip might be in place before its import has finished.
        ASSERT_TRUE(waitUntil([&] { return f.project->state().mainClips.size() == 1 && f.project->importingCount() == 0; }));
        // Holds for the localhost case too: its host is dropped, so the same file has one source
        // URL however it was dragged in.
        EXPECT_EQ(f.project->state().mainClips[0].sourceURL.get(), url);
    }
}
