#pragma once
// Plays one sound from start to end at full volume: a worker thread opens and decodes it (a
// file, or an address that streams) into a bounded ring, and the sound output plays the ring.
// While the ring runs dry before the end the player waits for data (buffering) and plays on
// once a little is held again. Its end and a failure are told from the worker thread.
#include "platform/audio/AudioOutput.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform::media {
class AudioSampleReader;
}

namespace platform::audio {

class AudioRing;

class AudioStreamPlayer {
public:
    // Opens the reader (48 kHz stereo) on the worker thread; may wait for the network and
    // should give up when `stopping` answers true. Throws media::MediaReadError.
    using Opener = std::function<std::unique_ptr<media::AudioSampleReader>(const std::function<bool()>& stopping)>;

    enum class Event {
        bufferingChanged,  // isBuffering() changed (told soon after, not from the render thread)
        ended,             // every frame was played
        failed,            // the sound could not be opened, read or played; see the reason
    };
    // Runs on the worker thread; never after stop() has returned.
    using Listener = std::function<void(Event event, const std::string& reason)>;

    struct Options {
        // The output; none: the default sound device (silent when there is none).
        std::function<std::unique_ptr<AudioOutput>()> makeOutput;
        double bufferSeconds = 2.0;   // the most decoded ahead
        double resumeSeconds = 0.25;  // held before playing starts or goes on after running dry
        // The most that is played: a source that runs on past it ends there. 0: no bound.
        double maxSeconds = 0;
    };

    AudioStreamPlayer(Opener open, Listener listener, Options options);
    // Stops and joins.
    ~AudioStreamPlayer();
    AudioStreamPlayer(const AudioStreamPlayer&) = delete;
    AudioStreamPlayer& operator=(const AudioStreamPlayer&) = delete;

    // Starts the output and the worker; a second call does nothing.
    void start();
    // Stops the output, cancels the worker (an open or read that waits is interrupted) and
    // joins it. Afterwards the listener is not called.
    void stop();

    // Seconds of sound handed to the output so far.
    double position() const;
    bool isBuffering() const { return buffering_.load(std::memory_order_acquire); }
    bool hasEnded() const { return drained_.load(std::memory_order_acquire); }

private:
    void work();
    void render(int frames, float* left, float* right);
    // Waits up to `ms` or until stopped; true when stopped.
    bool pause(int ms);
    void tellBuffering(bool& told);

    Opener open_;
    Listener listener_;
    Options options_;
    std::unique_ptr<AudioRing> ring_;
    std::int64_t resumeFrames_ = 0;
    std::unique_ptr<AudioOutput> output_;
    std::thread worker_;
    bool started_ = false;

    std::atomic<bool> stopping_{false};
    std::mutex wakeMutex_;
    std::condition_variable wake_;

    // Render side (written by the output's thread, read by anyone).
    std::atomic<std::int64_t> played_{0};
    std::atomic<bool> buffering_{true};
    std::atomic<bool> drained_{false};
    // Worker side: every frame of the sound is in the ring.
    std::atomic<bool> decoded_{false};
};

}  // namespace platform::audio
