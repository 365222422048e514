#pragma once
// The level meter inside a track fader: left and right bars in green, yellow and red on the
// fader's dB scale, a peak-hold line and a latched clip mark. It reads the project's meters
// at up to 30 frames a second while the clock plays (connect the clock's playing signal to
// setPlaying); paused it shows only the clip mark.

#include "Tavlen/media/audio/AudioMeterEngine.h"

#include <QTimer>
#include <QWidget>

#include <functional>

namespace tavlen {

struct TrackMeterSource {
    AudioMeterEngine* engine = nullptr;  // the project's meters; outlives the bars
    MeterKey key;
};

class TrackMeterBars : public QWidget {
    Q_OBJECT
public:
    // `now` gives the reader's clock in seconds; the default is the wall clock.
    explicit TrackMeterBars(TrackMeterSource source, QWidget* parent = nullptr, std::function<double()> now = {});

    bool isPlaying() const { return playing_; }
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

private:
    TrackMeterSource source_;
    std::function<double()> now_;
    QTimer timer_;
    bool playing_ = false;
    double opacity_ = 1;
    AudioMeterEngine::Reading shown_;
};

}  // namespace tavlen
