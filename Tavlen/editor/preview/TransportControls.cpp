#include "Tavlen/editor/preview/TransportControls.h"

#include "Tavlen/editor/controller/PreviewScheduler.h"
#include "model/project/Localized.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/media/tooltips/InstantHelp.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace tavlen {

namespace {

QFont captionFont(const QFont& base, bool monospacedDigits) {
    QFont f = monospacedDigits ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : base;
    f.setPointSizeF(std::max(7.0, base.pointSizeF() - 1.5));
    return f;
}

}  // namespace

// MARK: - Time label

std::int64_t TransportTimeLabel::tenths(double x) {
    if (!std::isfinite(x) || x < 0) return 0;  // minus zero is not below zero
    // Times beyond any media are shown capped rather than overflowing the count of tenths.
    return std::llround(std::min(x * 10, 9.0e15));
}

std::string TransportTimeLabel::format(double x) {
    const std::int64_t t = tenths(x);
    const std::int64_t m = t / 600;
    const std::int64_t s = t / 10 - m * 60;
    const std::int64_t d = t % 10;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%lld:%02lld.%lld", static_cast<long long>(m), static_cast<long long>(s),
                  static_cast<long long>(d));
    return buf;
}

TransportTimeLabel::TransportTimeLabel(PlayerClock& clock, double duration, QWidget* parent)
    : QLabel(parent), clock_(&clock) {
    setObjectName("TransportTimeLabel");
    setFont(captionFont(font(), true));
    setForegroundRole(QPalette::PlaceholderText);
    shownTenths_ = tenths(clock.time());
    shown_ = QString::fromStdString(format(clock.time()));
    durationText_ = QString::fromStdString(format(duration));
    refresh();
    connect(&clock, &PlayerClock::timeChanged, this, &TransportTimeLabel::showTime);
}

void TransportTimeLabel::setDuration(double seconds) {
    const QString text = QString::fromStdString(format(seconds));
    if (text == durationText_) return;
    durationText_ = text;
    refresh();
}

void TransportTimeLabel::showTime(double seconds) {
    // The same tenth reads the same: no text to write, no redraw.
    const std::int64_t t = tenths(seconds);
    if (t == shownTenths_) return;
    shownTenths_ = t;
    shown_ = QString::fromStdString(format(seconds));
    ++changes_;
    // While the picture plays the new text is drawn with the next frame, in that frame's flush.
    if (clock_) clock_->player().pacedRepaints().request(this, [this] { refresh(); });
    else refresh();
}

QString TransportTimeLabel::widestForm(const QString& text, QChar widestDigit) {
    QString form = text;
    for (QChar& c : form)
        if (c.isDigit()) c = widestDigit;
    return form;
}

void TransportTimeLabel::refresh() {
    PerfCounters::countBody("TransportTimeLabel");
    const QString text = shown_ + " / " + durationText_;
    if (widestDigit_.isNull()) {
        const QFontMetricsF metrics(font());
        widestDigit_ = u'0';
        for (char16_t d = u'1'; d <= u'9'; ++d)
            if (metrics.horizontalAdvance(QChar(d)) > metrics.horizontalAdvance(widestDigit_)) widestDigit_ = QChar(d);
    }
    const QString form = widestForm(text, widestDigit_);
    if (form != fittedForm_) {
        // The label's own size for the widest text of this shape, fixed, so that its later
        // texts change neither its size nor its row's layout.
        fittedForm_ = form;
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        setText(form);
        setFixedSize(sizeHint());
    }
    setText(text);
}

void TransportTimeLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        widestDigit_ = QChar();
        fittedForm_.clear();
        refresh();
    }
}

// MARK: - Play button

