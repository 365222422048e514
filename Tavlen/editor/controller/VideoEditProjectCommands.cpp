// The project's commands on top of the mutation entry: editor switches and stored
#include "Tavlen/media/perf/PerfCounters.h"
// preferences, canvas and frame rate, shapes, named edits, selection, delete and hide.
#include "Tavlen/editor/controller/VideoEditProject.h"

#include "Tavlen/editor/workspace/OpenProjects.h"
#include "model/edits/AITimelineEdits.h"
#include "model/edits/LookEdits.h"
#include "model/edits/SelectionEdits.h"
#include "model/edits/SelectionExportTimeline.h"
#include "model/rules/TimelineCues.h"
#include "model/rules/TimelineRowsAndLayers.h"
#include "model/rules/VisibleItems.h"
#include "model/timeline/SettingsStore.h"
#include "model/timeline/EditorPreference.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace tavlen {

namespace {

// Strictly inside the clip, with a margin of 0.001 at both ends, so a cut or trim cannot leave a
// sliver. For a clip from 2.0 to 5.0, 2.002 counts while 2.0005 and 5.0 do not; a clip of 0.002 or
// less contains no time.
bool contains(const EditClip& c, double t) { return t > c.timelineStart + 0.001 && t < c.timelineEnd() - 0.001; }

// Adds the direct link partners of the given clips; with linkage off the set comes back unchanged.
// The loop walks the input and inserts into the copy, so partners of partners are not followed,
// and a clip reached twice is kept once.
std::set<platform::Uuid> withLinked(const TimelineState& s, const std::set<platform::Uuid>& clips, bool linkage) {
    std::set<platform::Uuid> out = clips;
    if (!linkage) return out;
    for (const platform::Uuid& id : clips)
        for (const platform::Uuid& partner : s.linkedClipIDs(id)) out.insert(partner);
    return out;
}

}  // namespace

// MARK: - Switches and preferences

void VideoEditProject::writePreference(const char* key, bool value) {
    // Without a settings store, or in an instrumented run, nothing is stored. The callers keep the
    // value themselves, so the switch still works in the open project.
    if (PerfCounters::isInstrumentedRun() || !services_.settings) return;
    services_.settings->setBool(key, value);
}

// The setter called on another project calls this function again from there. That ends because
// projects already holding the value are skipped: with A, B and C, A sets B, B sets C, and C finds
// nobody left. A setter must therefore store its new value before it calls this, or two projects
// would call each other endlessly.
void VideoEditProject::copySwitchToOthers(bool (VideoEditProject::*get)() const, void (VideoEditProject::*set)(bool)) {
    const bool value = (this->*get)();
    for (VideoEditProject* other : OpenProjects::shared().allProjects())
        if (other != this && (other->*get)() != value) (other->*set)(value);
}

// The preference is written before the check for a change, so the choice is stored even when this
// timeline already has it. The magnet belongs to the timeline state and goes through mutate, and
// it is not copied to the other open projects.
void VideoEditProject::setMagnetEnabled(bool on) {
    writePreference("magnetEnabled", on);
    if (state().mainMagnet == on) return;
    // Switching on closes the gaps in the same step and rebuilds; switching off only records it.
    mutate([on](TimelineState& s) { s.mainMagnet = on; }, on, false);
}

// Only the signal depends on a change. The preference and the copy to other projects run on every
// call, so a project that had drifted apart is brought in line even when this one already had the
// value.
void VideoEditProject::setSnappingEnabled(bool on) {
    const bool changed = snappingEnabled_ != on;
    snappingEnabled_ = on;
    if (changed) emit snappingEnabledChanged();
    writePreference("snappingEnabled", on);
    copySwitchToOthers(&VideoEditProject::snappingEnabled, &VideoEditProject::setSnappingEnabled);
}

