#pragma once
// Joins the spoken pieces of a line into one run of samples: each piece's own speech is cut out
// of its engine output with a short lead-in, ended where the voice has died away (never inside
// the carrier sentence spoken after it), faded at both edges and followed by the pause the piece
// asks for; every word unit becomes a marker. Also the speed search that fits a line's length.
// Qt-free.
#include "Tavlen/voice/speech/AIVoiceWordsMarker.h"
#include "Tavlen/voice/speech/KokoroVoicePieces.h"
#include "TavlenKokoro/KokoroTokens.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tavlen::KokoroVoiceAssembly {

struct SpokenPiece {
    KokoroVoicePieces::Range range;  // the piece's UTF-16 offsets in the line
    std::vector<float> samples;      // the whole engine output (carrier included), finite
    std::vector<int> frames;         // duration of every spoken id, in frames
    std::vector<KokoroUnit> units;   // the piece's own words
    double pauseAfter = 0;           // seconds of silence after the piece
    std::optional<std::int64_t> speechLimit;  // first sample of the carrier's speech

    bool operator==(const SpokenPiece&) const = default;
};

struct Joined {
    std::vector<float> samples;
    std::vector<AIVoiceWords::Marker> markers;
};

// One measured pass of a line: the engine speed and the length it gave, in samples.
struct SpeedPoint {
    double speed = 1;
    double length = 0;
};

inline constexpr double leadIn = 0.05;
inline constexpr double fadeIn = 0.005;
inline constexpr double fadeOut = 0.015;
inline constexpr double quietWindow = 0.04;
inline constexpr double quietHop = 0.01;
inline constexpr double quietReach = 0.2;
inline constexpr float quietLevel = 0.006f;

// [0, f0, f0 + f1, ...]: token i covers c[i] × samplesPerFrame up to c[i + 1] × samplesPerFrame.
std::vector<std::int64_t> cumulativeFrames(std::span<const int> frames);
// c[k] with k clamped to the list (an empty list reads as 0).
std::int64_t frameAt(std::span<const std::int64_t> cumulative, std::int64_t k);

Joined join(std::span<const SpokenPiece> pieces, int sampleRate, int samplesPerFrame);

// The sample where a piece is cut off: the first quiet window after `speechEnd`, at most
// `quietReach` seconds after it, never past the samples nor past `limit`.
std::int64_t quietEnd(std::span<const float> samples, std::int64_t speechEnd, std::optional<std::int64_t> limit,
                      int sampleRate);

// Linear fades over the first `fadeIn` and the last `fadeOut` samples; the first and the last
// sample become 0.
void applyFades(std::span<float> samples, std::int64_t fadeIn, std::int64_t fadeOut);

// The engine speed to try next so that the line's length meets `target` samples, from the
// passes measured so far; within 0.5 ... 2.2.
double nextSpeed(std::span<const SpeedPoint> points, double target);

}  // namespace tavlen::KokoroVoiceAssembly
