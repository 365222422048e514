/*
 * Plays one file's sound in step with a clock that the main thread sets. A worker thread decodes
 * stereo blocks into a ring, and the output's callback takes from that ring the frames that belong
 * to each block's host time. The main thread moves the worker by raising a generation under the
 * mutex, and hands the callback its start frame and start instant through atomics. Without an
 * output or a readable sound track the worker ends at once and the rest runs silently.
 */
#include "Tavlen/cloud/upscale/ui/CompareSound.h"

#include "platform/audio/AudioRing.h"
#include "platform/media/AudioSampleReader.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <vector>

namespace tavlen {

namespace {

constexpr int kCompareSoundRate = 48000;
constexpr std::int64_t kCompareRingFrames = kCompareSoundRate * 2;  // two seconds decoded ahead at most
constexpr std::size_t kCompareReadFrames = 1024;

// Used both to label the ring and to set the start frame, so the two agree on rounding: 0.5 s is
// frame 24000, and negative times give frame 0.
std::int64_t soundFrameAt(double seconds) {
    return static_cast<std::int64_t>(std::llround(std::max(0.0, seconds) * kCompareSoundRate));
}

}  // namespace

CompareSound::CompareSound(std::filesystem::path file, MakeOutput makeOutput) : file_(std::move(file)) {
    ring_ = std::make_unique<platform::audio::AudioRing>(kCompareRingFrames);
    try {
        output_ = makeOutput ? makeOutput() : platform::audio::AudioOutput::openDefault();
        if (output_)
            output_->start([this](std::int64_t, std::uint64_t hostNanos, int frames, float* left, float* right) {
                render(hostNanos, frames, left, right);
            });
    } catch (const std::exception&) {
        // No output could start: the pictures play without sound.
        output_.reset();
    }
    // Started last because the worker reads output_ without a lock.
    worker_ = std::jthread([this](std::stop_token stop) { work(stop); });
}

CompareSound::~CompareSound() {
    if (output_) output_->stop();
    worker_.request_stop();
    {
        std::lock_guard lock(mutex_);
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

// A counter rather than a flag: several moves made before the worker wakes collapse into one, to
// the latest position.
void CompareSound::restartAt(double seconds) {
    {
        std::lock_guard lock(mutex_);
        ++generation_;
        from_ = std::max(0.0, seconds);
    }
    wake_.notify_all();
}

void CompareSound::prepare(double seconds) {
    playing_.store(false, std::memory_order_release);
    // Nothing has been played since the last prepare for this position, so what was decoded for it
    // is kept.
    if (preparedAt_ == seconds) return;
    preparedAt_ = seconds;
    restartAt(seconds);
}

void CompareSound::play(double seconds, std::uint64_t hostNanos) {
    playing_.store(false, std::memory_order_release);
    // After a prepare for the same position the ring is used as it stands; otherwise the worker is
    // sent there and the first blocks may find nothing decoded yet.
    if (preparedAt_ != seconds) restartAt(seconds);
    preparedAt_ = -1;  // what the ring holds is played from now on
    startFrame_.store(soundFrameAt(seconds), std::memory_order_relaxed);
    startHost_.store(hostNanos, std::memory_order_relaxed);
    firstSound_.store(0, std::memory_order_relaxed);
    // This release store pairs with the acquire load in render, which makes the relaxed stores
    // above visible there. It has to stay last.
    playing_.store(true, std::memory_order_release);
}

void CompareSound::pause() {
    playing_.store(false, std::memory_order_release);
    preparedAt_ = -1;
}

void CompareSound::render(std::uint64_t hostNanos, int frames, float* left, float* right) {
    // The early returns below leave this silence as the block's content.
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    if (!playing_.load(std::memory_order_acquire)) {
        // Lets a restart be taken while nothing plays, so the worker can fill the ring.
        ring_->adoptRestart();
        return;
    }
    const std::uint64_t start = startHost_.load(std::memory_order_relaxed);
    const std::int64_t from = startFrame_.load(std::memory_order_relaxed);
    std::int64_t skip = 0;  // silent frames before the start instant
    std::int64_t at = from;
    if (hostNanos < start) {
        // With a start 5 ms after the block's instant, 240 frames stay silent; a block of 512 then
        // takes 272 frames beginning at `from`.
        skip = static_cast<std::int64_t>((start - hostNanos) * kCompareSoundRate / 1000000000ull);
        if (skip >= frames) {
            ring_->adoptRestart();
            return;
        }
    } else {
        // The position is worked out afresh from the host clock for each block, so a delayed block
        // skips ahead instead of playing late: 10 ms after the start it is from + 480.
        at = from + static_cast<std::int64_t>((hostNanos - start) * kCompareSoundRate / 1000000000ull);
    }
    const std::int64_t delivered = ring_->mix(at, frames - skip, left + skip, right + skip);
    if (delivered > 0) {
        played_.fetch_add(delivered, std::memory_order_acq_rel);
        std::uint64_t none = 0;
        // Succeeds only while the value is still the 0 that play() stored, so later blocks don't
        // overwrite the first one's instant.
        firstSound_.compare_exchange_strong(none, hostNanos, std::memory_order_acq_rel);
    }
}

void CompareSound::work(std::stop_token stop) {
    std::unique_ptr<platform::media::AudioSampleReader> reader;
    try {
        std::error_code ec;
        if (output_ && std::filesystem::is_regular_file(file_, ec)) {
            platform::media::AudioSampleReader::Options options;
            options.sampleRate = kCompareSoundRate;
            options.channels = 2;
            options.decoderThreads = 1;
            reader = std::make_unique<platform::media::AudioSampleReader>(file_, options);
        }
    } catch (const std::exception&) {
        reader.reset();  // no sound track, or none that can be read
    }
    if (!reader) return;

    std::vector<float> interleaved(kCompareReadFrames * 2), left(kCompareReadFrames), right(kCompareReadFrames);
    // Differs from the initial generation 0, so the first pass seeks and labels the ring even
    // before any prepare or play.
    std::uint64_t seen = ~std::uint64_t{0};
    bool atEnd = false;
    for (;;) {
        double from = 0;
        {
            // render never notifies, so room in the ring is noticed only when the 10 ms wait runs
            // out.
            std::unique_lock lock(mutex_);
            // Waits for a new position, or for room once the output has taken what it holds.
            wake_.wait_for(lock, stop, std::chrono::milliseconds(10), [&] { return generation_ != seen; });
            if (stop.stop_requested()) return;
            if (generation_ != seen) {
                seen = generation_;
                from = from_;
                try {
                    reader->seek(from);
                } catch (const std::exception&) {
                }
                ring_->restart(soundFrameAt(from));
                atEnd = false;
            }
        }
        // The output drops what the ring held before the restart first.
        if (atEnd || ring_->restartPending()) continue;
        // Reads only when a full block fits, so whatever the read returns can be written whole.
        while (!stop.stop_requested() && ring_->freeSpace() >= static_cast<std::int64_t>(kCompareReadFrames)) {
            {
                std::lock_guard lock(mutex_);
                // Checked before each read, so a move takes effect after one block at most instead
                // of after the ring has filled.
                if (generation_ != seen) break;
            }
            std::size_t n = 0;
            try {
                n = reader->read(interleaved.data(), kCompareReadFrames);
            } catch (const std::exception&) {
                // A read error counts as the end of the file: decoding rests until the next
                // generation clears atEnd.
                n = 0;
            }
            if (n == 0) {
                atEnd = true;
                break;
            }
            for (std::size_t i = 0; i < n; ++i) {
                left[i] = interleaved[2 * i];
                right[i] = interleaved[2 * i + 1];
            }
            ring_->write(left.data(), right.data(), static_cast<std::int64_t>(n));
        }
    }
}

}  // namespace tavlen
