/*
 * Checks how one generation run ends: what happens to the held credits, the doubt flag, the job's
 * state, message and JSON detail, and the line in the activity list. A fixture builds a run with a
 * hold already counted in the ledger; a test then sets the run's record to the moment of interest
 * and calls endBeforeStart, endAfterError or succeed. No request is sent: the record's fields
 * stand for progress, so they must be set before the ending is called. Error endings are driven by
 * a table of rows, and further tests cover recharge links, success answers, repeated endings and
 * runs without a job.
 */
#include "Tavlen/ai/cloud/PellamGenerationRun.h"

#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/cloud/budget/PellamSpendStore.h"
#include "Tavlen/cloud/generation/PellamEditingCopy.h"
#include "Tavlen/cloud/generation/PellamGenerationActivity.h"
#include "Tavlen/cloud/generation/PellamGenerationFrame.h"
#include "Tavlen/cloud/generation/PellamMediaStatus.h"
#include "Tavlen/cloud/jobs/PellamJobError.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/media/ffmpeg/FFmpegProcess.h"
#include "Tavlen/tests/ai/AIBridgeTestSupport.h"
#include "Tavlen/tests/ai/AIWorkspaceParts.h"
#include "model/timeline/SettingsStore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace tavlen {
namespace {

using mcpkit::JSONValue;
namespace fs = std::filesystem;

// These three texts are compared in full with next_step and note in the job's detail, so a change
// of wording on either side has to be made on the other as well.
const char* const kEndingsNextStep =
    "Query this original job with get_job and preserve idempotency_key. Unknown or delivery failures must recover the "
    "original operation, never regenerate. A terminal generation failure with confirmed refund/no-charge evidence may "
    "use a new operation under the current approval mode and hard budget. Provider-successful generation is not "
    "refundable for download, save or import failures. Recovery reuses the original result. Unknown outcomes keep "
    "credits reserved for review; refund only after confirmed provider failure/cancellation without known provider "
    "costs.";
// Takes the place of the general next step when the failure's code is insufficient_credits.
const char* const kEndingsInsufficientNextStep =
    "Nothing further will be generated. Notify the user in their conversation language of insufficient credits and "
    "provide recharge_url. Keep the original task identity; do not repeatedly ask for approval or retry payments.";
const char* const kEndingsVideoNote =
    "Generated clips may carry their own sound; it plays with the clip. Lower or mute the clip's volume (edit_clip) "
    "when you add your own music or narration.";

// The quote, the ledger entry and the hold all use this amount, so the ledger reads 12.5 while the
// hold stands and 0 once it is given back. It has an exact binary form, which keeps sums with it
// predictable.
constexpr double kHeldCredits = 12.5;

// Without an amount the credits_charged member is left out altogether, not written as null or 0,
// so a "not_charged" billing rests on its status alone.
PellamBilling endingsBilling(const std::string& status, std::optional<double> charged = std::nullopt) {
    JSONValue::Object billing{{"status", status}};
    if (charged) billing["credits_charged"] = *charged;
    return PellamBilling{JSONValue(std::move(billing))};
}

// The message is the same for all failures made here; what tells them apart is the fields, such as
// the code, a billing or a recharge link.
PellamJobFailure endingsFailure(JSONValue::Object fields) {
    return PellamJobFailure("The generation failed.", fields);
}

// One run made the way the generate tool makes it, with a real job registry, spend store,
// activity list and read grants; the quoted credits are counted in today's ledger and held.
class RunEndingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::eventLoop();
        // The random part keeps tests that run at the same time out of each other's folders, as
        // TearDown deletes the whole tree.
        folder = fs::temp_directory_path() / ("orvik-endings-" + platform::Uuid::random().toString());
        // writeFile and the run's own folder input both point at Generated, so it has to exist
        // before a test writes a result there.
        fs::create_directories(folder / "Generated");
        services.jobs = &jobs;
        services.workspace = &parts.workspace;
        services.grants = &parts.grants;
        services.projects = &registry;
        services.spend = &spend;
        services.activity = &activity;
        // Posted work runs at once on the calling thread, so a test can check the outcome on the
        // line after the ending without turning an event loop.
        services.post = [](std::function<void()> work) { work(); };
        // Reads the member at the time of the call, so a test may set accountRecharge after
        // makeRun and the run still sees it.
        services.rechargeURL = [this] { return accountRecharge; };
    }
    void TearDown() override {
        // The fixture lets go of the run before its folder is deleted. The error_code overload
        // then keeps a failed deletion from throwing out of the teardown.
        run.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // Leaves the run as it stands before its first step: credits counted and held, listed as an
    // activity, and with a job unless withJob is false. The job is attached to the record by hand,
    // so a run without one is simply a record whose job was not set.
    void makeRun(PellamGenerationKind kind = PellamGenerationKind::image, bool withJob = true) {
        PellamGenerationRun::Inputs inputs;
        inputs.generation.kind = kind;
        inputs.generation.prompt = "a lighthouse at dusk";
        inputs.model.id = "pellam/lumen-2";
        inputs.model.kind = std::string(PellamGenerationKinds::wireName(kind));
        inputs.model.title = "Lumen 2";
        inputs.quote.credits = kHeldCredits;
        inputs.folder = folder / "Generated";
        inputs.stem = "lighthouse";
        inputs.projectID = registry.shortID(registry.primary());
        inputs.idempotencyKey = "key-0001";
        // One time point serves both the ledger entry and the hold. With two separate readings of
        // the clock, a test running over midnight could count the credits on one day and hold them
        // for another.
        const auto now = PellamSpendStore::Clock::now();
        spend.record(kHeldCredits, now);
        run = PellamGenerationRun::make(services, std::move(inputs), registry.primary(), {kHeldCredits, now});
        // The list is filled here by hand, so listed() starts out true and a later false means
        // that the ending took the line away.
        activity.add(run->record().status);
        if (withJob) {
            job = jobs.registerJob(AIJobs::Kind::generate, context, [] {});
            run->record().job = job;
        }
    }

    double spentToday() const { return spend.spent(PellamSpendStore::Clock::now()); }
    bool listed() const { return activity.contains(run->record().status.get()); }
    const std::optional<std::string>& issue() const { return run->record().status->issue(); }
    // Gives the job's detail as an object, or a shared empty one when there is no job, no detail
    // yet or a detail that is not an object. So has() and at() can be used in each of these cases
    // without a check first.
    const JSONValue::Object& detail() const {
        static const JSONValue::Object none;
        return job && job->detail && job->detail->objectValue() ? *job->detail->objectValue() : none;
    }
    bool has(const std::string& member) const { return detail().contains(member); }
    // A missing member comes back as a default-constructed value, not as a failure. Where a member
    // may be present but null, has() must be asked first, as the recharge test does.
    JSONValue at(const std::string& member) const {
        const auto found = detail().find(member);
        return found == detail().end() ? JSONValue() : found->second;
    }
    fs::path writeFile(const std::string& name) {
        const fs::path file = folder / "Generated" / name;
        // The temporary stream is closed at the end of this statement, so the file is complete on
        // disk before its path is returned.
        std::ofstream(file) << "bytes";
        return file;
    }

    fs::path folder;
    InMemorySettingsStore settings;
    // Built on the settings member, which must therefore stay declared above it; members are
    // constructed in the order of declaration.
    PellamSpendStore spend{settings};
    testing::AIWorkspaceParts parts;
    AIJobs jobs;
    PellamGenerationActivity activity;
    OpenProjects registry;
    // Holds plain pointers to the members above. The run is declared after them, so it is
    // destroyed before the things it was given.
    PellamGenerationServices services;
    std::optional<std::string> accountRecharge;
    std::optional<AICallContext> context = AICallContext{std::string("s1"), "AI", std::string("p1"), std::string("p1")};
    std::shared_ptr<PellamGenerationRun> run;
    std::shared_ptr<AIJobs::Job> job;
};

