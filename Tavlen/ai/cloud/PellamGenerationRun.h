#pragma once
// One paid cloud generation an AI client asked for: it uploads the references, submits the job
// through the shared job runner, follows it, downloads the result (and its caption), makes an
// editing copy when this build cannot play the video, and ends its AI job with an answer whose
// words say exactly what was charged. After the end every job query re-reads the job's server
// state, so the AI sees late billing (refunds).
//
// Threads: the record (everything under Record) belongs to the main thread. The run's work goes
// on a worker of its own: it reads only the run's fixed inputs and hands every change of the
// record to the main thread through the poster, in order, so an ending (always on the main
// thread) sees every change the worker made before it. The runner's update hook and the
// transfer callbacks run on the worker and post the same way. Posted work holds the run weakly:
// a run that is gone is left alone.
//
// Ownership: the AI job's refresh hook holds the run; the run holds its job weakly. Destroying
// the run (the registry dropped the job, or Orvik quits) ends every transfer at once and waits
// for its worker; it never cancels the job at the service: quitting is not cancelling.
#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/cloud/budget/PellamHeldCredits.h"
#include "Tavlen/cloud/budget/PellamReservation.h"
#include "Tavlen/cloud/catalog/PellamModel.h"
#include "Tavlen/cloud/generation/PellamGeneration.h"
#include "Tavlen/cloud/generation/PellamReferencePlan.h"
#include "Tavlen/cloud/jobs/PellamBilling.h"
#include "Tavlen/cloud/jobs/PellamJobFailure.h"
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "Tavlen/cloud/jobs/PellamJobResult.h"
#include "Tavlen/cloud/jobs/PellamJobRun.h"
#include "Tavlen/cloud/jobs/PellamJobStatus.h"
#include "Tavlen/cloud/jobs/PellamQuote.h"
#include "Tavlen/cloud/jobs/PellamSubmission.h"
#include "Tavlen/cloud/key/PellamKey.h"
#include "mcp-kit/JSONValue.h"
#include "platform/system/Uuid.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace tavlen {

class AIReadGrants;
class AIWorkspace;
class OpenProjects;
class PellamFollowUps;
class PellamGenerationActivity;
class PellamLeftGenerations;
class PellamMediaStatus;
struct PellamOfficialOperation;
struct PellamOfficialServices;
class PellamSpendStore;
class VideoEditProject;

// What every run needs of the application. Made once by the generate tool's owner; outlives
// every run (the runs are destroyed with the AI job registry, before these).
struct PellamGenerationServices {
    using Poster = std::function<void(std::function<void()>)>;

    AIJobs* jobs = nullptr;
    AIWorkspace* workspace = nullptr;
    AIReadGrants* grants = nullptr;
    OpenProjects* projects = nullptr;  // the run's project is looked up by its short id
    PellamSpendStore* spend = nullptr;
    PellamGenerationActivity* activity = nullptr;  // PellamGenerationActivity::shared() unless a test sets one
    // Runs work on the main thread, later, in the order given (MainThread::post).
    Poster post;
    // Blocking, on the worker: readPellamKey(true).
    std::function<PellamKeyRead()> readKey;
    // The service client (PellamAPI::standard()); the worker and the refresh call it.
    std::function<PellamAPI()> api;
    // Main thread: the recharge link of the account's stored answer, as an absolute link text.
    std::function<std::optional<std::string>()> rechargeURL;
    // Where a job the runner could not stop is followed (the application's PellamFollowUps).
    PellamFollowUps* followUps = nullptr;
    // Blocking, on the worker: whether the downloaded file needs an editing copy
    // (PellamEditingCopy::needsNormalizing unless a test sets another).
    std::function<bool(const std::filesystem::path&)> needsNormalizing;
    // The runner's pause (PellamJobRun::defaultSleep unless a test sets another) and clock.
    PellamJobRun::Sleep sleep;
    PellamJobRun::Clock clock;
    // What the official operation's check before the POST needs (null without the official path).
    PellamOfficialServices* official = nullptr;
    // The generations the last launch left at the service, as the task list shows them.
    PellamLeftGenerations* left = nullptr;
};

