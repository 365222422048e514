#include "Tavlen/editor/timelineview/TimelineDropRouter.h"

#include "Tavlen/editor/timelineview/TransitionDragPayload.h"
#include "Tavlen/editor/timelineview/TransitionDropDelegate.h"

#include <QMimeData>

namespace tavlen {

TimelineDropRouter::DropKind TimelineDropRouter::dropKind(const QMimeData& data) {
    if (data.hasFormat(FilterDrag::contentType)) return DropKind::filter;
    if (data.hasFormat(audioLibraryItemType)) return DropKind::audio;
    if (data.hasFormat(TransitionDropDelegate::kMimeType)) return DropKind::transition;
    if (data.hasUrls()) return DropKind::files;
    return DropKind::none;
}

bool TimelineDropRouter::isDragActive(DropKind kind) const {
    switch (kind) {
    case DropKind::filter: return FilterDrag::currentPreset().has_value();
    // The library's own slot says whether one of its items is being dragged.
    case DropKind::audio: return library && library->isDragActive();
    // Only while a card's kind is recorded (from its drag until a performed drop); the type
    // alone lands nothing.
    case DropKind::transition: return TransitionDragPayload::current.has_value();
    case DropKind::files: return MediaFileDropDelegate::isFileDragInProgress();
    case DropKind::none: return false;
    }
    return false;
}

void TimelineDropRouter::dropExited(DropKind kind) {
    switch (kind) {
    case DropKind::files: files.exited(); break;
    case DropKind::filter: filter.exited(); break;
    case DropKind::transition: transition.exited(); break;
    case DropKind::audio:
        if (library) library->exited(libraryLayout);
        break;
    case DropKind::none: break;
    }
}

Qt::DropAction TimelineDropRouter::dropEntered(const QMimeData& data, QPointF content) {
    const DropKind kind = dropKind(data);
    switch (kind) {
    case DropKind::files:
        // Links that name no local file (a web page's, say) are not files to import.
        if (!MediaFileDropDelegate::validate(data)) return Qt::IgnoreAction;
        files.entered(data, content);
        return Qt::CopyAction;
    case DropKind::filter:
        if (content.x() <= contentWidth) filter.entered(content);
        return Qt::CopyAction;
    case DropKind::transition:
        // Taken even without a recorded kind: refused here, the drag's URLs would reach the
        // editor behind the timeline and be imported as files.
        transition.setMainRow(mainRow);
        if (overMainRow(content)) transition.entered(data, content);
        return Qt::CopyAction;
    case DropKind::audio:
        // Refused outright without a library, or while none of its items is being dragged.
        if (!isDragActive(kind)) return Qt::IgnoreAction;
        library->entered(libraryLayout, content);
        return Qt::CopyAction;
    case DropKind::none: return Qt::IgnoreAction;
    }
    return Qt::IgnoreAction;
}

Qt::DropAction TimelineDropRouter::dropUpdated(const QMimeData& data, QPointF content) {
    const DropKind kind = dropKind(data);
    if (kind == DropKind::none || !isDragActive(kind)) return Qt::IgnoreAction;
    switch (kind) {
    case DropKind::files: return files.updated(content);
    case DropKind::filter:
        if (content.x() <= contentWidth) return filter.updated(content);
        filter.exited();
        return Qt::IgnoreAction;
    case DropKind::transition:
        transition.setMainRow(mainRow);
        if (overMainRow(content)) return transition.updated(data, content);
        transition.exited();
        return Qt::IgnoreAction;
    case DropKind::audio: return library->updated(libraryLayout, content);
    case DropKind::none: break;
    }
    return Qt::IgnoreAction;
}

bool TimelineDropRouter::performDrop(const QMimeData& data, QPointF content) {
    switch (dropKind(data)) {
    case DropKind::files: return files.performDrop(data, content);
    case DropKind::filter:
        if (content.x() <= contentWidth) return filter.performDrop(content);
        filter.exited();
        return false;
    case DropKind::transition:
        transition.setMainRow(mainRow);
        if (overMainRow(content)) return transition.performDrop(data, content);
        transition.exited();
        return false;
    // Performed even after the item's slot was emptied: the library's drop clears its state.
    case DropKind::audio: return library && library->performDrop(libraryLayout, content);
    case DropKind::none: return false;
    }
    return false;
}

}  // namespace tavlen