// ---- endBeforeStart ----

TEST_F(RunEndingsTest, AStopBeforeTheFirstStepGivesTheCreditsBackAndLeavesTheList) {
    makeRun();
    // Proves that the hold was really counted; without it the 0 expected below could pass with a
    // ledger that was empty all along.
    ASSERT_DOUBLE_EQ(spentToday(), kHeldCredits);
    run->endBeforeStart();
    EXPECT_DOUBLE_EQ(spentToday(), 0);
    // Giving credits back shows in two places: the ledger falls to 0 and the record's hold becomes
    // empty.
    EXPECT_FALSE(run->record().held);
    EXPECT_EQ(job->status, AIJobs::Status::cancelled);
    EXPECT_EQ(job->message, "The generation was stopped before it started; no credits were spent.");
    EXPECT_TRUE(job->finishedAt);
    EXPECT_FALSE(issue());
    EXPECT_FALSE(listed());
    EXPECT_EQ(at("model_id"), JSONValue("pellam/lumen-2"));
    // No key was sent, so the list is an empty array and not a missing member, while
    // idempotency_key still names the key the run was given.
    EXPECT_EQ(at("submission_keys"), JSONValue(JSONValue::Array{}));
    EXPECT_EQ(at("idempotency_key"), JSONValue("key-0001"));
    EXPECT_EQ(at("next_step"), JSONValue(kEndingsNextStep));
    // These members depend on a job id, a billing, a failure, a doubt or a saved file, none of
    // which exists before the first step.
    for (const char* absent : {"pellam_job_id", "billing", "failure", "credits_unknown", "recharge_url", "original_file"})
        EXPECT_FALSE(has(absent)) << absent;
}

// ---- endAfterError: every row ----

struct EndingRow {
    // Rows are filled by position, and several neighbouring fields are bools, so a swapped or
    // newly inserted field can still compile and change what a row means. The fields up to
    // unconfirmedBefore set up the record, the rest are expectations.
    const char* name;
    // A function rather than a finished exception, so the error is made when the test body runs.
    std::function<std::exception_ptr()> error;
    bool requestSent = false;
    bool serverFinished = false;
    std::optional<PellamBilling> failureBilling;  // billing of the last failure
    bool cancelled = false;
    std::optional<std::string> jobID;  // the submission's id
    // Several rows start with the flag raised to show whether the ending clears it:
    // "not_submitted" goes from true to false, while "failed_with_no_charge_billing" keeps it at
    // true although the credits go back.
    bool unconfirmedBefore = false;
    // Expected.
    bool released = false;
    bool unconfirmed = false;
    AIJobs::Status state = AIJobs::Status::failed;
    // Takes the error so that the expected text can be worked out from the same exception that the
    // run was given.
    std::function<std::string(const std::exception_ptr&)> message;
    bool issue = false;
    bool listed = false;
};

// GoogleTest finds this by argument lookup and prints the row's name in a failure; otherwise it
// would fall back to dumping the struct's bytes.
void PrintTo(const EndingRow& row, std::ostream* out) { *out << row.name; }

// Keeps a copy of the error and wraps a fresh one on each call. The static type E is what gets
// stored, so an error passed as its base class would lose its real type and reach other handlers
// in the run.
template <class E>
std::function<std::exception_ptr()> endingsThrow(E error) {
    return [error] { return std::make_exception_ptr(error); };
}

