#pragma once
// One screen recording that the AI follows: its record in the AI job registry, the live status
// get_job shows while the recorder works, the wait for capture to begin, the stop after the
// asked duration, cancel_job, and the recorder's end of session turned into the job's final
// status, message and details. The same type settles unfinished recordings for the AI: the
// resolve of record_screen, the "leftover" of its status and the guard of a new start.
// Main thread only.
#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/ai/recording/AIScreenRecordingServices.h"
#include "Tavlen/ai/router/AICallContext.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingSession.h"
#include "core/recording/ScreenRecordingState.h"
#include "mcp-kit/JSONValue.h"

#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QObject;

namespace tavlen {

struct AIScreenRecordingRequest;
struct AIToolArguments;
struct PendingRecovery;
class VideoEditProject;

class AIScreenRecordingJob final : public ScreenRecordingObserver,
                                   public std::enable_shared_from_this<AIScreenRecordingJob> {
public:
    using Date = std::chrono::system_clock::time_point;

    // Makes the job and registers its record at once ("screen_recording-" and the registry's
    // next number), with the call's project, session and stop project. The caller makes it
    // `current` and the session's observer.
    static std::shared_ptr<AIScreenRecordingJob> create(AIScreenRecordingServices& services, VideoEditProject& project,
                                                        std::optional<AICallContext> context,
                                                        std::string sourceDescription, std::optional<double> duration,
                                                        bool isDrag);
    ~AIScreenRecordingJob() override;
    AIScreenRecordingJob(const AIScreenRecordingJob&) = delete;
    AIScreenRecordingJob& operator=(const AIScreenRecordingJob&) = delete;

    // The registry's record of this job.
    const std::shared_ptr<AIJobs::Job>& job() const { return job_; }

    // The recorder's state as the AI reads it.
    static std::string_view stateWord(ScreenRecordingState::Kind kind);
    static std::string_view stateWord(const ScreenRecordingState& state) { return stateWord(state.kind()); }

    // The registry's three closures.
    mcpkit::JSONValue::Object liveDetail() const;
    std::optional<std::string> waitingText() const;
    void cancel();

    // Calls `done` once, on the main thread, when the start reached a point worth answering:
    // the job ended, capture began, the job waits for the user, or a drag waits for the user to
    // drag; at the latest after `timeout`. A job that goes away ends its wait.
    void waitForStart(std::chrono::milliseconds timeout, std::function<void()> done);

    // Ends the job as failed with `message` (the recorder turned out busy).
    void fail(const std::string& message);
    // Ends the job as cancelled: capture never began.
    void markStoppedBeforeStart();

    // ScreenRecordingObserver.
    void recorderDidStart(const platform::Uuid& sessionID, double alreadyRecorded) override;
    void recorderDidChange(const ScreenRecordingOutcome& outcome) override;

    // The answer object of a recording's result.
    std::string recordedText(const ScreenRecordingResult& result, const std::string& rest) const;
    mcpkit::JSONValue::Object resultDetail(const ScreenRecordingResult& result) const;

    // What the AI should tell the user while the job waits (the microphone prompt); set and
    // cleared by the tool body.
    void setWaiting(std::optional<std::string> text);
    const std::optional<std::string>& waiting() const { return waiting_; }
    void addNote(std::string note) { notes_.push_back(std::move(note)); }
    const std::vector<std::string>& notes() const { return notes_; }

    bool isRunning() const;
    // This job follows the recorder's current session (an identity test, made afresh).
    bool isObserver() const;
    VideoEditProject* project() const { return project_.data(); }
    const std::string& sourceDescription() const { return sourceDescription_; }
    const std::optional<double>& duration() const { return duration_; }
    bool isDrag() const { return isDrag_; }
    const std::optional<Date>& startedAt() const { return startedAt_; }
    const std::optional<AICallContext>& context() const { return context_; }

    // ---- Unfinished recordings.

    // Carries out the decision of a resolve request for the call's project. Throws AIToolError.
    static AIToolResult resolve(AIScreenRecordingServices& services, const AIScreenRecordingRequest& request,
                                const AIToolArguments& arguments, VideoEditProject& project,
                                const std::optional<AICallContext>& context);
    // The "leftover" of the tool's status: none when nothing waits for a decision.
    static std::optional<mcpkit::JSONValue::Object> unfinishedRecordingStatus(
        const AIScreenRecordingServices& services, const std::optional<AICallContext>& context = {});
    // The guard of a new start. Throws AIToolError when a recording is in the way.
    static void ensureRecorderIsFree(AIScreenRecordingServices& services,
                                     const std::optional<AICallContext>& context = {});
    // The answer for a recovered recording whose file is kept.
    static mcpkit::JSONValue::Object keptDetail(const ScreenRecordingResult& result,
                                                const AIScreenRecordingServices& services,
                                                const std::optional<AICallContext>& context);
    // The file a pending recovery is kept as.
    static std::string recoveredFileURL(const PendingRecovery& recovery);
    // The two sentences about a pending decision joined as the start guard and the stop say them.
    static std::string joinedDecisionPrompt(const AIScreenRecordingServices& services,
                                            const std::optional<AICallContext>& context);

private:
    AIScreenRecordingJob(AIScreenRecordingServices& services, VideoEditProject& project,
                         std::optional<AICallContext> context, std::string sourceDescription,
                         std::optional<double> duration, bool isDrag);
    void finish(AIJobs::Status status, std::optional<std::string> message,
                std::optional<mcpkit::JSONValue> detail);
    // The start wait ends at the first test that holds.
    bool startIsWorthAnswering() const;
    void checkWait();
    void endWait();
    // Runs `work` with this job kept alive until the event loop turns again (work may end the
    // recorder's session, whose end can drop the last other holder of the job).
    void keepAliveWhile(const std::function<void()>& work);
    std::string shown(const std::string& path) const;
    std::string shortClipID(const platform::Uuid& id) const;

    AIScreenRecordingServices& services_;
    std::shared_ptr<AIJobs::Job> job_;
    QPointer<VideoEditProject> project_;
    std::optional<AICallContext> context_;
    std::string sourceDescription_;
    std::optional<double> duration_;
    bool isDrag_ = false;
    std::optional<std::string> waiting_;
    std::vector<std::string> notes_;
    std::optional<Date> startedAt_;

    std::unique_ptr<AIRecordingTimer> autoStop_;
    std::unique_ptr<AIRecordingTimer> stopTask_;
    std::unique_ptr<AIRecordingTimer> startDeadline_;
    std::function<void()> startWaiter_;
    // Follows the recorder's state while a start wait runs; its connection ends with the job.
    std::unique_ptr<QObject> stateWatch_;
};

}  // namespace tavlen
