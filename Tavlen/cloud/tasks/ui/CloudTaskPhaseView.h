#pragma once
// The status of a running cloud task: its job's phase in words. While the service processes the
// job the text is a clock, drawn again once a second; in every other phase it is made once and
// changes only when the task announces a change.
#include "Tavlen/cloud/progress/CloudJobProgress.h"

#include <QLabel>
#include <QTimer>

#include <functional>

namespace tavlen {

class CloudTaskPhaseView : public QLabel {
    Q_OBJECT
public:
    using Clock = CloudJobProgress::Clock;
    using Now = std::function<Clock::time_point()>;

    // `now` is the system clock unless a test hands in its own.
    explicit CloudTaskPhaseView(CloudJobProgress progress, Now now = {}, QWidget* parent = nullptr);

    // The text at `at`: "Processing" with the elapsed clock (no typical-duration hint) while
    // processing, else the phase's title.
    static QString textAt(const CloudJobProgress& progress, Clock::time_point at);

    const CloudJobProgress& progress() const { return progress_; }
    void setProgress(const CloudJobProgress& progress);
    // Makes the text for the current time; what the timer does each second.
    void tick();
    bool isTicking() const { return timer_.isActive(); }

    static constexpr int intervalMilliseconds = 1000;

private:
    CloudJobProgress progress_;
    Now now_;
    QTimer timer_;
};

}  // namespace tavlen
