#pragma once
// One voice-over spoken by a Pellam cloud voice, from the accepted add_voiceover request (or a
// resume of its recovery record) until the lines are on the timeline as one undo step, the run
// failed with its recovery record on disk, or it was cancelled. The tool answers at once with
// the AI job "voiceover-N"; the AI polls it with get_job.
//
// Threads: the run's steps go one after another on a worker thread of its own, which they
// block (key, catalogue, quotes, cloud jobs, downloads, decoding, transcription, saves). What
// touches the project, the voice-over tools, the AI job, the status row or the spend store
// runs on the main thread through onMain/awaitOnMain, which the worker waits for. The main
// thread never waits for the worker, except to join it after a stop: a main-thread step that
// has not begun when the stop comes is dropped and the worker ends with PellamVoiceCancelled.
// The worker's fields below are the worker's alone while it runs; get_job's detail (main
// thread) reads the last saved checkpoint and the shown fields under `lock_`.
//
// Ownership: the AI job keeps the run (Job::keeps); the run holds the job and the project
// weakly. Destroying the run stops its worker and waits for it.
#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/ai/cloud/voice/PellamVoiceRecovery.h"
#include "Tavlen/ai/cloud/voice/PellamVoiceServices.h"
#include "Tavlen/ai/router/AICallContext.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/voiceover/AIVoiceoverInput.h"
#include "Tavlen/cloud/jobs/PellamJobRun.h"
#include "Tavlen/voice/speech/AISpeechSynthesisOutput.h"
#include "mcp-kit/JSONValue.h"

#include <QPointer>

#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace tavlen {

class AIAccessStore;
class AIConfirmations;
class AIReadGrants;
class AIRounds;
class AIVoiceoverTools;
class AIWorkspace;
class OpenProjects;
class PellamGenerationActivity;
class PellamMediaStatus;
class PellamSpendStore;
class PellamVoiceCloudBatches;
class VideoEditProject;
namespace AIVoiceoverTool {
struct Plan;
}

// What every voice-over run needs of the application. Made once by the AI bridge; outlives
// every run (the runs are destroyed with the AI job registry, before these). Main thread.
struct PellamVoiceoverEnvironment {
    AIJobs* jobs = nullptr;
    AIWorkspace* workspace = nullptr;
    AIReadGrants* grants = nullptr;
    OpenProjects* projects = nullptr;
    PellamSpendStore* spend = nullptr;
    PellamGenerationActivity* activity = nullptr;  // PellamGenerationActivity::shared() unless a test sets one
    AIVoiceoverTools* tools = nullptr;              // importSpokenLines, apply, the local voices
    AIRounds* rounds = nullptr;                     // the round whose change count the insertion raises
    AIAccessStore* access = nullptr;                // ask or full access
    AIConfirmations* confirmations = nullptr;       // the token an ask-mode run's payment waits for
    // Main thread: the recharge link of the account's stored answer, as an absolute link text.
    std::function<std::optional<std::string>()> rechargeURL;
    // After the insertion: the save of a never-saved project ("project_saved_to" or "warning").
    std::function<AIToolResult(const AICallContext& context, AIToolResult result)> saveIfNeverSaved;
    // The cloud runner's pause and clock (tests pace the stand-in faster); empty: the defaults.
    PellamJobRun::Sleep sleep;
    PellamJobRun::Clock clock;
};

