// Keys typed into the application's windows as the application wires them: the Edit menu's
// Copy, Cut, Paste, Undo and Redo, the start screen's Ctrl+O in a project window, and the
// transport's Space, Return, Enter and Home.
#include "Tavlen/app/launch/AppDelegate.h"
#include "Tavlen/app/windows/MainWindowView.h"
#include "Tavlen/app/windows/ProjectCommands.h"
#include "Tavlen/app/windows/ProjectWindowController.h"
#include "Tavlen/editor/canvas/PreviewSubtitleLayer.h"
#include "Tavlen/editor/canvas/SubtitleInlineEditor.h"
#include "Tavlen/editor/canvas/TextInlineEditor.h"
#include "Tavlen/editor/controller/PreviewScheduler.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/preview/LivePreview.h"
#include "model/rules/TimelineCues.h"
#include "model/rules/TimelineRowSpec.h"
#include "Tavlen/editor/shell/VideoEditStartScreen.h"
#include "Tavlen/editor/shell/VideoEditView.h"
#include "model/project/Localized.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/editor/timelineview/TimelineClipboard.h"
#include "Tavlen/editor/timelineview/TimelineScrollGeometry.h"
#include "Tavlen/editor/toolbar/VideoEditWorkbenchToolbar.h"
#include "Tavlen/editor/workspace/MainWindowState.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/media/composition/BlackBaseVideoFactory.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tests/app/AppTestSupport.h"
#include "Tavlen/tests/app/EditorWindowMaker.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "model/tests/timeline/CueFixture.h"
#include "core/media/FileURL.h"
#include "platform/audio/AudioOutput.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QKeySequence>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

namespace fs = std::filesystem;
using namespace tavlen;
using namespace tavlen::testing;

namespace {

// Only the source duration is given, with no trim or separate timeline length, so the tests count
// on clipOf(0, 4) covering 0 to 4 s.
EditClip clipOf(double start, double length) {
    EditClip c;
    c.sourceURL = "file:///media/a.mov";
    c.sourceDuration = length;
    c.timelineStart = start;
    return c;
}

// The main window as the application builds it: the File and Edit menus of ProjectCommands, the
// application delegate behind them and the primary project's editor; project windows are made
// the same way.
class AppWindow : public ::testing::Test {
protected:
    // The order matters: the services are complete before the registry gets them, the delegate is
    // made from the registry, the commands from both, and the window maker from registry and
    // commands. The primary project is first asked for after that, and the editor is built on it
    // last.
    void SetUp() override {
        isolateSettings();
        MainWindowState::shared().setSection(ToolSection::videoEdit);
        QGuiApplication::clipboard()->clear();
        registry = std::make_unique<OpenProjects>();
        ProjectServices services;
        services.settings = std::make_shared<InMemorySettingsStore>();
        const fs::path ffmpeg = mediatest::ffmpegPath();
        // The path is captured by value because the registry's services keep this function after
        // SetUp has returned.
        services.videoEngine = [ffmpeg] { return std::optional<fs::path>(ffmpeg); };
        // The virtual call reaches a derived fixture's override because SetUp runs after
        // construction. It has to come before setProjectServices, so that the additions are part
        // of what is handed over.
        addServices(services);
        registry->setProjectServices(services);
        delegate = std::make_unique<AppDelegate>(*registry);
        commands = std::make_unique<ProjectCommands>(ProjectCommands{*registry, *delegate, {}, {}});
        registry->setWindowMaker(editorWindowMaker(*registry, *commands));
        main = std::make_unique<MainWindowView>();
        commands->install(*main);
        VideoEditProject& primary = registry->primary();
        // Both are set outright, so a case starts with neither in play and switches on what it
        // needs.
        primary.setMagnetEnabled(false);
        primary.setLinkageEnabled(false);
        editor = new VideoEditView(primary, EditorHost::mainWindow, &primary.clock(), {}, main->editorPlace());
        main->editorPlace()->layout()->setContentsMargins(0, 0, 0, 0);
        main->editorPlace()->layout()->addWidget(editor);
        main->setEditorToolbar(editor->workbenchToolbar());
    }
    // The window goes before the registry because its editor works on the primary project, which
    // the registry holds. The pointer is parked off the screen and the clipboard emptied, since
    // both outlive the fixture and would reach the next test.
    void TearDown() override {
        QCursor::setPos(-2000, -2000);
        main.reset();
        registry.reset();
        // Objects given to deleteLater wait for an event loop; delivering those events here
        // destroys them before the next test starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QGuiApplication::clipboard()->clear();
    }

