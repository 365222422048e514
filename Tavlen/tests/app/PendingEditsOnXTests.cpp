// What a person typed or changed reaches the project file however the project goes, driven
// through the X server as a person does it (xdotool, under openbox): a number typed into an
// inspector field and left without Return or Tab, and each row zoom, followed by New, Open
// (its panel typed into), closing the project's window, Quit and a SIGTERM; a reopen of the
// file shows the change. And a field that holds the focus follows an undo, a redo or an AI edit
// made elsewhere, and writes nothing when the focus leaves it. Runs in the entry
// tavlen_app_tests.pending_edits_window_manager, which starts the X server.
#include "Tavlen/app/launch/AppDelegate.h"
#include "Tavlen/app/launch/TerminationSignals.h"
#include "Tavlen/app/windows/MainWindowView.h"
#include "Tavlen/app/windows/ProjectCommands.h"
#include "Tavlen/app/windows/ProjectWindowController.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/inspector/ClipSoundSection.h"
#include "Tavlen/editor/inspector/ClipTransformSection.h"
#include "Tavlen/editor/inspector/TextOverlaySection.h"
#include "Tavlen/editor/inspector/VideoEditInspectorView.h"
#include "Tavlen/editor/inspector/fields/InspectorScrubbableNumberField.h"
#include "Tavlen/editor/inspector/fields/InspectorSliderRow.h"
#include "Tavlen/editor/inspector/fields/ScrubbableNumberField.h"
#include "Tavlen/editor/shell/VideoEditView.h"
#include "Tavlen/editor/timelineview/VideoEditTimelineView.h"
#include "Tavlen/editor/toolbar/TimelineToolbarButtons.h"
#include "Tavlen/editor/toolbar/ToolbarControls.h"
#include "Tavlen/editor/toolbar/VideoEditWorkbenchToolbar.h"
#include "Tavlen/editor/workspace/MainWindowState.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tests/XdoTool.h"
#include "Tavlen/tests/app/AppTestSupport.h"
#include "Tavlen/tests/app/EditorWindowMaker.h"
#include "Tavlen/tests/editor/inspector/NoPreviewEngine.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "model/edits/TextOverlayEdits.h"
#include "model/timeline/SettingsStore.h"

#include <QApplication>

#include <algorithm>
#include <cstdlib>
#include <QCursor>
#include <QFileDialog>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QScrollArea>
#include <QTimer>

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace fs = std::filesystem;
using namespace tavlen;
using namespace tavlen::testing;

