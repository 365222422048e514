/*
 * Turns the pointer's position during a file drag into a preview, an open gap between lanes and,
 * at the drop, an import. Entering starts a numbered session and a probe of the files; each move
 * looks for seams, rebuilds the plan and feeds the dwell and the auto-scroller; leaving or
 * dropping ends the session. Callbacks that run later work on copies of the delegate, so they
 * share the drag's state through the process-wide session and reach the view through the bindings.
 */
#include "Tavlen/editor/import/MediaFileDropDelegate.h"

#include "Tavlen/editor/import/MediaImportRules.h"
#include "Tavlen/editor/timelineview/TimelineAutoScroller.h"
#include "Tavlen/editor/timelineview/TimelineScrollGeometry.h"
#include "Tavlen/editor/timelineview/TimelineSeamDwell.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/import/MediaDropSession.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/media/formatting/MediaFormatters.h"
#include "core/subtitles/SubtitleFormat.h"

#include <QMimeData>

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace fs = std::filesystem;

namespace {

constexpr double kStickyReach = 12;   // beyond an open gap before it closes: 8 + 4
constexpr double kFreshReach = 10.5;  // to a seam line before it is hovered: 2.5 + 8
constexpr double kBandHeight = 22;
constexpr double kBandOutside = 4;    // a band at the first or last track sits this far outside it

// At 50 points per second x = 150 is 3 s; a position left of zero, or a scale of 0, gives 0.
double pointerTime(double x, double pps) {
    const double t = pps > 0 ? x / pps : 0;
    return t > 0 ? t : 0;  // also 0 for a NaN
}

std::optional<TrackDropTarget> targetOf(const TrackSlot& slot) {
    switch (slot.kind) {
    case TrackSlot::Kind::main: return TrackDropTarget::main();
    case TrackSlot::Kind::overlay: return TrackDropTarget::overlay(slot.index);
    case TrackSlot::Kind::audio: return TrackDropTarget::audio(slot.index);
    }
    return std::nullopt;
}

// Targets for a lane yet to be made have no row of their own, so they give none and rowRect
// computes a band instead.
std::optional<TrackSlot> slotOf(const TrackDropTarget& target) {
    switch (target.kind) {
    case TrackDropTarget::Kind::main: return TrackSlot::main();
    case TrackDropTarget::Kind::overlay: return TrackSlot::overlay(static_cast<int>(target.index));
    case TrackDropTarget::Kind::audio: return TrackSlot::audio(static_cast<int>(target.index));
    default: return std::nullopt;
    }
}

}  // namespace

// MARK: - Session

void MediaDropSession::clear() {
    // The drag number is left alone, because a probe answer that arrives late is recognised by
    // comparing it.
    urls.reset();
    imports.clear();
    probing = false;
    hasSubtitleFile = false;
    lastPointer.reset();
}

MediaDropSession& MediaDropSession::shared() {
    static MediaDropSession session;
    return session;
}

bool MediaFileDropDelegate::isFileDragInProgress() { return MediaDropSession::shared().inProgress(); }

// MARK: - Callbacks

bool MediaFileDropDelegate::validate(const QMimeData& drag) { return !readFileURLs(drag).empty(); }

// The session must begin first: beginning it wipes the last pointer position, which the update
// then sets.
void MediaFileDropDelegate::entered(const QMimeData& drag, QPointF at) {
    beginSession(drag);
    update(at.x(), at.y());
}

