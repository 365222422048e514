// The capture production work is judged against: what makes it stale, what the AI may read for
// it, and the way a paid-generation check started on the main thread comes back.
#include "Tavlen/ai/film/AIFilmProductionCapture.h"

#include "Tavlen/ai/film/AIFilmGraphShot.h"

#include "Tavlen/cloud/catalog/PellamCatalog.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/tests/ai/AIWorkspaceParts.h"
#include "Tavlen/tests/ai/film/AIFilmBoundPlanFixture.h"
#include "Tavlen/tests/cloud/film/FilmFixtures.h"
#include "Tavlen/tests/editor/EventLoopWait.h"
#include "Tavlen/tests/editor/QtTestApp.h"
#include "Tavlen/tests/editor/QuietProject.h"
#include "Tavlen/tools/EncodeQueue.h"
#include "core/media/FileURL.h"
#include "core/film/StoredFilmProduction.h"
#include "model/project/VideoEditProjectIO.h"
#include "model/tests/project/ProjectTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
namespace Capture = AIFilmProductionCapture;
using mcpkit::JSONValue;

BurnInStyle styleOfSize(double size) {
    BurnInStyle style = BurnInStyle::defaultStyle();
    style.fontSize = size;
    return style;
}

// The source duration is fixed at 2, so clips started at 0 and 2 lie end to end when played at
// normal speed.
EditClip clipOf(const fs::path& file, double start) {
    EditClip clip;
    clip.sourceURL = FileURL::fromPath(file);
    clip.timelineStart = start;
    clip.sourceDuration = 2;
    return clip;
}

// Each test gets its own folder, environment and project. Tests may replace or reset `project`
// freely, because the fixture reads it anew wherever it uses it and TearDown accepts a null one.
class ProductionCapture : public ::testing::Test {
protected:
    void SetUp() override { testing::app(); }
    // The project is destroyed only once its pending work is done, and queued events then run
    // while the temporary folder and the environment settings still exist, since members are
    // destroyed after TearDown. The null check is needed because a test may already have closed
    // the project.
    void TearDown() override {
        if (project) testing::pumpUntil([&] { return project->pendingWork() == 0; });
        project.reset();
        QCoreApplication::processEvents();
    }

    // Opens a saved copy of `state` and waits until the project holds it.
    void openSaved(const TimelineState& state, const std::string& name) {
        const fs::path file = tmp / "Projects" / name;
        fs::create_directories(file.parent_path());
        VideoEditProjectIO::save(state, file, {}, {});
        bool opened = false;
        project->open(file, [&] { opened = true; });
        // A failed ASSERT here returns from openSaved only; the calling test carries on with
        // whatever the project holds.
        ASSERT_TRUE(testing::pumpUntil([&] { return opened; }));
    }

    // Writes both media files before the clips point at them, under the same Projects folder that
    // openSaved saves into. No subtitle style is set, so a test that needs one adds it to the
    // returned state.
    TimelineState twoClips() {
        TimelineState s;
        s.mainClips = std::vector<EditClip>{clipOf(testing::writeFile(tmp / "Projects/Media/a.mov", "aaaa"), 0),
                                            clipOf(testing::writeFile(tmp / "Projects/Media/b.mov", "bb"), 2)};
        return s;
    }

    // Touches the master volume alone, leaving clips and subtitle style as they were, and goes
    // through mutate so that undo and redo have a step to work on.
    void edit(double volume) {
        project->mutate([volume](TimelineState& s) { s.masterVolume = volume; }, false);
    }

    // Declaration order matters: the two environment settings build their paths from `tmp`, and
    // the project comes last so that it is created after the environment points into the folder
    // and is destroyed first.
    testing::TempFolder tmp;
    testing::ScopedEnv data{"XDG_DATA_HOME", (tmp / "data").string()};
    testing::ScopedEnv cache{"XDG_CACHE_HOME", (tmp / "cache").string()};
    std::unique_ptr<VideoEditProject> project = testing::quietProject();
};

