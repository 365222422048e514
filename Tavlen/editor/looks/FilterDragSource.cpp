/*
 * Packs a look into drag data and runs the drag, with the look put in the shared slot before the
 * drag starts.
 */
#include "Tavlen/editor/looks/FilterDragSource.h"

#include "Tavlen/editor/timelineview/FilterDropDelegate.h"

#include <QDrag>
#include <QMimeData>
#include <QPixmap>
#include <QWidget>

namespace tavlen::FilterDragSource {

QMimeData* mimeData(FilterPreset preset) {
    auto* data = new QMimeData;
    const std::string_view raw = rawValue(preset);
    data->setData(FilterDrag::contentType, QByteArray(raw.data(), static_cast<qsizetype>(raw.size())));
    return data;
}

int drag(QWidget* source, FilterPreset preset) {
    FilterDrag::currentPreset() = preset;
    auto* drag = new QDrag(source);
    drag->setMimeData(mimeData(preset));
    if (source) {
        const QPixmap picture = source->grab();
        drag->setPixmap(picture);
        drag->setHotSpot(QPoint(picture.width() / 2, picture.height() / 2));
    }
    // Does not return until the drag has ended, so the slot, data and picture must all be set
    // before this call.
    return drag->exec(Qt::CopyAction);
}

}  // namespace tavlen::FilterDragSource
