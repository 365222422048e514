#include "Tavlen/app/windows/ProjectWindowController.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/shell/VideoEditView.h"
#include "Tavlen/editor/timelineview/VideoEditTimelineView.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "model/tests/edits/EditTestSupport.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "model/tests/project/ProjectTestSupport.h"

#include <QGesture>
#include <QLayout>
#include <QPointer>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;
using namespace tavlen;
using namespace tavlen::testing;

namespace {

// A registry whose project windows are the application's own, each hosting an editor, closed the
// way a user closes them (the window's close event).
class ProjectWindows : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        registry = std::make_unique<OpenProjects>();
        ProjectServices services;
        services.panels = panels;
        services.question = question;
        registry->setProjectServices(std::move(services));
        registry->setWindowMaker([this](VideoEditProject& p, OpenProjects::ClosedCallback closed) {
            auto* window = new ProjectWindowController(p, std::move(closed), *registry);
            auto* editor = new VideoEditView(p, EditorHost::projectWindow, &p.clock(), {}, window->editorPlace());
            window->editorPlace()->layout()->addWidget(editor);
            windows[&p] = window;
            editors[&p] = editor;
            return static_cast<ProjectWindowHost*>(window);
        });
        registry->setAIActivity([this](const VideoEditProject& p) -> std::optional<double> {
            auto it = aiSeconds.find(registry->shortID(p));
            if (it == aiSeconds.end()) return std::nullopt;
            return it->second;
        });
    }
    void TearDown() override {
        for (auto& [project, window] : windows)
            if (window) window->closeWithoutAsking();
        registry.reset();
        QCoreApplication::processEvents();
    }

    // Closes the project's window as the title bar's close button does.
    bool userCloses(VideoEditProject& p) {
        const bool closed = windows[&p]->close();
        QCoreApplication::processEvents();
        return closed;
    }

    VideoEditProject* open(const fs::path& file) {
        bool finished = false;
        VideoEditProject* result = nullptr;
        registry->openProject(file, OpenProjects::Show::front, [&](VideoEditProject* p) {
            result = p;
            finished = true;
        });
        EXPECT_TRUE(waitUntil([&] { return finished; }));
        return result;
    }

    // A project of its own window with one edit that is not saved yet.
    VideoEditProject& untitledWithAnEdit() {
        // New Project opens a window of its own only beside a primary that an AI client holds.
        aiSeconds[registry->shortID(registry->primary())] = 10;
        registry->newProject(registry->primary());
        VideoEditProject& p = *registry->others().back();
        p.mutate([](TimelineState& s) { s.mainClips = {makeClip(0, 3)}; });
        return p;
    }

    TempFolder tmp;
    ScopedEnv data{"XDG_DATA_HOME", (tmp / "data").string()};
    std::shared_ptr<FakePanels> panels = std::make_shared<FakePanels>();
    std::shared_ptr<FakeQuestion> question = std::make_shared<FakeQuestion>();
    std::unique_ptr<OpenProjects> registry;
    std::map<const VideoEditProject*, QPointer<ProjectWindowController>> windows;
    std::map<const VideoEditProject*, QPointer<VideoEditView>> editors;
    std::map<std::string, double> aiSeconds;
};

}  // namespace

TEST_F(ProjectWindows, RecentAIEditsAt299And300Seconds) {
    fs::path file = tmp / "ai.orvik";
    {
        VideoEditProject maker;
        ASSERT_TRUE(maker.saveAs(file));
    }
    VideoEditProject* p = open(file);
    ASSERT_NE(p, nullptr);
    const std::string id = registry->shortID(*p);
    EXPECT_FALSE(registry->hasRecentAIEdits(*p)) << "no AI session owns it";

    aiSeconds[id] = 299;
    EXPECT_TRUE(registry->hasRecentAIEdits(*p));
    ASSERT_TRUE(userCloses(*p));
    EXPECT_EQ(registry->others().size(), 1u) << "the project stays open without a window";
    EXPECT_TRUE(registry->needsWindow(*p));
    EXPECT_FALSE(registry->isVisible(*p));

    registry->showWindow(*p, true);
    ASSERT_TRUE(windows[p]);
    aiSeconds[id] = 300;
    EXPECT_FALSE(registry->hasRecentAIEdits(*p));
    ASSERT_TRUE(userCloses(*p));
    EXPECT_TRUE(registry->others().empty()) << "at 300 s the window closes with its project";

    // New Project beside a primary an AI client works on, and the limit message then.
    aiSeconds["p1"] = 10;
    registry->newProject(registry->primary());
    EXPECT_EQ(registry->others().size(), 1u);
    EXPECT_FALSE(registry->needsWindow(*registry->others()[0]));
    for (int i = 0; i < 6; ++i) registry->newProject(registry->primary());
    EXPECT_EQ(registry->allProjects().size(), 8u);
    registry->newProject(registry->primary());
    EXPECT_EQ(registry->allProjects().size(), 8u);
    EXPECT_EQ(registry->primary().notice(), "Orvik keeps at most 8 projects open. Close one first.");
}