// Every change to what the capture judged makes it stale: the state (an edit, an undo, a redo),
// the document (replaced by an equal one) and the burn-in style standing in for a missing
// subtitle style. What leaves the judged values as they were keeps it current.
TEST_F(ProductionCapture, EveryChangeToWhatWasJudgedMakesTheCaptureStale) {
    struct Case {
        std::string name;
        std::optional<BurnInStyle> ownStyle;
        std::function<void()> before;  // on the opened project, before the capture
        std::function<void()> after;   // after it
        std::optional<double> standInAfter;
        bool current;
    };
    // The table is built before the loop creates its projects. The lambdas reach `project` through
    // the fixture, so each one acts on the project that is current when it runs.
    const std::vector<Case> cases = {
        {"nothing changes", std::nullopt, [] {}, [] {}, std::nullopt, true},
        {"an edit", std::nullopt, [] {}, [&] { edit(0.5); }, std::nullopt, false},
        {"an undo of an earlier edit", std::nullopt, [&] { edit(0.5); }, [&] { project->undo(); }, std::nullopt, false},
        {"a redo", std::nullopt, [&] { edit(0.5); project->undo(); }, [&] { project->redo(); }, std::nullopt, false},
        {"an edit undone again", std::nullopt, [] {}, [&] { edit(0.5); project->undo(); }, std::nullopt, true},
        {"the document reloaded from an equal file", std::nullopt, [] {},
         [&] {
             // The state is copied first because opening replaces it. Both sides are then equal in
             // value, so this row can turn stale only through the document having been replaced.
             const TimelineState before = project->state();
             openSaved(before, "copy.orvik");
             EXPECT_EQ(project->state(), before) << "the reloaded document must hold an equal state";
         },
         std::nullopt, false},
        {"the stand-in style changed", std::nullopt, [] {}, [] {}, 80.0, false},
        {"the stand-in style changed, own style kept", styleOfSize(30), [] {}, [] {}, 80.0, true},
        {"the own style changed", styleOfSize(30), [] {},
         [&] { project->mutate([](TimelineState& s) { s.projectSubtitleStyle = styleOfSize(31); }, false); },
         std::nullopt, false},
    };
    const BurnInStyle standIn = styleOfSize(56);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new project for each row keeps undo steps and edits of one row from reaching the next.
        project = testing::quietProject();
        TimelineState start = twoClips();
        start.projectSubtitleStyle = c.ownStyle;
        openSaved(start, "film.orvik");
        c.before();
        const Capture::Capture captured = Capture::capture(*project, standIn);
        // Without this check, a row expecting a stale capture would also pass if the capture had
        // never been current.
        EXPECT_TRUE(Capture::isCurrent(*project, captured, standIn));
        c.after();
        EXPECT_EQ(Capture::isCurrent(*project, captured, c.standInAfter ? styleOfSize(*c.standInAfter) : standIn),
                  c.current);
    }
}

// The evaluation carries the stand-in only where the project has no style of its own; the
// original is the project's state untouched, with its document generation.
TEST_F(ProductionCapture, TheEvaluationFillsInOnlyAMissingSubtitleStyle) {
    openSaved(twoClips(), "film.orvik");
    const Capture::Capture bare = Capture::capture(*project, styleOfSize(90));
    EXPECT_EQ(bare.original, project->state());
    EXPECT_FALSE(bare.original.projectSubtitleStyle);
    EXPECT_EQ(bare.evaluation.projectSubtitleStyle, styleOfSize(90));
    EXPECT_EQ(bare.generation, project->documentGeneration());
    // Comparing whole states, not just the style, shows that the fill-in changes nothing else.
    TimelineState expected = bare.original;
    expected.projectSubtitleStyle = styleOfSize(90);
    EXPECT_EQ(bare.evaluation, expected);

    project->mutate([](TimelineState& s) { s.projectSubtitleStyle = styleOfSize(30); }, false);
    const Capture::Capture own = Capture::capture(*project, styleOfSize(90));
    EXPECT_EQ(own.evaluation, own.original);
    EXPECT_EQ(own.evaluation.projectSubtitleStyle, styleOfSize(30));
}

// Without a stand-in given, the burn-in tool's current style is the one that counts.
TEST_F(ProductionCapture, TheBurnInToolsStyleStandsIn) {
    // The queue is reached by reference and outlives this test, so its style is remembered here
    // and put back below.
    EncodeQueue& queue = EncodeQueue::burnIn();
    const BurnInStyle kept = queue.burnInStyle();
    openSaved(twoClips(), "film.orvik");
    const Capture::Capture captured = Capture::capture(*project);
    EXPECT_EQ(captured.evaluation.projectSubtitleStyle, kept);
    EXPECT_TRUE(Capture::isCurrent(*project, captured));
    BurnInStyle changed = kept;
    // Picks a size sure to differ: 41 if the current one is 40, otherwise 40.
    changed.fontSize = kept.fontSize == 40 ? 41 : 40;
    queue.setBurnInStyle(changed);
    EXPECT_FALSE(Capture::isCurrent(*project, captured));
    // Restoring the style also shows that currency depends on the style's value, not on whether it
    // was ever set in between.
    queue.setBurnInStyle(kept);
    EXPECT_TRUE(Capture::isCurrent(*project, captured));
}

