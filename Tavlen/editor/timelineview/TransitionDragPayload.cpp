#include "Tavlen/editor/timelineview/TransitionDragPayload.h"

#include <QDrag>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace tavlen {

std::optional<ClipTransition> TransitionDragPayload::current;

QMimeData* TransitionDragPayload::mimeData(ClipTransition kind) {
    auto* data = new QMimeData;
    const std::string_view raw = rawValue(kind);
    data->setData(kMimeType, QByteArray(raw.data(), static_cast<qsizetype>(raw.size())));
    return data;
}

bool TransitionDragPayload::holdsTransition(const QMimeData& data) { return data.hasFormat(kMimeType); }

int TransitionDragPayload::drag(QWidget* source, ClipTransition kind) {
    current = kind;
    auto* drag = new QDrag(source);
    drag->setMimeData(mimeData(kind));
    if (source) {
        const QPixmap picture = source->grab();
        drag->setPixmap(picture);
        drag->setHotSpot(QPoint(picture.width() / 2, picture.height() / 2));
    }
    // The kind outlives a drag that nothing took: only a performed drop clears it, and the
    // next card's drag overwrites it.
    return drag->exec(Qt::CopyAction);
}

}  // namespace tavlen
