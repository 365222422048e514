#pragma once
// The timeline's side of dragging audio-library items onto it: the library lives in a higher
// area, so the view hands such drags, with its layout of this moment and its drop state, to
// this interface (ProjectServices::libraryDrop) and draws the band and guides it is told to.

#include "model/rules/TimelineRowSpec.h"
#include "model/rules/TimelineSeams.h"

#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <Qt>

#include <functional>
#include <optional>
#include <vector>

namespace tavlen {

class TimelineAutoScroller;
class TimelineScrollGeometry;
class TimelineSeamDwell;
class VideoEditProject;

class TimelineLibraryDrop {
public:
    // What the view draws: a placeholder over start...start + duration on the band
    // rowY...rowY + rowHeight (content points), and a guide line at each time.
    struct Preview {
        double start = 0;
        double duration = 0;
        double rowY = 0;
        double rowHeight = 0;
        std::vector<double> guides;
        friend bool operator==(const Preview&, const Preview&) = default;
    };

    // The view's layout and the state it lends the drop. `setOpenSeam`'s flag asks for the
    // seam animation (ease-out, 0.16 s).
    struct Layout {
        QPointer<VideoEditProject> project;
        double pps = 0;                     // points per second
        std::vector<TimelineRowSpec> rows;  // in display order
        QPointer<TimelineScrollGeometry> geometry;
        TimelineAutoScroller* autoScroller = nullptr;  // may be none
        QSizeF viewport;
        QPointer<TimelineSeamDwell> dwell;
        std::function<std::optional<TimelineSeam>()> openSeam;
        std::function<void(std::optional<TimelineSeam>, bool animated)> setOpenSeam;
        std::function<void(std::optional<Preview>)> setPreview;
    };

    virtual ~TimelineLibraryDrop() = default;

    // Whether an item of the library is being dragged now (only then does the timeline
    // propose anything for such a drag).
    virtual bool isDragActive() const = 0;
    // Points are on the content.
    virtual void entered(const Layout& layout, QPointF at) = 0;
    virtual Qt::DropAction updated(const Layout& layout, QPointF at) = 0;
    virtual void exited(const Layout& layout) = 0;
    // Whether a clip is (or, after its download, will be) inserted.
    virtual bool performDrop(const Layout& layout, QPointF at) = 0;
};

}  // namespace tavlen