void VideoEditProject::setLinkageEnabled(bool on) {
    const bool changed = linkageEnabled_ != on;
    linkageEnabled_ = on;
    if (changed) emit linkageEnabledChanged();
    writePreference("linkageEnabled", on);
    copySwitchToOthers(&VideoEditProject::linkageEnabled, &VideoEditProject::setLinkageEnabled);
}

void VideoEditProject::setTimelineFollowsPlayhead(bool on) {
    const bool changed = timelineFollowsPlayhead_ != on;
    timelineFollowsPlayhead_ = on;
    if (changed) emit timelineFollowsPlayheadChanged();
    writePreference("timelineFollowsPlayhead", on);
    copySwitchToOthers(&VideoEditProject::timelineFollowsPlayhead, &VideoEditProject::setTimelineFollowsPlayhead);
}

void VideoEditProject::setPixelsPerSecond(double value) {
    // An empty result means the value was refused. The comparison uses the clamped value, so
    // zooming further at a limit emits no signal.
    std::optional<double> v = ProjectCommandRules::clampedPixelsPerSecond(value);
    if (!v || *v == pixelsPerSecond_) return;
    pixelsPerSecond_ = *v;
    emit pixelsPerSecondChanged();
}

void VideoEditProject::setActiveTool(TimelineTool tool) {
    if (tool == activeTool_) return;
    activeTool_ = tool;
    emit activeToolChanged();
}

void VideoEditProject::setShowsSubtitleList(bool on) {
    if (on == showsSubtitleList_) return;
    showsSubtitleList_ = on;
    emit showsSubtitleListChanged();
}

// With a lane id the height is stored for that lane, without one for the main row; the kind only
// chooses the limits for clamping. The change is made on a copy so that changeRowHeights can
// compare it with the current heights.
void VideoEditProject::setRowHeight(double height, const std::optional<platform::Uuid>& lane, TrackRowKind kind) {
    std::optional<double> h = ProjectCommandRules::clampedRowHeight(height, kind);
    if (!h) return;
    TimelineRowHeights next = rowHeights_;
    if (lane) next.lanes[*lane] = *h;
    else next.main = *h;
    changeRowHeights(std::move(next));
}

void VideoEditProject::changeRowHeights(TimelineRowHeights heights) {
    if (heights == rowHeights_) return;
    setRowHeights(std::move(heights));
    // Row heights do not pass through mutate, so the unsaved mark and the autosave are requested
    // here. Heights applied while a document loads are not a change by the user and must not mark
    // it as unsaved.
    if (!document_->isLoadingDocument()) {
        document_->setHasUnsavedChanges(true);
        scheduleAutosave();
    }
}

// MARK: - Canvas, frame rate, shapes

void VideoEditProject::setCanvasRatio(CanvasRatio ratio) {
    // The generation rises on every call, also when the same ratio is chosen again.
    ++canvasEditGeneration_;
    emit canvasEditGenerationChanged();
    mutate([ratio](TimelineState& s) { s.canvasRatio = ratio; }, true, false);
    // The state is read again after the mutation, so the render size comes from the state that
    // holds the new ratio. Before mutate it would still be the old size.
    setRenderSize(state().canvasSize());
}

void VideoEditProject::setFrameRate(ProjectFrameRate rate) {
    // The recorder is checked before the comparison, so the notice also appears when the chosen
    // rate is the current one.
    if (recorderIsBusy()) {
        setNotice(text("The frame rate is locked while recording."));
        return;
    }
    if (state().frameRate == rate) return;
    mutate([rate](TimelineState& s) { s.frameRate = rate; }, true, false);
}

void VideoEditProject::addShape(ShapeKind kind) {
    ShapeAnnotation shape = ProjectCommandRules::newShape(kind, playheadTime_);
    const platform::Uuid id = shape.id;
    mutate([&](TimelineState& s) { s.shapes.push_back(shape); }, false, false);
    // Selected after the mutation, so that whoever hears the selection signal finds the shape
    // already in the state.
    selectShapes({id});
}

