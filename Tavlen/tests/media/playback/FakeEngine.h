#pragma once
// A stand-in audio engine for the playback clock: it records what it is told, and its output can
// be stopped (a restart brings it back) or broken (a restart fails).
#include "platform/audio/PlaybackAudioSource.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace playbacktest {

class FakeEngine final : public platform::audio::PlaybackAudioSource {
public:
    void seek(double s) override { calls.push_back("seek " + std::to_string(s)); position = s; }
    void play(double s) override { calls.push_back("play " + std::to_string(s)); position = s; playing = true; }
    void pause() override { calls.push_back("pause"); playing = false; }
    double playbackPosition() const override { return position; }
    bool restartIfStopped() override {
        if (failRestart) throw std::runtime_error("no device");
        const bool had = stopped;
        stopped = false;
        return had;
    }
    bool isPlaying() const override { return playing; }

    std::vector<std::string> calls;
    double position = 0;
    bool playing = false;
    bool stopped = false;
    bool failRestart = false;
};

}  // namespace playbacktest
