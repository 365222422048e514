/*
 * Works out names and paths for the exported file. A default title is derived from the document or
 * a clip, and callers pass it back in as the fallback when the typed title is turned into a stem
 * and then a full path. The last two functions check that path against the disk and shorten a
 * folder for display.
 */
#include "Tavlen/export/ui/ExportSheetNaming.h"

#include "model/timeline/TimelineState.h"
#include "core/media/ExportFileName.h"
#include "core/media/FileURL.h"

#include <QDir>

#include <system_error>

namespace tavlen::ExportSheetNaming {
namespace fs = std::filesystem;

namespace {

// A still image's own file takes precedence over the source. When the URL does not convert to a
// path, its last component supplies the name.
std::string clipName(const EditClip& clip) {
    const std::string& url = clip.stillImageURL ? *clip.stillImageURL : clip.sourceURL.get();
    const auto path = FileURL::toPath(url);
    return path ? path->stem().string() : fs::path(FileURL::lastComponent(url)).stem().string();
}

}  // namespace

std::string defaultTitle(const std::optional<fs::path>& documentURL, const TimelineState& state) {
    std::string name = "Timeline";
    if (documentURL) name = documentURL->stem().string();
    else if (!state.mainClips.empty()) name = clipName(state.mainClips.front());
    else if (!state.audioTracks.empty() && !state.audioTracks.front().clips.empty())
        name = clipName(state.audioTracks.front().clips.front());
    return ExportFileName::stem(name, "", "Timeline");
}

std::string stem(const std::string& title, bool audioOnly, const std::string& defaultTitle) {
    return ExportFileName::stem(title, audioOnly ? "m4a" : "mp4", defaultTitle);
}

fs::path outputURL(const fs::path& folder, const std::string& title, bool audioOnly, const std::string& defaultTitle) {
    return folder / (stem(title, audioOnly, defaultTitle) + (audioOnly ? ".m4a" : ".mp4"));
}

bool showsReplaceWarning(const fs::path& output, const std::optional<fs::path>& finished) {
    std::error_code ec;
    // The error-code overload does not throw on file system errors; a path that cannot be examined
    // counts as absent.
    if (!fs::exists(output, ec)) return false;
    // Both paths are resolved first, so different spellings of one file, or a link to it, compare
    // equal.
    return !finished || fs::weakly_canonical(*finished, ec) != fs::weakly_canonical(output, ec);
}

std::string abbreviatedPath(const fs::path& folder) {
    const std::string home = QDir::homePath().toStdString();
    const std::string path = folder.string();
    // The slash after home keeps "/home/user2" from matching "/home/user". "/home/user/Videos"
    // becomes "~/Videos".
    if (!home.empty() && home != "/" && (path == home || path.rfind(home + "/", 0) == 0))
        return "~" + path.substr(home.size());
    return path;
}

}  // namespace tavlen::ExportSheetNaming
