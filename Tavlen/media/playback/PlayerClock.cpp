/*
 * Drives one picture player and, when attached, an audio engine, and publishes a single time for
 * both. Without an engine the observation timer passes the player's time to tick; with one, the
 * engine timer feeds tick from the engine's position and the observation timer only measures
 * drift. Seeking, playing, pausing and changing the item first settle a sound tail left from the
 * last picture end, so that its late stop can't move the engine afterwards.
 */
#include "Tavlen/media/playback/PlayerClock.h"

#include "Tavlen/media/perf/PerfCounters.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tavlen {

namespace {

// Locale-free fixed-point text for the notes.
std::string fixed(double v, int decimals) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

}  // namespace

PlayerClock::PlayerClock(double observationInterval, QObject* parent)
    : QObject(parent), player_(new PreviewPlayer(this)), interval_(observationInterval) {
    uptime_ = [] { return PreviewPlayer::hostSeconds(); };
    // Only the variable's presence matters: an empty value mutes too.
    if (std::getenv("TAVLEN_SMOKE_MUTE") != nullptr) player_->setVolume(0);
    // Never below 1, since a QTimer at 0 ms fires on every pass of the event loop. An interval of
    // 1/60 s rounds to 17 ms.
    const int ms = std::max(1, static_cast<int>(std::lround(interval_ * 1000)));
    timeObserver_.setInterval(ms);
    connect(&timeObserver_, &QTimer::timeout, this, &PlayerClock::observe);
    timeObserver_.start();
    audioTimer_.setInterval(ms);
    connect(&audioTimer_, &QTimer::timeout, this, &PlayerClock::engineTick);
    // The player's rate decides whether the clock plays; it is observed, never assigned here.
    connect(player_, &PreviewPlayer::rateChanged, this, [this](double r) {
        isPlaying_ = r > 0;
        emit isPlayingChanged(isPlaying_);
    });
    isPlaying_ = player_->rate() > 0;
    // The picture ends by itself at the item's end on the host clock. The engine's timeline
    // starts a render cycle later than the picture, so its last cycles may not be rendered yet:
    // it plays on (past the end only silence) until it has rendered them, and then stops at the end.
    connect(player_, &PreviewPlayer::playedToEnd, this, [this](double end) {
        // With an end of 10 s and the engine still playing at 9.95 s, the sound runs on until
        // engineTick finds it at 10.1 s or later.
        if (audioSource_) {
            if (audioSource_->isPlaying() && audioSource_->playbackPosition() < end + soundTail) soundEnd_ = end;
            else stopSoundAt(end);
        }
        tick(end);
    });
}

PlayerClock::~PlayerClock() {
    timeObserver_.stop();
    audioTimer_.stop();
    // Keeps the pause below from emitting isPlayingChanged out of a clock that is being destroyed.
    player_->blockSignals(true);
    player_->pause();
}

void PlayerClock::setTime(double t) {
    time_ = t;
    emit timeChanged(t);
}

void PlayerClock::setHasVideo(bool v) {
    hasVideo_ = v;
    emit hasVideoChanged(v);
}

void PlayerClock::setPeek(std::optional<double> p) {
    peekTime_ = p;
    emit peekTimeChanged(p);
}

void PlayerClock::setPeekTime(std::optional<double> t) {
    if (t) t = std::max(*t, 0.0);
    setPeek(t);
}

void PlayerClock::note(const std::string& text) {
    if (notes_) notes_(text);
}

void PlayerClock::tick(double t) {
    PerfCounters::count(PerfCounters::Event::clockTick);
    // During a peek the tick is dropped, so time_ stays the position to return to.
    if (!peekTime_) setTime(t);
}

void PlayerClock::observe() {
    if (!player_->hasItem()) return;
    const double t = player_->currentTime();
    if (audioSource_) checkDrift(t);
    else tick(t);
}

void PlayerClock::pinToEngine() {
    player_->setRate(1.0, audioSource_->playbackPosition(), PreviewPlayer::hostSeconds());
}