// A step of a running gesture: it goes through liveEdit rather than mutate, so dragging the
// strength builds no composition on the way.
void VideoEditProject::liveSetFilterStrength(const platform::Uuid& id, double strength) {
    liveEdit([&](TimelineState& s) { LookEdits::setFilterStrength(s, strength, id); });
}

void VideoEditProject::removeShape(const platform::Uuid& id) {
    mutate([&](TimelineState& s) { std::erase_if(s.shapes, [&](const ShapeAnnotation& x) { return x.id == id; }); },
           false, false);
    selection_.shapeIDs.erase(id);
    emit selectionChanged();  // told even when the shape was not selected
}

// The floor at zero keeps a surplus end call from making the count negative.
void VideoEditProject::endImport() { setImportingCount(std::max<std::int64_t>(0, importingCount_ - 1)); }

void VideoEditProject::endImportBatch(std::size_t files) {
    // The file count is unsigned and is cast before the subtraction to keep the arithmetic signed:
    // 2 running imports minus 5 files gives -3 and is raised to 0, where unsigned arithmetic would
    // wrap to a huge number.
    setImportingCount(std::max<std::int64_t>(0, importingCount_ - static_cast<std::int64_t>(files)));
}

void VideoEditProject::setImportingCount(std::int64_t count) {
    if (count == importingCount_) return;
    importingCount_ = count;
    emit importingCountChanged();
}

// MARK: - Named edits

TimelineEditReport VideoEditProject::setMasterVolume(double volume) {
    const double v = ProjectCommandRules::clampedVolume(volume);
    return mutate([v](TimelineState& s) { s.masterVolume = v; }, true, false);
}

TimelineEditReport VideoEditProject::setTrackVolume(double volume, TrackSlot slot) {
    const double v = ProjectCommandRules::clampedVolume(volume);
    return mutate(
        [&](TimelineState& s) {
            if (slot.kind == TrackSlot::Kind::main) {
                s.mainVolume = v;
                return;
            }
            // Every slot kind other than main and overlay is looked up in the audio lanes. An
            // index outside the list leaves the state as it is.
            auto& lanes = slot.kind == TrackSlot::Kind::overlay ? s.overlayTracks : s.audioTracks;
            if (slot.index < 0 || static_cast<std::size_t>(slot.index) >= lanes.size()) return;
            // The lane is opened for writing only when the volume differs, so setting the same
            // value again leaves the lane untouched.
            if (lanes[static_cast<std::size_t>(slot.index)].volume != v)
                lanes.edit(static_cast<std::size_t>(slot.index)).volume = v;
        },
        true, false);
}

TimelineEditReport VideoEditProject::toggleTrackHidden(TrackSlot slot) {
    return mutate(
        [&](TimelineState& s) {
            // The flag is flipped inside the change, from the value in the state being edited, so
            // calling twice restores the first state.
            if (slot.kind == TrackSlot::Kind::main) {
                s.mainHidden = !s.mainHidden;
                return;
            }
            auto& lanes = slot.kind == TrackSlot::Kind::overlay ? s.overlayTracks : s.audioTracks;
            if (slot.index < 0 || static_cast<std::size_t>(slot.index) >= lanes.size()) return;
            EditLane& lane = lanes.edit(static_cast<std::size_t>(slot.index));
            lane.isHidden = !lane.isHidden;
        },
        true, false);
}

TimelineEditReport VideoEditProject::toggleSubtitleHidden() {
    return mutate([](TimelineState& s) { s.subtitleHidden = !s.subtitleHidden; }, false, false);
}

TimelineEditReport VideoEditProject::toggleTranslationHidden() {
    return mutate([](TimelineState& s) { s.translationHidden = !s.translationHidden; }, false, false);
}

TimelineEditReport VideoEditProject::setSubtitleMaxLines(int lines) {
    return mutate([lines](TimelineState& s) { s.subtitleMaxLines = lines; }, false, false);
}