void MediaFileDropDelegate::beginSession(const QMimeData& drag) {
    MediaDropSession& session = MediaDropSession::shared();
    // The raised number makes answers to earlier drags stale, even when the same files are dragged
    // in again.
    const std::uint64_t number = ++session.number;
    std::vector<fs::path> urls = readFileURLs(drag);
    const bool subtitle = std::any_of(urls.begin(), urls.end(), [](const fs::path& u) {
        return SubtitleFormats::detect(u.filename().string()).has_value();
    });
    session.clear();
    session.urls = urls;
    session.probing = !urls.empty();
    session.hasSubtitleFile = subtitle;
    if (urls.empty() || !project) return;
    // The probe's answer is used only while this very drag is still over the timeline.
    const MediaFileDropDelegate self = *this;
    // The callback holds a copy because the view may have replaced this delegate by the time the
    // answer comes.
    project->mediaImports(urls, [self, number](std::vector<MediaFileImport> imports) {
        MediaDropSession& s = MediaDropSession::shared();
        if (!s.inProgress() || s.number != number) return;
        s.imports = std::move(imports);
        s.probing = false;
        // With no pointer position yet there is nothing to draw; the next update picks up the
        // stored imports.
        if (!s.lastPointer) return;
        const SeamHit hit = self.seamHit(s.lastPointer->y());
        self.setPreview(self.plan(hit.keepOpen, s.lastPointer->x(), s.lastPointer->y()));
    });
}

void MediaFileDropDelegate::update(double x, double y) {
    MediaDropSession::shared().lastPointer = QPointF(x, y);
    const SeamHit hit = seamHit(y);
    // A gap the pointer has left is closed before the plan is built, and the plan is given the
    // seam from this hit, so both agree on whether a gap is open.
    if (!hit.keepOpen && currentOpenSeam()) setOpenSeam(std::nullopt, true);
    setPreview(plan(hit.keepOpen, x, y));
    if (dwell) {
        MediaFileDropDelegate self = *this;
        // This runs on moves without a hovered seam too, passing none, so the dwell learns that
        // the pointer has left a seam.
        dwell->hover(hit.hovered, [self](TimelineSeam seam) mutable { self.openSeamAfterDwell(seam); });
    }
    if (autoScroller) {
        // Horizontal only: the rows stay where they are while the time scrolls by.
        const double viewportX = x - visibleLeft();
        MediaFileDropDelegate self = *this;
        // The pointer rests at a fixed place in the viewport while the content moves below it, so
        // each step adds the current scroll offset again: document x 900 at offset 600 is viewport
        // x 300, and at offset 650 it becomes document x 950.
        autoScroller->update(QPointF(viewportX, 0), QSizeF(viewport.width(), 0), [self, viewportX, y] {
            const double docX = viewportX + self.visibleLeft();
            MediaDropSession::shared().lastPointer = QPointF(docX, y);
            self.setPreview(self.plan(self.seamHit(y).keepOpen, docX, y));
        });
    }
}

// While the probe is running the answer is copy, since a drag counts as unusable only after
// probing; the answer can therefore change during one drag.
Qt::DropAction MediaFileDropDelegate::dropProposal(QPointF at) {
    update(at.x(), at.y());
    return MediaDropSession::shared().isUnusable() ? Qt::IgnoreAction : Qt::CopyAction;
}

// Clearing the session also disarms callbacks still on their way, as the probe's answer and the
// dwell both check that a drag is in progress. The scroller must be stopped, or its steps would go
// on writing the pointer and showing previews.
void MediaFileDropDelegate::endSession(bool exited) {
    setPreview(std::nullopt);
    if (autoScroller) autoScroller->stop();
    MediaDropSession::shared().clear();
    if (dwell) dwell->cancel();
    // The gap closes with the animation when the drag leaves and without it after a drop.
    if (currentOpenSeam()) setOpenSeam(std::nullopt, exited);
}

bool MediaFileDropDelegate::performDrop(const QMimeData& drop, QPointF at) {
    // Time and target are worked out before endSession, which closes the gap that decides whether
    // the drop makes a new lane.
    const double time = pointerTime(at.x(), pps);
    const std::optional<TrackDropTarget> target = dropTarget(seamHit(at.y()).keepOpen, at.y());
    bool taken = false;
    if (project) {
        const MediaDropSession& session = MediaDropSession::shared();
        std::vector<fs::path> urls = readFileURLs(drop);
        // Another program's drag hands its files over only while that program runs, and a
        // drag source may quit as soon as it has sent the drop (QDrag::exec returns then):
        // the files read when this drag entered stand in.
        if (urls.empty() && session.urls) urls = *session.urls;
        if (!urls.empty()) {
            // The files land after the drop event, only in the document that was open at the drop.
            const std::uint64_t generation = project->documentGeneration();
            // The guarded pointer turns null if the project is destroyed before the posted import
            // runs.
            QPointer<VideoEditProject> p = project;
            MainThread::post([p, urls = std::move(urls), time, target, generation] {
                if (!p || p->documentGeneration() != generation) return;
                p->importDroppedFiles(urls, time, target, generation);
            });
            // True means that an import was queued, not that it has succeeded.
            taken = true;
        }
    }
    endSession(false);
    return taken;
}