// An AI client that is still working keeps the project open when its window closes, unasked.
TEST_F(ProjectWindows, AWindowAnAIClientWorksInClosesWithoutTheQuestion) {
    VideoEditProject& p = untitledWithAnEdit();
    aiSeconds[registry->shortID(p)] = 5;
    ASSERT_TRUE(userCloses(p));
    EXPECT_EQ(question->asked, 0);
    EXPECT_EQ(registry->others().size(), 1u);
    EXPECT_TRUE(p.hasUnsavedChanges()) << "the AI client's work stays as it is";
}

// The close question decides about an unsaved project; the editor in the window adds no save
// of its own while the window closes.
TEST_F(ProjectWindows, ClosingTheWindowLeavesTheSaveToItsQuestion) {
    struct Case {
        const char* name;
        int answer;  // Save…, Discard, Cancel
        bool closes;
        bool saved;
    };
    const Case cases[] = {{"Save…", 0, true, true}, {"Discard (Don't Save)", 1, true, false}, {"Cancel", 2, false, false}};
    for (const Case& c : cases) {
        VideoEditProject& p = untitledWithAnEdit();
        QPointer<VideoEditProject> project(&p);
        QPointer<VideoEditView> editor = editors[&p];
        ASSERT_TRUE(editor);
        QCoreApplication::processEvents();
        ASSERT_TRUE(editor->hasKeyMonitor()) << c.name;
        const fs::path destination = tmp / (std::to_string(c.answer) + ".orvik");
        panels->saveRequests.clear();
        panels->saveAnswers = {destination};
        question->asked = 0;
        question->answer = c.answer;

        EXPECT_EQ(userCloses(p), c.closes) << c.name;
        EXPECT_EQ(question->asked, 1) << c.name;
        EXPECT_EQ(question->lastMessage, "Save this project before closing it?") << c.name;
        EXPECT_EQ(panels->saveRequests.size(), c.answer == 0 ? 1u : 0u) << c.name << ": only Save… asks where";
        EXPECT_EQ(fs::exists(destination), c.saved) << c.name;
        if (c.closes) {
            EXPECT_TRUE(waitUntil([&] { return !project; })) << c.name << ": the project leaves with its window";
        } else {
            ASSERT_TRUE(project);
            EXPECT_TRUE(windows[&p]->isVisible()) << c.name;
            EXPECT_TRUE(p.hasUnsavedChanges()) << c.name;
            EXPECT_TRUE(editor->hasKeyMonitor()) << c.name << ": the editor stays as it was";
            windows[&p]->closeWithoutAsking();
        }
    }
}

// Closing the window of a project that has a file leaves its last edit on disk at once, also
// when an AI client keeps the project open without the window (no close question is asked then).
TEST_F(ProjectWindows, ClosingTheWindowOfAProjectWithAFileSavesItsEditAtOnce) {
    struct Case {
        const char* name;
        std::optional<double> aiSeconds;  // since an AI client last used the project
        bool keepsProject;
    };
    const Case cases[] = {{"an AI client works on it", 5.0, true}, {"no AI client", std::nullopt, false}};
    for (const Case& c : cases) {
        VideoEditProject& p = untitledWithAnEdit();
        QPointer<VideoEditProject> project(&p);
        const fs::path file = tmp / (std::string(c.keepsProject ? "kept" : "closed") + ".orvik");
        ASSERT_TRUE(p.saveAs(file)) << c.name;
        p.mutate([](TimelineState& s) { s.mainClips.push_back(makeClip(3, 2)); });
        ASSERT_TRUE(p.hasUnsavedChanges()) << c.name;
        if (c.aiSeconds)
            aiSeconds[registry->shortID(p)] = *c.aiSeconds;
        else
            aiSeconds.erase(registry->shortID(p));

        ASSERT_TRUE(userCloses(p)) << c.name;
        EXPECT_EQ(question->asked, 0) << c.name << ": a project with a file is not asked about";
        std::ifstream in(file);
        const nlohmann::json saved = nlohmann::json::parse(in, nullptr, false);
        ASSERT_FALSE(saved.is_discarded()) << c.name;
        EXPECT_EQ(saved["timeline"]["mainClips"].size(), 2u) << c.name << ": the last edit is on disk";
        if (c.keepsProject) {
            ASSERT_TRUE(project) << c.name;
            EXPECT_FALSE(p.hasUnsavedChanges()) << c.name;
        }
    }
}

