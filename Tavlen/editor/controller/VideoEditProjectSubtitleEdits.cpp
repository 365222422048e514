// The editor's line edits of the subtitle tracks: each one undoable step through the state's
// one document entry, without a preview rebuild (the preview draws subtitles as a layer).
#include "Tavlen/editor/controller/VideoEditProject.h"

#include "core/coding/TextLimit.h"
#include "core/tracks/SubtitleTrackEditing.h"
#include "model/project/Localized.h"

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
    // A line longer than a project keeps would open again cut: such a merge is not made, and
    // the notice says why.
    if (state().subtitle) {
        const SubtitleCompanion none;
        const SubtitleCompanion& companion = state().subtitleCompanion ? *state().subtitleCompanion : none;
        if (const std::optional<std::size_t> joined = SubtitleTrackEditing::mergedCharacters(ids, *state().subtitle, companion);
            joined && *joined > TextLimit::mostCharacters) {
            setNotice(localizedNumbered("These lines together hold %1$@ characters, more than the %2$@ a text may hold; "
                                        "they were not merged.",
                                        {TextLimit::shownCount(*joined), TextLimit::shownCount(TextLimit::mostCharacters)}));
            return;
        }
    }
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
