/*
 * Moves one round of AI work between idle, working, finished and stopped. beginWorking records the
 * timeline and starts an idle timer; touch restarts it until calls cease and idleTimeout ends the
 * round. restoreSnapshot can then undo the round's changes, while after stop refusalAfterStop
 * turns calls away until they pause.
 */
#include "Tavlen/ai/bridge/AIRound.h"

#include "Tavlen/ai/router/AIToolRouter.h"
#include "Tavlen/editor/controller/VideoEditProject.h"

#include <QTimer>

namespace tavlen {

AIRound::AIRound(std::string projectID, std::function<void(const std::string&)> cancelJobs)
    : projectID_(std::move(projectID)), cancelJobs_(std::move(cancelJobs)) {}

AIRound::~AIRound() = default;

void AIRound::setPhase(Phase phase) {
    if (phase == phase_) return;
    phase_ = phase;
    emit phaseChanged();
}

void AIRound::setChangeCount(int count) {
    if (count == changeCount_) return;
    changeCount_ = count;
    emit changeCountChanged();
}

void AIRound::restartIdleTimer() {
    if (!idle_) {
        idle_ = std::make_unique<QTimer>();
        idle_->setSingleShot(true);
        idle_->setInterval(idleSeconds * 1000);
        connect(idle_.get(), &QTimer::timeout, this, [this] { idleTimeout(); });
    }
    idle_->start();
}

bool AIRound::idleTimerRuns() const { return idle_ && idle_->isActive(); }

void AIRound::idleTimeout() {
    if (idle_) idle_->stop();
    if (phase_ == Phase::working) setPhase(changeCount_ >= 1 ? Phase::finished : Phase::idle);
}

void AIRound::beginWorking(const VideoEditProject& project) {
    if (phase_ == Phase::working) return;
    // The snapshot comes before the phase, so observers of phaseChanged already see a change count
    // of 0. A round begun after a finished one replaces the older snapshot.
    takeSnapshot(project);
    setPhase(Phase::working);
    restartIdleTimer();
}

void AIRound::takeSnapshot(const VideoEditProject& project) {
    snapshot_ = project.state();
    snapshotGeneration_ = project.documentGeneration();
    setChangeCount(0);
}

void AIRound::touch(const std::optional<std::string>& client) {
    lastCallAt_ = Clock::now();
    if (client && !client->empty()) {
        std::string name = AIToolRouter::clientDisplayName(*client);
        if (name != clientName_) {
            clientName_ = std::move(name);
            emit clientNameChanged();
        }
    }
    if (phase_ == Phase::working) restartIdleTimer();
}

void AIRound::stop() {
    setPhase(Phase::stopped);
    lastCallAt_ = Clock::now();
    if (idle_) idle_->stop();
    if (cancelJobs_) cancelJobs_(projectID_);
}

// Each refused call restarts the ten seconds: after Stop at 0 s, calls at 8 s and 16 s are
// refused, and one at 27 s passes and sets the round idle. touch writes the same time, so it must
// not run first for a call.
std::optional<std::string> AIRound::refusalAfterStop() {
    if (phase_ != Phase::stopped) return std::nullopt;
    const auto since = Clock::now() - lastCallAt_;
    lastCallAt_ = Clock::now();
    if (since < std::chrono::seconds(10))
        return "The user pressed Stop on project " + projectID_ + " in Orvik. Nothing was changed. " +
               "Stop calling tools for it and ask the user what to do next.";
    setPhase(Phase::idle);
    return std::nullopt;
}

bool AIRound::canRestore(const VideoEditProject& project) const {
    return snapshot_ && changeCount_ > 0 && snapshotGeneration_ && *snapshotGeneration_ == project.documentGeneration();
}

bool AIRound::restoreSnapshot(VideoEditProject& project) {
    if (!canRestore(project)) return false;
    project.commit(*snapshot_);
    // With the count at 0, canRestore refuses a second restore of this snapshot.
    setChangeCount(0);
    if (phase_ == Phase::finished) setPhase(Phase::idle);
    return true;
}

AIRound& AIRounds::round(const std::string& projectID) {
    // Built inside the map node because a round cannot be moved; its address holds until forget.
    // The canceller is copied here, so one set later reaches only new rounds.
    return rounds_.try_emplace(projectID, projectID, cancelJobs_).first->second;
}

AIRound* AIRounds::find(const std::string& projectID) {
    auto it = rounds_.find(projectID);
    return it == rounds_.end() ? nullptr : &it->second;
}

}  // namespace tavlen
