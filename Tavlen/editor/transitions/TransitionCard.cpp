#include "Tavlen/editor/transitions/TransitionCard.h"

#include "model/project/Localized.h"
#include "model/rules/TransitionPreviewRules.h"
#include "Tavlen/editor/timelineview/TransitionDragPayload.h"
#include "Tavlen/editor/transitions/TransitionMiniPreview.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tavlen {

namespace {

// Seconds between 1970 and 1 January 2001, the clock the cards' phase follows.
constexpr double kReferenceDate = 978307200;

}  // namespace

TransitionCard::TransitionCard(ClipTransition kind, QWidget* parent) : LibraryCard(parent), kind_(kind) {
    setObjectName(QString::fromLatin1(rawValue(kind).data(), static_cast<qsizetype>(rawValue(kind).size())));
    ticker_.setInterval(1000 / 30);  // at most 30 redraws a second, and only while hovered
    connect(&ticker_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void TransitionCard::setPictures(Picture tail, Picture head) {
    if (tail == tail_ && head == head_) return;  // the same picture objects: nothing to redraw
    tail_ = std::move(tail);
    head_ = std::move(head);
    update();
}

double TransitionCard::progress() const {
    const double seconds = QDateTime::currentMSecsSinceEpoch() / 1000.0 - kReferenceDate;
    return TransitionPreviewRules::cardProgress(kind_, isHovering(), seconds);
}

void TransitionCard::hoveringChanged() {
    if (isHovering()) ticker_.start();
    else ticker_.stop();
}

void TransitionCard::paintEvent(QPaintEvent*) {
    PerfCounters::countBody("TransitionCard");
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(0.35);
    const QRectF picture = pictureRect();
    QPainterPath rounded;
    rounded.addRoundedRect(picture, kRadius, kRadius);
    p.save();
    p.setClipPath(rounded);
    TransitionMiniPreview{kind_, progress(), tail_.get(), head_.get()}.paint(p, picture);
    p.restore();
    // The picture fades; the name stays readable in the palette's disabled ink, fainter
    // than an enabled one's yet above text contrast.
    p.setOpacity(1);
    paintFrame(p, picture, QString::fromStdString(localized(displayName(kind_))));
}

void TransitionCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && !isEnabled()) setHovering(false);
    LibraryCard::changeEvent(event);
}

void TransitionCard::mouseMoveEvent(QMouseEvent* event) {
    if (movedIntoDrag(event)) {
        // A drag, not a click: the card lets go of the press and hands the kind to the drag.
        setDown(false);
        TransitionDragPayload::drag(this, kind_);
        return;
    }
    LibraryCard::mouseMoveEvent(event);
}

}  // namespace tavlen
