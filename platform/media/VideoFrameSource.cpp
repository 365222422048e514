// The frame renderer's decoder-backed sources: one VideoFrameReader per track and file.
#include "platform/media/FrameRenderer.h"

#include "platform/media/VideoFrameReader.h"

#include <algorithm>
#include <cmath>

namespace platform::media {

namespace {
class ReaderSource final : public FrameSource {
public:
    explicit ReaderSource(std::unique_ptr<VideoFrameReader> reader)
        : reader_(std::move(reader)), opaque_(!reader_->hasAlpha()) {}
    QImage frameAt(double seconds) override { return reader_->frameAt(seconds); }
    bool isOpaque() const override { return opaque_; }

private:
    // Must stay declared before opaque_: members are initialised in this order, and opaque_ is
    // computed from the reader already moved in here.
    std::unique_ptr<VideoFrameReader> reader_;
    bool opaque_;
};
}  // namespace

// Picks the thread count by picture area, 0 leaving it to libav: 1920 × 1080 is 2,073,600 pixels,
// over the first limit and under the second, so 2; 3840 × 2160 gives 4.
int playbackDecodeThreads(double width, double height) {
    const double pixels = width * height;
    // Written as negations so that NaN is caught as well as zero and negative sizes.
    if (!(width > 0) || !(height > 0) || !std::isfinite(pixels)) return 0;
    if (pixels <= 1280.0 * 720) return 1;
    if (pixels <= 1920.0 * 1088) return 2;
    if (pixels <= 4096.0 * 2160) return 4;
    return 0;
}

FrameSourceOpener videoFrameSourceOpener(int threads) {
    return [threads](const SourceTrack& track, QSize maxSize) -> std::unique_ptr<FrameSource> {
        if (!track.isVideo) return nullptr;
        VideoFrameReader::Options options;
        // A size with either side zero or less counts as empty and lifts both limits, giving
        // native size.
        options.maxWidth = maxSize.isEmpty() ? 0 : maxSize.width();
        options.maxHeight = maxSize.isEmpty() ? 0 : maxSize.height();
        options.applyRotation = false;
        // The by-size marker is compared before the clamp; other negative counts become 0.
        options.threads =
            threads == kThreadsBySize ? playbackDecodeThreads(track.naturalWidth, track.naturalHeight) : std::max(threads, 0);
        try {
            return std::make_unique<ReaderSource>(std::make_unique<VideoFrameReader>(track.path, options));
        } catch (const MediaReadError&) {
            return nullptr;
        }
    };
}

}  // namespace platform::media