// MARK: - Geometry

std::vector<TimelineSeams::Row> MediaFileDropDelegate::seamRows() const {
    std::vector<TimelineSeams::Row> out;
    out.reserve(rows.size());
    for (const TimelineRowSpec& r : rows) out.push_back(r.seamRow());
    return out;
}

double MediaFileDropDelegate::visibleLeft() const { return geometry ? geometry->offset().x() : 0; }

// At most one of the two results is set: a gap to keep open, or a seam newly hovered. Movies and
// pictures make video seams eligible and sound files audio seams, so a mixed drag can use both;
// before the files are known both kinds count.
MediaFileDropDelegate::SeamHit MediaFileDropDelegate::seamHit(double y) const {
    const MediaDropSession& session = MediaDropSession::shared();
    bool overlay = true, audio = true;
    if (session.urls && !session.urls->empty()) {
        overlay = std::any_of(session.urls->begin(), session.urls->end(), [](const fs::path& u) {
            return MediaFileTypes::isMovie(u) || MediaImportRules::isImageExtension(u);
        });
        audio = std::any_of(session.urls->begin(), session.urls->end(),
                            [](const fs::path& u) { return MediaImportRules::isAudioExtension(u); });
    }
    const std::vector<TimelineSeams::Row> seams = seamRows();
    std::vector<TimelineSeams::Spot> spots;
    for (bool isAudio : {false, true}) {
        if (isAudio ? !audio : !overlay) continue;
        const std::vector<TimelineSeams::Spot> more = TimelineSeams::spots(seams, isAudio);
        spots.insert(spots.end(), more.begin(), more.end());
    }
    // The open gap is tested before any seam line and has the wider reach, so it does not flicker
    // at its edge: a band from 100 to 128 holds for y from 88 to 140. It is kept only while its
    // seam is still among the eligible spots.
    if (const std::optional<TimelineSeam> open = currentOpenSeam()) {
        const bool listed = std::any_of(spots.begin(), spots.end(),
                                        [&](const TimelineSeams::Spot& s) { return s.seam == *open; });
        if (listed)
            if (const std::optional<TimelineSeams::Span> band = TimelineSeams::insertionBand(*open, seams);
                band && band->minY - kStickyReach <= y && y <= band->maxY + kStickyReach)
                return {open, std::nullopt};
    }
    // Video seams come first in the list, and the first line within reach wins.
    for (const TimelineSeams::Spot& s : spots)
        if (std::abs(s.line - y) <= kFreshReach) return {std::nullopt, s.seam};
    return {};
}

std::optional<TrackDropTarget> MediaFileDropDelegate::dropTarget(const std::optional<TimelineSeam>& openSeam,
                                                                 double y) const {
    // An open gap takes precedence over the rows, and its index says where the new lane is
    // inserted.
    if (openSeam)
        return openSeam->kind == TimelineSeam::Kind::overlay ? TrackDropTarget::insertOverlay(openSeam->index)
                                                             : TrackDropTarget::insertAudio(openSeam->index);
    for (const TimelineRowLayout& r : TimelineRowLayout::resolve(rows))
        if (r.minY <= y && y <= r.maxY) {
            // No target is not a refusal: the landing rule then searches the lanes from its first
            // candidate.
            if (r.spec.isHidden || !r.spec.slot) return std::nullopt;
            return targetOf(*r.spec.slot);
        }
    return std::nullopt;
}

