#include "Tavlen/editor/timelineview/TransitionDropDelegate.h"

#include <QMimeData>

namespace tavlen {

TransitionDropDelegate::TransitionDropDelegate(TimelineViewHost& host, TimelineInteraction& state)
    : host_(host), state_(state) {}

bool TransitionDropDelegate::accepts(const QMimeData& data) { return data.hasFormat(kMimeType); }
void TransitionDropDelegate::entered(const QMimeData&, QPointF) {}
Qt::DropAction TransitionDropDelegate::updated(const QMimeData&, QPointF) { return Qt::IgnoreAction; }
void TransitionDropDelegate::exited() {}
bool TransitionDropDelegate::performDrop(const QMimeData&, QPointF) { return false; }

}  // namespace tavlen