void PlayerClock::seek(double t, bool precise) {
    // Must come before the engine's seek below: settling the tail moves the engine to the old end
    // and would overwrite the new position.
    finishSoundTail();
    setPeek(std::nullopt);
    t = std::max(t, 0.0);
    setTime(t);
    emit placed(PlayheadPlacement{t, precise});
    if (audioSource_) {
        audioSource_->seek(t);
        if (player_->rate() > 0) {
            // A scrub target left waiting would be sought once the running scrub completes and
            // pull the playing picture away from the engine.
            pendingScrubTarget_.reset();
            note("播放中 seek → " + fixed(t, 3) + " s（引擎先跳，视频钉过去自己赶）");
            player_->setRate(1.0, t, PreviewPlayer::hostSeconds());
            return;
        }
    }
    if (precise) {
        pendingScrubTarget_.reset();
        player_->seek(t);
    } else {
        scrubSeek(t);
    }
}

// One scrub seek runs at a time and waiting targets overwrite each other: 1.0, 1.2 and 1.5 in
// quick succession seek to 1.0, then 1.5.
void PlayerClock::scrubSeek(double t) {
    if (isScrubSeeking_) {
        pendingScrubTarget_ = t;
        return;
    }
    isScrubSeeking_ = true;
    player_->seek(t, [this](bool) {
        // The player runs this on the main thread and drops it when the player (a child of
        // the clock) is gone.
        isScrubSeeking_ = false;
        if (pendingScrubTarget_) {
            const double next = *pendingScrubTarget_;
            pendingScrubTarget_.reset();
            // The flag is already clear, so this starts a seek instead of parking the target
            // again.
            scrubSeek(next);
        }
    });
}

void PlayerClock::pause() {
    finishSoundTail();
    if (audioSource_) audioSource_->pause();
    player_->pause();
}

void PlayerClock::togglePlayback() {
    if (player_->rate() > 0) {
        pause();
        return;
    }
    if (peekTime_) {
        setPeek(std::nullopt);
        pendingScrubTarget_.reset();
        // With an engine, play pins the picture to time_ itself; without one the player would
        // start from wherever the peek left it.
        if (!audioSource_) player_->seek(time_);
    }
    play();
}

void PlayerClock::play() {
    finishSoundTail();
    if (!audioSource_) {
        player_->play();
        return;
    }
    if (!ensureEngineRunning()) return;
    audioSource_->play(time_);
    player_->setRate(1.0, time_, PreviewPlayer::hostSeconds());
}

// Needs an attached engine. False means the restart failed and both sound and picture were paused,
// so callers must stop there.
bool PlayerClock::ensureEngineRunning() {
    bool restarted = false;
    try {
        restarted = audioSource_->restartIfStopped();
    } catch (const std::exception& e) {
        audioSource_->pause();
        player_->pause();
        note(std::string("音频引擎恢复失败，已暂停播放：") + e.what());
        return false;
    }
    if (restarted) {
        driftTicks_ = 0;
        note("音频引擎已恢复，重新对齐视频时钟");
        if (audioSource_->isPlaying()) pinToEngine();
    }
    return true;
}

void PlayerClock::stopSoundAt(double end) {
    soundEnd_.reset();
    audioSource_->pause();
    audioSource_->seek(end);
}

void PlayerClock::finishSoundTail() {
    // The end is passed by value, which lets stopSoundAt clear soundEnd_ before it seeks.
    if (soundEnd_ && audioSource_) stopSoundAt(*soundEnd_);
    soundEnd_.reset();
}

void PlayerClock::engineTick() {
    if (!audioSource_ || !audioSource_->isPlaying()) return;
    if (soundEnd_ && !(player_->rate() > 0) && audioSource_->playbackPosition() >= *soundEnd_ + soundTail) {
        stopSoundAt(*soundEnd_);
        return;
    }
    if (!ensureEngineRunning()) return;
    double t = audioSource_->playbackPosition();
    // The engine runs on in silence past the end until the picture stops it there.
    if (const double end = player_->itemDuration(); end > 0) t = std::min(t, end);
    tick(t);
}

