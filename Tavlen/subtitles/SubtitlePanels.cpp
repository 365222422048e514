/*
 * Supplies the factory for the subtitle list and ties the generation sheet to the editor's switch.
 * Turning the switch on opens a sheet unless one is visible, and turning it off rejects the
 * visible one.
 */
#include "Tavlen/subtitles/SubtitlePanels.h"

#include "Tavlen/subtitles/VideoEditSubtitlePanel.h"
#include "Tavlen/subtitles/generation/SubtitleGenPanel.h"

#include <QPointer>

namespace tavlen::SubtitlePanels {

SubtitlePanelMaker listPanelMaker() {
    return [](const SubtitlePanelRequest& r, QWidget* parent) -> QWidget* {
        return new VideoEditSubtitlePanel(r.project, r.clock, r.onOpenGenerator, r.followsPlayback, r.defaults, parent);
    };
}

void attachGenerator(VideoEditView& view) {
    QPointer<VideoEditView> editor(&view);
    QObject::connect(&view, &VideoEditView::showsSubtitlePanelChanged, &view, [editor] {
        if (!editor) return;
        // One sheet per editor; a closed one lingers until deleted, so only a shown one counts.
        for (SubtitleGenPanel* open : editor->findChildren<SubtitleGenPanel*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!open->isVisible()) continue;
            if (!editor->showsSubtitlePanel()) open->reject();
            return;
        }
        if (!editor->showsSubtitlePanel()) return;
        auto* sheet = new SubtitleGenPanel(editor->project(), editor);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        // Accepting and rejecting both end here. The sheet is already hidden by then, so the
        // change signal set off by this call skips it and stops at the switch test.
        QObject::connect(sheet, &QDialog::finished, editor, [editor] {
            if (editor) editor->setShowsSubtitlePanel(false);
        });
        sheet->open();
    });
}

}  // namespace tavlen::SubtitlePanels
