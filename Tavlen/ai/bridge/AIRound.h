#pragma once
// One round of AI work on a project: the timeline as it was before the AI's first change, so the
// whole round can be undone as one step, and whether the user pressed Stop. Main thread only.
#include "model/timeline/TimelineState.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QTimer;

namespace tavlen {

class VideoEditProject;

// Observable: each of phase, client name and change count says when it really changes.
class AIRound : public QObject {
    Q_OBJECT

public:
    enum class Phase { idle, working, finished, stopped };
    using Clock = std::chrono::steady_clock;

    // A working round ends by itself this long after its last call.
    static constexpr int idleSeconds = 30;

    explicit AIRound(std::string projectID, std::function<void(const std::string&)> cancelJobs = {});
    ~AIRound() override;
    AIRound(const AIRound&) = delete;
    AIRound& operator=(const AIRound&) = delete;

    Phase phase() const { return phase_; }
    const std::string& projectID() const { return projectID_; }
    const std::string& clientName() const { return clientName_; }
    int changeCount() const { return changeCount_; }
    void countChange() { setChangeCount(changeCount_ + 1); }
    // The user's "Hide status" sets a round that is not working back to idle.
    void setPhase(Phase phase);

    // Opens the round with a snapshot of the project's timeline; a working round stays as it is.
    void beginWorking(const VideoEditProject& project);
    // Re-bases the round on the present timeline (after opening a document into the project).
    void takeSnapshot(const VideoEditProject& project);
    void touch(const std::optional<std::string>& client);
    // A working round stays open for another idle period; nothing else changes.
    void keepWorking() {
        if (phase_ == Phase::working) restartIdleTimer();
    }
    // The user's Stop: calls are refused for a while and the project's running AI jobs are cancelled.
    void stop();
    // What the idle timer does when it runs out: a working round finishes (with changes) or goes idle.
    void idleTimeout();
    bool idleTimerRuns() const;
    // A call shortly after Stop is refused with this text; later the round goes idle again.
    std::optional<std::string> refusalAfterStop();

    // Only the document the snapshot was taken of can be taken back to it.
    bool canRestore(const VideoEditProject& project) const;
    // The snapshot committed as one undo step; false (nothing changed) when there is nothing to undo.
    bool restoreSnapshot(VideoEditProject& project);

private:
    std::string projectID_;
    Phase phase_ = Phase::idle;
    std::string clientName_;
    int changeCount_ = 0;
    std::optional<TimelineState> snapshot_;
    std::optional<std::uint64_t> snapshotGeneration_;
    Clock::time_point lastCallAt_{};
    std::function<void(const std::string&)> cancelJobs_;
    std::unique_ptr<QTimer> idle_;

    void restartIdleTimer();
    void setChangeCount(int count);

signals:
    void phaseChanged();
    void clientNameChanged();
    void changeCountChanged();
};

// The rounds of the AI sessions, one per project short id.
class AIRounds {
public:
    AIRound& round(const std::string& projectID);
    AIRound* find(const std::string& projectID);
    // How a round's Stop cancels the AI jobs that stop with its project.
    void setJobCanceller(std::function<void(const std::string&)> cancel) { cancelJobs_ = std::move(cancel); }
    // A project that closed takes its round along.
    void forget(const std::string& projectID) { rounds_.erase(projectID); }

private:
    std::function<void(const std::string&)> cancelJobs_;
    std::map<std::string, AIRound> rounds_;
};

}  // namespace tavlen