std::function<std::string(const std::exception_ptr&)> endingsText(std::string text) {
    return [text](const std::exception_ptr&) { return text; };
}

// The runner's own user text of a job error.
std::string endingsRunnerText(const std::exception_ptr& error) {
    // An exception_ptr can't be looked into directly, so it is thrown again and caught by type.
    // Any other type gives a fixed text that won't match a real message, which makes a wrongly
    // built row fail visibly.
    try {
        std::rethrow_exception(error);
    } catch (const PellamJobError& jobError) {
        return jobError.message();
    } catch (...) {
        return "not a job error";
    }
}

// For the runner's three stop results the run puts this sentence before the runner's own text. A
// cancelled run that was never submitted also ends as cancelled, but its message has no such
// prefix.
std::string endingsStoppedText(const std::exception_ptr& error) {
    return "The generation was stopped. " + endingsRunnerText(error);
}

// The code doubles as the message, which keeps the refusal small; the rows expect the text that
// the runner's error makes of it.
PellamFailure endingsServerRefusal(const std::string& code, int status) {
    PellamServerError server;
    server.status = status;
    server.code = code;
    server.message = code;
    return PellamFailure::server(server);
}

const PellamJobFailure kEndingsFreeFailure =
    endingsFailure({{"code", "provider_failed"}, {"billing", endingsBilling("not_charged").json}});
const PellamJobFailure kEndingsBareFailure = endingsFailure({{"code", "provider_failed"}});

// The table is built on the first call and lives until the program ends. ValuesIn takes its own
// copy of the rows for the parameterized tests.
const std::vector<EndingRow>& endingRows() {
    using S = AIJobs::Status;
    // A hold goes back on a no-charge proof in a failed job's error, a nothing-charged stop, a 400
    // refusal or unsubmitted job without a job id, and on a stop, frame problem or other failure
    // before sending. A job id alone turns it round: "pre_charge_refusal_unnamed" ends at 0
    // credits, while the same refusal with "job-7" keeps 12.5 and raises the flag. After the
    // server has finished, the hold stays but the flag is down, because the result exists and
    // there is no doubt about it.
    static const std::vector<EndingRow> rows = {
        // 1: runner errors; the hold goes back only on the service's no-charge proof.
        {"failed_with_no_charge_billing", endingsThrow(PellamJobError::failed(kEndingsFreeFailure)), true, false,
         std::nullopt, false, "job-7", true, true, true, S::failed, endingsRunnerText, true, true},
        {"failed_without_proof", endingsThrow(PellamJobError::failed(kEndingsBareFailure)), true, false, std::nullopt,
         false, "job-7", false, false, true, S::failed, endingsRunnerText, true, true},
        {"timed_out_after_sending", endingsThrow(PellamJobError::timedOut()), true, false, std::nullopt, false, "job-7",
         false, false, true, S::failed, endingsRunnerText, true, true},
        {"bad_answer_before_sending", endingsThrow(PellamJobError::badAnswer("no job")), false, false, std::nullopt,
         false, std::nullopt, false, false, false, S::failed, endingsRunnerText, true, true},
        {"pre_charge_refusal_unnamed",
         endingsThrow(PellamJobError::request(endingsServerRefusal("invalid_request", 400))), true, false,
         std::nullopt, false, std::nullopt, false, true, false, S::failed, endingsRunnerText, true, true},
        {"pre_charge_refusal_named_job",
         endingsThrow(PellamJobError::request(endingsServerRefusal("invalid_request", 400))), true, false,
         std::nullopt, false, "job-7", false, false, true, S::failed, endingsRunnerText, true, true},
        // 2 to 4: the runner stopped the job.
        {"stopped_nothing_charged", endingsThrow(PellamJobError::stopped(PellamJobError::Stop::nothingCharged)), true,
         false, std::nullopt, true, "job-7", true, true, false, S::cancelled, endingsStoppedText, false, false},
        {"stopped_already_started", endingsThrow(PellamJobError::stopped(PellamJobError::Stop::alreadyStarted)), true,
         false, std::nullopt, true, "job-7", true, false, false, S::cancelled, endingsStoppedText, true, true},
        {"stopped_unknown", endingsThrow(PellamJobError::stopped(PellamJobError::Stop::unknown)), true, false,
         std::nullopt, true, "job-7", false, false, true, S::cancelled, endingsStoppedText, true, true},
        // 5: never submitted.
        {"not_submitted", endingsThrow(PellamJobError::notSubmitted("no slot")), true, false, std::nullopt, false,
         std::nullopt, true, true, false, S::failed, endingsRunnerText, true, true},
        {"not_submitted_while_cancelled", endingsThrow(PellamJobError::notSubmitted("no slot")), true, false,
         std::nullopt, true, std::nullopt, true, true, false, S::cancelled, endingsRunnerText, false, false},
        {"not_submitted_but_named", endingsThrow(PellamJobError::notSubmitted("no slot")), true, false, std::nullopt,
         false, "job-7", true, false, false, S::failed, endingsRunnerText, true, true},
        // 6 to 8: the run's own stop.
        {"cancelled_before_sending", endingsThrow(PellamCancelled()), false, false, std::nullopt, true, std::nullopt,
         false, true, false, S::cancelled,
         endingsText("The generation was stopped before Pellam got it; no credits were spent."), false, false},
        {"ffmpeg_cancelled_before_sending", endingsThrow(FFmpegProcessError::cancelled()), false, false, std::nullopt,
         true, std::nullopt, false, true, false, S::cancelled,
         endingsText("The generation was stopped before Pellam got it; no credits were spent."), false, false},
        {"cancelled_while_downloading", endingsThrow(PellamCancelled()), true, true, std::nullopt, true, "job-7", true,
         false, false, S::cancelled,
         endingsText("The generation was stopped while downloading; it was already made and is in the Pellam "
                     "library."),
         false, false},
        {"cancelled_while_waiting", endingsThrow(PellamCancelled()), true, false, std::nullopt, true, "job-7", false,
         false, true, S::cancelled, endingsText(PellamGenerationRun::stoppedWaitingText), true, true},
        {"cancelled_while_waiting_billing_zero", endingsThrow(PellamCancelled()), true, false,
         endingsBilling("not_charged"), true, "job-7", false, false, false, S::cancelled,
         endingsText(PellamGenerationRun::stoppedWaitingText), false, false},
        {"cancelled_while_waiting_billing_charged", endingsThrow(PellamCancelled()), true, false,
         endingsBilling("charged", 3), true, "job-7", false, false, true, S::cancelled,
         endingsText(PellamGenerationRun::stoppedWaitingText), true, true},
        {"transfer_cut_by_the_stop", endingsThrow(PellamFailure::network("connection reset")), true, false,
         std::nullopt, true, "job-7", false, false, true, S::cancelled,
         endingsText(PellamGenerationRun::stoppedWaitingText), true, true},
        // 9: the source picture.
        {"frame_problem", endingsThrow(PellamGenerationFrame::Problem("The first frame could not be read.")), false,
         false, std::nullopt, false, std::nullopt, false, true, false, S::failed,
         endingsText("The first frame could not be read."), true, true},
        // 10 to 12: the doubt rule.
        {"upload_failure_before_sending", endingsThrow(PellamFailure::network("connection reset")), false, false,
         std::nullopt, false, std::nullopt, true, true, false, S::failed,
         [](const std::exception_ptr&) {
             // A raw service failure is expected to read just as if the runner had wrapped it as a
             // request error, so the text is taken from that wrapper and not written out.
             return PellamJobError::request(PellamFailure::network("connection reset")).message();
         },
         true, true},
        {"service_failure_while_waiting", endingsThrow(PellamFailure::network("connection reset")), true, false,
         std::nullopt, false, "job-7", false, false, true, S::failed,
         [](const std::exception_ptr&) {
             // The same network error as in the upload row, and the same text; what differs is
             // that the request was sent, so 12.5 stays held and the flag goes up instead of the
             // credits going back.
             return PellamJobError::request(PellamFailure::network("connection reset")).message();
         },
         true, true},
        {"service_failure_with_zero_billing", endingsThrow(PellamFailure::badAnswer(502)), true, false,
         endingsBilling("not_charged"), false, "job-7", false, false, false, S::failed,
         [](const std::exception_ptr&) { return PellamJobError::request(PellamFailure::badAnswer(502)).message(); },
         true, true},
        {"tool_error_after_finish", endingsThrow(AIToolError("The video engine is not available.")), true, true,
         std::nullopt, false, "job-7", true, false, false, S::failed,
         endingsText("The video engine is not available."), true, true},
        {"other_error_while_waiting", endingsThrow(std::runtime_error("disk full")), true, false, std::nullopt, false,
         "job-7", false, false, true, S::failed, endingsText("Orvik could not save the result: disk full"), true,
         true},
        {"ffmpeg_failure_after_finish", endingsThrow(FFmpegProcessError::exited(1, "Invalid data")), true, true,
         std::nullopt, false, "job-7", false, false, false, S::failed,
         endingsText("Orvik could not save the result: " + FFmpegProcessError::exited(1, "Invalid data").errorDescription()),
         true, true},
        {"other_error_before_sending", endingsThrow(std::runtime_error("disk full")), false, false, std::nullopt, false,
         std::nullopt, true, true, false, S::failed, endingsText("Orvik could not save the result: disk full"), true,
         true},
    };
    return rows;
}

