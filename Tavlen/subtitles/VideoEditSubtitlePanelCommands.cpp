// The subtitle list header's commands and the values that enable them. Each command checks its
// conditions again when it runs and changes the project through one undoable edit.
#include "Tavlen/subtitles/VideoEditSubtitlePanel.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/timeline/EditorPreference.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/subtitles/SubtitleListHeader.h"
#include "core/tracks/SubtitleTrackEditing.h"

#include <QTimer>

#include <unordered_set>

namespace tavlen {

std::set<SubtitleTrack> VideoEditSubtitlePanel::selectedTracks() const {
    std::set<SubtitleTrack> tracks;
    const TimelineState& state = project_.state();
    if (!state.subtitle) {
        // Without an original document a line can only be a translated one.
        if (state.subtitleCompanion && state.subtitleCompanion->translation)
            for (const SubtitleCue& cue : state.subtitleCompanion->translation->cues)
                if (project_.selection().subtitleCueIDs.contains(cue.id)) tracks.insert(SubtitleTrack::translation);
        return tracks;
    }
    const SubtitleCompanion companion = state.subtitleCompanion.value_or(SubtitleCompanion{});
    for (const platform::Uuid& id : project_.selection().subtitleCueIDs)
        if (const auto track = SubtitleTrackEditing::track(id, *state.subtitle, companion)) tracks.insert(*track);
    return tracks;
}

bool VideoEditSubtitlePanel::anyTrackEditable() const {
    const TimelineState& state = project_.state();
    return state.isSubtitleTrackShown(false) || state.isSubtitleTrackShown(true);
}

bool VideoEditSubtitlePanel::hasTranslationTrack() const {
    const TimelineState& state = project_.state();
    return state.subtitleCompanion && state.subtitleCompanion->translation.has_value();
}

SubtitleTrack VideoEditSubtitlePanel::selectedTrack() const {
    const std::set<SubtitleTrack> tracks = selectedTracks();
    return tracks.size() == 1 ? *tracks.begin() : SubtitleTrack::original;
}

bool VideoEditSubtitlePanel::canMergeSelection() const {
    if (project_.selection().subtitleCueIDs.size() < 2) return false;
    const std::set<SubtitleTrack> tracks = selectedTracks();
    return tracks.size() == 1 && project_.state().isSubtitleTrackShown(*tracks.begin() == SubtitleTrack::translation);
}

bool VideoEditSubtitlePanel::canWriteFirstLine() const {
    const TimelineState& state = project_.state();
    return state.isSubtitleTrackShown(false) || !state.subtitle;
}

void VideoEditSubtitlePanel::openGenerator() {
    if (onOpenGenerator_) onOpenGenerator_();
}

void VideoEditSubtitlePanel::close() { project_.setShowsSubtitleList(false); }

void VideoEditSubtitlePanel::addLineAtPlayhead() {
    SubtitleTrack track = SubtitleTrack::original;
    if (project_.state().subtitle) {
        track = selectedTrack();
        if (!project_.state().isSubtitleTrackShown(track == SubtitleTrack::translation)) return;
    }
    // The playhead, not a time the pointer peeks at.
    const double t = clock_.time();
    std::optional<platform::Uuid> added;
    project_.mutate([&](TimelineState& s) { added = s.addSubtitleLine(t, 2.0, track); }, false);
    if (!added) return;
    // The edit may have been a no-op that never ran the change twice; the line must exist.
    if (!project_.state().subtitleCue(*added)) return;
    project_.selectSubtitleCues({*added});
    project_.setShowsSubtitleList(true);
    // Once the list has built the new line's row, its text field takes the keys.
    QPointer<VideoEditSubtitlePanel> self(this);
    const platform::Uuid id = *added;
    QTimer::singleShot(100, this, [self, id] {
        if (self) self->setFocusedCueID(id);
    });
}

void VideoEditSubtitlePanel::deleteSelectedLines() {
    const auto& selected = project_.selection().subtitleCueIDs;
    if (selected.empty()) return;
    project_.deleteSubtitleCues(std::unordered_set<platform::Uuid>(selected.begin(), selected.end()));
}

void VideoEditSubtitlePanel::splitSelectedLine() {
    const auto id = singleSelectedCueID();
    if (!id) return;
    const SubtitleCue* cue = project_.state().subtitleCue(*id);
    if (!cue) return;
    const double t = clock_.time();
    const double at = cue->start < t && t < cue->end ? t : (cue->start + cue->end) * 0.5;
    project_.splitSubtitleCue(*id, at);
}

void VideoEditSubtitlePanel::mergeSelectedLines() {
    if (!canMergeSelection()) return;
    const auto& selected = project_.selection().subtitleCueIDs;
    project_.mergeSubtitleCues(std::unordered_set<platform::Uuid>(selected.begin(), selected.end()));
}

void VideoEditSubtitlePanel::addSubtitleFile() { project_.presentSubtitleImportPanel(); }

void VideoEditSubtitlePanel::setFollowsPlayback(bool on) {
    if (on == followsPlayback_) return;
    followsPlayback_ = on;
    // Instrumented runs leave the stored switch alone.
    if (!PerfCounters::isInstrumentedRun()) store(EditorPreference::subtitleListFollowsPlayback, on, defaults_);
    header_->refresh();
    emit followsPlaybackChanged();
}

}  // namespace tavlen
