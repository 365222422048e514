// The production re-check of an official request against a saved project whose production plan
// authored the shot: both proofs pass with equal evidence, and each change made during one of its
// waits refuses the call with the message of the step that sees it.
#include "Tavlen/ai/cloud/film/PellamOfficialRecheck.h"

#include "Tavlen/ai/cloud/film/PellamOfficialRequestIdentity.h"
#include "Tavlen/ai/cloud/film/PellamOfficialSources.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/tests/ai/AIWorkspaceParts.h"
#include "Tavlen/tests/ai/cloud/film/OfficialShotRequest.h"
#include "Tavlen/tests/ai/film/AIFilmBoundPlanFixture.h"
#include "Tavlen/tests/editor/EventLoopWait.h"
#include "Tavlen/tests/editor/QtTestApp.h"
#include "Tavlen/tests/editor/QuietProject.h"
#include "core/film/StoredFilmProduction.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
namespace Tool = PellamOfficialGenerateTool;
namespace Capture = AIFilmProductionCapture;
using mcpkit::JSONValue;

// Expected when the scope confirmation passes but the second proof no longer matches the first:
// the plan, the document or the project itself changed during the wait.
constexpr const char* kProductionChanged =
    "production: Production plan, actual source, anchors or sound changed; obtain and review a new quote before "
    "submission.";
// The tests put this text into the error their own scope confirmation answers with, so finding it
// in the outcome shows that the re-check hands that error on unchanged.
constexpr const char* kScopeChanged =
    "The Pellam account/key or project changed during preparation. Nothing new was submitted; read the current "
    "project and quote again.";



// Holds a saved project whose second shot has a prepared first frame, together with the request
// and plan made from that shot. Tests change these members directly, or through the callbacks of
// run(), which drives one re-check to its outcome. The request, the plan's sources and the project
// all derive from the bench, so a change to only one of them is what a proof has to notice.
class OfficialRecheck : public ::testing::Test {
public:  // the case tables change the fixture through a reference to it
    void SetUp() override {
        testing::app();
        parts.access.setMode(AIAccessMode::full);
        // The anchor comes first because the shots, the request, the reference file and the stored
        // production below are all taken from the bench afterwards.
        anchorImage = testing::officialshot::anchorSecondShot(bench);
        shots = bench.shots();
        request = testing::officialshot::requestOf(shots.at(1), "5b0e2f5e-7d8a-4c1e-b0a4-2f3a9d6c7e10");
        plan.references.mode = "frames";
        plan.references.files = {testing::officialshot::firstFrameReference(anchorImage)};
        plan.catalog = testing::officialshot::filmCatalog();
        // Taken from the files assigned just above, so the order matters. This is the record of
        // the references as prepared; it is not refreshed when a test later touches the image.
        plan.sources = Tool::sourcesJSON(plan.references.files);
        plan.folder = bench.tmp / "Generated";
        plan.stem = "shot-2";
        plan.argumentsDigest = std::string(64, 'd');
        // Comes last, since it copies the bench's timeline and plan as they stand at this moment.
        openSaved();
    }
    void TearDown() override {
        // Some tests close the project themselves, so it may be null here. Otherwise its
        // background work is drained before the project is destroyed.
        if (project) testing::pumpUntil([&] { return project->pendingWork() == 0; });
        project.reset();
        // Runs events still queued after the project is gone, while the fixture members they might
        // refer to still exist.
        QCoreApplication::processEvents();
    }

    // Replaces any project already open with a fresh one holding the bench's plan. The document
    // URL is what makes it count as saved: with the URL cleared, the re-check refuses before its
    // first evaluation.
    void openSaved() {
        project = testing::quietProject();
        testing::startQuietly(*project, [&](TimelineState& s) {
            s = bench.timeline;
            s.production = StoredFilmProduction::of(bench.plan);
        });
        project->setDocumentURL(bench.tmp / "Projects/film.orvik");
    }
    // Saves the plan again with its revision raised, as a new authoring round does.
    void saveNewPlanRevision() {
        // Works on a copy, so the bench keeps its revision. With the bench at revision r the
        // project gets r + 1, and a second call would store r + 1 again, not r + 2.
        FilmProductionState revised = bench.plan;
        revised.revision += 1;
        project->mutate([revised](TimelineState& s) { s.production = StoredFilmProduction::of(revised); }, false);
    }

