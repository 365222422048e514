// The recorder's state, opening a session, and every end of one other than finishing a capture:
// stop, cancel, failure before capture, the decision on a partial result, and the quit.
#include "Tavlen/editor/workspace/ScreenRecordingCoordinator.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingMessages.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingProjects.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingWindows.h"
#include "model/project/Localized.h"

#include <QTimer>

#include <utility>

namespace tavlen {

ScreenRecordingCoordinator::ScreenRecordingCoordinator(std::shared_ptr<ScreenRecordingBackend> backend,
                                                       std::shared_ptr<ScreenRecordingWindows> windows,
                                                       std::shared_ptr<ScreenRecordingProjects> projects,
                                                       ScreenRecordingManifestStore store, QObject* parent)
    : ScreenRecordingStatus(parent),
      backend_(std::move(backend)),
      windows_(windows ? std::move(windows) : std::make_shared<ScreenRecordingWindows>()),
      projects_(std::move(projects)),
      store_(std::move(store)) {}

ScreenRecordingCoordinator::~ScreenRecordingCoordinator() {
    // A recording still open when the application goes away is abandoned; its manifest stays
    // for the next launch to offer.
    engine_.reset();
    writer_.reset();
}

bool ScreenRecordingCoordinator::transition(const ScreenRecordingState& to) {
    if (!ScreenRecordingState::canTransition(state_, to)) return false;
    state_ = to;
    setBusy(state_.isBusy());
    emit stateChanged();
    answerPendingTermination();
    return true;
}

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

std::optional<ScreenRecordingCoordinator::PendingDecision> ScreenRecordingCoordinator::pendingDecision() const {
    if (pendingRecovery_) return pendingRecovery_;
    if (pendingPartial_) return PendingDecision{pendingPartial_->mainURL, false};
    return std::nullopt;
}

void ScreenRecordingCoordinator::setPendingDecision(std::optional<PendingDecision> decision) {
    if (pendingRecovery_ == decision) return;
    pendingRecovery_ = std::move(decision);
    emit pendingRecoveryChanged();
    if (pendingRecovery_) setBusy(true);
    else setBusy(state_.isBusy());
    answerPendingTermination();
}

VideoEditProject* ScreenRecordingCoordinator::noticeProject() const {
    if (targetProject_) return targetProject_.data();
    return projects_ ? projects_->primary() : nullptr;
}

bool ScreenRecordingCoordinator::manifestOnDisk() const { return store_.fileExists(); }

void ScreenRecordingCoordinator::clearManifestQuietly() {
    try {
        store_.clear();
    } catch (const std::exception&) {
        // A manifest that stays is found by the recovery at the next launch.
    }
}

void ScreenRecordingCoordinator::startSetup(VideoEditProject& project) {
    if (state_.kind() != ScreenRecordingState::Kind::idle) {
        windows_->activateApplication();
        return;
    }
    if (pendingRecovery_ || manifestOnDisk()) {
        report(localized("There’s still an unfinished recording from earlier. Deal with it first."));
        hasAttemptedRecovery_ = false;
        if (recoveryCheck_)
            QMetaObject::invokeMethod(
                this, [this] { if (recoveryCheck_) recoveryCheck_(); }, Qt::QueuedConnection);
        return;
    }
    setErrorMessage(std::nullopt);
    session_ = ScreenRecordingSession::standard();
    targetProject_ = &project;
    transition(ScreenRecordingState::configuring());
}

void ScreenRecordingCoordinator::cancelConfiguring() {
    if (state_.kind() == ScreenRecordingState::Kind::configuring) transition(ScreenRecordingState::idle());
}

bool ScreenRecordingCoordinator::begin(ScreenRecordingSession session) {
    if (state_.kind() != ScreenRecordingState::Kind::idle || pendingRecovery_ || manifestOnDisk()) return false;
    session_ = std::move(session);
    setErrorMessage(std::nullopt);
    return transition(ScreenRecordingState::configuring());
}

void ScreenRecordingCoordinator::stopOrCancel() {
    using Kind = ScreenRecordingState::Kind;
    switch (state_.kind()) {
        case Kind::countingDown: return cancelCountdown();
        case Kind::starting:
        case Kind::recording: return stop(std::nullopt);
        case Kind::partialRecovery:
            if (pendingRecovery_) {
                // The recovered file stays where it is; the recovery settles its own record.
                setPendingDecision(std::nullopt);
                transition(ScreenRecordingState::idle());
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

void ScreenRecordingCoordinator::cancelSetup() {
    const auto watcher = observer();
    ++sessionEpoch_;
    ++countdownToken_;
    if (countdownTimer_) countdownTimer_->stop();
    if (choosingSource_) windows_->closeSourceChoice();
    choosingSource_ = false;
    windows_->hideControlPanel();
    controlPanelShown_ = false;
    if (regionIndicatorShown_) windows_->hideRegionIndicator();
    regionIndicatorShown_ = false;
    if (writer_) writer_->cancel();
    clearManifestQuietly();
    resetSession();
    transition(ScreenRecordingState::idle());
    if (watcher) watcher->recorderDidChange(ScreenRecordingOutcome::nothingRecorded());
}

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
    if (error.kind() == ScreenRecordingError::Kind::pickerCancelled) {
        transition(ScreenRecordingState::idle());
        if (watcher) watcher->recorderDidChange(ScreenRecordingOutcome::nothingRecorded());
        return;
    }
    const std::string text = message(error);
    report(text);
    transition(ScreenRecordingState::failed(ScreenRecordingError::writerFailed(text)));
    transition(ScreenRecordingState::idle());
    if (watcher) watcher->recorderDidChange(ScreenRecordingOutcome::failed(text));
}

void ScreenRecordingCoordinator::failWithMessage(const std::string& text) {
    fail(ScreenRecordingError::writerFailed(text));
}

void ScreenRecordingCoordinator::report(const std::string& text) {
    setErrorMessage(text);
    if (auto* project = noticeProject()) project->setNotice(text);
}

void ScreenRecordingCoordinator::resolvePartial(bool addToTimeline, std::optional<ScreenRecordingLanding> landing) {
    if (state_.kind() != ScreenRecordingState::Kind::partialRecovery || !state_.result()) return;
    const ScreenRecordingResult result = *state_.result();
    if (landing) session_.landing = std::move(*landing);
    if (addToTimeline) {
        transition(ScreenRecordingState::importing());
        return land(result);
    }
    setPendingPartial(std::nullopt);
    clearManifestQuietly();
    const auto watcher = observer();
    resetSession();
    transition(ScreenRecordingState::idle());
    if (watcher) watcher->recorderDidChange(ScreenRecordingOutcome::savedOnly(result));
}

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
            terminationPending_ = true;
            QMetaObject::invokeMethod(
                this,
                [guard = QPointer<ScreenRecordingCoordinator>(this)] {
                    if (!guard) return;
                    guard->stopOrCancel();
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
    if (kind != Kind::idle && kind != Kind::finished && kind != Kind::failed) return;
    if (pendingPartial_ || pendingRecovery_) return;
    // Settled: answer once, even when a project's save prompt runs the event loop meanwhile.
    terminationPending_ = false;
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