TransportPlayButton::TransportPlayButton(PlayerClock& clock, QWidget* parent) : QToolButton(parent) {
    setObjectName("TransportPlayButton");
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setIconSize(QSize(14, 14));
    setFixedWidth(22);
    setProperty("shortcutDisplay", kShortcutDisplay);
    // The button only asks the clock; what it shows follows the clock's play state.
    connect(this, &QToolButton::clicked, &clock, &PlayerClock::togglePlayback);
    connect(&clock, &PlayerClock::isPlayingChanged, this, &TransportPlayButton::showPlaying);
    isPlaying_ = !clock.isPlaying();
    instantHelp(this, [this] { return QString::fromStdString(helpText()); }, HelpShortcut::captionOnly(kShortcutDisplay));
    showPlaying(clock.isPlaying());
}

std::string TransportPlayButton::helpText() const {
    return localized(isPlaying_ ? "Pause (Return goes back to the start)" : "Play (Return goes back to the start)");
}

void TransportPlayButton::setTimelineEmpty(bool empty) { setEnabled(!empty); }

void TransportPlayButton::showPlaying(bool playing) {
    if (playing == isPlaying_) return;  // repeated values change nothing
    PerfCounters::countBody("TransportPlayButton");
    isPlaying_ = playing;
    // The theme's symbols: the style's own pause mark is a faint outline beside its solid play.
    const QIcon symbol = SymbolIcon::icon(symbolName());
    setIcon(symbol.isNull() ? style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay) : symbol);
    setAccessibleName(QString::fromStdString(symbolName()));
}

// MARK: - Playhead-dependent controls

PlayheadDisabledModifier::PlayheadDisabledModifier(QWidget& control, PlayerClock& clock, std::function<bool()> isDisabled)
    : QObject(&control), control_(control), isDisabled_(std::move(isDisabled)) {
    connect(&clock, &PlayerClock::timeChanged, this, &PlayheadDisabledModifier::evaluate);
    connect(&clock, &PlayerClock::isPlayingChanged, this, &PlayheadDisabledModifier::evaluate);
    connect(&clock, &PlayerClock::peekTimeChanged, this, &PlayheadDisabledModifier::evaluate);
    connect(&clock, &PlayerClock::hasVideoChanged, this, &PlayheadDisabledModifier::evaluate);
    evaluate();
}

PlayheadDisabledModifier* PlayheadDisabledModifier::attach(QWidget& control, PlayerClock& clock,
                                                           std::function<bool()> isDisabled) {
    return new PlayheadDisabledModifier(control, clock, std::move(isDisabled));
}

void PlayheadDisabledModifier::evaluate() {
    PerfCounters::countBody("PlayheadDisabledModifier");
    ++evaluations_;
    // Qt keeps a child of a disabled parent disabled whatever is set here.
    control_.setEnabled(!(isDisabled_ && isDisabled_()));
}

// MARK: - Busy marks

BusyMark::BusyMark(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    turn_.setInterval(80);
    connect(&turn_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % 12;
        update();
    });
}

void BusyMark::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    turn_.start();
}

void BusyMark::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    turn_.stop();
}

void BusyMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    const double side = std::min(r.width(), r.height());
    const QPointF c = r.center();
    // Twelve spokes, the newest darkest, turning.
    for (int i = 0; i < 12; ++i) {
        QColor col = palette().color(QPalette::WindowText);
        col.setAlphaF(0.15f + 0.85f * static_cast<float>((i + 12 - step_) % 12) / 11.0f);
        p.setPen(QPen(col, 1.4, Qt::SolidLine, Qt::RoundCap));
        const double a = (i * 30.0) * M_PI / 180.0;
        const QPointF dir(std::sin(a), -std::cos(a));
        p.drawLine(c + dir * side * 0.22, c + dir * side * 0.5);
    }
}

PreviewRebuildSpinner::PreviewRebuildSpinner(PreviewScheduler& status, QWidget* parent) : BusyMark(parent) {
    setObjectName("PreviewRebuildSpinner");
    // Left alone while rebuilding: a widget shown before it has a parent would be a window.
    if (!status.isRebuilding()) hide();
    connect(&status, &PreviewScheduler::isRebuildingChanged, this, [this, &status] {
        PerfCounters::countBody("PreviewRebuildSpinner");
        setVisible(status.isRebuilding());
    });
}

}  // namespace tavlen
