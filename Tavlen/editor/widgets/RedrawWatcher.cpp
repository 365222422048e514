/*
 * Hands a watched widget to the redraw callback on the listed events, and never consumes the
 * event.
 */
#include "Tavlen/editor/widgets/RedrawWatcher.h"

#include <QWidget>

#include <algorithm>

namespace tavlen {

bool RedrawWatcher::eventFilter(QObject* watched, QEvent* event) {
    if (watched->isWidgetType() && std::find(events_.begin(), events_.end(), event->type()) != events_.end())
        redraw_(static_cast<QWidget*>(watched));
    return false;
}

}  // namespace tavlen