    VideoEditProject& project() { return registry->primary(); }
    // What a case needs beyond the menus and the editor (a live preview, say).
    virtual void addServices(ProjectServices&) {}

    // Qt matches shortcuts against the active window, and activation is granted by the window
    // system some time after the request. The result is therefore waited for, and a false return
    // means that typed keys could not be relied on.
    static bool activate(QWidget& window) {
        window.show();
        window.raise();
        window.activateWindow();
        return waitUntil([&] { return QApplication::activeWindow() == &window; });
    }
    bool showMain() { return activate(*main); }

    std::unique_ptr<OpenProjects> registry;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<ProjectCommands> commands;
    std::unique_ptr<MainWindowView> main;
    // Owned by the main window through its Qt parent, so it is valid until TearDown resets main
    // and must not be deleted here.
    VideoEditView* editor = nullptr;
};

}  // namespace

// One selected clip serves the whole test. Each shortcut is tried while a draft is open and must
// do nothing, then copy and cut are tried again after the commit and must work, which shows that
// the draft blocked them and not a missing selection.
TEST_F(AppWindow, CopyCutAndPasteLeaveASubtitleLineBeingTypedAlone) {
    TimelineState s;
    s.mainClips = {clipOf(0, 4)};
    project().setState(s);
    const platform::Uuid clip = project().state().mainClips[0].id;
    project().selectClips({clip});
    ASSERT_TRUE(showMain());

    // A cue's text is being typed: the focus need not be in a text view for it to count.
    project().beginSubtitleDraft(platform::Uuid::random());
    typeKey(*main, Qt::Key_C, Qt::ControlModifier);
    // SetUp emptied the clipboard, so a payload here could only come from the Ctrl+C just typed.
    EXPECT_FALSE(TimelineClipboard().hasPayload()) << "nothing was copied";
    typeKey(*main, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(project().state().mainClips.size(), 1u) << "nothing was cut";

    project().commitSubtitleDraft();
    typeKey(*main, Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(TimelineClipboard().hasPayload());

    project().beginSubtitleDraft(platform::Uuid::random());
    typeKey(*main, Qt::Key_V, Qt::ControlModifier);
    // A paste could land on the main track or open an overlay lane. Adding the two counts catches
    // both: 1 + 0 before, 2 after either kind of paste.
    EXPECT_EQ(project().state().mainClips.size() + project().state().overlayTracks.size(), 1u) << "nothing was pasted";
    project().commitSubtitleDraft();

    typeKey(*main, Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(project().state().mainClips.empty()) << "the cut deleted the copied clip";
}

TEST_F(AppWindow, PastedFilesLandAtThePlayheadNotAfterTheLastClip) {
    TimelineState s;
    s.mainClips = {clipOf(0, 4)};
    project().setState(s);
    // The playhead stands inside the clip that covers 0 to 4 s, so a paste at the playhead (1 s)
    // cannot be mistaken for one appended after the clip (4 s).
    project().setPlayheadTime(1);
    ASSERT_TRUE(showMain());
    QCursor::setPos(-2000, -2000);  // not over any timeline

    const fs::path movie = mediatest::fixtures().h264Audio;
    // The clipboard takes ownership of the mime data, so it is not deleted here.
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString(movie.string()))});
    QGuiApplication::clipboard()->setMimeData(data);
    typeKey(*main, Qt::Key_V, Qt::ControlModifier);

    const std::string url = FileURL::fromPath(movie);
    // Finds the imported clip by its source URL, on the main track first and then on the overlay
    // lanes, and gives null while it is absent. The pointer leads into the project's state, so it
    // is looked up afresh for each use and not kept across a change.
    auto pasted = [&]() -> const EditClip* {
        const TimelineState& now = project().state();
        for (const EditClip& c : now.mainClips)
            if (c.sourceURL == url) return &c;
        for (const EditLane& lane : now.overlayTracks)
            for (const EditClip& c : lane.clips)
                if (c.sourceURL == url) return &c;
        return nullptr;
    };
    // The import finishes later. A count of zero alone would not show that the clip has arrived,
    // so both conditions are needed.
    ASSERT_TRUE(waitUntil([&] { return project().importingCount() == 0 && pasted(); }));
    EXPECT_NEAR(pasted()->timelineStart, 1, 1e-6) << "at the playhead";
    ASSERT_EQ(project().state().mainClips.size(), 1u) << "the main track's clip is not followed by the file";
}

