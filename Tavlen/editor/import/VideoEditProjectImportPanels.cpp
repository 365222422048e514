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

#include <algorithm>
#include <cctype>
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

// Whether a file's extension (in lower case) is one the panel offers. Qt's dialog takes a
// typed name whatever its filter, so the panel's own types are held here.
bool offered(const fs::path& file, const std::vector<std::string>& extensions) {
    std::string ext = file.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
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
    // Only the listed types can be chosen: without the subtitle types no subtitle file comes in.
    const std::vector<std::string> extensions = request.extensions;
    std::vector<fs::path> chosen = chooseImportFiles(std::move(request), true);
    std::erase_if(chosen, [&](const fs::path& f) { return !offered(f, extensions); });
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
