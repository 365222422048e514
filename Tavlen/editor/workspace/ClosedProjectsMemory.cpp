/*
 * Gathers the files that clips of the open projects use, then tells the shared waveform and block
 * media caches to forget the others and releases idle picture detectors.
 */
#include "Tavlen/editor/workspace/ClosedProjectsMemory.h"

#include "Tavlen/editor/blocks/ClipBlockMedia.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/perception/AIVision.h"
#include "Tavlen/media/read/MediaFileIdentity.h"
#include "Tavlen/media/waveform/WaveformStore.h"
#include "core/media/FileURL.h"
#include "platform/system/LazyLibrary.h"

#include <filesystem>
#include <set>

namespace tavlen {

namespace {

// With no open projects the set comes back empty, so no file counts as in use.
std::set<std::filesystem::path> filesInUse(const std::vector<VideoEditProject*>& open) {
    std::set<std::filesystem::path> files;
    const auto add = [&files](std::string_view url) {
        // Clips that share a file leave one entry; a URL that gives no path is skipped.
        if (std::optional<std::filesystem::path> path = FileURL::toPath(url)) files.insert(standardizedPath(*path));
    };
    for (const VideoEditProject* project : open) {
        for (const EditClip& clip : project->state().allClips()) {
            add(clip.sourceURL);
            // The still picture is listed beside the source, so its cached data is kept too.
            if (clip.stillImageURL) add(*clip.stillImageURL);
        }
    }
    return files;
}

}  // namespace

void releaseWhatClosedProjectsHeld(const std::vector<VideoEditProject*>& open) {
    const std::set<std::filesystem::path> files = filesInUse(open);
    WaveformStore::shared().forgetFilesOtherThan(files);
    ClipBlockMedia::shared().forgetFilesOtherThan(files);
    // Detectors exist only once a picture was looked at: until then their library stays unloaded.
    if (platform::LazyLibrary::isLoaded("libTavlenVision.so")) AIVision::releaseIdleDetectors();
}

}  // namespace tavlen