TEST_F(AppWindow, PastedTimelineItemsLandUnderThePointerSnappedToAnEdge) {
    TimelineState s;
    s.mainClips = {clipOf(0, 4)};
    EditLane overlay;
    overlay.clips = {clipOf(0, 1)};
    s.overlayTracks = {overlay};
    project().setState(s);
    // The playhead is kept away from the expected 4 s, so a paste that followed it instead of the
    // pointer would show up as 1 s.
    project().setPlayheadTime(1);
    project().setSnappingEnabled(true);
    project().selectClips({project().state().overlayTracks[0].clips[0].id});
    ASSERT_TRUE(showMain());
    typeKey(*main, Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(TimelineClipboard().hasPayload());

    // The geometry the timeline registers for its project, on a stand-in scroll area in the window.
    auto* area = new QScrollArea(main.get());
    area->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    content->setFixedSize(4000, 600);
    area->setWidget(content);
    area->setGeometry(0, 400, 800, 300);
    area->show();
    // Declared as a local so that it is gone before TearDown deletes the scroll area together with
    // the main window.
    TimelineScrollGeometry geometry;
    geometry.attach(area, &project());
    // Lets the pending show and layout events run before positions in the area are turned into
    // screen coordinates.
    QCoreApplication::processEvents();

    // The rows are resolved from the project's own state and row heights, so the lane's vertical
    // centre follows the layout rules and no pixel position is written into the test.
    const std::vector<TimelineRowLayout> rows =
        TimelineRowLayout::resolve(TimelineRowSpec::rows(project().state(), project().rowHeights()));
    // The slot is optional; comparing with a filled optional passes over rows that have none.
    auto lane = std::find_if(rows.begin(), rows.end(), [](const TimelineRowLayout& r) {
        return r.spec.slot == std::optional<TrackSlot>(TrackSlot::overlay(0));
    });
    ASSERT_NE(lane, rows.end());
    // 0.2 s right of the main clip's end: within 7 points of it at the project's zoom.
    const double pps = project().pixelsPerSecond();
    // States what the snap below depends on: the zoom must be under 35 points per second. At 30,
    // for example, 0.2 s is 6 points and in reach. A larger zoom stops the test here, not at a
    // puzzling paste position.
    ASSERT_LT(0.2 * pps, 7);
    // The area has not been scrolled, so content and viewport coordinates agree and x is simply
    // time times zoom: at 30 points per second, 4.2 s gives 126.
    const QPoint inViewport(static_cast<int>(std::lround(4.2 * pps)), static_cast<int>(lane->midY));
    QCursor::setPos(area->viewport()->mapToGlobal(inViewport));

    typeKey(*main, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(project().state().overlayTracks.size(), 1u) << "on the lane under the pointer";
    const std::vector<EditClip>& clips = project().state().overlayTracks[0].clips;
    ASSERT_EQ(clips.size(), 2u);
    // The pasted clip has index 1 because it starts at 4 s, after the original that starts at 0.
    EXPECT_NEAR(clips[1].timelineStart, 4, 1e-6) << "the pointer's time, snapped to the clip edge at 4 s";
    // The set must hold the pasted clip alone: the original, selected for the copy, has dropped
    // out.
    EXPECT_EQ(project().selection().clipIDs, std::set<platform::Uuid>{clips[1].id});
}

// Covers two inline editors in turn. Each is opened, typed into and closed with Return, and then
// the undo and redo keys are typed at the window without a click in between, so closing the editor
// must leave the window able to take them.
TEST_F(AppWindow, UndoAndRedoKeysWorkRightAfterEachInlineEditorCloses) {
    TimelineState s;
    s.mainClips = {clipOf(0, 4)};
    TextOverlay hello;
    hello.text = "Hello";
    hello.timelineStart = 0;
    hello.duration = 4;
    s.textOverlays = {hello};
    s.subtitle = SubtitleDocumentModel(std::vector<SubtitleCue>{cueAt(0, 3, "First line")});
    project().setState(s);
    const platform::Uuid text = project().state().textOverlays[0].id;
    const platform::Uuid cue = project().state().subtitle->cues[0].id;
    ASSERT_TRUE(showMain());
    auto shown = [&] { return project().state().textOverlays[0].text; };
    // Looks the cue up by its id on each call, because undo and redo replace the text that an
    // earlier lookup would have seen.
    auto line = [&] { return TimelineCues::subtitleCue(project().state(), cue)->text; };
    // Undoes and redoes twice, since one undone step can be redone by only one of the two
    // shortcuts. It ends with the edit in place, so the next part starts from the same text. The
    // value is passed as a function to be read again after each key.
    auto bothRedos = [&](const std::function<std::string()>& value, const std::string& before, const std::string& after) {
        typeKey(*main, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(value(), before) << "Ctrl+Z undoes at once";
        typeKey(*main, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(value(), after) << "Ctrl+Shift+Z redoes";
        typeKey(*main, Qt::Key_Z, Qt::ControlModifier);
        typeKey(*main, Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(value(), after) << "Ctrl+Y redoes";
    };

    // The text editor, finished with Return.
    project().setTextEditingRequest(text);
    TextInlineEditor* textEditor = main->findChild<TextInlineEditor*>();
    ASSERT_TRUE(textEditor);
    ASSERT_TRUE(waitUntil([&] { return textEditor->field()->hasFocus(); }));
    QTest::keyClicks(textEditor->field(), "!");
    QTest::keyClick(textEditor->field(), Qt::Key_Return);
    // Return has to end the editing request at once; there is no wait here.
    ASSERT_FALSE(project().textEditingRequest());
    // Lets queued focus changes from the closing editor settle before keys go to the window.
    QCoreApplication::processEvents();
    ASSERT_EQ(shown(), "Hello!");
    // A look at the Edit menu while there is nothing to redo leaves the redo keys working.
    QMenu* edit = nullptr;
    for (QAction* a : main->menuBar()->actions())
        if (a->menu() && a->text() == "Edit") edit = a->menu();
    ASSERT_NE(edit, nullptr);
    // popup returns at once, where exec would block the test until the menu closed.
    edit->popup(main->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(waitUntil([&] { return edit->isVisible(); }));
    edit->hide();
    QCoreApplication::processEvents();
    // An open menu can take the activation with it, so the window is made active again before
    // shortcuts are typed.
    ASSERT_TRUE(activate(*main));
    bothRedos(shown, "Hello", "Hello!");

    // The subtitle line editor, finished with Return.
    editor->setPreviewEditingCueID(cue);
    // This editor is made in answer to the request, so the test waits for it to exist before
    // asking for its field.
    ASSERT_TRUE(waitUntil([&] { return main->findChild<SubtitleInlineEditor*>() != nullptr; }));
    SubtitleInlineEditor* lineEditor = main->findChild<SubtitleInlineEditor*>();
    ASSERT_TRUE(waitUntil([&] { return lineEditor->field()->hasFocus(); }));
    QTest::keyClicks(lineEditor->field(), " typed");
    QTest::keyClick(lineEditor->field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return line() == "First line typed"; }));
    QCoreApplication::processEvents();
    // The text overlay's edit was left redone, so the first Ctrl+Z here must take back the cue's
    // line as a single step.
    bothRedos(line, "First line", "First line typed");
}

TEST_F(AppWindow, TheEditMenuNamesTheStepItUndoesAndRedoesInTheInterfaceLanguage) {
    QMenu* edit = nullptr;
    for (QAction* a : main->menuBar()->actions())
        if (a->menu() && a->text() == "Edit") edit = a->menu();
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(showMain());
    // The Undo and Redo items as the opened menu shows them.
    auto shown = [&] {
        // The texts are read while the menu is open, and the first two entries that are not
        // separators are taken as Undo and Redo. They are joined so that one comparison covers
        // both.
        edit->popup(main->mapToGlobal(QPoint(20, 20)));
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a lambda
        // returning a string does not allow.
        EXPECT_TRUE(waitUntil([&] { return edit->isVisible(); }));
        QStringList texts;
        for (QAction* a : edit->actions())
            if (texts.size() < 2 && !a->isSeparator()) texts << a->text();
        edit->hide();
        QCoreApplication::processEvents();
        return texts.join(" | ").toStdString();
    };
    // One interface language: the lookup table from English keys to its words, and the joined menu
    // texts with an empty history, after an edit and after undoing it. The step's name replaces
    // %@, so "撤销%@" with "编辑时间线" reads "撤销编辑时间线".
    struct Case {
        const char* language;
        std::map<std::string, std::string> texts;
        const char* none;
        const char* afterEdit;
        const char* afterUndo;
    };
    const Case cases[] = {
        {"English", {}, "Undo | Redo", "Undo Edit Timeline | Redo", "Undo | Redo Edit Timeline"},
        {"Chinese",
         {{"Undo", "撤销"}, {"Redo", "重做"}, {"Undo %@", "撤销%@"}, {"Redo %@", "重做%@"}, {"Edit Timeline", "编辑时间线"}},
         "撤销 | 重做", "撤销编辑时间线 | 重做", "撤销 | 重做编辑时间线"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // The copy is captured by value, so the lookup owns its table for as long as it stays
        // installed. A key missing from the table comes back in English, which is why the English
        // case can leave it empty.
        const auto texts = c.texts;
        setLocalizedLookup([texts](std::string_view english) {
            auto it = texts.find(std::string(english));
            return it == texts.end() ? std::string(english) : it->second;
        });
        project().removeAllUndoActions();
        EXPECT_EQ(shown(), c.none);
        // An edit of the mutation entry, then one of an AI round, which names its step by the English key.
        for (const bool round : {false, true}) {
            SCOPED_TRACE(round ? "AI round" : "mutation entry");
            // The previous pass ends with its step redone; without clearing, the texts after an
            // undo could name that older step.
            project().removeAllUndoActions();
            // Appends a 2 s clip at the current end, so clips from successive passes follow each
            // other: the first starts at 0, the next at 2 s.
            auto add = [&] { project().mutate([&](TimelineState& s) { s.mainClips.push_back(clipOf(s.duration(), 2)); }); };
            if (round) project().transaction("Edit Timeline", add);
            else add();
            EXPECT_EQ(shown(), c.afterEdit);
            // One undo must empty the undo side in both passes. For the AI round this also shows
            // that the mutation inside the transaction adds no step of its own.
            project().undo();
            EXPECT_EQ(shown(), c.afterUndo);
            project().redo();
            EXPECT_EQ(shown(), c.afterEdit);
        }
    }
    // The lookup is shared by the whole process, so it is taken out again before other tests read
    // menu texts.
    setLocalizedLookup({});
}

TEST_F(AppWindow, TheStartScreensCtrlOOpensIntoItsOwnWindowsProject) {
    // The primary and the new project get separate fake panels, so the recorded open requests tell
    // which project was asked.
    auto mainPanels = std::make_shared<FakePanels>();
    project().setFilePanels(mainPanels);
    // An AI client working on the primary makes New Project open a window of its own.
    registry->setAIActivity([](const VideoEditProject&) { return std::optional<double>(1); });
    registry->newProject(registry->primary());
    // The activity is taken back as soon as the window exists, so the primary no longer counts as
    // busy for the rest of the test.
    registry->setAIActivity([](const VideoEditProject&) { return std::optional<double>(); });
    ASSERT_EQ(registry->others().size(), 1u);
    VideoEditProject* other = registry->others()[0];
    auto otherPanels = std::make_shared<FakePanels>();
    other->setFilePanels(otherPanels);
    auto* window = qobject_cast<ProjectWindowController*>(registry->window(other));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(activate(*window));
    VideoEditStartScreen* start = window->findChild<VideoEditStartScreen*>();
    ASSERT_TRUE(start && start->isVisible()) << "an empty untitled project shows its start screen";

    typeKey(*window, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(otherPanels->openRequests.size(), 1u) << "the window's own project asks for the file";
    EXPECT_TRUE(mainPanels->openRequests.empty());
    EXPECT_EQ(helpBadge(*start->openProjectButton()), "Ctrl+O");

    // The main window's own start screen and its File menu both open into the primary.
    ASSERT_TRUE(showMain());
    typeKey(*main, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(mainPanels->openRequests.size(), 1u);
    // Still 1 from the first Ctrl+O: the key typed in the main window must not reach the other
    // project as well.
    EXPECT_EQ(otherPanels->openRequests.size(), 1u);
}

// The transport's keys in the main window, typed as a person types them: Space plays and
// pauses even while a toolbar button has the focus (the button is not pressed), and Return,
// keypad Enter and Home go back to the start.
// The same window with a live preview that plays (its sound to a silent output).
class AppWindowPlaying : public AppWindow {
protected:
    void addServices(ProjectServices& services) override {
        // The factory works in a folder under the fixture's temporary one, which is declared
        // before it and therefore outlives it.
        bases = std::make_unique<BlackBaseVideoFactory>(folder.path() / "bases", mediatest::ffmpegPath());
        LivePreviewOptions options;
        // A silent output lets the clock run without an audio device on the test machine.
        options.audio.makeOutput = [] { return platform::audio::AudioOutput::silent(); };
        // A plain pointer: the preview does not own the factory, so the fixture has to keep it
        // alive for as long as previews may use it.
        options.baseVideos = bases.get();
        services.makePreview = livePreview(options);
    }
    // The base class goes first because it destroys the projects and their previews, which may
    // still use the factory; only then is the factory released.
    void TearDown() override {
        AppWindow::TearDown();
        bases.reset();
    }
    TempFolder folder;
    std::unique_ptr<BlackBaseVideoFactory> bases;
};

TEST_F(AppWindowPlaying, TransportKeysPlayPauseAndGoBackToTheStart) {
    ASSERT_TRUE(showMain());
    project().importFiles({mediatest::fixtures().h264Audio}, false);
    // Import and preview build both finish later and are waited for in turn, since there is
    // nothing to play until a build is installed.
    ASSERT_TRUE(waitUntil([&] { return project().state().mainClips.size() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return project().preview().buildsInstalled() >= 1; })) << "the preview loads";
    QAbstractButton* focused = nullptr;
    for (QAbstractButton* b : editor->workbenchToolbar()->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->isEnabled() && !b->isCheckable()) focused = b;
    ASSERT_NE(focused, nullptr);
    focused->setFocus(Qt::TabFocusReason);
    // A focused button normally clicks itself on Space. Without the focus in place, the count of
    // zero presses below would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == focused; }));
    int pressed = 0;
    QObject::connect(focused, &QAbstractButton::clicked, [&] { ++pressed; });
    // Kept for comparison: playing and pausing must leave the timeline's content as it was.
    const TimelineState before = project().state();
    PlayerClock& clock = project().clock();

    typeKey(*main, Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return clock.isPlaying(); })) << "Space plays";
    // Typed only after the clock was seen playing, because Space toggles and a second one sent too
    // early could not show a pause.
    typeKey(*main, Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return !clock.isPlaying(); })) << "Space again pauses";
    EXPECT_EQ(pressed, 0) << "the focused button took the Space";
    EXPECT_EQ(project().state(), before);

    // The keypad's Enter is a key code of its own in Qt, distinct from Return, and arrives with
    // the keypad modifier.
    const std::pair<Qt::Key, Qt::KeyboardModifiers> toStart[] = {
        {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_Home, Qt::NoModifier}};
    for (const auto& [key, modifiers] : toStart) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        // The clock and the project's playhead are moved separately because both are checked
        // afterwards. The assertion on the clock makes sure that the 0 found later is the key's
        // doing.
        clock.seek(0.6);
        project().setPlayheadTime(0.6);
        ASSERT_GT(clock.time(), 0.5);
        int announced = 0;
        const QMetaObject::Connection c = QObject::connect(&clock, &PlayerClock::wentToStart, [&] { ++announced; });
        typeKey(*main, key, modifiers);
        // The handler writes to a counter that lives for one pass, so it is disconnected before
        // the pass ends.
        QObject::disconnect(c);
        // No wait here: both positions must be at 0 by the time the key has been handled, with a
        // single announcement.
        EXPECT_EQ(clock.time(), 0);
        EXPECT_EQ(project().playheadTime(), 0);
        EXPECT_EQ(announced, 1);
    }
    EXPECT_EQ(pressed, 0);
}

// A project window made as small as it goes: the editor's content keeps its least size of
// 900 × 580, and the menu bar and the toolbar row come on top of it.
TEST_F(AppWindow, AProjectWindowsLeastSizeIsItsContentsPlusItsMenuBarAndToolbar) {
    // Reporting activity on the primary makes New Project open a second window instead of reusing
    // the first; it is cleared right after.
    registry->setAIActivity([](const VideoEditProject&) { return std::optional<double>(1); });
    registry->newProject(registry->primary());
    registry->setAIActivity([](const VideoEditProject&) { return std::optional<double>(); });
    ASSERT_EQ(registry->others().size(), 1u);
    auto* window = qobject_cast<ProjectWindowController*>(registry->window(registry->others()[0]));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(activate(*window));
    // Deliberately below the least size: Qt holds a window to its minimum, so what results is the
    // smallest it can be.
    window->resize(400, 300);
    QCoreApplication::processEvents();
    // A native menu bar is drawn outside the window and adds no height. Likewise, hidden toolbars
    // and ones floating as their own windows are left out below.
    int chrome = window->menuBar()->isNativeMenuBar() ? 0 : window->menuBar()->height();
    for (QToolBar* bar : window->findChildren<QToolBar*>())
        if (bar->isVisible() && !bar->isWindow()) chrome += bar->height();
    EXPECT_GT(chrome, 0) << "a menu bar or a toolbar on the window";
    EXPECT_GE(window->centralWidget()->width(), 900);
    EXPECT_GE(window->centralWidget()->height(), 580);
    // With a menu bar of 24 and a toolbar of 40, say, the window must be at least 580 + 64 = 644
    // high. It is a lower bound, as separators or margins may add to it.
    EXPECT_GE(window->height(), 580 + chrome);
}
