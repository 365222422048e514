#pragma once
// Where the burn-in style's margins fall on the previewed frame: a thin accent line at each side
// margin and, for a top or bottom position, one at the vertical margin, each with a badge that
// carries the margin's number. Clicks pass through to what lies below.
#include "core/subtitles/BurnInStyle.h"

#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <optional>
#include <string>

namespace tavlen {

class MarginGuideOverlay : public QWidget {
    Q_OBJECT
public:
    // Lines and badge anchors in the box's points, origin at its top-left corner.
    struct Guides {
        QRectF left;                    // 1 pt wide, the box's height
        QRectF right;
        std::optional<QRectF> vertical;  // 1 pt high, the box's width; none for the middle row
        std::string sideText;            // both side badges
        std::string verticalText;
    };
    static Guides guides(const BurnInStyle& style, double scale, QSizeF boxSize);

    explicit MarginGuideOverlay(QWidget* parent = nullptr);
    void setGuides(const BurnInStyle& style, double scale);
    // Lays the overlay over the box (in the parent's coordinates). The widget reaches `reach`
    // points past every side of it, so a guide on the box's edge and its badge beyond it are
    // drawn, not cut off at the box.
    void setBox(const QRect& box);
    QRect box() const { return box_; }

    static constexpr int reach = 40;

    static constexpr double lineOpacity = 0.9;
    static constexpr double badgeOpacity = 0.85;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BurnInStyle style_ = BurnInStyle::defaultStyle();
    double scale_ = 1;
    QRect box_;
};

}  // namespace tavlen
