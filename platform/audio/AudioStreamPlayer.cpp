/*
 * Moves sound from a decoding worker to the output's render callback through a ring, with atomic
 * flags for the state between them. The worker fills the ring while a whole block is free, sets
 * decoded_ after the last write, then waits for the render side to set drained_. The render side
 * switches between buffering and playing and counts the frames it has handed out. Events are
 * raised by the worker alone, which notices render-side changes by polling.
 */
#include "platform/audio/AudioStreamPlayer.h"

#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioRing.h"
#include "platform/media/AudioSampleReader.h"
#include "platform/system/ThreadName.h"

#include <algorithm>
#include <climits>
#include <chrono>
#include <exception>
#include <vector>

namespace platform::audio {

namespace {

constexpr std::size_t kBlockFrames = 4096;

}  // namespace

AudioStreamPlayer::AudioStreamPlayer(Opener open, Listener listener, Options options)
    : open_(std::move(open)), listener_(std::move(listener)), options_(std::move(options)) {
    // The default 2 s give 96000 frames; the floor is two blocks, 8192 frames.
    const std::int64_t capacity =
        std::max<std::int64_t>(framesFromSeconds(options_.bufferSeconds), static_cast<std::int64_t>(kBlockFrames) * 2);
    ring_ = std::make_unique<AudioRing>(capacity);
    // The worker stops writing when less than a block is free, so a threshold above capacity minus
    // one block might never be reached and playing would never resume. The default 0.25 s is 12000
    // frames.
    resumeFrames_ = std::clamp<std::int64_t>(framesFromSeconds(options_.resumeSeconds), 1, capacity - static_cast<std::int64_t>(kBlockFrames));
}

AudioStreamPlayer::~AudioStreamPlayer() { stop(); }

void AudioStreamPlayer::start() {
    // started_ is never cleared, so a stopped player cannot be started again.
    if (started_) return;
    started_ = true;
    output_ = options_.makeOutput ? options_.makeOutput() : AudioOutput::openDefault();
    if (!output_) throw AudioOutputError("There is no sound output.");
    // The output may run before the worker exists: buffering_ begins true, so render() gives
    // silence until enough is held.
    output_->start([this](std::int64_t, std::uint64_t, int frames, float* left, float* right) { render(frames, left, right); });
    worker_ = std::thread([this] { work(); });
}

void AudioStreamPlayer::stop() {
    {
        // Setting the flag under the mutex keeps pause() from missing the wake-up between its
        // check and its wait.
        std::lock_guard lock(wakeMutex_);
        stopping_.store(true, std::memory_order_release);
    }
    wake_.notify_all();
    if (output_) output_->stop();
    // The listener runs on this worker, so stop() must not be called from inside it: the thread
    // would join itself.
    if (worker_.joinable()) worker_.join();
}

double AudioStreamPlayer::position() const { return secondsFromFrames(played_.load(std::memory_order_acquire)); }

bool AudioStreamPlayer::pause(int ms) {
    std::unique_lock lock(wakeMutex_);
    return wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_.load(std::memory_order_acquire); });
}

// `told` is the state last reported. A change that reverts between two polls is not reported.
void AudioStreamPlayer::tellBuffering(bool& told) {
    const bool now = isBuffering();
    if (now == told) return;
    told = now;
    listener_(Event::bufferingChanged, {});
}

// Real time: no lock, no allocation. Plays what the ring holds; when it runs dry before the
// worker has decoded the end, waits until a little is held again.
void AudioStreamPlayer::render(int frames, float* left, float* right) {
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    if (drained_.load(std::memory_order_relaxed)) return;
    if (buffering_.load(std::memory_order_relaxed)) {
        const std::int64_t held = ring_->head() - ring_->tail();
        // decoded_ lifts the threshold, so a sound of 5000 frames still plays although it never
        // reaches 12000.
        if (held < resumeFrames_ && !decoded_.load(std::memory_order_acquire)) return;
        buffering_.store(false, std::memory_order_release);
    }
    // Read before the ring: once the worker says it has decoded all, every frame is in it.
    const bool complete = decoded_.load(std::memory_order_acquire);
    const std::int64_t at = played_.load(std::memory_order_relaxed);
    const std::int64_t got = ring_->mix(at, frames, left, right);
    // Only delivered frames count, so the position stands still during a dry spell and the next
    // mix() asks for exactly the frame the ring holds next.
    played_.store(at + got, std::memory_order_release);
    if (got < frames) {
        // A last frame that exactly fills a block leaves got equal to frames; drained_ is then set
        // by the next call, which gets 0.
        if (complete) drained_.store(true, std::memory_order_release);
        else buffering_.store(true, std::memory_order_release);
    }
}

void AudioStreamPlayer::work() {
    nameCurrentThread("AuditionRead");
    auto stopping = [this] { return stopping_.load(std::memory_order_acquire); };
    auto fail = [&](const std::string& reason) {
        if (!stopping()) listener_(Event::failed, reason);
    };
    // Matches the initial buffering_, so the first event comes when playing begins.
    bool toldBuffering = true;
    try {
        std::unique_ptr<media::AudioSampleReader> reader = open_(stopping);
        if (!reader) {
            fail("The sound could not be opened.");
            return;
        }
        std::vector<float> interleaved(kBlockFrames * 2), left(kBlockFrames), right(kBlockFrames);
        const std::int64_t most = options_.maxSeconds > 0 ? framesFromSeconds(options_.maxSeconds) : INT64_MAX;
        std::int64_t written = 0;
        while (written < most) {
            if (stopping()) return;
            tellBuffering(toldBuffering);
            // Waiting for a whole free block means the write below cannot overrun unread frames.
            // The 10 ms pause also ends early on stop().
            if (ring_->freeSpace() < static_cast<std::int64_t>(kBlockFrames)) {
                if (pause(10)) return;
                continue;
            }
            // The last read is shortened so that exactly maxSeconds are played.
            const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(kBlockFrames, most - written));
            const std::size_t n = reader->read(interleaved.data(), want);
            if (n == 0) break;
            written += static_cast<std::int64_t>(n);
            for (std::size_t i = 0; i < n; ++i) {
                left[i] = interleaved[2 * i];
                right[i] = interleaved[2 * i + 1];
            }
            ring_->write(left.data(), right.data(), static_cast<std::int64_t>(n));
        }
    } catch (const std::exception& e) {
        fail(e.what());
        return;
    }
    // The release after the last write lets render() conclude that a short mix is the end and not
    // a dry spell.
    decoded_.store(true, std::memory_order_release);
    while (!hasEnded()) {
        if (pause(10)) return;
        tellBuffering(toldBuffering);
    }
    // Buffering may have changed after the last poll; this reports it before the end is told.
    tellBuffering(toldBuffering);
    if (!stopping()) listener_(Event::ended, {});
}

}  // namespace platform::audio
