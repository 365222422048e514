#pragma once
// A playhead for views that must not follow playback: it takes the positions where the clock
// places the playhead (every one, or only precise ones) while the clock is not playing, and
// the clock's time again when playback stops.
#include <QObject>
#include <QPointer>

namespace tavlen {

struct PlayheadPlacement {
    double time = 0;
    bool precise = true;
    friend bool operator==(const PlayheadPlacement&, const PlayheadPlacement&) = default;
};

class PlayerClock;

class PacedPlayhead : public QObject {
    Q_OBJECT
public:
    enum class Pace { whilePaused, atRest };

    PacedPlayhead(PlayerClock& clock, Pace pace, QObject* parent = nullptr);

    Pace pace() const { return pace_; }
    double time() const { return time_; }

    void receive(const PlayheadPlacement& placement);
    void playingChanged(bool playing);

signals:
    void timeChanged(double time);

private:
    void set(double t);

    Pace pace_;
    double time_ = 0;
    QPointer<PlayerClock> clock_;
};

}  // namespace tavlen