TimelineEditReport VideoEditProject::setSubtitleHighlight(std::optional<SubtitleWordHighlight> highlight) {
    return mutate([&](TimelineState& s) { s.subtitleHighlight = highlight; }, false, false);
}

TimelineEditReport VideoEditProject::useBurnInSubtitleStyle() {
    // Without a style of its own the project has nothing to drop, so an empty report is returned
    // and no edit is made.
    if (!state().projectSubtitleStyle) return {};
    return mutate([](TimelineState& s) { s.projectSubtitleStyle.reset(); }, false, false);
}

TimelineEditReport VideoEditProject::resetTranslationLayout() {
    return mutate([](TimelineState& s) { s.translationLayout.reset(); }, false, false);
}

TimelineEditReport VideoEditProject::unlinkSubtitles() {
    return mutate(
        [](TimelineState& s) {
            // The companion and the translation layout go together with the document and its URL,
            // so nothing is left that refers to a removed subtitle. Unlike the hide switches
            // above, this edit asks for a rebuild.
            s.subtitle.reset();
            s.subtitleURL.reset();
            s.subtitleCompanion.reset();
            s.translationLayout.reset();
        },
        true, false);
}

// The two flags are handed to mutate as its second and third argument. The shorter overload below
// passes false for both, for changes that need no rebuild.
TimelineEditReport VideoEditProject::editSubtitles(bool rebuild, bool link, const SubtitleChange& change) {
    return mutate([&](TimelineState& s) { s.withSubtitleDocument(false, change); }, rebuild, link);
}

TimelineEditReport VideoEditProject::editSubtitles(const SubtitleChange& change) {
    return editSubtitles(false, false, change);
}

TimelineEditReport VideoEditProject::setClipSpeed(const std::set<platform::Uuid>& clipIDs, double speed) {
    return mutate(
        [&](TimelineState& s) {
            s.editEveryClip([&](EditClip& c) {
                if (clipIDs.contains(c.id)) c.speed = speed;
            });
        },
        true, false);
}

// Moves a clip from the main track to a free lane, or from an overlay lane to the end of the main
// track. An unknown or audio-only clip gives an empty report and no edit.
TimelineEditReport VideoEditProject::switchClipTrack(const platform::Uuid& clipID) {
    const std::optional<ClipLocation> where = state().location(clipID);
    const EditClip* found = state().clip(clipID);
    if (!where || !found || found->isAudioOnly) return {};
    const bool magnet = magnetEnabled_;
    return mutate(
        [&](TimelineState& s) {
            std::optional<ClipLocation> at = s.location(clipID);
            if (!at) return;
            std::vector<EditClip> clips = s.clips(at->track);
            // The clip is copied out before the erase, because the index is valid only for this
            // list as it was read. Removing empty lanes may shift lane indexes, so afterwards only
            // the kind of the old track is used, not its position.
            EditClip clip = clips[at->clipIndex];
            clips.erase(clips.begin() + static_cast<std::ptrdiff_t>(at->clipIndex));
            s.setClips(std::move(clips), at->track);
            s.removeEmptyLanes();
            if (at->track.kind == TrackSlot::Kind::overlay) {
                // The clip becomes the last one on the main track, so a transition to a following
                // clip has no partner there.
                clip.transitionAfter = ClipTransition::none;
                if (!magnet) {
                    // With the magnet off the clip starts at the latest end on the main track:
                    // with clips ending at 4.0 and 9.5 it starts at 9.5, and on an empty track at
                    // 0.
                    double end = 0;
                    for (const EditClip& c : s.mainClips) end = std::max(end, c.timelineEnd());
                    clip.timelineStart = end;
                }
                s.mainClips.push_back(std::move(clip));
            } else if (at->track.kind == TrackSlot::Kind::main) {
                s.placeInFreeLane(std::move(clip), false);
            } else {
                // A clip of an audio lane has no other place to switch to: put it back.
                s.placeInFreeLane(std::move(clip), true);
            }
        },
        true, false);
}

