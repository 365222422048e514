#pragma once
// Stereo audio of the sound-effect synthesizer: two equal-length channels of doubles at 48 kHz,
// nominally within -1 ... 1, and the in-place operations the recipes and the finishing chain use.
#include <cstddef>
#include <vector>

namespace tavlen {

struct SFXBuffer {
    std::vector<double> left;
    std::vector<double> right;

    SFXBuffer() = default;
    // `count` samples of silence (a negative count gives an empty buffer).
    explicit SFXBuffer(long count);

    bool operator==(const SFXBuffer&) const = default;

    std::size_t size() const { return left.size(); }
    bool empty() const { return left.empty(); }

    // Left first, as 32-bit floats for the file writer.
    std::vector<std::vector<float>> floatChannels() const;

    // Equal-power pan: -1 hard left, 0 centre, +1 hard right. An index outside is ignored.
    void panAdd(long index, double value, double pan);
    // The left and right gains of a pan position, for a sound that stays in one place.
    struct PanGains {
        double left;
        double right;
    };
    static PanGains panGains(double pan);
    void panAdd(long index, double value, const PanGains& gains) { add(index, value * gains.left, value * gains.right); }
    // Adds one value to each channel at `index`; an index outside is ignored.
    void add(long index, double leftValue, double rightValue);
    // Cuts trailing samples or appends silence; a negative count counts as 0.
    void resize(long count);
    // Largest absolute sample of either channel; 0 when empty.
    double peak() const;
    // Grows to hold `other` from `offset` on, then adds it scaled by `gain`.
    void mix(const SFXBuffer& other, double gain, long offset);
    void scale(double gain);
    // Scales so that the peak lands on `decibels` dBFS; silence is left alone.
    void normalizePeak(double decibels);
    // A smoothstep rise over the first `seconds` (the first sample becomes 0).
    void fadeIn(double seconds);
    // A linear fall over the last `seconds` (the last sample becomes 0).
    void fadeOut(double seconds);
    void reverse();
    // The loudest 400 ms window (every 100 ms) of the K-weighted sum of both channels, in LUFS;
    // a buffer of 400 ms or less is one window; -200 when empty.
    double maxMomentaryLoudness() const;
};

}  // namespace tavlen
