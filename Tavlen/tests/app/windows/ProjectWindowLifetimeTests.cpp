// Whatever a project's window shows, however the project goes, nothing the window holds touches
// the project once it is gone, and the document that replaces one gets nothing of the old one's:
// the application's own editor windows (its wiring of the subtitle list, the export sheet, the
// recorder's sheets, the subtitle generator and the cloud tasks button), each showing one panel,
// then Close Project (as close_project does it), the window closed, a new or opened document
// in its place, and Quit. Run under the sanitizers, a panel that reads its project after it was
// deleted is a report; the order in which window and project go is checked in every build.
#include "Tavlen/app/launch/AppDelegate.h"
#include "Tavlen/app/windows/EditorWindowWiring.h"
#include "Tavlen/app/windows/MainWindowView.h"
#include "Tavlen/app/windows/ProjectCommands.h"
#include "Tavlen/app/windows/ProjectWindowController.h"
#include "Tavlen/cloud/generation/PellamGenerationActivity.h"
#include "Tavlen/cloud/generation/PellamMediaStatus.h"
#include "Tavlen/cloud/tasks/CloudTaskOwner.h"
#include "Tavlen/cloud/tasks/CloudTasksActivity.h"
#include "Tavlen/cloud/tasks/ui/CloudTasksButton.h"
#include "Tavlen/cloud/upscale/UpscaleJobList.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/inspector/ClipTransformSection.h"
#include "Tavlen/editor/inspector/LibraryColumn.h"
#include "Tavlen/editor/recording/ScreenRecordingSetupView.h"
#include "Tavlen/editor/shell/VideoEditView.h"
#include "Tavlen/editor/toolbar/VideoEditWorkbenchToolbar.h"
#include "Tavlen/editor/workspace/BurnInStyleSource.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/editor/workspace/ScreenRecordingCoordinator.h"
#include "Tavlen/editor/workspace/UpscaleActivity.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingProjects.h"
#include "Tavlen/export/VideoEditExporter.h"
#include "Tavlen/export/ui/VideoEditExportSheet.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/subtitles/SubtitlePanels.h"
#include "Tavlen/subtitles/VideoEditSubtitleCueRow.h"
#include "Tavlen/subtitles/VideoEditSubtitlePanel.h"
#include "Tavlen/subtitles/generation/SubtitleGenPanel.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/editor/workspace/recording/RecordingCoordinatorFakes.h"
#include "model/tests/edits/EditTestSupport.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "model/timeline/SettingsStore.h"

#include <QLayout>
#include <QPlainTextEdit>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace tavlen;
using namespace tavlen::testing;

