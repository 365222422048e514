// The cloud tasks as AI tools read them, judged by jq: per-task members for every state, the
// project objects of open and closed projects, and the summary's JSON.
#include "Tavlen/cloud/tasks/CloudTaskReport.h"

#include "Tavlen/tests/cloud/generation/ReferenceTestTools.h"
#include "Tavlen/tests/cloud/tasks/CloudTaskWorld.h"

#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using mcpkit::JSONValue;
using tasktest::CloudTaskWorld;
using tasktest::mediaStatus;

// One check of a report: what is printed when it fails, and filter is the condition. judge() puts
// the filter in parentheses before comparing it with true, so a filter may contain pipes without
// the comparison binding to its last part only.
struct Judged {
    const char* what;
    std::string filter;  // a jq program whose last output must be true
};

// Each filter run by jq -e over the value; a missing jq fails under CI=true.
void judge(const JSONValue& value, const std::vector<Judged>& checks) {
    ORVIK_REQUIRE_TOOL("jq");
    // The process ID keeps test processes that run side by side from writing over each other's
    // file. Within one process the calls follow one another, and each truncates the file before
    // writing.
    const fs::path file = fs::temp_directory_path() / ("orvik-cloud-report-" + std::to_string(::getpid()) + ".json");
    {
        // The stream lives in its own block, so it is flushed and closed before jq opens the file.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << value.encodedString();
    }
    for (const Judged& check : checks) {
        // Only true passes: a filter that yields some other value fails too.
        const auto run = referencetest::runTool("jq", {"-e", "(" + check.filter + ") == true", file.string()});
        // With -e, jq exits with 0 only if the last output is neither false nor null, and a filter
        // that does not compile gives a nonzero status as well. EXPECT lets the remaining checks
        // run and the file be removed after a failure.
        EXPECT_EQ(run.status, 0) << check.what << "\n  " << check.filter << "\n  jq: " << run.out << "\n  "
                                 << value.encodedString();
    }
    fs::remove(file);
}

TEST(CloudTaskReport, WithoutTasksItListsNoProjects) {
    CloudTaskWorld world;
    // Open projects are handed in as number, name and the place they are shown in; the report does
    // not find them through the activity.
    const CloudTaskReport report =
        CloudTaskReport::make(world.activity.get(), {{7, "Holiday", "main window"}}, {});
    EXPECT_TRUE(report.tasks.empty());
    // The open project is kept in the report although it has no tasks. Only the JSON leaves it
    // out, so the size of this list and the length of .projects can differ.
    ASSERT_EQ(report.projects.size(), 1u);
    judge(report.jsonValue(),
          {{"no project objects", ".projects == []"},
           {"the summary of no tasks",
            ".summary == {active_count: 0, queued_count: 0, in_progress_count: 0, needs_attention_count: 0, "
            "completed_count: 0, quote_pending: false}"}});
    // A project without tasks gets an empty array and a default summary, so a caller need not
    // treat it as an error.
    EXPECT_EQ(report.taskIDs(7), JSONValue(JSONValue::Array{}));
    EXPECT_EQ(report.summary(7), CloudTaskSummary());
    // No activity at all: still an answer.
    EXPECT_EQ(CloudTaskReport::make(nullptr, {}).jsonValue(), report.jsonValue());
}

