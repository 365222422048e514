#pragma once
// Redraws that follow the playback clock, held while the picture plays so that they reach the
// screen with the next frame's redraw instead of in a window flush of their own.
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <vector>

namespace tavlen {

class FramePacedRepaints : public QObject {
    Q_OBJECT
public:
    // The longest a held redraw waits for a frame: a little over a frame at the slowest rate
    // the clock publishes its time (20 a second), so the playhead never moves less often.
    static constexpr int kLongestHoldMs = 50;

    explicit FramePacedRepaints(QObject* parent = nullptr);
    ~FramePacedRepaints() override;

    // Runs `redraw` now, or while pacing until the next frame (at most kLongestHoldMs). A later
    // redraw of the same `owner` replaces one still held; an owner that is gone drops its own
    // (without an owner it runs now).
    void request(const QObject* owner, std::function<void()> redraw);
    // On while frames are due (the picture plays); turning it off runs what is held.
    void setPacing(bool on);
    bool isPacing() const { return pacing_; }
    // A frame is due: what is held runs now, into the same flush as the frame.
    void frameDue();
    std::size_t held() const { return held_.size(); }

private:
    struct Held {
        QPointer<const QObject> owner;
        std::function<void()> redraw;
    };
    std::vector<Held> held_;
    QTimer deadline_;
    bool pacing_ = false;
};

}  // namespace tavlen
