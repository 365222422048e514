#pragma once
// The bridge between a timeline's scroll area and the rest of the editor: the live
// scroll offset, horizontal scrolling on request, window-to-content conversion, and a
// per-project registry so code without the view can find the live geometry.

#include <QAbstractScrollArea>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>

#include <cstdint>
#include <optional>
#include <utility>

class QWidget;

namespace tavlen {

class TimelineScrollGeometry : public QObject {
    Q_OBJECT
public:
    explicit TimelineScrollGeometry(QObject* parent = nullptr);
    ~TimelineScrollGeometry() override;

    // Content offset of the visible area's top-left corner.
    QPointF offset() const { return offset_; }
    void setOffset(QPointF offset);
    QSizeF visibleSize() const;
    QAbstractScrollArea* scrollArea() const { return area_; }

    // Attaching the same area again does nothing; none detaches (the project's registry
    // entry is removed only while it still names this geometry).
    void attach(QAbstractScrollArea* area, const QObject* project);

    // Scrolls horizontally, clamped to the content; the vertical offset is kept.
    void scrollToX(double x, bool animated = false);
    // Scrolls either axis that is given now; the other stays. Moves of 0.01 point or less are
    // not made.
    void applyScroll(std::optional<double> x, std::optional<double> y);
    // applyScroll now, and once more after the layout work queued meanwhile (a new zoom or row
    // height resizes the content only then); a later call supersedes the second application.
    void setScroll(std::optional<double> x, std::optional<double> y);
    std::int64_t anchorGeneration() const { return anchorGeneration_; }
    // The offset a zoom anchors on: the one last asked for while it waits for the content to
    // grow (several wheel notches in one turn), else the offset.
    QPointF anchorOffset() const {
        return QPointF(pendingX_.value_or(offset_.x()), pendingY_.value_or(offset_.y()));
    }
    // Moves by a delta, clamped to the content; true when the view moved by more than 0.01.
    bool scrollBy(double dx, double dy);

    struct Converted {
        QPointF visible;   // within the visible area, y downwards
        QPointF document;  // content coordinates
    };
    // Nothing unless the window is the attached area's window and the point lies within
    // the visible area.
    std::optional<Converted> documentPoint(const QWidget* window, QPointF windowPoint) const;

    // The live geometry of a project's timeline, or null.
    static TimelineScrollGeometry* registered(const QObject* project);

signals:
    void offsetChanged(QPointF offset);

private:
    void readOffset();
    void disconnectArea();

    QPointer<QAbstractScrollArea> area_;
    const QObject* project_ = nullptr;
    QPointF offset_;
    std::int64_t anchorGeneration_ = 0;
    std::optional<double> pendingX_, pendingY_;
    QPointer<QObject> animation_;
    QMetaObject::Connection hConnection_, vConnection_;
};

}  // namespace tavlen
