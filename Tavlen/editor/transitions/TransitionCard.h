#pragma once
// One card of the transition picker grid: a kind shown as a small moving picture between the
// seam's two pictures (still while the pointer is elsewhere, looping while it hovers) and its
// name. A click picks the kind; a drag carries it to a cut of the timeline. A card whose kind
// cannot be picked for the seam is dimmed and ignores clicks, yet still plays under the pointer
// and can still be dragged: the cut it is dropped on decides for itself.

#include "model/timeline/ClipTransition.h"
#include "platform/system/Uuid.h"
#include "Tavlen/editor/widgets/LibraryCard.h"

#include <QImage>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace tavlen {

class TransitionCard : public LibraryCard {
    Q_OBJECT
public:
    using Picture = std::shared_ptr<const QImage>;

    TransitionCard(ClipTransition kind, QWidget* parent = nullptr);

    ClipTransition kind() const { return kind_; }
    const Picture& tail() const { return tail_; }
    const Picture& head() const { return head_; }
    // Changes only what differs; an equal card is not redrawn.
    void setPictures(Picture tail, Picture head);
    void setSeamID(std::optional<platform::Uuid> id) { seamID_ = id; }
    const std::optional<platform::Uuid>& seamID() const { return seamID_; }

    // Whether a click picks the kind; an unpickable card's picture and border are drawn at 0.35
    // opacity, its name in the faint ink of a control that is off.
    bool isPickable() const { return pickable_; }
    void setPickable(bool pickable);

    // The preview's progress now (the clock's phase while hovering).
    double progress() const;

protected:
    void hoveringChanged() override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void paintPicture(QPainter& p, const QRectF& picture);
    QString title() const;

    ClipTransition kind_;
    Picture tail_, head_;
    std::optional<platform::Uuid> seamID_;
    bool pickable_ = true;
    QTimer ticker_;
};

}  // namespace tavlen
