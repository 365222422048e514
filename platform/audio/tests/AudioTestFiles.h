#pragma once
// Small sound files made with the real ffmpeg for the engine tests, and gain curves to shape them.
#include "platform/audio/AudioEngineConfig.h"
#include "platform/audio/FrameSink.h"

#include "MediaFixtures.h"
#include "model/tests/project/ProjectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace audiotest {

// The sounds are made once per test program, in a folder removed when it ends.
inline std::filesystem::path folder() {
    static const tavlen::testing::TempFolder dir("orvik-audio-tests");
    return dir.path();
}

// A float WAV of a mono lavfi source ("sine=frequency=440:duration=2"), at `rate` Hz, with the
// same signal at full level on each of `channels` channels (no centre-mix attenuation).
inline std::filesystem::path sound(const std::string& name, const std::string& source, int rate = 48000, int channels = 2) {
    const auto path = folder() / name;
    if (std::filesystem::exists(path)) return path;
    std::string pan = "pan=" + std::to_string(channels) + "c";
    for (int c = 0; c < channels; ++c) pan += "|c" + std::to_string(c) + "=c0";
    const auto r = mediatest::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-af", pan, "-ar",
                                       std::to_string(rate), "-c:a", "pcm_f32le", path.string()});
    EXPECT_EQ(r.exitCode, 0) << "ffmpeg could not make " << name;
    return path;
}

// Straight lines between (time, gain) points, 1 outside them: a stand-in for a clip's table.
class PointGain final : public platform::audio::GainSampler {
public:
    explicit PointGain(std::vector<std::pair<double, float>> points) : points_(std::move(points)) {}
    float value(double t) const override {
        if (points_.empty() || t < points_.front().first) return 1.0f;
        for (std::size_t i = 1; i < points_.size(); ++i) {
            if (t < points_[i].first) {
                const auto& [t0, g0] = points_[i - 1];
                const auto& [t1, g1] = points_[i];
                return t1 > t0 ? g0 + (g1 - g0) * static_cast<float>((t - t0) / (t1 - t0)) : g1;
            }
        }
        return points_.back().second;
    }

private:
    std::vector<std::pair<double, float>> points_;
};

inline platform::audio::AudioEngineConfig::Segment segment(const std::filesystem::path& url, double start, double end,
                                                           double sourceStart = 0, double speed = 1) {
    platform::audio::AudioEngineConfig::Segment s;
    s.clipID = platform::Uuid::random();
    s.url = url;
    s.start = start;
    s.end = end;
    s.sourceStart = sourceStart;
    s.speed = speed;
    return s;
}

// Collects the mixdown; `limitFrames` is what the export expects.
class CollectingSink final : public platform::audio::FrameSink {
public:
    explicit CollectingSink(std::int64_t limitFrames) : limit_(limitFrames) {}
    std::int64_t limit() const override { return limit_; }
    std::int64_t received() const override { return received_; }
    void append(const float* samples, std::int64_t count, std::int64_t frames) override {
        samples_.insert(samples_.end(), samples, samples + count);
        received_ += frames;
        ++appends;
    }
    const std::vector<float>& samples() const { return samples_; }
    int appends = 0;

private:
    std::int64_t limit_;
    std::int64_t received_ = 0;
    std::vector<float> samples_;
};

}  // namespace audiotest
