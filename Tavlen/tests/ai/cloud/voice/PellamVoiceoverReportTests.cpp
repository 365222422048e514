// What a voice-over run tells the AI through its job: the layered detail, the one end of the
// job, and the failure report with its stage, the record's issue, the recharge link and the
// budget answer. The detail and the record on disk are judged by jq.
#include "Tavlen/tests/ai/cloud/voice/VoiceoverRunTestSupport.h"

#include "Tavlen/ai/cloud/PellamJobGate.h"
#include "Tavlen/ai/cloud/voice/PellamVoiceRunErrors.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/cloud/jobs/PellamJobError.h"
#include "Tavlen/cloud/progress/CloudJobPhase.h"

namespace tavlen::testing {
namespace {

using Stage = PellamVoiceCheckpoint::Stage;

// The fixture hands ready-made errors to a run's failure path and compares what comes out in two
// places: the job's status, message and detail JSON in memory, and the recovery record on disk.
// Tests build a checkpoint value first and a run from it, so any batch state can be set up without
// generating audio. Where the batch loop would have moved the batch index, the test access class
// sets it.
class PellamVoiceoverReportTest : public VoiceoverRunTest {
protected:
    // The error goes to fail on a worker, and onWorker hands back whatever was thrown there. The
    // check is an EXPECT, so the caller's own checks on the job still run when it fails.
    void failOnWorker(PellamVoiceoverRun& run, std::exception_ptr error) {
        const std::exception_ptr thrown = onWorker([&](std::stop_token) { run.fail(error); });
        EXPECT_FALSE(thrown) << "fail never throws: " << messageOf(thrown);
    }

