#pragma once
// The region indicator's picture: the screen dimmed a little outside the recorded region, the
// region itself left clear, and a red outline just outside it.
#include "core/recording/ScreenGeometry.h"

#include <QWidget>

namespace tavlen {

class RegionMaskView : public QWidget {
    Q_OBJECT

public:
    static constexpr double dimOpacity = 0.14;
    static constexpr double outlineOpacity = 0.9;

    // `hole`: the recorded region in this view's coordinates.
    RegionMaskView(const ScreenRect& hole, QWidget* parent = nullptr);
    const ScreenRect& hole() const { return hole_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ScreenRect hole_;
};

}  // namespace tavlen
