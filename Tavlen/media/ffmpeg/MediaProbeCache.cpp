/*
 * Remembers what was learnt about each media file and hands it to callers through callbacks on the
 * main thread. A request is answered from the stored entry while the file's identity still
 * matches; otherwise a background thread does the read, and the result is posted back and stored
 * with the identity taken before it. The maps are used on the main thread alone, so they carry no
 * lock. Background tasks hold them weakly, and a result that arrives after the cache is gone is
 * dropped.
 */
#include "Tavlen/media/ffmpeg/MediaProbeCache.h"

#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/media/ffmpeg/MediaProbe.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/media/ffmpeg/MediaToolchain.h"
#include "platform/media/MediaAsset.h"

#include <QThreadPool>

#include <cmath>

namespace tavlen {

struct MediaProbeCache::State_ {
    template <typename T>
    struct Known {
        T value;
        MediaFileIdentity identity;
    };
    std::map<std::filesystem::path, Known<MediaInfo>> infos;
    std::map<std::filesystem::path, Known<double>> audioDurations;
    // A key exists from the request that starts a probe until its result is delivered; the value
    // holds the callbacks of the requests that joined it.
    std::map<std::filesystem::path, std::vector<std::function<void(std::optional<MediaInfo>)>>> probes;
    // Not tied to a file identity: a message stays, even if the file changes, until a later probe
    // of the file succeeds or fails anew.
    std::map<std::filesystem::path, std::string> failures;
    Prober prober;
    EngineLocator engine;

    // The entry of a file that changed on disk since it was learnt is dropped.
    template <typename T>
    static const Known<T>* current(std::map<std::filesystem::path, Known<T>>& map, const std::filesystem::path& file) {
        // The pointer given back points into the map, so it holds only until that entry is erased.
        auto it = map.find(file);
        if (it == map.end()) return nullptr;
        if (it->second.identity != MediaFileIdentity::of(file)) {
            map.erase(it);
            return nullptr;
        }
        return &it->second;
    }
};

MediaProbeCache::MediaProbeCache(Prober prober, EngineLocator engine) : d_(std::make_shared<State_>()) {
    d_->prober = prober ? std::move(prober)
                        : Prober([](const std::filesystem::path& file, const std::optional<std::filesystem::path>& ffmpeg)
                                     -> std::variant<MediaInfo, std::string> {
                              MediaProbeResult r = MediaProbe::probe(file, ffmpeg);
                              if (auto* info = std::get_if<MediaInfo>(&r)) return *info;
                              return std::get<MediaProbeError>(r).description();
                          });
    d_->engine = engine ? std::move(engine) : EngineLocator([]() -> std::optional<std::filesystem::path> {
        const auto& runtime = MediaToolchain::shared().runtime();
        if (!runtime) return std::nullopt;
        return runtime->url;
    });
}

MediaProbeCache::~MediaProbeCache() = default;

void MediaProbeCache::info(const std::filesystem::path& file, std::function<void(std::optional<MediaInfo>)> done) {
    if (const auto* known = State_::current(d_->infos, file)) {
        // Copied out, since the entry may be dropped before the posted call runs.
        MediaInfo info = known->value;
        MainThread::post([done = std::move(done), info] { done(info); });
        return;
    }
    auto running = d_->probes.find(file);
    if (running != d_->probes.end()) {
        running->second.push_back(std::move(done));
        return;
    }
    // Registered before the work starts, so a second request joins this probe and `state` reports
    // Probing at once.
    d_->probes[file].push_back(std::move(done));
    std::weak_ptr<State_> weak = d_;
    // Asked on the calling thread, before the work leaves it. While the toolchain has no runtime,
    // the default locator gives nothing and the probe runs without its fallback.
    const std::optional<std::filesystem::path> ffmpeg = d_->engine();
    Prober prober = d_->prober;
    // Off the main thread on the shared pool, not on a media-read queue: a drop's probe never
    // waits behind the AI's analysis reads, and several files are probed at once.
    QThreadPool::globalInstance()->start([weak, file, ffmpeg, prober] {
        // The identity is taken before the read, so a file that grows during it counts as changed.
        const MediaFileIdentity identity = MediaFileIdentity::of(file);
        auto outcome = std::make_shared<std::variant<MediaInfo, std::string>>(prober(file, ffmpeg));
        MainThread::post([weak, file, identity, outcome] {
            // Holding the state here keeps it alive through the callbacks, even if one of them
            // destroys the cache.
            auto d = weak.lock();
            if (!d) return;
            // The list is taken out and its key erased before the callbacks run, so one that asks
            // for the same file again does not append to the list being walked.
            auto waiting = std::move(d->probes[file]);
            d->probes.erase(file);
            std::optional<MediaInfo> result;
            if (auto* info = std::get_if<MediaInfo>(outcome.get())) {
                d->infos[file] = {*info, identity};
                d->failures.erase(file);
                result = *info;
            } else {
                // A failed probe is not remembered as an answer: the next request probes again.
                d->failures[file] = std::get<std::string>(*outcome);
            }
            for (auto& done : waiting) done(result);
        });
    });
}

// Although const, this may erase a stale entry, because constness does not reach through `d_`.
std::optional<MediaInfo> MediaProbeCache::cachedInfo(const std::filesystem::path& file) const {
    if (const auto* known = State_::current(d_->infos, file)) return known->value;
    return std::nullopt;
}

MediaProbeCache::State MediaProbeCache::state(const std::filesystem::path& file) const {
    if (State_::current(d_->infos, file)) return Ready{};
    // Checked before the failures, since an old message is kept while a retry runs: such a file
    // reads as Probing, not Failed.
    if (d_->probes.count(file)) return Probing{};
    if (auto it = d_->failures.find(file); it != d_->failures.end()) return Failed{it->second};
    return Unprobed{};
}

void MediaProbeCache::audioDuration(const std::filesystem::path& file, std::function<void(std::optional<double>)> done) {
    if (const auto* known = State_::current(d_->audioDurations, file)) {
        double seconds = known->value;
        MainThread::post([done = std::move(done), seconds] { done(seconds); });
        return;
    }
    // Requests are not joined here: two calls made before the first result arrives read the file
    // twice.
    std::weak_ptr<State_> weak = d_;
    MediaRead::analysis().add([weak, file, done = std::move(done)]() mutable {
        const MediaFileIdentity identity = MediaFileIdentity::of(file);
        std::optional<double> seconds;
        try {
            seconds = loadAudioDuration(file);
        } catch (const std::exception&) {
        }
        MainThread::post([weak, file, identity, seconds, done = std::move(done)] {
            auto d = weak.lock();
            if (!d) return;
            if (seconds) d->audioDurations[file] = {*seconds, identity};
            done(seconds);
        });
    });
}

double MediaProbeCache::loadAudioDuration(const std::filesystem::path& file) {
    const double seconds = platform::media::loadAsset(file).duration;
    // The finite test is needed beside the comparison, as NaN <= 0 is false and would pass as a
    // duration.
    if (!std::isfinite(seconds) || seconds <= 0) {
        throw platform::media::MediaReadError("The file “" + file.filename().string() +
                                              "” couldn’t be opened because it isn’t in the correct format.");
    }
    return seconds;
}

// Counts files, not requests: three callers waiting for one file give 1.
std::size_t MediaProbeCache::runningProbes() const { return d_->probes.size(); }

}  // namespace tavlen