class PellamGenerationRun : public std::enable_shared_from_this<PellamGenerationRun> {
public:
    // What the run is asked to make; fixed once the run exists, read by the worker.
    struct Inputs {
        PellamGeneration generation;
        PellamModel model;
        PellamQuote quote;
        PellamReferencePlan references;
        std::filesystem::path folder;  // receives the result files; made when missing
        std::string stem;              // of every file the run writes
        std::string projectID;         // the project's short id ("p1"), the run's weak link to it
        std::string idempotencyKey;
        // The resolved ffmpeg executable, read when the run was made (the tool waited for the
        // engine before quoting a video kind); none: an editing copy fails as "unavailable".
        std::optional<std::filesystem::path> ffmpeg;
        // An official film shot: the exact request posted (its references were uploaded by the
        // preparation), checked on the main thread right before the POST, with its receipt kept
        // through the job. None for an ordinary generation.
        std::shared_ptr<const PellamOfficialOperation> official;
        // A repeat of a key whose hold an earlier launch left: where that run downloaded the
        // result, and the file it answered once saved (both in `folder`). The repeat answers the
        // saved file, or fetches into the same place, and never saves a second copy.
        std::optional<std::filesystem::path> earlierFile;
        std::optional<std::filesystem::path> earlierSaved;
    };

    // The run's record: main thread only.
    struct Record {
        platform::Uuid id;
        std::string modelTitle;
        double credits = 0;
        std::string modelID;
        double typicalSeconds = 0;
        std::shared_ptr<PellamMediaStatus> status;
        std::weak_ptr<AIJobs::Job> job;
        std::optional<PellamHeldCredits> held;
        bool requestSent = false;
        // A POST was refused for want of a free slot: the request did leave the machine.
        bool slotRefused = false;
        std::vector<std::string> requestKeys;
        std::optional<PellamJobFailure> lastFailure;
        bool creditsUnconfirmed = false;
        bool serverFinished = false;
        std::optional<PellamBilling> billing;
        std::optional<std::string> generationStatus;
        std::optional<std::string> deliveryStatus;
        std::optional<PellamJobResult> remoteResult;
        std::optional<std::filesystem::path> savedOriginal;
        bool refreshing = false;
    };

    // Main thread. Creation as the generate tool makes it after the reservation: the record, the
    // task list's status (owner from `project`) and the hold of `reservation` on the spend store.
    static std::shared_ptr<PellamGenerationRun> make(PellamGenerationServices& services, Inputs inputs,
                                                     const VideoEditProject& project, PellamReservation reservation);
    ~PellamGenerationRun();
    PellamGenerationRun(const PellamGenerationRun&) = delete;
    PellamGenerationRun& operator=(const PellamGenerationRun&) = delete;

    // Main thread, once, right after make: registers the AI job "generate-N" (project, session
    // and stop project from `context`), wires its callbacks, adds the status to the activity and
    // starts the worker. Gives the job, whose id goes into the "started" answer.
    std::shared_ptr<AIJobs::Job> start(const std::optional<AICallContext>& context);
    // Main thread: stops the worker at its next check or inside its current transfer; the
    // ending then says what that cost.
    void cancel();
    bool isCancelled() const;

    // Main thread: the members the AI job's status merges in while it runs.
    mcpkit::JSONValue::Object liveDetail() const;
    // Main thread: the AI job's refresh hook; re-reads a finished job's server state into the
    // job's detail, then calls `done` (at once when there is nothing to do).
    void refresh(std::function<void()> done);

    // Main thread: copy a status and its billing into the record; billing settles the hold.
    void apply(const PellamJobStatus& status);
    void applyBilling(const PellamBilling& billing);

    // The runner's update hook: any thread, returns at once (the id under the submission's lock
    // now, the rest posted).
    void handleJobUpdate(const PellamJobRun::Update& update);
    // Transfer callbacks: any thread, return at once.
    void reportUploadProgress(double fraction);
    void reportDownloadProgress(double fraction);

    // The endings; main thread. Each records its credit decision, finishes the AI job (first
    // ending wins) and takes the status out of the activity unless it shows an issue.
    void endBeforeStart();
    void endAfterError(std::exception_ptr error);
    void finish(AIJobs::Status state, const std::string& message, const std::optional<mcpkit::JSONValue>& details);
    void succeed(const std::filesystem::path& file, const PellamJobResult& result, std::optional<double> charged,
                 const std::optional<std::filesystem::path>& captionFile, const std::optional<std::string>& captionIssue);
    // Takes the status out of the activity unless it shows an issue.
    void leaveActivity();