namespace {

// What the window shows when the project goes.
enum class Shown { subtitleList, inspector, libraryColumn, exportSheet, recordingSetup, cloudTasks, burnIn, generator };
// How the project goes, or how its document is replaced.
enum class Way { closeProject, windowClosed, newDocument, openedDocument, quit };
// Where the editor is: a window of its own, or the main window (the primary project).
enum class Host { projectWindow, mainWindow };

// Names one part of a case in the failure messages. The switch has no default, so a compiler that
// warns about unhandled enumerators can point out a missing name; the empty string after it is for
// a value outside the enum.
const char* nameOf(Shown s) {
    switch (s) {
    case Shown::subtitleList: return "the subtitle list with a line being typed";
    case Shown::inspector: return "the inspector's clip sections";
    case Shown::libraryColumn: return "the library column";
    case Shown::exportSheet: return "the export sheet";
    case Shown::recordingSetup: return "the recording set-up";
    case Shown::cloudTasks: return "the cloud tasks panel";
    case Shown::burnIn: return "the burn-in style in the list and the preview";
    case Shown::generator: return "the subtitle generator";
    }
    return "";
}

const char* nameOf(Way w) {
    switch (w) {
    case Way::closeProject: return "Close Project (close_project)";
    case Way::windowClosed: return "the window closed";
    case Way::newDocument: return "a new document in its place";
    case Way::openedDocument: return "an opened document in its place";
    case Way::quit: return "Quit";
    }
    return "";
}

const char* nameOf(Host h) { return h == Host::mainWindow ? "main window" : "own window"; }

// Builds a small but complete application around real project windows. The test body also calls
// SetUp and TearDown by hand, because a quit case destroys the world in the middle of the test. So
// SetUp has to replace whatever the last world left behind, and TearDown has to work on a world
// that is partly or wholly gone.
class ProjectWindowLifetime : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        ProjectServices services;
        services.settings = std::make_shared<InMemorySettingsStore>();
        services.videoEngine = [] { return std::optional<fs::path>(); };
        services.panels = panels;
        services.question = question;
        // The fixture keeps the same shared style object that it hands to the projects, so a later
        // setStyle on burnInPage reaches them from outside their windows.
        services.burnInStyle = burnInPage;
        registry = std::make_unique<OpenProjects>();
        registry->setProjectServices(services);
        delegate = std::make_unique<AppDelegate>(*registry);
        commands = std::make_unique<ProjectCommands>(ProjectCommands{*registry, *delegate, {}, {}});
        // The fake backend and the coordinator are given the same store, so both work with the
        // recordings folder inside the temporary one.
        const ScreenRecordingManifestStore store((folder / "recordings").string());
        recorder = std::make_unique<ScreenRecordingCoordinator>(std::make_shared<FakeBackend>(machine, store),
                                                                std::make_shared<FakeWindows>(),
                                                                std::make_shared<OpenProjectsForRecording>(*registry), store);
        // The lambda below copies this raw pointer and dereferences it whenever a set-up view is
        // made. The recorder therefore has to outlive the windows, which is why TearDown resets it
        // last.
        ScreenRecordingCoordinator* r = recorder.get();
        wiring.exporter = &VideoEditExporter::shared();
        wiring.recorder = r;
        wiring.makeRecordingSetup = [r](VideoEditProject& p, QWidget* parent) -> QWidget* {
            return new ScreenRecordingSetupView(p, *r, parent);
        };
        wiring.commands = commands.get();
        wiring.services.makeSubtitlePanel = SubtitlePanels::listPanelMaker();
        // The maker is given plain addresses. The activities are fixture members and stay put, but
        // the registry is a new object in each world, so this must be assigned again on each SetUp
        // or it would point at the destroyed one.
        wiring.services.workbench.makeCloudTasksButton =
            CloudTasksButton::maker({&tasks, &generations, &upscales, registry.get(), {}});
        // The lambda reads wiring through this at the moment a window is made, not now. Its fields
        // must be filled before the first project with its own window is created.
        registry->setWindowMaker([this](VideoEditProject& p, OpenProjects::ClosedCallback closed) {
            return static_cast<ProjectWindowHost*>(makeProjectWindow(p, std::move(closed), wiring, *registry));
        });
        main = new MainWindowView;
        // Closing this window must not delete it, since the fixture deletes it explicitly, either
        // in the quit case or in TearDown.
        main->setAttribute(Qt::WA_DeleteOnClose, false);
        // Reads the QPointer on each call, so once the main window is deleted the finder answers
        // null instead of a dangling pointer.
        registry->setMainWindowFinder([this]() -> QWidget* { return main.data(); });
        VideoEditProject& primary = registry->primary();
        auto* editor = new VideoEditView(primary, EditorHost::mainWindow, &primary.clock(), wiring.services,
                                         main->editorPlace());
        main->editorPlace()->layout()->addWidget(editor);
        main->setEditorToolbar(editor->workbenchToolbar());
        wireEditor(*editor, wiring);
        main->resize(1300, 860);
        main->show();
        // Each project a window of its own: an AI client works on the primary.
        registry->setAIActivity([this](const VideoEditProject& p) -> std::optional<double> {
            if (&p == &registry->primary()) return 5.0;
            return std::nullopt;
        });
        // The document for the openedDocument cases. It holds one clip and no subtitles, while
        // fill() gives two clips and three lines, so the clip count alone tells which document a
        // project holds afterwards.
        other = folder / "other.orvik";
        VideoEditProject maker;
        maker.mutate([](TimelineState& s) { s.mainClips = {makeClip(0, 2)}; });
        ASSERT_TRUE(maker.saveAs(other));
    }
    // The order matters: windows first, then the registry with its projects, then deletions still
    // pending, and the recorder last, because the set-up views were built on a reference to it. It
    // may run twice after a quit case: the recorder is checked for null, and deleting a null
    // pointer or resetting an empty unique_ptr does nothing.
    void TearDown() override {
        if (recorder) recorder->cancelConfiguring();
        delete main.data();
        registry.reset();
        // Qt does not carry out deleteLater() from a plain processEvents() call outside an event
        // loop, so the deferred deletions are sent explicitly, while the recorder still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        recorder.reset();
    }

    // The editor of the project, in whichever window shows it.
    VideoEditView* editorOf(VideoEditProject& p) {
        QWidget* window = registry->window(&p);
        if (!window) return nullptr;
        // Matches by the project's address, since the search covers the window's whole widget
        // tree. Null means no window or no editor yet, and callers poll or check for it.
        for (VideoEditView* e : window->findChildren<VideoEditView*>())
            if (&e->project() == &p) return e;
        return nullptr;
    }

    // Two clips and three subtitle lines, saved, so that every panel has something to show.
    static void fill(VideoEditProject& p) {
        p.mutate([](TimelineState& s) {
            s.mainClips = {makeClip(0, 3), makeClip(3, 2)};
            std::vector<SubtitleCue> cues;
            for (int i = 0; i < 3; ++i) {
                SubtitleCue c;
                c.start = i;
                c.end = i + 0.9;
                c.text = "Line " + std::to_string(i + 1);
                cues.push_back(c);
            }
            s.subtitle = SubtitleDocumentModel(cues);
        });
    }

    // Puts `shown` on the screen of the project's editor; false when it did not come.
    bool show(VideoEditProject& p, Shown shown) {
        // Each branch switches its panel on and then waits until the widget exists and is visible,
        // since it may be built only after events have run. Needs fill() to have run first: the
        // inspector branch takes the first clip and the list branch needs a cue row.
        VideoEditView* editor = editorOf(p);
        if (!editor) return false;
        // The list takes the inspector's place; the main window's project keeps its switch.
        p.setShowsSubtitleList(shown == Shown::subtitleList || shown == Shown::burnIn);
        switch (shown) {
        case Shown::subtitleList:
        case Shown::burnIn: {
            p.setShowsSubtitleList(true);
            // The panel pointer is tested before isVisible(), because the editor may have no panel
            // during the first polls.
            if (!waitUntil([&] { return editor->subtitlePanel() && editor->subtitlePanel()->isVisible(); })) return false;
            if (shown == Shown::burnIn) {
                // The project's own look beside the Burn In page's, which the preview follows too.
                p.mutate([](TimelineState& s) { BurnInStyle own = BurnInStyle::defaultStyle();
                    own.fontSize = 72;
                    s.projectSubtitleStyle = own; });
                return true;
            }
            auto* row = editor->subtitlePanel()->findChild<VideoEditSubtitleCueRow*>();
            if (!row) return false;
            // Typing goes into the row's real text field and is not committed. The cursor moves to
            // the end first, so the new word follows the line's own text.
            row->textField()->setFocus();
            row->textField()->moveCursor(QTextCursor::End);
            row->textField()->insertPlainText(" typed");
            // Success means the project itself now holds the unfinished text as a draft. That is
            // the state which must be gone once another document takes its place.
            return p.subtitleDraft().has_value();
        }
        case Shown::inspector:
            p.selectClips({p.state().mainClips[0].id});
            return waitUntil([&] {
                auto* section = editor->findChild<ClipTransformSection*>();
                return section && section->isVisible();
            });
        case Shown::libraryColumn:
            editor->setShowsLibraryColumn(true);
            return waitUntil([&] {
                auto* column = editor->findChild<LibraryColumn*>();
                return column && column->isVisible();
            });
        case Shown::exportSheet:
            editor->setShowsExportSheet(true);
            return waitUntil([&] {
                auto* sheet = editor->findChild<VideoEditExportSheet*>();
                return sheet && sheet->isVisible();
            });
        case Shown::recordingSetup:
            recorder->cancelConfiguring();  // an earlier case's set-up, left to the main window
            recorder->startSetup(p);
            return waitUntil([&] {
                // The recorder's sheets belong to the window.
                auto* setup = editor->window()->findChild<ScreenRecordingSetupView*>();
                return setup && setup->isVisible();
            });
        case Shown::cloudTasks: {
            // The entry is owned by this very project, under its short ID, so that its button has
            // a task to show. The activity is a fixture member and is not rebuilt between cases,
            // so entries of earlier cases, with their own owners, are still in it.
            generations.add(std::make_shared<PellamMediaStatus>("Video", "Heron at dawn", false,
                                                                CloudTaskOwner::of(p, registry->shortID(p)),
                                                                CloudTaskMediaKind::video, "Veo 3"));
            // Declared outside the lambda because the last poll leaves the button found here for
            // the lines after the wait. Each poll tries the editor's toolbar first and then the
            // whole window.
            CloudTasksButton* button = nullptr;
            if (!waitUntil([&] {
                    button = editor->workbenchToolbar()->findChild<CloudTasksButton*>();
                    if (!button) button = editorWindowButton(p);
                    return button && button->isShown();
                }))
                return false;
            button->setPresented(true);
            return waitUntil([&] { return button->popover() != nullptr; });
        }
        case Shown::generator:
            editor->setShowsSubtitlePanel(true);
            return waitUntil([&] {
                auto* sheet = editor->findChild<SubtitleGenPanel*>();
                return sheet && sheet->isVisible();
            });
        }
        return false;
    }

    // The toolbar lives on the window, not in the editor.
    CloudTasksButton* editorWindowButton(VideoEditProject& p) {
        QWidget* window = registry->window(&p);
        return window ? window->findChild<CloudTasksButton*>() : nullptr;
    }

    // Members are destroyed in reverse order, so the temporary folder, declared first, goes after
    // the objects that may still have files in it.
    TempFolder folder;
    // Sends the user data folder into the temporary one for the fixture's lifetime. It must follow
    // folder, because member initializers run in declaration order and this one uses it.
    ScopedEnv data{"XDG_DATA_HOME", (folder / "data").string()};
    std::shared_ptr<FakePanels> panels = std::make_shared<FakePanels>();
    std::shared_ptr<FakeQuestion> question = std::make_shared<FakeQuestion>();
    std::shared_ptr<BurnInStyleSource> burnInPage = std::make_shared<BurnInStyleSource>();
    FakeMachine machine;
    PellamGenerationActivity generations;
    UpscaleActivity upscaleTargets;
    UpscaleJobServices upscaleServices;
    // Built from the two members above it, and tasks below is built from this one, so these
    // declarations cannot be reordered.
    UpscaleJobList upscales{upscaleTargets, upscaleServices};
    CloudTasksActivity tasks{generations, upscales};
    std::unique_ptr<OpenProjects> registry;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<ProjectCommands> commands;
    std::unique_ptr<ScreenRecordingCoordinator> recorder;
    EditorWiring wiring;
    // Turns null when the window is deleted, whoever deletes it. That lets the quit case and
    // TearDown both delete main.data() without deleting the window twice.
    QPointer<MainWindowView> main;
    fs::path other;
};

}  // namespace

