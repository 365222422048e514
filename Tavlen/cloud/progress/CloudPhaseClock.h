#pragma once
// The text of a running job's progress that the task rows and the upscale status show, made
// again once a second. A main-thread object; a view shows `text()` and listens to `textChanged`.
#include "Tavlen/cloud/progress/CloudJobProgress.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <string>

namespace tavlen {

class CloudPhaseClock : public QObject {
    Q_OBJECT
public:
    using Clock = CloudJobProgress::Clock;
    using Now = std::function<Clock::time_point()>;

    // `prefix` stands verbatim before the phase text (the task rows give none). The clock starts
    // at once; `now` is the system clock unless a test hands in its own.
    CloudPhaseClock(CloudJobProgress progress, std::string prefix, QObject* parent = nullptr, Now now = {});

    // The lower-case phase text at `at` (the part after the prefix).
    std::string label(Clock::time_point at) const { return progress_.label(at); }
    // The prefix and the label of the last tick.
    const QString& text() const { return text_; }

    const CloudJobProgress& progress() const { return progress_; }
    // The owner moved the job's progress: the text follows at once.
    void setProgress(const CloudJobProgress& progress);

    // Makes the text for the current time; what the timer does each second.
    void tick();

    static constexpr int intervalMilliseconds = 1000;
    bool isTicking() const { return timer_.isActive(); }

signals:
    // Only when the text really changes.
    void textChanged(const QString& text);

private:
    CloudJobProgress progress_;
    std::string prefix_;
    Now now_;
    QString text_;
    QTimer timer_;
};

}  // namespace tavlen
