// The "AI Projects" list: which open projects it lists, what each row says of its project, and
// the row's three commands; and the More menu entry that opens it.
#include "Tavlen/ai/ui/AIProjectsSidebarSection.h"
#include "Tavlen/editor/toolbar/WorkbenchChrome.h"
#include "Tavlen/editor/toolbar/WorkbenchServices.h"
#include "Tavlen/tests/ai/ui/AIActivityViewsTestSupport.h"

#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

#include <limits>

namespace tavlen {
namespace {

using Phase = AIRound::Phase;

// Gives each test a fresh world and two readings of it: the short IDs the list would show, and the
// status a row would show for one project.
class AIProjectsListTest : public ::testing::Test {
protected:
    // Short IDs in list order let one comparison check both which projects are listed and their
    // sequence.
    std::vector<std::string> listed() {
        std::vector<std::string> ids;
        for (VideoEditProject* p : AIProjectsSidebarSection::listedProjects(world.sources())) ids.push_back(world.id(*p));
        return ids;
    }
    // The status is made anew from the round and the sources at each call, so a test sees a
    // changed job or round without refreshing a widget.
    AIProjectSidebarStatus status(VideoEditProject& project) {
        return AIProjectSidebarStatus::make(project, world.rounds.round(world.id(project)), world.sources());
    }
    testing::AIActivityWorld world;
};

// Crosses window or background with no owner, a current owner and a stale owner. A background
// project is listed whoever owns it, a windowed one when a session owns it under its present
// stamp.
TEST_F(AIProjectsListTest, ListsBackgroundProjectsAndWindowsAnAISessionStillOwns) {
    VideoEditProject& primary = world.registry.primary();
    // The main project is owned on purpose: its absence then comes from being the main one and not
    // from lacking an owner.
    world.own(primary);
    EXPECT_TRUE(listed().empty()) << "the main window's project is never listed";
    EXPECT_FALSE(world.views.hasProjects());

    struct Case {
        const char* name;
        bool window;
        // stale means claimed first and then given a new document generation, so the claim's stamp
        // no longer matches.
        enum { none, current, stale } owner;
        bool listed;
    };
    const Case cases[] = {
        {"background, owned by nobody", false, Case::none, true},
        {"background, owned", false, Case::current, true},
        {"window, owned under the present stamp", true, Case::current, true},
        {"window, owned by nobody", true, Case::none, false},
        {"window, another document loaded since the AI took it", true, Case::stale, false},
        {"background, another document loaded since", false, Case::stale, true},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        VideoEditProject& p = world.openProject(c.name, c.window);
        EXPECT_EQ(world.registry.isVisible(p), c.window) << c.name;
        if (c.owner != Case::none) world.own(p);
        // This has to follow the claim. The other way round the claim would take the new stamp and
        // the owner would count as current.
        if (c.owner == Case::stale) p.startNewDocumentGeneration();
        if (c.listed) expected.push_back(world.id(p));
    }
    EXPECT_EQ(listed(), expected) << "in the order of the open projects";
    EXPECT_TRUE(world.views.hasProjects());

    AIProjectsSidebarSection section(world.views, false);
    // The loop below indexes the rows by the expected count, so a different count has to end the
    // test here.
    ASSERT_EQ(section.rows().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(world.id(*section.rows()[i]->project()), expected[i]);
    // The section itself is not shown, so isVisible would be false in any case. isVisibleTo asks
    // whether the header would show along with its section.
    EXPECT_TRUE(section.header()->isVisibleTo(&section));
    EXPECT_EQ(section.header()->text(), "AI Projects");
}

// Follows the menu from an empty list to one background project, then opens the popover through
// the new entry and closes it again.
TEST_F(AIProjectsListTest, AnEmptyListShowsNothingAndTheMoreMenuOffersNoEntry) {
    AIProjectsSidebarSection section(world.views, false);
    EXPECT_TRUE(section.rows().empty());
    EXPECT_FALSE(section.header()->isVisibleTo(&section));

    WorkbenchServices services;
    world.views.install(services);
    WorkbenchMoreMenu more(services);
    EXPECT_EQ(more.menu()->actions().size(), 3) << "the three tools, no divider";

    VideoEditProject& background = world.openProject("Background", false);
    // The menu is rebuilt after the project opens and grows from 3 actions to 5: the three tools,
    // a divider at index 3 and the entry at index 4.
    more.rebuild();
    ASSERT_EQ(more.menu()->actions().size(), 5);
    EXPECT_TRUE(more.menu()->actions()[3]->isSeparator());
    EXPECT_EQ(more.menu()->actions()[4]->text(), "AI Projects");
    more.menu()->actions()[4]->trigger();
    ASSERT_TRUE(more.showsProjects());
    WorkbenchAIProjectsPopover* popover = more.projectsPopover();
    EXPECT_EQ(popover->body()->size(), QSize(360, 350));
    auto* shown = popover->findChild<AIProjectsSidebarSection*>();
    // A missing section ends the test before the pointer is used below.
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->rows().size(), 1u);
    EXPECT_EQ(shown->rows()[0]->project(), &background);
    EXPECT_FALSE(shown->isCompact());
    popover->close();
    EXPECT_FALSE(more.showsProjects()) << "closing the popover turns its switch off";
}

// Takes one project up the order of precedence: idle, a working round, the earliest job, a job
// that waits for the user, and at the top a stopped round.
TEST_F(AIProjectsListTest, TheRowSaysWhatTheAIDoesThere) {
    VideoEditProject& p = world.openProject("Trailer", false);
    const std::string id = world.id(p);
    AIRound& round = world.rounds.round(id);

    AIProjectSidebarStatus s = status(p);
    // The fields are the text, the icon, an optional detail, whether Stop is offered and whether
    // Close is enabled. An idle project has nothing to stop and may be closed.
    EXPECT_EQ(s, (AIProjectSidebarStatus{"Idle", "moon.zzz", std::nullopt, false, true})) << "no window yet";

    round.beginWorking(p);
    // A working round without jobs offers Stop and still leaves Close enabled; it takes a running
    // job to disable Close.
    EXPECT_EQ(status(p), (AIProjectSidebarStatus{"Editing…", "sparkles", std::nullopt, true, true}));

    // The earliest job speaks for the project, its share as the job reports it.
    auto exportJob = world.job(AIJobs::Kind::exportVideo, id, id);
    // The job's progress reads this variable by reference, so a new value shows in the next status
    // without touching the job.
    double share = 0.5;
    exportJob->progress = [&] { return std::optional<double>(share); };
    auto later = world.job(AIJobs::Kind::transcript, id, id);
    later->progress = [] { return std::optional<double>(0.9); };
    EXPECT_EQ(status(p), (AIProjectSidebarStatus{"Exporting 50%", "gearshape.2", std::nullopt, true, false}));
    share = 1.7;
    EXPECT_EQ(status(p).text, "Exporting 170%") << "neither clamped nor checked";
    // A job that reports no share keeps its word and loses the percentage.
    exportJob->progress = [] { return std::optional<double>(); };
    EXPECT_EQ(status(p).text, "Exporting");

    // A job waiting for the user outranks the running one started earlier.
    later->waitingForUser = [] { return std::optional<std::string>("Pick the language in Orvik"); };
    // The text the job waits with becomes the detail of the row, and the running export no longer
    // speaks for the project.
    EXPECT_EQ(status(p), (AIProjectSidebarStatus{"Needs you", "hand.point.up.left", "Pick the language in Orvik", true, false}));
    later->waitingForUser = [] { return std::optional<std::string>(); };

    // The earliest job waits in its lane: "Waiting in line", though a later one runs.
    exportJob->end(AIJobs::Status::done);
    // Both jobs end so that the queued export registered next is the earliest one still running.
    later->end(AIJobs::Status::done);
    // With the engine test answering false the submitted export is not started and stays in its
    // lane, which is the state the hourglass stands for.
    world.queue.setEngineTest(AIWorkQueue::Lane::exportVideo, [] { return false; });
    auto queued = world.job(AIJobs::Kind::exportVideo, id, id);
    ASSERT_TRUE(world.queue.submit(queued->id, AIWorkQueue::Lane::exportVideo, [] {}));
    // This job is not put in a lane and so counts as running. It is registered after the export
    // and must not take over the row.
    world.job(AIJobs::Kind::translation, id, id);
    EXPECT_EQ(status(p), (AIProjectSidebarStatus{"Waiting in line", "hourglass", std::nullopt, true, false}));

    // Stopped outranks everything, yet Stop stays offered and Close disabled while jobs run.
    round.stop();
    // The queued export and the translation are still registered here, which is why Stop is
    // offered and Close is not.
    EXPECT_EQ(status(p), (AIProjectSidebarStatus{"Stopped", "stop.circle", std::nullopt, true, false}));

    // Jobs of other projects say nothing of this one.
    VideoEditProject& windowed = world.openProject("Windowed", true);
    world.job(AIJobs::Kind::exportVideo, "p1", "p1");
    // An idle project with a window gets the window icon, where the background project above got
    // the moon.
    EXPECT_EQ(status(windowed), (AIProjectSidebarStatus{"Idle", "macwindow", std::nullopt, false, true}));

    struct Kind {
        AIJobs::Kind kind;
        const char* word;
    };
    // Kinds without a word of their own, here compress and inspection, read "Working".
    for (const Kind& k : {Kind{AIJobs::Kind::subtitles, "Making subtitles"}, Kind{AIJobs::Kind::translation, "Translating"},
                          Kind{AIJobs::Kind::transcript, "Transcribing"}, Kind{AIJobs::Kind::generate, "Generating"},
                          Kind{AIJobs::Kind::upscale, "Upscaling"}, Kind{AIJobs::Kind::voiceover, "Voiceover"},
                          Kind{AIJobs::Kind::compress, "Working"}, Kind{AIJobs::Kind::inspection, "Working"}})
        EXPECT_EQ(AIProjectSidebarStatus::activityWord(k.kind), k.word);
}

// A project without a file may be stopped from the list but not closed, in the row's buttons and
// in its context menu alike.
TEST_F(AIProjectsListTest, AnUntitledProjectCannotBeClosedFromTheList) {
    // Built by hand and added to the registry, because openProject would give the project a file
    // and with it a title.
    auto* untitled = new VideoEditProject(ProjectServices{}, &world.registry);
    world.registry.add(untitled);
    // The working round makes Stop available. It does not disable Close by itself, as the status
    // test shows, so a disabled Close here comes from the missing file.
    world.rounds.round(world.id(*untitled)).beginWorking(*untitled);
    AIProjectsSidebarSection section(world.views, false);
    ASSERT_EQ(section.rows().size(), 1u);
    AIProjectSidebarRow* row = section.rows()[0];
    EXPECT_EQ(row->status().text, "Editing…");
    EXPECT_TRUE(row->stopButton()->isVisibleTo(row));
    EXPECT_FALSE(row->closeButton()->isEnabled());
    // The menu is made without a parent, so the test has to own it.
    std::unique_ptr<QMenu> menu(row->makeContextMenu(nullptr));
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[0]->text(), "Stop");
    EXPECT_TRUE(menu->actions()[0]->isEnabled());
    EXPECT_EQ(menu->actions()[1]->text(), "Show Window");
    EXPECT_EQ(menu->actions()[2]->text(), "Close Project");
    EXPECT_FALSE(menu->actions()[2]->isEnabled());
}

// Runs the row's three commands in turn on one project, from background with a running export to
// stopped, then shown in a window, then closed.
TEST_F(AIProjectsListTest, TheRowStopsShowsAndClosesItsProject) {
    VideoEditProject& p = world.openProject("Cut", false);
    const std::string id = world.id(p);
    AIRound& round = world.rounds.round(id);
    round.beginWorking(p);
    std::vector<std::string> cancelled;
    // The cancel function just notes the project and leaves the job running, so the moment between
    // Stop and the job's end can be looked at.
    auto job = world.job(AIJobs::Kind::exportVideo, id, id, [&] { cancelled.push_back(id); });
    job->progress = [] { return std::optional<double>(0.25); };
    // A job that stops with another project; its ID must not turn up among the cancelled ones.
    world.job(AIJobs::Kind::exportVideo, "p1", "p1", [&] { cancelled.push_back("p1"); });

    AIProjectsSidebarSection section(world.views, false);
    ASSERT_EQ(section.rows().size(), 1u);
    AIProjectSidebarRow* row = section.rows()[0];
    EXPECT_EQ(row->titleText(), "Cut · " + id);
    EXPECT_EQ(row->helpText(row->status()), "Cut (" + id + ") · Exporting 25%");
    EXPECT_EQ(row->iconName(), "gearshape.2");
    EXPECT_FALSE(row->closeButton()->isEnabled()) << "a job runs";

    row->stopButton()->click();
    EXPECT_EQ(round.phase(), Phase::stopped);
    EXPECT_EQ(cancelled, std::vector<std::string>{id}) << "only the jobs that stop with this project";
    EXPECT_EQ(row->iconName(), "stop.circle");
    // Ending the job by hand takes the last reason for Stop away. Refreshing the section then
    // brings the buttons up to date, and Close becomes available.
    job->end(AIJobs::Status::cancelled);
    section.refresh();
    EXPECT_FALSE(row->stopButton()->isVisibleTo(row)) << "a stopped round without jobs offers no Stop";
    EXPECT_TRUE(row->closeButton()->isEnabled());

    // Show window makes the background project its window.
    ASSERT_TRUE(world.registry.needsWindow(p));
    row->showButton()->click();
    EXPECT_FALSE(world.registry.needsWindow(p));
    EXPECT_TRUE(world.registry.isVisible(p));
    // The project was listed for being in the background. With a window and no owner it drops out
    // until the claim on the next line brings it back.
    EXPECT_FALSE(world.views.hasProjects()) << "now in a window nobody owns";
    world.own(p);
    section.refresh();
    ASSERT_EQ(section.rows().size(), 1u);
    // The row is fetched again because a refresh may put another widget in its place.
    row = section.rows()[0];
    // The round is still stopped, and that outranks the icon for a project in a window.
    EXPECT_EQ(row->iconName(), "stop.circle");

    row->closeButton()->click();
    // The row goes while events run, so the emptied list is waited for and not read at once.
    EXPECT_TRUE(testing::pumpUntil([&] { return section.rows().empty(); }));
    EXPECT_TRUE(world.registry.others().empty());
    EXPECT_FALSE(section.header()->isVisibleTo(&section));
}

}  // namespace
}  // namespace tavlen
