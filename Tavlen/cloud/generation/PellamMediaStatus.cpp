#include "Tavlen/cloud/generation/PellamMediaStatus.h"

#include <cmath>

namespace tavlen {

PellamMediaStatus::PellamMediaStatus(std::string kindLabel, std::string title, bool uploads, CloudTaskOwner owner,
                                     CloudTaskMediaKind mediaKind, std::string modelTitle)
    : id_(platform::Uuid::random()),
      kindLabel_(std::move(kindLabel)),
      title_(std::move(title)),
      uploads_(uploads),
      owner_(std::move(owner)),
      mediaKind_(mediaKind),
      modelTitle_(std::move(modelTitle)) {}

void PellamMediaStatus::setModelTitle(std::string title) {
    if (title == modelTitle_) return;
    modelTitle_ = std::move(title);
    emit modelTitleChanged();
    emit changed();
}

void PellamMediaStatus::setCredits(std::optional<double> credits) {
    // NaN would never equal itself and would tell the observers of every set.
    if (credits && !std::isfinite(*credits)) credits.reset();
    if (credits == credits_) return;
    credits_ = credits;
    emit creditsChanged();
    emit changed();
}

void PellamMediaStatus::setWaitingForRefund(bool waiting) {
    if (waiting == waitingForRefund_) return;
    waitingForRefund_ = waiting;
    emit waitingForRefundChanged();
    emit changed();
}

void PellamMediaStatus::setIssue(std::optional<std::string> issue) {
    if (issue == issue_) return;
    issue_ = std::move(issue);
    emit issueChanged();
    emit changed();
}

void PellamMediaStatus::setPhase(const CloudJobPhase& phase, std::optional<double> typicalSeconds,
                                 Clock::time_point at) {
    // A fraction or duration that is not finite is not known: NaN never equals itself, and would
    // tell the observers of every report as a change.
    CloudJobPhase known = phase;
    if (known.fraction && !std::isfinite(*known.fraction)) known.fraction.reset();
    if (typicalSeconds && !std::isfinite(*typicalSeconds)) typicalSeconds.reset();
    std::optional<CloudJobProgress> next = CloudJobProgress::updated(progress_, known, typicalSeconds, at);
    if (!next) return;
    progress_ = std::move(next);
    emit progressChanged();
    emit changed();
}

void PellamMediaStatus::cancel() const {
    // A copy: the action may replace itself or drop the last hold on this status.
    if (std::function<void()> action = onCancel_) action();
}

}  // namespace tavlen
