/*
 * Prepares optimized chunks of a project's video sources in the background and brings them into
 * its preview. noteInUse is the hub: it starts keyframe probes, the decode speed measurement and
 * the store scans, then plans the queue; a landed speed measurement or last scan leads back to it.
 * The worker takes one job at a time through run and transcode, enters the finished file in ready_
 * and goes on through nextJob. A chunk that completes a clip marks a swap as pending, and
 * considerSwap rebuilds the preview once playback is paused and the last swap is far enough back.
 * Results carry the generation they started in, so reset keeps late ones out of the new lists.
 */
#include "Tavlen/editor/workspace/OptimizedMediaCoordinator.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/editor/workspace/OptimizedMediaCacheSettings.h"
#include "Tavlen/media/ffmpeg/KeyframeInterval.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/optimized/DecodeSpeed.h"
#include "Tavlen/media/optimized/OptimizedMediaStore.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "core/media/FileURL.h"
#include "platform/media/ChunkEncoder.h"

#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace tavlen {

namespace {

QSettings coordinatorSettings() { return QSettings(QSettings::IniFormat, QSettings::UserScope, "Tavlen", "Orvik"); }

// Takes file URLs and plain absolute paths such as "/clips/a.mov". For anything else it gives
// nothing, which callers treat as a source that cannot be optimized.
std::optional<fs::path> localPathOf(const std::string& url) {
    if (auto p = FileURL::toPath(url)) return p;
    if (!url.empty() && url.front() == '/') return fs::path(url);
    return std::nullopt;
}

// The short name listed in unavailable_. For a text that is no local path it is the part after the
// last slash, or the whole text when there is no slash.
std::string sourceFileName(const std::string& url) {
    if (auto p = localPathOf(url)) return p->filename().string();
    const auto slash = url.find_last_of('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

struct OnDisk {
    OptimizedMediaCoverage::ChunkFiles chunks;
    OptimizedMediaStore::SourceIdentity identity;  // the file they were made from
};

// The chunks of a source that lie on disk, by the store's valid index. Only files named as the
// store names chunks count: a damaged index cannot make the preview read another file.
OnDisk chunksOnDisk(const fs::path& source) {
    namespace Store = OptimizedMediaStore;
    OnDisk found;
    try {
        const auto index = Store::validIndex(source);
        // No valid index means an empty result, which the scan's callback takes as nothing on
        // disk.
        if (!index) return found;
        const auto identity = Store::identity(source);
        if (!identity) return found;
        found.identity = *identity;
        const fs::path folder = Store::root() / Store::folderName(*identity);
        for (const auto& [n, record] : index->chunks) {
            if (record.fileName != Store::chunkFileName(n)) continue;
            std::error_code ec;
            // The error_code form answers false for an entry that cannot be examined, so one bad
            // file is skipped instead of throwing and losing the whole set in the catch.
            if (fs::is_regular_file(folder / record.fileName, ec))
                found.chunks.emplace(n, FileURL::fromPath(folder / record.fileName));
        }
    } catch (...) {
        found.chunks.clear();  // an unreadable folder: its chunks are made again
    }
    return found;
}

}  // namespace

// The real probe, measurement, loader and encoder. The constructor that takes a Backend lets a
// caller put others in their place.
OptimizedMediaCoordinator::Backend OptimizedMediaCoordinator::Backend::standard() {
    Backend b;
    b.probeKeyframeInterval = [](const fs::path& file) { return readKeyframeInterval(file, keyframeProbeSeconds); };
    b.measureDecodeFPS = DecodeSpeed::decodeFPS;
    b.loadSource = [](const fs::path& file) { return OptimizedMediaTranscoder::loadSource(file); };
    b.transcode = [](const OptimizedMediaTranscoder::Source& source, std::int64_t chunk, const CancelFlag& cancel,
                     const OptimizedMediaTranscoder::Limits& limits) {
        return OptimizedMediaTranscoder::transcode(source, chunk, cancel, limits);
    };
    return b;
}

std::string_view OptimizedMediaCoordinator::rawValue(Mode mode) {
    return mode == Mode::original ? "original" : "optimized";
}

OptimizedMediaCoordinator::Mode OptimizedMediaCoordinator::modeFromRaw(const std::optional<std::string>& raw) {
    // A missing or unknown text counts as optimized; the exact word "original" is needed to turn
    // optimizing off.
    return raw && *raw == "original" ? Mode::original : Mode::optimized;
}

OptimizedMediaCoordinator::OptimizedMediaCoordinator(QObject* parent) : OptimizedMediaCoordinator(Backend::standard(), parent) {}

OptimizedMediaCoordinator::OptimizedMediaCoordinator(Backend backend, QObject* parent)
    : QObject(parent), backend_(std::move(backend)) {
    const QVariant stored = coordinatorSettings().value(QString::fromLatin1(previewModeKey));
    mode_ = modeFromRaw(stored.isValid() ? std::optional<std::string>(stored.toString().toStdString()) : std::nullopt);
    swapTimer_ = new QTimer(this);
    swapTimer_->setSingleShot(true);
    swapTimer_->setObjectName(QString::fromLatin1(swapTimerName));
    // Forced, because the spacing has been waited out already. Playback that has started meanwhile
    // still holds the swap back.
    connect(swapTimer_, &QTimer::timeout, this, [this] { considerSwap(true); });
}

OptimizedMediaCoordinator::~OptimizedMediaCoordinator() {
    // A transcode still running on the proxy queue stops at its next frame.
    cancelFlag_->cancelled = true;
    disconnect(pauseObserver_);
}

void OptimizedMediaCoordinator::setProject(VideoEditProject* project) { project_ = project; }

VideoEditProject* OptimizedMediaCoordinator::project() const { return project_; }

// Changes the mode and tells listeners, but rebuilds nothing; setPreviewMode does that for visible
// projects.
void OptimizedMediaCoordinator::setMode(Mode mode) {
    if (mode == mode_) return;
    mode_ = mode;
    emit modeChanged();
}

void OptimizedMediaCoordinator::setPendingCount(std::int64_t count) {
    if (count == pendingCount_) return;
    pendingCount_ = count;
    emit pendingCountChanged();
}

// MARK: - Refresh

void OptimizedMediaCoordinator::noteInUse(const TimelineState& state, double playhead) {
    if (!project_) return;
    // Emptying the queue does not stop a chunk already being made; the worker finds the queue
    // empty after it and ends.
    if (mode_ == Mode::original) {
        queue_.clear();
        setPendingCount(0);
        return;
    }
    probeSources(state);
    const std::vector<EditClip> clips = OptimizedMediaPlan::videoClips(state);
    const std::optional<std::string> sample =
        clips.empty() ? std::nullopt : std::optional<std::string>(clips.front().sourceURL.get());
    // The plan depends on how fast this machine decodes, so nothing is queued until that is known.
    // The first video clip serves as the sample, and the measurement calls noteInUse again when it
    // lands.
    const std::optional<double> fps = knownDecodeFPS(sample);
    if (!fps) return;
    // The preview just installed may show chunks of a file changed since: it is built again
    // from the file itself while the chunks are made anew.
    if (forgetChangedSources()) project_->scheduleRebuild();
    // insert reports whether the source is new, so repeated refreshes do not scan it again until
    // reset or a changed file takes it out of scanned_.
    for (const std::string& url : OptimizedMediaPlan::sourcesNeedingOptimization(state, *fps))
        if (scanned_.insert(url).second) scan(url);
    // Comes after forgetChangedSources, so chunks of a file found changed are not marked as used.
    touchChunksInUse(state);
    // The plan needs the chunk numbers alone, so the file names are left out.
    std::map<std::string, std::set<std::int64_t>> readySets;
    for (const auto& [url, chunks] : ready_)
        for (const auto& [n, file] : chunks) readySets[url].insert(n);
    // The queue is replaced, not extended, so its order follows the current timeline and playhead.
    // A running worker takes its next job from the new list.
    queue_ = OptimizedMediaPlan::jobs(state, readySets, failed_, playhead, *fps);
    setPendingCount(static_cast<std::int64_t>(queue_.size()));
    startWorkerIfNeeded();
}

void OptimizedMediaCoordinator::probeSources(const TimelineState& state) {
    for (const std::string& url : OptimizedMediaPlan::sourcesToProbe(state)) {
        // Marked before the read starts, so refreshes that come while it runs do not start a
        // second one.
        if (!probed_.insert(url).second) continue;
        const auto path = localPathOf(url);
        if (!path) continue;  // not a local file: it stays unprobed, so it is never optimized
        QPointer<OptimizedMediaCoordinator> self(this);
        const std::int64_t generation = generation_;
        PerfCounters::readStarted();
        runThen(
            MediaRead::detail(), [probe = backend_.probeKeyframeInterval, file = *path] { return probe(file); },
            [self, url, generation](std::optional<double> interval) {
                // Counted down ahead of the early returns, so that each started read is also ended
                // when its result is dropped.
                PerfCounters::readEnded();
                // A probe that finds no interval leaves the source marked as probed, so it is not
                // repeated on the next refresh.
                if (!self || self->generation_ != generation || !interval) return;
                VideoEditProject* project = self->project_;
                if (!project) return;
                // The state is read now, not when the probe began, so edits made in between are
                // kept.
                TimelineState updated = project->state();
                recordKeyframeInterval(*interval, url, updated);
                // When no clip took the interval, for instance because its clips were deleted
                // meanwhile, the preview need not be rebuilt.
                if (updated == project->state()) return;
                // No edit: no undo step, no unsaved mark, no autosave.
                project->document().assignWhileLoading(std::move(updated));
                project->scheduleRebuild();
            });
    }
}

// Fills the interval into the clips of this source that have media info but no interval yet; an
// interval already there is kept. The change goes through a copy of the track's clip list, which
// setClips puts back.
void OptimizedMediaCoordinator::recordKeyframeInterval(double interval, const std::string& url, TimelineState& state) {
    for (const EditClip& clip : state.allClips()) {
        if (clip.sourceURL.get() != url || !clip.info || clip.info->keyframeInterval) continue;
        const auto location = state.location(clip.id);
        if (!location) continue;
        std::vector<EditClip> list = state.clips(location->track);
        if (location->clipIndex >= list.size()) continue;
        MediaInfo info = *list[location->clipIndex].info;
        info.keyframeInterval = interval;
        list[location->clipIndex].info = std::move(info);
        state.setClips(std::move(list), location->track);
    }
}

// Looks in three places, cheapest first: the member, the stored setting, then a new measurement.
// The measurement gives nothing now and fills the first two when it lands.
std::optional<double> OptimizedMediaCoordinator::knownDecodeFPS(const std::optional<std::string>& sample) {
    if (decodeFPS_) return decodeFPS_;
    bool ok = false;
    const double stored = coordinatorSettings().value(QString::fromStdString(DecodeSpeed::decodeFPSKey())).toDouble(&ok);
    // A missing entry, text that is no number, zero, a negative value, infinity and NaN are passed
    // over and lead to a measurement.
    if (ok && stored > 0 && std::isfinite(stored)) {
        decodeFPS_ = stored;
        return decodeFPS_;
    }
    // One measurement at a time: refreshes arriving while it runs simply get nothing.
    if (measuringDecodeSpeed_ || !sample) return std::nullopt;
    const auto path = localPathOf(*sample);
    if (!path) return std::nullopt;
    measuringDecodeSpeed_ = true;
    QPointer<OptimizedMediaCoordinator> self(this);
    const std::int64_t generation = generation_;
    PerfCounters::readStarted();
    DecodeSpeed::measureDecodeFPS(
        *path, DecodeSpeed::measuredFrames,
        [self, generation](std::optional<double> fps) {
            PerfCounters::readEnded();
            if (!self) return;
            // Lowered before the result is judged, or a failed measurement would block later ones.
            self->measuringDecodeSpeed_ = false;
            if (!fps || !(*fps > 0) || !std::isfinite(*fps)) return;  // the next refresh measures again
            {
                QSettings settings = coordinatorSettings();
                settings.setValue(QString::fromStdString(DecodeSpeed::decodeFPSKey()), *fps);
            }
            self->decodeFPS_ = fps;
            VideoEditProject* project = self->project_;
            // The speed is kept even when a reset came in between, since it belongs to none of the
            // lists reset clears. The refresh is bound to the generation.
            if (self->generation_ == generation && project) self->noteInUse(project->state(), project->clock().time());
        },
        backend_.measureDecodeFPS);
    return std::nullopt;
}

void OptimizedMediaCoordinator::scan(const std::string& url) {
    const auto path = localPathOf(url);
    if (!path) return;
    // The store is read on the proxy queue like all its work; the worker waits for the scans,
    // so it never remakes a chunk that lies on disk.
    ++scansInFlight_;
    QPointer<OptimizedMediaCoordinator> self(this);
    const std::int64_t generation = generation_;
    runThen(
        MediaRead::proxy(), [file = *path] { return chunksOnDisk(file); },
        [self, url, generation](OnDisk found) {
            // Must come before the count goes down: reset has already set it to 0, and a late scan
            // would take it to -1, so that the next scan to start would bring it to 0 and not hold
            // the worker back.
            if (!self || self->generation_ != generation) return;
            --self->scansInFlight_;
            // With nothing found, no identity is noted, and forgetChangedSources passes the source
            // over until its file has been loaded for a transcode.
            if (!found.chunks.empty()) {
                self->ready_[url] = std::move(found.chunks);
                self->seenAs_[url] = found.identity;
            }
            VideoEditProject* project = self->project_;
            // With three scans in flight the first two lower the count to 2 and 1; the third
            // brings it to 0 and refreshes once for them together.
            if (self->scansInFlight_ == 0 && project) self->noteInUse(project->state(), project->clock().time());
        });
}

bool OptimizedMediaCoordinator::forgetChangedSources() {
    // Collected first, because erasing from seenAs_ inside its own loop would invalidate the
    // iterator.
    std::vector<std::string> changed;
    for (const auto& [url, seen] : seenAs_) {
        const auto path = localPathOf(url);
        const auto now = path ? OptimizedMediaStore::identity(*path) : std::nullopt;
        // A file that is gone or cannot be identified counts as changed too.
        if (!now || !(*now == seen)) changed.push_back(url);
    }
    for (const std::string& url : changed) {
        ready_.erase(url);
        sources_.erase(url);
        seenAs_.erase(url);
        // Looked at, opened and probed again as the file it is now.
        scanned_.erase(url);
        probed_.erase(url);
        std::erase_if(queue_, [&url](const Job& j) { return j.url == url; });
    }
    // Jobs may have been taken out above, so the count is brought in line with the queue.
    if (!changed.empty()) setPendingCount(static_cast<std::int64_t>(queue_.size()));
    return !changed.empty();
}

void OptimizedMediaCoordinator::touchChunksInUse(const TimelineState& state) {
    std::map<std::string, std::set<std::int64_t>> inUse;
    for (const EditClip& clip : OptimizedMediaPlan::videoClips(state))
        if (auto chunks = readyChunks(clip, ready_))
            for (const auto& [n, file] : *chunks) inUse[clip.sourceURL.get()].insert(n);
    if (inUse.empty()) return;
    // The chunk sets and the time are copied in, so the queued function reads no member. `now` is
    // the moment of the refresh, however long the queue takes to get there.
    MediaRead::proxy().add([inUse, now = OptimizedMediaStore::Clock::now()] {
        for (const auto& [url, chunks] : inUse) {
            const auto path = localPathOf(url);
            if (!path) continue;
            try {
                OptimizedMediaStore::touch(*path, std::vector<std::int64_t>(chunks.begin(), chunks.end()), now);
            } catch (...) {
                // An index that cannot be written keeps its older dates.
            }
        }
    });
}

// MARK: - The worker

void OptimizedMediaCoordinator::startWorkerIfNeeded() {
    // Two workers would take jobs from the same queue, so a running one rules out another. While
    // scans are in flight the start is left to the refresh made by the last of them.
    if (workerRunning_ || queue_.empty() || scansInFlight_ > 0) return;
    workerRunning_ = true;
    nextJob(cancelFlag_, generation_);
}

// One step of the worker's loop. It is no real loop: the callback given to run calls nextJob again
// once the job has ended, so one chunk is made at a time and the main thread stays free in
// between.
void OptimizedMediaCoordinator::nextJob(std::shared_ptr<CancelFlag> flag, std::int64_t generation) {
    // workerRunning_ is left alone here: reset has lowered it already, and a new worker may have
    // raised it since.
    if (flag->cancelled || generation_ != generation) return;  // reset() has ended this worker
    if (queue_.empty()) {
        workerRunning_ = false;
        // The decoder kept for a next chunk is let go: none is coming.
        MediaRead::proxy().add([] { platform::media::releaseParkedChunkDecode(); });
        setPendingCount(0);
        // Forced, as no later chunk of this queue will bring the swap about; the spacing between
        // swaps is skipped.
        considerSwap(true);
        return;
    }
    if (scansInFlight_ > 0) {
        // The queue may list chunks of a source whose store folder is still being looked into:
        // the worker waits, so it never makes a chunk that lies on disk. The last scan to land
        // refreshes the queue and starts the worker again.
        workerRunning_ = false;
        return;
    }
    const Job job = queue_.front();
    // The job is copied and taken out before it runs, so a refresh may replace the queue
    // meanwhile.
    queue_.erase(queue_.begin());
    QPointer<OptimizedMediaCoordinator> self(this);
    run(job, flag, generation, [self, flag, generation] {
        if (!self || self->generation_ != generation) return;
        // Counted after the job has ended: with three jobs queued the count stays 3 during the
        // first and then drops to 2, unless a refresh recounts in between.
        self->setPendingCount(static_cast<std::int64_t>(self->queue_.size()));
        self->nextJob(flag, generation);
    });
}

// Finds the opened source or loads it, then transcodes. While the coordinator lives, each way out
// must lead to `done`; otherwise workerRunning_ would stay true and no worker could start again.
void OptimizedMediaCoordinator::run(const Job& job, std::shared_ptr<CancelFlag> flag, std::int64_t generation,
                                    std::function<void()> done) {
    // An opened source is kept for its later chunks, so the file is loaded once until it changes
    // or reset clears the list.
    if (auto known = sources_.find(job.url); known != sources_.end()) {
        transcode(job, known->second, std::move(flag), generation, std::move(done));
        return;
    }
    const auto path = localPathOf(job.url);
    if (!path) {
        // `done` runs directly here and so nests into the next nextJob. markFailed first removes
        // the source's other jobs, so the nesting grows by source and not by chunk.
        markFailed(job.url);
        done();
        return;
    }
    QPointer<OptimizedMediaCoordinator> self(this);
    runThen(
        MediaRead::proxy(), [load = backend_.loadSource, file = *path] { return load(file); },
        [self, job, flag, generation, done](OptimizedMediaTranscoder::Result<OptimizedMediaTranscoder::Source> loaded) {
            if (!self) return;
            if (std::holds_alternative<OptimizedMediaTranscoder::Failure>(loaded)) {
                if (self->generation_ == generation) self->markFailed(job.url);
                done();
                return;
            }
            const auto& source = std::get<OptimizedMediaTranscoder::Source>(loaded);
            if (self->generation_ == generation) {
                // Chunks found of the file as it was before do not go with this one.
                if (auto seen = self->seenAs_.find(job.url); seen != self->seenAs_.end() && !(seen->second == source.identity))
                    self->ready_.erase(job.url);
                self->sources_[job.url] = source;
                // Noted even when the scan found no chunks, because transcode's callback accepts a
                // chunk only if its identity matches this entry.
                self->seenAs_[job.url] = source.identity;
            }
            // Called even after a reset; transcode checks the generation itself and ends through
            // `done`.
            self->transcode(job, source, flag, generation, done);
        });
}

void OptimizedMediaCoordinator::transcode(const Job& job, const OptimizedMediaTranscoder::Source& source,
                                          std::shared_ptr<CancelFlag> flag, std::int64_t generation,
                                          std::function<void()> done) {
    if (generation_ != generation || flag->cancelled) {
        done();
        return;
    }
    OptimizedMediaTranscoder::Limits limits;
    // Read anew for each chunk, so a capacity changed in the settings applies from the next one
    // on.
    limits.capacityBytes = OptimizedMediaCacheSettings::storedCapacityBytes();
    limits.stepLimit = stepLimit_;
    QPointer<OptimizedMediaCoordinator> self(this);
    PerfCounters::readStarted();
    runThen(
        MediaRead::proxy(),
        [make = backend_.transcode, source, chunk = job.chunk, flag, limits] { return make(source, chunk, *flag, limits); },
        [self, job, generation, done, identity = source.identity](OptimizedMediaTranscoder::Result<fs::path> made) {
            PerfCounters::readEnded();
            if (!self) return;
            if (self->generation_ != generation) {
                done();
                return;
            }
            // The file changed under its path while this chunk was made: it shows neither.
            if (auto seen = self->seenAs_.find(job.url); seen == self->seenAs_.end() || !(seen->second == identity)) {
                done();
                return;
            }
            if (const auto* failure = std::get_if<OptimizedMediaTranscoder::Failure>(&made)) {
                // A cancelled chunk is no failure; a stuck one (timed out) gives its source up.
                if (failure->kind != OptimizedMediaTranscoder::Failure::Kind::cancelled) self->markFailed(job.url);
                done();
                return;
            }
            // Must be asked before the chunk is entered in ready_: afterwards the sets compared
            // would be equal and the answer would be false every time.
            const bool completes = self->completesClip(job.url, job.chunk);
            self->ready_[job.url][job.chunk] = FileURL::fromPath(std::get<fs::path>(made));
            if (completes) self->swapPending_ = true;
            // Asked for after a chunk that completes nothing as well, since a swap left pending by
            // an earlier chunk may be due by now.
            self->considerSwap(false);
            done();
        });
}

// Gives a source up until reset: with jobs A1, B1, A2 queued, a failure of A leaves B1 and a count
// of 1. failed_ is handed to the plan at the next refresh.
void OptimizedMediaCoordinator::markFailed(const std::string& url) {
    failed_.insert(url);
    std::erase_if(queue_, [&url](const Job& j) { return j.url == url; });
    setPendingCount(static_cast<std::int64_t>(queue_.size()));
    const std::string name = sourceFileName(url);
    // Compared by file name, so two failed sources of the same name in different folders are
    // listed once.
    if (std::find(unavailable_.begin(), unavailable_.end(), name) == unavailable_.end()) {
        unavailable_.push_back(name);
        emit unavailableChanged();
    }
}

// Ends the worker and forgets what is known about the sources. The mode, the decode speed and the
// time of the last swap stay. It starts nothing itself; the next noteInUse builds the lists again.
void OptimizedMediaCoordinator::reset() {
    ++generation_;
    cancelFlag_->cancelled = true;
    // The ended worker keeps the old, cancelled flag. A later worker needs a new one, or it would
    // stop at its first step.
    cancelFlag_ = std::make_shared<CancelFlag>();
    workerRunning_ = false;
    swapTimer_->stop();
    disconnect(pauseObserver_);
    // Emptied so that the test at the top of watchForPause lets a later watch connect.
    pauseObserver_ = {};
    queue_.clear();
    setPendingCount(0);
    ready_.clear();
    failed_.clear();
    scanned_.clear();
    probed_.clear();
    sources_.clear();
    seenAs_.clear();
    MediaRead::proxy().add([] { platform::media::releaseParkedChunkDecode(); });
    // Scans still in flight return early on their old generation without counting down, so a count
    // left above 0 would hold the worker back for good.
    scansInFlight_ = 0;
    swapPending_ = false;
    if (!unavailable_.empty()) {
        unavailable_.clear();
        emit unavailableChanged();
    }
}

// MARK: - The preview swap

void OptimizedMediaCoordinator::setPreviewMode(Mode mode) {
    {
        // Saved before the open projects are switched, so a coordinator made later starts in this
        // mode too.
        QSettings settings = coordinatorSettings();
        // data() ends in a null character here because rawValue returns views of string literals.
        settings.setValue(QString::fromLatin1(previewModeKey), QString::fromLatin1(rawValue(mode).data()));
    }
    for (VideoEditProject* project : OpenProjects::shared().allProjects()) {
        OptimizedMediaCoordinator& coordinator = project->optimizedMedia();
        // A coordinator already in this mode is passed over, which spares its project a rebuild.
        if (coordinator.mode() == mode) continue;
        coordinator.setMode(mode);
        // Only a shown project (the registry keeps the flag) rebuilds; the others at their next showing.
        if (project->isVisible()) project->scheduleRebuild();
    }
}

// Compares the source's ready chunks without and with the new one. If a clip needs chunks 4 and 5,
// then 4 alone gives false, and 5 after it gives true. A chunk made again for a clip that is
// already complete gives false.
bool OptimizedMediaCoordinator::completesClip(const std::string& url, std::int64_t chunk) const {
    if (!project_) return false;
    ReadyMap before;
    if (auto entry = ready_.find(url); entry != ready_.end()) before.emplace(url, entry->second);
    ReadyMap after = before;
    // The empty file name is enough, as the result of readyChunks is tested for presence and its
    // names are not used.
    after[url][chunk] = "";
    for (const EditClip& clip : OptimizedMediaPlan::videoClips(project_->state())) {
        if (clip.sourceURL.get() != url) continue;
        if (!readyChunks(clip, before) && readyChunks(clip, after)) return true;
    }
    return false;
}

// Rebuilds the preview if a swap is pending. `force` skips the spacing but not the wait for a
// pause. A swap that comes too soon is left to the timer, with the remaining time rounded up to
// whole milliseconds: 0.2504 s becomes 251 ms, and the least is 1 ms.
void OptimizedMediaCoordinator::considerSwap(bool force) {
    if (!swapPending_ || !project_) return;
    if (project_->clock().isPlaying()) {
        watchForPause();
        return;
    }
    const auto now = now_();
    // Before the first swap the distance is infinite, so that one does not wait.
    const double since = lastSwap_ ? std::chrono::duration<double>(now - *lastSwap_).count() : INFINITY;
    if (force || since >= swapSpacingSeconds) {
        // Lowered as the rebuild is asked for, so chunks finished later mark a swap of their own.
        swapPending_ = false;
        lastSwap_ = now;
        project_->scheduleRebuild();
        return;
    }
    // A timer already waiting takes in every chunk finished meanwhile.
    if (!swapTimer_->isActive())
        swapTimer_->start(std::max(1, static_cast<int>(std::ceil((swapSpacingSeconds - since) * 1000))));
}

void OptimizedMediaCoordinator::watchForPause() {
    // One observer is enough: chunks finished during the same playback share the swap made at its
    // pause.
    if (pauseObserver_) return;
    if (!project_) return;
    PlayerClock& clock = project_->clock();
    // Covers a clock that has stopped by now; it would send no further pause to wait for.
    if (!clock.isPlaying()) {
        considerSwap(true);
        return;
    }
    pauseObserver_ = connect(&clock, &PlayerClock::isPlayingChanged, this, [this](bool playing) {
        if (playing) return;
        // Dropped before considerSwap, which may call watchForPause again if playback has resumed;
        // an observer still set would make that call return without watching.
        disconnect(pauseObserver_);
        pauseObserver_ = {};
        considerSwap(true);
    });
}

}  // namespace tavlen
