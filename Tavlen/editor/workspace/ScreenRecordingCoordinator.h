#pragma once
// The application's one screen recorder: every recording, whether the user or the AI drives it,
// runs through it from set-up to landing. While it is busy (a session is being set up, counts
// down, records, ends, or a result waits for the user's decision) projects are not opened,
// created, switched or closed, the frame rate stays, no second set-up starts and the AI brings
// no window forward. Every state change passes ScreenRecordingState::canTransition first.
#include "Tavlen/editor/toolbar/ScreenRecordingStatus.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingBackend.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingOptions.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingRecovery.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingSession.h"
#include "core/recording/ScreenRecordingManifestStore.h"
#include "core/recording/ScreenRecordingState.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTimer;

namespace tavlen {

class ScreenRecordingProjects;
class ScreenRecordingWindows;
struct ScreenRecordingSourceChoice;
class VideoEditProject;

class ScreenRecordingCoordinator : public ScreenRecordingStatus, private ScreenRecordingRecoveryHost {
    Q_OBJECT
public:
    // A recording cut short or found after a crash, which waits for the user to add it to the
    // timeline, keep only its file or (for a recovered one) discard it.
    struct PendingDecision {
        std::optional<std::string> file;  // the recording's movie, when one was written
        bool discardable = false;
        bool fromEarlierRun = false;  // found at launch: no project of this run is waiting on it
        bool operator==(const PendingDecision&) const = default;
    };

    // How long finishing waits for the writer to close its files before it goes on with what is
    // on disk, so that a stop (and a quit waiting on it) always ends.
    static constexpr int defaultFinishTimeoutMs = 20000;

    // A recorder without a capture machine: every start fails with "source unavailable". It keeps
    // the face the rest of the application reads until the shell hands in the machine.
    explicit ScreenRecordingCoordinator(QObject* parent = nullptr);
    ScreenRecordingCoordinator(std::shared_ptr<ScreenRecordingBackend> backend,
                               std::shared_ptr<ScreenRecordingWindows> windows,
                               std::shared_ptr<ScreenRecordingProjects> projects, ScreenRecordingManifestStore store,
                               QObject* parent = nullptr);
    ~ScreenRecordingCoordinator() override;

    const ScreenRecordingState& state() const { return state_; }
    const std::optional<ScreenRecordingResult>& pendingPartial() const { return pendingPartial_; }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    const ScreenRecordingSession& session() const { return session_; }
    const std::optional<ScreenRecordingRequest>& request() const { return request_; }
    VideoEditProject* targetProject() const { return targetProject_.data(); }
    std::int64_t sessionEpoch() const { return sessionEpoch_; }
    bool isTerminationPending() const { return terminationPending_; }
    const ScreenRecordingManifestStore& store() const { return store_; }
    bool holdsSleep() const { return static_cast<bool>(sleepHold_); }

    // What waits for the user: a partial result, or a recording recovered from an earlier run.
    std::optional<PendingDecision> pendingDecision() const;
    // A decision announced by a part that holds the recording itself (the shell's sheets while
    // they take over an offer); it keeps the recorder busy until it is withdrawn.
    void setPendingDecision(std::optional<PendingDecision> decision);
    // A recording an earlier run left behind, offered for a decision.
    const std::optional<PendingRecovery>& pendingRecovery() const { return recovery_->pendingRecovery(); }
    bool hasAttemptedRecovery() const { return recovery_->hasAttemptedRecovery(); }
    void setHasAttemptedRecovery(bool attempted) { recovery_->setHasAttemptedRecovery(attempted); }
    // The launch-time check (once per run until set back) and the decision on what it offered.
    void checkForPendingRecovery() { recovery_->checkForPendingRecovery(); }
    std::optional<ScreenRecordingResult> resolvePendingRecovery(RecoveryDecision decision,
                                                                const ScreenRecordingLanding& landing);
    // Where an added recovery lands: the main window's project, none without one.
    VideoEditProject* recoveryProject() const;
    // Answers the application's deferred quit: true quits, false cancels it.
    void setTerminationAnswer(std::function<void(bool)> answer) { terminationAnswer_ = std::move(answer); }
    void setFinishTimeoutMs(int ms) { finishTimeoutMs_ = ms; }

    // Opening a session.
    void startSetup(VideoEditProject& project);
    void cancelConfiguring();
    bool begin(ScreenRecordingSession session);
    // The start path from configuring to a running capture; failures end the session, never
    // the caller.
    void start(const ScreenRecordingOptions& options, VideoEditProject& project);

    // Who follows the current session and how it lands, replaced in place (the AI adopting a
    // recording the user started, or one cut short); the session's other fields stay.
    void adoptSession(ScreenRecordingLanding landing, std::weak_ptr<ScreenRecordingObserver> observer);

    // Ending a session.
    void stopOrCancel();
    void cancelSetup();
    void fail(const ScreenRecordingError& error);
    void failWithMessage(const std::string& message);
    void report(const std::string& message);
    void resolvePartial(bool addToTimeline, std::optional<ScreenRecordingLanding> landing = std::nullopt);
    bool requestTermination();
    void answerPendingTermination();