// In the ask mode the AI reads what the workspace allows (here: the media the timeline uses);
// with full access, everything asked about.
TEST_F(ProductionCapture, ReadableFilesFollowThePermissionModeAndTheWorkspace) {
    testing::AIWorkspaceParts parts;
    const TimelineState state = twoClips();
    openSaved(state, "film.orvik");
    const fs::path used = tmp / "Projects/Media/a.mov";
    // This folder lies beside the temporary one, outside the project's media. The random name
    // keeps concurrent runs apart, and the test has to remove the folder itself at the end.
    const fs::path elsewhere = testing::writeFile(tmp.path().parent_path() / ("orvik-capture-" + platform::Uuid::random().toString()) / "frame.png", "png");
    const Capture::ReadAccess access{parts.workspace, parts.access, std::nullopt};
    EXPECT_EQ(Capture::readableFiles({used, elsewhere}, *project, access), (Capture::ReadableFiles{used}));
    EXPECT_TRUE(Capture::isReadable(used, *project, access));
    EXPECT_FALSE(Capture::isReadable(elsewhere, *project, access));
    // `access` is not rebuilt after the switch, so the same object must give an answer that
    // follows the new mode.
    parts.access.setMode(AIAccessMode::full);
    EXPECT_EQ(Capture::readableFiles({used, elsewhere}, *project, access), (Capture::ReadableFiles{used, elsewhere}));
    EXPECT_EQ(Capture::readableFiles({}, *project, access), Capture::ReadableFiles{});
    fs::remove_all(elsewhere.parent_path());
}

// Both shots start as copies with id "s2" and the second is renamed "s3". With two shots, 0 and 1
// are valid, while 2 is just past the end and 7 far past it; neither may be read.
TEST(AIFilmProductionCaptureShotIDs, PositionsBeyondTheEndAreSkipped) {
    AIFilmProductionGraph::Shot shot;
    shot.film = filmtest::middleShot();
    std::vector<AIFilmProductionGraph::Shot> shots(2, shot);
    shots[1].film.shot.id = "s3";
    EXPECT_EQ(Capture::shotIDs({0, 1, 2, 7}, shots), (std::set<std::string>{"s2", "s3"}));
    EXPECT_EQ(Capture::shotIDs({}, shots), std::set<std::string>{});
    EXPECT_EQ(Capture::shotIDs({0}, {}), std::set<std::string>{});
}

