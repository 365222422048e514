/*
 * Carries out timeline commands on looks, markers, text overlays, the selection and finished
 * screen recordings. A command wraps a change to the timeline state in a lambda and hands it
 * through land() to the project's mutation entry, while selection changes go to setSelection
 * outside that edit. Commands that add something therefore run in a fixed order: make or collect
 * the id, land the edit, then select by that id. Volume previews skip the mutation entry and
 * change a copy of the state, which goes to the audio target. Recording landings read the media
 * files first, then check that the project still holds the same document, and after that edit,
 * reveal and set a notice.
 */
#include "Tavlen/editor/controller/ProjectItemCommands.h"

#include "model/project/Localized.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/edits/LookEdits.h"
#include "model/edits/MarkerEdits.h"
#include "model/edits/TextOverlayEdits.h"

#include <cmath>

namespace tavlen::ProjectItemCommands {

namespace {

// The one way these commands land an undoable edit.
void land(VideoEditProject& project, const StateEdit& edit, bool rebuild) { project.mutate(edit, rebuild); }

}  // namespace

platform::Uuid addFilter(VideoEditProject& project, FilterPreset preset, const EditPlayback& playback) {
    // The start comes from both the peeked time and the playhead time; lookTime settles which one
    // counts.
    const double at = LookEdits::lookTime(playback.peekTime(), playback.time());
    FilterClip look = LookEdits::newFilter(project.state(), preset, at);
    // The id is fixed before the edit runs, so the new look can be selected and returned without
    // reading it back from the state.
    const platform::Uuid id = look.id;
    land(
        project, [&](TimelineState& s) { LookEdits::addFilter(s, look); }, false);
    selectFilter(project, id, false);
    return id;
}

void applyFilterPreset(VideoEditProject& project, FilterPreset preset, const EditPlayback& playback) {
    // The selected look is a copy used for its id; the edit finds the real one in the state
    // through that id.
    if (const auto look = selectedFilter(project)) {
        land(
            project, [&](TimelineState& s) { LookEdits::setFilterPreset(s, preset, look->id); }, false);
        return;
    }
    addFilter(project, preset, playback);
}

void removeFilter(VideoEditProject& project, const platform::Uuid& filterID) {
    // Removing a look passes true for rebuild, as the two recording landings do; the other edits
    // here pass false.
    land(
        project, [&](TimelineState& s) { LookEdits::removeFilter(s, filterID); }, true);
}

std::optional<FilterClip> selectedFilter(const VideoEditProject& project) {
    return LookEdits::selectedFilter(project.state(), project.selection());
}

// A missing id clears the selected looks whatever `extending` says and leaves the rest of the
// selection as it was. Without `extending` the look is selected through selectFilter, and with it
// the look is toggled in the current set.
void selectFilter(VideoEditProject& project, const std::optional<platform::Uuid>& filterID, bool extending) {
    EditSelection s = project.selection();
    if (!filterID) {
        s.filterIDs.clear();
        project.setSelection(std::move(s));
    } else if (!extending) {
        s.selectFilter(filterID);
        project.setSelection(std::move(s));
    } else {
        std::set<platform::Uuid> ids = s.filterIDs;
        // erase returns how many ids it removed, so 0 means the look was not selected and has to
        // be added. With A and B selected, extending with B leaves A, and extending with C gives
        // A, B and C.
        if (!ids.erase(*filterID)) ids.insert(*filterID);
        select(project, SelectionKind::filter, std::move(ids));
    }
}

std::vector<MarkerOwner> markerTargetsAtPlayhead(const VideoEditProject& project, const EditPlayback& playback) {
    return MarkerEdits::markerTargets(project.state(), project.selection(), playback.time());
}

namespace {
// The edit writes the new marker's reference into `added` by reference, so the mutation has to run
// the lambda before land() returns. If no marker comes back, the selection stays as it is.
void addMarkersAndSelect(VideoEditProject& project, const std::vector<MarkerOwner>& owners, double at) {
    std::optional<MarkerRef> added;
    land(
        project, [&](TimelineState& s) { added = MarkerEdits::addMarkers(s, owners, at); }, false);
    if (added) project.setSelection(MarkerEdits::selectingMarker(added, project.selection()));
}
}  // namespace

void addMarkerAtPlayhead(VideoEditProject& project, const EditPlayback& playback) {
    const double t = playback.time();
    const auto owners = markerTargetsAtPlayhead(project, playback);
    // With nothing to mark, the command ends before the mutation entry is called.
    if (owners.empty()) return;
    addMarkersAndSelect(project, owners, t);
}

// Takes the owner and time from the caller, so neither the playhead nor the selection decides
// where the marker goes.
void addMarker(VideoEditProject& project, const MarkerOwner& owner, double at) {
    addMarkersAndSelect(project, {owner}, at);
}

void deleteMarker(VideoEditProject& project, const MarkerRef& ref) {
    // The selection is worked out from the reference and set before the edit, so it is already up
    // to date when the marker leaves the state.
    project.setSelection(MarkerEdits::selectionAfterDeleting(project.selection(), ref));
    land(
        project, [&](TimelineState& s) { MarkerEdits::deleteMarker(s, ref); }, false);
}

void setMarkerColor(VideoEditProject& project, MarkerColor color, const MarkerRef& ref) {
    land(
        project, [&](TimelineState& s) { MarkerEdits::setMarkerColor(s, color, ref); }, false);
}

void setMarkerText(VideoEditProject& project, const std::string& text, const MarkerRef& ref) {
    land(
        project, [&](TimelineState& s) { MarkerEdits::setMarkerText(s, text, ref); }, false);
}

namespace {
platform::Uuid addTextAndSelect(VideoEditProject& project, TextOverlay overlay) {
    // The id is kept from the overlay before the edit, because the selection and the caller both
    // need it afterwards.
    const platform::Uuid id = overlay.id;
    land(
        project, [&](TimelineState& s) { TextOverlayEdits::appendTextOverlayOnNewRow(s, overlay); }, false);
    select(project, SelectionKind::text, {id});
    return id;
}
}  // namespace

platform::Uuid addTextOverlayAtPlayhead(VideoEditProject& project, const EditPlayback& playback) {
    const platform::Uuid id = addTextAndSelect(project, TextOverlayEdits::newText(playback.time()));
    // A plain text opens its inline editor on the preview so the user types it at once; a
    // rolling number shows its number.
    project.setTextEditingRequest(id);
    return id;
}

platform::Uuid addNumberRollAtPlayhead(VideoEditProject& project, const EditPlayback& playback) {
    return addTextAndSelect(project, TextOverlayEdits::newNumberRoll(playback.time()));
}

void modifyText(VideoEditProject& project, const platform::Uuid& id, std::function<void(TextOverlay&)> change) {
    // `change` is moved into the edit that modifyTextChange builds, so this function must not use
    // it afterwards.
    land(project, TextOverlayEdits::modifyTextChange(id, std::move(change)), false);
}

void removeTextOverlay(VideoEditProject& project, const platform::Uuid& id) {
    land(
        project, [&](TimelineState& s) { TextOverlayEdits::removeTextOverlay(s, id); }, false);
}

std::vector<TextOverlay> textOverlays(const VideoEditProject& project, double at) {
    return TextOverlayEdits::textOverlaysAt(project.state(), at);
}

std::optional<EditClip> selectedClip(const VideoEditProject& project) {
    return SelectionEdits::selectedClip(project.state(), project.selection());
}

std::optional<ShapeAnnotation> selectedShape(const VideoEditProject& project) {
    return SelectionEdits::selectedShape(project.state(), project.selection());
}

std::optional<TextOverlay> selectedTextOverlay(const VideoEditProject& project) {
    return SelectionEdits::selectedTextOverlay(project.state(), project.selection());
}

void selectAll(VideoEditProject& project) { project.setSelection(SelectionEdits::selectAll(project.state())); }

// The new selection is derived from the current one, the kind and the ids. The set is taken by
// value so that callers can move theirs in.
void select(VideoEditProject& project, SelectionKind kind, std::set<platform::Uuid> ids) {
    project.setSelection(SelectionEdits::selecting(project.selection(), kind, std::move(ids)));
}

void selectRowItems(VideoEditProject& project, SelectionKind kind, const std::set<platform::Uuid>& rowIDs,
                    bool extending) {
    project.setSelection(SelectionEdits::selectingRow(project.selection(), kind, rowIDs, extending));
}

DragCompanions selectedCompanions(const VideoEditProject& project, const platform::Uuid& draggedID,
                                  const std::set<platform::Uuid>& clipIDs) {
    return SelectionEdits::selectedCompanions(project.state(), project.selection(), draggedID, clipIDs);
}

void previewTrackVolume(const VideoEditProject& project, LiveAudioTarget& audio, double volume, TrackSlot slot) {
    // The throttle is asked before the state is copied, so a refused step of a drag costs no copy.
    if (!audio.throttle.admit(audio.now(), audio.isRebuilding(), audio.hasEngine())) return;
    TimelineState copy = project.state();
    VolumePreviewEdits::setTrackVolume(copy, volume, slot);
    audio.apply(copy);
}

void previewMasterVolume(const VideoEditProject& project, LiveAudioTarget& audio, double volume) {
    // This is the same throttle the track volume preview asks when both use one audio target, so
    // their steps count against each other.
    if (!audio.throttle.admit(audio.now(), audio.isRebuilding(), audio.hasEngine())) return;
    TimelineState copy = project.state();
    VolumePreviewEdits::setMasterVolume(copy, volume);
    audio.apply(copy);
}

namespace {

// The microphone's length: none without a file; `failed` when a file was there but could
// not be read.
std::optional<double> microphoneDuration(const FinishedRecording& r, RecordingMediaReader& reader, bool& failed) {
    failed = false;
    // A recorded path whose file is gone counts as having no microphone and leaves `failed` false.
    // It turns true when the file exists but gives no duration.
    if (!r.files.microphoneURL || !reader.fileExists(*r.files.microphoneURL)) return std::nullopt;
    auto d = reader.audioDuration(*r.files.microphoneURL);
    if (!d) failed = true;
    return d;
}

// Selects the first landed clip alone, even when the recording made several, and moves the
// playhead to its start. If there are no ids or the clip is not in the state, both stay where they
// are.
void reveal(VideoEditProject& project, const std::vector<platform::Uuid>& ids, EditPlayback& playback) {
    if (ids.empty()) return;
    const EditClip* c = project.state().clip(ids.front());
    if (!c) return;
    // The start is copied out because `c` points into the project's state, and the selection
    // changes before the seek.
    const double start = c->timelineStart;
    select(project, SelectionKind::clip, {ids.front()});
    playback.seek(start);
}

// An empty std::function tests false, and calling it would throw, hence the direct call. A given
// commit has to run the edit before it returns: the edit captures the caller's locals by
// reference, and the landed clips are looked up right afterwards.
void runCommit(const LandingCommit& commit, const std::function<void()>& edit) {
    if (commit)
        commit(edit);
    else
        edit();
}

}  // namespace

std::optional<std::vector<platform::Uuid>> landScreenRecording(VideoEditProject& project,
                                                               const FinishedRecording& recording,
                                                               const RecordingRequest& request,
                                                               std::uint64_t canvasEditGeneration,
                                                               RecordingMediaReader& reader, EditPlayback& playback,
                                                               bool reveals, const LandingCommit& commit) {
    const auto info = reader.probe(recording.files.mainURL);
    if (!info) {
        project.setNotice(localized("The recording couldn’t be read, so it wasn’t added to the timeline."));
        return std::nullopt;
    }
    bool micFailed = false;
    const auto micDuration = microphoneDuration(recording, reader, micFailed);
    // Checked after the file reads, so a document change during them is caught too. The landing
    // then ends without a notice, and nothing is added to the other document.
    if (project.documentGeneration() != request.documentGeneration) return std::nullopt;

    const TimelineState& now = project.state();
    // The canvas takes the recording's shape when nobody has touched it and no visual media was
    // there at the start or is there now. If the edit counter was 4 when recording began and is 5
    // now, the canvas stays, even if its ratio has the same name again.
    const bool adopt = rawValue(now.canvasRatio) == request.canvasRatioSnapshot &&
                       canvasEditGeneration == request.canvasEditGeneration && !request.projectHadVisualMedia &&
                       !RecordingLandingEdits::hasVisualMedia(now);
    std::optional<CanvasRatio> ratio;
    if (adopt) ratio = RecordingLandingEdits::nearestCanvasRatio(info->displaySize.width, info->displaySize.height);
    // A fresh link group marks this landing's clips, so they can be found in the state after the
    // edit.
    const platform::Uuid group = platform::Uuid::random();

    runCommit(commit, [&] {
        land(
            project,
            [&](TimelineState& s) {
                RecordingLandingEdits::landRecording(s, recording.files, *info, group, micDuration, ratio);
            },
            true);
    });
    const auto ids = RecordingLandingEdits::clipIDsInLinkGroup(project.state(), group);
    if (reveals) reveal(project, ids, playback);
    // One notice is shown, and a microphone failure wins over a partial recording. With neither,
    // the notice is cleared, so an older message does not linger after a good landing.
    if (micFailed)
        project.setNotice(
            localized("The screen recording was added, but the microphone track couldn’t be read and was left out."));
    else if (recording.isPartial)
        project.setNotice(recording.partialReason ? *recording.partialReason
                                                  : localized("A partial recording was added to the timeline."));
    else
        project.setNotice(std::nullopt);
    return ids;
}

std::optional<std::vector<platform::Uuid>> landRecoveredRecording(VideoEditProject& project,
                                                                  const FinishedRecording& recording,
                                                                  std::uint64_t documentGeneration,
                                                                  const platform::Uuid& sessionID,
                                                                  RecordingMediaReader& reader, EditPlayback& playback,
                                                                  bool reveals, const LandingCommit& commit) {
    // The session id doubles as the link group of the landed clips, which is how a second landing
    // of the same recording is recognised. This comes before the probe, so the existing clips are
    // returned even if the file can no longer be read.
    if (RecordingLandingEdits::isLanded(project.state(), sessionID)) {
        project.setNotice(localized("That recording is already in the timeline."));
        return RecordingLandingEdits::clipIDsInLinkGroup(project.state(), sessionID);
    }
    const auto info = reader.probe(recording.files.mainURL);
    if (!info) {
        project.setNotice(localized("That recovered recording couldn’t be read."));
        return std::nullopt;
    }
    bool micFailed = false;
    const auto micDuration = microphoneDuration(recording, reader, micFailed);
    if (project.documentGeneration() != documentGeneration) return std::nullopt;

    runCommit(commit, [&] {
        land(
            project,
            [&](TimelineState& s) {
                // No canvas ratio is passed, so a recovered recording does not ask for a new
                // canvas shape.
                RecordingLandingEdits::landRecording(s, recording.files, *info, sessionID, micDuration, std::nullopt);
            },
            true);
    });
    const auto ids = RecordingLandingEdits::clipIDsInLinkGroup(project.state(), sessionID);
    if (reveals) reveal(project, ids, playback);
    // Tests the recorded path and the missing duration, so a microphone file that is gone is
    // reported as well as one that can't be read. Otherwise the project's current notice is left
    // alone.
    if (recording.files.microphoneURL && !micDuration)
        project.setNotice(localized("The recovered recording was added, but its microphone track couldn’t be read."));
    return ids;
}

}  // namespace tavlen::ProjectItemCommands