TEST(CloudTaskReport, EveryTaskStateAndBothKindsOfProject) {
    CloudTaskWorld world;
    // One reading serves both the phase starts and make() below, so a phase begun 30 s earlier
    // reports phase_seconds as exactly 30, however slowly the test runs.
    const auto now = std::chrono::system_clock::now();
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // Project 7 is open in the main window: four generations.
    const auto queued = mediaStatus(7, "Lighthouse", CloudTaskMediaKind::image);
    queued->setCredits(10);
    queued->setAIJobID("generate-1");
    queued->setPhase(CloudJobPhase::queued(2), 90, now - std::chrono::seconds(30));
    const auto refund = mediaStatus(7, "Waves");
    refund->setCredits(20);
    refund->setAIJobID("generate-2");
    refund->setPhase(CloudJobPhase::uploading(0.5), 120, now - std::chrono::seconds(5));
    // Set on a run that already has an upload at 50% and a typical duration. The flag has to win
    // over that phase: the report names the refund and drops the transfer and timing members.
    refund->setWaitingForRefund(true);
    const auto fresh = mediaStatus(7, "Piano", CloudTaskMediaKind::audio);
    // A negative amount is no usable quote. The task leaves out quoted_credits, and this run alone
    // makes quote_pending true for project 7, whose other two active runs have quotes of 10 and
    // 20.
    fresh->setCredits(-1);
    const auto broken = mediaStatus(7, "Storm");
    broken->setPhase(CloudJobPhase::processing(), 60, now - std::chrono::seconds(10));
    // The issue comes on top of a running phase. It moves the run from the active count to those
    // needing attention and removes its progress from the report.
    broken->setIssue("The download failed.");
    // The order of adding is the order in which the report lists the tasks, and the indexes in the
    // filters below depend on it.
    for (const auto& status : {queued, refund, fresh, broken}) world.generations.add(status);

    // Project 3 was closed: its five upscale jobs stay in its group.
    const auto running = world.listedJob(3, nan);
    // Made without a price, this job carries the helper's own quote, which the filters below
    // expect as 12 credits.
    const auto stopped = world.listedJob(3);
    const auto spent = world.listedJob(3);
    const auto failed = world.listedJob(3);
    const auto finished = world.listedJob(3);
    stopped->end(UpscaleJob::Cancelled{PellamJobError::Stop::nothingCharged}, true);
    // An upscale job's service ID is read from the job itself. The lookup passed to make() knows
    // only generate-1, so srv-up-3 cannot come from there.
    spent->submitted->setID("srv-up-3");
    spent->end(UpscaleJob::Cancelled{PellamJobError::Stop::alreadyStarted}, false);
    failed->end(UpscaleJob::Failed{"The upload failed."}, true);
    finished->submitted->setID("srv-up-5");
    finished->end(UpscaleJob::Done{}, false);
    running->aiJobID = "upscale-1";

    // Turns an AI job ID into the service's job ID. Where it returns nothing, as for generate-2,
    // the report leaves out pellam_job_id and still gives job_id.
    const auto serverJobID = [](const std::string& aiJob) -> std::optional<std::string> {
        if (aiJob == "generate-1") return "srv-gen-1";
        return std::nullopt;  // generate-2's AI job is not registered any more
    };
    // Project 3 has tasks but is not among the open projects, and that is what makes it closed in
    // the report. Project 9 is open without tasks: it gets no project object, yet summary(9) can
    // still be asked for.
    const CloudTaskReport report = CloudTaskReport::make(
        world.activity.get(), {{7, "Holiday", "main window"}, {9, "Untitled", "own window"}}, serverJobID, now);
    // Four generations and five upscale jobs; the ended ones count too.
    ASSERT_EQ(report.tasks.size(), 9u);
    EXPECT_EQ(report.grouping, world.activity->makeGrouping());
    EXPECT_EQ(report.taskIDs(7), JSONValue(JSONValue::Array{queued->id().toString(), refund->id().toString(),
                                                            fresh->id().toString(), broken->id().toString()}));
    EXPECT_EQ(report.summary(9), CloudTaskSummary()) << "an open project without tasks";

    const std::string id1 = queued->id().toString();
    // The task ID is made at run time, so the filter is assembled here. Comparing the whole object
    // means that an extra or a missing member fails, while the order of keys does not matter to
    // jq.
    const std::string filterOfQueued = ".projects[0].tasks[0] == {task_id: \"" + id1 +
                                       "\", media_type: \"image\", name: \"Lighthouse\", model: \"Veo Fast\", "
                                       "status: \"running\", phase: \"queued\", phase_seconds: 30, "
                                       "queue_position: 2, typical_seconds: 90, quoted_credits: 10, "
                                       "job_id: \"generate-1\", pellam_job_id: \"srv-gen-1\"}";
    // In the filters, "a or b | not" inside parentheses negates the whole chain, so none of the
    // named members may be present. The totals add up over both projects: 3 + 1 active and 1 + 2
    // needing attention. Of the closed project's jobs, the failed one and the one cancelled after
    // it started need attention; the one cancelled before does not. Quotes of ended jobs stay out
    // of the estimate, so the closed project has no estimated_credits and the overall figure stays
    // 30.
    judge(report.jsonValue(),
          {
              {"two project objects, open then closed, none for the open project without tasks",
               "[.projects[].project] == [\"p7\", \"p3\"]"},
              {"the open project", ".projects[0] | .project_open == true and .shown_in == \"main window\" and "
                                   ".project_name == \"Holiday\" and .project_token == \"" +
                                       appProjectToken(7) + "\""},
              {"the closed project keeps its owner's title",
               ".projects[1] | .project_open == false and .shown_in == \"closed\" and .project_name == \"Film\""},
              {"a queued generation with every member", filterOfQueued},
              {"waiting for a refund: no timing keys",
               ".projects[0].tasks[1] | .phase == \"waiting_for_refund\" and .status == \"running\" and "
               "(has(\"phase_seconds\") or has(\"queue_position\") or has(\"transfer_percent\") or "
               "has(\"typical_seconds\") | not) and .quoted_credits == 20 and .job_id == \"generate-2\" and "
               "(has(\"pellam_job_id\") | not)"},
              {"no progress yet: preparing, no clock, a negative quote left out",
               ".projects[0].tasks[2] | .phase == \"preparing\" and .media_type == \"audio\" and "
               "(has(\"phase_seconds\") or has(\"quoted_credits\") | not)"},
              {"an issue: needs attention, no progress",
               ".projects[0].tasks[3] | .status == \"needs_attention\" and .issue == \"The download failed.\" and "
               "(has(\"phase\") or has(\"phase_seconds\") or has(\"typical_seconds\") | not)"},
              {"a running upscale whose price is not a number",
               ".projects[1].tasks[0] | .status == \"running\" and .phase == \"preparing\" and "
               ".model == \"Starlight\" and .media_type == \"video\" and .typical_seconds == 240 and "
               ".job_id == \"upscale-1\" and (has(\"quoted_credits\") | not)"},
              {"cancelled before the service started it: no issue",
               ".projects[1].tasks[1] | .status == \"cancelled\" and .quoted_credits == 12 and "
               "(has(\"issue\") or has(\"phase\") | not)"},
              {"cancelled once started", ".projects[1].tasks[2] | .status == \"cancelled\" and "
                                         ".pellam_job_id == \"srv-up-3\" and (.issue | startswith(\"Pellam had "
                                         "already started it, so it could not be cancelled: the credits are spent\"))"},
              {"failed", ".projects[1].tasks[3] | .status == \"failed\" and .issue == \"The upload failed.\""},
              {"done", ".projects[1].tasks[4] | .status == \"done\" and .pellam_job_id == \"srv-up-5\" and "
                       "(has(\"issue\") or has(\"phase\") | not)"},
              {"the open project's summary",
               ".projects[0].summary == {active_count: 3, queued_count: 1, in_progress_count: 2, "
               "needs_attention_count: 1, completed_count: 0, quote_pending: true, estimated_credits: 30}"},
              {"the closed project's summary: the unusable quote is pending",
               ".projects[1].summary == {active_count: 1, queued_count: 0, in_progress_count: 1, "
               "needs_attention_count: 2, completed_count: 1, quote_pending: true}"},
              {"the summary of all tasks", ".summary.active_count == 4 and .summary.needs_attention_count == 3 and "
                                           ".summary.estimated_credits == 30 and .summary.completed_count == 1"},
          });
}

TEST(CloudTaskReport, UnreachableCancellationAndTheSummaryOfQuotes) {
    CloudTaskWorld world;
    const auto job = world.listedJob(3, 0);
    job->end(UpscaleJob::Cancelled{PellamJobError::Stop::unknown}, false);
    // A single job can be turned into a report task without an activity or a grouping around it.
    const CloudTaskReport::Task task = CloudTaskReport::task(*job);
    EXPECT_EQ(task.issue, "Orvik could not reach Pellam to cancel it; it may still finish and appear in your Pellam "
                          "library.");
    // An ended job has no progress, even when nobody knows whether the service really stopped.
    EXPECT_FALSE(task.progress);

    CloudTaskSummary::Entry zero;
    zero.active = true;
    // Zero must be told apart from a missing quote: it gives estimated_credits of 0 and leaves
    // quote_pending false. Code that tests the amount for being nonzero would get this wrong.
    zero.credits = 0;
    judge(CloudTaskSummary({zero}).jsonValue(),
          {{"a quote of 0 is a quote", ".estimated_credits == 0 and .quote_pending == false"}});
}

}  // namespace
}  // namespace tavlen
