#pragma once
// Decodes one track's segments ahead of the playhead, on a thread of its own (or pumped by the
// offline render loop): opens a stream shortly before each segment starts, follows seeks and
// live gain and scene changes, retires ended streams and publishes the set the renderer mixes.
#include "platform/audio/AudioEngineConfig.h"
#include "platform/audio/AudioPublished.h"
#include "platform/audio/SegmentStream.h"

#include <semaphore.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform::audio {

// A counting semaphore that ends a waiting thread's wait early: each signal ends one wait.
// Safe to signal from the real-time thread (a post neither locks nor waits). The wait sleeps in
// the kernel at once: the standard semaphore's timed wait spins and yields first, hundreds of
// system calls a second for a thread that is woken about forty times a second.
class FeederWake {
public:
    FeederWake();
    ~FeederWake();
    FeederWake(const FeederWake&) = delete;
    FeederWake& operator=(const FeederWake&) = delete;

    void signal();
    void waitFor(std::chrono::milliseconds timeout);

private:
    sem_t sem_;
};

class AudioTrackFeeder {
public:
    using UpdateMap = std::unordered_map<Uuid, SegmentUpdate>;

    // `ended` counts the render calls that read the published streams (see AudioPublished);
    // without it the last 8 sets of streams are kept.
    explicit AudioTrackFeeder(AudioEngineConfig::Track track, SceneChainMaker makeChain = {},
                              std::shared_ptr<const EndedRenderCalls> ended = {});
    ~AudioTrackFeeder();
    AudioTrackFeeder(const AudioTrackFeeder&) = delete;
    AudioTrackFeeder& operator=(const AudioTrackFeeder&) = delete;

    // One feeding pass for the playhead frame `p`.
    void pump(std::int64_t p);

    // Starts the thread once (false when it already runs); `position` yields the playhead frame.
    bool start(std::function<std::int64_t()> position);
    // Asks the thread to end; `join` waits for it.
    void requestStop();
    void join();

    void requestSeek(std::int64_t frame) {
        seekRequest_.store(frame, std::memory_order_release);
        wake.signal();
    }
    void setPendingUpdates(UpdateMap updates);

    const AudioEngineConfig::Track& track() const { return track_; }
    AudioPublished<StreamSet>& published() { return published_; }
    // The thread's full name; Linux keeps only its first 15 bytes.
    std::string threadName() const { return "AudioTrackFeeder " + track_.name; }
    bool threadRunning() const { return running_.load(std::memory_order_acquire); }

    FeederWake wake;

private:
    void run(const std::function<std::int64_t()>& position);

    AudioEngineConfig::Track track_;
    SceneChainMaker makeChain_;
    AudioPublished<StreamSet> published_;
    std::vector<std::shared_ptr<SegmentStream>> streams_;
    UpdateMap updates_;
    std::optional<UpdateMap> pendingUpdates_;
    std::mutex gainLock_;
    std::atomic<std::int64_t> seekRequest_{-1};
    std::atomic<bool> running_{false};
    std::thread thread_;
    std::vector<float> scratchLeft_, scratchRight_;
};

// The 15-byte thread name Linux accepts, cut at a UTF-8 character boundary.
std::string linuxThreadName(const std::string& full);

}  // namespace platform::audio