namespace {

enum class Change { positionX, opacity, fadeIn, rowsTaller, rowsShorter, rowWheel };
enum class Way { newProject, open, closeWindow, quit, terminate };

const char* nameOf(Change c) {
    switch (c) {
    case Change::positionX: return "Position X typed 90";
    case Change::opacity: return "Opacity typed 80";
    case Change::fadeIn: return "Fade in typed 2";
    case Change::rowsTaller: return "Ctrl+Down";
    case Change::rowsShorter: return "Ctrl+Up";
    case Change::rowWheel: return "Ctrl+Shift+wheel";
    }
    return "";
}

const char* nameOf(Way w) {
    switch (w) {
    case Way::newProject: return "New (Ctrl+N)";
    case Way::open: return "Open (Ctrl+O and its panel)";
    case Way::closeWindow: return "the window closed";
    case Way::quit: return "Quit (Ctrl+Q)";
    case Way::terminate: return "SIGTERM";
    }
    return "";
}

// The field a typed change goes into, in an inspector showing the clip, and what is typed.
struct TypedField {
    InspectorScrubbableNumberField* field = nullptr;
    const char* typed = "";
    double value = 0;
};

std::optional<TypedField> typedField(Change c, QWidget& inspector) {
    if (c == Change::fadeIn) {
        auto* sound = inspector.findChild<ClipSoundSection*>();
        if (!sound) return std::nullopt;
        return TypedField{sound->fadeField(false), "2", 2};
    }
    auto* transform = inspector.findChild<ClipTransformSection*>();
    if (!transform) return std::nullopt;
    if (c == Change::positionX) return TypedField{transform->field(ClipTransformSection::x), "90", 90};
    if (c == Change::opacity) return TypedField{transform->field(ClipTransformSection::opacity), "80", 80};
    return std::nullopt;
}

void moveTo(QWidget& w, QPoint local) {
    const QPoint at = w.mapToGlobal(local);
    xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
}

void clickOn(QWidget& w, QPoint local) {
    moveTo(w, local);
    xdotool({"click", "1"});
}

// The application's windows as it wires them: the File and Edit menus, the delegate behind them
// with Quit and SIGTERM deciding through it, the primary project's editor in the main window and
// project windows made the same way.
struct App {
    App() {
        registry = std::make_unique<OpenProjects>();
        ProjectServices services;
        services.settings = std::make_shared<InMemorySettingsStore>();
        services.videoEngine = [] { return std::optional<fs::path>(mediatest::ffmpegPath()); };
        registry->setProjectServices(services);
        delegate = std::make_unique<AppDelegate>(*registry);
        const auto quit = [this] { quitReply = delegate->quitDecision({}); };
        commands = std::make_unique<ProjectCommands>(ProjectCommands{*registry, *delegate, {}, quit});
        registry->setWindowMaker(editorWindowMaker(*registry, *commands));
        main = std::make_unique<MainWindowView>();
        registry->setMainWindowFinder([this]() -> QWidget* { return main.get(); });
        commands->install(*main);
        VideoEditProject& primary = registry->primary();
        auto* editor = new VideoEditView(primary, EditorHost::mainWindow, &primary.clock(), {}, main->editorPlace());
        main->editorPlace()->layout()->setContentsMargins(0, 0, 0, 0);
        main->editorPlace()->layout()->addWidget(editor);
        main->setEditorToolbar(editor->workbenchToolbar());
        TerminationSignals::install(*main, quit);
        main->resize(1400, 900);
        main->move(20, 20);
    }
    ~App() {
        main.reset();
        registry.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static bool activate(QWidget& window) {
        window.show();
        window.raise();
        window.activateWindow();
        return turnEventsUntil([&] { return QApplication::activeWindow() == &window; }, 20000);
    }

    std::unique_ptr<OpenProjects> registry;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<ProjectCommands> commands;
    std::unique_ptr<MainWindowView> main;
    std::optional<AppDelegate::QuitReply> quitReply;
};

class PersonOnX : public ::testing::Test {
protected:
    void SetUp() override {
        isolateSettings();
        if (QGuiApplication::platformName() != "xcb") {
            // CI runs it only in its window-manager entry, where an X server without it is a fault.
            if (std::getenv("CI")) FAIL() << "no X server: tavlen_app_tests.pending_edits_window_manager starts one";
            GTEST_SKIP() << "runs on an X server: tavlen_app_tests.pending_edits_window_manager";
        }
        MainWindowState::shared().setSection(ToolSection::videoEdit);
    }

    // A saved project holding one six-second clip with sound, imported as a person adds it.
    fs::path projectWithClip() {
        const fs::path file = folder / "with-clip.orvik";
        if (fs::exists(file)) return file;
        const fs::path movie = mediatest::cachedMedia(
            "pending-edits.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=24:duration=6", "-f", "lavfi", "-i",
                                  "sine=frequency=440:duration=6", "-shortest", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                                  "-c:a", "aac"});
        auto maker = projectWithoutPreview();
        maker->importFiles({movie}, false);
        EXPECT_TRUE(turnEventsUntil([&] { return !maker->state().mainClips.empty() && maker->importingCount() == 0; },
                                    30000));
        EXPECT_TRUE(maker->saveAs(file));
        return file;
    }

    TempFolder folder;
};

}  // namespace

