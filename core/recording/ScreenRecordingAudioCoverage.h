#pragma once
// When a gap at the start or end of a finished recording's audio track is worth reporting.
namespace tavlen {

struct ScreenRecordingAudioCoverage {
    ScreenRecordingAudioCoverage() = delete;

    static constexpr double toleranceSeconds = 0.5;

    // Only a gap longer than the tolerance counts; NaN never does.
    static constexpr bool isSignificant(double gapSeconds) { return gapSeconds > toleranceSeconds; }
};

}  // namespace tavlen