class RunEndingRowTest : public RunEndingsTest, public ::testing::WithParamInterface<EndingRow> {};

// Sets up the record from the row, ends the run once, and then checks the places an ending writes
// to: ledger, record, job, activity list and detail.
TEST_P(RunEndingRowTest, TheRowDecidesCreditsFlagAndAnswer) {
    const EndingRow& row = GetParam();
    makeRun();
    PellamGenerationRun::Record& record = run->record();
    record.requestSent = row.requestSent;
    record.serverFinished = row.serverFinished;
    // Set to the row's starting value so that the check after the ending can tell a flag that was
    // cleared from one that was never raised.
    record.creditsUnconfirmed = row.unconfirmedBefore;
    if (row.requestSent) record.requestKeys = {"key-0001"};
    if (row.failureBilling) {
        // Billing is put on a copy of the bare failure as the last one seen, apart from the error
        // being thrown. A "not_charged" billing here lowers the doubt but doesn't release the
        // hold, unlike the same billing inside a failed job's error.
        PellamJobFailure failure = kEndingsBareFailure;
        failure.billing = row.failureBilling;
        record.lastFailure = failure;
    }
    if (row.jobID) run->submission().setID(*row.jobID);
    // The stop must come before the ending, since the run reads it to choose between cancelled and
    // failed. In "transfer_cut_by_the_stop" a plain network error becomes a stop for this reason
    // alone.
    if (row.cancelled) run->cancel();
    const std::exception_ptr error = row.error();

    run->endAfterError(error);

    EXPECT_DOUBLE_EQ(spentToday(), row.released ? 0 : kHeldCredits) << "the ledger";
    // Checked along with the ledger, so that credits can't be given back while the record still
    // claims to hold them.
    EXPECT_EQ(record.held.has_value(), !row.released);
    EXPECT_EQ(record.creditsUnconfirmed, row.unconfirmed);
    EXPECT_EQ(job->status, row.state);
    const std::string message = row.message(error);
    EXPECT_EQ(job->message, message);
    EXPECT_EQ(issue().has_value(), row.issue);
    // The issue shown in the task list is the job's message word for word. In the rows a line with
    // an issue stays listed and one without leaves the list.
    if (issue()) {
        EXPECT_EQ(*issue(), message);
    }
    EXPECT_EQ(listed(), row.listed);
    // The detail: what any ending carries, and the doubt when no billing confirms an amount.
    EXPECT_EQ(at("next_step"), JSONValue(kEndingsNextStep));
    EXPECT_EQ(at("idempotency_key"), JSONValue("key-0001"));
    EXPECT_EQ(at("submission_keys"), row.requestSent ? JSONValue::array({"key-0001"}) : JSONValue(JSONValue::Array{}));
    EXPECT_EQ(has("pellam_job_id"), row.jobID.has_value());
    if (row.jobID) {
        EXPECT_EQ(at("pellam_job_id"), JSONValue(*row.jobID));
    }
    // The mark follows the flag here because no row sets the record's own billing; the test below
    // shows the case where the two part.
    EXPECT_EQ(has("credits_unknown"), row.unconfirmed);
    // The detail's failure comes from the record's last failure and not from the error passed in.
    // The first two rows throw a failed job yet expect no such member, as lastFailure was never
    // set.
    EXPECT_EQ(has("failure"), row.failureBilling.has_value());
    EXPECT_FALSE(has("recharge_url"));
}

