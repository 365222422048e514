#pragma once
// The volume fader of a track row or of the master: linear in dB from -60 to +6.02, drag
// from where the knob is (Shift for a fifth of the travel), Alt+click or double-click for 0 dB,
// a live dB label while dragging, and the track's meter inside its groove. It reports through
// onLive and onCommit and never changes `value` itself.

#include "Tavlen/media/audio/TrackMeterBars.h"

#include <QElapsedTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace tavlen {

class TrackFaderView : public QWidget {
    Q_OBJECT
public:
    struct DragState {
        double startDecibels = 0;
        double liveDecibels = 0;
        bool moved = false;
    };

    explicit TrackFaderView(QWidget* parent = nullptr);

    // The track's current gain, from the project.
    void setValue(double gain);
    double value() const { return value_; }
    void setMaster(bool isMaster);
    void setDimmed(bool isDimmed);
    void setMeter(std::optional<TrackMeterSource> meter);
    TrackMeterBars* meterBars() const { return bars_; }

    std::function<void(double gain)> onLive;
    std::function<void(double gain)> onCommit;

    const std::optional<DragState>& drag() const { return drag_; }
    // The dB the knob shows: the drag's while one is in progress, else the value's.
    double shownDecibels() const;
    QString labelText() const;

    static QString helpText(bool isMaster);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    class KnobLayer;
    void update();
    void showLabel();
    void change(double translation, bool fine);

    double value_ = 1;
    bool isMaster_ = false;
    bool isDimmed_ = false;
    std::optional<DragState> drag_;
    std::optional<QElapsedTimer> lastClick_;
    double pressX_ = 0;
    KnobLayer* knob_;
    TrackMeterBars* bars_ = nullptr;
    QLabel* label_ = nullptr;
};

}  // namespace tavlen
