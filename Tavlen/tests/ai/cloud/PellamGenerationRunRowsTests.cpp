// Every way a whole generation run can end short of its file, made against the service's
// stand-in over HTTPS with real result files: each row stops or fails one run and reads what the
// ending decided from the outside — the AI job's state and message, today's spend in the ledger
// (a hold given back or kept), the job detail's credits_unknown, the line the task list keeps
// with its issue, and the POSTs the service saw (submissions and cancels).
#include "Tavlen/ai/cloud/PellamGenerationRun.h"

#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/generation/PellamMediaStatus.h"
#include "Tavlen/tests/ai/cloud/GenerationRunStandIn.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using mcpkit::JSONValue;

// The stand-in's price of one "nano2" picture, quoted and held by every run here.
constexpr double kRowsPrice = 2;

const char* const kRowsInsufficientNextStep =
    "Nothing further will be generated. Notify the user in their conversation language of insufficient credits and "
    "provide recharge_url. Keep the original task identity; do not repeatedly ask for approval or retry payments.";
const char* const kRowsTimedOut =
    "Pellam has not finished it after 5 hours, so Orvik stopped waiting; it may still finish and appear in the user's "
    "Pellam library.";

// When the test stops the run: not at all, before it starts, or once the task list shows it in
// a phase (queued with a job id, processing, downloading, uploading).
enum class RowsStop { none, beforeStart, whileQueued, whileRunning, whileDownloading, whileUploading };

struct RunRow {
    const char* name;
    const char* switches;  // over {"generation": true}
    RowsStop stop = RowsStop::none;
    bool hourPerPause = false;  // every pause of the runner moves the injected clock an hour on
    bool withReference = false;  // one picture to upload before the submission
    // Expected.
    AIJobs::Status state = AIJobs::Status::failed;
    std::string message;
    double spent = 0;  // today's ledger afterwards, over what it held before the run
    bool creditsUnknown = false;
    // The run's own doubt flag when it differs: a confirmed charge names its amount, so the
    // detail has no credits_unknown although the run cannot call the job free.
    std::optional<bool> unconfirmed = std::nullopt;
    bool issueKept = false;  // the task list keeps the line, showing the message
    std::size_t submissions = 0;
    std::size_t cancels = 0;
    bool recharge = false;  // insufficient credits: "recharge_url" and its next step
};

class GenerationRunRows : public testing::GenerationRunStandIn {
protected:
    // The runner's pause and clock: a moment of real time and, for the deadline rows, an hour
    // of the injected clock per pause.
    void useClock(bool hourPerPause) {
        virtualSeconds = 0;
        const auto start = std::chrono::system_clock::now();
        services.clock = [this, start] { return start + std::chrono::seconds(virtualSeconds.load()); };
        services.sleep = [this, hourPerPause](double, std::stop_token stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (stop.stop_requested()) throw PellamCancelled();
            if (hourPerPause) virtualSeconds += 3600;
        };
    }
    std::string phase(const PellamGenerationRun& run) const {
        const auto& progress = run.record().status->progress();
        return progress ? std::string(progress->phase.word()) : std::string();
    }
    std::size_t cancelPosts() const {
        std::size_t count = 0;
        for (const JSONValue& request : s().received()) {
            const std::string* method = request["method"] ? request["method"]->stringValue() : nullptr;
            const std::string* path = request["path"] ? request["path"]->stringValue() : nullptr;
            if (method && path && *method == "POST" && path->starts_with("/api/orvik/v1/jobs/") &&
                path->ends_with("/cancel"))
                ++count;
        }
        return count;
    }
    std::size_t storagePuts() const {
        std::size_t count = 0;
        for (const JSONValue& request : s().received()) {
            const std::string* path = request["path"] ? request["path"]->stringValue() : nullptr;
            if (path && path->starts_with("/storage/")) ++count;
        }
        return count;
    }
    PellamGenerationRun::Inputs rowInputs(bool withReference) {
        PellamGenerationRun::Inputs in = inputs("a red fox", kRowsPrice);
        if (withReference) {
            fs::create_directories(out.parent_path() / "refs");
            const fs::path picture = out.parent_path() / "refs" / ("ref-" + std::to_string(counter) + ".png");
            std::ofstream(picture, std::ios::binary) << std::string(4000, 'p');
            PellamReference reference;
            reference.type = "image";
            reference.file = picture;
            reference.role = "first_frame";
            reference.bytes = 4000;
            reference.contentType = "image/png";
            in.references = PellamReferencePlan{"frames", {reference}, std::nullopt};
        }
        return in;
    }
    std::atomic<long long> virtualSeconds{0};
};

