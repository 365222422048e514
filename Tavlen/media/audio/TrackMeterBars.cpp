#include "Tavlen/media/audio/TrackMeterBars.h"

#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/audio/FaderScale.h"
#include "Tavlen/media/playback/FramePacedRepaints.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <chrono>
#include <vector>

namespace tavlen {

namespace {
const QColor meterGreen = QColor::fromRgbF(0.25f, 0.85f, 0.35f);
const QColor meterYellow = QColor::fromRgbF(0.98f, 0.82f, 0.20f);
const QColor meterRed = QColor::fromRgbF(1.0f, 0.27f, 0.23f);

double wallClock() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// One 30 Hz timer for every ticking meter of the main thread; it runs only while one ticks.
class MeterTicker {
public:
    static MeterTicker& shared() {
        static MeterTicker* ticker = new MeterTicker;  // lives as long as the application's thread
        return *ticker;
    }
    void add(TrackMeterBars* bars) {
        meters_.push_back(bars);
        if (!timer_.isActive()) timer_.start();
    }
    void remove(TrackMeterBars* bars) {
        meters_.erase(std::remove(meters_.begin(), meters_.end(), bars), meters_.end());
        if (meters_.empty()) timer_.stop();
    }

private:
    MeterTicker() {
        timer_.setInterval(33);  // at most 30 frames a second
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // A refresh may not add or remove meters, but walk a copy so that it could.
            const std::vector<TrackMeterBars*> now = meters_;
            for (TrackMeterBars* bars : now)
                if (std::find(meters_.begin(), meters_.end(), bars) != meters_.end()) bars->refresh();
        });
    }
    QTimer timer_;
    std::vector<TrackMeterBars*> meters_;
};
}  // namespace

TrackMeterBars::TrackMeterBars(TrackMeterSource source, QWidget* parent, std::function<double()> now)
    : QWidget(parent), source_(source), pacing_(source.pacing), now_(now ? std::move(now) : std::function<double()>(wallClock)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

TrackMeterBars::~TrackMeterBars() {
    if (ticking_) MeterTicker::shared().remove(this);
}

void TrackMeterBars::updateTicking() {
    const bool tick = playing_ && isVisible();
    if (tick == ticking_) return;
    ticking_ = tick;
    if (tick)
        MeterTicker::shared().add(this);
    else
        MeterTicker::shared().remove(this);
}

void TrackMeterBars::askRepaint() {
    if (repaintAsked_) return;
    repaintAsked_ = true;
    if (pacing_) pacing_->request(this, [this] { update(); });
    else update();
}

void TrackMeterBars::showEvent(QShowEvent*) {
    // Showing paints the whole meter; an ask from before is spent.
    repaintAsked_ = false;
    updateTicking();
    // Levels moved while the bars were hidden: show the current ones at once.
    if (playing_) refresh();
}

void TrackMeterBars::hideEvent(QHideEvent*) {
    repaintAsked_ = false;
    updateTicking();
}

void TrackMeterBars::setPlaying(bool playing) {
    if (playing == playing_) return;
    playing_ = playing;
    if (playing) {
        // Starting playback clears every latched clip mark of the project, once, from the master;
        // the sound of the moments before the pause, still in the slots, is let go with them.
        if (source_.engine && source_.key.isMaster()) {
            source_.engine->dropPendingPeaks();
            source_.engine->clearClips();
        }
    }
    updateTicking();
    refresh();
}

void TrackMeterBars::refresh() {
    PerfCounters::countBody("TrackMeterBars");
    AudioMeterEngine::Reading r;
    if (source_.engine) {
        if (playing_)
            r = source_.engine->reading(source_.key, now_());
        else
            r.clipped = source_.engine->isClipped(source_.key);
    }
    // A reading that draws the picture on screen (a silent, paused or steady track, every
    // tick) asks no repaint, and none of the header row beneath the meter either. The picture
    // asked for last is the one compared, so slow drift still repaints once it shows.
    shown_ = r;
    const Picture picture = pictureOf(r);
    if (drawn_ == picture) return;
    drawn_ = picture;
    askRepaint();
}

TrackMeterBars::Picture TrackMeterBars::pictureOf(const AudioMeterEngine::Reading& r) const {
    const double w = width();
    auto at = [&](double db, bool shown) { return shown ? std::lround(FaderScale::position(db, w) * 16) : LONG_MIN; };
    return {at(r.left, r.left > -59.5), at(r.right, r.right > -59.5), at(r.hold, r.hold > -59.5), r.hold > 0, r.clipped};
}

void TrackMeterBars::paintEvent(QPaintEvent*) {
    PerfCounters::countCanvas("TrackMeterBars");
    repaintAsked_ = false;
    drawn_ = pictureOf(shown_);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity_);
    const double w = width(), h = height();
    auto x = [&](double db) { return FaderScale::position(db, w); };
    if (shown_.clipped) {
        const double from = x(0), to = x(FaderScale::ceilingDB) + 5;
        QPainterPath mark;
        mark.addRoundedRect(QRectF(from, 0, std::max(to - from, 0.0), h), h / 2, h / 2);
        QColor red = meterRed;
        red.setAlphaF(0.9f);
        p.fillPath(mark, red);
    }
    const double thickness = (h - 2) / 2 - 0.4;
    auto bar = [&](double level, double top) {
        if (!(level > -59.5)) return;
        const double a = x(level);
        auto segment = [&](double from, double to, const QColor& c) {
            if (to - from > 0) p.fillRect(QRectF(from, top, to - from, thickness), c);
        };
        segment(x(-60), std::min(x(-12), a), meterGreen);
        segment(x(-12), std::min(x(0), a), meterYellow);
        segment(x(0), a, meterRed);
    };
    bar(shown_.left, 1);
    bar(shown_.right, 1 + (h - 2) / 2);
    if (shown_.hold > -59.5) {
        QColor c = shown_.hold > 0 ? meterRed : QColor::fromRgbF(1, 1, 1, 0.85f);
        p.fillRect(QRectF(x(shown_.hold) - 0.5, 0.5, 1, h - 1), c);
    }
}

}  // namespace tavlen