    // The one set of output paths chosen and not yet written, across every run of the process
    // (any thread; its own lock). isOutputPathTaken: a file exists there, or the path is reserved.
    static bool isOutputPathTaken(const std::filesystem::path& file);
    static void reserveOutputPath(const std::filesystem::path& file);
    static void releaseOutputPath(const std::filesystem::path& file);
    // Chooses ExportFileName::unoccupied in `folder` with `stem` and `extension` under
    // isOutputPathTaken and reserves it, as one step.
    static std::filesystem::path chooseOutputPath(const std::filesystem::path& folder, const std::string& stem,
                                                  const std::string& extension);

    // The typical seconds of a kind when the quote has none.
    static double defaultTypicalSeconds(PellamGenerationKind kind);
    // The transfer fraction as shown: clamped to at most 1, floored to hundredths, 0 when not a
    // number or negative.
    static double shownFraction(double fraction);
    // The job request of a run (no official operation): maxCredits the quote, the run's key.
    PellamJobRequest jobRequest(const mcpkit::JSONValue::Object& inputs, const mcpkit::JSONValue::Array& references) const;

    const Inputs& inputs() const { return inputs_; }
    Record& record() { return record_; }
    const Record& record() const { return record_; }
    PellamSubmission& submission() { return *submitted_; }
    const PellamSubmission& submission() const { return *submitted_; }
    PellamGenerationServices& services() const { return services_; }
    // The run's project while it is open; null once it closed.
    VideoEditProject* project() const;

    // The texts of the endings.
    static constexpr const char* stoppedBeforeStartText =
        "The generation was stopped before it started; no credits were spent.";
    static constexpr const char* stoppedBeforeSentText =
        "The generation was stopped before Pellam got it; no credits were spent.";
    static constexpr const char* stoppedWhileDownloadingText =
        "The generation was stopped while downloading; it was already made and is in the Pellam library.";
    static constexpr const char* stoppedWaitingText =
        "Stopped waiting for the original job. No replacement was submitted; check its task and refund status before "
        "regenerating.";
    // What every ending short of a saved file tells the AI to do next.
    static constexpr const char* endingNextStepText =
        "Query this original job with get_job and preserve idempotency_key. Unknown or delivery failures must recover "
        "the original operation, never regenerate. A terminal generation failure with confirmed refund/no-charge "
        "evidence may use a new operation under the current approval mode and hard budget. Provider-successful "
        "generation is not refundable for download, save or import failures. Recovery reuses the original result. "
        "Unknown outcomes keep credits reserved for review; refund only after confirmed provider failure/cancellation "
        "without known provider costs.";
    static constexpr const char* captionIssueText =
        "Video saved; optional SRT download failed. Query the original job to recover the sidecar; generation "
        "remains charged.";

private:
    PellamGenerationRun(PellamGenerationServices& services, Inputs inputs);

    // The worker's body: the steps up to the submission, then delivery. Throws nothing: every
    // error is posted to endAfterError.
    void work(std::stop_token stop);
    // Worker: the submission through the runner; gives the finished job's final status.
    PellamJobStatus submit(const PellamAPI& api, const std::string& key, const mcpkit::JSONValue::Object& inputs,
                           const mcpkit::JSONValue::Array& references, std::stop_token stop);
    // Worker: from the finished status to the saved files and the success answer.
    void deliver(const PellamAPI& api, const std::string& key, const PellamJobStatus& status, std::stop_token stop);
    // Posts `change` to the main thread, holding the run weakly.
    void onMain(std::function<void(PellamGenerationRun&)> change);

    PellamGenerationServices& services_;
    const Inputs inputs_;
    Record record_;
    std::shared_ptr<PellamSubmission> submitted_ = std::make_shared<PellamSubmission>();
    std::stop_source cancel_;
    // Triggered by the destructor alone: the runner then leaves a posted job running.
    std::stop_source quitting_;
    std::jthread worker_;
    std::jthread refresher_;
};

}  // namespace tavlen