TimelineEditReport VideoEditProject::appendFilter(FilterClip look) {
    return mutate([&](TimelineState& s) { s.filters.push_back(look); }, false, false);
}

TimelineEditReport VideoEditProject::setProduction(StoredFilmProduction plan) {
    return mutate([&](TimelineState& s) { s.production = plan; }, false, false);
}

TimelineEditReport VideoEditProject::splitClips(const std::unordered_set<platform::Uuid>& ids, double at) {
    if (ids.empty()) return {};
    return mutate([&](TimelineState& s) { AITimelineEdits::split(ids, at, s); }, true, false);
}

// Selected clips under the playhead come first. Only when none of them contains it is the main
// clip there taken instead, so a selection elsewhere does not block the cut.
TimelineEditReport VideoEditProject::splitAtPlayhead() {
    const double t = playheadTime_;
    const TimelineState& s = state();
    std::unordered_set<platform::Uuid> ids;
    for (const platform::Uuid& id : selection_.clipIDs)
        if (const EditClip* c = s.clip(id); c && contains(*c, t)) ids.insert(id);
    if (ids.empty())
        if (const EditClip* under = mainClipUnderPlayhead()) ids.insert(under->id);
    if (linkageEnabled_) {
        // Partners are inserted into ids while the loop walks this copy. Inserting into an
        // unordered set can rehash it and invalidate the iterators of a loop over the same set.
        const std::unordered_set<platform::Uuid> own = ids;
        for (const platform::Uuid& id : own)
            for (const platform::Uuid& partner : s.linkedClipIDs(id)) ids.insert(partner);
    }
    return splitClips(ids, t);
}

TimelineEditReport VideoEditProject::splitClip(const platform::Uuid& clipID, double at) {
    const EditClip* c = state().clip(clipID);
    // A time outside the clip or within 0.001 of its edges gives an empty report and makes no
    // edit. Only the named clip is tested here, not its linked partners.
    if (!c || !contains(*c, at)) return {};
    std::unordered_set<platform::Uuid> ids{clipID};
    if (linkageEnabled_)
        for (const platform::Uuid& partner : state().linkedClipIDs(clipID)) ids.insert(partner);
    return splitClips(ids, at);
}

// Cuts away the part before the playhead, or after it when leadingEdge is false. The selected clip
// is used if the playhead is inside it, otherwise the main clip under the playhead; with neither,
// nothing is edited.
TimelineEditReport VideoEditProject::trimToPlayhead(bool leadingEdge) {
    const double t = playheadTime_;
    std::optional<platform::Uuid> target;
    if (std::optional<EditClip> chosen = selectedClip(); chosen && contains(*chosen, t)) target = chosen->id;
    else if (const EditClip* under = mainClipUnderPlayhead()) target = under->id;
    if (!target) return {};
    std::set<platform::Uuid> ids{*target};
    if (linkageEnabled_)
        for (const platform::Uuid& partner : state().linkedClipIDs(*target)) ids.insert(partner);
    return mutate(
        [&](TimelineState& s) {
            for (const platform::Uuid& id : ids) {
                // Each clip is looked up afresh, since the trim before it has changed the state
                // and an older pointer may no longer hold. Linked partners that do not contain the
                // playhead are left alone.
                const EditClip* c = s.clip(id);
                if (!c || !contains(*c, t)) continue;
                // The distance is signed. For a clip from 2 to 10 with the playhead at 5, the
                // leading edge moves by 3 and the trailing edge by -5, and both end up at 5.
                const double by = leadingEdge ? t - c->timelineStart : t - c->timelineEnd();
                TimelineTrim::apply(TimelineTrim::Member{id, TimelineTrim::Kind::clip}, leadingEdge, by, s);
            }
        },
        true, false);
}