// The row name becomes part of the test name, so it must be unique in the table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, RunEndingRowTest, ::testing::ValuesIn(endingRows()),
                         [](const ::testing::TestParamInfo<EndingRow>& info) { return std::string(info.param.name); });

// ---- the doubt and the billing in the detail ----

TEST_F(RunEndingsTest, TheRunsOwnConfirmedBillingClearsTheUnknownMarkButNotTheFlag) {
    makeRun();
    run->record().requestSent = true;
    // An amount of 12 confirmed on the run itself answers the question for the reader of the
    // detail, so credits_unknown is left out. The error still came after sending and before the
    // server finished, so the record's flag is raised all the same.
    run->record().billing = endingsBilling("charged", 12);
    run->endAfterError(std::make_exception_ptr(std::runtime_error("disk full")));
    EXPECT_TRUE(run->record().creditsUnconfirmed);
    EXPECT_FALSE(has("credits_unknown"));
    EXPECT_EQ(at("billing"), endingsBilling("charged", 12).json);
    EXPECT_EQ(at("billing_note"), JSONValue(PellamBilling::guidance(endingsBilling("charged", 12))));
}

// Shows that what the service reported along the way outlives a local failure, so a caller can
// find the result again from the detail alone.
TEST_F(RunEndingsTest, TheServicesReportsAreCarriedIntoTheDetail) {
    makeRun();
    PellamGenerationRun::Record& record = run->record();
    record.requestSent = true;
    record.serverFinished = true;
    record.generationStatus = "succeeded";
    record.deliveryStatus = "ready";
    PellamJobResult result;
    result.url = "https://cdn.pellam.example/r/1.png";
    // The address is repeated inside the metadata because remote_result is exactly this object;
    // the url and size fields of the result aren't added to it.
    result.metadata = {{"url", result.url}, {"seed", 42}};
    record.remoteResult = result;
    record.lastFailure = kEndingsBareFailure;
    run->endAfterError(std::make_exception_ptr(AIToolError("The picture could not be saved.")));
    EXPECT_EQ(at("generation_status"), JSONValue("succeeded"));
    EXPECT_EQ(at("delivery_status"), JSONValue("ready"));
    EXPECT_EQ(at("remote_result"), JSONValue(result.metadata));
    EXPECT_EQ(at("failure"), kEndingsBareFailure.jsonValue());
}

// ---- a failure after the download keeps the result ----

// The message is the error's own; the detail names the kept file and its next step says that
// the result is reused, not made again.
TEST_F(RunEndingsTest, AFailureAfterTheDownloadNamesTheKeptFileInTheDetail) {
    makeRun(PellamGenerationKind::textToVideo);
    // The file is really written, because the test goes on to check that the ending leaves it on
    // disk.
    const fs::path original = writeFile("lighthouse.webm");
    PellamGenerationRun::Record& record = run->record();
    record.requestSent = true;
    record.serverFinished = true;
    record.savedOriginal = original;
    // The text of an AIToolError is used as it stands, whereas a plain runtime error gets "Orvik
    // could not save the result: " in front.
    run->endAfterError(std::make_exception_ptr(AIToolError("The editing copy could not be made.")));
    const std::string expected = "The editing copy could not be made.";
    EXPECT_EQ(job->message, expected);
    EXPECT_EQ(at("next_step"), JSONValue(kEndingsNextStep));
    EXPECT_EQ(issue(), expected);
    EXPECT_EQ(at("original_file"), JSONValue(original.string()));
    // The server had finished, so the credits were used for a real result: the hold stays at 12.5
    // and, with no doubt about it, the flag stays down.
    EXPECT_DOUBLE_EQ(spentToday(), kHeldCredits);
    EXPECT_FALSE(run->record().creditsUnconfirmed);
    EXPECT_FALSE(has("credits_unknown"));
    EXPECT_TRUE(fs::exists(original));
}

