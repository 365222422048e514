#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/editor/workspace/RecentProjects.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/editor/StandInProjectWindow.h"
#include "model/tests/project/ProjectTestSupport.h"


#include <gtest/gtest.h>

#include <map>

namespace fs = std::filesystem;
using namespace tavlen;
using namespace tavlen::testing;

namespace {

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        freshRegistry();
    }
    // A registry whose project windows are stand-ins.
    void freshRegistry() {
        // When a registry already exists, the new one is constructed before the assignment
        // destroys the old one, so for a moment both are alive.
        registry = std::make_unique<OpenProjects>();
        registry->setWindowMaker([this](VideoEditProject& p, OpenProjects::ClosedCallback closed) {
            auto w = std::make_unique<StandInProjectWindow>(p, std::move(closed));
            StandInProjectWindow* raw = w.get();
            windows[&p] = std::move(w);
            return raw;
        });
    }
    void TearDown() override {
        // Members are destroyed in reverse order, which would free the windows before the registry
        // that was handed pointers to them. Resetting here turns that order round.
        registry.reset();
        QCoreApplication::processEvents();
    }

    // The saving project is gone when this returns, so the file exists on disk without being open
    // in the registry. The check is an EXPECT because an ASSERT cannot be used in a function that
    // returns a value.
    fs::path projectFile(const std::string& name) {
        fs::path file = tmp / name;
        VideoEditProject maker;
        EXPECT_TRUE(maker.saveAs(file));
        return file;
    }

    // Waits for the callback and returns its project. A null result means a failed or refused
    // open; a callback that never came also gives null, but fails the EXPECT as well.
    VideoEditProject* open(const fs::path& file, OpenProjects::Show show = OpenProjects::Show::front) {
        bool finished = false;
        VideoEditProject* result = nullptr;
        registry->openProject(file, show, [&](VideoEditProject* p) {
            result = p;
            finished = true;
        });
        EXPECT_TRUE(waitUntil([&] { return finished; }));
        return result;
    }

    TempFolder tmp;
    std::unique_ptr<OpenProjects> registry;
    std::map<const VideoEditProject*, std::unique_ptr<StandInProjectWindow>> windows;
};

}  // namespace

