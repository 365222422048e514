#include "Tavlen/editor/controller/VideoEditProject.h"

#include "Tavlen/editor/rules/TimelineCues.h"
#include "core/tracks/SubtitleTrackEditing.h"

#include <QPointer>

namespace tavlen {

namespace {

std::optional<std::string> cueText(const TimelineState& state, const platform::Uuid& id) {
    if (const SubtitleCue* cue = TimelineCues::subtitleCue(state, id)) return cue->text;
    return std::nullopt;
}

}  // namespace

void VideoEditProject::beginSubtitleDraft(const platform::Uuid& cueID) {
    if (subtitleDraft_ && subtitleDraft_->cueID != cueID) commitSubtitleDraft();
    if (subtitleDraft_) return;
    const std::optional<std::string> text = cueText(state(), cueID);
    subtitleDraft_ = SubtitleTextDraft{cueID, text.value_or(std::string()), text};
    emit subtitleDraftChanged();
}

void VideoEditProject::setSubtitleDraftText(const std::string& text, const platform::Uuid& cueID) {
    if (!subtitleDraft_ || subtitleDraft_->cueID != cueID) beginSubtitleDraft(cueID);
    if (!subtitleDraft_ || subtitleDraft_->text == text) return;
    subtitleDraft_->text = text;
    emit subtitleDraftChanged();
}

bool VideoEditProject::commitSubtitleDraft() {
    if (!subtitleDraft_) return false;
    const SubtitleTextDraft draft = std::move(*subtitleDraft_);
    subtitleDraft_.reset();
    emit subtitleDraftChanged();
    if (draft.text == draft.baseline.value_or(std::string())) return false;
    // Another edit changed or removed the cue while it was typed: that edit wins.
    if (cueText(state(), draft.cueID) != draft.baseline) return false;
    editSubtitles([&](SubtitleDocumentModel& original, SubtitleCompanion& companion) {
        SubtitleTrackEditing::setText(draft.cueID, draft.text, original, companion);
    });
    return true;
}

VideoEditProject::SubtitleTextBinding VideoEditProject::subtitleTextBinding(const platform::Uuid& cueID) {
    QPointer<VideoEditProject> project(this);
    return {[project, cueID]() -> std::string {
                if (!project) return {};
                if (project->subtitleDraft_ && project->subtitleDraft_->cueID == cueID) return project->subtitleDraft_->text;
                return cueText(project->state(), cueID).value_or(std::string());
            },
            [project, cueID](const std::string& text) {
                if (project) project->setSubtitleDraftText(text, cueID);
            }};
}

}  // namespace tavlen