// FFmpeg reports the stop with its own exception type. Together with the cancel and serverFinished
// it must read as a stop while downloading, and the file already saved is still named.
TEST_F(RunEndingsTest, AStopWhileMakingTheCopyAlsoNamesTheKeptFile) {
    makeRun(PellamGenerationKind::textToVideo);
    const fs::path original = writeFile("lighthouse.webm");
    run->record().requestSent = true;
    run->record().serverFinished = true;
    run->record().savedOriginal = original;
    run->cancel();
    run->endAfterError(std::make_exception_ptr(FFmpegProcessError::cancelled()));
    EXPECT_EQ(job->status, AIJobs::Status::cancelled);
    EXPECT_EQ(job->message, std::string(PellamGenerationRun::stoppedWhileDownloadingText));
    EXPECT_EQ(at("original_file"), JSONValue(original.string()));
}

TEST_F(RunEndingsTest, AnOriginalThatIsNoLongerThereIsNotPromised) {
    makeRun(PellamGenerationKind::textToVideo);
    run->record().requestSent = true;
    run->record().serverFinished = true;
    // This path is set on the record but never created, so the ending meets a saved original that
    // isn't on disk. The message is then the plain save failure with no word of a kept file.
    run->record().savedOriginal = folder / "Generated" / "gone.webm";
    run->endAfterError(std::make_exception_ptr(std::runtime_error("disk full")));
    EXPECT_EQ(job->message, "Orvik could not save the result: disk full");
}

// ---- insufficient credits ----

struct RechargeCase {
    const char* name;
    // The link in the failure wins over the account's: with both given, the expected value is the
    // one from the failure. An absent link means that the member isn't written at all.
    std::optional<std::string> failureLink;
    std::optional<std::string> accountLink;
    JSONValue expected;
};

void PrintTo(const RechargeCase& row, std::ostream* out) { *out << row.name; }

class RunEndingRechargeTest : public RunEndingsTest, public ::testing::WithParamInterface<RechargeCase> {};

TEST_P(RunEndingRechargeTest, InsufficientCreditsPointToTheRechargeLink) {
    const RechargeCase& row = GetParam();
    makeRun();
    // Set after makeRun, which works because the service callback reads this member when it is
    // called.
    accountRecharge = row.accountLink;
    JSONValue::Object fields{{"code", "insufficient_credits"}, {"balance", 2}, {"needed", 12.5}};
    if (row.failureLink) fields["recharge_url"] = *row.failureLink;
    const PellamJobFailure failure = endingsFailure(fields);
    // The failure is given both as the record's last one and inside the error, as for a job that
    // the service itself reported as failed.
    run->record().requestSent = true;
    run->record().lastFailure = failure;
    run->endAfterError(std::make_exception_ptr(PellamJobError::failed(failure)));
    // The member must be there even when no usable link exists, in which case it is null. A
    // missing member read through at() would not show that difference, hence this check comes
    // first.
    ASSERT_TRUE(has("recharge_url"));
    EXPECT_EQ(at("recharge_url"), row.expected);
    // The insufficient-credits text replaces the general one, so the two never stand together in
    // next_step.
    EXPECT_EQ(at("next_step"), JSONValue(kEndingsInsufficientNextStep));
    EXPECT_EQ(job->status, AIJobs::Status::failed);
}

INSTANTIATE_TEST_SUITE_P(
    Links, RunEndingRechargeTest,
    ::testing::Values(
        RechargeCase{"from_the_failure", "https://pellam.example/recharge?a=1", "https://pellam.example/account",
                     JSONValue("https://pellam.example/recharge?a=1")},
        RechargeCase{"from_the_account", std::nullopt, "https://pellam.example/account",
                     JSONValue("https://pellam.example/account")},
        RechargeCase{"a_link_of_another_scheme_is_none", "javascript:alert(1)", std::nullopt, JSONValue(nullptr)},
        RechargeCase{"none_anywhere", std::nullopt, std::nullopt, JSONValue(nullptr)}),
    [](const ::testing::TestParamInfo<RechargeCase>& info) { return std::string(info.param.name); });

// ---- the success answer ----

class RunSuccessTest : public RunEndingsTest {
protected:
    // Leaves width, height and duration unset, so tests that care about them fill them in on the
    // returned value.
    PellamJobResult result(JSONValue::Object metadata = {}) const {
        PellamJobResult made;
        made.url = "https://cdn.pellam.example/r/1";
        made.metadata = std::move(metadata);
        return made;
    }
};

