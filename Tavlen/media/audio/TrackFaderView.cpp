/*
 * Draws a volume fader and turns mouse drags and clicks into gain reports. A press opens a drag
 * state, moves update its live decibels and call onLive, and the release clears it and calls
 * onCommit. While that state exists it overrides the stored gain in the knob and label; afterwards
 * the knob falls back to the stored gain, so the owner has to pass the committed gain back through
 * setValue. The picture is stacked from three widgets: the groove here, the optional meter bars,
 * and the knob layer on top.
 */
#include "Tavlen/media/audio/TrackFaderView.h"

#include "model/project/Localized.h"
#include "platform/text/LinuxWords.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/audio/FaderScale.h"
#include "Tavlen/media/tooltips/InstantHelp.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tavlen {

// The tick and the knob, a layer above the meter bars.
class TrackFaderView::KnobLayer : public QWidget {
public:
    explicit KnobLayer(TrackFaderView* fader) : QWidget(fader), fader_(fader) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(fader_->isDimmed_ ? 0.45 : 1.0);
        const double w = width(), mid = height() / 2.0;
        // The tick marks 0 dB, where the gain is 1.
        p.fillRect(QRectF(FaderScale::position(0, w) - 0.5, mid - 4.5, 1, 9), QColor::fromRgbF(1, 1, 1, 0.35f));
        const double knob = FaderScale::position(fader_->shownDecibels(), w);
        p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.35f), 0.5));
        p.setBrush(QColor::fromRgbF(0.96f, 0.96f, 0.96f));
        p.drawEllipse(QPointF(knob, mid), 5, 5);
    }

private:
    TrackFaderView* fader_;
};

TrackFaderView::TrackFaderView(QWidget* parent) : QWidget(parent), knob_(new KnobLayer(this)) {
    // Looked up at each show, so the help follows the interface language.
    instantHelp(this, [this] { return QString::fromStdString(localized(helpText(isMaster_).toStdString())); });
}

// Hides QWidget::update, which is not virtual, so a plain update() call in this class also
// schedules the knob layer.
void TrackFaderView::update() {
    QWidget::update();
    knob_->update();
}

QString TrackFaderView::helpText(bool isMaster) {
    return QString::fromStdString(isMaster ? platform::text::keyGlyphs("Master volume. Drag to adjust (\u21E7 for fine steps); "
                                                                       "\u2325-click or double-click for 0 dB.")
                                           : platform::text::keyGlyphs("Track volume. Drag to adjust (\u21E7 for fine steps); "
                                                                       "\u2325-click or double-click for 0 dB."));
}

void TrackFaderView::setValue(double gain) {
    if (gain == value_) return;
    value_ = gain;
    update();
}

// Needs no repaint: the flag only picks the help text, which is looked up when shown.
void TrackFaderView::setMaster(bool isMaster) {
    isMaster_ = isMaster;
}

void TrackFaderView::setDimmed(bool isDimmed) {
    isDimmed_ = isDimmed;
    if (bars_) bars_->setOpacity(isDimmed ? 0.45 : 1.0);
    update();
}

// Replaces the bars outright, so a pointer taken earlier from meterBars() is dead after this call.
// New bars start as not playing and need their own setPlaying. They are created above the existing
// children, hence the raise of the knob, and a child added to a visible parent stays hidden until
// show().
void TrackFaderView::setMeter(std::optional<TrackMeterSource> meter) {
    delete bars_;
    bars_ = nullptr;
    if (meter) {
        bars_ = new TrackMeterBars(*meter, this);
        bars_->setOpacity(isDimmed_ ? 0.45 : 1.0);
        bars_->setGeometry(0, (height() - 6) / 2, width(), 6);
        bars_->show();
        knob_->raise();
    }
}

double TrackFaderView::shownDecibels() const { return drag_ ? drag_->liveDecibels : FaderScale::decibels(value_); }

// The trip through gain and back makes the label show what the reported gain amounts to: at -60
// the gain is 0, which reads as the floor and gives the infinity label.
QString TrackFaderView::labelText() const {
    return QString::fromStdString(FaderScale::label(FaderScale::decibels(FaderScale::gain(shownDecibels()))));
}

