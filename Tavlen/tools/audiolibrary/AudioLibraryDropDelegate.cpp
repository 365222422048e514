/*
 * Turns a library item dragged over the timeline into a live preview and, on release, into a clip.
 * Each move goes through updated() and update(): seamHit() finds the seam under the pointer,
 * plan() works out the start and the destination, and the result is shown. Resting on an audio
 * seam opens it, after which the plan inserts a new lane there. performDrop() plans once more and
 * hands over to commit(), which lands a local file at once or fetches it first. The item itself
 * comes from AudioLibraryDrag::current().
 */
#include "Tavlen/tools/audiolibrary/AudioLibraryDropDelegate.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/timelineview/TimelineAutoScroller.h"
#include "Tavlen/editor/timelineview/TimelineScrollGeometry.h"
#include "Tavlen/editor/timelineview/TimelineSeamDwell.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryCache.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryDrag.h"
#include "model/project/Localized.h"
#include "model/rules/TimelineSnap.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <utility>

namespace tavlen {

AudioLibraryDropDelegate AudioLibraryDropDelegate::from(const TimelineLibraryDrop::Layout& layout,
                                                        AudioLibraryCache* cache) {
    AudioLibraryDropDelegate d;
    d.project = layout.project;
    d.pps = layout.pps;
    d.rows = layout.rows;
    d.geometry = layout.geometry;
    d.autoScroller = layout.autoScroller;
    d.viewport = layout.viewport;
    d.dwell = layout.dwell;
    d.openSeam = layout.openSeam;
    d.setOpenSeam = layout.setOpenSeam;
    // The preview gets only what it draws; the lane and insertion index stay behind in the plan.
    // Without a layout callback setPreview stays unset.
    if (auto show = layout.setPreview)
        d.setPreview = [show](std::optional<AudioLibraryDropPlan> plan) {
            if (!plan) return show(std::nullopt);
            show(TimelineLibraryDrop::Preview{plan->start, plan->duration, plan->rowY, plan->rowHeight,
                                              std::move(plan->guides)});
        };
    // May be null; commit() then uses the shared cache.
    d.cache = cache;
    return d;
}

double AudioLibraryDropDelegate::gainDB(const AudioLibraryItem& item) {
    return item.kind == AudioLibraryItem::Kind::sfx ? kEffectGainDB : 0;
}

std::vector<TimelineSeams::Row> AudioLibraryDropDelegate::seamRows() const {
    std::vector<TimelineSeams::Row> out;
    out.reserve(rows.size());
    for (const TimelineRowSpec& r : rows) out.push_back(r.seamRow());
    return out;
}

double AudioLibraryDropDelegate::scrollOffset() const { return geometry ? geometry->offset().x() : 0; }

// At most one field is set: `kept` when the pointer is still in the gap that is open, `hovered`
// when it is on the line of an audio seam that could open. The open gap is asked first, so that a
// seam line within its reach can't take the pointer away from it.
AudioLibraryDropDelegate::SeamHit AudioLibraryDropDelegate::seamHit(double y) const {
    const std::vector<TimelineSeams::Row> seams = seamRows();
    const std::vector<TimelineSeams::Spot> spots = TimelineSeams::spots(seams, true);
    if (const std::optional<TimelineSeam> open = currentOpenSeam()) {
        // An open seam that the rows no longer offer is ignored, and update() then closes it.
        const bool listed = std::any_of(spots.begin(), spots.end(),
                                        [&](const TimelineSeams::Spot& s) { return s.seam == *open; });
        if (listed)
            if (const std::optional<TimelineSeams::Span> gap = TimelineSeams::insertionBand(*open, seams);
                gap && gap->minY - kGapReach <= y && y <= gap->maxY + kGapReach)
                return {open, std::nullopt};
    }
    for (const TimelineSeams::Spot& s : spots)
        if (s.seam.kind == TimelineSeam::Kind::audio && s.line - kLineReach <= y && y <= s.line + kLineReach)
            return {std::nullopt, s.seam};
    return {};
}

// Gives nothing when no item is being dragged or there are no rows. Otherwise the plan names an
// insertion index, an existing lane or neither, and in the last case the landing code picks the
// place.
std::optional<AudioLibraryDropPlan> AudioLibraryDropDelegate::plan(const std::optional<TimelineSeam>& kept,
                                                                   QPointF at) const {
    const std::optional<AudioLibraryItem>& item = AudioLibraryDrag::current();
    if (!item) return std::nullopt;
    const double duration = item->duration;
    double t = pps > 0 ? at.x() / pps : 0;
    if (!(t > 0)) t = 0;  // also for a NaN
    const std::vector<double> candidates = project ? project->snapTimes({}) : std::vector<double>{};
    if (!candidates.empty()) {
        // Strictly nearer only: the start edge wins a tie with the end edge, an earlier
        // candidate a tie with a later one.
        double bestShift = 0, bestDistance = kSnapPoints / std::max(pps, 1.0);
        for (double c : candidates) {
            if (std::abs(c - t) < bestDistance) {
                bestShift = c - t;
                bestDistance = std::abs(c - t);
            }
            if (std::abs(c - (t + duration)) < bestDistance) {
                bestShift = c - (t + duration);
                bestDistance = std::abs(c - (t + duration));
            }
        }
        // Snapping the end can push the start below zero: at 0 s with a length of 5 and a
        // candidate at 4.9, the shift is -0.1 and the start is held at 0.
        t = std::max(0.0, t + bestShift);
    }
    AudioLibraryDropPlan out;
    out.start = t;
    out.duration = duration;
    // Taken from the final start, so the guides match where the clip will lie and not where the
    // pointer is.
    out.guides = TimelineSnap::alignmentGuides(candidates, t, duration, pps);
    // An open audio gap goes before any lane under the pointer. If the gap has no band in these
    // rows, the lane search below decides.
    if (kept && kept->kind == TimelineSeam::Kind::audio)
        if (const std::optional<TimelineSeams::Span> gap = TimelineSeams::insertionBand(*kept, seamRows())) {
            out.insertAt = kept->index;
            out.rowY = gap->minY + kGapBandInset;
            out.rowHeight = kGapBandHeight;
            return out;
        }
    const std::vector<TimelineRowLayout> layouts = TimelineRowLayout::resolve(rows);
    if (layouts.empty()) return std::nullopt;
    auto isAudio = [](const TimelineRowLayout& l) { return l.spec.slot && l.spec.slot->kind == TrackSlot::Kind::audio; };
    // Both edges count, so on a shared edge the upper entry in the list wins.
    const auto hit = std::find_if(layouts.begin(), layouts.end(),
                                  [&](const TimelineRowLayout& l) { return l.minY <= at.y() && at.y() <= l.maxY; });
    const TimelineRowLayout* band = nullptr;
    if (hit != layouts.end() && isAudio(*hit)) {
        out.laneIndex = hit->spec.slot->index;
        band = &*hit;
    } else {
        // Off the audio lanes laneIndex stays empty, and the preview is merely drawn on the last
        // audio row, or on the last row of all when there is no audio row.
        const auto lastAudio = std::find_if(layouts.rbegin(), layouts.rend(), isAudio);
        band = lastAudio != layouts.rend() ? &*lastAudio : &layouts.back();
    }
    out.rowY = band->minY;
    out.rowHeight = band->maxY - band->minY;
    return out;
}

std::optional<AudioLibraryDropPlan> AudioLibraryDropDelegate::update(QPointF at) const {
    // Kept for openDwelledSeam(), which runs from a timer-like callback and gets no pointer
    // position.
    if (dwell) dwell->lastLocation = at;
    const SeamHit hit = seamHit(at.y());
    if (!hit.kept && currentOpenSeam()) changeOpenSeam(std::nullopt, true);
    std::optional<AudioLibraryDropPlan> p = plan(hit.kept, at);
    show(p);
    if (dwell) {
        // The callback can run after this call has returned, so it holds a copy of the delegate
        // and not `this`.
        const AudioLibraryDropDelegate self = *this;
        dwell->hover(hit.hovered, [self](TimelineSeam seam) { self.openDwelledSeam(seam); });
    }
    return p;
}

Qt::DropAction AudioLibraryDropDelegate::updated(QPointF at) const {
    const std::optional<AudioLibraryDropPlan> p = update(at);
    autoscroll(at);
    return p ? Qt::CopyAction : Qt::IgnoreAction;
}

void AudioLibraryDropDelegate::autoscroll(QPointF at) const {
    if (!autoScroller) return;
    // Horizontal only: the zero height keeps the rows still while the time scrolls by.
    const double viewportX = at.x() - scrollOffset();
    const double y = at.y();
    const AudioLibraryDropDelegate self = *this;
    autoScroller->update(QPointF(viewportX, 0), QSizeF(viewport.width(), 0), [self, viewportX, y] {
        // The pointer rests while the content moves under it, so its place in the viewport is
        // fixed and its place in the content is worked out at each step: 300 in the viewport is
        // 1300 at an offset of 1000 and 1340 after 40 more.
        const double x = viewportX + self.scrollOffset();
        self.show(self.plan(self.seamHit(y).kept, QPointF(x, y)));
    });
}

void AudioLibraryDropDelegate::openDwelledSeam(const TimelineSeam& seam) const {
    // The drag may have ended while the pointer rested.
    if (!AudioLibraryDrag::current()) return;
    changeOpenSeam(seam, true);
    // The seam is passed as the kept one outright, so the preview moves into the gap without
    // waiting for another pointer move.
    if (dwell && dwell->lastLocation) show(plan(seam, *dwell->lastLocation));
}

bool AudioLibraryDropDelegate::performDrop(QPointF at) const {
    const SeamHit hit = seamHit(at.y());
    // Planned afresh for the release point, not taken from the last preview shown.
    const std::optional<AudioLibraryDropPlan> p = plan(hit.kept, at);
    // A copy, because the slot is emptied below. True is returned once the drop is accepted, even
    // if the file must still be downloaded.
    const std::optional<AudioLibraryItem> item = AudioLibraryDrag::current();
    const bool taken = item && p;
    if (taken) commit(*item, *p);
    AudioLibraryDrag::current().reset();
    reset(false);
    return taken;
}

// Leaves AudioLibraryDrag::current() alone; only performDrop() empties it. Cancelling the dwell
// keeps a pending seam from opening afterwards.
void AudioLibraryDropDelegate::reset(bool animated) const {
    show(std::nullopt);
    if (autoScroller) autoScroller->stop();
    if (dwell) dwell->cancel();
    if (currentOpenSeam()) changeOpenSeam(std::nullopt, animated);
}

void AudioLibraryDropDelegate::commit(const AudioLibraryItem& item, const AudioLibraryDropPlan& plan) const {
    if (!project) return;
    AudioLibraryCache& files = cache ? *cache : AudioLibraryCache::shared();
    // Gain and folder are settled now and captured by value with the item's key and length, since
    // `land` may run long after the drop has returned.
    const double gain = gainDB(item);
    const std::filesystem::path folder = files.folder();
    // Only a file of the library's own folder lands: a path pointing elsewhere is refused as
    // the panel refuses it.
    auto land = [id = item.key(), duration = item.duration, plan, gain, folder](VideoEditProject& into,
                                                                             const std::filesystem::path& file) {
        if (!AudioLibraryCache::liesInFolder(file, folder)) {
            into.setNotice(localized("The downloaded file is not in the audio library's folder."));
            return;
        }
        into.mutate(
            [&](TimelineState& s) {
                AudioLibraryDrag::addClip(s, file, id, duration, plan.start, gain, plan.laneIndex, plan.insertAt);
            },
            true);
    };
    // A file already in the cache lands before this call returns, with no task to track.
    if (const std::optional<std::filesystem::path> file = files.localFile(AudioLibraryCacheItem::of(item))) {
        land(*project, *file);
        return;
    }
    // The download's answer lands only in the document that was open at the drop, and a
    // new document cancels the wait.
    const std::uint64_t generation = project->documentGeneration();
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    project->trackImportTask(cancelled);
    // The project may be destroyed during the download, so the callback holds a pointer that turns
    // null instead of keeping it alive.
    QPointer<VideoEditProject> weak = project;
    // Checked as every other caller has it checked: the manifest's size, duration and digest.
    files.fetch(AudioLibraryCacheItem::of(item), [weak, generation, cancelled, land](const AudioLibraryCache::FetchResult& result) {
        // Marked done either way, so that the project forgets the task.
        if (cancelled->exchange(true) || !weak || weak->documentGeneration() != generation) return;
        if (const auto* file = std::get_if<std::filesystem::path>(&result))
            land(*weak, *file);
        else
            weak->setNotice(std::get<AudioLibraryCacheError>(result).description());
    });
}

}  // namespace tavlen
