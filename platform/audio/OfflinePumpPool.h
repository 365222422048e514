#pragma once
// Pumps the feeders of an offline render in parallel, so the tracks decode side by side. A
// pass may run while the render thread mixes what earlier passes buffered. Owned by one
// render call, which joins its threads when it ends.
#include "platform/audio/AudioTrackFeeder.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::audio {

class OfflinePumpPool {
public:
    explicit OfflinePumpPool(std::vector<std::shared_ptr<AudioTrackFeeder>> feeders);
    ~OfflinePumpPool();
    OfflinePumpPool(const OfflinePumpPool&) = delete;
    OfflinePumpPool& operator=(const OfflinePumpPool&) = delete;

    // One feeding pass of every feeder for `frame`; returns when all are done.
    void pump(std::int64_t frame);
    // The same pass, started without waiting for it; wait() waits for it.
    void start(std::int64_t frame);
    void wait();

private:
    void work(std::size_t worker);

    std::vector<std::shared_ptr<AudioTrackFeeder>> feeders_;
    std::vector<std::thread> threads_;
    std::mutex lock_;
    std::condition_variable start_, done_;
    std::uint64_t generation_ = 0;
    std::int64_t frame_ = 0;
    std::size_t pending_ = 0;
    bool quit_ = false;
};

}  // namespace platform::audio
