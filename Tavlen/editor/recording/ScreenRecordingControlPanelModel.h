#pragma once
// What the recorder's control panel shows: the countdown, the elapsed time or the finishing
// state, a warning line, and what Stop does. The coordinator writes it on the main thread; the
// panel's row redraws on every real change.
#include <QObject>

#include <functional>
#include <optional>
#include <string>

namespace tavlen {

class ScreenRecordingControlPanelModel : public QObject {
    Q_OBJECT

public:
    explicit ScreenRecordingControlPanelModel(QObject* parent = nullptr) : QObject(parent) {}

    // Seconds recorded so far; never below 0 (a value that is not finite counts as 0).
    double elapsed() const { return elapsed_; }
    void setElapsed(double seconds);
    // Whole seconds left in the countdown; none outside it.
    const std::optional<int>& countdown() const { return countdown_; }
    void setCountdown(std::optional<int> seconds);
    bool isFinalizing() const { return isFinalizing_; }
    void setFinalizing(bool finalizing);
    const std::optional<std::string>& warning() const { return warning_; }
    void setWarning(std::optional<std::string> text);

    // Run by the Stop button; does nothing until set.
    const std::function<void()>& onStop() const { return onStop_; }
    void setOnStop(std::function<void()> action) { onStop_ = std::move(action); }
    void stop() const {
        if (onStop_) onStop_();
    }

signals:
    void elapsedChanged();
    void countdownChanged();
    void finalizingChanged();
    void warningChanged();
    // After any of the four above.
    void changed();

private:
    double elapsed_ = 0;
    std::optional<int> countdown_;
    bool isFinalizing_ = false;
    std::optional<std::string> warning_;
    std::function<void()> onStop_ = [] {};
};

}  // namespace tavlen