// What the main-thread road answers, whatever the off-main check found: a never-saved project
// is refused first; a project that changed or went away, or a cancelled call, wins over the
// check's own answer.
TEST_F(ProductionCapture, TheMainThreadRoadRefusesAChangedOrUnsavedProject) {
    // The refusals are compared as complete text, so a change of wording in the check has to be
    // made here too.
    const std::string unsaved = "production: Save the owned project before official generation.";
    const std::string changed = "production: The project changed while checking its production sources; read the "
                                "current plan and quote again.";
    const std::string noPlan = "production: Author save_project.production with the prepared_render and explicit film "
                               "state/sound before an official quote.";
    struct Case {
        std::string name;
        bool saved;
        std::function<void()> meanwhile;  // on the main thread before the answer comes back
        bool cancel;
        std::string expected;
    };
    // The edit, replacement, cancel and close rows would end in the no-plan refusal if left alone,
    // since none of them stores a plan. Getting the changed-project text instead proves which
    // answer wins.
    const std::vector<Case> cases = {
        {"never saved", false, [] {}, false, unsaved},
        {"saved, no plan", true, [] {}, false, noPlan},
        {"edited meanwhile", true, [&] { edit(0.25); }, false, changed},
        {"document replaced meanwhile", true, [&] { project->startNewDocumentGeneration(); }, false, changed},
        {"cancelled", true, [] {}, true, changed},
        {"closed meanwhile", true, [&] { project.reset(); }, false, changed},
    };
    testing::AIWorkspaceParts parts;
    const Capture::ReadAccess access{parts.workspace, parts.access, std::nullopt};
    const PellamFilm film = filmtest::middleShot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project = testing::quietProject();
        testing::startQuietly(*project, [&](TimelineState& s) { s = twoClips(); });
        // Setting a URL is enough to count as saved here; no project file is written.
        if (c.saved) project->setDocumentURL(tmp / "Projects/film.orvik");
        auto cancelled = std::make_shared<std::atomic<bool>>(false);
        std::optional<Capture::Checked> answer;
        // The previous shot's render and an empty catalog merely fill the arguments: none of the
        // expected refusals concerns either of them.
        Capture::checkProductionSources(film, film.previous->render, PellamCatalog{}, *project, JSONValue::array({}),
                                        access, cancelled, [&](Capture::Checked result) { answer = std::move(result); });
        // Runs after the check has been started but before events are pumped, which is the gap in
        // which a user could edit, replace or close the project.
        c.meanwhile();
        if (c.cancel) cancelled->store(true);
        ASSERT_TRUE(testing::pumpUntil([&] { return answer.has_value(); }));
        ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(*answer));
        // A refusal arrives as a stored exception, so it is rethrown to read its text. An
        // exception of another type is not caught here and fails the test.
        try {
            std::rethrow_exception(std::get<std::exception_ptr>(*answer));
        } catch (const PellamFilmError& error) {
            EXPECT_EQ(error.description(), c.expected);
        }
        // The next row replaces the project, so remaining work is finished first; in the closed
        // row there is no project left to ask.
        EXPECT_TRUE(testing::pumpUntil([&] { return !project || project->pendingWork() == 0; }));
    }
}

// A project that stays as it was gets the check's own identity back, the one the check gives for
// the capture's evaluation; its failure comes back unchanged.
TEST_F(ProductionCapture, TheMainThreadRoadAnswersWithTheChecksOwnResult) {
    // The shots are bound before the timeline and plan are copied into the state, so both copies
    // carry the result of the binding.
    boundplan::Bench bench(2);
    bench.bindAll();
    TimelineState state = bench.timeline;
    state.production = StoredFilmProduction::of(bench.plan);
    testing::startQuietly(*project, [&](TimelineState& s) { s = state; });
    project->setDocumentURL(tmp / "Projects/film.orvik");
    const PellamCatalog catalog = *PellamCatalog::decode(JSONValue::decode(
        R"({"models":[{"id":"pellam-film-1","kind":"text_to_video","params":{"mode":["frames"]}}]})"));
    testing::AIWorkspaceParts parts;
    const Capture::ReadAccess access{parts.workspace, parts.access, std::nullopt};
    const auto shots = bench.shots();
    // Runs one check to its end. The lambda returns a value, so it cannot use ASSERT; if no answer
    // comes, EXPECT records the failure and a null JSON value stands in.
    auto answer = [&](const PellamCatalog& offered) {
        std::optional<Capture::Checked> result;
        Capture::checkProductionSources(shots[1].film, shots[1].render, offered, *project, JSONValue::array({}), access,
                                        nullptr, [&](Capture::Checked checked) { result = std::move(checked); });
        EXPECT_TRUE(testing::pumpUntil([&] { return result.has_value(); }));
        return result.value_or(Capture::Checked{JSONValue()});
    };
    const Capture::Capture captured = Capture::capture(*project);
    // Calls the check directly on the same evaluation and document generation, giving the value
    // that the answer from the asynchronous call must equal.
    const JSONValue direct = Capture::checkOfficialRequest(shots[1].film, shots[1].render, captured.evaluation,
                                                           captured.generation, catalog, {}, JSONValue::array({}));
    const Capture::Checked checked = answer(catalog);
    ASSERT_TRUE(std::holds_alternative<JSONValue>(checked));
    EXPECT_EQ(std::get<JSONValue>(checked), direct);

    // An empty catalog makes the check itself fail while the project stays unchanged, so its own
    // message must arrive and not the one about a changed project.
    const Capture::Checked refused = answer(PellamCatalog{});
    ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(refused));
    try {
        std::rethrow_exception(std::get<std::exception_ptr>(refused));
    } catch (const PellamFilmError& error) {
        EXPECT_EQ(error.description(), "production.render: Use a currently offered public model for this render kind.");
    }
}

}  // namespace
}  // namespace tavlen
