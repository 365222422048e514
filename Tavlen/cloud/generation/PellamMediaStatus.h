#pragma once
// The status of one cloud media item in work (a generation, a voice-over batch, a film shot) as
// the cloud task list shows it: what it is, whose it is, and how far its job has come. One object
// per item, shared by the run that made it, the activity list and the views; two statuses are
// the same item only when they are the same object. Main thread only.
#include "Tavlen/cloud/progress/CloudJobProgress.h"
#include "Tavlen/cloud/tasks/CloudTaskChangeHooks.h"
#include "Tavlen/cloud/tasks/CloudTaskMediaKind.h"
#include "Tavlen/cloud/tasks/CloudTaskOwner.h"
#include "platform/system/Uuid.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>

namespace tavlen {

class PellamMediaStatus : public QObject {
    Q_OBJECT
public:
    using Clock = CloudJobProgress::Clock;

    // The fixed facts of the item. `kindLabel` is the media kind in the interface language
    // ("Video", "Music", …); `uploads` tells whether the job sends local files before it starts.
    PellamMediaStatus(std::string kindLabel, std::string title, bool uploads, CloudTaskOwner owner,
                      CloudTaskMediaKind mediaKind, std::string modelTitle = {});

    const platform::Uuid& id() const { return id_; }
    const std::string& kindLabel() const { return kindLabel_; }
    const std::string& title() const { return title_; }
    bool uploads() const { return uploads_; }
    const CloudTaskOwner& owner() const { return owner_; }
    CloudTaskMediaKind mediaKind() const { return mediaKind_; }

    // The AI job that follows the item, once there is one. Not observed: it is set when the job
    // is registered, before anyone shows the item.
    const std::optional<std::string>& aiJobID() const { return aiJobID_; }
    void setAIJobID(std::optional<std::string> id) { aiJobID_ = std::move(id); }

    // Observed: each setter tells its own signal, the change hooks and `changed`, in that order,
    // only when the value really changes.
    const std::string& modelTitle() const { return modelTitle_; }
    void setModelTitle(std::string title);
    // The job's credits, the quoted price at first. A number that is not finite is no price.
    const std::optional<double>& credits() const { return credits_; }
    void setCredits(std::optional<double> credits);
    const std::optional<CloudJobProgress>& progress() const { return progress_; }
    bool waitingForRefund() const { return waitingForRefund_; }
    void setWaitingForRefund(bool waiting);
    // The problem to show for the item; an item with one stays listed until the user dismisses it.
    const std::optional<std::string>& issue() const { return issue_; }
    void setIssue(std::optional<std::string> issue);

    // The one way a run moves its item to a phase: a new progress begun `at` with the typical
    // seconds when there is none yet, else the current one moved to the phase (keeping its
    // start while the phase's case stays and its own typical duration).
    void setPhase(const CloudJobPhase& phase, const std::optional<double>& typicalSeconds, Clock::time_point at);
    void setPhase(const CloudJobPhase& phase, const std::optional<double>& typicalSeconds = std::nullopt) {
        setPhase(phase, typicalSeconds, Clock::now());
    }

    // The followers that need no signal: the cloud task list, which hears every progress report
    // of every item in work.
    CloudTaskChangeHooks& changeHooks() { return changeHooks_; }

    // What cancelling the item does, set by its owner; until then cancelling does nothing.
    void setOnCancel(std::function<void()> action) { onCancel_ = std::move(action); }
    void cancel() const;

signals:
    void modelTitleChanged();
    void creditsChanged();
    void progressChanged();
    void waitingForRefundChanged();
    void issueChanged();
    // After any of the observed fields changed, once per change.
    void changed();

protected:
    // Count the receivers of the two signals every progress report sends.
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private:
    const platform::Uuid id_;
    const std::string kindLabel_;
    const std::string title_;
    const bool uploads_;
    const CloudTaskOwner owner_;
    const CloudTaskMediaKind mediaKind_;
    std::optional<std::string> aiJobID_;
    std::string modelTitle_;
    std::optional<double> credits_;
    // What a progress report reads and writes, side by side. The receivers of progressChanged
    // and changed: a burst of reports on items nobody shows sends nothing. A disconnection Qt
    // reports without naming the signal leaves them as they are, so they may say somebody
    // listens when nobody does, never the reverse.
    int progressReceivers_ = 0;
    int changedReceivers_ = 0;
    std::optional<CloudJobProgress> progress_;
    CloudTaskChangeHooks changeHooks_;
    bool waitingForRefund_ = false;
    std::optional<std::string> issue_;
    std::function<void()> onCancel_;

    // After the field's own signal: the hooks, then `changed`.
    void tellChanged();
};

}  // namespace tavlen
