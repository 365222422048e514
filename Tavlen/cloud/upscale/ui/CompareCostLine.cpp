/*
 * A label that writes its job's cost when built and again whenever the job list reports a change
 * to that job. Without a job it stays empty; without a list it changes only when refresh is
 * called.
 */
#include "Tavlen/cloud/upscale/ui/CompareCostLine.h"

#include "Tavlen/cloud/upscale/UpscaleJob.h"
#include "Tavlen/cloud/upscale/UpscaleJobList.h"
#include "core/coding/CreditText.h"
#include "model/project/Localized.h"

namespace tavlen {

UpscaleCostLine::UpscaleCostLine(std::shared_ptr<UpscaleJob> job, UpscaleJobList* jobs, QWidget* parent)
    : QLabel(parent), job_(std::move(job)) {
    setObjectName("compareCostLine");
    if (jobs && job_) {
        const platform::Uuid id = job_->id;
        // Passing `this` as the context ends the connection with the label, so the lambda never
        // runs on a destroyed one.
        connect(jobs, &UpscaleJobList::jobChanged, this, [this, id](const platform::Uuid& changed) {
            if (changed == id) refresh();
        });
    }
    refresh();
}

std::string UpscaleCostLine::text(const UpscaleJob& job) {
    const double credits = job.outcome ? job.outcome->creditsCharged : job.request.credits;
    return localizedFormat("%@ Pellam credits · also in your Pellam library · the original file stays where it is",
                           formatCredits(credits));
}

void UpscaleCostLine::refresh() { setText(job_ ? QString::fromStdString(text(*job_)) : QString()); }

}  // namespace tavlen