    // Runs the re-check with a scope confirmation that first runs `meanwhile`, then answers
    // `scopeAnswer`; waits for the one outcome.
    Tool::RecheckOutcome run(const std::function<void()>& meanwhile = {}, std::exception_ptr scopeAnswer = nullptr,
                             const std::function<void()>& duringFirst = {}, bool cancel = false) {
        // Counted anew for each run, so a test reads the number for its latest run only.
        confirmations = 0;
        auto cancelled = std::make_shared<std::atomic<bool>>(false);
        std::optional<Tool::RecheckOutcome> outcome;
        // The callbacks below hold references to these locals, so this function must not return
        // before the outcome has arrived.
        int answers = 0;
        const Capture::ReadAccess access{parts.workspace, parts.access, std::nullopt};
        Tool::recheckProduction(
            plan, request, *project, access,
            [&](std::function<void(std::exception_ptr)> answer) {
                ++confirmations;
                // The change is made before the answer is given, so it is already in place when
                // the second proof starts.
                if (meanwhile) meanwhile();
                answer(scopeAnswer);
            },
            cancelled,
            [&](Tool::RecheckOutcome result) {
                ++answers;
                outcome = std::move(result);
            });
        // Runs after the call has started but before this function pumps the event loop, so the
        // change falls into the first evaluation's wait.
        if (duringFirst) duringFirst();
        if (cancel) cancelled->store(true);
        EXPECT_TRUE(testing::pumpUntil([&] { return outcome.has_value(); }));
        // Gives a wrongly repeated outcome the chance to arrive and be counted before the locals
        // go away.
        QCoreApplication::processEvents();
        EXPECT_EQ(answers, 1) << "the outcome comes once";
        // If the wait timed out, the null error stands in for the outcome. refusal() turns it into
        // "?", which matches neither a pass nor an expected message.
        return outcome.value_or(Tool::RecheckOutcome(std::exception_ptr{}));
    }
    std::string refusal(const Tool::RecheckOutcome& outcome) {
        // An empty string means the re-check passed, so tests can compare passes and refusals in
        // the same way.
        if (const auto* failure = std::get_if<std::exception_ptr>(&outcome)) return *failure ? testing::officialshot::describe(*failure) : "?";
        return "";
    }
    // What the production check answers for the project as it is now.
    JSONValue evidenceNow() {
        // Captures the project afresh, but takes film and render from the authored shot and not
        // from the request, which gives the tests a separately computed value to compare the
        // authority with.
        const Capture::Capture c = Capture::capture(*project);
        return Capture::checkOfficialRequest(shots.at(1).film, shots.at(1).render, c.evaluation, c.generation,
                                             plan.catalog, bench.readable, plan.sources);
    }

    // Members are built in this order and destroyed in reverse: the folder exists before the
    // environment points into it, and the environment is set before the workspace, bench and
    // project are made.
    testing::TempFolder data;
    testing::ScopedEnv dataHome{"XDG_DATA_HOME", (data / "data").string()};
    testing::ScopedEnv cacheHome{"XDG_CACHE_HOME", (data / "cache").string()};
    testing::AIWorkspaceParts parts;
    static filmplan::Story anchoredStory() {
        filmplan::Story story = filmplan::story(3);
        // Index 1 is the second shot, the same one that SetUp anchors and that shots.at(1) turns
        // into the request.
        story.renders[1] = boundplan::frameRender(1, true, false);
        return story;
    }
    using Bench = boundplan::Bench;
    Bench bench{anchoredStory()};
    fs::path anchorImage;
    std::vector<AIFilmProductionGraph::Shot> shots;
    PellamJobRequest request;
    Tool::Plan plan;
    std::unique_ptr<VideoEditProject> project;
    int confirmations = 0;
};

TEST_F(OfficialRecheck, AShotAuthoredWithItsPlanPassesBothProofsWithEqualEvidence) {
    // Computed before the run; nothing edits the project in between, so the authority has to equal
    // it exactly.
    const JSONValue expected = evidenceNow();
    const Tool::RecheckOutcome outcome = run();
    ASSERT_TRUE(std::holds_alternative<Tool::Rechecked>(outcome)) << refusal(outcome);
    const auto& checked = std::get<Tool::Rechecked>(outcome);
    EXPECT_EQ(checked.authority, expected);
    EXPECT_EQ(checked.identity,
              Tool::requestIdentity(request, plan.sources, expected, plan.folder, plan.stem, plan.argumentsDigest));
    EXPECT_EQ(confirmations, 1);

    // The request's own key is not part of what was proven.
    request.idempotencyKey = "another-key";
    // Only the key differs from the first run, so an equal identity shows that the key does not
    // enter it.
    const Tool::RecheckOutcome again = run();
    ASSERT_TRUE(std::holds_alternative<Tool::Rechecked>(again)) << refusal(again);
    EXPECT_EQ(std::get<Tool::Rechecked>(again).identity, checked.identity);
}

