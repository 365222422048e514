#pragma once
// The one shared list of the cloud media items in work: every running generation, voice-over
// batch and film shot, and those that ended with a problem the user has not dismissed yet, in
// the order they were added. The cloud task list watches it. Main thread only.
#include "Tavlen/cloud/generation/PellamMediaStatus.h"

#include <QObject>

#include <memory>
#include <vector>

namespace tavlen {

class PellamGenerationActivity : public QObject {
    Q_OBJECT
public:
    using Runs = std::vector<std::shared_ptr<PellamMediaStatus>>;

    // The activity of this run of the application, made with an empty list on first use.
    static PellamGenerationActivity& shared();

    explicit PellamGenerationActivity(QObject* parent = nullptr) : QObject(parent) {}

    const Runs& runs() const { return runs_; }

    // Appends the status unless that same object is listed already (compared by identity, never
    // by id or contents). True, and `runsChanged`, only when it was appended.
    bool add(std::shared_ptr<PellamMediaStatus> status);
    // Takes that object out of the list (the task list's dismissal). True, and `runsChanged`,
    // only when it was listed.
    bool remove(const PellamMediaStatus* status);
    // A run ended: its status leaves the list unless it shows an issue, which stays listed until
    // the user dismisses it. True when it left.
    bool ended(const PellamMediaStatus* status);

    bool contains(const PellamMediaStatus* status) const;

signals:
    // The list was replaced (an item added or removed); read `runs()`.
    void runsChanged();

private:
    Runs runs_;
};

}  // namespace tavlen