TEST_F(PersonOnX, EveryChangeReachesTheFileHoweverTheProjectGoes) {
    const fs::path withClip = projectWithClip();
    const fs::path other = folder / "other.orvik";
    ASSERT_TRUE(projectWithoutPreview()->saveAs(other));
    int cases = 0;
    for (const Change change : {Change::positionX, Change::opacity, Change::fadeIn, Change::rowsTaller,
                                Change::rowsShorter, Change::rowWheel}) {
        for (const Way way : {Way::newProject, Way::open, Way::closeWindow, Way::quit, Way::terminate}) {
            SCOPED_TRACE(std::string(nameOf(change)) + ", then " + nameOf(way));
            ++cases;
            const fs::path file = folder / ("case-" + std::to_string(cases) + ".orvik");
            fs::copy_file(withClip, file);
            App app;

            // The project shows in the main window, or in a window of its own for a window's close.
            QPointer<VideoEditProject> project;
            QWidget* window = nullptr;
            if (way == Way::closeWindow) {
                ASSERT_TRUE(App::activate(*app.main));
                app.registry->openProject(file, OpenProjects::Show::front, [&](VideoEditProject* p) { project = p; });
                ASSERT_TRUE(turnEventsUntil([&] { return project && app.registry->window(project); }, 20000));
                window = app.registry->window(project);
            } else {
                project = &app.registry->primary();
                project->open(file);
                window = app.main.get();
            }
            ASSERT_TRUE(turnEventsUntil([&] { return project->documentURL() == file && !project->state().mainClips.empty(); },
                                        20000));
            ASSERT_TRUE(App::activate(*window)) << "the window manager gave the window no focus";
            turnEventsUntil([] { return false; }, 300);
            project->selectClips({project->state().mainClips[0].id});
            auto* inspector = window->findChild<VideoEditInspectorView*>();
            auto* timeline = window->findChild<VideoEditTimelineView*>();
            ASSERT_TRUE(inspector && timeline);
            turnEvents(50);

            // The change, as a person makes it. The clip as the project last held it, with
            // the file still its document, is what the reopened file must hold.
            const EditClip untouched = project->state().mainClips[0];
            std::optional<EditClip> last;
            QObject::connect(project, &VideoEditProject::stateChanged, project, [&, p = project.data()] {
                if (p->documentURL() == file && !p->state().mainClips.empty()) last = p->state().mainClips[0];
            });
            std::optional<double> typedValue;
            TimelineRowHeights heights;
            if (const std::optional<TypedField> target = typedField(change, *inspector)) {
                ScrubbableNumberField* box = target->field->field();
                inspector->scrollArea()->ensureWidgetVisible(box, 10, 40);
                turnEvents(50);
                // A window just shown may miss the first click, as a person's: it is clicked again.
                bool focused = false;
                for (int attempt = 0; attempt < 3 && !focused; ++attempt) {
                    clickOn(*box, box->rect().center());
                    focused = turnEventsUntil([&] { return box->isEditing() && box->hasFocus(); });
                }
                ASSERT_TRUE(focused) << "a click gave the field no focus";
                xdotool({"key", "ctrl+a"});
                xdotool({"type", "--delay", "30", target->typed});
                ASSERT_TRUE(turnEventsUntil([&] { return box->text() == target->typed; })) << box->text().toStdString();
                turnEvents(50);
                typedValue = target->value;
            } else {
                const TimelineRowHeights before = project->rowHeights();
                moveTo(*timeline, timeline->rect().center());
                if (change == Change::rowsTaller) xdotool({"key", "ctrl+Down"});
                if (change == Change::rowsShorter) xdotool({"key", "ctrl+Up"});
                // The window manager keeps Ctrl+Alt+wheel for its desktops; Shift turns the rows too.
                if (change == Change::rowWheel)
                    xdotool({"keydown", "ctrl", "keydown", "shift", "click", "4", "keyup", "shift", "keyup", "ctrl"});
                ASSERT_TRUE(turnEventsUntil([&] { return project->rowHeights() != before; })) << "the rows kept their height";
                EXPECT_TRUE(project->hasUnsavedChanges()) << "the zoom left no unsaved mark";
                heights = project->rowHeights();
            }

            // The project goes.
            switch (way) {
            case Way::newProject:
                xdotool({"key", "ctrl+n"});
                ASSERT_TRUE(turnEventsUntil([&] { return !project->documentURL(); }, 20000));
                break;
            case Way::open: {
                // The panel is typed into once it is the window in front.
                QTimer panel;
                QObject::connect(&panel, &QTimer::timeout, [&] {
                    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                    if (!dialog || QApplication::activeWindow() != dialog) return;
                    panel.stop();
                    xdotool({"type", "--delay", "10", QString::fromStdString(other.string())});
                    xdotool({"key", "Return"});
                });
                panel.start(100);
                xdotool({"key", "ctrl+o"});
                ASSERT_TRUE(turnEventsUntil([&] { return project->documentURL() == other; }, 30000));
                break;
            }
            case Way::closeWindow:
                QProcess::execute("wmctrl", {"-i", "-c", QString::number(window->winId())});
                ASSERT_TRUE(turnEventsUntil([&] { return !project; }, 20000)) << "the window did not close";
                break;
            case Way::quit:
                xdotool({"key", "ctrl+q"});
                ASSERT_TRUE(turnEventsUntil([&] { return app.quitReply.has_value(); }, 20000));
                EXPECT_EQ(*app.quitReply, AppDelegate::QuitReply::terminateNow);
                break;
            case Way::terminate:
                ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
                ASSERT_TRUE(turnEventsUntil([&] { return app.quitReply.has_value(); }, 20000));
                EXPECT_EQ(*app.quitReply, AppDelegate::QuitReply::terminateNow);
                break;
            }

            // Reopened, the file holds the change: the field shows what was typed, the rows
            // have the heights they had on screen.
            auto reader = projectWithoutPreview();
            bool opened = false;
            reader->open(file, [&] { opened = true; });
            ASSERT_TRUE(turnEventsUntil([&] { return opened; }, 20000));
            ASSERT_EQ(reader->documentURL(), file);
            ASSERT_FALSE(reader->state().mainClips.empty());
            if (typedValue) {
                ASSERT_TRUE(last) << "the typed number never reached the project";
                const EditClip& reopened = reader->state().mainClips[0];
                if (change == Change::positionX) {
                    ASSERT_TRUE(last->placement && last->placement != untouched.placement);
                    ASSERT_TRUE(reopened.placement) << "the typed number was lost";
                    EXPECT_NEAR(reopened.placement->centerX, last->placement->centerX, 1e-9) << "the typed number was lost";
                } else if (change == Change::opacity) {
                    EXPECT_DOUBLE_EQ(reopened.opacity, 0.8) << "the typed number was lost";
                } else {
                    EXPECT_DOUBLE_EQ(reopened.fadeInDuration, 2) << "the typed number was lost";
                }
            } else {
                EXPECT_TRUE(reader->rowHeights() == heights) << "the file kept the old row heights";
            }
        }
    }
    RecordProperty("cases", cases);
}

