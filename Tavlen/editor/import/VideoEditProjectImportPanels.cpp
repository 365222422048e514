// The toolbar's two import commands: the open panel for media files (with or without the
// subtitle types), and the one for a single subtitle file.
#include "Tavlen/editor/controller/VideoEditProject.h"

#include "Tavlen/editor/workspace/FilePanels.h"
#include "Tavlen/editor/import/MediaImportRules.h"
#include "Tavlen/media/MediaFormatters.h"

namespace tavlen {

namespace {
const std::vector<std::string> kSubtitleExtensions = {"txt", "srt", "vtt", "ass", "ssa"};
}  // namespace

void VideoEditProject::presentMediaImportPanel(bool mediaOnly) {
    if (!services_.panels) return;
    FilePanels::OpenRequest request;
    request.extensions = MediaFileTypes::movieExtensions();
    for (const auto& list : {MediaImportRules::imageExtensions(), MediaImportRules::audioExtensions()})
        request.extensions.insert(request.extensions.end(), list.begin(), list.end());
    if (!mediaOnly) request.extensions.insert(request.extensions.end(), kSubtitleExtensions.begin(), kSubtitleExtensions.end());
    std::vector<std::filesystem::path> chosen = services_.panels->chooseFilesToOpen(request, true);
    if (!chosen.empty()) importFiles(chosen, mediaOnly);
}

void VideoEditProject::presentSubtitleImportPanel() {
    if (!services_.panels) return;
    FilePanels::OpenRequest request;
    request.extensions = kSubtitleExtensions;
    std::vector<std::filesystem::path> chosen = services_.panels->chooseFilesToOpen(request, false);
    if (chosen.empty()) return;
    attachSubtitleFile(chosen.front());
}

}  // namespace tavlen