TEST_F(GenerationRunRows, EveryEndingDecidesItsCreditsAndTellsTheAI) {
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string stopped = "The generation was stopped. ";
    const std::vector<RunRow> rows{
        {.name = "cancelled before the start",
         .switches = "{}",
         .stop = RowsStop::beforeStart,
         .state = AIJobs::Status::cancelled,
         .message = PellamGenerationRun::stoppedBeforeStartText},
        {.name = "cancelled while uploading a reference, before anything was sent",
         .switches = R"({"rules": [{"path": "/storage/*", "method": "PUT", "delay_ms": 30000}]})",
         .stop = RowsStop::whileUploading,
         .withReference = true,
         .state = AIJobs::Status::cancelled,
         .message = PellamGenerationRun::stoppedBeforeSentText},
        {.name = "cancelled while queued: the service cancels and refunds",
         .switches = R"({"job_script": [{"status": "queued", "queue_position": 2}]})",
         .stop = RowsStop::whileQueued,
         .state = AIJobs::Status::cancelled,
         .message = stopped + "Stopped before Pellam started it; no credits were spent.",
         .submissions = 1,
         .cancels = 1},
        {.name = "cancelled while running: the service cancels and refunds",
         .switches = R"({"running_polls": 1000})",
         .stop = RowsStop::whileRunning,
         .state = AIJobs::Status::cancelled,
         // A confirmed-free cancel has one sentence, whatever the job's state was.
         .message = stopped + "Stopped before Pellam started it; no credits were spent.",
         .submissions = 1,
         .cancels = 1},
        {.name = "cancelled while running: the service says it already started",
         .switches = R"({"running_polls": 1000, "not_cancellable": true})",
         .stop = RowsStop::whileRunning,
         .state = AIJobs::Status::cancelled,
         .message = stopped +
                    "Pellam had already started it, so it could not be cancelled. Keep querying the original job's "
                    "billing; a successful result is saved to the user's Pellam library.",
         .spent = kRowsPrice,
         .issueKept = true,
         .submissions = 1,
         .cancels = 1},
        {.name = "cancelled while running: the cancel fails at the service",
         .switches = R"({"running_polls": 1000, "rules": [{"path": "jobs/*/cancel", "method": "POST", "status": 503,
                         "body": {"error": {"code": "unavailable", "message": "Down for a moment."}}}]})",
         .stop = RowsStop::whileRunning,
         .state = AIJobs::Status::cancelled,
         .message = stopped +
                    "Orvik could not reach Pellam to cancel it; it may still finish and appear in the user's Pellam "
                    "library.",
         .spent = kRowsPrice,
         .creditsUnknown = true,
         .issueKept = true,
         .submissions = 1,
         .cancels = 1},
        {.name = "cancelled while downloading the made result",
         .switches = R"({"rules": [{"path": "/results/*", "delay_ms": 30000, "pause_after_bytes": 1000}]})",
         .stop = RowsStop::whileDownloading,
         .state = AIJobs::Status::cancelled,
         .message = PellamGenerationRun::stoppedWhileDownloadingText,
         .spent = kRowsPrice,
         .submissions = 1},
        {.name = "cancelled while downloading a result whose billing awaits review",
         .switches = R"({"billing_script": ["pending_review"],
                         "rules": [{"path": "/results/*", "delay_ms": 30000, "pause_after_bytes": 1000}]})",
         .stop = RowsStop::whileDownloading,
         .state = AIJobs::Status::cancelled,
         .message = PellamGenerationRun::stoppedWhileDownloadingText,
         .spent = kRowsPrice,  // no confirmed charge to settle on: the hold stays as it was
         .submissions = 1},
        {.name = "the job fails and is not charged",
         .switches = R"({"fail": {"code": "generation_failed", "message": "The model refused the prompt."}})",
         .message = "Pellam job: The model refused the prompt. Pellam confirms no charge.",
         .issueKept = true,
         .submissions = 1},
        {.name = "the job fails after a charge",
         .switches = R"({"fail": {"code": "generation_failed", "message": "The model gave up.",
                                  "billing": {"status": "charged", "credits_charged": 1.5}}})",
         .message = "Pellam job: The model gave up. Pellam confirms a charge. Provider-successful generation is not "
                    "refunded for download, save or import failures.",
         .spent = 1.5,  // the hold settled on the confirmed charge
         .unconfirmed = true,
         .issueKept = true,
         .submissions = 1},
        {.name = "insufficient credits: the balance is below the price",
         .switches = R"({"balance": 1})",
         .message = "Not enough credits.",
         .issueKept = true,
         .submissions = 1,
         .recharge = true},
        {.name = "the deadline passes while the job runs",
         .switches = R"({"running_polls": 1000})",
         .hourPerPause = true,
         .message = kRowsTimedOut,
         .spent = kRowsPrice,
         .creditsUnknown = true,
         .issueKept = true,
         .submissions = 1},
        // No job was accepted: every POST was refused for want of a slot, each refusal proving
        // no charge, so the hold goes back and the AI is not sent after a job that never was.
        {.name = "the deadline passes while waiting for a slot",
         .switches = R"({"too_many_jobs": {"running": 3, "limit": 3, "billing": null}})",
         .hourPerPause = true,
         .message = "No slot became available before the deadline; Pellam did not accept the operation.",
         .issueKept = true,
         .submissions = 6},  // at 0, 1, ..., 5 hours: the last refusal comes at the deadline
    };

    for (const RunRow& row : rows) {
        SCOPED_TRACE(row.name);
        s().reset();
        s().useGeneration();
        s().control(JSONValue::decode(row.switches));
        useClock(row.hourPerPause);
        out = folder_ / ("rows-" + std::to_string(++counter));
        const double before = spentToday();

        auto run = make(rowInputs(row.withReference));
        const std::string key = run->inputs().idempotencyKey;
        EXPECT_DOUBLE_EQ(spentToday() - before, kRowsPrice) << "held while the run may cost something";
        if (row.stop == RowsStop::beforeStart) run->cancel();
        auto job = run->start(std::nullopt);
        switch (row.stop) {
            case RowsStop::none:
            case RowsStop::beforeStart: break;
            case RowsStop::whileQueued:
                pumpUntil([&] { return run->submission().id() && phase(*run) == "queued"; });
                break;
            case RowsStop::whileRunning: pumpUntil([&] { return phase(*run) == "processing"; }); break;
            case RowsStop::whileDownloading: pumpUntil([&] { return phase(*run) == "downloading"; }); break;
            case RowsStop::whileUploading:
                // The stand-in has the upload's bytes and holds back its answer.
                pumpUntil([&] { return storagePuts() > 0; });
                break;
        }
        if (HasFatalFailure()) return;
        if (row.stop != RowsStop::none && row.stop != RowsStop::beforeStart) run->cancel();
        pumpUntilEnded(job);
        if (HasFatalFailure()) return;

        EXPECT_EQ(job->status, row.state);
        EXPECT_EQ(job->message, row.message);
        EXPECT_DOUBLE_EQ(spentToday() - before, row.spent) << "the ledger after the ending";
        EXPECT_EQ(run->record().held.has_value(), row.spent > 0) << "a hold given back is gone";
        const JSONValue::Object& d = detail(job);
        EXPECT_EQ(d.contains("credits_unknown"), row.creditsUnknown);
        if (row.creditsUnknown) {
            EXPECT_EQ(d.at("credits_unknown"), JSONValue(true));
        }
        EXPECT_EQ(run->record().creditsUnconfirmed, row.unconfirmed.value_or(row.creditsUnknown));
        EXPECT_EQ(activity.contains(run->record().status.get()), row.issueKept);
        EXPECT_EQ(run->record().status->issue().has_value(), row.issueKept);
        if (row.issueKept) {
            EXPECT_EQ(run->record().status->issue(), row.message);
        }
        EXPECT_EQ(posts().size(), row.submissions);
        EXPECT_EQ(cancelPosts(), row.cancels);
        EXPECT_EQ(d.at("idempotency_key"), JSONValue(key));
        EXPECT_EQ(run->record().requestKeys, row.submissions ? std::vector<std::string>{key} : std::vector<std::string>{});
        if (row.recharge) {
            EXPECT_EQ(d.at("recharge_url"), JSONValue(s().url("/recharge")));
            EXPECT_EQ(d.at("next_step"), JSONValue(kRowsInsufficientNextStep));
            ASSERT_TRUE(run->record().lastFailure);
            EXPECT_EQ(run->record().lastFailure->code, "insufficient_credits");
        } else {
            EXPECT_FALSE(d.contains("recharge_url"));
            EXPECT_TRUE(d.contains("next_step"));
            EXPECT_NE(d.at("next_step"), JSONValue(kRowsInsufficientNextStep));
        }
        // No run here kept a file: nothing is left in the folder, no name stays reserved.
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(out, ignored))
            ADD_FAILURE() << "left behind: " << entry.path();
        EXPECT_FALSE(PellamGenerationRun::isOutputPathTaken(out / "fox.png"));
    }
}

TEST_F(GenerationRunRows, TwoRunsWithOneStemInOneFolderGetTwoNames) {
    if (IsSkipped() || HasFatalFailure()) return;
    s().reset();
    s().useGeneration();
    const double before = spentToday();
    auto first = make(inputs("a red fox", kRowsPrice));
    auto second = make(inputs("a red fox", kRowsPrice));
    auto firstJob = first->start(std::nullopt);
    auto secondJob = second->start(std::nullopt);
    pumpUntilEnded(firstJob);
    pumpUntilEnded(secondJob);
    if (HasFatalFailure()) return;
    ASSERT_EQ(firstJob->status, AIJobs::Status::done) << firstJob->message.value_or("");
    ASSERT_EQ(secondJob->status, AIJobs::Status::done) << secondJob->message.value_or("");
    EXPECT_EQ((std::set<std::string>{*firstJob->message, *secondJob->message}),
              (std::set<std::string>{"Made fox.png.", "Made fox 2.png."}));
    for (const char* name : {"fox.png", "fox 2.png"}) {
        SCOPED_TRACE(name);
        std::ifstream file(out / name, std::ios::binary);
        std::string signature(8, '\0');
        file.read(signature.data(), 8);
        EXPECT_EQ(signature, std::string("\x89PNG\r\n\x1a\n", 8)) << "the stand-in's made picture";
    }
    EXPECT_EQ(posts().size(), 2u);
    EXPECT_EQ(s().submissions(first->inputs().idempotencyKey), 1u);
    EXPECT_EQ(s().submissions(second->inputs().idempotencyKey), 1u);
    EXPECT_DOUBLE_EQ(spentToday() - before, 2 * kRowsPrice) << "each hold settled to its charge";
    EXPECT_FALSE(PellamGenerationRun::isOutputPathTaken(out / "fox 3.png"));
}

}  // namespace
}  // namespace tavlen