namespace {

enum class Undoer { editMenu, toolbar, keys, redoMenu, aiEdit };

const char* nameOf(Undoer u) {
    switch (u) {
    case Undoer::editMenu: return "Edit > Undo";
    case Undoer::toolbar: return "the toolbar's Undo";
    case Undoer::keys: return "Ctrl+Z in the field";
    case Undoer::redoMenu: return "Edit > Undo, then Edit > Redo";
    case Undoer::aiEdit: return "an AI edit";
    }
    return "";
}

// Chooses `item` of the main window's menu `title` with two clicks.
bool chooseFromMenu(QMainWindow& window, const QString& title, const QString& item) {
    QMenuBar* bar = window.menuBar();
    for (QAction* top : bar->actions()) {
        if (top->text().remove('&') != title || !top->menu()) continue;
        QMenu* menu = top->menu();
        clickOn(*bar, bar->actionGeometry(top).center());
        if (!turnEventsUntil([&] { return menu->isVisible(); })) return false;
        for (QAction* a : menu->actions()) {
            if (a->text().remove('&') != item) continue;
            turnEvents(50);
            clickOn(*menu, menu->actionGeometry(a).center());
            return turnEventsUntil([&] { return !menu->isVisible(); });
        }
    }
    return false;
}

// What holds the input where a click into `box` went astray, for the failure's message.
std::string whereTheClickWent(ScrubbableNumberField& box, QPoint at) {
    const auto name = [](const QWidget* w) {
        return w ? std::string(w->metaObject()->className()) + " \"" + w->objectName().toStdString() + "\"" : std::string("none");
    };
    const QPoint cursor = QCursor::pos();
    std::string says = "aimed at " + std::to_string(at.x()) + "," + std::to_string(at.y()) + ", pointer at " +
                       std::to_string(cursor.x()) + "," + std::to_string(cursor.y()) + "; under it: " +
                       name(QApplication::widgetAt(at)) + "; focus: " + name(QApplication::focusWidget()) +
                       "; active window: " + name(QApplication::activeWindow()) +
                       "; popup: " + name(QApplication::activePopupWidget()) +
                       "; field visible: " + (box.isVisible() ? "yes" : "no") +
                       ", editing: " + (box.isEditing() ? "yes" : "no");
    if (const QByteArray shots = qgetenv("TAVLEN_SHOTS"); !shots.isEmpty()) {
        const QString file = QString::fromUtf8(shots) + "/pending-edits-astray.png";
        QProcess::execute("import", {"-window", "root", file});
        says += "; screen in " + file.toStdString();
    }
    return says;
}

// Clicks into `box` as a person does, once Qt itself finds the field under the point it aims at
// (a section laid out late would otherwise take the click elsewhere). "" when the field then
// holds the focus for typing, else where the click went.
std::string clickIntoField(ScrubbableNumberField& box) {
    const QPoint local = box.rect().center();
    const auto hits = [&] {
        const QWidget* under = QApplication::widgetAt(box.mapToGlobal(local));
        return box.isVisible() && (under == &box || box.isAncestorOf(under));
    };
    QPoint at = box.mapToGlobal(local);
    turnEventsUntil([&] {
        const QPoint now = box.mapToGlobal(local);
        const bool settled = now == at && hits();
        at = now;
        if (!settled) turnEvents(50);
        return settled;
    });
    // The pointer comes to the field from elsewhere, as a person's does: one left where the last
    // window had its field sees the new window appear under it, and a move Qt makes up for it
    // can reach the field between the press and the release, which is a scrub and not a click.
    moveTo(box, local - QPoint(box.width(), 0));
    turnEvents(100);
    moveTo(box, local);
    turnEventsUntil([&] { return box.underMouse(); });
    turnEvents(100);
    xdotool({"click", "1"});
    if (turnEventsUntil([&] { return box.isEditing() && box.hasFocus(); })) return {};
    return whereTheClickWent(box, at);
}

// Selects `title` and brings the inspector's Size field of it into view.
ScrubbableNumberField* shownSizeField(App& app, VideoEditProject& project, const TextOverlay& title) {
    project.selectTextOverlays({title.id});
    turnEvents(50);
    auto* section = app.main->findChild<TextOverlaySection*>();
    if (!section) return nullptr;
    ScrubbableNumberField* box = section->row(0)->numberField()->field();
    app.main->findChild<VideoEditInspectorView*>()->scrollArea()->ensureWidgetVisible(box, 10, 40);
    turnEvents(50);
    return box;
}

}  // namespace