// Runs 9 ways times 8 panels, 72 cases, in one test. A case shows a panel, removes the project or
// replaces its document, lets pending events and deletions run, and then checks one of two
// outcomes: window and project are both gone in the right order, or both remain and hold only the
// new document. The main window's project is reused from case to case until a quit ends that
// world.
TEST_F(ProjectWindowLifetime, NothingAWindowHoldsOutlivesItsProjectOrReadsTheDocumentThatReplacedIt) {
    struct Case {
        Host host;
        Way way;
    };
    // Five ways for a window of its own and four for the main window, which has no windowClosed
    // row.
    const Case ways[] = {
        {Host::projectWindow, Way::closeProject},   {Host::projectWindow, Way::windowClosed},
        {Host::projectWindow, Way::newDocument},    {Host::projectWindow, Way::openedDocument},
        {Host::projectWindow, Way::quit},           {Host::mainWindow, Way::closeProject},
        {Host::mainWindow, Way::newDocument},       {Host::mainWindow, Way::openedDocument},
        {Host::mainWindow, Way::quit},
    };
    const Shown panelsShown[] = {Shown::subtitleList, Shown::inspector,  Shown::libraryColumn, Shown::exportSheet,
                                 Shown::recordingSetup, Shown::cloudTasks, Shown::burnIn,        Shown::generator};
    int made = 0;
    int ran = 0;
    for (const Case& c : ways) {
        for (Shown shown : panelsShown) {
            const std::string what = std::string(nameOf(shown)) + ", " + nameOf(c.way) + ", " + nameOf(c.host);
            // A fresh world for each case: quitting ends it.
            if (!registry) SetUp();
            VideoEditProject* p = &registry->primary();
            if (c.host == Host::projectWindow) {
                // The counter is shared by both hosts and never starts over, so file names stay
                // unique even though the folder outlives each world: case-1 to case-40, then
                // main-41 to main-72.
                p = registry->createProject(folder / ("case-" + std::to_string(++made) + ".orvik"),
                                            OpenProjects::Show::front);
                ASSERT_NE(p, nullptr) << what;
            }
            fill(*p);
            // The project with its own window was created with a file; the main window's project
            // gets its file here, which the later saveIfNeeded() calls write to.
            if (c.host == Host::mainWindow) {
                ASSERT_TRUE(p->saveAs(folder / ("main-" + std::to_string(++made) + ".orvik"))) << what;
            }
            ASSERT_TRUE(waitUntil([&] { return editorOf(*p) && editorOf(*p)->isVisible(); })) << what;
            ASSERT_TRUE(show(*p, shown)) << what << ": it did not show";
            QCoreApplication::processEvents();

            // Guarded pointers, taken while everything is alive, are the only means of asking
            // afterwards whether the objects still exist. In the cases where the project goes, p
            // itself dangles and must not be used again.
            QPointer<VideoEditProject> project(p);
            QPointer<QWidget> window(registry->window(p));
            QPointer<VideoEditView> editor(editorOf(*p));
            // The order in which they go.
            std::vector<std::string> gone;
            // The connections end with this case (the main window's project outlives it).
            QObject thisCase;
            // The context object ends the connection with the iteration. It is declared after
            // gone, so it is destroyed before the vector that the lambda refers to; otherwise the
            // main window's project could later write into a dead vector.
            QObject::connect(p, &QObject::destroyed, &thisCase, [&gone] { gone.push_back("project"); });
            QObject::connect(editor.data(), &QObject::destroyed, &thisCase, [&gone] { gone.push_back("editor"); });
            const std::uint64_t generation = p->documentGeneration();

            switch (c.way) {
            case Way::closeProject:
                // The main window's project is emptied rather than destroyed, so it is saved first
                // and then reset, and the checks below expect the same object with a new document.
                if (c.host == Host::mainWindow) {
                    ASSERT_TRUE(p->saveIfNeeded()) << what;
                    ASSERT_TRUE(registry->resetPrimary()) << what;
                } else {
                    ASSERT_TRUE(registry->close(*p)) << what;
                }
                break;
            case Way::windowClosed:
                ASSERT_TRUE(window->close()) << what;
                break;
            case Way::newDocument:
                ASSERT_TRUE(p->saveIfNeeded()) << what;
                p->newProject();
                break;
            case Way::openedDocument: {
                ASSERT_TRUE(p->saveIfNeeded()) << what;
                bool opened = false;
                // The callback sets a local flag by reference, so the wait stays inside this scope
                // and the checks below start only after the document has been opened.
                p->open(other, [&] { opened = true; });
                ASSERT_TRUE(waitUntil([&] { return opened; })) << what;
                break;
            }
            case Way::quit:
                // This asks only for the decision, with the case's edits in place. The steps below
                // then carry out the ending themselves.
                ASSERT_EQ(delegate->quitDecision({}), AppDelegate::QuitReply::terminateNow) << what;
                // As the application ends: the main window first, the previews stopped, then the rest.
                recorder->cancelConfiguring();
                delete main.data();
                registry->stopPreviews();
                // The empty registry is also the sign by which the next case knows that it has to
                // call SetUp.
                registry.reset();
                break;
            }
            // The Burn In page changes its style meanwhile, which every project's preview follows.
            BurnInStyle page = burnInPage->style();
            // The style source lives through all the cases, so the size grows by 2 each time and
            // the new style always differs from the last. After a quit or a close, the change goes
            // out when the project should no longer be listening.
            page.fontSize += 2;
            burnInPage->setStyle(page);
            // Several rounds, because handling one event or deletion can post another. Deferred
            // deletions are sent separately, since processEvents() alone leaves them waiting here.
            for (int i = 0; i < 5; ++i) {
                QCoreApplication::processEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }

            // True for quit with either host and for the two closing ways of an own window: 4 of
            // the 9 rows, so 32 cases. In the other 40 the project object stays and only its
            // document changes.
            const bool goes = c.way == Way::quit || (c.host == Host::projectWindow &&
                                                     (c.way == Way::closeProject || c.way == Way::windowClosed));
            if (goes) {
                EXPECT_TRUE(waitUntil([&] { return !project && !window; })) << what << ": both go";
                // Fatal, because front() below needs an element. Exactly two entries also show
                // that the editor and the project were each destroyed once.
                ASSERT_EQ(gone.size(), 2u) << what;
                // With the editor gone first, its panels can still read the project in their
                // destructors.
                EXPECT_EQ(gone.front(), "editor") << what << ": the window and what it holds go first";
            } else {
                // Must hold before the checks below, which dereference p.
                ASSERT_TRUE(project) << what;
                EXPECT_TRUE(window && editor) << what << ": the window stays with the new document";
                EXPECT_NE(p->documentGeneration(), generation) << what;
                // Nothing of the old document's line being typed reaches the new one.
                EXPECT_FALSE(p->subtitleDraft().has_value()) << what;
                const bool fromOther = c.way == Way::openedDocument;
                // One clip means the opened document and none an empty one. Two would be the clips
                // that fill() put into the old document.
                EXPECT_EQ(p->state().mainClips.size(), fromOther ? 1u : 0u) << what;
                // Passes both when there is no subtitle document and when there is one without
                // lines.
                EXPECT_FALSE(p->state().subtitle.has_value() && !p->state().subtitle->cues.empty()) << what;
                EXPECT_FALSE(p->hasUnsavedChanges()) << what << ": no panel wrote into the new document";
                // An own window is closed here so that it does not remain open in the next case;
                // the main window stays and is used again.
                if (c.host == Host::projectWindow) {
                    ASSERT_TRUE(registry->close(*p)) << what;
                    EXPECT_TRUE(waitUntil([&] { return !project && !window; })) << what;
                }
                recorder->cancelConfiguring();
                // The editor is null if its own window has just been closed. The main window's
                // editor lives on, so its sheets are switched off to keep the next case from
                // finding one already open.
                if (editor) editor->setShowsExportSheet(false);
                if (editor) editor->setShowsSubtitlePanel(false);
            }
            // The registry and main window are already gone, so this clears what is left, above
            // all the recorder, before the next SetUp. After the last case the framework calls
            // TearDown once more on the empty world.
            if (c.way == Way::quit) {
                TearDown();
            }
            // A fatal assertion inside a helper such as SetUp returns only from that helper, so
            // the loop has to look for one itself before going on.
            if (::testing::Test::HasFatalFailure()) return;
            ++ran;
        }
    }
    // Catches a case that was skipped or cut short: 9 ways times 8 panels must give 72 completed
    // runs.
    EXPECT_EQ(ran, static_cast<int>(std::size(ways) * std::size(panelsShown)));
}