// Finds the band in three steps: the open gap for an inserted lane, then the row of an existing
// lane, then a band just outside the rows for a lane that has no row yet.
std::pair<double, double> MediaFileDropDelegate::rowRect(const TrackDropTarget& target,
                                                         const std::optional<TimelineSeam>& openSeam) const {
    const std::vector<TimelineRowLayout> laid = TimelineRowLayout::resolve(rows, openSeam);
    const bool inserting =
        target.kind == TrackDropTarget::Kind::insertOverlay || target.kind == TrackDropTarget::Kind::insertAudio;
    if (inserting && openSeam)
        if (const std::optional<TimelineSeams::Span> band = TimelineSeams::insertionBand(*openSeam, seamRows()))
            return {band->minY + 3, kBandHeight};
    if (const std::optional<TrackSlot> slot = slotOf(target))
        for (const TimelineRowLayout& r : laid)
            if (r.spec.slot == slot) return {r.minY, r.maxY - r.minY};
    const double half = kBandHeight / 2;
    if (target.kind == TrackDropTarget::Kind::newAudioBottom)
        return {laid.empty() ? 23 : laid.back().maxY + kBandOutside - half, kBandHeight};
    // The first row that belongs to a track marks the top; starting at 60, it puts the band at 45
    // to 67.
    for (const TimelineRowLayout& r : laid)
        if (r.spec.slot) return {r.minY - kBandOutside - half, kBandHeight};
    return {laid.empty() ? 15 : laid.back().maxY - kBandOutside - half, kBandHeight};
}

// Builds the preview without changing the project. None means that nothing is drawn: no drag, no
// project, no usable file, or only a subtitle to attach.
std::optional<MediaFileDropPlan> MediaFileDropDelegate::plan(const std::optional<TimelineSeam>& openSeam, double x,
                                                             double y) const {
    const MediaDropSession& session = MediaDropSession::shared();
    if (!session.urls || session.isUnusable() || !project) return std::nullopt;
    MediaFileDropPlan out;
    out.pointerTime = pointerTime(x, pps);
    const std::optional<TrackDropTarget> target = dropTarget(openSeam, y);
    // Without a target the main track's row stands in for the pointer row.
    std::tie(out.pointerRowY, out.pointerRowHeight) = rowRect(target.value_or(TrackDropTarget::main()), openSeam);
    if (session.probing || session.imports.empty()) {
        // Probed without imports but with a subtitle file: the subtitle attaches, no box.
        if (!session.probing && session.hasSubtitleFile) return std::nullopt;
        out.isProbing = true;
        return out;
    }
    // Snapping uses the first file's length only; the other files follow it end to end.
    auto [start, guides] = project->snappedDropStart(out.pointerTime, session.imports.front().duration);
    std::vector<MediaImportItem> items;
    for (const MediaFileImport& i : session.imports)
        items.push_back({i.duration, i.kind == MediaFileImport::Kind::audio});
    std::vector<MediaImportLanding> landings = MediaImportLanding::landings(items, target, start, project->state());
    if (project->magnetEnabled()) {
        std::vector<MediaImportLanding> packed = MediaImportLanding::packedOnMainTrack(landings, project->state());
        // Guides belong to the snapped start, so they are dropped once packing has changed a
        // landing.
        if (packed != landings) guides.clear();
        landings = std::move(packed);
    }
    for (const MediaImportLanding& l : landings) {
        const auto [rowY, rowHeight] = rowRect(l.target, openSeam);
        out.placements.push_back({l.start, l.duration, rowY, rowHeight});
    }
    out.guides = std::move(guides);
    return out;
}

// The drag may have ended during the wait. The pointer is at rest and sends no move, so the
// preview is rebuilt here from its last position, with the seam passed in directly.
void MediaFileDropDelegate::openSeamAfterDwell(const TimelineSeam& seam) {
    const MediaDropSession& session = MediaDropSession::shared();
    if (!session.inProgress()) return;
    setOpenSeam(seam, true);
    if (session.lastPointer) setPreview(plan(seam, session.lastPointer->x(), session.lastPointer->y()));
}

}  // namespace tavlen
