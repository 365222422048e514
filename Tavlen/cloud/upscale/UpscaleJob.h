#pragma once
// One cloud upscale of a range of one media file, from the moment it is made until somebody
// dismisses it: the request, how its spend was approved, the credits it holds against the daily
// budget, the task that runs the pipeline, and the state and outcome the interface shows.
//
// Threads: everything but `submitted` belongs to the main thread. The task is a worker thread of
// the job's own that does the blocking work (the key read, the pipeline); it hands every change
// to the main thread through the services' poster. While the task runs, the job list keeps the
// job alive (a job removed from the list still ends through its task); destroying the job (the
// application quits) ends every transfer at once and waits for the worker, cancelling nothing at
// the service: quitting is not cancelling.
#include "Tavlen/cloud/budget/PellamHeldCredits.h"
#include "Tavlen/cloud/budget/PellamReservation.h"
#include "Tavlen/cloud/jobs/PellamJobError.h"
#include "Tavlen/cloud/jobs/PellamSubmission.h"
#include "Tavlen/cloud/key/PellamKey.h"
#include "Tavlen/cloud/progress/CloudJobProgress.h"
#include "Tavlen/cloud/tasks/CloudTaskChangeHooks.h"
#include "Tavlen/cloud/tasks/CloudTaskOwner.h"
#include "Tavlen/cloud/upscale/UpscaleRequest.h"
#include "platform/system/Uuid.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <variant>
#include <vector>

class QObject;

namespace tavlen {

class PellamAPI;
class PellamSpendStore;
class UpscaleJob;
class UpscaleJobList;
struct CloudJobPhase;

// What every job needs of the application. Made once (by the application, or a test); outlives
// every job.
struct UpscaleJobServices {
    using Poster = std::function<void(std::function<void()>)>;
    using Clock = std::chrono::system_clock;
    using OnSubmitted = std::function<void(const std::string& jobID)>;
    using OnPhase = std::function<void(const CloudJobPhase&)>;
    // The pipeline's signature (UpscalePipelineRun::run unless a test sets another): blocking on
    // the task's worker; the first stop token is the task's end (a cancel or the quit), the
    // second the application quitting alone.
    // Called on the worker right before the job's POST may leave, once the sent file is up; its
    // throw (a stop while it waits) ends the run with nothing sent.
    using BeforePost = std::function<void()>;
    using Pipeline = std::function<UpscaleOutcome(const UpscaleRequest&, const PellamAPI&, const std::string& key,
                                                  const std::optional<std::filesystem::path>& ffmpeg,
                                                  const std::filesystem::path& workFolder, OnSubmitted, OnPhase,
                                                  BeforePost, std::stop_token stop, std::stop_token quit)>;

    // The daily budget's store; holds are counted on it.
    PellamSpendStore* spend = nullptr;
    // Runs work on the main thread, later, in the order given (MainThread::post unless a test
    // sets one).
    Poster post;
    // Blocking, on the worker: readPellamKey(silent, beforePrompt). `beforePrompt` is called
    // (on the worker) just before the system may ask the user.
    std::function<PellamKeyRead(bool silent, const std::function<void()>& beforePrompt)> readKey;
    // The service client (PellamAPI::standard() unless a test sets one); called on the worker.
    std::function<PellamAPI()> api;
    // Main thread, when the task starts: the media toolchain's ffmpeg once one was resolved;
    // none makes the pipeline save without the original's sound.
    std::function<std::optional<std::filesystem::path>()> ffmpeg;
    // Main thread: calls its function once `ffmpeg` can be asked (the application waits for the
    // media toolchain's launch check: standardWhenFFmpegKnown); nothing once the QObject given is
    // gone. Unset: at once.
    std::function<void(QObject*, std::function<void()>)> whenFFmpegKnown;
    static void standardWhenFFmpegKnown(QObject* context, std::function<void()> then);
    // The temporary folder with "TavlenUpscale" appended unless a test sets another.
    std::filesystem::path workFolder;
    Pipeline pipeline;
    // Where paid results that could not be downloaded are kept for a later run
    // (UpscalePaidResults::defaultFile() unless a test sets another).
    std::filesystem::path paidResults;
    // The clock of the budget check and of the phases (system_clock::now unless set).
    std::function<Clock::time_point()> now;
    // The list that keeps running tasks alive; set by the list itself.
    UpscaleJobList* list = nullptr;

    // The application's defaults for every entry left empty.
    void fillDefaults();
};

class UpscaleJob : public std::enable_shared_from_this<UpscaleJob> {
public:
    using Clock = std::chrono::system_clock;

    struct Running {
        CloudJobProgress progress;
        bool operator==(const Running&) const = default;
    };
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    struct Cancelled {
        PellamJobError::Stop stop = PellamJobError::Stop::nothingCharged;
        bool operator==(const Cancelled&) const = default;
    };
    struct Done {
        bool operator==(const Done&) const = default;
    };
    using State = std::variant<Running, Failed, Cancelled, Done>;

