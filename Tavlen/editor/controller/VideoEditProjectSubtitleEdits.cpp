// The editor's line edits of the subtitle tracks: each one undoable step through the state's
// one document entry, without a preview rebuild (the preview draws subtitles as a layer).
#include "Tavlen/editor/controller/VideoEditProject.h"

#include "core/tracks/SubtitleTrackEditing.h"

namespace tavlen {

void VideoEditProject::setSubtitleCueTime(const platform::Uuid& id, double start, double end) {
    // A cue keeps its start strictly before its end; times that are not numbers never land.
    if (!SubtitleTrackEditing::timesAreUsable(start, end)) return;
    editSubtitles([&](SubtitleDocumentModel& original, SubtitleCompanion& companion) {
        SubtitleTrackEditing::setTime(id, start, end, original, companion);
    });
}

void VideoEditProject::deleteSubtitleCues(const std::unordered_set<platform::Uuid>& ids) {
    if (ids.empty()) return;
    editSubtitles([&](SubtitleDocumentModel& original, SubtitleCompanion& companion) {
        SubtitleTrackEditing::removeCues(ids, original, companion);
    });
}

void VideoEditProject::splitSubtitleCue(const platform::Uuid& id, double at) {
    editSubtitles([&](SubtitleDocumentModel& original, SubtitleCompanion& companion) {
        SubtitleTrackEditing::splitCue(id, at, platform::Uuid::random(), std::nullopt, original, companion);
    });
}

void VideoEditProject::mergeSubtitleCues(const std::unordered_set<platform::Uuid>& ids) {
    editSubtitles([&](SubtitleDocumentModel& original, SubtitleCompanion& companion) {
        SubtitleTrackEditing::mergeCues(ids, original, companion);
    });
}

void VideoEditProject::selectSubtitleCue(const platform::Uuid& id, bool extending) {
    if (!extending) {
        selectSubtitleCues({id});
        return;
    }
    std::set<platform::Uuid> ids = selection_.subtitleCueIDs;
    if (!ids.erase(id)) ids.insert(id);
    selectSubtitleCues(ids);
}

}  // namespace tavlen
