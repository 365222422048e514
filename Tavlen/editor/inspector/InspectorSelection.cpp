/*
 * Derives the inspector's choices from the timeline state and the selection, keeping nothing
 * between calls and changing neither. chooseSection puts one question after another to the edit
 * helpers and falls back to the project overview, while the row, caption and symbol functions look
 * at a single clip. The two lists of selected clip ids share one walk over the tracks and differ
 * only in the test they pass to it.
 */
#include "Tavlen/editor/inspector/InspectorSelection.h"

#include "model/edits/LookEdits.h"
#include "model/edits/SelectionEdits.h"
#include "Tavlen/media/formatting/MediaFormatters.h"

#include <cmath>
#include <set>

namespace tavlen::InspectorSelection {

Section chooseSection(const TimelineState& state, const EditSelection& selection) {
    // A seam id alone is not enough: if its clip has left the main track or is now the last one
    // there, no seam comes back and the later tests decide.
    if (selectedTransitionSeam(state, selection)) return Section::transitionSeam;
    if (LookEdits::selectedFilter(state, selection)) return Section::look;
    if (const auto shape = SelectionEdits::selectedShape(state, selection))
        return isObscuring(shape->kind) ? Section::coverShape : Section::drawnShape;
    if (SelectionEdits::selectedTextOverlay(state, selection)) return Section::textOverlay;
    if (SelectionEdits::selectedClip(state, selection)) return Section::clip;
    // Counts the ids without looking them up in the state. A single id that selectedClip could not
    // resolve therefore ends at the project overview.
    if (selection.clipIDs.size() >= 2) return Section::multiClip;
    return Section::projectOverview;
}

std::optional<TransitionSeam> selectedTransitionSeam(const TimelineState& state, const EditSelection& selection) {
    if (!selection.transitionSeamID) return std::nullopt;
    // Written as i + 1 < size because size() - 1 would wrap round to a huge number on an empty
    // track. The last clip is never compared, as no clip follows it to form a seam.
    for (std::size_t i = 0; i + 1 < state.mainClips.size(); ++i)
        if (state.mainClips[i].id == *selection.transitionSeamID)
            return TransitionSeam{state.mainClips[i], state.mainClips[i + 1]};
    return std::nullopt;
}

bool hasSound(const EditClip& clip) { return clip.carriesSound(); }

ClipRows clipRows(const TimelineState& state, const EditClip& clip) {
    ClipRows rows;
    rows.upscale = !clip.isAudioOnly && !clip.isStillImage();
    rows.sound = hasSound(clip);
    // A clip on another track, or one the state cannot locate, keeps the default false. Of three
    // main clips, index 1 gives 2 < 3 and gets the row; index 2 gives 3 < 3 and does not.
    if (const auto at = state.location(clip.id); at && at->track == TrackSlot::main())
        rows.transition = at->clipIndex + 1 < state.mainClips.size();
    rows.transform = !clip.isAudioOnly;
    return rows;
}

namespace {
template <typename Keep>
std::vector<platform::Uuid> selectedInOrder(const TimelineState& state, const EditSelection& selection, Keep keep) {
    std::vector<platform::Uuid> out;
    std::set<platform::Uuid> seen;
    auto take = [&](const EditClip& c) {
        // The insert comes last so that only a clip passing both tests is recorded, and its result
        // drops an id met a second time. Walking the tracks instead of the selection is what gives
        // the ids their timeline order.
        if (selection.clipIDs.contains(c.id) && keep(c) && seen.insert(c.id).second) out.push_back(c.id);
    };
    for (const EditClip& c : state.mainClips) take(c);
    for (const EditLane& lane : state.overlayTracks)
        for (const EditClip& c : lane.clips) take(c);
    for (const EditLane& lane : state.audioTracks)
        for (const EditClip& c : lane.clips) take(c);
    return out;
}
}  // namespace

std::vector<platform::Uuid> selectedPictureClipIDs(const TimelineState& state, const EditSelection& selection) {
    return selectedInOrder(state, selection, [](const EditClip& c) { return !c.isAudioOnly; });
}

std::vector<platform::Uuid> selectedClipIDsWithSound(const TimelineState& state, const EditSelection& selection) {
    return selectedInOrder(state, selection, [](const EditClip& c) { return hasSound(c); });
}

std::string formatDimensions(const MediaSize& size) {
    // Halves round away from zero, so 1079.5 becomes 1080.
    auto whole = [](double v) { return std::to_string(static_cast<long long>(std::llround(v))); };
    return whole(size.width) + "×" + whole(size.height);
}

std::string clipCaption(const EditClip& clip) {
    if (!clip.info || clip.isAudioOnly) return {};
    return formatDimensions(clip.info->displaySize) + " · " + formatDuration(clip.info->duration);
}

ClipSymbol clipSymbol(const EditClip& clip) {
    if (clip.isAudioOnly) return ClipSymbol::audio;
    return clip.isStillImage() ? ClipSymbol::photo : ClipSymbol::film;
}

double soundPlayhead(const EditClip& clip, double clockTime) {
    return clip.volumeCurve.empty() ? clip.timelineStart : clockTime;
}

}  // namespace tavlen::InspectorSelection
