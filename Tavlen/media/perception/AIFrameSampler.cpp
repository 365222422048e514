/*
 * Supplies decoded pictures of a clip, each with its time. A still clip takes the image file
 * route, any other clip has the middles of equal slices of its source window decoded one after
 * another. A bad path or a failed decode shortens the list instead of raising an error.
 */
#include "Tavlen/media/perception/AIFrameSampler.h"

#include "model/timeline/EditClip.h"
#include "Tavlen/media/perception/FrameGenerator.h"
#include "core/media/FileURL.h"
#include "platform/media/StillImageReader.h"

#include <algorithm>

namespace tavlen::AIFrameSampler {

// Taking slice middles keeps the samples off both ends of the range: 4 samples of 0 to 8 fall at
// 1, 3, 5 and 7.
std::vector<double> times(long long count, double start, double end) {
    const long long n = count > 1 ? count : 1;
    const double span = end - start >= 0 ? end - start : 0;
    std::vector<double> result;
    result.reserve(static_cast<std::size_t>(n));
    for (long long j = 0; j < n; ++j)
        result.push_back(start + span * (static_cast<double>(j) + 0.5) / static_cast<double>(n));
    return result;
}

std::optional<QImage> stillImage(const std::filesystem::path& file, int maxSize) {
    QImage image = platform::media::readStillImage(file, std::max(maxSize, 1));
    if (image.isNull()) return std::nullopt;
    // Every sampled picture has the movie frames' pixel layout, whatever the file stored
    // (palette, grey, 16-bit), so the detectors and the sheet see one format.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::vector<Frame> frames(const EditClip& clip, long long count, int maxSize) {
    // A still looks the same at any time, so count is ignored here.
    if (clip.stillImageURL) {
        const auto path = FileURL::toPath(*clip.stillImageURL);
        if (!path) return {};
        auto image = stillImage(*path, maxSize);
        if (!image) return {};
        return {Frame{0, std::move(*image)}};
    }
    const auto path = FileURL::toPath(clip.sourceURL.get());
    if (!path) return {};
    std::vector<Frame> result;
    // One generator serves all the times. A time without an image is skipped, so a frame's index
    // doesn't tell its time; use the time stored with it.
    FrameGenerator generator(*path, FrameGeneratorSettings::clipSampler(maxSize));
    for (const double t : times(count, clip.sourceStart, clip.sourceStart + clip.sourceDuration))
        if (auto image = generator.image(t)) result.push_back({t, std::move(*image)});
    return result;
}

}  // namespace tavlen::AIFrameSampler