namespace {

// Every object that can be reached, by class: the application's, the registry's, each window's
// with the window itself. Not Qt's gestures: those of a scroll area that went are deleted by Qt's
// gesture manager at the next event it filters, which a window that closed last may not have had
// yet. Nor a single shot still to come: it goes once it has fired, and on a busy machine one of
// the first cycle's may not have fired when the first count is taken.
std::map<std::string, int> reachableObjects(const QObject& registry) {
    std::map<std::string, int> count;
    auto add = [&](const QList<QObject*>& objects) {
        for (const QObject* o : objects)
            if (!qobject_cast<const QGesture*>(o) && std::string_view(o->metaObject()->className()) != "QSingleShotTimer")
                ++count[o->metaObject()->className()];
    };
    add(qApp->findChildren<QObject*>());
    add(registry.findChildren<QObject*>());
    for (QWidget* window : QApplication::topLevelWidgets()) {
        ++count[window->metaObject()->className()];
        add(window->findChildren<QObject*>());
    }
    return count;
}

}  // namespace

// A project opened in a window of its own, edited, saved and closed leaves no object behind: what
// the first one made for good (shared caches, styles) is counted after it.
TEST_F(ProjectWindows, AClosedProjectLeavesNoObjectBehind) {
    const fs::path file = tmp / "cycle.orvik";
    {
        VideoEditProject maker;
        maker.mutate([](TimelineState& s) { s.mainClips = {makeClip(0, 3), makeClip(3, 5)}; });
        ASSERT_TRUE(maker.saveAs(file));
    }
    auto cycle = [&] {
        VideoEditProject* p = open(file);
        ASSERT_NE(p, nullptr);
        QPointer<VideoEditProject> project(p);
        p->mutate([](TimelineState& s) { s.mainClips = {makeClip(0, 3), makeClip(3, 4)}; });
        ASSERT_TRUE(p->save());
        QCoreApplication::processEvents();
        ASSERT_TRUE(registry->close(*p));
        ASSERT_TRUE(waitUntil([&] { return !project; }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    };
    cycle();
    const auto objects = reachableObjects(*registry);
    const qsizetype widgets = QApplication::allWidgets().size();
    for (int i = 0; i < 3; ++i) cycle();
    EXPECT_EQ(reachableObjects(*registry), objects);
    EXPECT_EQ(QApplication::allWidgets().size(), widgets);
}

// However a project's window ends while it plays, with its timeline on screen, its editor goes
// before its project: the title bar's close button, Close Project, and the end of the run, when
// the registry goes with several windows still showing (a window deleted after its project hides
// its timeline then, which stops the gestures and the peek of the project's clock).
TEST_F(ProjectWindows, AWindowThatEndsWhileItsProjectPlaysGoesBeforeItsProject) {
    const fs::path file = tmp / "playing.orvik";
    {
        VideoEditProject maker;
        maker.mutate([](TimelineState& s) { s.mainClips = {makeClip(0, 3), makeClip(3, 5)}; });
        ASSERT_TRUE(maker.saveAs(file));
    }
    // Opens a copy of the file in a window of its own, shown, and plays it.
    int copies = 0;
    auto playing = [&]() -> VideoEditProject* {
        const fs::path copy = tmp / ("playing-" + std::to_string(++copies) + ".orvik");
        fs::copy_file(file, copy);
        VideoEditProject* p = open(copy);
        if (!p || !windows[p]) return nullptr;
        EXPECT_TRUE(waitUntil([&] { return windows[p]->isVisible(); }));
        QCoreApplication::processEvents();
        auto* timeline = editors[p]->findChild<VideoEditTimelineView*>();
        EXPECT_TRUE(timeline && timeline->isVisible() && !timeline->showsEmptyState()) << "the timeline is on screen";
        p->clock().play();
        EXPECT_TRUE(p->clock().isPlaying());
        return p;
    };
    struct Case {
        const char* name;
        std::function<void(VideoEditProject&)> end;
    };
    const Case cases[] = {
        {"the title bar's close button", [&](VideoEditProject& p) { EXPECT_TRUE(userCloses(p)); }},
        {"Close Project", [&](VideoEditProject& p) { EXPECT_TRUE(registry->close(p)); }},
    };
    for (const Case& c : cases) {
        VideoEditProject* p = playing();
        ASSERT_NE(p, nullptr) << c.name;
        QPointer<VideoEditProject> project(p);
        QPointer<ProjectWindowController> window = windows[p];
        c.end(*p);
        EXPECT_TRUE(waitUntil([&] { return !project && !window; })) << c.name << ": both go";
        EXPECT_TRUE(registry->others().empty()) << c.name;
    }

    std::vector<QPointer<ProjectWindowController>> showing;
    for (int i = 0; i < 3; ++i) {
        VideoEditProject* p = playing();
        ASSERT_NE(p, nullptr);
        showing.emplace_back(windows[p]);
    }
    registry.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    for (const auto& window : showing) EXPECT_FALSE(window) << "the registry took its windows with it";
}
