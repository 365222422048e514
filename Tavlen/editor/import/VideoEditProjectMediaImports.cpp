// Which of the given files can become clips, and what each needs: one file after another,
// movies probed and audio durations loaded through the project's probe cache, so every
// feature of the project shares one probe per file.
#include "Tavlen/editor/controller/VideoEditProject.h"

#include "Tavlen/editor/import/MediaImportRules.h"
#include "Tavlen/editor/import/MediaFileImport.h"
#include "Tavlen/media/formatting/MediaFormatters.h"
#include "Tavlen/media/ffmpeg/MediaProbeCache.h"
#include "core/subtitles/SubtitleFormat.h"
#include "platform/system/RegularFile.h"

#include <QPointer>

namespace tavlen {

namespace {

struct ImportScan {
    std::vector<std::filesystem::path> urls;
    std::size_t next = 0;
    std::vector<MediaFileImport> found;
    std::function<void(std::vector<MediaFileImport>)> done;
};

void scanNext(QPointer<VideoEditProject> project, std::shared_ptr<ImportScan> scan) {
    while (project && scan->next < scan->urls.size()) {
        const std::filesystem::path url = scan->urls[scan->next++];
        if (SubtitleFormats::detect(url.filename().string())) continue;  // the callers attach those
        if (MediaFileTypes::isMovie(url)) {
            project->mediaProbes().info(url, [project, scan, url](std::optional<MediaInfo> info) {
                if (info && info->duration > 0) scan->found.push_back({url, MediaFileImport::Kind::video, info->duration, info});
                scanNext(project, scan);
            });
            return;
        }
        if (MediaImportRules::isImageExtension(url)) {
            // Nothing reads an image before it is placed: a pipe or a folder named like one would
            // be told as added, and then leave the timeline when its conversion fails.
            if (!platform::RegularFile::problem(url))
                scan->found.push_back({url, MediaFileImport::Kind::image, MediaFileImport::stillImageDuration, std::nullopt});
            continue;
        }
        if (MediaImportRules::isAudioExtension(url)) {
            project->mediaProbes().audioDuration(url, [project, scan, url](std::optional<double> seconds) {
                if (seconds && *seconds > 0)
                    scan->found.push_back({url, MediaFileImport::Kind::audio, MediaImportRules::heldLength(*seconds), std::nullopt});
                scanNext(project, scan);
            });
            return;
        }
    }
    if (!project) return;
    scan->done(std::move(scan->found));
}

}  // namespace

MediaProbeCache& VideoEditProject::mediaProbes() {
    if (!mediaProbes_) {
        mediaProbes_ = std::make_shared<MediaProbeCache>(MediaProbeCache::Prober{}, [this] { return resolvedVideoEngine(); });
    }
    return *mediaProbes_;
}

void VideoEditProject::mediaImports(const std::vector<std::filesystem::path>& urls,
                                    std::function<void(std::vector<MediaFileImport>)> done) {
    auto scan = std::make_shared<ImportScan>();
    scan->urls = urls;
    scan->done = std::move(done);
    scanNext(QPointer<VideoEditProject>(this), scan);
}

}  // namespace tavlen
