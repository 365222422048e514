#pragma once
// The driver of the optimized media cache for one open project. After every preview rebuild
// the project tells it which timeline the preview shows and where the playhead is; from that
// it probes keyframe intervals, learns the machine's decode speed, asks the plan which chunks
// to make (nearest the playhead first), finds those already in the store, and has one worker
// make the rest, one at a time on the shared proxy media-read queue. A finished chunk that
// completes a clip asks for a preview swap: never while playing, at most once per 3 s unless
// forced. Main thread only; every result of work started before reset() is dropped.
#include "model/rules/OptimizedMediaCoverage.h"
#include "model/rules/OptimizedMediaPlan.h"
#include "model/timeline/TimelineState.h"
#include "Tavlen/media/optimized/OptimizedMediaTranscoder.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class QTimer;

namespace tavlen {

class VideoEditProject;

class OptimizedMediaCoordinator : public QObject {
    Q_OBJECT

public:
    // What the preview picture is made from, one setting for the whole application.
    enum class Mode { optimized, original };
    static std::string_view rawValue(Mode mode);
    // "original" gives original; anything else, a missing value included, optimized.
    static Mode modeFromRaw(const std::optional<std::string>& raw);
    static constexpr const char* previewModeKey = "optimizedMedia.previewMode";
    static constexpr double swapSpacingSeconds = 3;
    static constexpr double keyframeProbeSeconds = 60;

    using ReadyMap = OptimizedMediaCoverage::ReadyMap;
    using ChunkFiles = OptimizedMediaCoverage::ChunkFiles;
    using CancelFlag = OptimizedMediaTranscoder::CancelFlag;
    using Job = OptimizedMediaPlan::Job;

    // The blocking work the coordinator hands to the media-read queues. Each runs on a queue's
    // thread; the defaults are the real probe, measurement, loader and transcoder.
    struct Backend {
        std::function<std::optional<double>(const std::filesystem::path&)> probeKeyframeInterval;
        // The blocking decode that the speed measurement times (file, frame limit).
        std::function<std::optional<double>(const std::filesystem::path&, int)> measureDecodeFPS;
        std::function<OptimizedMediaTranscoder::Result<OptimizedMediaTranscoder::Source>(const std::filesystem::path&)>
            loadSource;
        std::function<OptimizedMediaTranscoder::Result<std::filesystem::path>(
            const OptimizedMediaTranscoder::Source&, std::int64_t chunk, const CancelFlag&,
            const OptimizedMediaTranscoder::Limits&)>
            transcode;
        static Backend standard();
    };

    // Reads the preview mode from the user's settings.
    explicit OptimizedMediaCoordinator(QObject* parent = nullptr);
    OptimizedMediaCoordinator(Backend backend, QObject* parent);
    ~OptimizedMediaCoordinator() override;

    // The owning project; it sets itself at the end of its own creation.
    void setProject(VideoEditProject* project);
    VideoEditProject* project() const;

    Mode mode() const { return mode_; }
    std::int64_t pendingCount() const { return pendingCount_; }
    const std::vector<std::string>& unavailable() const { return unavailable_; }
    const ReadyMap& ready() const { return ready_; }
    const std::set<std::string>& failed() const { return failed_; }
    const std::vector<Job>& queue() const { return queue_; }
    std::optional<double> decodeFPS() const { return decodeFPS_; }
    bool isMeasuringDecodeSpeed() const { return measuringDecodeSpeed_; }
    bool isWorking() const { return workerRunning_; }
    bool isSwapPending() const { return swapPending_; }
    std::int64_t generation() const { return generation_; }
    // The limit of one step of a chunk write (a frame read, encoded or written, the file
    // finished): a chunk stuck past it gives its source up, so one file cannot hold the
    // queue that every project's cache work shares.
    void setChunkStepLimit(std::chrono::milliseconds limit) { stepLimit_ = limit; }
    // Where the swap spacing reads the time; the steady clock unless a test sets its own.
    using TimeSource = std::function<std::chrono::steady_clock::time_point()>;
    void setTimeSource(TimeSource now) { now_ = std::move(now); }
    // The single-shot timer that brings a swap held back by the spacing (found by this name).
    static constexpr const char* swapTimerName = "Tavlen.OptimizedMedia.swap";