TimelineEditReport VideoEditProject::applyPlannedPlacement(const std::vector<AITimelineEdits::PlannedClip>& planned,
                                                           bool ripple, bool moveLinked) {
    return mutate([&](TimelineState& s) { AITimelineEdits::place(planned, ripple, moveLinked, s); }, true, false);
}

TimelineState VideoEditProject::exportState(bool selectionOnly) const {
    // Asking for the selection with no clip selected falls through to the whole timeline. Other
    // selected items, such as texts or shapes, do not count here.
    if (selectionOnly && !selection_.clipIDs.empty()) return selectionTimeline(state(), selection_.clipIDs);
    return state();
}

std::optional<EditClip> VideoEditProject::selectedClip() const {
    return SelectionEdits::selectedClip(state(), selection_);
}

// The pointer leads into the current state, so it must not be kept across a mutation. With the
// playhead exactly on a cut between two clips neither contains it, and the result is null.
const EditClip* VideoEditProject::mainClipUnderPlayhead() const {
    for (const EditClip& c : state().mainClips)
        if (contains(c, playheadTime_)) return &c;
    return nullptr;
}

// MARK: - Selection

void VideoEditProject::selectClips(const std::set<platform::Uuid>& ids) {
    SelectionRules::chooseClips(selection_, ids);
    emit selectionChanged();
}
void VideoEditProject::selectShapes(const std::set<platform::Uuid>& ids) {
    SelectionRules::chooseShapes(selection_, ids);
    emit selectionChanged();
}
void VideoEditProject::selectTextOverlays(const std::set<platform::Uuid>& ids) {
    SelectionRules::chooseTexts(selection_, ids);
    emit selectionChanged();
}
void VideoEditProject::selectSubtitleCues(const std::set<platform::Uuid>& ids) {
    SelectionRules::chooseCues(selection_, ids);
    emit selectionChanged();
}
void VideoEditProject::selectFilters(const std::set<platform::Uuid>& ids) {
    SelectionRules::chooseFilters(selection_, ids);
    emit selectionChanged();
}
void VideoEditProject::selectFilter(const std::optional<platform::Uuid>& id, bool extending) {
    SelectionRules::chooseFilter(selection_, id, extending);
    emit selectionChanged();
}
void VideoEditProject::selectMarker(const std::optional<MarkerRef>& marker) {
    SelectionRules::chooseMarker(selection_, marker);
    emit selectionChanged();
}
void VideoEditProject::selectRuler() {
    // Returns early only when the ruler is the sole thing selected, tested against a fresh
    // selection with just that flag. If anything else is selected too, the call goes on and the
    // signal is sent.
    if (selection_.rulerSelected && selection_ == [] {
            EditSelection only;
            only.rulerSelected = true;
            return only;
        }())
        return;
    SelectionRules::chooseRuler(selection_);
    emit selectionChanged();
}
void VideoEditProject::selectTransitionSeam(const std::optional<platform::Uuid>& clipID) {
    SelectionRules::chooseSeam(selection_, clipID);
    emit selectionChanged();
}
void VideoEditProject::deselectTextOverlay(const platform::Uuid& id) {
    selection_.textIDs.erase(id);
    emit selectionChanged();
}