void PlayerClock::checkDrift(double v) {
    if (!audioSource_ || !audioSource_->isPlaying() || !(player_->rate() > 0)) {
        driftTicks_ = 0;
        return;
    }
    const double engine = audioSource_->playbackPosition();
    const double d = std::fabs(v - engine);
    // The gap must exceed 40 ms on two observations in a row: 45 then 30 ms starts the count over,
    // 45 then 50 ms pins the picture again. A NaN gap counts as no drift.
    if (!(d > 0.04)) {
        driftTicks_ = 0;
        return;
    }
    if (++driftTicks_ < 2) return;
    driftTicks_ = 0;
    ++driftCorrections_;
    const double now = uptime_();
    // Limits only the note; the correction is counted and made either way.
    if (now - lastDriftNote_ > 1.0) {
        lastDriftNote_ = now;
        note("视频对表：画面 " + fixed(v, 3) + " s、引擎 " + fixed(engine, 3) + " s（差 " + fixed(d * 1000, 0) +
             " ms），重新钉到引擎");
    }
    pinToEngine();
}

void PlayerClock::attachAudioSource(platform::audio::PlaybackAudioSource* engine) {
    if (engine == audioSource_) return;
    detachAudioSource();
    audioSource_ = engine;
    player_->setAutomaticallyWaitsToMinimizeStalling(false);
    audioTimer_.start();
}

void PlayerClock::detachAudioSource() {
    // Runs while audioSource_ is still set, because settling the tail needs the engine.
    finishSoundTail();
    if (audioSource_) audioSource_->pause();
    audioSource_ = nullptr;
    audioTimer_.stop();
    driftTicks_ = 0;
}

// Unlike load and unload, this leaves time_ as it is and sends no placement.
void PlayerClock::setItem(PreviewPlayer::Item item) {
    finishSoundTail();
    PerfCounters::count(PerfCounters::Event::playerItemAttach);
    pendingScrubTarget_.reset();
    setPeek(std::nullopt);
    player_->replaceCurrentItem(std::move(item));
    setHasVideo(true);
}

void PlayerClock::load(const std::filesystem::path& movie, bool autoplay) {
    finishSoundTail();
    pendingScrubTarget_.reset();
    setPeek(std::nullopt);
    player_->replaceCurrentItem(PreviewPlayer::movieItem(movie));
    setHasVideo(true);
    setTime(0);
    emit placed(PlayheadPlacement{0, true});
    if (autoplay) player_->play();
}

void PlayerClock::unload() {
    finishSoundTail();
    if (audioSource_) {
        audioSource_->pause();
        // The rewind has to precede the detach, which clears the pointer.
        audioSource_->seek(0);
    }
    detachAudioSource();
    player_->pause();
    player_->replaceCurrentItem(std::nullopt);
    pendingScrubTarget_.reset();
    setPeek(std::nullopt);
    setHasVideo(false);
    setTime(0);
    emit placed(PlayheadPlacement{0, true});
}

void PlayerClock::endPeek() {
    if (!peekTime_) return;
    setPeek(std::nullopt);
    scrubSeek(time_);
}

// Created on first use, starting from the clock's time at that moment, and owned by the clock as
// its QObject parent; later calls return the same object.
PacedPlayhead& PlayerClock::whilePaused() {
    if (!whilePaused_) whilePaused_ = new PacedPlayhead(*this, PacedPlayhead::Pace::whilePaused, this);
    return *whilePaused_;
}

PacedPlayhead& PlayerClock::atRest() {
    if (!atRest_) atRest_ = new PacedPlayhead(*this, PacedPlayhead::Pace::atRest, this);
    return *atRest_;
}

}  // namespace tavlen