    // The AI tool checked the budget and recorded these credits before making the job.
    struct ApprovedByAI {
        PellamReservation reservation;
        bool operator==(const ApprovedByAI&) const = default;
    };
    // The user started it in the panel: the job checks the budget itself when it runs.
    struct ApprovedInPanel {
        bool operator==(const ApprovedInPanel&) const = default;
    };
    using Approval = std::variant<ApprovedByAI, ApprovedInPanel>;
    using Handler = std::function<void(UpscaleJob&)>;

    // Main thread. A job as either creator makes it: a new id, state running in the preparing
    // phase begun now with the request's typical seconds, nothing held, no task.
    static std::shared_ptr<UpscaleJob> make(UpscaleJobServices& services, UpscaleRequest request, std::string title,
                                            std::vector<platform::Uuid> clipIDs, CloudTaskOwner owner,
                                            Approval approval);
    ~UpscaleJob();
    UpscaleJob(const UpscaleJob&) = delete;
    UpscaleJob& operator=(const UpscaleJob&) = delete;

    // Main thread. Makes the task unless there is one or the job has already ended: the budget
    // and hold of a panel job on the main thread, then the key read and the pipeline on the
    // worker.
    void start();
    bool hasTask() const { return taskStarted_; }
    // The task's cancellation: the worker stops at its next check or inside its current step;
    // the job then ends through the end table. Does nothing without a task.
    void cancelTask();
    // The application quits: every transfer of the task ends at once, and a job at the service
    // is left to run (never cancelled). Does nothing without a task.
    void quitTask();
    bool isCancelled() const { return cancel_.stop_requested(); }
    // Ends the job without an outcome: releases the hold when asked, sets the state, calls
    // onEnded; a task still at work is cancelled. Does nothing once the job has ended.
    void end(State state, bool releasingHeld);

    bool isRunning() const { return std::holds_alternative<Running>(state); }
    // Called on the main thread after every change of state, outcome or key prompt (the job list
    // forwards it to its observers).
    std::function<void(UpscaleJob&)> changed;
    // The followers of a listed job that need no signal (the cloud task list): the list tells
    // them of every change it forwards, before its jobChanged.
    CloudTaskChangeHooks changeHooks;

private:
    friend class UpscaleJobList;
    // The list that holds this job, kept by the list: its forwarding asks this, not a search of
    // the list, on every progress report (beside the handler and the hooks it reads then).
    UpscaleJobList* listedIn_ = nullptr;

public:

    const platform::Uuid id = platform::Uuid::random();
    const UpscaleRequest request;
    const std::string title;
    const std::vector<platform::Uuid> clipIDs;
    const CloudTaskOwner owner;
    const Approval approval;
    std::optional<std::string> aiJobID;
    State state;
    std::optional<UpscaleOutcome> outcome;
    bool keyPrompt = false;
    Handler onFinished;
    Handler onEnded;
    std::optional<PellamHeldCredits> held;
    // Written by the submission hook from the worker, under its own lock.
    const std::shared_ptr<PellamSubmission> submitted = std::make_shared<PellamSubmission>();

    // The daily-budget refusal of a panel job, in English; the job's text is looked up in the
    // interface language.
    static constexpr const char* budgetReachedText =
        "Daily AI budget reached. Raise the daily budget in Settings > Pellam to continue.";

private:
    UpscaleJob(UpscaleJobServices& services, UpscaleRequest request, std::string title,
               std::vector<platform::Uuid> clipIDs, CloudTaskOwner owner, Approval approval);

    // Main thread, once ffmpeg is known: reads it and starts the worker.
    void startWorker();
    // The worker's body; throws nothing.
    void work(std::stop_token stop, std::stop_token quit, std::optional<std::filesystem::path> ffmpeg);
    // Main thread: the end table for what the pipeline threw.
    void endAfterError(std::exception_ptr error);
    void succeed(UpscaleOutcome outcome);
    void setPhase(const CloudJobPhase& phase);
    // The hold's entry among the ledger's pending holds (PellamPendingHolds), held by this job's
    // id: the service's job id once known; gone once the job ends here.
    std::string pendingKey() const;
    void notePendingJob(const std::string& jobID);
    void forgetPending();
    // Posts `change` to the main thread, holding the job weakly.
    void onMain(std::function<void(UpscaleJob&)> change);
    void notifyChanged();

    UpscaleJobServices& services_;
    bool taskStarted_ = false;
    bool ended_ = false;
    std::stop_source cancel_;
    // Triggered at quit alone: the runner then leaves a posted job running.
    std::stop_source quitting_;
    std::jthread worker_;
};

}  // namespace tavlen