void VideoEditProject::deleteSelection() {
    // A copy, because the selection may change while the commands below still read the ids. A
    // marker is handled first, then a transition seam, then all other items; the first two return,
    // so one call never mixes them.
    const EditSelection sel = selection_;
    if (sel.markerRef) {
        const MarkerRef ref = *sel.markerRef;
        mutate([&](TimelineState& s) {
            s.modifyMarkers(ref.owner, [&](std::vector<ClipMarker>& markers) {
                std::erase_if(markers, [&](const ClipMarker& m) { return m.id == ref.markerID; });
            });
        }, false, false);
        selection_.markerRef.reset();
        emit selectionChanged();
        return;
    }
    if (sel.transitionSeamID) {
        const platform::Uuid seam = *sel.transitionSeamID;
        mutate([&](TimelineState& s) {
            for (std::size_t i = 0; i < s.mainClips.size(); ++i)
                if (s.mainClips[i].id == seam && s.mainClips[i].transitionAfter != ClipTransition::none)
                    s.mainClips.edit(i).transitionAfter = ClipTransition::none;  // the duration stays
        }, true, false);
        return;
    }
    const std::set<platform::Uuid> clips = withLinked(state(), sel.clipIDs, linkageEnabled_);
    // A selection with nothing deletable in it, such as the ruler alone, makes no edit and stays
    // selected.
    if (clips.empty() && sel.shapeIDs.empty() && sel.textIDs.empty() && sel.subtitleCueIDs.empty() &&
        sel.filterIDs.empty())
        return;
    // All kinds of items go in one mutation, so the deletion is one edit. A rebuild is requested
    // only when clips are among them.
    mutate(
        [&](TimelineState& s) {
            for (const platform::Uuid& id : clips) {
                // The position is looked up again for each clip, because every removal shifts
                // those behind it: with clips 1 and 2 of a lane chosen, the second sits at index 1
                // once the first is gone. Emptied lanes disappear as well.
                std::optional<ClipLocation> at = s.location(id);
                if (!at) continue;
                std::vector<EditClip> list = s.clips(at->track);
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(at->clipIndex));
                s.setClips(std::move(list), at->track);
                s.removeEmptyLanes();
            }
            if (!sel.shapeIDs.empty())
                std::erase_if(s.shapes, [&](const ShapeAnnotation& x) { return sel.shapeIDs.contains(x.id); });
            if (!sel.textIDs.empty()) {
                std::erase_if(s.textOverlays, [&](const TextOverlay& x) { return sel.textIDs.contains(x.id); });
                // Runs after the erase, so the rows are worked out from the texts that remain; the
                // filter layers below follow the same order.
                TimelineRowsAndLayers::normalizeTextRows(s);
            }
            if (!sel.filterIDs.empty()) {
                std::erase_if(s.filters, [&](const FilterClip& x) { return sel.filterIDs.contains(x.id); });
                LookEdits::compactFilterLayers(s);
            }
            if (!sel.subtitleCueIDs.empty())
                TimelineCues::deleteSubtitleCues(s, {sel.subtitleCueIDs.begin(), sel.subtitleCueIDs.end()});
        },
        !clips.empty(), true);
    clearSelection();
}

void VideoEditProject::toggleHiddenSelection() {
    const EditSelection sel = selection_;
    // Linked partners are hidden along with the selected clips. Markers, seams and the ruler are
    // not gathered, so a selection of only those ends at the empty check.
    std::set<platform::Uuid> ids = withLinked(state(), sel.clipIDs, linkageEnabled_);
    ids.insert(sel.textIDs.begin(), sel.textIDs.end());
    ids.insert(sel.shapeIDs.begin(), sel.shapeIDs.end());
    ids.insert(sel.filterIDs.begin(), sel.filterIDs.end());
    ids.insert(sel.subtitleCueIDs.begin(), sel.subtitleCueIDs.end());
    if (ids.empty()) return;
    const std::unordered_set<platform::Uuid> named(ids.begin(), ids.end());
    // Any visible item hides them all; all hidden shows them all.
    const bool hide = VisibleItems::hasVisibleItem(state(), named);
    // The direction is settled once before the edit, so a mixed selection ends up uniform instead
    // of each item flipping: with one of four items visible, the first call hides it and the next
    // shows all four. A rebuild is needed only when clips are selected.
    mutate([&](TimelineState& s) { VisibleItems::setHidden(s, hide, named); },
        !sel.clipIDs.empty(), false);
}

}  // namespace tavlen