TEST_F(PersonOnX, AFocusedFieldShowsTheProjectsValueAfterAnUndoAndWritesNothingOnLeaving) {
    for (const Undoer undoer : {Undoer::editMenu, Undoer::toolbar, Undoer::keys, Undoer::redoMenu, Undoer::aiEdit}) {
        SCOPED_TRACE(nameOf(undoer));
        App app;
        VideoEditProject& project = app.registry->primary();
        const TextOverlay title = TextOverlayEdits::newText(0);
        project.mutate([&](TimelineState& s) { TextOverlayEdits::appendTextOverlayOnNewRow(s, title); });
        project.removeAllUndoActions();
        const auto size = [&] {
            for (const TextOverlay& t : project.state().textOverlays)
                if (t.id == title.id) return t.style.fontSize;
            return -1.0;
        };
        ASSERT_TRUE(App::activate(*app.main)) << "the window manager gave the window no focus";
        ScrubbableNumberField* box = shownSizeField(app, project, title);
        ASSERT_TRUE(box);
        const double start = size();

        // Into the Size field, one notch up: one step, the field still holds the focus.
        {
            const std::string astray = clickIntoField(*box);
            ASSERT_EQ(astray, "") << "no focus";
        }
        xdotool({"click", "4"});
        ASSERT_TRUE(turnEventsUntil([&] { return size() == start + 1; })) << "the notch changed nothing";
        EXPECT_EQ(box->currentValue(), start + 1);

        // The project changes from elsewhere while the field keeps the focus.
        double now = start;
        switch (undoer) {
        case Undoer::editMenu: ASSERT_TRUE(chooseFromMenu(*app.main, "Edit", "Undo Edit Timeline")); break;
        case Undoer::toolbar: {
            auto* buttons = app.main->findChild<UndoRedoToolbarButtons*>();
            ASSERT_TRUE(buttons);
            clickOn(*buttons->undoButton(), buttons->undoButton()->rect().center());
            break;
        }
        case Undoer::keys:
            // Typed into the field itself, the key is the field's own: the project keeps its notch.
            xdotool({"key", "ctrl+z"});
            now = start + 1;
            break;
        case Undoer::redoMenu:
            ASSERT_TRUE(chooseFromMenu(*app.main, "Edit", "Undo Edit Timeline"));
            ASSERT_TRUE(turnEventsUntil([&] { return size() == start; }));
            ASSERT_TRUE(chooseFromMenu(*app.main, "Edit", "Redo Edit Timeline"));
            now = start + 1;
            break;
        case Undoer::aiEdit:
            project.mutate([&](TimelineState& s) {
                for (TextOverlay& t : s.textOverlays)
                    if (t.id == title.id) t.style.fontSize = 120;
            });
            now = 120;
            break;
        }
        ASSERT_TRUE(turnEventsUntil([&] { return size() == now; })) << size();
        turnEvents(50);
        EXPECT_EQ(box->text(), QString::number(now)) << "the field shows another value than the project";
        EXPECT_EQ(box->currentValue(), now);
        const std::size_t steps = project.history().undoDepth();
        const bool couldRedo = project.canRedo();

        // Leaving the field writes nothing.
        if (box->hasFocus()) xdotool({"key", "Tab"});
        ASSERT_TRUE(turnEventsUntil([&] { return !box->hasFocus(); }));
        turnEvents(50);
        EXPECT_EQ(size(), now) << "leaving the field wrote its old value again";
        EXPECT_EQ(project.history().undoDepth(), steps) << "leaving the field made an undo step";
        EXPECT_EQ(project.canRedo(), couldRedo);
    }
}


