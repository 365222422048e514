#pragma once
// The region overlay's view: the dimmed screen with the selection the user draws, moves and
// resizes, its handles and size label, and the Record and Cancel buttons. It keeps the selection
// in bottom-left coordinates of its screen (y upward) and flips only where Qt hands it points.
#include "Tavlen/editor/recording/RegionOverlayScreen.h"
#include "Tavlen/editor/recording/RegionSelectionLayout.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace tavlen {

class RegionSelectionView : public QWidget {
    Q_OBJECT

public:
    using Handle = RegionSelectionHandle;
    using Drag = RegionSelectionGesture::Drag;
    using Result = RegionSelectionResult;

    RegionSelectionView(const RegionOverlayScreen& screen, RegionAspectRatio ratio,
                        std::function<void(std::optional<Result>)> onFinish, QWidget* parent = nullptr);

    const RegionOverlayScreen& screenRef() const { return screenRef_; }
    RegionAspectRatio ratio() const { return ratio_; }
    const ScreenRect& selection() const { return selection_; }
    void setSelection(const ScreenRect& selection);
    const std::optional<Drag>& drag() const { return drag_; }
    // The view's own rectangle in its coordinates: (0, 0, screen width, screen height).
    ScreenRect bounds() const;

    QPushButton* recordButton() const { return recordButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    RegionSelectionLayout::SizeLabel sizeLabel() const;

    // Between Qt's widget coordinates (y downward) and the view's (y upward).
    ScreenPoint toView(const QPointF& widgetPoint) const;
    QRectF toWidget(const ScreenRect& viewRect) const;

    void confirmTapped() { confirm(); }
    void cancelTapped();
    // Answers the selection in display-local points, when it is usable and on the display.
    void confirm();
    void retranslate();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void beginGesture(const ScreenPoint& point);
    void layoutButtons();
    void updateCursor(const ScreenPoint& point);
    QPushButton* makeButton(const char* title, bool isDefault);
    void drawHandles(QPainter& painter, const QColor& accent) const;
    void drawSizeLabel(QPainter& painter) const;

    RegionOverlayScreen screenRef_;
    RegionAspectRatio ratio_;
    std::function<void(std::optional<Result>)> onFinish_;
    ScreenRect selection_;
    std::optional<Drag> drag_;
    QPushButton* recordButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    mutable QImage handleImage_;
    mutable QColor handleAccent_;
};

}  // namespace tavlen
