#pragma once
// What the playback clock needs of an audio engine.

namespace platform::audio {

class PlaybackAudioSource {
public:
    virtual ~PlaybackAudioSource() = default;
    virtual void seek(double seconds) = 0;
    virtual void play(double seconds) = 0;
    virtual void pause() = 0;
    virtual double playbackPosition() const = 0;
    // Restarts a stopped output at the same position and play state; true when it had to.
    // Throws AudioOutputError when the output cannot start.
    virtual bool restartIfStopped() = 0;
    virtual bool isPlaying() const = 0;
};

}  // namespace platform::audio