TEST_F(RunSuccessTest, AnImageIsAnsweredWithItsMembersAndFinishesDone) {
    makeRun();
    // The ledger now holds 12.5 + 0.04 = 12.54, which the answer must show rounded to one decimal
    // as 12.5. The charge of 2.25 below doesn't lower that figure: the held amount stays counted.
    spend.record(0.04, PellamSpendStore::Clock::now());  // 12.54 today
    run->submission().setID("job-9");
    run->record().requestSent = true;
    run->record().serverFinished = true;
    const fs::path file = writeFile("lighthouse.png");
    // The saved original and the delivered file are the same path here, so original_file is
    // written but file_content_type and import_note, which belong to an editing copy, are not.
    run->record().savedOriginal = file;  // the download, no editing copy
    // Known members are copied from the metadata into the answer one by one; "provider" is there
    // to prove that an unlisted one is dropped.
    PellamJobResult made = result({{"content_type", "image/png"},
                                   {"seed", 7},
                                   {"has_alpha", false},
                                   {"caption_status", "none"},
                                   {"provider", "not copied"}});
    // Sizes are rounded to whole pixels, so 1023.6 becomes 1024 and the height of 767.2 becomes
    // 767.
    made.width = 1023.6;
    made.height = 767.2;
    run->succeed(file, made, 2.25, std::nullopt, std::nullopt);

    EXPECT_EQ(job->status, AIJobs::Status::done);
    EXPECT_EQ(job->message, "Made lighthouse.png.");
    EXPECT_EQ(at("kind"), JSONValue("image"));
    EXPECT_EQ(at("model"), JSONValue("Lumen 2"));
    EXPECT_EQ(at("spent_today_credits"), JSONValue(12.5));
    EXPECT_EQ(at("daily_limit_credits"), JSONValue(1000));
    EXPECT_EQ(at("next_step"),
              JSONValue("Put it on the timeline with add_clips using file. It is also kept in the user's Pellam library."));
    EXPECT_EQ(at("pellam_job_id"), JSONValue("job-9"));
    EXPECT_EQ(at("width"), JSONValue(1024));
    EXPECT_EQ(at("height"), JSONValue(767));
    EXPECT_FALSE(has("duration"));
    // 2.25 lies exactly between two values of one decimal, and the answer rounds it up to 2.3, not
    // to the even 2.2.
    EXPECT_EQ(at("credits_charged"), JSONValue(2.3));
    EXPECT_EQ(at("content_type"), JSONValue("image/png"));
    EXPECT_EQ(at("seed"), JSONValue(7));
    EXPECT_EQ(at("has_alpha"), JSONValue(false));
    EXPECT_EQ(at("caption_status"), JSONValue("none"));
    EXPECT_FALSE(has("provider"));
    EXPECT_EQ(at("result_url"), JSONValue("https://cdn.pellam.example/r/1"));
    EXPECT_EQ(at("original_file"), JSONValue(file.string())) << "finishing writes the kept original";
    for (const char* absent : {"file_content_type", "import_note", "note", "caption_file", "caption_issue",
                               "credits_unknown", "recharge_url"})
        EXPECT_FALSE(has(absent)) << absent;
    // Nothing was open for the AI: the folder of the file is granted.
    EXPECT_TRUE(parts.grants.allows(file));
    EXPECT_FALSE(issue());
    EXPECT_FALSE(listed());
}

