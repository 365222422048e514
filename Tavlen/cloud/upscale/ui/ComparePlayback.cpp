#include "Tavlen/cloud/upscale/ui/ComparePlayback.h"

#include "platform/audio/AudioOutput.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tavlen {

namespace {

// While a side waits for its decoder, the display step looks again this often (well under a
// frame of 60 fps); paused, a little less often.
constexpr int kComparePresentMs = 4;
constexpr int kComparePausedPresentMs = 15;
// The periodic time update: 1/30 s.
constexpr double kCompareObserveSeconds = 1.0 / 30.0;

}  // namespace

UpscaleComparePlayback::UpscaleComparePlayback(std::filesystem::path original, std::filesystem::path upscaled,
                                               double offset, QObject* parent)
    : UpscaleComparePlayback(std::move(original), std::move(upscaled), offset, Options(), parent) {}

UpscaleComparePlayback::UpscaleComparePlayback(std::filesystem::path original, std::filesystem::path upscaled,
                                               double offset, Options options, QObject* parent)
    : QObject(parent), offset_(std::isfinite(offset) && offset > 0 ? offset : 0) {
    hostNanos_ = options.hostNanos ? std::move(options.hostNanos) : [] { return platform::audio::hostClockNanos(); };
    sound_ = std::make_unique<CompareSound>(original, std::move(options.makeOutput));
    // The upscaled file's facts decide the duration; they arrive from its worker.
    QPointer<UpscaleComparePlayback> self(this);
    upscaled_ = std::make_unique<CompareFrameFeed>(std::move(upscaled), [self](const CompareFrameFeed::Facts& facts) {
        const double duration = facts.duration;
        QMetaObject::invokeMethod(
            self.data(), [self, duration] { if (self) self->setDuration(duration); }, Qt::QueuedConnection);
    });
    original_ = std::make_unique<CompareFrameFeed>(std::move(original), nullptr);

    presentTimer_.setTimerType(Qt::PreciseTimer);
    presentTimer_.setSingleShot(true);
    presentTimer_.setInterval(kComparePresentMs);
    connect(&presentTimer_, &QTimer::timeout, this, &UpscaleComparePlayback::present);
    observeTimer_.setTimerType(Qt::PreciseTimer);
    observeTimer_.setInterval(static_cast<int>(std::lround(kCompareObserveSeconds * 1000)));
    connect(&observeTimer_, &QTimer::timeout, this, &UpscaleComparePlayback::observe);
    presentTimer_.start();
    // Both stand at their start, paused.
    seek(0);
}

UpscaleComparePlayback::~UpscaleComparePlayback() {
    presentTimer_.stop();
    observeTimer_.stop();
    // The workers are joined as their owners go (the feeds, then the sound).
    original_.reset();
    upscaled_.reset();
    sound_.reset();
}

void UpscaleComparePlayback::setLoops(bool loops) {
    if (loops_ == loops) return;
    loops_ = loops;
    emit loopsChanged();
}

double UpscaleComparePlayback::clockPosition() const {
    if (!running_) return pausedAt_;
    const std::uint64_t now = hostNanos_();
    const double elapsed = now > startHost_ ? static_cast<double>(now - startHost_) / 1e9 : 0.0;
    return startTime_ + elapsed;
}

void UpscaleComparePlayback::pauseBoth() {
    pausedAt_ = std::max(0.0, clockPosition());
    running_ = false;
    observeTimer_.stop();
    sound_->pause();
    // A standing picture is drawn from full-size frames (filtered at Fit).
    original_->setMovingSize({});
    upscaled_->setMovingSize({});
}

void UpscaleComparePlayback::standStill() {
    pauseBoth();
    // On a busy machine the decoders can lag behind the clock: the frames held or still being
    // decoded for it would go on replacing the picture after the pause, and each side would
    // catch up on its own. The pair stands on what was shown instead; the seeks drop what was
    // decoded for the moving clock and bring the frame back at full size.
    if (upscaled_->showsSeek() && upscaled_->shown().time >= 0) pausedAt_ = upscaled_->shown().time;
    original_->seek(pausedAt_ + offset_);
    upscaled_->seek(pausedAt_);
}