    // The link is added only when given, so "no link" means a missing key and not a null one. The
    // third argument, job-77, comes out later as .failure.pellam_job_id.
    static PellamJobError insufficientCredits(std::optional<std::string> link) {
        JSONValue::Object fields{{"code", "insufficient_credits"}, {"balance", 1.0}, {"needed", 4.0}};
        if (link) fields["recharge_url"] = *link;
        return PellamJobError::failed(PellamJobFailure("Not enough credits.", fields, "job-77"));
    }
};

TEST_F(PellamVoiceoverReportTest, AFailureBeforeAnyRecordSaysNothingWasStarted) {
    auto run = runOf(checkpoint(3), false);
    failOnWorker(*run, std::make_exception_ptr(AIToolError(PellamVoiceoverRun::closedBeforeChargeText)));

    EXPECT_EQ(job_->status, AIJobs::Status::failed);
    EXPECT_EQ(job_->message, PellamVoiceoverRun::closedBeforeChargeText);
    EXPECT_EQ(run->status()->issue(), PellamVoiceoverRun::closedBeforeChargeText) << "the failed row stays listed";
    // With no record the three lines must still be accounted for: 0, 1 and 2 all stand under not
    // generated. The batch count is 0, yet batch_index reads 1 because the index is shown counting
    // from one. The has() test tells a left-out pellam_job_id from a null one.
    EXPECT_EQ(jqOf(detail(*run), "[.failure_stage, .recovery_state, .completed_line_indices, "
                                 ".pending_recovery_line_indices, .not_generated_line_indices, .batch_index, "
                                 ".batch_count, .pellam_job_ids, .submission_keys, has(\"pellam_job_id\"), .next_step]"),
              std::string("[\"cloud_generation\",\"not_started\",[],[],[0,1,2],1,0,[],[],false,\"") +
                  PellamVoiceoverRun::notStartedNextStep + "\"]");
}

TEST_F(PellamVoiceoverReportTest, TheDetailLayersProgressRecordKeysAndExtra) {
    PellamVoiceCheckpoint value = checkpoint(3);
    value.batches[0].serverID = "job-a";
    value.batches[1].serverID = "job-b";
    auto run = runOf(value);
    // Index 2 is the third batch and is shown as 3. It has no job id, so .pellam_job_id must give
    // the last known one, job-b, rather than null.
    PellamVoiceoverRunTestAccess::setBatchIndex(*run, 2);
    run->status()->setPhase(CloudJobPhase::preparing(), 40.0);

    const JSONValue live = JSONValue(run->statusDetail());
    EXPECT_EQ(jqOf(live, "[.pellam_job_ids, .pellam_job_id, .batch_index, .batch_count, .submission_keys]"),
              "[[\"job-a\",\"job-b\"],\"job-b\",3,3,[\"key-0\",\"key-1\",\"key-2\"]]");
    EXPECT_EQ(jqOf(live, "[.phase, .typical_seconds, .recovery_file]"),
              "[\"preparing\",40,\"" + recoveryFile_.string() + "\"]");
    // The state is compared with the record's own report, so the test proves that the detail
    // passes it on without fixing its wording here.
    EXPECT_EQ(jqOf(live, ".recovery_state"), jqOf(value.recoveryReport(recoveryFile_.string()), ".recovery_state"));
}

TEST_F(PellamVoiceoverReportTest, ACloudFailureCarriesItsFailureAndARechargeLink) {
    struct Case {
        const char* name;
        std::optional<std::string> failureLink;
        std::optional<std::string> accountLink;
        const char* rechargeURL;  // jq's ".recharge_url"
    };
    // The cases set the order of choice: the failure's own link wins over the account's, the
    // account's fills in when the failure has none, and a plain http link is dropped, which jq
    // shows as null.
    const std::vector<Case> cases{
        {"no link anywhere", std::nullopt, std::nullopt, "null"},
        {"the failure's own link", "https://pellam.example/recharge?a=1", "https://pellam.example/account",
         "\"https://pellam.example/recharge?a=1\""},
        {"the account's link", std::nullopt, "https://pellam.example/account", "\"https://pellam.example/account\""},
        {"an account link that is not https", std::nullopt, "http://pellam.example/account", "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        accountLink = c.accountLink;
        PellamVoiceCheckpoint value = checkpoint(2);
        // Each case needs a new run, because a job keeps its first end and would ignore a second
        // failure.
        auto run = runOf(value);
        const PellamJobError error = insufficientCredits(c.failureLink);
        failOnWorker(*run, std::make_exception_ptr(error));
        EXPECT_EQ(job_->status, AIJobs::Status::failed);
        EXPECT_EQ(job_->message, error.message());
        const JSONValue shown = detail(*run);
        EXPECT_EQ(jqOf(shown, ".recharge_url"), c.rechargeURL);
        // The failure must arrive whole, so both sides go through jq and are compared as the same
        // normalised text.
        EXPECT_EQ(jqOf(shown, ".failure"), jqOf(error.failure()->jsonValue(), "."));
        EXPECT_EQ(jqOf(shown, "[.failure.code, .failure.pellam_job_id, .failure_stage]"),
                  "[\"insufficient_credits\",\"job-77\",\"cloud_generation\"]");
        // The message is encoded as a JSON string by jq itself, so quotes or other escaped
        // characters in it can't upset the comparison.
        EXPECT_EQ(jq(recoveryFile_, "[.issue.stage, .issue.message]"),
                  "[\"cloud_generation\"," + jqOf(JSONValue(error.message()), ".") + "]");
    }
}

TEST_F(PellamVoiceoverReportTest, ABudgetProblemMergesTheBudgetAnswerOverTheNextStep) {
    PellamVoiceCheckpoint value = checkpoint(2);
    auto run = runOf(value);
    // Read before the failure, so that the last checks can show this text was replaced and not
    // merely absent.
    const std::string recordNextStep = jqOf(value.recoveryReport(recoveryFile_.string()), ".next_step");
    failOnWorker(*run, std::make_exception_ptr(PellamVoiceBudgetProblem(12.5)));

    // The expected answer is built by the gate from the same amount, 12.5, and the same ledger, so
    // the texts agree whatever wording the gate uses.
    const JSONValue budget = PellamJobGate::budgetExceededJSON(12.5, spend).payload;
    const JSONValue shown = detail(*run);
    EXPECT_EQ(job_->status, AIJobs::Status::failed);
    EXPECT_EQ(job_->message, PellamVoiceBudgetProblem::dailyBudgetRefusal);
    EXPECT_EQ(jqOf(shown, "[.status, .code, .credits_needed, .settings_field]"),
              "[\"blocked\",\"daily_budget_exceeded\",12.5,\"daily_ai_credit_limit\"]");
    EXPECT_EQ(jqOf(shown, ".next_step"), jqOf(budget, ".next_step"));
    EXPECT_NE(jqOf(shown, ".next_step"), recordNextStep) << "the budget's next step replaces the record's";
    // A budget refusal is made on this side and carries no cloud failure, so the key must be
    // missing altogether.
    EXPECT_EQ(jqOf(shown, "has(\"failure\")"), "false");
}

TEST_F(PellamVoiceoverReportTest, ASubtitleAlignmentFailureClearsOnlyTheUnfinishedBatchAnalysis) {
    PellamVoiceCheckpoint value = checkpoint(3);
    outputsFor(value);
    value.outputs.erase(1);
    for (PellamVoiceCheckpoint::Batch& batch : value.batches) {
        batch.rawFile = fileURL(folder_ / "batch.mp3");
        // All three batches start with an analysis, so the has("analysis") list below shows
        // exactly which one was cleared.
        batch.analysis = PellamVoiceCheckpoint::Analysis{{TimedWord{"Line", 0, 0.5, std::nullopt}}, {}};
    }
    auto run = runOf(value);
    PellamVoiceoverRunTestAccess::setBatchIndex(*run, 1);
    // The wrapper supplies the stage and the inner error supplies the message; the saved issue
    // must combine both with the current batch index, 1.
    failOnWorker(*run, std::make_exception_ptr(PellamVoiceProcessingError(
                           Stage::subtitleAlignment, std::make_exception_ptr(AIToolError("No words were heard.")))));

    EXPECT_EQ(jq(recoveryFile_, "[.batches[] | has(\"analysis\")]"), "[true,false,true]");
    EXPECT_EQ(jq(recoveryFile_, ".issue"), "{\"batch\":1,\"message\":\"No words were heard.\",\"stage\":\"subtitle_alignment\"}");
    EXPECT_EQ(jqOf(detail(*run), ".failure_stage"), "\"subtitle_alignment\"");
    EXPECT_EQ(job_->status, AIJobs::Status::failed);
}

TEST_F(PellamVoiceoverReportTest, ARecordThatCannotBeSavedIsReportedAndTheJobStillEnds) {
    PellamVoiceCheckpoint value = checkpoint(2);
    auto run = runOf(value);
    // A directory that isn't empty now stands where the record file belongs. A file can't be
    // written or renamed over it, so the save fails without relying on file permissions.
    fs::create_directories(recoveryFile_ / "occupied");
    failOnWorker(*run, std::make_exception_ptr(AIToolError("Something broke.")));
    EXPECT_EQ(job_->status, AIJobs::Status::failed);
    EXPECT_EQ(job_->message, "Something broke.");
    // With -r a string comes without quotes and a missing value as the bare word null, so the next
    // check has to rule out both.
    const std::string issue = jqOf(detail(*run), ".checkpoint_issue", "-r");
    EXPECT_FALSE(issue.empty() || issue == "null") << issue;
}

TEST_F(PellamVoiceoverReportTest, TheFirstEndWinsAndEveryEndGrantsTheRecordAndItsFiles) {
    PellamVoiceCheckpoint value = checkpoint(2);
    outputsFor(value);
    auto run = runOf(value);
    onWorker([&](std::stop_token) { run->finish(AIJobs::Status::done, "First."); });
    // A copy, because the second end must be shown to leave the job's detail as it was.
    const JSONValue first = *job_->detail;
    ASSERT_EQ(job_->status, AIJobs::Status::done);
    EXPECT_TRUE(grants.allows(recoveryFile_));
    EXPECT_TRUE(grants.allows(folder_ / "line-0.m4a"));

    // The loop walks a copy of the paths, since forget changes the set that paths() reports.
    for (const std::string& path : std::vector<std::string>(grants.paths())) grants.forget(path);
    ASSERT_FALSE(grants.allows(recoveryFile_));
    // A detail built again would now show another batch_index, so the comparison below would
    // notice if the second end had replaced it.
    PellamVoiceoverRunTestAccess::setBatchIndex(*run, 1);
    onWorker([&](std::stop_token) { run->finish(AIJobs::Status::failed, "Second."); });
    EXPECT_EQ(job_->status, AIJobs::Status::done);
    EXPECT_EQ(job_->message, "First.");
    EXPECT_EQ(jqOf(*job_->detail, "."), jqOf(first, "."));
    EXPECT_FALSE(run->status()->issue()) << "a finished job's row is not marked failed";
    EXPECT_TRUE(grants.allows(recoveryFile_) && grants.allows(folder_ / "line-1.m4a")) << "the grants still apply";
}

TEST_F(PellamVoiceoverReportTest, ACancelledRunEndsCancelledWithoutAnIssueOnItsRow) {
    struct Case {
        const char* name;
        std::exception_ptr error;
    };
    // The second case buries the stop under two stages, so it passes only if the wrappers are
    // opened down to the innermost cause.
    const std::vector<Case> cases{
        {"the run's own stop", std::make_exception_ptr(PellamVoiceCancelled())},
        {"a stopped cloud job inside two processing errors",
         std::make_exception_ptr(PellamVoiceProcessingError(
             Stage::download, std::make_exception_ptr(PellamVoiceProcessingError(
                                  Stage::localSplit, std::make_exception_ptr(PellamJobError::stopped(
                                                         PellamJobError::Stop::nothingCharged))))))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = runOf(checkpoint(2));
        failOnWorker(*run, c.error);
        EXPECT_EQ(job_->status, AIJobs::Status::cancelled);
        EXPECT_EQ(job_->message, PellamVoiceoverRun::failureText(c.error));
        EXPECT_FALSE(run->status()->issue());
    }
}

}  // namespace
}  // namespace tavlen::testing
