// The run from the finished job to the saved files, and the job detail the AI reads while the
// run works and after it ended.
#include "Tavlen/ai/cloud/PellamGenerationRun.h"

#include "Tavlen/ai/cloud/PellamGenerationRunOfficial.h"
#include "Tavlen/ai/cloud/PellamVideoEngine.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/cloud/budget/PellamPendingHolds.h"
#include "Tavlen/cloud/budget/PellamSpendStore.h"
#include "Tavlen/cloud/generation/PellamEditingCopy.h"
#include "Tavlen/cloud/generation/PellamMediaStatus.h"
#include "Tavlen/cloud/jobs/PellamJobError.h"

#include <cmath>
#include <system_error>
#include <utility>

namespace tavlen {

using mcpkit::JSONValue;
namespace fs = std::filesystem;

namespace {

// Gives a reserved output name back when the step that chose it is over, however it ended.
class GenerationRunReservedName {
public:
    explicit GenerationRunReservedName(fs::path file) : file_(std::move(file)) {}
    ~GenerationRunReservedName() { PellamGenerationRun::releaseOutputPath(file_); }
    GenerationRunReservedName(const GenerationRunReservedName&) = delete;
    GenerationRunReservedName& operator=(const GenerationRunReservedName&) = delete;
    const fs::path& file() const { return file_; }

private:
    fs::path file_;
};

bool generationRunIsFile(const fs::path& file) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(file, ec));
}

// The caption as downloaded, judged against the model's byte limit by its size alone.
bool generationRunCaptionFits(const fs::path& caption, std::optional<double> limit) {
    if (!limit) return true;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(caption, ec);
    if (ec) return false;
    return static_cast<double>(size) <= *limit;
}

// Main thread: a finished job's new server state into the run and over its AI job's detail.
void generationRunMergeRefresh(PellamGenerationRun& run, const PellamJobStatus& status) {
    PellamGenerationRun::Record& record = run.record();
    run.apply(status);
    JSONValue::Object fresh;
    if (status.billing) {
        const std::optional<double> charged = PellamBilling::confirmedCharge(*status.billing);
        fresh["billing"] = status.billing->json;
        fresh["billing_note"] = PellamBilling::guidance(*status.billing);
        fresh["credits_unknown"] = !charged;
        if (charged) fresh["credits_charged"] = *charged;
    }
    if (status.state) fresh["pellam_status"] = std::string(PellamJobStatus::rawValue(*status.state));
    if (status.billing && record.lastFailure) record.lastFailure->billing = status.billing;
    if (record.lastFailure) fresh["failure"] = record.lastFailure->jsonValue();
    const double spent = run.services().spend ? run.services().spend->spent(PellamSpendStore::Clock::now()) : 0;
    fresh["spent_today_credits"] = std::round(spent * 10) / 10;
    if (record.generationStatus) fresh["generation_status"] = *record.generationStatus;
    if (record.deliveryStatus) fresh["delivery_status"] = *record.deliveryStatus;
    if (status.result) fresh["remote_result"] = JSONValue(status.result->metadata);

    const std::shared_ptr<AIJobs::Job> job = record.job.lock();
    if (!job) return;
    JSONValue::Object merged;
    if (job->detail)
        if (const JSONValue::Object* previous = job->detail->objectValue()) merged = *previous;
    for (auto& [name, value] : fresh) merged[name] = std::move(value);
    job->detail = JSONValue(std::move(merged));
}

}  // namespace

