#include "Tavlen/editor/transitions/TransitionCard.h"

#include "model/project/Localized.h"
#include "model/rules/TransitionPreviewRules.h"
#include "Tavlen/editor/timelineview/TransitionDragPayload.h"
#include "Tavlen/editor/transitions/TransitionMiniPreview.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QDateTime>
#include <QKeyEvent>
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

void TransitionCard::setPickable(bool pickable) {
    if (pickable_ == pickable) return;
    pickable_ = pickable;
    if (!pickable) setDown(false);
    update();
}

QString TransitionCard::title() const { return QString::fromStdString(localized(displayName(kind_))); }

void TransitionCard::paintPicture(QPainter& p, const QRectF& picture) {
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    rounded.addRoundedRect(picture, kRadius, kRadius);
    p.save();
    p.setClipPath(rounded);
    TransitionMiniPreview{kind_, progress(), tail_.get(), head_.get()}.paint(p, picture);
    p.restore();
    paintEdge(p, picture);
}

void TransitionCard::paintEvent(QPaintEvent*) {
    PerfCounters::countBody("TransitionCard");
    QPainter p(this);
    const QRectF picture = pictureRect();
    if (pickable_) {
        paintPicture(p, picture);
        paintTitle(p, picture, title());
        return;
    }
    // Dimmed as one: picture and border are drawn together, then faded together, so the border
    // does not show through the picture. The name is not faded with them: at that opacity its
    // small type reads at under 3:1, and a person could not tell which kind the card offers.
    const qreal ratio = devicePixelRatioF();
    QImage layer((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter card(&layer);
        paintPicture(card, picture);
    }
    p.save();
    p.setOpacity(0.35);
    p.drawImage(QPointF(0, 0), layer);
    p.restore();
    paintTitle(p, picture, title(), true);
}

void TransitionCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && !isEnabled()) setHovering(false);
    LibraryCard::changeEvent(event);
}

void TransitionCard::mouseReleaseEvent(QMouseEvent* event) {
    if (!pickable_ && event->button() == Qt::LeftButton) {
        // No click: the press was only taken so that a drag could start from it.
        setDown(false);
        event->accept();
        return;
    }
    LibraryCard::mouseReleaseEvent(event);
}

void TransitionCard::keyPressEvent(QKeyEvent* event) {
    if (!pickable_ && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Select)) {
        event->ignore();
        return;
    }
    LibraryCard::keyPressEvent(event);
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
