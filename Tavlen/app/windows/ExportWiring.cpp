/*
 * Ties one shared exporter to its listeners through Qt signals. An activity is handed the full
 * state at each signal, while an editor's transport bar is only told to refresh and asks back
 * through the callbacks it was given. The editor's sheet flag drives the dialog, and the dialog's
 * end writes the flag back. The callbacks hold the exporter by reference, so it must outlive the
 * activity and the editor.
 */
#include "Tavlen/app/windows/ExportWiring.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/preview/PreviewColumnView.h"
#include "Tavlen/editor/preview/TransportBar.h"
#include "Tavlen/editor/shell/VideoEditView.h"
#include "Tavlen/editor/toolbar/WorkbenchServices.h"
#include "Tavlen/export/VideoEditExporter.h"
#include "Tavlen/export/ui/VideoEditExportSheet.h"

#include <QPointer>

namespace tavlen {

namespace {

std::optional<std::uint64_t> ownerGeneration(const VideoEditExporter& exporter) {
    if (!exporter.owner()) return std::nullopt;
    return static_cast<std::uint64_t>(exporter.owner()->generation);
}

}  // namespace

ExportActivity* exportActivityFor(VideoEditExporter& exporter, QObject* parent) {
    auto* activity = new ExportActivity(parent);
    auto follow = [activity, &exporter] {
        activity->setState(exporter.isExporting(), ownerGeneration(exporter), exporter.progress());
    };
    QObject::connect(&exporter, &VideoEditExporter::isExportingChanged, activity, follow);
    QObject::connect(&exporter, &VideoEditExporter::progressChanged, activity, follow);
    QObject::connect(&exporter, &VideoEditExporter::ownerChanged, activity, follow);
    activity->setCancel([&exporter] { exporter.cancel(); });
    // Signals report only later changes, so an export already running would otherwise stay unseen
    // until the next one.
    follow();
    return activity;
}

void attachExport(VideoEditView& view, VideoEditExporter& exporter) {
    if (PreviewColumnView* column = view.previewColumn()) {
        TransportBar& transport = column->transportBar();
        transport.setExportControl({[&exporter](std::uint64_t generation) {
                                        // An empty optional equals no number, so without an owner
                                        // this is false; with owner generation 7, a bar asking for
                                        // 8 also gets false.
                                        return exporter.isExporting() && ownerGeneration(exporter) == generation;
                                    },
                                    [&exporter] { exporter.cancel(); }});
        QPointer<TransportBar> bar(&transport);
        auto refresh = [bar] {
            if (bar) bar->refreshExport();
        };
        // Progress is left out because the answer above depends only on the running state and the
        // owner.
        QObject::connect(&exporter, &VideoEditExporter::isExportingChanged, &transport, refresh);
        QObject::connect(&exporter, &VideoEditExporter::ownerChanged, &transport, refresh);
    }
    QPointer<VideoEditView> editor(&view);
    QObject::connect(&view, &VideoEditView::showsExportSheetChanged, &view, [editor, &exporter] {
        if (!editor) return;
        // One sheet per editor: the flag is on while it is open, and turning it off (a scripted
        // run's dismiss) closes it.
        // A closed sheet lingers until it is deleted; only a shown one counts.
        const auto sheets = editor->findChildren<VideoEditExportSheet*>(QString(), Qt::FindDirectChildrenOnly);
        for (VideoEditExportSheet* open : sheets) {
            if (!open->isVisible()) continue;
            if (!editor->showsExportSheet()) open->reject();
            return;
        }
        if (!editor->showsExportSheet()) return;
        auto* sheet = new VideoEditExportSheet(editor->project(), exporter, editor);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        // Accepting and rejecting both emit finished, after the dialog is hidden. If clearing the
        // flag runs the handler above again, it finds no visible sheet and returns at the flag
        // test.
        QObject::connect(sheet, &QDialog::finished, editor, [editor] {
            if (editor) editor->setShowsExportSheet(false);
        });
        sheet->open();
    });
}

}  // namespace tavlen