TEST_F(PersonOnX, AnAutosaveLeavesTheFieldBeingTypedInToThePerson) {
    App app;
    VideoEditProject& project = app.registry->primary();
    const TextOverlay title = TextOverlayEdits::newText(0);
    project.mutate([&](TimelineState& s) { TextOverlayEdits::appendTextOverlayOnNewRow(s, title); });
    ASSERT_TRUE(project.saveAs(folder / "typing.orvik"));
    const auto hasTitle = [&] {
        return std::any_of(project.state().textOverlays.begin(), project.state().textOverlays.end(),
                           [&](const TextOverlay& t) { return t.id == title.id; });
    };
    ASSERT_TRUE(App::activate(*app.main)) << "the window manager gave the window no focus";
    ScrubbableNumberField* box = shownSizeField(app, project, title);
    ASSERT_TRUE(box);

    // A notch in the Size field changes the project, so the autosave is due 2 s later; the person
    // goes on typing into the field and pauses past it.
    {
        const std::string astray = clickIntoField(*box);
        ASSERT_EQ(astray, "") << "no focus";
    }
    xdotool({"click", "4"});
    ASSERT_TRUE(turnEventsUntil([&] { return project.hasUnsavedChanges(); })) << "the notch changed nothing";
    xdotool({"type", "7"});
    ASSERT_TRUE(turnEventsUntil([&] { return !project.hasUnsavedChanges(); }, 5000)) << "no autosave";
    turnEvents(100);
    EXPECT_TRUE(box->hasFocus()) << "the autosave took the focus from the field being typed in";
    // The person's next key, a correction, still goes to the field, not to the timeline.
    xdotool({"key", "BackSpace"});
    turnEvents(200);
    EXPECT_TRUE(hasTitle()) << "the correction deleted the selected title";
    EXPECT_TRUE(box->hasFocus());
}
