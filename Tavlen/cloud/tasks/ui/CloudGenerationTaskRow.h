#pragma once
// The task-list row of one cloud generation or voice-over item, drawn from its media status and
// again whenever the status announces a change. A status with a problem offers Dismiss, which
// takes exactly this status object out of the generation activity's list.
#include "Tavlen/cloud/tasks/ui/CloudTaskRow.h"
#include "Tavlen/cloud/tasks/ui/CloudTaskViewServices.h"

#include <memory>

namespace tavlen {

class PellamMediaStatus;

class CloudGenerationTaskRow : public CloudTaskRow {
    Q_OBJECT
public:
    using Now = std::function<CloudTaskViewServices::Clock::time_point()>;

    // `activity` owns the status (Dismiss takes it out there); `now` is the phase texts' clock,
    // the system clock when empty.
    CloudGenerationTaskRow(std::shared_ptr<PellamMediaStatus> run, PellamGenerationActivity& activity, Now now = {},
                           QWidget* parent = nullptr);

    const std::shared_ptr<PellamMediaStatus>& run() const { return run_; }
    // Dismiss: only while the status still has a problem; nothing is cancelled or sent.
    void dismiss();

protected:
    Fields currentFields() const override;
    QWidget* makeStatus(QWidget* parent) override;
    QWidget* makeDetails(QWidget* parent) override;

private:
    std::shared_ptr<PellamMediaStatus> run_;
    PellamGenerationActivity& activity_;
    Now now_;
};

}  // namespace tavlen
