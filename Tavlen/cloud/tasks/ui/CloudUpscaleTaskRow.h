#pragma once
// The task-list row of one cloud upscale job, drawn from the job and again whenever the job list
// announces a change of it. A finished job offers Compare… and Dismiss, a job that failed or
// was stopped offers Dismiss; a running one offers nothing (the rows have no cancel action).
#include "Tavlen/cloud/tasks/ui/CloudTaskRow.h"
#include "Tavlen/cloud/tasks/ui/CloudTaskViewServices.h"

#include <memory>

namespace tavlen {

class UpscaleJob;

class CloudUpscaleTaskRow : public CloudTaskRow {
    Q_OBJECT
public:
    using Now = std::function<CloudTaskViewServices::Clock::time_point()>;

    // `list` owns the job (Dismiss takes it out there) and knows the upscale activity that holds
    // the compare target; `now` is the phase texts' clock, the system clock when empty.
    CloudUpscaleTaskRow(std::shared_ptr<UpscaleJob> job, UpscaleJobList& list, Now now = {},
                        QWidget* parent = nullptr);

    const std::shared_ptr<UpscaleJob>& job() const { return job_; }
    // The two texts of a job stopped without knowing that nothing was charged.
    static std::string alreadyStartedText();
    static std::string unknownStopText();

    void dismiss();
    void compare();

protected:
    Fields currentFields() const override;
    QWidget* makeStatus(QWidget* parent) override;
    QWidget* makeDetails(QWidget* parent) override;

private:
    std::shared_ptr<UpscaleJob> job_;
    UpscaleJobList& list_;
    Now now_;
};

}  // namespace tavlen