    // The preview was rebuilt showing `state` with the playhead at `playhead`.
    void noteInUse(const TimelineState& state, double playhead);
    // Cancels the project's work and forgets what it learnt about its sources (not the speed).
    void reset();

    // Stores the mode and applies it to every open project; a project whose mode changes
    // rebuilds its preview.
    static void setPreviewMode(Mode mode);
    // The chunks a clip may be shown from: all its source window touches, or nothing.
    static std::optional<ChunkFiles> readyChunks(const EditClip& clip, const ReadyMap& ready) {
        return OptimizedMediaCoverage::readyChunks(clip, ready);
    }
    static const ReadyMap& emptyReady() { return OptimizedMediaCoverage::emptyReady(); }
    // What the project's preview build is given: `ready` in optimized mode, else the empty map.
    // A source file changed under its path since its chunks were found or made loses them first:
    // they show the file as it was, and the store deletes them at its next look.
    const ReadyMap& chunksForPreview() {
        forgetChangedSources();
        return mode_ == Mode::optimized ? ready_ : emptyReady();
    }

    // Whether adding chunk n of `url` makes some clip of the project's timeline fully covered.
    bool completesClip(const std::string& url, std::int64_t chunk) const;
    // Swaps the preview in now, later, or after playback stops.
    void considerSwap(bool force);
    // Writes a measured keyframe interval into every clip of `url` that has facts but none.
    static void recordKeyframeInterval(double interval, const std::string& url, TimelineState& state);

signals:
    void modeChanged();
    void pendingCountChanged();
    void unavailableChanged();

private:
    void setMode(Mode mode);
    void setPendingCount(std::int64_t count);
    void probeSources(const TimelineState& state);
    std::optional<double> knownDecodeFPS(const std::optional<std::string>& sample);
    void scan(const std::string& url);
    bool forgetChangedSources();
    void touchChunksInUse(const TimelineState& state);
    void startWorkerIfNeeded();
    void nextJob(std::shared_ptr<CancelFlag> flag, std::int64_t generation);
    void run(const Job& job, std::shared_ptr<CancelFlag> flag, std::int64_t generation, std::function<void()> done);
    void transcode(const Job& job, const OptimizedMediaTranscoder::Source& source, std::shared_ptr<CancelFlag> flag,
                   std::int64_t generation, std::function<void()> done);
    void markFailed(const std::string& url);
    void watchForPause();

    Backend backend_;
    Mode mode_;
    std::int64_t pendingCount_ = 0;
    std::vector<std::string> unavailable_;
    QPointer<VideoEditProject> project_;
    ReadyMap ready_;
    std::set<std::string> failed_;
    std::set<std::string> scanned_;
    std::set<std::string> probed_;
    std::map<std::string, OptimizedMediaTranscoder::Source> sources_;
    // The file each source's ready chunks and opened source were taken from.
    std::map<std::string, OptimizedMediaStore::SourceIdentity> seenAs_;
    std::optional<double> decodeFPS_;
    bool measuringDecodeSpeed_ = false;
    std::vector<Job> queue_;
    bool workerRunning_ = false;
    int scansInFlight_ = 0;
    std::shared_ptr<CancelFlag> cancelFlag_ = std::make_shared<CancelFlag>();
    std::int64_t generation_ = 0;
    bool swapPending_ = false;
    std::optional<std::chrono::steady_clock::time_point> lastSwap_;  // none: the distant past
    QMetaObject::Connection pauseObserver_;
    QTimer* swapTimer_ = nullptr;
    std::chrono::milliseconds stepLimit_{10'000};
    TimeSource now_ = [] { return std::chrono::steady_clock::now(); };
};

}  // namespace tavlen
