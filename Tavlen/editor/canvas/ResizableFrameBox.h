#pragma once
// The selection frame with handles of the clip and shape canvases. It knows nothing of clips
// or shapes: its owner gives it the frame, the canvas size, the handles and the callbacks,
// and writes the rectangles it reports into the model. Coordinates are canvas points (origin
// at the picture's top-left corner). A drag computes every new frame from the frame as it
// was when the drag began and the total translation, never from the owner's updated frame.

#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/editor/canvas/FrameHandle.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>
#include <set>

class QPainter;

namespace tavlen {

class ResizableFrameBox {
public:
    struct Settings {
        QRectF rect;
        QSizeF bounds;
        std::set<FrameHandle> handles;
        bool keepAspectOnCorners = true;
        bool movable = true;
        double rotationDegrees = 0;
        std::function<void(QPointF)> onTap;
        std::function<void(bool vertical, bool horizontal)> onCenterGuides;
        std::function<void(QRectF)> onChange;
        std::function<void()> onEnd;
        double handleSize = 9;
        double minSide = 14;
    };

    // What a press on the box takes.
    struct Hit {
        enum class Part { frame, handle };
        Part part = Part::frame;
        FrameHandle handle = FrameHandle::topLeading;
        friend bool operator==(const Hit&, const Hit&) = default;
    };

    static constexpr double kSnapDistance = 6;
    static constexpr double kResizeGuideDistance = 2;
    static constexpr double kMoveThreshold = 2;
    static constexpr double kResizeThreshold = 1;
    static constexpr double kHandleHitMargin = 5;

    // The resize rule for a drag of `handle` by `translation` (already in the frame's own axes).
    static QRectF resizedRect(FrameHandle handle, const QRectF& start, QPointF translation, bool keepAspectOnCorners,
                              double minSide);
    // `start` moved by `translation`, snapped onto the centre of `bounds` on each axis whose
    // centre comes within 6 points; `vertical` and `horizontal` tell which did.
    static QRectF movedRect(const QRectF& start, QPointF translation, QSizeF bounds, bool& vertical, bool& horizontal);
    // Centre of a handle on the unrotated frame.
    static QPointF handleCenter(const QRectF& rect, FrameHandle handle);

    // The owner refreshes the settings whenever its model changes; a running drag keeps its
    // start frame.
    void setSettings(Settings settings) { settings_ = std::move(settings); }
    const Settings& settings() const { return settings_; }

    // The part under `point`: handles above the frame; the frame only when movable.
    std::optional<Hit> hitTest(QPointF point) const;
    // Pointer events in canvas points. `press` answers whether the box took the press.
    bool press(QPointF point);
    void move(QPointF point);
    void release(QPointF point);
    // The drag ends without a further change (the gesture was taken away).
    void cancel();
    bool isTracking() const { return pressed_.has_value(); }
    bool isDragging() const { return dragging_; }
    const std::optional<QRectF>& startRect() const { return startRect_; }

    void paint(QPainter& painter, AppTheme theme) const;

private:
    QPointF anchor() const;
    void changed(QPointF translation);
    void ended();

    Settings settings_;
    std::optional<QRectF> startRect_;
    std::optional<Hit> pressed_;
    QPointF pressPoint_;
    bool dragging_ = false;
};

}  // namespace tavlen