// One row per change; where it happens decides which step refuses. A refusal of the first
// evaluation never reaches the scope confirmation.
TEST_F(OfficialRecheck, EachChangeRefusesAtTheStepThatSeesIt) {
    const std::string unsaved = "production: Save the owned project before official generation.";
    // One message covers an edit, a cancellation and a closed project, as long as it happens
    // before the first evaluation is answered.
    const std::string changedMeanwhile = "production: The project changed while checking its production sources; "
                                         "read the current plan and quote again.";
    const std::string noFilm = "An official quote requires its public film and supported render kind.";
    // Rows are filled by position. An empty expected text means the re-check passes; confirmations
    // is 0 when the refusal comes before the scope is asked and 1 when it comes after or not at
    // all.
    struct Case {
        std::string name;
        std::function<void(OfficialRecheck&)> before;       // before the call
        std::function<void(OfficialRecheck&)> duringFirst;  // while the first evaluation runs
        bool cancel = false;
        std::function<void(OfficialRecheck&)> duringScope;  // while the scope is confirmed
        bool scopeRefuses = false;
        std::string expected;
        int confirmations = 0;
    };
    // The same change can end differently by timing or by scope answer. A new plan revision passes
    // when saved before the call but refuses during the scope's wait. A replaced document gives
    // the scope's message if the scope refuses, and the production message if the scope lets it
    // through.
    const std::vector<Case> cases = {
        {"a music request", [](OfficialRecheck& t) { t.request.kind = "music"; }, {}, false, {}, false, noFilm, 0},
        {"a request without its film", [](OfficialRecheck& t) { t.request.film.reset(); }, {}, false, {}, false, noFilm, 0},
        {"a project never saved", [](OfficialRecheck& t) { t.project->setDocumentURL(std::nullopt); }, {}, false, {},
         false, unsaved, 0},
        {"an edit during the first evaluation", {},
         [](OfficialRecheck& t) { t.project->mutate([](TimelineState& s) { s.masterVolume = 0.25; }, false); }, false,
         {}, false, changedMeanwhile, 0},
        {"the call cancelled during the first evaluation", {}, {}, true, {}, false, changedMeanwhile, 0},
        {"the project closed during the first evaluation", {}, [](OfficialRecheck& t) { t.project.reset(); }, false,
         {}, false, changedMeanwhile, 0},
        {"a new plan revision saved before the call", [](OfficialRecheck& t) { t.saveNewPlanRevision(); }, {}, false,
         {}, false, "", 1},
        {"a new plan revision saved during the scope's wait", {}, {}, false,
         [](OfficialRecheck& t) { t.saveNewPlanRevision(); }, false, kProductionChanged, 1},
        {"the scope refused (the document replaced)", {}, {}, false,
         [](OfficialRecheck& t) { t.project->startNewDocumentGeneration(); }, true, kScopeChanged, 1},
        {"the document replaced while the scope still passed", {}, {}, false,
         [](OfficialRecheck& t) { t.project->startNewDocumentGeneration(); }, false, kProductionChanged, 1},
        {"the document gone during the scope's wait", {}, {}, false,
         [](OfficialRecheck& t) { t.project->setDocumentURL(std::nullopt); }, false, kProductionChanged, 1},
        {"the project closed during the scope's wait", {}, {}, false, [](OfficialRecheck& t) { t.project.reset(); },
         false, kProductionChanged, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier rows alter the request or close the project, so both are rebuilt for each row.
        // The bench and the plan are left unchanged by the rows and are reused.
        request = testing::officialshot::requestOf(shots.at(1), "5b0e2f5e-7d8a-4c1e-b0a4-2f3a9d6c7e10");
        openSaved();
        if (c.before) c.before(*this);
        const std::exception_ptr scopeAnswer = c.scopeRefuses ? std::make_exception_ptr(AIToolError(kScopeChanged))
                                                              : std::exception_ptr{};
        const Tool::RecheckOutcome outcome = run([&] { if (c.duringScope) c.duringScope(*this); }, scopeAnswer,
                                                 [&] { if (c.duringFirst) c.duringFirst(*this); }, c.cancel);
        EXPECT_EQ(confirmations, c.confirmations);
        if (c.expected.empty()) {
            // The plan's own revision is part of the evidence both proofs give, so a plan saved
            // before the call changes what is proven, not whether it holds.
            ASSERT_TRUE(std::holds_alternative<Tool::Rechecked>(outcome)) << refusal(outcome);
            EXPECT_EQ(*std::get<Tool::Rechecked>(outcome).authority["production_revision"],
                      JSONValue(bench.plan.revision + 1));
        } else {
            EXPECT_EQ(refusal(outcome), c.expected);
        }
        // Lets the row's remaining work finish before the next row replaces the project; rows that
        // closed it have nothing to wait for.
        if (project) testing::pumpUntil([&] { return project->pendingWork() == 0; });
    }
}

// However the scope confirmation behaves, the call is answered exactly once: a confirmation that
// throws ends it with its error, one that answers twice is heard once.
TEST_F(OfficialRecheck, TheOutcomeComesOnceWhateverTheScopeConfirmationDoes) {
    struct Case {
        std::string name;
        Tool::ConfirmScope confirm;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"throws", [](std::function<void(std::exception_ptr)>) { throw AIToolError(kScopeChanged); }, kScopeChanged},
        {"refuses, then passes",
         [](std::function<void(std::exception_ptr)> answer) {
             // The first answer decides: the pass that follows must neither revive the call nor
             // add a second outcome.
             answer(std::make_exception_ptr(AIToolError(kScopeChanged)));
             answer(nullptr);
         },
         kScopeChanged},
        {"passes twice",
         [](std::function<void(std::exception_ptr)> answer) {
             answer(nullptr);
             answer(nullptr);
         },
         ""},
    };
    const Capture::ReadAccess access{parts.workspace, parts.access, std::nullopt};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A list and not a single slot, so that a repeated outcome shows up in the size check.
        std::vector<Tool::RecheckOutcome> outcomes;
        // Called directly and not through run(), because the confirmation itself is under test. It
        // also passes no cancellation flag, which the re-check accepts.
        Tool::recheckProduction(plan, request, *project, access, c.confirm, nullptr,
                                [&](Tool::RecheckOutcome outcome) { outcomes.push_back(std::move(outcome)); });
        ASSERT_TRUE(testing::pumpUntil([&] { return !outcomes.empty(); }));
        // The first outcome is already here; this further wait lets a late second one arrive
        // before the count is checked.
        testing::pumpUntil([&] { return project->pendingWork() == 0; });
        QCoreApplication::processEvents();
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(refusal(outcomes[0]), c.expected);
    }
}

