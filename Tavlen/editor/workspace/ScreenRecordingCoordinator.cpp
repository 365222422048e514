// The recorder's state, opening a session, and every end of one other than finishing a capture:
// stop, cancel, failure before capture, the decision on a partial result, and the quit.
#include "Tavlen/editor/workspace/ScreenRecordingCoordinator.h"

#include "Tavlen/editor/controller/ProjectItemCommands.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/toolbar/ClockPlayback.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingProjectLanding.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingMediaReader.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingMessages.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingProjects.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingWindows.h"
#include "model/project/Localized.h"

#include <QTimer>

#include <stdexcept>
#include <utility>

namespace tavlen {

namespace {

// No display, no writer: what a recorder answers before the shell hands in its machine.
class UnpluggedRecordingBackend final : public ScreenRecordingBackend {
public:
    // The two factories throw instead of returning null, so code that gets a writer or an engine
    // back from this backend's interface never has to handle an empty pointer from it.
    std::unique_ptr<ScreenRecordingWriterSession> makeWriter(const std::string&, const std::optional<std::string>&,
                                                             ProjectFrameRate, bool, int, int) override {
        throw std::runtime_error("Screen recording is not available.");
    }
    std::unique_ptr<ScreenRecordingEngineSession> makeEngine(ScreenRecordingWriterSession&,
                                                             const platform::Uuid&) override {
        throw std::runtime_error("Screen recording is not available.");
    }
    // The questions, unlike the factories, answer with empty values or false, so callers take
    // their ordinary "nothing there" branch.
    std::optional<ScreenRecordingCoordinateMapper::DisplayGeometry> displayGeometry(
        std::optional<std::uint32_t>) override {
        return std::nullopt;
    }
    std::optional<ScreenSize> windowContentPixelSize(const platform::capture::CaptureContentFilter&) override {
        return std::nullopt;
    }
    // A filter is returned by value and has no empty form to hand back here, so this one throws.
    // It uses the typed failure, which carries a ScreenRecordingError that can be turned into a
    // message.
    platform::capture::CaptureContentFilter displayFilter(std::uint32_t, std::uint32_t) override {
        throw ScreenRecordingFailure(ScreenRecordingError::sourceUnavailable());
    }
    bool isWritableFolder(const std::string&) override { return false; }
    std::optional<std::int64_t> availableCapacity(const std::string&) override { return std::nullopt; }
    std::optional<MediaInfo> probe(const std::string&) override { return std::nullopt; }
    std::optional<double> audioTrackDuration(const std::string&) override { return std::nullopt; }
    bool fileExists(const std::string&) override { return false; }
    // False means "not deleted" to finishWritten, which then counts the file as left behind and
    // keeps the manifest.
    bool removeFile(const std::string&) override { return false; }
    std::optional<ScreenRecordingFileIdentity> fileIdentity(const std::string&) override { return std::nullopt; }
    Committed commit(const ScreenRecordingRequest&, const ScreenRecordingManifest&, bool,
                     const std::optional<ScreenRecordingFileIdentity>&,
                     const std::function<void(const ScreenRecordingManifest&)>&) override {
        throw std::runtime_error("Screen recording is not available.");
    }
    // With a null hold, holdsSleep() answers false, as it only tests the pointer.
    std::unique_ptr<ScreenRecordingSleepHold> holdSleep() override { return nullptr; }
};

}  // namespace

// The null windows are replaced by a default ScreenRecordingWindows in the main constructor, so
// windows_ is used without a check. The null projects stay null, which is why each use of
// projects_ tests it first.
ScreenRecordingCoordinator::ScreenRecordingCoordinator(QObject* parent)
    : ScreenRecordingCoordinator(std::make_shared<UnpluggedRecordingBackend>(), nullptr, nullptr,
                                 ScreenRecordingManifestStore::application(), parent) {}

// recovery_ is built from store_, so store_ has to stay declared before recovery_ in the class:
// members are initialised in declaration order, not in the order written here.
ScreenRecordingCoordinator::ScreenRecordingCoordinator(std::shared_ptr<ScreenRecordingBackend> backend,
                                                       std::shared_ptr<ScreenRecordingWindows> windows,
                                                       std::shared_ptr<ScreenRecordingProjects> projects,
                                                       ScreenRecordingManifestStore store, QObject* parent)
    : ScreenRecordingStatus(parent),
      backend_(std::move(backend)),
      windows_(windows ? std::move(windows) : std::make_shared<ScreenRecordingWindows>()),
      projects_(std::move(projects)),
      store_(std::move(store)),
      recovery_(std::make_unique<ScreenRecordingRecovery>(static_cast<ScreenRecordingRecoveryHost&>(*this), store_)) {
    // The editor's record button reaches the recorder through its status face.
    setStartSetup([this](VideoEditProject& project) { startSetup(project); });
}

ScreenRecordingCoordinator::~ScreenRecordingCoordinator() {
    // A recording still open when the application goes away is abandoned; its manifest stays
    // for the next launch to offer.
    engine_.reset();
    // The writer goes after the engine, because makeEngine was given the writer by reference and
    // the engine feeds it.
    writer_.reset();
}

// A refused change returns false and leaves the state, the busy flag and the listeners untouched.
// An accepted one updates the busy flag before the signal, so a slot never sees the new state with
// the old flag. A waiting quit is looked at last, since this change may be the one that settles
// the recorder.
bool ScreenRecordingCoordinator::transition(const ScreenRecordingState& to) {
    if (!ScreenRecordingState::canTransition(state_, to)) return false;
    state_ = to;
    setBusy(state_.isBusy());
    emit stateChanged();
    answerPendingTermination();
    return true;
}

// The comparison keeps the signal to real changes, so the ending paths can clear the partial
// result without checking whether there was one.
void ScreenRecordingCoordinator::setPendingPartial(std::optional<ScreenRecordingResult> result) {
    if (pendingPartial_ == result) return;
    pendingPartial_ = std::move(result);
    emit pendingPartialChanged();
}

void ScreenRecordingCoordinator::setErrorMessage(std::optional<std::string> message) {
    if (errorMessage_ == message) return;
    errorMessage_ = std::move(message);
    emit errorMessageChanged();
}

// The order is a priority. An announced decision hides a recovery offer, and an offer hides a
// partial result of this run. Only the recovery branch can be discardable, and it alone sets
// fromEarlierRun here.
std::optional<ScreenRecordingCoordinator::PendingDecision> ScreenRecordingCoordinator::pendingDecision() const {
    if (announcedDecision_) return announcedDecision_;
    if (const auto& recovery = pendingRecovery())
        return PendingDecision{recovery->recoveredFile(), recovery->isDiscardable(), true};
    if (pendingPartial_) return PendingDecision{pendingPartial_->mainURL, false, false};
    return std::nullopt;
}

std::optional<ScreenRecordingResult> ScreenRecordingCoordinator::resolvePendingRecovery(
    RecoveryDecision decision, const ScreenRecordingLanding& landing) {
    return recovery_->resolvePendingRecovery(decision, landing);
}

void ScreenRecordingCoordinator::setPendingDecision(std::optional<PendingDecision> decision) {
    if (announcedDecision_ == decision) return;
    announcedDecision_ = std::move(decision);
    if (announcedDecision_) setBusy(true);
}

// The recovery calls this when its offer appears or goes. An offer can be open while the state
// itself is not busy, so both are combined: idle with an offer is busy, idle without one is free.
// The quit is checked again because an open offer holds it back even in a settled state.
void ScreenRecordingCoordinator::pendingRecoveryChanged() {
    emit pendingRecoveryOfferChanged();
    setBusy(state_.isBusy() || pendingRecovery().has_value());
    answerPendingTermination();
}

// Recovery notices go to the main project, whereas report() prefers the project the recording was
// started for.
void ScreenRecordingCoordinator::showNotice(const std::string& text) {
    if (auto* primary = projects_ ? projects_->primary() : nullptr) primary->setNotice(text);
}

// Without a main project the answer is 0, the same value a project at generation 0 would give, so
// it can't be used to tell whether a project exists.
std::int64_t ScreenRecordingCoordinator::primaryDocumentGeneration() const {
    auto* primary = projects_ ? projects_->primary() : nullptr;
    return primary ? static_cast<std::int64_t>(primary->documentGeneration()) : 0;
}

VideoEditProject* ScreenRecordingCoordinator::recoveryProject() const { return projects_ ? projects_->primary() : nullptr; }

// The reader and the playback are built on the stack and live only for this call, so the landing
// must not keep references to them. Without a main project the result is empty and nothing is
// landed.
std::optional<std::vector<platform::Uuid>> ScreenRecordingCoordinator::landRecoveredRecording(
    const ScreenRecordingResult& result, std::int64_t documentGeneration, const PendingRecovery& recovery,
    const ScreenRecordingLanding& landing) {
    auto* primary = recoveryProject();
    if (!primary) return std::nullopt;
    RecorderMediaReader reader(*backend_);
    ClockPlayback playback(primary->clock(), *primary);
    return ScreenRecordingProjectLanding::landRecovered(*primary, playback, reader, result, documentGeneration, recovery,
                                                        landing);
}

std::optional<MediaInfo> ScreenRecordingCoordinator::probe(const std::string& path) { return backend_->probe(path); }

std::optional<double> ScreenRecordingCoordinator::audioTrackDuration(const std::string& path) {
    return backend_->audioTrackDuration(path);
}

// targetProject_ is a QPointer, so it turns null when the project is destroyed and the main
// project takes over. The result can still be null, and callers check it. land() uses the same
// choice to find the timeline.
VideoEditProject* ScreenRecordingCoordinator::noticeProject() const {
    if (targetProject_) return targetProject_.data();
    return projects_ ? projects_->primary() : nullptr;
}

bool ScreenRecordingCoordinator::manifestOnDisk() const { return store_.fileExists(); }

// The ending paths call this in the middle of their clean-up, so an exception here would leave the
// session half closed. While the file stays on disk, startSetup and begin refuse to open a new
// session.
void ScreenRecordingCoordinator::clearManifestQuietly() {
    try {
        store_.clear();
    } catch (const std::exception&) {
        // A manifest that stays is found by the recovery at the next launch.
    }
}

// Opens a session for the project only from idle. In any other state it just brings the
// application forward and leaves the running session as it is.
void ScreenRecordingCoordinator::startSetup(VideoEditProject& project) {
    if (state_.kind() != ScreenRecordingState::Kind::idle) {
        windows_->activateApplication();
        return;
    }
    if (pendingRecovery() || manifestOnDisk()) {
        report(localized("There’s still an unfinished recording from earlier. Deal with it first."));
        // The recovery check runs once per run, so the flag is set back first; otherwise the
        // queued check could find itself already done and offer nothing.
        recovery_->setHasAttemptedRecovery(false);
        // Queued, so the offer comes up after the caller's own event handling has returned and not
        // from inside it.
        QMetaObject::invokeMethod(
            this, [guard = QPointer<ScreenRecordingCoordinator>(this)] {
                if (guard) guard->checkForPendingRecovery();
            },
            Qt::QueuedConnection);
        return;
    }
    // The error, the session and the target are set before the transition, because its
    // stateChanged listeners may read them at once.
    setErrorMessage(std::nullopt);
    session_ = ScreenRecordingSession::standard();
    targetProject_ = &project;
    transition(ScreenRecordingState::configuring());
}

// In any state but configuring this does nothing, so a set-up that closes late can't end a
// countdown or a capture.
void ScreenRecordingCoordinator::cancelConfiguring() {
    if (state_.kind() == ScreenRecordingState::Kind::configuring) transition(ScreenRecordingState::idle());
}

// Applies the same conditions as startSetup but refuses silently with false, leaving the caller to
// explain. The session given here replaces the standard one, and nothing is stored when it is
// refused.
bool ScreenRecordingCoordinator::begin(ScreenRecordingSession session) {
    if (state_.kind() != ScreenRecordingState::Kind::idle || pendingRecovery() || manifestOnDisk()) return false;
    session_ = std::move(session);
    setErrorMessage(std::nullopt);
    return transition(ScreenRecordingState::configuring());
}

// The observer is held weakly, so the recorder doesn't keep it alive. observer() gives null once
// it is gone, which is why every notification tests it.
void ScreenRecordingCoordinator::adoptSession(ScreenRecordingLanding landing,
                                              std::weak_ptr<ScreenRecordingObserver> observer) {
    session_.landing = std::move(landing);
    session_.observer = std::move(observer);
}

// One entry for "end this now", whatever the phase. States not listed, such as stopping and
// finishing, are left to run to their own end.
void ScreenRecordingCoordinator::stopOrCancel() {
    using Kind = ScreenRecordingState::Kind;
    switch (state_.kind()) {
        case Kind::countingDown: return cancelCountdown();
        case Kind::starting:
        case Kind::recording: return stop(std::nullopt);
        case Kind::partialRecovery:
            // The waiting recording is never thrown away here: a recovered one keeps its file, and
            // a partial result is kept as a file without going on the timeline. With neither there
            // is nothing to decide, and the state simply returns to idle.
            if (pendingRecovery()) {
                resolvePendingRecovery(RecoveryDecision::keepFile, ScreenRecordingLanding::standard());
            } else if (!pendingPartial_) {
                transition(ScreenRecordingState::idle());
            } else {
                resolvePartial(false);
            }
            return;
        case Kind::configuring:
        case Kind::choosingSource:
        case Kind::choosingDestination:
        case Kind::preparing: return cancelSetup();
        default: return;
    }
}

// Ends a session that has not captured anything yet. The observer is fetched first because
// resetSession replaces session_ and with it the weak pointer.
void ScreenRecordingCoordinator::cancelSetup() {
    const auto watcher = observer();
    // Raising both numbers means that a source choice or countdown step still under way from this
    // set-up carries an old one.
    ++sessionEpoch_;
    ++countdownToken_;
    if (countdownTimer_) countdownTimer_->stop();
    if (choosingSource_) windows_->closeSourceChoice();
    // Each flag is cleared together with its window, so resetSession below doesn't close the same
    // window a second time.
    choosingSource_ = false;
    windows_->hideControlPanel();
    controlPanelShown_ = false;
    if (regionIndicatorShown_) windows_->hideRegionIndicator();
    regionIndicatorShown_ = false;
    // The writer has to be cancelled before resetSession destroys it.
    if (writer_) writer_->cancel();
    clearManifestQuietly();
    resetSession();
    transition(ScreenRecordingState::idle());
    // Told last, when the recorder is idle again. An observer that begins a new session from this
    // call then has nothing after it that would undo that session.
    if (watcher) watcher->recorderDidChange(ScreenRecordingOutcome::nothingRecorded());
}

// Ends a session that broke before it had anything to finish. Unlike cancelSetup it also stops an
// engine, since the failure can come while the capture is being started.
void ScreenRecordingCoordinator::fail(const ScreenRecordingError& error) {
    const auto watcher = observer();
    windows_->hideControlPanel();
    controlPanelShown_ = false;
    if (choosingSource_) windows_->closeSourceChoice();
    choosingSource_ = false;
    if (engine_) engine_->stop();
    if (writer_) writer_->cancel();
    clearManifestQuietly();
    resetSession();
    // Closing the source picker is the user's choice and no error, so there is no notice and no
    // failed state; the observer hears that nothing was recorded.
    if (error.kind() == ScreenRecordingError::Kind::pickerCancelled) {
        transition(ScreenRecordingState::idle());
        if (watcher) watcher->recorderDidChange(ScreenRecordingOutcome::nothingRecorded());
        return;
    }
    const std::string text = message(error);
    // Reporting after resetSession still reaches the right project, because the reset leaves
    // targetProject_ alone.
    report(text);
    // The failed state lasts only for its stateChanged signal, as idle follows in the same call. A
    // waiting quit may already be answered at the failed step, which counts as settled.
    transition(ScreenRecordingState::failed(ScreenRecordingError::writerFailed(text)));
    transition(ScreenRecordingState::idle());
    if (watcher) watcher->recorderDidChange(ScreenRecordingOutcome::failed(text));
}

void ScreenRecordingCoordinator::failWithMessage(const std::string& text) {
    fail(ScreenRecordingError::writerFailed(text));
}

// The notice goes to one project, while the error message stays readable on the recorder until
// startSetup or begin clears it.
void ScreenRecordingCoordinator::report(const std::string& text) {
    setErrorMessage(text);
    if (auto* project = noticeProject()) project->setNotice(text);
}

// Carries out the decision on a recording cut short. It acts only in partialRecovery with a result
// attached, so a second click after the first decision has no effect.
void ScreenRecordingCoordinator::resolvePartial(bool addToTimeline, std::optional<ScreenRecordingLanding> landing) {
    if (state_.kind() != ScreenRecordingState::Kind::partialRecovery || !state_.result()) return;
    // A copy, because the next transition overwrites state_ and a reference into it would dangle.
    const ScreenRecordingResult result = *state_.result();
    if (landing) session_.landing = std::move(*landing);
    // land() can still work here because finishWritten leaves the request, the manifest and the
    // session in place while the decision is open.
    if (addToTimeline) {
        transition(ScreenRecordingState::importing());
        return land(result);
    }
    // Cleared before the change to idle: a partial result still set at that moment would keep
    // answerPendingTermination from answering a waiting quit.
    setPendingPartial(std::nullopt);
    clearManifestQuietly();
    // finishWritten dropped the session's observer when it asked for the decision, so one found
    // here was put in by adoptSession since.
    const auto watcher = observer();
    resetSession();
    transition(ScreenRecordingState::idle());
    if (watcher) watcher->recorderDidChange(ScreenRecordingOutcome::savedOnly(result));
}

// True lets the application quit at once. False means the quit is deferred and comes back through
// the termination answer, once the capture has ended and no decision is open.
bool ScreenRecordingCoordinator::requestTermination() {
    using Kind = ScreenRecordingState::Kind;
    switch (state_.kind()) {
        case Kind::idle:
        case Kind::finished:
        case Kind::failed: return true;
        case Kind::configuring:
        case Kind::choosingSource:
        case Kind::choosingDestination:
        case Kind::preparing:
        case Kind::countingDown: cancelSetup(); return true;
        default:
            // Set before the stop is queued, so whichever transition settles the recorder first
            // can give the answer. Queuing lets this call return false before that answer can
            // arrive.
            terminationPending_ = true;
            QMetaObject::invokeMethod(
                this,
                [guard = QPointer<ScreenRecordingCoordinator>(this)] {
                    if (!guard) return;
                    guard->stopOrCancel();
                    // The guard is tested again because the stop may settle everything and run the
                    // answer, which may end the application. If the answer was already given, the
                    // flag is down and this call does nothing.
                    if (guard) guard->answerPendingTermination();
                },
                Qt::QueuedConnection);
            return false;
    }
}

void ScreenRecordingCoordinator::answerPendingTermination() {
    if (!terminationPending_) return;
    using Kind = ScreenRecordingState::Kind;
    const Kind kind = state_.kind();
    // Called after every transition, so most calls end here: a capture that is still stopping,
    // finishing or importing keeps the quit waiting.
    if (kind != Kind::idle && kind != Kind::finished && kind != Kind::failed) return;
    if (pendingPartial_ || pendingRecovery()) return;
    // Settled: answer once, even when a project's save prompt runs the event loop meanwhile.
    terminationPending_ = false;
    // The first refusal ends the questions. With three projects of which the second refuses, the
    // third is never asked and the answer is false. Without projects_ the answer stays true.
    bool agreed = true;
    if (projects_) {
        for (VideoEditProject* project : projects_->allProjects()) {
            if (project && !projects_->confirmClose(*project)) {
                agreed = false;
                break;
            }
        }
    }
    if (terminationAnswer_) terminationAnswer_(agreed);
}

}  // namespace tavlen
