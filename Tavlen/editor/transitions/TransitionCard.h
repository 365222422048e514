#pragma once
// One card of the transition picker grid: a kind shown as a small moving picture between the
// seam's two pictures (still while the pointer is elsewhere, looping while it hovers) and its
// name. A click picks the kind; a drag carries it to a cut of the timeline.

#include "model/timeline/ClipTransition.h"
#include "platform/system/Uuid.h"

#include <QAbstractButton>
#include <QImage>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace tavlen {

class TransitionCard : public QAbstractButton {
    Q_OBJECT
public:
    using Picture = std::shared_ptr<const QImage>;

    TransitionCard(ClipTransition kind, QWidget* parent = nullptr);

    ClipTransition kind() const { return kind_; }
    bool isSelectedCard() const { return selected_; }
    bool isHovering() const { return hovering_; }
    const Picture& tail() const { return tail_; }
    const Picture& head() const { return head_; }
    // Changes only what differs; an equal card is not redrawn.
    void setSelectedCard(bool selected);
    void setPictures(Picture tail, Picture head);
    void setSeamID(std::optional<platform::Uuid> id) { seamID_ = id; }
    const std::optional<platform::Uuid>& seamID() const { return seamID_; }

    // The preview's progress now (the clock's phase while hovering).
    double progress() const;
    // For tests and screenshots: hover as if the pointer were over the card.
    void setHovering(bool hovering);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont titleFont() const;

    ClipTransition kind_;
    bool selected_ = false;
    bool hovering_ = false;
    Picture tail_, head_;
    std::optional<platform::Uuid> seamID_;
    QTimer ticker_;
    QPoint pressPoint_;
};

}  // namespace tavlen