void UpscaleComparePlayback::seek(double t) {
    const bool wasPlaying = isPlaying_;
    pauseBoth();
    setPlaying(false);
    if (!std::isfinite(t) || t < 0) t = 0;
    original_->seek(t + offset_);
    upscaled_->seek(t);
    sound_->prepare(t + offset_);
    pausedAt_ = t;
    setTime(t);
    if (wasPlaying) play(t);
}

void UpscaleComparePlayback::play(double t) {
    if (!std::isfinite(t)) t = 0;
    original_->setMovingSize(pictureSize_);
    upscaled_->setMovingSize(pictureSize_);
    // The sides hold frames from where they stand; started elsewhere, they are sent there.
    if (running_ || t != pausedAt_) {
        original_->seek(t + offset_);
        upscaled_->seek(t);
    }
    // One reading of the host clock starts both sides and the sound.
    const std::uint64_t now = hostNanos_();
    startHost_ = now;
    startTime_ = t;
    running_ = true;
    sound_->play(t + offset_, now);
    resetLateFrames();
    observeTimer_.start();
    setPlaying(true);
    present();
}

void UpscaleComparePlayback::togglePlay() {
    if (isPlaying_) {
        standStill();
        setPlaying(false);
        setTime(pausedAt_);
    } else {
        play(time_);
    }
}

void UpscaleComparePlayback::setPictureSize(QSize devicePixels) {
    if (pictureSize_ == devicePixels) return;
    pictureSize_ = devicePixels;
    if (running_) {
        original_->setMovingSize(pictureSize_);
        upscaled_->setMovingSize(pictureSize_);
    }
}

void UpscaleComparePlayback::resetLateFrames() {
    original_->resetLateFrames();
    upscaled_->resetLateFrames();
}

void UpscaleComparePlayback::present() {
    const double t = clockPosition();
    if (running_ && duration_ > 0 && t >= duration_) {
        itemEnded();
        if (!presentTimer_.isActive()) scheduleNextPresent();
        return;
    }
    // The original's own end has no effect: it keeps its last frame while the pair plays on.
    const bool a = upscaled_->advance(t, running_);
    const bool b = original_->advance(t + offset_, running_);
    if (a || b) emit framesChanged();
    scheduleNextPresent();
}

void UpscaleComparePlayback::scheduleNextPresent() {
    if (!running_) {
        presentTimer_.start(kComparePausedPresentMs);
        return;
    }
    // Woken when the next held frame of either side is due, not at a fixed beat.
    const double t = clockPosition();
    const double u = upscaled_->nextTime();
    const double o = original_->nextTime();
    double due = -1;
    if (u >= 0 && o >= 0) due = std::min(u, o - offset_);
    else if (u >= 0 && original_->shown().time >= 0) due = u;
    if (duration_ > 0) due = due < 0 ? -1 : std::min(due, duration_);
    int wait = kComparePresentMs;
    if (due >= 0) wait = std::clamp(static_cast<int>(std::ceil((due - t) * 1000.0)), 0, 100);
    presentTimer_.start(wait);
}

void UpscaleComparePlayback::observe() {
    if (!running_) return;
    setTime(std::max(0.0, clockPosition()));
}

void UpscaleComparePlayback::itemEnded() {
    if (loops_) {
        seek(0);
        play(0);
        return;
    }
    // Both stop at the end, on the same frame; the time keeps its last reported value.
    standStill();
    setPlaying(false);
}

void UpscaleComparePlayback::setTime(double t) {
    if (time_ == t) return;
    time_ = t;
    emit timeChanged();
}

void UpscaleComparePlayback::setDuration(double d) {
    if (!std::isfinite(d) || d < 0) d = 0;
    if (duration_ == d) return;
    duration_ = d;
    emit durationChanged();
}

void UpscaleComparePlayback::setPlaying(bool playing) {
    if (isPlaying_ == playing) return;
    isPlaying_ = playing;
    emit isPlayingChanged();
}

}  // namespace tavlen