class PellamVoiceoverRun : public std::enable_shared_from_this<PellamVoiceoverRun> {
public:
    static constexpr const char* startedNextStep =
        "Wait with get_job. Cloud cloning may queue for several minutes. On failure preserve recovery_file; call "
        "add_voiceover resume=recovery_file for local recovery, never repeat the original lines. Only "
        "generate_missing=true may pay for missing batches.";
    static constexpr const char* alreadyInsertedText =
        "This voiceover was already inserted; no audio or subtitles were added again.";
    static constexpr const char* partialText =
        "Available audio was recovered. Some batches have not been generated; resume with generate_missing=true to "
        "generate only those batches.";
    static constexpr const char* noRecordText = "The voiceover recovery record could not be created.";
    static constexpr const char* missingRecordText = "Missing recovery record.";
    static constexpr const char* closedBeforeChargeText =
        "The original project was closed or changed; nothing was charged.";
    static constexpr const char* closedBetweenBatchesText =
        "The original project was closed or changed; recover into that project after reopening it.";
    static constexpr const char* notStartedNextStep =
        "No cloud generation was submitted. Resolve the reported setup problem, then retry the original add_voiceover "
        "call.";
    static constexpr const char* speedNote = "The Pellam voice speaks at its own pace; speed was ignored.";
    // The insertion's texts.
    static constexpr const char* goneBeforeResumeInsertText =
        "The voice files were made, but the original project is no longer open; use recovery_file after reopening it.";
    static constexpr const char* someAlreadyPresentText =
        "Some clips from this voiceover are already present. No audio or subtitles were duplicated; keep the existing "
        "insertion and inspect the timeline.";
    static constexpr const char* landingMismatchText = "The saved voiceover insertion does not match its lines.";
    static constexpr const char* identityNotRestoredText =
        "The saved voiceover clip identity could not be restored; nothing was inserted.";
    static constexpr const char* closedBeforeFallbackText = "The original project was closed before the voiceover started.";
    static constexpr const char* changedBeforeInsertText =
        "The original project changed before insertion; all voice files were kept.";
    static constexpr const char* savedInsertionFoundText =
        "The saved insertion is already on the timeline; nothing was added again.";
    static constexpr const char* insertedText = "The voiceover was added as one undo step.";

    // Main thread. A first run: no recovery, generateMissing true. A resume: the loaded record
    // and the resume's generate_missing. No services: the standard ones. `projectID` is the
    // project's short id in the open projects.
    static std::shared_ptr<PellamVoiceoverRun> make(PellamVoiceoverEnvironment& environment, AIVoiceoverInput input,
                                                    VideoEditProject& project, std::string projectID,
                                                    std::unique_ptr<PellamVoiceRecovery> recovery, bool generateMissing,
                                                    std::optional<PellamVoiceServices> services = std::nullopt);
    ~PellamVoiceoverRun();
    PellamVoiceoverRun(const PellamVoiceoverRun&) = delete;
    PellamVoiceoverRun& operator=(const PellamVoiceoverRun&) = delete;

    // Main thread, once: registers the AI job (or answers the job already working on the same
    // recovery file), lists the status row and starts the worker; the tool's answer.
    // `confirmToken` is the resume call's token: in ask mode it is what lets the run pay.
    AIToolResult start(const std::optional<AICallContext>& context, std::optional<std::string> confirmToken = {});
    // Main thread: stops the worker at its next check or inside its current wait.
    void cancel();

    // Recovery file path → id of the AI job working on it. Main thread; this application run only.
    static std::map<std::string, std::string>& activeJobs();

    // Main thread: get_job's detail while the job runs (progress, recovery summary, the run's own
    // keys, then `extra`).
    mcpkit::JSONValue::Object statusDetail() const;

    // ----- the worker's steps -----
    // (public for the parts of the run kept in their own files and for tests of the steps)

    // The whole task: setup or the already-inserted answer, the batches, the report of any
    // failure, the clean-up. Worker.
    void run(std::stop_token stop);
    // First-run setup; false when the local fallback finished the voice-over. Worker.
    bool prepare(std::stop_token stop);
    void runBatches(std::stop_token stop);
    void cleanUp();
    // Main thread: the weak project is alive, at the request's document generation and open.
    bool projectStillOpen() const;
    PellamVoiceCloudBatches& cloudBatches(std::stop_token stop);
    static bool isCancellation(const std::exception_ptr& error);
    static std::string failureText(const std::exception_ptr& error);

    // The insertion of every line from the checkpoint, once across retries and restarts by the
    // saved landing ids; finishes the job as done. Worker; throws AIToolError and the save's error.
    void insertFromRecovery(const std::vector<AISpeechSynthesis::Output>& outputs, std::stop_token stop);
    // The voice-over spoken and inserted by a local voice instead, with `failure` in its note.
    void localFallback(const std::string& failure, std::stop_token stop);
    // The common insertion step: landing ids saved, one undo step, the answer recorded. Worker.
    void insert(AIVoiceoverTool::Plan plan, std::stop_token stop);

    // The job's ends. finish: any thread (posted to the main thread), first call wins; fail:
    // worker, never throws.
    void finish(AIJobs::Status status, const std::string& message);
    void fail(const std::exception_ptr& error);

