#pragma once
// The frame around the one selected text: four corner handles scale the text, two side
// handles change its box width and a knob on a stem above it rotates it. The box turns drags
// into absolute values measured from the box as it was when the drag began and hands them to
// its owner; it never changes the project itself. Coordinates are canvas points.

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <Qt>

#include <functional>
#include <optional>

class QPainter;

namespace tavlen {

class TextFrameBox {
public:
    enum class Corner { topLeading, topTrailing, bottomLeading, bottomTrailing };

    struct Origin {
        QPointF center;
        QSizeF size;
        double boxWidth = 0;
        double rotationDegrees = 0;
        double pointerAngle = 0;  // radians, from the centre to where the drag started
    };

    struct Handle {
        enum class Kind { corner, side, knob };
        Kind kind = Kind::corner;
        Corner corner = Corner::topLeading;
        int side = 1;  // -1 left, +1 right
        friend bool operator==(const Handle&, const Handle&) = default;
    };

    struct Settings {
        QRectF frame;
        double rotationDegrees = 0;
        QSizeF canvas;
        std::function<void(double)> onScale;
        std::function<void(double)> onResizeWidth;
        std::function<void(double)> onRotate;
        std::function<void()> onEnd;
    };

    static constexpr double kHandleDiameter = 8;
    static constexpr double kKnobDiameter = 10;
    static constexpr double kHitGrowth = 6;
    static constexpr double kStemLength = 22;
    static constexpr double kDragThreshold = 1;
    static constexpr double kMinimumScale = 0.05;
    static constexpr double kRotationStep = 15;

    static Origin makeOrigin(const QRectF& frame, double rotationDegrees, QSizeF canvas, QPointF dragStart);
    // None when the corner lies within 1 point of the centre.
    static std::optional<double> scaleFactor(Corner corner, const Origin& origin, QPointF translation);
    static double resizedWidth(int side, const Origin& origin, QPointF translation, QSizeF canvas);
    // With `snap` (Shift held) the angle goes to the nearest multiple of 15, halves away from zero.
    static double rotation(const Origin& origin, QPointF pointer, bool snap);
    // Centre of a handle in the box's own coordinates (origin at the frame's centre, unrotated).
    static QPointF handleCenter(const Handle& handle, QSizeF size);

    void setSettings(Settings settings) { settings_ = std::move(settings); }
    const Settings& settings() const { return settings_; }

    std::optional<Handle> hitTest(QPointF point) const;
    bool press(QPointF point);
    void move(QPointF point, Qt::KeyboardModifiers modifiers);
    void release();
    bool isTracking() const { return pressed_.has_value(); }
    const std::optional<Origin>& origin() const { return origin_; }

    void paint(QPainter& painter, const QColor& accent) const;

private:
    Settings settings_;
    std::optional<Handle> pressed_;
    QPointF pressPoint_;
    bool dragging_ = false;
    std::optional<Origin> origin_;
};

}  // namespace tavlen
