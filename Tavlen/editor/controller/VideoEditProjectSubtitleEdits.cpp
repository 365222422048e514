// The editor's line edits of the subtitle tracks: each one undoable step through the state's
// one document entry, without a preview rebuild (the preview draws subtitles as a layer).
#include "Tavlen/editor/controller/VideoEditProject.h"

#include "core/coding/TextLimit.h"
#include "core/coding/TimeLimit.h"
#include "core/subtitles/Timecode.h"
#include "core/tracks/SubtitleTrackEditing.h"
#include "model/project/Localized.h"

#include <algorithm>

namespace tavlen {

void VideoEditProject::setSubtitleCueTime(const platform::Uuid& id, double start, double end) {
    // A time past the most a project's times reach (100 hours) would open again held there: it is held
    // now, and said.
    const bool past = start > TimeLimit::maximumSeconds || end > TimeLimit::maximumSeconds;
    if (past) {
        start = std::min(start, TimeLimit::maximumSeconds);
        end = std::min(end, TimeLimit::maximumSeconds);
    }
    // A cue keeps its start strictly before its end; times that are not numbers never land.
    if (!SubtitleTrackEditing::timesAreUsable(start, end)) return;
    editSubtitles([&](SubtitleDocumentModel& original, SubtitleCompanion& companion) {
        SubtitleTrackEditing::setTime(id, start, end, original, companion);
    });
    if (past)
        setNotice(localizedFormat("A time reaches at most %@; the one given is held there.",
                                  Timecode::formatMillis(TimeLimit::maximumSeconds, ',')));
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