    // Runs `work` on the main thread and waits for it; its exception is rethrown here. A stop
    // before the work began drops it and throws PellamVoiceCancelled. Worker.
    void onMain(const std::function<void()>& work, std::stop_token stop);
    // Starts `begin` on the main thread and waits until it calls `resume` (once, on any thread);
    // for main-thread steps that finish in a callback. Throws PellamVoiceCancelled on a stop
    // while waiting (a later `resume` is then harmless). Worker.
    void awaitOnMain(const std::function<void(std::function<void()> resume)>& begin, std::stop_token stop);
    // PellamVoiceCancelled when the stop was requested. Worker.
    static void checkStop(std::stop_token stop);

    // Read access.
    const AIVoiceoverInput& input() const { return input_; }
    PellamVoiceRecovery* recovery() const { return recovery_.get(); }
    const std::filesystem::path& recoveryFile() const { return recoveryFile_; }
    const std::shared_ptr<PellamMediaStatus>& status() const { return status_; }
    std::shared_ptr<AIJobs::Job> job() const { return job_.lock(); }
    PellamVoiceCheckpoint::Stage stage() const;
    PellamVoiceoverEnvironment& environment() const { return environment_; }
    const PellamVoiceServices& services() const { return services_; }

private:
    // Tests of single steps attach a registered job without starting the worker.
    friend struct PellamVoiceoverRunTestAccess;

    PellamVoiceoverRun(PellamVoiceoverEnvironment& environment, AIVoiceoverInput input, VideoEditProject& project,
                       std::string projectID, std::unique_ptr<PellamVoiceRecovery> recovery, bool generateMissing,
                       std::optional<PellamVoiceServices> services);

    // Worker: the shown fields, under the lock.
    void setStage(PellamVoiceCheckpoint::Stage stage);
    void setBatchIndex(std::size_t index);
    void setExtra(const std::string& key, mcpkit::JSONValue value);
    void replaceExtra(mcpkit::JSONValue::Object extra);
    // Any thread: a copy of the checkpoint as it was last saved, shown by statusDetail.
    void showSaved(const PellamVoiceCheckpoint& saved);
    // Main thread: the job's end with the detail as it is now.
    void finishOnMain(AIJobs::Status status, const std::string& message);
    // Worker: the credits of the batches still to generate held against today's budget (full
    // access, or ask mode with the user's token for exactly these batches and this total); false
    // when the job ended asking for that token instead, nothing reserved or sent.
    bool holdCredits(std::stop_token stop);
    // cloudBatches with the key already read by the setup, else read now.
    PellamVoiceCloudBatches& cloudBatches(std::stop_token stop, std::optional<std::string> key);

    PellamVoiceoverEnvironment& environment_;
    // Worker's (the fallback replaces it; prepare appends the speed note).
    AIVoiceoverInput input_;
    // Main thread's.
    QPointer<VideoEditProject> project_;
    std::string projectID_;
    std::shared_ptr<PellamMediaStatus> status_;
    std::weak_ptr<AIJobs::Job> job_;
    std::optional<AICallContext> context_;
    std::optional<std::string> confirmToken_;
    // Fixed once made.
    PellamVoiceServices services_;
    bool generateMissing_ = false;
    std::filesystem::path recoveryFile_;
    // Worker's.
    std::unique_ptr<PellamVoiceRecovery> recovery_;
    std::unique_ptr<PellamVoiceCloudBatches> cloud_;
    std::optional<std::string> locale_;

    // Shown to get_job: written by the worker, read on the main thread.
    mutable std::mutex lock_;
    std::size_t batchIndex_ = 0;
    PellamVoiceCheckpoint::Stage stage_ = PellamVoiceCheckpoint::Stage::cloudGeneration;
    mcpkit::JSONValue::Object extra_;
    std::optional<PellamVoiceCheckpoint> saved_;

    std::stop_source cancel_;
    // The worker's own stop: only the destructor triggers it. The clean-up's main-thread steps
    // and the spend store's hand-overs follow it, so that they still run after a cancel and never
    // wait for a main thread that is joining the worker.
    std::stop_token ownStop_;
    std::jthread worker_;
};

}  // namespace tavlen
