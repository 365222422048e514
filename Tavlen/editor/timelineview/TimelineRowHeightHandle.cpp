/*
 * Turns a left-button drag on the strip into height changes for the row named by setRow(). The
 * press records the screen position, and each move past the threshold gives the whole translation
 * to RowHeightDrag. Its step goes to the column as the resize base and to the project as the new
 * height. The base is kept in the column and read back on every move until the release clears it.
 */
#include "Tavlen/editor/timelineview/TimelineRowHeightHandle.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/rules/RowHeightDrag.h"
#include "Tavlen/editor/timelineview/TimelineHeaderColumn.h"
#include "Tavlen/media/tooltips/InstantHelp.h"

#include <QMouseEvent>

#include <cmath>

namespace tavlen {

TimelineRowHeightHandle::TimelineRowHeightHandle(TimelineHeaderColumn& column, VideoEditProject& project,
                                                 QWidget* parent)
    : QWidget(parent), column_(column), project_(project) {
    setCursor(Qt::SizeVerCursor);
    instantHelp(this, std::string("Drag up or down to resize this track"));
}

void TimelineRowHeightHandle::setRow(TrackRowKind kind, TimelineRowHeightKey key) {
    kind_ = kind;
    key_ = std::move(key);
}

void TimelineRowHeightHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressGlobalY_ = event->globalPosition().y();
    active_ = false;
}

void TimelineRowHeightHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!pressGlobalY_ || !(event->buttons() & Qt::LeftButton)) return;
    // Measured on the screen: the strip itself moves as the row grows under it.
    const double translation = event->globalPosition().y() - *pressGlobalY_;
    // The threshold counts only until it is first passed. After that small translations are
    // applied too, so the user can drag back to the starting height.
    if (!active_ && std::fabs(translation) < RowHeightDrag::minimumDistance) return;
    active_ = true;
    const std::optional<RowHeightDrag::Step> step =
        RowHeightDrag::changed(column_.resizeBase(), key_, kind_, project_.rowHeights(),
                               project_.defaultRowHeights(), translation);
    if (!step) return;
    // The translation is the total since the press, not an increment, so the session is written
    // back to give the next move the same base.
    column_.setResizeBase(step->session);
    project_.setRowHeight(step->wanted, key_.lane, kind_);
}

void TimelineRowHeightHandle::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // A click without a drag never set a base, so the column is left alone.
    if (active_) column_.setResizeBase(std::nullopt);
    pressGlobalY_.reset();
    active_ = false;
}

}  // namespace tavlen
