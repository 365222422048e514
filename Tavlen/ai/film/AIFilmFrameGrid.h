#pragma once
// The project frame grid the production evidence is tied to: which frames a clip really shows,
// and the times an output review or a seam review must have looked at.
#include <optional>
#include <utility>
#include <vector>

namespace tavlen {
struct EditClip;
}

namespace tavlen::AIFilmProductionEvidence {

struct ClipFrameSpan {
    double sourceStart = 0;
    double sourceDuration = 0;
    double speed = 1;
    double timelineStart = 0;
    int frameRate = 30;  // the project frame rate: 24, 30 or 60

    static ClipFrameSpan of(const EditClip& clip, int frameRate);
};

// (first, last) timeline times of the clip's first and last frame on the grid, or none when the
// span is unusable or shows no frame start.
std::optional<std::pair<double, double>> usedFrameBounds(const ClipFrameSpan& span);
// Source times of the head and tail frames an output review must sample (0 to 11, ascending).
std::vector<double> outputSampleTimes(const ClipFrameSpan& span);
// Timeline times around the cut between two clips a seam review must sample (0 to 12, ascending).
std::vector<double> seamSampleTimes(const ClipFrameSpan& left, const ClipFrameSpan& right);

}  // namespace tavlen::AIFilmProductionEvidence
