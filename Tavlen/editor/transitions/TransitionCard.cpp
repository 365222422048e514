#include "Tavlen/editor/transitions/TransitionCard.h"

#include "model/project/Localized.h"
#include "model/rules/TransitionPreviewRules.h"
#include "Tavlen/editor/timelineview/TransitionDragPayload.h"
#include "Tavlen/editor/transitions/TransitionMiniPreview.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QApplication>
#include <QDateTime>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tavlen {

namespace {

constexpr double kSpacing = 3;
constexpr double kRadius = 6;
// Seconds between 1970 and 1 January 2001, the clock the cards' phase follows.
constexpr double kReferenceDate = 978307200;

}  // namespace

TransitionCard::TransitionCard(ClipTransition kind, QWidget* parent) : QAbstractButton(parent), kind_(kind) {
    setObjectName(QString::fromLatin1(rawValue(kind).data(), static_cast<qsizetype>(rawValue(kind).size())));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    ticker_.setInterval(1000 / 30);  // at most 30 redraws a second, and only while hovered
    connect(&ticker_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(&AppThemeStore::shared(), &AppThemeStore::themeChanged, this, qOverload<>(&QWidget::update));
}

void TransitionCard::setSelectedCard(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

void TransitionCard::setPictures(Picture tail, Picture head) {
    if (tail == tail_ && head == head_) return;  // the same picture objects: nothing to redraw
    tail_ = std::move(tail);
    head_ = std::move(head);
    update();
}

double TransitionCard::progress() const {
    const double seconds = QDateTime::currentMSecsSinceEpoch() / 1000.0 - kReferenceDate;
    return TransitionPreviewRules::cardProgress(kind_, hovering_, seconds);
}

void TransitionCard::setHovering(bool hovering) {
    if (hovering_ == hovering) return;
    hovering_ = hovering;
    if (hovering) ticker_.start();
    else ticker_.stop();
    update();
}

QFont TransitionCard::titleFont() const {
    QFont f = font();
    f.setPointSizeF(std::max(f.pointSizeF() - 2, 7.0));
    return f;
}

int TransitionCard::heightForWidth(int width) const {
    const double picture = width * 9.0 / 16.0;
    return static_cast<int>(std::ceil(picture + kSpacing + QFontMetricsF(titleFont()).height()));
}

QSize TransitionCard::sizeHint() const { return {96, heightForWidth(96)}; }
QSize TransitionCard::minimumSizeHint() const { return {76, heightForWidth(76)}; }

void TransitionCard::paintEvent(QPaintEvent*) {
    PerfCounters::countBody("TransitionCard");
    const AppTheme theme = AppThemeStore::shared().theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(0.35);
    const QRectF picture(0, 0, width(), width() * 9.0 / 16.0);
    QPainterPath rounded;
    rounded.addRoundedRect(picture, kRadius, kRadius);
    p.save();
    p.setClipPath(rounded);
    TransitionMiniPreview{kind_, progress(), tail_.get(), head_.get()}.paint(p, picture);
    p.restore();
    const QColor accent = AppThemes::accentColor(theme);
    QColor primary = palette().color(QPalette::WindowText);
    const double border = selected_ ? 2 : 1;
    QColor edge = primary;
    edge.setAlphaF(0.15f);
    p.setPen(QPen(selected_ ? accent : edge, border));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(picture.adjusted(border / 2, border / 2, -border / 2, -border / 2), kRadius - border / 2,
                      kRadius - border / 2);
    p.setFont(titleFont());
    p.setPen(selected_ ? accent : primary);
    const QRectF title(0, picture.bottom() + kSpacing, width(), height() - picture.bottom() - kSpacing);
    const QString name = QString::fromStdString(localized(displayName(kind_)));
    p.drawText(title, Qt::AlignHCenter | Qt::AlignTop,
               QFontMetricsF(titleFont()).elidedText(name, Qt::ElideRight, title.width()));
}

void TransitionCard::enterEvent(QEnterEvent* event) {
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void TransitionCard::leaveEvent(QEvent* event) {
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void TransitionCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && !isEnabled()) setHovering(false);
    QAbstractButton::changeEvent(event);
}

void TransitionCard::mousePressEvent(QMouseEvent* event) {
    pressPoint_ = event->position().toPoint();
    QAbstractButton::mousePressEvent(event);
}

void TransitionCard::mouseMoveEvent(QMouseEvent* event) {
    if ((event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - pressPoint_).manhattanLength() >= QApplication::startDragDistance()) {
        // A drag, not a click: the card lets go of the press and hands the kind to the drag.
        setDown(false);
        TransitionDragPayload::drag(this, kind_);
        return;
    }
    QAbstractButton::mouseMoveEvent(event);
}

}  // namespace tavlen