void PellamGenerationRun::deliver(const PellamAPI& api, const std::string& key, const PellamJobStatus& status,
                                  std::stop_token stop) {
    (void)key;  // results and captions are fetched from their own links, without the key
    if (!status.result) throw PellamJobError::badAnswer("a finished job without a result");
    const PellamJobResult& result = *status.result;
    std::optional<double> charged;
    if (status.billing) charged = PellamBilling::confirmedCharge(*status.billing);
    onMain([status, billed = status.billing.has_value()](PellamGenerationRun& run) {
        run.apply(status);
        if (!billed) run.record_.creditsUnconfirmed = true;
        run.record_.serverFinished = true;
    });

    // A repeat of a key whose result an earlier launch saved answers that file: no second copy.
    if (inputs_.earlierSaved && generationRunIsFile(*inputs_.earlierSaved)) {
        const std::optional<fs::path> original =
            inputs_.earlierFile && generationRunIsFile(*inputs_.earlierFile) ? inputs_.earlierFile : std::nullopt;
        onMain([saved = *inputs_.earlierSaved, original, result, charged](PellamGenerationRun& run) {
            if (original) run.record_.savedOriginal = original;
            run.succeed(saved, result, charged, std::nullopt, std::nullopt);
            run.leaveActivity();
        });
        return;
    }

    const std::string extension = PellamGeneration::fileExtension(result.contentType, result.url, inputs_.generation.kind);
    // Given back once the success answer is posted, or when any later step fails; the file
    // itself stays once downloaded (it is made and charged).
    // An official result goes to the name its receipt records before anything is downloaded; a
    // repeat of a key whose earlier download was cut off fetches into the place it had.
    const bool samePlace = !inputs_.official && inputs_.earlierFile;
    if (samePlace) reserveOutputPath(*inputs_.earlierFile);
    const GenerationRunReservedName original(
        inputs_.official ? PellamGenerationRunOfficial::reserveOriginal(*this, extension, stop)
        : samePlace      ? *inputs_.earlierFile
                         : chooseOutputPath(inputs_.folder, inputs_.stem, extension));
    fs::create_directories(inputs_.folder);
    if (!inputs_.official)
        onMain([file = original.file()](PellamGenerationRun& run) {
            // Kept with the hold before any byte arrives: a crash during the download leaves the
            // place for the repeat of the key.
            if (run.services_.spend)
                PellamPendingHolds::noteFiles(*run.services_.spend, run.inputs_.idempotencyKey,
                                              run.record_.id.toString(), file.string(), {});
        });
    onMain([](PellamGenerationRun& run) {
        run.record_.status->setPhase(CloudJobPhase::downloading(), run.record_.typicalSeconds);
    });
    // The earlier download came through before the crash: it is the result.
    if (!(samePlace && generationRunIsFile(original.file())))
        api.download(result.url, original.file(), [this](double fraction) { reportDownloadProgress(fraction); }, stop);
    onMain([file = original.file()](PellamGenerationRun& run) {
        run.record_.savedOriginal = file;
        run.record_.status->setPhase(CloudJobPhase::finishing(), run.record_.typicalSeconds);
    });

    fs::path saved = original.file();
    const bool needsCopy = services_.needsNormalizing ? services_.needsNormalizing(original.file())
                                                      : PellamEditingCopy::needsNormalizing(original.file());
    if (needsCopy) {
        if (!inputs_.ffmpeg) throw AIToolError(kPellamVideoEngineUnavailable);
        const GenerationRunReservedName copy(chooseOutputPath(inputs_.folder, inputs_.stem, "mp4"));
        PellamEditingCopy::normalizeVideo(original.file(), copy.file(), *inputs_.ffmpeg, stop);
        saved = copy.file();
    }
    if (inputs_.official) PellamGenerationRunOfficial::recordSaved(*this, saved, original.file(), stop);

    std::optional<fs::path> captionFile;
    std::optional<std::string> captionIssue;
    // A caption link that is not https is refused alone: the paid result stands, with the note.
    if (result.captionRefused) captionIssue = captionIssueText;
    if (result.captionFile) {
        const GenerationRunReservedName caption(chooseOutputPath(inputs_.folder, inputs_.stem, "srt"));
        // The caption is optional: whatever goes wrong with it, the result stands.
        try {
            api.download(*result.captionFile, caption.file(), {}, stop);
            if (generationRunCaptionFits(caption.file(), inputs_.model.limit("max_caption_bytes")))
                captionFile = caption.file();
            else
                captionIssue = captionIssueText;  // the oversized file stays where it was saved
        } catch (...) {
            captionIssue = captionIssueText;
        }
    }

    onMain([saved, result, charged, captionFile, captionIssue](PellamGenerationRun& run) {
        run.succeed(saved, result, charged, captionFile, captionIssue);
        run.leaveActivity();
    });
}

JSONValue::Object PellamGenerationRun::liveDetail() const {
    JSONValue::Object detail;
    if (const auto& progress = record_.status->progress()) detail = progress->jsonValue(CloudJobProgress::Clock::now());
    if (record_.status->waitingForRefund()) detail["phase"] = "waiting_for_refund";
    if (auto id = submitted_->id()) detail["pellam_job_id"] = *id;
    return detail;
}

void PellamGenerationRun::refresh(std::function<void()> done) {
    const std::shared_ptr<AIJobs::Job> job = record_.job.lock();
    const std::optional<std::string> jobID = submitted_->id();
    if (record_.refreshing || !job || job->status == AIJobs::Status::running || !jobID) {
        if (done) done();
        return;
    }
    record_.refreshing = true;
    // A run that failed before its result was saved (a poll that did not read, a download that
    // broke off) fetches the result the service now shows: the job was made and paid for.
    const bool undelivered = job->status == AIJobs::Status::failed && !record_.savedOriginal && !inputs_.official;
    // Whatever the refresher learns comes back through one posted answer, which also calls
    // `done` when the run is gone by then. A delivery the answer starts reopens the AI job first,
    // so the query shows it running until the delivery ends it.
    auto answer = [this, weak = weak_from_this(), done](std::optional<PellamJobStatus> status, bool delivering) {
        services_.post([weak, done, status = std::move(status), delivering] {
            if (auto run = weak.lock()) {
                run->record_.refreshing = false;
                if (status) generationRunMergeRefresh(*run, *status);
                if (delivering) {
                    if (const auto aiJob = run->record_.job.lock()) aiJob->reopen();
                    // The task list shows it at work again, no longer as a problem.
                    if (run->record_.status) run->record_.status->setIssue(std::nullopt);
                }
            }
            if (done) done();
        });
    };
    // Like the worker, the refresher holds no reference: the destructor joins it.
    refresher_ = std::jthread([this, id = *jobID, undelivered, answer = std::move(answer)](std::stop_token stop) {
        std::optional<PellamJobStatus> status;
        std::string key;
        try {
            const PellamKeyRead read = services_.readKey();
            const auto* stored = std::get_if<std::string>(&read);
            // An official job belongs to the account it was quoted under: another key stored
            // since then polls nothing.
            if (stored && inputs_.official && inputs_.official->key != *stored) stored = nullptr;
            if (stored) {
                key = *stored;
                status = services_.api().jobStatus(id, key, stop);
            }
        } catch (...) {
            status.reset();  // a failed read changes nothing; the query shows what it had
        }
        const bool delivering = undelivered && status && status->state == PellamJobStatus::State::done && status->result;
        answer(status, delivering);
        if (!delivering) return;
        try {
            deliver(services_.api(), key, *status, stop);
        } catch (...) {
            onMain([error = std::current_exception()](PellamGenerationRun& run) { run.endAfterError(error); });
        }
    });
}

}  // namespace tavlen
