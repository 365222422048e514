#pragma once
// Still pictures for the perception features: sample times spread over a range, image files
// decoded at a bounded size, and frames of a timeline clip's source window. No state.
#include "Tavlen/media/perception/SampledFrame.h"

#include <QImage>

#include <filesystem>
#include <optional>
#include <vector>

namespace tavlen {

struct EditClip;

namespace AIFrameSampler {

// One sampled picture with the time it was asked for.
using Frame = SampledFrame;

// The middles of `count` equal slices of [start, end]; a count below 2 gives the one middle,
// an end before the start gives copies of the start.
std::vector<double> times(long long count, double start, double end);

// The file's first picture, upright, its longer side at most `maxSize`; nothing when the file
// is no picture. Any thread.
std::optional<QImage> stillImage(const std::filesystem::path& file, int maxSize);

// `count` frames of the clip's source window (one frame at 0 for a still clip), in time order.
// Never fails: problems show as fewer frames. Blocking: run it off the main thread.
std::vector<Frame> frames(const EditClip& clip, long long count, int maxSize);

}  // namespace AIFrameSampler
}  // namespace tavlen