TEST_F(Registry, ShortIDsAreIssuedOnceAndNeverReused) {
    EXPECT_EQ(registry->shortID(registry->primary()), "p1");
    VideoEditProject* a = open(projectFile("a.orvik"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(registry->shortID(*a), "p2");
    EXPECT_TRUE(registry->close(*a));
    EXPECT_EQ(registry->others().size(), 0u);

    EXPECT_EQ(open(tmp / "missing.orvik"), nullptr) << "a failed open consumes p3";
    ASSERT_TRUE(registry->failure.has_value()) << "the failed project's own notice";
    EXPECT_NE(registry->failure->find("missing.orvik"), std::string::npos);
    VideoEditProject* b = open(projectFile("b.orvik"));
    ASSERT_NE(b, nullptr);
    // The primary took p1, the closed project p2 and the failed open p3. Lookup is by exact case,
    // and p2 finds nothing rather than a later project.
    EXPECT_EQ(registry->shortID(*b), "p4");
    EXPECT_EQ(registry->project("p4"), b);
    EXPECT_EQ(registry->project("P4"), nullptr);
    EXPECT_EQ(registry->project("p2"), nullptr);
}

TEST_F(Registry, TheNinthProjectIsRefusedButAnOpenFileIsStillFound) {
    std::vector<fs::path> files;
    for (int i = 0; i < 8; ++i) files.push_back(projectFile("f" + std::to_string(i) + ".orvik"));
    // The primary fills one of the eight places, so seven opens reach the limit and files[7] would
    // be the ninth project.
    for (int i = 0; i < 7; ++i) ASSERT_NE(open(files[static_cast<std::size_t>(i)]), nullptr) << i;
    EXPECT_EQ(registry->allProjects().size(), 8u);
    const int issued = registry->shortIDs().issued;

    EXPECT_EQ(open(files[7]), nullptr);
    EXPECT_EQ(registry->failure, "Orvik keeps at most 8 projects open. Close one first.");
    EXPECT_EQ(registry->shortIDs().issued, issued) << "the limit is checked before an id is issued";
    EXPECT_EQ(registry->createProject(tmp / "new.orvik", OpenProjects::Show::none), nullptr);
    EXPECT_EQ(registry->failure, "Orvik keeps at most 8 projects open. Close one first.");

    // A file that is already open is found even at the limit, and this success clears the earlier
    // failure. The primary is not among others(), so files[3] sits at index 3 there.
    VideoEditProject* again = open(files[3]);
    EXPECT_EQ(again, registry->others()[3]);
    EXPECT_FALSE(registry->failure.has_value());
}

// The limit is looked at when an open begins: two opens begun together beside seven projects
// both land, and the next one is refused.
TEST_F(Registry, TheLimitIsCheckedWhenAnOpenBegins) {
    std::vector<fs::path> files;
    for (int i = 0; i < 9; ++i) files.push_back(projectFile("g" + std::to_string(i) + ".orvik"));
    for (int i = 0; i < 6; ++i) ASSERT_NE(open(files[static_cast<std::size_t>(i)]), nullptr) << i;
    ASSERT_EQ(registry->allProjects().size(), 7u);
    std::vector<VideoEditProject*> landed;
    int finished = 0;
    // Calls the registry directly, because open() would wait for the first project to land before
    // the second began. Both begin with seven open, one below the limit, and so end at nine.
    for (int i = 6; i < 8; ++i)
        registry->openProject(files[static_cast<std::size_t>(i)], OpenProjects::Show::none, [&](VideoEditProject* p) {
            landed.push_back(p);
            ++finished;
        });
    ASSERT_TRUE(waitUntil([&] { return finished == 2; }));
    EXPECT_NE(landed[0], nullptr);
    EXPECT_NE(landed[1], nullptr);
    EXPECT_EQ(registry->allProjects().size(), 9u);
    EXPECT_FALSE(registry->failure.has_value());
    EXPECT_EQ(open(files[8]), nullptr);
    EXPECT_EQ(registry->failure, "Orvik keeps at most 8 projects open. Close one first.");
}

// The open panel of a project an AI client touched within the last 300 s opens the chosen file
// as a project of its own, from every place the panel is shown; otherwise it replaces the document.
TEST_F(Registry, TheOpenPanelOpensBesideAProjectAnAIClientWorksOn) {
    struct Case {
        std::optional<double> aiSeconds;
        bool beside;
    };
    // The bound is exclusive: 299 s still opens beside, 300 s replaces the document, and no
    // recorded activity counts as no AI client.
    const Case cases[] = {{std::nullopt, false}, {10, true}, {299, true}, {300, false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aiSeconds ? *c.aiSeconds : -1);
        // Each case needs an untitled primary and no other projects, or the document of the case
        // before would decide the result.
        freshRegistry();
        auto panels = std::make_shared<FakePanels>();
        ProjectServices services;
        services.panels = panels;
        registry->setProjectServices(services);
        registry->setAIActivity([&c](const VideoEditProject&) { return c.aiSeconds; });
        // The folder the AI workspace reckons for the project (the one last opened for the AI).
        const fs::path aiBase = tmp / "opened for the AI";
        registry->setAIWorkspaceBase([&](const VideoEditProject&) { return aiBase; });
        const fs::path file = projectFile("chosen" + std::to_string(n++) + ".orvik");
        panels->openAnswers.push_back(file);

        VideoEditProject& primary = registry->primary();
        bool finished = false;
        primary.presentOpenPanel([&] { finished = true; });
        ASSERT_TRUE(waitUntil([&] { return finished; }));
        ASSERT_EQ(panels->openRequests.size(), 1u);
        EXPECT_EQ(panels->openRequests[0].prompt, "Open");
        EXPECT_EQ(panels->openRequests[0].startFolder, aiBase);
        if (c.beside) {
            EXPECT_FALSE(primary.documentURL().has_value()) << "the AI's project keeps its document";
            ASSERT_EQ(registry->others().size(), 1u);
            EXPECT_EQ(registry->others()[0]->documentURL(), file);
        } else {
            EXPECT_EQ(primary.documentURL(), file);
            EXPECT_TRUE(registry->others().empty());
        }
        // The save panel starts in the document's folder, and there too for an untitled project.
        primary.presentSavePanel();
        ASSERT_EQ(panels->saveRequests.size(), 1u);
        // At 10 and 299 s the primary is still untitled and falls back to the AI folder. In the
        // other two cases it now holds the chosen file, whose folder wins.
        EXPECT_EQ(panels->saveRequests[0].startFolder, c.beside ? aiBase : file.parent_path());
        // The workspace callback refers to this pass's aiBase, so the registry has to go before
        // the loop body ends.
        registry.reset();
        QCoreApplication::processEvents();
    }
}

TEST_F(Registry, TheSameFileThroughALinkOrDotsCountsAsOpen) {
    fs::path file = projectFile("same.orvik");
    VideoEditProject* first = open(file);
    ASSERT_NE(first, nullptr);
    // The folder must really exist, since the file system cannot resolve a path through sub/..
    // without it.
    fs::create_directories(tmp / "sub");
    fs::create_symlink(file, tmp / "link.orvik");
    EXPECT_EQ(open(tmp / "link.orvik"), first);
    EXPECT_EQ(open(tmp / "sub" / ".." / "same.orvik"), first);
    EXPECT_EQ(registry->others().size(), 1u);
    EXPECT_TRUE(OpenProjects::sameFile(tmp / "sub/../same.orvik", tmp / "link.orvik"));
    // other.orvik was never created, so a path with no file behind it simply compares as
    // different.
    EXPECT_FALSE(OpenProjects::sameFile(tmp / "same.orvik", tmp / "other.orvik"));
}

TEST_F(Registry, WindowsVisibilityAndThePrimary) {
    VideoEditProject* hidden = open(projectFile("hidden.orvik"), OpenProjects::Show::none);
    ASSERT_NE(hidden, nullptr);
    EXPECT_TRUE(registry->needsWindow(*hidden));
    EXPECT_FALSE(registry->isVisible(*hidden));
    EXPECT_FALSE(hidden->isVisible()) << "a project without a window does not rebuild its preview";
    EXPECT_EQ(hidden->rebuildGeneration(), 0u) << "its load asked for no rebuild: it was never shown";
    EXPECT_FALSE(hidden->isRebuilding());
    registry->showWindow(*hidden, true);
    EXPECT_FALSE(registry->needsWindow(*hidden));
    EXPECT_TRUE(registry->isVisible(*hidden));
    EXPECT_EQ(hidden->rebuildGeneration(), 1u) << "shown, it builds its preview";
    EXPECT_EQ(registry->cascade(), QPoint(100, 100)) << "the first window is centred";
    VideoEditProject* shown = open(projectFile("shown.orvik"));
    ASSERT_NE(shown, nullptr);
    // The offset grows by 22 on both axes, from 100 to 122.
    EXPECT_EQ(registry->cascade(), QPoint(122, 122)) << "the next one cascades";

    registry->projectWindowBecameKey(*shown);
    EXPECT_EQ(registry->keyProjectWindow(), shown);
    // Losing key status counts only for the window that holds it, so a notice from another window
    // leaves the current one in place.
    registry->projectWindowResignedKey(*hidden);
    EXPECT_EQ(registry->keyProjectWindow(), shown);
    windows[shown]->closeWithoutAsking();
    EXPECT_EQ(registry->keyProjectWindow(), nullptr) << "a closed window is no longer key";

    // The primary refuses to close, and it counts as visible although no window was shown for it
    // here.
    EXPECT_FALSE(registry->close(registry->primary()));
    EXPECT_TRUE(registry->isVisible(registry->primary()));
    EXPECT_FALSE(registry->needsWindow(registry->primary()));
}

TEST(RecentDocuments, ExistingProjectFilesOnlyMostRecentFirst) {
    TempFolder tmp;
    std::vector<std::string> saved;
    RecentProjects recent;
    recent.setStore({[] { return std::vector<std::string>{"relative.orvik"}; },
                     [&](const std::vector<std::string>& list) { saved = list; }});
    EXPECT_TRUE(recent.files().empty()) << "only absolute paths are documents";

    const fs::path older = writeFile(tmp / "older.TAVLENPROJ", "{}");
    const fs::path movie = writeFile(tmp / "clip.mp4", "x");
    const fs::path gone = tmp / "gone.orvik";
    recent.note(older);
    recent.note(movie);
    recent.note(gone);
    // The clip is dropped for its extension and gone.orvik because it does not exist. The
    // upper-case extension passes, so case is ignored there.
    EXPECT_EQ(recent.existingURLs(12), std::vector<fs::path>{older});
    EXPECT_EQ(saved.size(), 3u) << "the list itself keeps what no longer exists";

    std::vector<fs::path> many;
    for (int i = 0; i < 14; ++i) {
        many.push_back(writeFile(tmp / ("p" + std::to_string(i) + ".orvik"), "{}"));
        recent.note(many.back());
    }
    // Of p0 to p13 the newest twelve are p13 down to p2, which pushes out p1, p0 and the older
    // file.
    std::vector<fs::path> shown = recent.existingURLs(12);
    ASSERT_EQ(shown.size(), 12u);
    EXPECT_EQ(shown.front(), many[13]);
    EXPECT_EQ(shown.back(), many[2]);

    recent.forget(many[12]);
    // The limit applies after the removal: without p12 the first three are p13, p11 and p10.
    shown = recent.existingURLs(3);
    EXPECT_EQ(shown, (std::vector<fs::path>{many[13], many[11], many[10]}));

    RecentProjects reread;
    reread.setStore({[&] { return saved; }, {}});
    EXPECT_EQ(reread.files().size(), saved.size());
    EXPECT_EQ(reread.files().front(), many[13]);
}
