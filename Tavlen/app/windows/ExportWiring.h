#pragma once
// The editor lies below the export area, so the shell connects them: the editor's view of the
// one exporter (toolbar button, transport Stop) follows the shared exporter, and an editor's
// export-sheet flag opens the export sheet for its project.
class QObject;

namespace tavlen {

class ExportActivity;
class VideoEditExporter;
class VideoEditView;

// An activity that mirrors `exporter` and cancels through it; owned by `parent`.
ExportActivity* exportActivityFor(VideoEditExporter& exporter, QObject* parent);
// Opens the export sheet whenever the editor's flag turns on, clears the flag when the sheet
// closes, and lets the transport's Stop cancel an export of the editor's project.
void attachExport(VideoEditView& view, VideoEditExporter& exporter);

}  // namespace tavlen
