#pragma once
// The timeline's one drop target for four kinds of drag: looks, audio-library items,
// transitions and files, told apart by the dragged data's types in that order. Each event is
// forwarded to its kind's delegate after two position checks: a look counts only over the
// content's width, a transition only over the main track's row. The view builds one for each
// event from its layout; it keeps no state and makes no edits.

#include "Tavlen/editor/import/MediaFileDropDelegate.h"
#include "Tavlen/editor/timelineview/FilterDropDelegate.h"
#include "Tavlen/editor/timelineview/TimelineLibraryDrop.h"

#include <QPointF>
#include <Qt>

#include <memory>
#include <optional>
#include <utility>

class QMimeData;

namespace tavlen {

class TransitionDropDelegate;

struct TimelineDropRouter {
    enum class DropKind { filter, audio, transition, files, none };
    static constexpr const char* audioLibraryItemType = "com.tavlen.audio-library-item";

    MediaFileDropDelegate files;
    FilterDropDelegate filter;
    TransitionDropDelegate& transition;
    // The audio library's drop and the layout handed to it; none: such drags are refused.
    std::shared_ptr<TimelineLibraryDrop> library;
    TimelineLibraryDrop::Layout libraryLayout;
    // The first shown row of the main track, from its top to its bottom (content points).
    std::optional<std::pair<double, double>> mainRow;
    // The right edge of the area looks may be dropped on (content points).
    double contentWidth = 0;

    // By the dragged data's types, in that order of precedence.
    static DropKind dropKind(const QMimeData& data);
    // Whether a drag of that kind that this program started is under way.
    bool isDragActive(DropKind kind) const;

    // Points are on the content. `dropEntered` answers whether the timeline takes this kind of
    // drag at all (so the view accepts the enter), `dropUpdated` the proposal for the point.
    Qt::DropAction dropEntered(const QMimeData& data, QPointF content);
    Qt::DropAction dropUpdated(const QMimeData& data, QPointF content);
    // A leave carries no data: the caller says which kind was over the timeline.
    void dropExited(DropKind kind);
    bool performDrop(const QMimeData& data, QPointF content);

private:
    bool overMainRow(QPointF content) const {
        return mainRow && mainRow->first <= content.y() && content.y() <= mainRow->second;
    }
};

}  // namespace tavlen
