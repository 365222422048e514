#pragma once
// Pictures of one media file at chosen times, the way every perception caller reads them:
// upright (the display matrix applied), high dynamic range brought to standard range by the
// frame reader, shrunk to fit a box with the proportions kept (never enlarged), and each
// request answered with a picture within the tolerance of its time or a failure for that time
// alone. Requests follow one another; callers keep the time they asked for. Blocking: run it
// on a media-read queue, one instance per thread.
#include <QImage>
#include <QSize>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace platform::media {
class VideoFrameReader;
}

namespace tavlen {

struct FrameGeneratorSettings {
    int maxWidth = 0, maxHeight = 0;  // 0: the picture's own size
    double tolerance = 0;             // seconds before and after the asked time
    bool applyTransform = true;       // turn the picture upright

    // The settings of each kind of caller.
    static FrameGeneratorSettings fileMoments() { return {1280, 1280, 0.1, true}; }
    static FrameGeneratorSettings clipSampler(int side) { return {side, side, 0.25, true}; }
    static FrameGeneratorSettings middleFrames() { return {768, 768, 0.5, true}; }
    static FrameGeneratorSettings shotMiddles() { return {768, 768, 0.2, true}; }
    static FrameGeneratorSettings textScan() { return {1280, 1280, 0.5, true}; }
};

class FrameGenerator {
public:
    // Opens nothing yet: the file is opened on the first request.
    FrameGenerator(std::filesystem::path file, FrameGeneratorSettings settings);
    ~FrameGenerator();
    FrameGenerator(const FrameGenerator&) = delete;
    FrameGenerator& operator=(const FrameGenerator&) = delete;

    // The picture at `seconds` (a negative time is taken as 0), or nothing when no frame can be
    // read there; a failed time does not spoil the next request. A still picture gives its
    // one picture at every time.
    std::optional<QImage> image(double seconds);

    const FrameGeneratorSettings& settings() const { return settings_; }

private:
    std::filesystem::path file_;
    FrameGeneratorSettings settings_;
    std::unique_ptr<platform::media::VideoFrameReader> reader_;
    bool opened_ = false;
    bool still_ = false;
    QImage stillImage_;
    double duration_ = 0;
};

// The asset facts that perception callers load, each failing alone into its default.
namespace FrameReading {
// Seconds; 0 when the file states none or cannot be read.
double duration(const std::filesystem::path& file);
// Whether the file has a video track (attached cover pictures are not tracks).
bool hasVideoTrack(const std::filesystem::path& file);
// The first video track's natural size (before its transform); 16 × 9 when it cannot be read.
QSize naturalSize(const std::filesystem::path& file);
}  // namespace FrameReading

}  // namespace tavlen