TEST_F(RunSuccessTest, WidthAndHeightComeOnlyTogetherAndAnUnconfirmedChargeIsUnknown) {
    makeRun();
    run->record().requestSent = true;
    run->record().creditsUnconfirmed = true;
    PellamJobResult made = result();
    // The height is left out on purpose: a width of 640 alone is dropped from the answer, while
    // duration stands on its own and is kept.
    made.width = 640;
    made.duration = 4.25;
    // No charge is passed while the flag is already up, so the answer has credits_unknown in place
    // of credits_charged. The job still ends as done, as the doubt is about the credits and not
    // the file.
    run->succeed(writeFile("lighthouse.png"), made, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_FALSE(has("width"));
    EXPECT_FALSE(has("height"));
    EXPECT_EQ(at("duration"), JSONValue(4.25));
    EXPECT_FALSE(has("credits_charged"));
    EXPECT_EQ(at("credits_unknown"), JSONValue(true));
    EXPECT_EQ(job->status, AIJobs::Status::done);
    // The doubt keeps the line in the task list.
    EXPECT_EQ(issue(), "Made lighthouse.png.");
    EXPECT_TRUE(listed());
}

TEST_F(RunSuccessTest, AFileInTheSessionsFolderIsShownRelativeAndNeedsNoGrant) {
    makeRun();
    // Must be opened with the same context that the job was registered with, since the answer is
    // written for that caller. The path then starts below the opened folder and no read grant is
    // added.
    parts.workspace.open(folder, context);
    run->succeed(writeFile("lighthouse.png"), result(), 1, std::nullopt, std::nullopt);
    EXPECT_EQ(at("file"), JSONValue("Generated/lighthouse.png"));
    EXPECT_TRUE(parts.grants.paths().empty());
}

TEST_F(RunSuccessTest, MusicGoesOnANewAudioTrackWithItsCaption) {
    makeRun(PellamGenerationKind::music);
    const fs::path file = writeFile("lighthouse.mp3");
    // The caption lies in a folder beside Generated, so access to the music file's folder wouldn't
    // cover it. The check at the end shows that it is granted too.
    fs::create_directories(folder / "Captions");
    const fs::path caption = folder / "Captions" / "lighthouse.srt";
    std::ofstream(caption) << "1\n";
    // A caption file and a caption issue are passed together to show that they are written
    // independently: one doesn't hide the other.
    run->succeed(file, result({{"caption_status", "ready"}, {"caption_retry_after_seconds", 30}}), 4, caption,
                 std::string(PellamGenerationRun::captionIssueText));
    EXPECT_EQ(at("kind"), JSONValue("music"));
    EXPECT_EQ(at("next_step"), JSONValue("Put it on the timeline with add_clips using file (track new_audio). It is "
                                         "also kept in the user's Pellam library."));
    EXPECT_EQ(at("caption_file"), JSONValue(caption.string()));
    EXPECT_EQ(at("caption_next_step"),
              JSONValue("Optional SRT: add_clips with this caption_file only if the user wants subtitles. Captions may "
                        "be returned even when enable_caption=false."));
    EXPECT_EQ(at("caption_issue"), JSONValue(PellamGenerationRun::captionIssueText));
    EXPECT_EQ(at("caption_retry_after_seconds"), JSONValue(30));
    // The note about a clip's own sound belongs to video kinds, so music must not carry it.
    EXPECT_FALSE(has("note"));
    EXPECT_TRUE(parts.grants.allows(caption));
}

TEST_F(RunSuccessTest, AnEditingCopyNamesItsKeptOriginal) {
    makeRun(PellamGenerationKind::textToVideo);
    const fs::path original = writeFile("lighthouse.webm");
    const fs::path copy = writeFile("lighthouse.mp4");
    // The delivered file differs from the saved original, and this is what makes the answer
    // describe a copy, with its own type and an import note. content_type still gives the
    // service's type, video/webm, beside file_content_type, video/mp4.
    run->record().savedOriginal = original;
    parts.workspace.open(folder, context);  // the copy is readable; the original is granted all the same
    run->succeed(copy, result({{"content_type", "video/webm"}, {"fps", 24}}), 10, std::nullopt, std::nullopt);
    EXPECT_EQ(at("kind"), JSONValue("text_to_video"));
    EXPECT_EQ(at("original_file"), JSONValue(original.string()));
    EXPECT_EQ(at("file_content_type"), JSONValue("video/mp4"));
    EXPECT_EQ(at("import_note"), JSONValue(PellamEditingCopy::importNote(original)));
    EXPECT_EQ(at("content_type"), JSONValue("video/webm"));
    EXPECT_EQ(at("fps"), JSONValue(24));
    EXPECT_EQ(at("note"), JSONValue(kEndingsVideoNote));
    EXPECT_TRUE(parts.grants.allows(original));
    EXPECT_EQ(job->message, "Made lighthouse.mp4.");
}

TEST_F(RunSuccessTest, EveryVideoKindCarriesTheSoundNote) {
    for (const PellamGenerationKind kind :
         {PellamGenerationKind::imageToVideo, PellamGenerationKind::lipsync, PellamGenerationKind::soundEffect}) {
        // A new run and job replace the old ones on each pass, so has() reads the detail of the
        // kind just made. The ledger grows by 12.5 each time, which this test doesn't look at.
        makeRun(kind);
        run->succeed(writeFile("clip.bin"), result(), 1, std::nullopt, std::nullopt);
        // Compares with isVideo instead of a fixed answer, so the note must follow that function
        // for each kind in the list.
        EXPECT_EQ(has("note"), PellamGenerationKinds::isVideo(kind)) << PellamGenerationKinds::wireName(kind);
    }
}

// ---- first ending wins; a run without a job ----

TEST_F(RunEndingsTest, TheFirstEndingWins) {
    makeRun();
    run->record().requestSent = true;
    run->record().serverFinished = true;
    PellamJobResult made;
    made.url = "https://cdn.pellam.example/r/1";
    run->succeed(writeFile("lighthouse.png"), made, 1, std::nullopt, std::nullopt);
    // The finish time and detail are copied before the later endings, as the job is shared and a
    // late change would show in it at once.
    const auto finished = job->finishedAt;
    const std::optional<JSONValue> answer = job->detail;
    // A cancel and both other endings follow, with an error that would otherwise turn the job into
    // a cancelled one.
    run->cancel();
    run->endAfterError(std::make_exception_ptr(PellamCancelled()));
    run->endBeforeStart();
    EXPECT_EQ(job->status, AIJobs::Status::done);
    EXPECT_EQ(job->message, "Made lighthouse.png.");
    EXPECT_EQ(job->detail, answer);
    EXPECT_EQ(job->finishedAt, finished);
}

// The same rule with an error first: the stop sets cancelled and its text, and the later failure
// must not turn that into failed.
TEST_F(RunEndingsTest, AFailureAfterAnotherEndingLeavesTheJobAsItEnded) {
    makeRun();
    run->record().requestSent = true;
    run->endAfterError(std::make_exception_ptr(PellamJobError::stopped(PellamJobError::Stop::unknown)));
    const std::optional<std::string> first = job->message;
    run->endAfterError(std::make_exception_ptr(std::runtime_error("disk full")));
    EXPECT_EQ(job->status, AIJobs::Status::cancelled);
    EXPECT_EQ(job->message, first);
}

struct JoblessCase {
    const char* name;
    // An empty function is tested as a bool to choose the ending, so a case without an error goes
    // through endBeforeStart.
    std::function<std::exception_ptr()> error;  // none: endBeforeStart
    bool requestSent;
    bool released;
    bool unconfirmed;
    bool listed;
};

void PrintTo(const JoblessCase& row, std::ostream* out) { *out << row.name; }

class RunWithoutJobTest : public RunEndingsTest, public ::testing::WithParamInterface<JoblessCase> {};

// Each case is stopped first and has no job to write to, which leaves the ledger, the flag, the
// issue and the list to check. "cancelled_while_waiting" shows the difference: with a job its
// doubt sets an issue and keeps the line, while here 12.5 stays held and the flag is up, yet the
// line goes.
TEST_P(RunWithoutJobTest, OnlyCreditsAndFlagsChange) {
    const JoblessCase& row = GetParam();
    makeRun(PellamGenerationKind::image, false);
    run->record().requestSent = row.requestSent;
    run->cancel();
    if (row.error) run->endAfterError(row.error());
    else run->endBeforeStart();
    EXPECT_DOUBLE_EQ(spentToday(), row.released ? 0 : kHeldCredits);
    EXPECT_EQ(run->record().creditsUnconfirmed, row.unconfirmed);
    EXPECT_EQ(listed(), row.listed);
    // One expected value serves both checks, because a line stays in the list exactly when it has
    // an issue to show.
    EXPECT_EQ(issue().has_value(), row.listed);
    // An ending must not register a job of its own when the run came without one.
    EXPECT_TRUE(jobs.runningJobs().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Endings, RunWithoutJobTest,
    ::testing::Values(
        JoblessCase{"before_start", {}, false, true, false, false},
        JoblessCase{"cancelled_while_waiting", endingsThrow(PellamCancelled()), true, false, true, false},
        JoblessCase{"error_after_the_stop", endingsThrow(std::runtime_error("disk full")), true, false, true, false},
        // The runner's unknown stop sets the issue itself, so the line stays.
        JoblessCase{"stopped_unknown", endingsThrow(PellamJobError::stopped(PellamJobError::Stop::unknown)), true,
                    false, true, true}),
    [](const ::testing::TestParamInfo<JoblessCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavlen
