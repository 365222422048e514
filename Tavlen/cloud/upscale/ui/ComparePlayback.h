#pragma once
// The compare window's two players on one clock: the original file and the upscaled stretch of
// it, which begins `offset` seconds into the original (time t of the upscaled file is t +
// offset of the original). Every transport action goes through here; the stage only shows the
// two frames it holds. Only the original is heard. Main thread only.
#include "Tavlen/cloud/upscale/ui/CompareFrameFeed.h"
#include "Tavlen/cloud/upscale/ui/CompareSound.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

namespace tavlen {

class UpscaleComparePlayback : public QObject {
    Q_OBJECT
public:
    struct Options {
        // The sound output (the default device unless a test or benchmark hands in another).
        CompareSound::MakeOutput makeOutput;
        // The host clock in monotonic nanoseconds (platform::audio::hostClockNanos unless set).
        std::function<std::uint64_t()> hostNanos;
    };

    UpscaleComparePlayback(std::filesystem::path original, std::filesystem::path upscaled, double offset,
                           QObject* parent = nullptr);
    UpscaleComparePlayback(std::filesystem::path original, std::filesystem::path upscaled, double offset,
                           Options options, QObject* parent = nullptr);
    ~UpscaleComparePlayback() override;

    double offset() const { return offset_; }
    // Position on the upscaled file's clock, never below 0; updated every 1/30 s while playing.
    double time() const { return time_; }
    // The upscaled file's length once it is open; 0 before and when unknown.
    double duration() const { return duration_; }
    bool isPlaying() const { return isPlaying_; }
    bool loops() const { return loops_; }
    void setLoops(bool loops);

    // Pauses both, moves the original to t + offset and the upscaled file to t (frame-exact,
    // t raised to 0), and plays on when the pair was playing.
    void seek(double t);
    // Starts both from t (t + offset in the original) at one instant of the host clock.
    void play(double t);
    // A pause stands on the upscaled frame on screen, with the original at its time + offset;
    // the time becomes that frame's.
    void togglePlay();

    // What the stage shows: the frame of each side due at the clock's position.
    const CompareFrameFeed::Shown& originalFrame() const { return original_->shown(); }
    const CompareFrameFeed::Shown& upscaledFrame() const { return upscaled_->shown(); }
    // The size the stage draws both pictures at, in device pixels. While the pair plays, frames
    // smaller than a file's own come at about that size; a standing frame comes at full size.
    void setPictureSize(QSize devicePixels);
    int originalLateFrames() const { return original_->lateFrames(); }
    int upscaledLateFrames() const { return upscaled_->lateFrames(); }
    void resetLateFrames();
    // The host instant the pair was last started at, and the sound's own first block after it.
    std::uint64_t startedAtHostNanos() const { return startHost_; }
    const CompareSound& sound() const { return *sound_; }
    // The position on the upscaled file's clock right now (between the 1/30 s updates).
    double clockPosition() const;

signals:
    void timeChanged();
    void durationChanged();
    void isPlayingChanged();
    void loopsChanged();
    // A new frame of either side is due: the stage repaints.
    void framesChanged();

private:
    void setTime(double t);
    void setDuration(double d);
    void setPlaying(bool playing);
    void pauseBoth();
    // Pauses on the picture on screen: both sides are sent to the upscaled frame's time.
    void standStill();
    // The display step: each side takes the frame due now; then the step is set for the next
    // frame's time.
    void present();
    void scheduleNextPresent();
    // The 1/30 s time update.
    void observe();
    // The upscaled file reached its end.
    void itemEnded();

    double offset_ = 0;
    double time_ = 0;
    double duration_ = 0;
    bool isPlaying_ = false;
    bool loops_ = true;

    std::function<std::uint64_t()> hostNanos_;
    std::uint64_t startHost_ = 0;  // the clock: playing from startTime_ at startHost_
    double startTime_ = 0;
    double pausedAt_ = 0;
    bool running_ = false;  // the clock moves (false when a player stopped at its end)
    QSize pictureSize_;     // as the stage draws the pictures, device pixels

    QTimer presentTimer_;
    QTimer observeTimer_;
    std::unique_ptr<CompareSound> sound_;
    std::unique_ptr<CompareFrameFeed> upscaled_;
    std::unique_ptr<CompareFrameFeed> original_;
};

}  // namespace tavlen
