/*
 * Keeps a copy of the clock's time that changes on placements while the clock is stopped and once
 * more when playback stops, emitting only when the value differs.
 */
#include "Tavlen/media/playback/PacedPlayhead.h"

#include "Tavlen/media/playback/PlayerClock.h"

namespace tavlen {

PacedPlayhead::PacedPlayhead(PlayerClock& clock, Pace pace, QObject* parent)
    : QObject(parent), pace_(pace), time_(clock.time()), clock_(&clock) {
    // Connections end with either object, so neither keeps the other alive.
    connect(&clock, &PlayerClock::placed, this, &PacedPlayhead::receive);
    connect(&clock, &PlayerClock::isPlayingChanged, this, &PacedPlayhead::playingChanged);
}

void PacedPlayhead::set(double t) {
    if (t == time_) return;
    time_ = t;
    emit timeChanged(t);
}

void PacedPlayhead::receive(const PlayheadPlacement& p) {
    if (!clock_ || clock_->isPlaying()) return;
    if (pace_ == Pace::atRest && !p.precise) return;
    set(p.time);
}

void PacedPlayhead::playingChanged(bool playing) {
    // Ticks during playback send no placement, so the time reached is read from the clock here.
    if (!playing && clock_) set(clock_->time());
}

}  // namespace tavlen
