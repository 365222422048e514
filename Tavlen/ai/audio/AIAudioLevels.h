#pragma once
// Numbers an AI can read from a file's waveform summary: level windows on a fixed 2048-frame
// grid, the level of what is heard with its silences, a coarse loudness curve, and the JSON
// entries that carry them. Reads no media; pure functions, any thread.
#include "Tavlen/media/waveform/WaveformPeaks.h"
#include "mcp-kit/JSONValue.h"

#include <optional>
#include <utility>
#include <vector>

namespace tavlen {

struct EditClip;

namespace AIAudioLevels {

inline constexpr std::int64_t gridFrames = 2048;
inline constexpr double floorDB = -60;

struct Window {
    double start = 0;
    double end = 0;
    double meanSquare = 0;
    double peak = 0;
    friend bool operator==(const Window&, const Window&) = default;
};

struct Silence {
    double start = 0;
    double end = 0;
    friend bool operator==(const Silence&, const Silence&) = default;
};

struct Report {
    std::optional<double> levelDB;
    double peakDB = floorDB;
    std::vector<Silence> silences;
    double silentSeconds = 0;
    friend bool operator==(const Report&, const Report&) = default;
};

struct Curve {
    double from = 0;
    double step = 0;
    std::vector<int> db;
    friend bool operator==(const Curve&, const Curve&) = default;
};

// 20·log10 of an amplitude within -60 … +6.02 dB; nothing to hear (0, negative, not finite) is -60.
double decibels(double amplitude);
// Halves away from zero, to the nearest multiple of `step`.
double rounded(double value, double step);

std::vector<Window> windows(const WaveformPeaks& peaks, double from, double to);
// The part of the clip's source that plays within from…to (timeline seconds), in source seconds.
std::optional<std::pair<double, double>> sourceRange(const EditClip& clip, std::optional<double> from,
                                                     std::optional<double> to);
// Source windows moved to timeline seconds with mute, volume or volume curve, fades and the track gain.
std::vector<Window> timelineWindows(const std::vector<Window>& windows, const EditClip& clip, double trackGain);
Report report(const std::vector<Window>& windows, double silenceDB, double minimumSilence);
std::optional<Curve> curve(const std::vector<Window>& windows, int maxPoints);
// The loudest bucket's middle; nothing for a curve without values.
std::optional<double> loudestAt(const Curve& curve);
// The entries a caller merges into its own answer object.
mcpkit::JSONValue::Object json(const Report& report, const std::optional<Curve>& curve, bool detailed);

}  // namespace AIAudioLevels

}  // namespace tavlen
