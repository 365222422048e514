// The toolbar's two import commands: the open panel for media files (with or without the
// subtitle types), and the one for a single subtitle file. Every import panel opens where the
// last one chose from.
#include "Tavlen/editor/controller/VideoEditProject.h"

#include "Tavlen/editor/workspace/FilePanels.h"
#include "Tavlen/editor/import/MediaImportRules.h"
#include "model/project/Localized.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/media/formatting/MediaFormatters.h"
#include "platform/system/Places.h"

#include <system_error>

namespace fs = std::filesystem;

namespace tavlen {

namespace {
const std::vector<std::string> kSubtitleExtensions = {"txt", "srt", "vtt", "ass", "ssa"};
constexpr const char* kImportFolderKey = "lastImportFolder";

bool isFolder(const fs::path& folder) {
    std::error_code ec;
    return !folder.empty() && fs::is_directory(folder, ec);
}
}  // namespace

std::vector<fs::path> VideoEditProject::chooseImportFiles(FilePanels::OpenRequest request, bool allowsMultiple) {
    // A folder that was removed or unmounted since is not offered again.
    std::optional<std::string> last;
    if (services_.settings) last = services_.settings->stringValue(kImportFolderKey);
    request.startFolder = last && isFolder(*last) ? fs::path(*last) : platform::Places::home();
    std::vector<fs::path> chosen = panels().chooseFilesToOpen(request, allowsMultiple);
    if (!chosen.empty() && services_.settings) {
        const fs::path folder = chosen.front().parent_path();
        if (isFolder(folder)) services_.settings->setString(kImportFolderKey, folder.string());
    }
    return chosen;
}

void VideoEditProject::presentMediaImportPanel(bool mediaOnly) {
    FilePanels::OpenRequest request;
    request.extensions = MediaFileTypes::movieExtensions();
    for (const auto& list : {MediaImportRules::imageExtensions(), MediaImportRules::audioExtensions()})
        request.extensions.insert(request.extensions.end(), list.begin(), list.end());
    if (!mediaOnly) request.extensions.insert(request.extensions.end(), kSubtitleExtensions.begin(), kSubtitleExtensions.end());
    request.filterName = localized(mediaOnly ? "Video, Audio and Images" : "Video, Audio, Images and Subtitles");
    request.offersAllFiles = true;
    std::vector<fs::path> chosen = chooseImportFiles(std::move(request), true);
    if (!chosen.empty()) importFiles(chosen, mediaOnly);
}

void VideoEditProject::presentSubtitleImportPanel() {
    FilePanels::OpenRequest request;
    request.extensions = kSubtitleExtensions;
    request.filterName = localized("Subtitle Files");
    request.offersAllFiles = true;
    std::vector<fs::path> chosen = chooseImportFiles(std::move(request), false);
    if (chosen.empty()) return;
    attachSubtitleFile(chosen.front());
}

}  // namespace tavlen
