#include "Tavlen/media/perception/FrameGenerator.h"

#include "Tavlen/media/read/MediaAssetCache.h"
#include "platform/media/StillImageReader.h"
#include "platform/media/VideoFrameReader.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

FrameGenerator::FrameGenerator(std::filesystem::path file, FrameGeneratorSettings settings)
    : file_(std::move(file)), settings_(settings) {}

FrameGenerator::~FrameGenerator() = default;

namespace {

// A still picture fitted into the box, never enlarged.
QImage fitted(QImage image, int maxWidth, int maxHeight) {
    if (image.isNull()) return image;
    double scale = 1;
    if (maxWidth > 0) scale = std::min(scale, double(maxWidth) / image.width());
    if (maxHeight > 0) scale = std::min(scale, double(maxHeight) / image.height());
    if (scale >= 1) return image;
    const int w = std::max(1, int(std::lround(image.width() * scale)));
    const int h = std::max(1, int(std::lround(image.height() * scale)));
    return image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

std::optional<QImage> FrameGenerator::image(double seconds) {
    if (!std::isfinite(seconds)) return std::nullopt;
    seconds = std::max(seconds, 0.0);
    if (!opened_) {
        opened_ = true;
        try {
            platform::media::VideoFrameReader::Options options;
            options.maxWidth = settings_.maxWidth;
            options.maxHeight = settings_.maxHeight;
            options.applyRotation = settings_.applyTransform;
            reader_ = std::make_unique<platform::media::VideoFrameReader>(file_, options);
            duration_ = reader_->duration();
        } catch (const std::exception&) {
            // Not a movie: a still picture stands for every time, anything else gives nothing.
            reader_.reset();
            const int side = std::max(settings_.maxWidth, settings_.maxHeight);
            stillImage_ = fitted(platform::media::readStillImage(file_, side), settings_.maxWidth, settings_.maxHeight);
            still_ = !stillImage_.isNull();
        }
    }
    if (still_) return stillImage_;
    if (!reader_) return std::nullopt;
    double shownAt = seconds;
    QImage image = reader_->frameAt(seconds, &shownAt);
    // Just past the last frame the tolerance still lets the last frame answer.
    if (image.isNull() && duration_ > 0 && seconds >= duration_ && seconds < duration_ + std::max(settings_.tolerance, 0.0))
        image = reader_->frameAt(std::max(0.0, duration_ - 0.001), &shownAt);
    if (image.isNull()) return std::nullopt;
    // A file whose data ends early (cut off, still being written) leaves its last decoded frame
    // standing for every later time: a picture of another moment is no picture of this one.
    const double frameRate = reader_->frameRate();
    const double frameLength = frameRate > 0 ? 1 / frameRate : 0;
    if (seconds - shownAt > std::max(settings_.tolerance, 0.0) + frameLength + 0.001) return std::nullopt;
    // The reader reuses its pictures; the caller keeps its own.
    image.detach();
    return image;
}

namespace FrameReading {

namespace {
const platform::media::AssetFacts* facts(const std::shared_ptr<MediaAsset>& asset) {
    try {
        return &asset->facts();
    } catch (const std::exception&) {
        return nullptr;
    }
}
}  // namespace

double duration(const std::filesystem::path& file) {
    auto asset = MediaAssetCache::asset(file).first;
    const auto* f = facts(asset);
    return f && std::isfinite(f->duration) && f->duration > 0 ? f->duration : 0.0;
}

bool hasVideoTrack(const std::filesystem::path& file) {
    auto asset = MediaAssetCache::asset(file).first;
    const auto* f = facts(asset);
    return f && !f->videoTracks.empty();
}

QSize naturalSize(const std::filesystem::path& file) {
    auto asset = MediaAssetCache::asset(file).first;
    const auto* f = facts(asset);
    if (!f || f->videoTracks.empty()) return {16, 9};
    const auto& track = f->videoTracks.front();
    if (track.naturalWidth <= 0 || track.naturalHeight <= 0) return {16, 9};
    return {track.naturalWidth, track.naturalHeight};
}

}  // namespace FrameReading
}  // namespace tavlen
