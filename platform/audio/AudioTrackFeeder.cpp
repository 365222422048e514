/*
 * Each pass takes a requested seek, then the newest gain and scene updates, drops ended streams,
 * opens those that start within the next second, publishes the set if it changed and finally
 * refills the streams. The same pass runs from the feeder's own loop or straight from a caller;
 * streams_ and updates_ have no lock, so two passes must not overlap. Other threads influence a
 * pass through the atomic seek request and the update map under gainLock_.
 */
#include "platform/audio/AudioTrackFeeder.h"

#include "platform/audio/AudioFormat.h"
#include "platform/system/Deadline.h"
#include "platform/system/ThreadName.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

namespace platform::audio {

std::string linuxThreadName(const std::string& full) { return platform::threadNameCut(full); }

FeederWake::FeederWake() { sem_init(&sem_, 0, 0); }

FeederWake::~FeederWake() { sem_destroy(&sem_); }

void FeederWake::signal() { sem_post(&sem_); }

void FeederWake::waitFor(std::chrono::milliseconds timeout) {
    // The deadline is absolute, so a wait resumed after an interrupting signal handler still ends
    // at the original time.
    const timespec until = platform::deadlineAfter(CLOCK_MONOTONIC, timeout);
    while (sem_clockwait(&sem_, CLOCK_MONOTONIC, &until) != 0 && errno == EINTR) {
    }
}

AudioTrackFeeder::AudioTrackFeeder(AudioEngineConfig::Track track, SceneChainMaker makeChain,
                                   std::shared_ptr<const EndedRenderCalls> ended)
    : track_(std::move(track)), makeChain_(std::move(makeChain)), published_(std::move(ended)),
      scratchLeft_(SegmentStream::kChunk), scratchRight_(SegmentStream::kChunk) {
    published_.publish(std::make_shared<const StreamSet>());
    for (const auto& s : track_.segments) updates_.try_emplace(s.clipID, SegmentUpdate{s.gain, s.scene, s.compensation});
}

AudioTrackFeeder::~AudioTrackFeeder() {
    requestStop();
    join();
}

void AudioTrackFeeder::setPendingUpdates(UpdateMap updates) {
    {
        std::lock_guard lock(gainLock_);
        // A map that no pass has taken yet is replaced, not merged: changes found in it alone are
        // lost.
        pendingUpdates_ = std::move(updates);
    }
    wake.signal();
}

void AudioTrackFeeder::pump(std::int64_t p) {
    // -1 stands for no request; of several seeks between two passes the last one counts.
    const std::int64_t r = seekRequest_.exchange(-1, std::memory_order_acq_rel);
    if (r >= 0) {
        for (auto& s : streams_) s->seek(r);
        // The caller's position may date from before the seek, so the rest of the pass works from
        // the target.
        p = r;
    }

    std::optional<UpdateMap> u;
    {
        std::lock_guard lock(gainLock_);
        // Swapping keeps the lock short; the scenes are updated after it is released.
        u.swap(pendingUpdates_);
    }
    if (u) {
        updates_ = std::move(*u);
        for (auto& s : streams_) {
            auto it = updates_.find(s->segment.clipID);
            // A clip absent from the map keeps its current gain and scene; if it opens later, it
            // starts from its segment's own values.
            if (it == updates_.end()) continue;
            s->gain.publish(std::make_shared<const GainBox>(GainBox{it->second.gain}));
            s->updateScene(it->second.scene, it->second.compensation, makeChain_);
        }
    }

    bool changed = false;
    const auto retired = std::remove_if(streams_.begin(), streams_.end(), [&](const std::shared_ptr<SegmentStream>& s) {
        // With no tail, a stream ending at frame 96000 is retired once p reaches 100800.
        return p - 4800 >= s->endFrame + s->tailFrames();
    });
    if (retired != streams_.end()) {
        streams_.erase(retired, streams_.end());
        changed = true;
    }

    for (const auto& seg : track_.segments) {
        const bool open = std::any_of(streams_.begin(), streams_.end(),
                                      [&](const auto& s) { return s->segment.clipID == seg.clipID; });
        if (open) continue;
        const std::int64_t s = framesFromSeconds(seg.start), e = framesFromSeconds(seg.end);
        // kEngineRate frames are one second, the lead a stream gets for filling. A segment already
        // under way opens too, as after a seek into its middle.
        if (!(s < p + kEngineRate && p < e)) continue;
        auto it = updates_.find(seg.clipID);
        const SegmentUpdate update = it != updates_.end() ? it->second : SegmentUpdate{seg.gain, seg.scene, seg.compensation};
        // When no stream can be made, the next pass tries again while the segment is in range.
        if (auto stream = SegmentStream::make(seg, update, p, makeChain_)) {
            streams_.push_back(std::move(stream));
            changed = true;
        }
    }

    // Retired streams close once no render call can still be reading them.
    if (changed) published_.publish(std::make_shared<const StreamSet>(StreamSet{streams_}));
    else published_.releaseReplaced();
    for (auto& s : streams_) s->fill(scratchLeft_.data(), scratchRight_.data());
}

bool AudioTrackFeeder::start(std::function<std::int64_t()> position) {
    if (running_.load(std::memory_order_acquire)) return false;
    if (thread_.joinable()) thread_.join();  // an earlier thread that was told to end
    running_.store(true, std::memory_order_seq_cst);
    thread_ = std::thread([this, position = std::move(position)] {
        platform::nameCurrentThread(threadName());
        run(position);
    });
    return true;
}

void AudioTrackFeeder::run(const std::function<std::int64_t()>& position) {
    while (running_.load(std::memory_order_acquire)) {
        pump(position());
        wake.waitFor(std::chrono::milliseconds(50));
    }
}

void AudioTrackFeeder::requestStop() {
    running_.store(false, std::memory_order_release);
    // Without this the thread could sleep out its wait before seeing the flag.
    wake.signal();
}

void AudioTrackFeeder::join() {
    // A thread cannot join itself, so a call from the feeding thread returns without waiting.
    if (thread_.joinable() && std::this_thread::get_id() != thread_.get_id()) thread_.join();
}

}  // namespace platform::audio
