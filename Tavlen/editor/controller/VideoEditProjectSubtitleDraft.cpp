#include "Tavlen/editor/controller/VideoEditProject.h"

#include "model/project/Localized.h"
#include "core/tracks/SubtitleTrackEditing.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace tavlen {

namespace {

std::optional<std::string> cueText(const TimelineState& state, const platform::Uuid& id) {
    if (const SubtitleCue* cue = state.subtitleCue(id)) return cue->text;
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
    // Another edit changed or removed the cue while it was typed (undo, an AI tool, the
    // linkage): that edit wins, but the typed text is not thrown away without a word.
    if (const std::optional<std::string> now = cueText(state(), draft.cueID); now != draft.baseline) {
        // Nothing to lose when the line now reads what was typed, or nothing was typed.
        if (now != draft.text && !draft.text.empty()) keepDroppedSubtitleDraft(draft);
        return false;
    }
    droppedSubtitleDraft_.reset();
    editSubtitles([&](SubtitleDocumentModel& original, SubtitleCompanion& companion) {
        SubtitleTrackEditing::setText(draft.cueID, draft.text, original, companion);
    });
    return true;
}

void VideoEditProject::keepDroppedSubtitleDraft(const SubtitleTextDraft& draft) {
    droppedSubtitleDraft_ = draft;
    // The clipboard only exists in a GUI application (not in a plain core application).
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::clipboard())
        QGuiApplication::clipboard()->setText(QString::fromStdString(draft.text));
    setNotice(localized("The subtitle line changed while you were typing, so your text was not written. "
                        "It is on the clipboard."));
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