void TrackFaderView::resizeEvent(QResizeEvent*) {
    knob_->setGeometry(rect());
    if (bars_) bars_->setGeometry(0, (height() - 6) / 2, width(), 6);
}

void TrackFaderView::paintEvent(QPaintEvent*) {
    PerfCounters::countBody("TrackFaderView");
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isDimmed_ ? 0.45 : 1.0);
    const double w = width(), mid = height() / 2.0;
    QPainterPath groove;
    groove.addRoundedRect(QRectF(0, mid - 3, w, 6), 3, 3);
    p.fillPath(groove, QColor::fromRgbF(0, 0, 0, 0.45f));
    // Above the groove: the meter bars, then the knob layer (child widgets).
}

void TrackFaderView::showLabel() {
    if (!drag_ || !drag_->moved) {
        if (label_) label_->hide();
        return;
    }
    // Parented to the window, because a child of the fader would be clipped to the fader's own
    // rectangle.
    QWidget* host = window();
    if (!label_) {
        label_ = new QLabel(host);
        QFont font = label_->font();
        font.setPixelSize(9);  // 9 points of the layout, not of the screen
        font.setWeight(QFont::DemiBold);
        font.setStyleHint(QFont::Monospace);
        label_->setFont(font);
        label_->setStyleSheet("color: white; background: rgba(0, 0, 0, 204); border-radius: 5px; padding: 1px 4px;");
        label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    label_->setText(labelText());
    label_->adjustSize();
    const double w = width();
    const double p = FaderScale::position(shownDecibels(), w);
    // Centres a nominal 44-wide label on the knob and keeps it inside the fader. At width 110 and
    // 0 dB, 95.9 - 22 = 73.9 is held to 66. Below width 44 the left edge wins.
    const double x = std::max(0.0, std::min(p - 22, w - 44));
    label_->move(mapTo(host, QPoint(static_cast<int>(std::lround(x)), -11 - label_->height() + height() / 2)));
    label_->raise();
    label_->show();
}

// `translation` is the whole distance from the press, not a step since the last move, so rounding
// does not build up. With width 110, 10 pixels give 66.02 * 10 / 100, about 6.6 dB, or 1.3 dB when
// fine.
void TrackFaderView::change(double translation, bool fine) {
    if (!drag_) drag_ = DragState{FaderScale::decibels(value_), FaderScale::decibels(value_), false};
    // The one-pixel threshold separates a click from a drag. Once `moved` is set it no longer
    // applies, so the knob can return to its start.
    if (!drag_->moved && std::fabs(translation) < 1) return;
    const double factor = fine ? 0.2 : 1.0;
    double db = drag_->startDecibels + factor * FaderScale::rangeDB * (translation / std::max(width() - 10.0, 1.0));
    db = std::isfinite(db) ? std::clamp(db, FaderScale::floorDB, FaderScale::ceilingDB) : 0.0;
    drag_ = DragState{drag_->startDecibels, db, true};
    if (onLive) onLive(FaderScale::gain(db));
    showLabel();
    update();
}

void TrackFaderView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressX_ = event->position().x();
    // Zero translation only opens the drag state; the release handler needs it even for a plain
    // click.
    change(0, false);
}

void TrackFaderView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    change(event->position().x() - pressX_, QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier ||
                                                event->modifiers() & Qt::ShiftModifier);
}

void TrackFaderView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !drag_) return;
    const DragState ended = *drag_;
    // Cleared before the label and callbacks run, so the label hides and a setValue made inside
    // onCommit is what the knob shows.
    drag_.reset();
    showLabel();
    if (ended.moved) {
        if (onCommit) onCommit(FaderScale::gain(ended.liveDecibels));
    } else {
        // Where the window manager takes Alt-clicks for itself, the double click still resets.
        const bool option = event->modifiers() & Qt::AltModifier;
        // Time is measured from the previous click's release. QWidget passes a double-click event
        // on to mousePressEvent, so the second press opens a drag state too.
        const bool doubleClick = lastClick_ && lastClick_->elapsed() < 350;
        if (option || doubleClick) {
            // Forgetting the click keeps a third quick one from counting as another double click.
            lastClick_.reset();
            if (onCommit) onCommit(1.0);
        } else {
            lastClick_.emplace();
            lastClick_->start();
        }
    }
    update();
}

}  // namespace tavlen
