// get_timeline's production report answered again for an unchanged project: the same report
// while nothing it read changed, and the report a fresh build gives as soon as a bound clip's
// source file or the timeline changed.
#include "Tavlen/ai/film/AIFilmProductionCalls.h"

#include "Tavlen/ai/film/AIFilmEvidenceFiles.h"
#include "Tavlen/ai/film/AIFilmProductionTools.h"
#include "Tavlen/ai/film/AIFilmStoredPlan.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/tests/ai/AIWorkspaceParts.h"
#include "Tavlen/tests/ai/film/AIFilmBoundPlanFixture.h"
#include "Tavlen/tests/editor/EventLoopWait.h"
#include "Tavlen/tests/editor/QtTestApp.h"
#include "Tavlen/tests/editor/QuietProject.h"
#include "core/film/StoredFilmProduction.h"
#include "model/project/VideoEditProjectIO.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
namespace Capture = AIFilmProductionCapture;
using mcpkit::JSONValue;

// Runs the report on a real project: the bench's timeline and plan are saved to a file and opened
// again. answered() asks as the tool does, fresh() builds the report directly, and the test holds
// one against the other.
class AIFilmReportMemo : public ::testing::Test {
protected:
    void SetUp() override {
        testing::app();
        for (std::size_t i = 0; i < 3; ++i) bench.bind(i);
        TimelineState state = bench.timeline;
        // The opened project knows the plan just from the file, so it has to be in the state
        // before the save.
        state.production = StoredFilmProduction::of(bench.plan);
        const fs::path file = bench.tmp / "film.orvik";
        VideoEditProjectIO::save(state, file, {}, {});
        bool opened = false;
        // Opening finishes later through the callback, so the event loop is pumped until the flag
        // is set.
        project->open(file, [&] { opened = true; });
        ASSERT_TRUE(testing::pumpUntil([&] { return opened; }));
        parts.access.setMode(AIAccessMode::full);
    }
    void TearDown() override {
        // Work still pending may refer to the project, so it has to run out before the project is
        // destroyed. The events still queued after that are processed last.
        testing::pumpUntil([&] { return project->pendingWork() == 0; });
        project.reset();
        QCoreApplication::processEvents();
    }

    // get_timeline's "production" member as the tool body answers it now.
    JSONValue answered() {
        // Filled by the callback, which may come after answerTimeline has returned.
        std::optional<AIToolRouter::BodyEnd> end;
        // A small stand-alone result to which the call adds its "production" member.
        AIToolResult summary = AIToolResult::ok(JSONValue::object({{"clips", 3}}));
        AIFilmProductionCalls::answerTimeline(*project, access(), summary, [&](AIToolRouter::BodyEnd e) { end = e; });
        EXPECT_TRUE(testing::pumpUntil([&] { return end.has_value(); }));
        // Any other end gives a null value, which the test's isObject check then catches.
        if (!end || !std::holds_alternative<AIToolResult>(*end)) return JSONValue();
        const JSONValue* production = std::get<AIToolResult>(*end).payload["production"];
        return production ? *production : JSONValue();
    }

    // The report built afresh from the project as it is now.
    JSONValue fresh() const {
        // Goes around answerTimeline, so no report kept there can reach this one.
        const Capture::Capture captured = Capture::capture(*project);
        const auto files = Capture::readableFiles(
            Capture::sourceFiles(AIFilmProductionGraph::storedPlan(*captured.original.production).shots), *project,
            access());
        return AIFilmProductionTools::productionReport(captured.evaluation, files);
    }

    Capture::ReadAccess access() const { return {parts.workspace, parts.access, std::nullopt}; }

    boundplan::Bench bench{3};
    testing::AIWorkspaceParts parts;
    std::unique_ptr<VideoEditProject> project = testing::quietProject();
};

// Whatever changed, the second answer is the fresh report; it differs from the first exactly
// when the change reaches something the report shows.
TEST_F(AIFilmReportMemo, AReportIsAnsweredAgainOnlyWhileEverythingItReadHolds) {
    const fs::path source = bench.files[1];
    struct Case {
        std::string name;
        std::function<void()> change;
        bool reportChanges;
    };
    // The rows share one project and their changes add up, so their order matters: the file is
    // rewritten and touched before it is removed, and the timeline edit at the end runs with that
    // file gone.
    const std::vector<Case> cases = {
        {"nothing changes", [] {}, false},
        {"a bound clip's source rewritten",
         [&] {
             // copy_file refuses a target that already exists, so the old file has to go first.
             fs::remove(source);
             fs::copy_file(mediatest::fixtures().h264Audio, source);
         },
         true},
        {"a bound clip's source touched",
         [&] { fs::last_write_time(source, fs::last_write_time(source) + std::chrono::seconds(7)); }, true},
        {"a bound clip's source removed", [&] { fs::remove(source); }, true},
        {"the timeline edited", [&] { project->mutate([&](TimelineState& s) { s.editableClip(bench.timeline.mainClips[2].id)->sourceStart = 0.25; }, false); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Asked anew in each row, so the change is measured against the state the row before left
        // behind.
        const JSONValue first = answered();
        ASSERT_TRUE(first.isObject());
        EXPECT_EQ(first["expected_snapshots"] != nullptr, true);
        EXPECT_EQ(answered().encodedString(), first.encodedString()) << "asked again at once";
        c.change();
        const JSONValue second = answered();
        // Built after the second answer and from the same changed state, so an outdated report
        // would differ here.
        EXPECT_EQ(second.encodedString(), fresh().encodedString());
        EXPECT_EQ(second.encodedString() != first.encodedString(), c.reportChanges);
    }
}

}  // namespace
}  // namespace tavlen