// The references are read again after the scope's wait: the prepared first frame touched or gone
// in the meantime is seen by the second proof.
TEST_F(OfficialRecheck, TheSecondProofTakesTheReferencesAsTheyAreNow) {
    EXPECT_EQ(plan.sources, JSONValue::array({Bench::preparedSource(bench.plan.shots[1].anchors[0])}))
        << "the sources name the anchor's PNG as the anchor's evidence does";
    // Kept so that the exact time can be put back below.
    const auto modified = fs::last_write_time(anchorImage);
    // Only the modification time moves, by five seconds; the picture's bytes stay the same, and
    // that alone must refuse.
    const Tool::RecheckOutcome touched =
        run([&] { fs::last_write_time(anchorImage, modified + std::chrono::seconds(5)); });
    EXPECT_EQ(refusal(touched), "production.anchors.source_frame: The source or extracted PNG changed or is no longer "
                                "a nonempty regular file; extract and prepare a fresh anchor.");
    EXPECT_EQ(confirmations, 1) << "the first proof passed";

    // With the old time restored the re-check passes again, so the refusal above came from the
    // time and left nothing behind.
    fs::last_write_time(anchorImage, modified);
    ASSERT_TRUE(std::holds_alternative<Tool::Rechecked>(run())) << "the same file as prepared again";
    // Done last, because the image is not put back afterwards.
    const Tool::RecheckOutcome gone = run([&] { fs::remove(anchorImage); });
    ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(gone));
    // Checked by type and not by text: this is the file system's own error, not one of the
    // re-check's messages.
    EXPECT_THROW(std::rethrow_exception(std::get<std::exception_ptr>(gone)), fs::filesystem_error)
        << "the file identity's error passes through";
}

}  // namespace
}  // namespace tavlen
