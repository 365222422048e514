#include "Tavlen/cloud/generation/PellamMediaStatus.h"

#include <QMetaMethod>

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
    tellChanged();
}

void PellamMediaStatus::setCredits(std::optional<double> credits) {
    // NaN would never equal itself and would tell the observers of every set.
    if (credits && !std::isfinite(*credits)) credits.reset();
    if (credits == credits_) return;
    credits_ = credits;
    emit creditsChanged();
    tellChanged();
}

void PellamMediaStatus::setWaitingForRefund(bool waiting) {
    if (waiting == waitingForRefund_) return;
    waitingForRefund_ = waiting;
    emit waitingForRefundChanged();
    tellChanged();
}

void PellamMediaStatus::setIssue(std::optional<std::string> issue) {
    if (issue == issue_) return;
    issue_ = std::move(issue);
    emit issueChanged();
    tellChanged();
}

void PellamMediaStatus::setPhase(const CloudJobPhase& phase, const std::optional<double>& typicalSeconds,
                                 Clock::time_point at) {
    // A fraction or duration that is not finite is not known (the update's rule): NaN would tell
    // the observers of every report as a change.
    if (!CloudJobProgress::update(progress_, phase, typicalSeconds, at)) return;
    if (progressReceivers_ > 0) emit progressChanged();
    tellChanged();
}

void PellamMediaStatus::tellChanged() {
    changeHooks_.notify();
    if (changedReceivers_ > 0) emit changed();
}

void PellamMediaStatus::connectNotify(const QMetaMethod& signal) {
    if (signal == QMetaMethod::fromSignal(&PellamMediaStatus::progressChanged)) ++progressReceivers_;
    else if (signal == QMetaMethod::fromSignal(&PellamMediaStatus::changed)) ++changedReceivers_;
}

void PellamMediaStatus::disconnectNotify(const QMetaMethod& signal) {
    if (signal == QMetaMethod::fromSignal(&PellamMediaStatus::progressChanged) && progressReceivers_ > 0)
        --progressReceivers_;
    else if (signal == QMetaMethod::fromSignal(&PellamMediaStatus::changed) && changedReceivers_ > 0)
        --changedReceivers_;
}

void PellamMediaStatus::cancel() const {
    // A copy: the action may replace itself or drop the last hold on this status.
    if (std::function<void()> action = onCancel_) action();
}

}  // namespace tavlen
