// Files dropped on the timeline or pasted: the first subtitle file attached at once, the media
// files probed through the project's probe cache and landed in one undoable edit by the import
// landing rules, still pictures converted afterwards. A task whose document was replaced
// meanwhile ends without touching the new one.
#include "Tavlen/editor/controller/VideoEditProject.h"

#include "Tavlen/editor/timelineview/TimelinePointerHit.h"
#include "Tavlen/editor/import/MediaFileImport.h"
#include "Tavlen/editor/import/MediaImportLanding.h"
#include "Tavlen/editor/import/MediaImportRules.h"
#include "model/project/Localized.h"
#include "model/rules/TimelineSnap.h"
#include "Tavlen/media/formatting/MediaFormatters.h"
#include "core/subtitles/SubtitleFormat.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace fs = std::filesystem;

namespace tavlen {

namespace {

struct DropImport {
    std::vector<fs::path> urls;
    double at = 0;
    std::optional<TrackDropTarget> target;
    std::uint64_t generation = 0;
    VideoEditProject::CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
    std::vector<EditClip> stills;  // image clips still to convert, in order
    std::vector<fs::path> stillFiles;
    std::size_t nextStill = 0;
};

// Converts the image clips one after another, then ends the import.
void convertNext(QPointer<VideoEditProject> project, std::shared_ptr<DropImport> task) {
    if (!project) return;
    if (task->nextStill >= task->stills.size() || task->cancel->load()) {
        project->endImport();
        return;
    }
    const std::size_t i = task->nextStill++;
    project->convertStill(task->stills[i].id, task->stillFiles[i], task->generation,
                          [project, task] { convertNext(project, task); });
}

}  // namespace

std::pair<double, std::vector<double>> VideoEditProject::snappedDropStart(double start, double duration) const {
    const double t0 = start < 0 ? 0 : start;
    const std::vector<double> candidates =
        snappingEnabled() ? TimelineSnap::candidates(state(), {}, playheadTime()) : std::vector<double>{};
    const double pps = pixelsPerSecond();
    double result = t0;
    if (!candidates.empty()) {
        double best = 7 / std::max(pps, 1.0);
        double offset = 0;
        for (double c : candidates) {
            if (std::fabs(c - t0) < best) {
                best = std::fabs(c - t0);
                offset = c - t0;
            }
            if (std::fabs(c - (t0 + duration)) < best) {
                best = std::fabs(c - (t0 + duration));
                offset = c - (t0 + duration);
            }
        }
        result = std::max(t0 + offset, 0.0);
    }
    return {result, TimelineSnap::alignmentGuides(candidates, result, duration, pps)};
}

void VideoEditProject::reportUnusableFiles(const std::vector<fs::path>& files) {
    if (files.empty()) return;
    std::vector<MediaImportRules::RefusedFile> refused;
    for (const fs::path& f : files) refused.push_back({f, MediaImportRules::Refusal::notMedia});
    setNotice(MediaImportRules::refusedFilesNotice(refused));
}

// Every refused file is named: a notice per file would leave each refusal but the last unsaid,
// and those files would be missing from the timeline without a word.
void VideoEditProject::noteRefusedImports(const std::vector<MediaImportRules::RefusedFile>& files) {
    if (files.empty()) return;
    // A notice the user closed, or another one since, starts a new list.
    if (notice_ != refusedImportsNotice_) refusedImports_.clear();
    for (const MediaImportRules::RefusedFile& f : files) {
        const bool listed = std::any_of(refusedImports_.begin(), refusedImports_.end(),
                                        [&](const MediaImportRules::RefusedFile& r) { return r.file == f.file; });
        if (!listed) refusedImports_.push_back(f);
    }
    refusedImportsNotice_ = MediaImportRules::refusedFilesNotice(refusedImports_);
    setNotice(refusedImportsNotice_);
}

void VideoEditProject::noteHeldLengths(const std::vector<fs::path>& files, bool afterShown) {
    if (files.empty()) return;
    // A notice the user closed, or another one since, starts a new list.
    if (notice_ != heldLengthsNotice_) heldLengths_.clear();
    const std::optional<std::string> shown = afterShown ? notice_ : std::nullopt;
    for (const fs::path& f : files)
        if (std::find(heldLengths_.begin(), heldLengths_.end(), f) == heldLengths_.end()) heldLengths_.push_back(f);
    const std::optional<std::string> note = MediaImportRules::heldLengthNotice(heldLengths_);
    if (!note) return;
    heldLengthsNotice_ = shown && *shown != heldLengthsNotice_ ? *shown + " " + *note : *note;
    setNotice(heldLengthsNotice_);
}

void VideoEditProject::importDroppedFiles(const std::vector<fs::path>& urls, double at,
                                          std::optional<TrackDropTarget> target, std::uint64_t generation) {
    auto isSubtitle = [](const fs::path& f) { return SubtitleFormats::detect(f.filename().string()).has_value(); };
    for (const auto& url : urls) {
        if (isSubtitle(url)) {
            attachSubtitleFile(url);  // the first one only
            break;
        }
    }
    auto task = std::make_shared<DropImport>();
    for (const auto& url : urls)
        if (!isSubtitle(url)) task->urls.push_back(url);
    if (task->urls.empty()) return;
    task->at = at;
    task->target = target;
    task->generation = generation;
    trackImportTask(task->cancel);
    setImportingCount(importingCount_ + 1);
    QPointer<VideoEditProject> self(this);
    mediaImports(task->urls, [self, task](std::vector<MediaFileImport> imports) {
        if (!self) return;
        VideoEditProject& p = *self;
        if (p.documentGeneration_ != task->generation || task->cancel->load()) {
            p.endImport();  // another document: nothing lands, nothing is told
            return;
        }
        const bool anyImage = std::any_of(imports.begin(), imports.end(),
                                          [](const MediaFileImport& i) { return i.kind == MediaFileImport::Kind::image; });
        // Whether this drop has told something already, which a later notice of it keeps.
        bool told = false;
        if (!p.resolvedVideoEngine() && anyImage) {
            std::erase_if(imports, [](const MediaFileImport& i) { return i.kind == MediaFileImport::Kind::image; });
            p.setNotice(p.text("The video engine is not ready yet."));
            told = true;
        } else if (imports.size() < task->urls.size()) {
            told = true;
            std::vector<fs::path> unusable;
            for (const auto& url : task->urls) {
                if (std::none_of(imports.begin(), imports.end(), [&](const MediaFileImport& i) { return i.url == url; }))
                    unusable.push_back(url);
            }
            p.reportUnusableFiles(unusable);
        }
        if (imports.empty()) {
            p.endImport();
            return;
        }
        const double start = p.snappedDropStart(task->at, imports.front().duration).first;
        std::vector<MediaImportItem> items;
        std::vector<EditClip> clips;
        for (const auto& i : imports) {
            items.push_back({i.duration, i.kind == MediaFileImport::Kind::audio});
            clips.push_back(i.makeClip());
        }
        const auto landings = MediaImportLanding::landings(items, task->target, start, p.state());
        p.mutate([&](TimelineState& s) { MediaImportLanding::place(clips, landings, s); }, true, false);
        std::vector<fs::path> held;
        for (const auto& i : imports)
            if (i.lengthHeld()) held.push_back(i.url);
        p.noteHeldLengths(held, told);
        for (std::size_t k = 0; k < imports.size(); ++k) {
            if (imports[k].kind != MediaFileImport::Kind::image) continue;
            task->stills.push_back(clips[k]);
            task->stillFiles.push_back(fs::absolute(imports[k].url));
        }
        convertNext(self, task);
    });
}

bool VideoEditProject::pasteMediaFiles() {
    const QMimeData* data = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->mimeData() : nullptr;
    if (!data) return false;
    std::vector<fs::path> files = readFileURLs(*data);
    if (files.empty()) return false;
    // At the time and track under the pointer; without a pointer over the timeline, at the
    // playhead on the tracks the files' kinds choose.
    const std::optional<TimelinePointerHit> hit = TimelinePointerHit::current(*this, false);
    importDroppedFiles(files, hit ? hit->time : playheadTime(), hit ? hit->dropTarget() : std::nullopt,
                       documentGeneration_);
    return true;
}

}  // namespace tavlen
