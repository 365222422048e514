// What the run tells the AI through its job: the detail get_job reads, the job's one end, and
// the report of a failure with its stage, its recharge link or budget answer.
#include "Tavlen/ai/access/AIReadGrants.h"
#include "Tavlen/ai/cloud/PellamJobGate.h"
#include "Tavlen/ai/cloud/voice/PellamVoiceRunErrors.h"
#include "Tavlen/ai/cloud/voice/PellamVoiceoverRun.h"
#include "Tavlen/cloud/account/PellamLinks.h"
#include "Tavlen/cloud/generation/PellamMediaStatus.h"
#include "Tavlen/cloud/jobs/PellamJobError.h"
#include "Tavlen/media/read/MainThread.h"

namespace tavlen {

using mcpkit::JSONValue;

namespace {

// Every line index of a batch's planned speech has its output.
bool voiceReportBatchComplete(const PellamVoiceCheckpoint& checkpoint, std::size_t batch) {
    for (const PellamVoiceBatch::Part& part : checkpoint.plan.batches[batch].speech.parts)
        if (!checkpoint.outputs.contains(part.line)) return false;
    return true;
}

// What only the main thread may read for a failure report: the account's recharge link and
// the spend store's budget answer. Taken from the error on the worker, used on the main thread.
struct VoiceReportMainKeys {
    std::optional<PellamJobFailure> failure;
    std::optional<double> budgetCredits;
};

VoiceReportMainKeys voiceReportMainKeys(const std::exception_ptr& error) {
    VoiceReportMainKeys keys;
    try {
        std::rethrow_exception(error);
    } catch (const PellamJobError& e) {
        keys.failure = e.failure();
    } catch (const PellamVoiceBudgetProblem& e) {
        keys.budgetCredits = e.credits;
    } catch (...) {
    }
    return keys;
}

}  // namespace

JSONValue::Object PellamVoiceoverRun::statusDetail() const {
    std::optional<PellamVoiceCheckpoint> saved;
    std::size_t batchIndex = 0;
    JSONValue::Object extra;
    {
        std::lock_guard<std::mutex> held(lock_);
        saved = saved_;
        batchIndex = batchIndex_;
        extra = extra_;
    }

    JSONValue::Object detail;
    if (status_ && status_->progress()) detail = status_->progress()->jsonValue(CloudJobProgress::Clock::now());
    if (saved) {
        const JSONValue report = saved->recoveryReport(recoveryFile_.string());
        if (const JSONValue::Object* members = report.objectValue())
            for (const auto& [key, value] : *members) detail[key] = value;
    }

    JSONValue::Array jobIDs, keys;
    if (saved) {
        for (const PellamVoiceCheckpoint::Batch& batch : saved->batches)
            if (batch.serverID) jobIDs.emplace_back(*batch.serverID);
        for (const PellamVoicePlan::Batch& batch : saved->plan.batches) keys.emplace_back(batch.request.idempotencyKey);
    }
    if (!jobIDs.empty()) detail["pellam_job_id"] = jobIDs.back();
    detail["pellam_job_ids"] = JSONValue(std::move(jobIDs));
    detail["batch_index"] = static_cast<std::int64_t>(batchIndex + 1);
    detail["batch_count"] = static_cast<std::int64_t>(saved ? saved->batches.size() : 0);
    detail["submission_keys"] = JSONValue(std::move(keys));

    for (auto& [key, value] : extra) detail[key] = std::move(value);
    return detail;
}

void PellamVoiceoverRun::finish(AIJobs::Status status, const std::string& message) {
    if (MainThread::isCurrent()) return finishOnMain(status, message);
    std::weak_ptr<PellamVoiceoverRun> weak = weak_from_this();
    MainThread::post([weak, status, message] {
        if (const std::shared_ptr<PellamVoiceoverRun> run = weak.lock()) run->finishOnMain(status, message);
    });
}

void PellamVoiceoverRun::finishOnMain(AIJobs::Status status, const std::string& message) {
    const std::shared_ptr<AIJobs::Job> job = job_.lock();
    if (!job) return;
    // The first end wins: a later one neither changes the job nor marks the row of a finished
    // job as failed.
    const bool first = job->status == AIJobs::Status::running;
    if (first && status == AIJobs::Status::failed && status_) status_->setIssue(message);

    // The AI may read the record and every line file it names without asking.
    std::vector<std::filesystem::path> readable{recoveryFile_};
    {
        std::lock_guard<std::mutex> held(lock_);
        if (saved_)
            for (const std::filesystem::path& file : PellamVoiceRecovery::outputURLs(saved_->outputs))
                readable.push_back(file);
    }
    if (environment_.grants) environment_.grants->grant(readable);

    if (!first) return;
    JSONValue::Object detail = statusDetail();
    job->end(status, message, JSONValue(std::move(detail)));
}

void PellamVoiceoverRun::fail(const std::exception_ptr& error) {
    try {
        const bool cancelled = isCancellation(error);
        const std::string message = failureText(error);

        PellamVoiceCheckpoint::Stage failing = stage();
        try {
            std::rethrow_exception(error);
        } catch (const PellamVoiceProcessingError& e) {
            failing = e.stage;
        } catch (...) {
        }
        setExtra("failure_stage", std::string(PellamVoiceCheckpoint::rawValue(failing)));

        if (recovery_) {
            PellamVoiceCheckpoint& checkpoint = recovery_->value;
            std::size_t batchIndex = 0;
            {
                std::lock_guard<std::mutex> held(lock_);
                batchIndex = batchIndex_;
            }
            checkpoint.issue = PellamVoiceCheckpoint::Issue{failing, static_cast<std::int64_t>(batchIndex), message};
            // A resume aligns again every batch that still owes a line; finished batches keep
            // the analysis their lines were cut from.
            if (failing == PellamVoiceCheckpoint::Stage::subtitleAlignment)
                for (std::size_t i = 0; i < checkpoint.batches.size() && i < checkpoint.plan.batches.size(); ++i)
                    if (!voiceReportBatchComplete(checkpoint, i)) checkpoint.batches[i].analysis.reset();
            try {
                recovery_->save();
            } catch (...) {
                setExtra("checkpoint_issue", PellamVoiceProcessingError::describe(std::current_exception()));
            }
        } else {
            JSONValue::Array notGenerated;
            for (std::size_t i = 0; i < input_.lines.size(); ++i) notGenerated.emplace_back(static_cast<std::int64_t>(i));
            setExtra("completed_line_indices", JSONValue::Array{});
            setExtra("pending_recovery_line_indices", JSONValue::Array{});
            setExtra("not_generated_line_indices", JSONValue(std::move(notGenerated)));
            setExtra("recovery_state", std::string("not_started"));
            setExtra("next_step", std::string(notStartedNextStep));
        }

        // The account's link and the spend store are the main thread's: the rest of the report
        // and the job's end go there together, after everything posted before.
        const VoiceReportMainKeys keys = voiceReportMainKeys(error);
        const AIJobs::Status status = cancelled ? AIJobs::Status::cancelled : AIJobs::Status::failed;
        std::weak_ptr<PellamVoiceoverRun> weak = weak_from_this();
        auto report = [weak, keys, status, message] {
            const std::shared_ptr<PellamVoiceoverRun> run = weak.lock();
            if (!run) return;
            if (keys.failure) {
                run->setExtra("failure", keys.failure->jsonValue());
                if (keys.failure->code == "insufficient_credits") {
                    std::optional<std::string> link = keys.failure->rechargeURL;
                    if (!link && run->environment_.rechargeURL) link = rechargeURL(run->environment_.rechargeURL());
                    run->setExtra("recharge_url", link ? JSONValue(*link) : JSONValue(nullptr));
                }
            }
            if (keys.budgetCredits && run->environment_.spend) {
                const AIToolResult answer = PellamJobGate::budgetExceededJSON(*keys.budgetCredits, *run->environment_.spend);
                if (const JSONValue::Object* members = answer.payload.objectValue())
                    for (const auto& [key, value] : *members) run->setExtra(key, value);
            }
            run->finishOnMain(status, message);
        };
        if (MainThread::isCurrent())
            report();
        else
            MainThread::post(std::move(report));
    } catch (...) {
        // The report never throws: whatever it could not say, the job still ends failed.
        finish(AIJobs::Status::failed, failureText(error));
    }
}

}  // namespace tavlen
