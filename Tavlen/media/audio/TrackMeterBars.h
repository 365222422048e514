#pragma once
// The level meter inside a track fader: left and right bars in green, yellow and red on the
// fader's dB scale, a peak-hold line and a latched clip mark. It reads the project's meters
// at up to 30 frames a second while the clock plays and the bars are on screen (connect the
// clock's playing signal to setPlaying); paused it shows only the clip mark. Every ticking meter
// shares one timer, so a project's meters wake the main thread once a frame, not once each.

#include "Tavlen/media/audio/AudioMeterEngine.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tavlen {

class FramePacedRepaints;

struct TrackMeterSource {
    AudioMeterEngine* engine = nullptr;  // the project's meters; outlives the bars
    MeterKey key;
    // The player's frame pacing, when there is one: new levels then reach the screen with the
    // next frame, in that frame's window flush, not in one of their own between frames.
    FramePacedRepaints* pacing = nullptr;
};

class TrackMeterBars : public QWidget {
    Q_OBJECT
public:
    // `now` gives the reader's clock in seconds; the default is the wall clock.
    explicit TrackMeterBars(TrackMeterSource source, QWidget* parent = nullptr, std::function<double()> now = {});
    ~TrackMeterBars() override;

    bool isPlaying() const { return playing_; }
    // Whether the shared timer refreshes these bars: while playing and visible.
    bool isTicking() const { return ticking_; }
    // The levels last drawn.
    const AudioMeterEngine::Reading& shown() const { return shown_; }
    // A dimmed track draws its meter faded as well.
    void setOpacity(double opacity) {
        opacity_ = opacity;
        update();
    }

public slots:
    void setPlaying(bool playing);
    // One frame: a reading while playing, the clip flag alone while paused.
    void refresh();

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    TrackMeterSource source_;
    QPointer<FramePacedRepaints> pacing_;
    std::function<double()> now_;
    // Joins or leaves the shared ticker as playing and visibility change.
    void updateTicking();
    // Asks for one repaint unless one asked before has not come yet: that one draws the
    // latest levels. A meter out of sight (covered or clipped away) gets no paint until it is
    // exposed again, and then Qt paints it anyway; meanwhile the ticks ask Qt nothing.
    void askRepaint();

    bool playing_ = false;
    bool ticking_ = false;
    double opacity_ = 1;
    bool repaintAsked_ = false;
    AudioMeterEngine::Reading shown_;
    // What the last asked-for picture draws: bar ends and hold mark in sixteenths of a pixel.
    struct Picture {
        long left = 0, right = 0, hold = 0;
        bool holdOver = false, clipped = false;
        friend bool operator==(const Picture&, const Picture&) = default;
    };
    Picture pictureOf(const AudioMeterEngine::Reading& reading) const;
    std::optional<Picture> drawn_;
};

}  // namespace tavlen