    // The running recording's twice-a-second checks; public for the shell's timer and the tests.
    void recordingTick();

    // The sentence of an audio track that starts late or stops early; none when it covers the
    // recording.
    static std::optional<std::string> coverageWarning(const std::string& track, const std::string& label,
                                                      const ScreenRecordingFinishResult& finish);

signals:
    void stateChanged();
    void pendingPartialChanged();
    void errorMessageChanged();
    void pendingRecoveryOfferChanged();

private:
    struct SourceStep;

    bool transition(const ScreenRecordingState& to);
    void writerLate();
    void lateWriterClosed();
    void setPendingPartial(std::optional<ScreenRecordingResult> result);
    void setErrorMessage(std::optional<std::string> message);
    VideoEditProject* noticeProject() const;
    bool manifestOnDisk() const;
    void clearManifestQuietly();
    std::shared_ptr<ScreenRecordingObserver> observer() const { return session_.observer.lock(); }

    // What the recovery needs of the recorder.
    const ScreenRecordingState& recorderState() const override { return state_; }
    bool transitionRecorder(const ScreenRecordingState& to) override { return transition(to); }
    bool holdsSessionManifest() const override { return manifest_.has_value(); }
    void showNotice(const std::string& text) override;
    std::int64_t primaryDocumentGeneration() const override;
    std::optional<std::vector<platform::Uuid>> landRecoveredRecording(const ScreenRecordingResult& result,
                                                                     std::int64_t documentGeneration,
                                                                     const PendingRecovery& recovery,
                                                                     const ScreenRecordingLanding& landing) override;
    std::optional<MediaInfo> probe(const std::string& path) override;
    std::optional<double> audioTrackDuration(const std::string& path) override;
    void pendingRecoveryChanged() override;

    // Start, in the order it runs.
    void chooseSource(const ScreenRecordingOptions& options, std::function<void(ScreenRecordingSourceChoice)> done);
    void continueStart(std::int64_t epoch, const platform::Uuid& sessionID, const ScreenRecordingOptions& options,
                       QPointer<VideoEditProject> project, ScreenRecordingSourceChoice choice);
    std::optional<ScreenSize> captureSize(const ScreenRecordingSource& source,
                                          const ScreenRecordingCoordinateMapper::DisplayGeometry& geometry,
                                          const std::optional<platform::capture::CaptureContentFilter>& filter);
    std::optional<ScreenRecordingError> checkOutput(const std::string& outputURL, ProjectFrameRate frameRate,
                                                    const ScreenSize& pixelSize);
    platform::capture::CaptureContentFilter contentFilter(
        const ScreenRecordingSource& source, const std::optional<platform::capture::CaptureContentFilter>& filter,
        std::uint32_t excludingWindow);
    void beginCountdown();
    void countdownStep(std::int64_t countdownToken, int remaining);
    void startCapture();
    void streamDidStop(const platform::Uuid& sessionID, const std::string& error);
    void startElapsedTimer();
    void cancelCountdown();

    // Finishing.
    void stop(std::optional<ScreenRecordingError> error);
    void finishWritten(std::optional<ScreenRecordingError> error, ScreenRecordingFinishResult finish);
    void land(const ScreenRecordingResult& result);
    void endWithFailure(const ScreenRecordingError& error, bool clearingManifest);
    void resetSession();

    std::shared_ptr<ScreenRecordingBackend> backend_;
    std::shared_ptr<ScreenRecordingWindows> windows_;
    std::shared_ptr<ScreenRecordingProjects> projects_;

    ScreenRecordingState state_;
    std::optional<ScreenRecordingResult> pendingPartial_;
    std::optional<std::string> errorMessage_;
    ScreenRecordingSession session_ = ScreenRecordingSession::standard();
    std::optional<ScreenRecordingRequest> request_;
    QPointer<VideoEditProject> targetProject_;
    std::unique_ptr<ScreenRecordingWriterSession> writer_;
    std::unique_ptr<ScreenRecordingEngineSession> engine_;
    bool controlPanelShown_ = false;
    bool regionIndicatorShown_ = false;
    bool choosingSource_ = false;
    std::optional<platform::capture::CaptureContentFilter> filter_;
    std::optional<ScreenRecordingManifest> manifest_;
    // The file at the output when the recording started, which the user agreed to replace.
    std::optional<ScreenRecordingFileIdentity> agreedTarget_;
    // How long the session had recorded when it was stopped, for a failure told afterwards.
    std::unique_ptr<ScreenRecordingSleepHold> sleepHold_;
    QTimer* timer_ = nullptr;
    QTimer* countdownTimer_ = nullptr;
    QTimer* finishTimer_ = nullptr;
    std::int64_t countdownToken_ = 0;
    std::int64_t finishToken_ = 0;
    bool terminationPending_ = false;
    std::int64_t sessionEpoch_ = 0;
    ScreenRecordingManifestStore store_;
    std::unique_ptr<ScreenRecordingRecovery> recovery_;
    std::optional<PendingDecision> announcedDecision_;
    std::function<void(bool)> terminationAnswer_;
    int finishTimeoutMs_ = defaultFinishTimeoutMs;
};

}  // namespace tavlen
