#pragma once
// A library item dragged over the timeline: the plan for the pointer (snapped start, the lane
// under it or the gap opened after a rest on a seam), the preview and edge scrolling while it
// moves, and the drop, which lands one audio clip as one undoable edit, at once when the
// item's file is cached, else when its download ends. The timeline view's hand-off builds
// one for each event from the view's layout; everything runs on the main thread.
#include "Tavlen/editor/timelineview/TimelineLibraryDrop.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryDropPlan.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryItem.h"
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

class AudioLibraryCache;
class TimelineAutoScroller;
class TimelineScrollGeometry;
class TimelineSeamDwell;
class VideoEditProject;

struct AudioLibraryDropDelegate {
    QPointer<VideoEditProject> project;
    double pps = 0;                     // points per second
    std::vector<TimelineRowSpec> rows;  // in display order
    QPointer<TimelineScrollGeometry> geometry;
    TimelineAutoScroller* autoScroller = nullptr;  // may be none
    QSizeF viewport;                               // only its width is used
    QPointer<TimelineSeamDwell> dwell;             // also keeps the drag's last location
    // The view's open seam, and its drop preview. `setOpenSeam`'s flag asks for the
    // ease-out animation of 0.16 s.
    std::function<std::optional<TimelineSeam>()> openSeam;
    std::function<void(std::optional<TimelineSeam>, bool animated)> setOpenSeam;
    std::function<void(std::optional<AudioLibraryDropPlan>)> setPreview;
    // Where item files come from; none: the shared cache.
    AudioLibraryCache* cache = nullptr;

    // The view's layout, with the preview turned into the band and guides the view draws.
    static AudioLibraryDropDelegate from(const TimelineLibraryDrop::Layout& layout, AudioLibraryCache* cache = nullptr);

    static constexpr double kLineReach = 10.5;  // to a seam line before it is hovered: 2.5 + 8
    static constexpr double kGapReach = 12;     // beyond an open gap before it closes: 8 + 4
    static constexpr double kSnapPoints = 7;
    static constexpr double kGapBandInset = 3;
    static constexpr double kGapBandHeight = 22;
    static constexpr double kEffectGainDB = -8;

    struct SeamHit {
        std::optional<TimelineSeam> kept;     // the open seam the pointer is still near
        std::optional<TimelineSeam> hovered;  // a seam line under the pointer
        friend bool operator==(const SeamHit&, const SeamHit&) = default;
    };
    // Only audio seams count.
    SeamHit seamHit(double y) const;
    // Points on the content; none without a dragged item or without rows.
    std::optional<AudioLibraryDropPlan> plan(const std::optional<TimelineSeam>& kept, QPointF at) const;

    // The drag's events.
    void entered(QPointF at) const { update(at); }
    // Copy while there is a plan, forbidden otherwise.
    Qt::DropAction updated(QPointF at) const;
    void exited() const { reset(true); }
    // Whether a clip is inserted (now or after its download). Empties the dragged item.
    bool performDrop(QPointF at) const;

    std::optional<AudioLibraryDropPlan> update(QPointF at) const;
    // Horizontal edge scrolling; each step plans again at the pointer's new content x.
    void autoscroll(QPointF at) const;
    void openDwelledSeam(const TimelineSeam& seam) const;
    void reset(bool animated) const;
    void commit(const AudioLibraryItem& item, const AudioLibraryDropPlan& plan) const;

    // The gain a dropped item gets: -8 dB for a sound effect, 0 for music.
    static double gainDB(const AudioLibraryItem& item);

private:
    std::vector<TimelineSeams::Row> seamRows() const;
    double scrollOffset() const;
    std::optional<TimelineSeam> currentOpenSeam() const { return openSeam ? openSeam() : std::nullopt; }
    void changeOpenSeam(std::optional<TimelineSeam> seam, bool animated) const {
        if (setOpenSeam) setOpenSeam(std::move(seam), animated);
    }
    void show(std::optional<AudioLibraryDropPlan> plan) const {
        if (setPreview) setPreview(std::move(plan));
    }
};

}  // namespace tavlen
