/*
 * Loads a clip's frame and its graded versions without holding up the main thread. load() compares
 * keys, cancels the job before it and queues a new one; the worker reads and grades the frame,
 * then posts the result to the main thread, where show() stores it and signals. The store and its
 * job share a cancel flag, and the worker itself never touches the store's members.
 */
#include "Tavlen/editor/looks/FilterThumbnailStore.h"

#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/media/looks/FilterGrade.h"
#include "Tavlen/media/thumbnails/ClipThumbnailCache.h"
#include "core/media/FileURL.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavlen {

namespace {

// The look library's pictures leave the main thread here, one position at a time.
OperationQueue& lookPictureQueue() {
    // Never deleted, so no destructor runs for it at exit.
    static auto* queue = new OperationQueue("Tavlen.LookPictures", 1);
    return *queue;
}

}  // namespace

FilterThumbnailStore::FilterThumbnailStore(QObject* parent, ClipThumbnailCache* cache)
    : QObject(parent), cache_(cache ? cache : &ClipThumbnailCache::shared()) {}

FilterThumbnailStore::~FilterThumbnailStore() {
    // A job still under way holds its own reference to the flag, so it can read it after the store
    // is gone.
    if (cancelled_) cancelled_->store(true);
}

std::string FilterThumbnailStore::reloadKey(const std::optional<EditClip>& clip, double time) {
    if (!clip) return "-";
    // Source start 3, clip start 10, speed 2 and time 11.26 give 5.52 s, so 55.2 and the key's
    // number 55.
    const double tenths = (clip->sourceStart + (time - clip->timelineStart) * clip->speed) * 10;
    // A position that is not a number, or too far out to count, names no tenth.
    long long n = 0;
    // The bound lies just under the largest long long, about 9.22e18; casting a value beyond that
    // is undefined.
    if (std::isfinite(tenths) && std::abs(tenths) < 9.0e18) n = static_cast<long long>(std::trunc(tenths));
    return clip->id.toString() + "|" + std::to_string(n);
}

double FilterThumbnailStore::sourceTime(const EditClip& clip, double time) {
    const double under = clip.sourceStart + (time - clip.timelineStart) * clip.speed;
    // For a source window of 3 to 8, a position of 9 gives 7.95. The outer max goes last, so a
    // clip shorter than 0.05 s yields its start and not a time before it.
    return std::max(clip.sourceStart, std::min(clip.sourceStart + clip.sourceDuration - 0.05, under));
}

QImage FilterThumbnailStore::sourceFrame(const EditClip& clip, double time, ClipThumbnailCache& cache) {
    if (clip.stillImageURL) {
        const auto path = FileURL::toPath(*clip.stillImageURL);
        return path ? cache.still(*path) : QImage();
    }
    if (clip.isAudioOnly) return {};
    const auto path = FileURL::toPath(clip.sourceURL);
    const double at = sourceTime(clip, time);
    if (!path || !std::isfinite(at)) return {};
    const std::vector<QImage> frames = cache.thumbnails(*path, at, 0.1, 1);
    return frames.empty() ? QImage() : frames.front();
}

FilterThumbnailStore::Graded FilterThumbnailStore::grade(const QImage& frame) {
    Graded out;
    if (frame.isNull()) return out;
    for (FilterPreset preset : kAllFilterPresets) {
        QImage graded = FilterGrade::graded(frame, FilterStack(std::vector<FilterStack::Entry>{{preset, 1}}), 1);
        if (!graded.isNull()) out.emplace(preset, std::move(graded));
    }
    return out;
}

void FilterThumbnailStore::show(const Pictures& pictures) {
    source_ = pictures.source;
    graded_ = pictures.graded;
    emit changed();
}

void FilterThumbnailStore::load(const std::optional<EditClip>& clip, double time) {
    const std::string key = reloadKey(clip, time);
    if (loadedKey_ == key) return;
    // Set before the job runs, so repeated calls for the same position do not queue it again.
    loadedKey_ = key;
    // The position loaded before stores nothing once this one has started.
    if (cancelled_) cancelled_->store(true);
    cancelled_.reset();
    if (!clip) {
        show({});
        return;
    }
    // Each load gets a fresh flag; setting the old one back to false would revive the cancelled
    // job.
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    cancelled_ = cancelled;
    QPointer<FilterThumbnailStore> self(this);
    ClipThumbnailCache* cache = cache_;
    lookPictureQueue().add([self, cache, cancelled, key, clip = *clip, time] {
        if (cancelled->load()) return;
        Pictures pictures;
        pictures.source = sourceFrame(clip, time, *cache);
        // A cancel during the read saves the grading, but the result is still posted so that the
        // main thread can settle the key.
        if (!cancelled->load()) pictures.graded = grade(pictures.source);
        MainThread::post([self, cancelled, key, pictures] {
            if (!self) return;
            if (cancelled->load()) {
                // Dropped, so the same position loads again next time.
                if (self->loadedKey_ == key) self->loadedKey_.reset();
                return;
            }
            // Not cancelled means no later load has replaced the flag, so the one dropped here is
            // this job's own.
            self->cancelled_.reset();
            self->show(pictures);
        });
    });
}

}  // namespace tavlen
