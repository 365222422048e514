#pragma once
// Decodes the frames of a movie's first video track to premultiplied ARGB pictures, scaled and
// turned upright. One open decoder, read forward; it seeks only when the asked time lies behind
// or well ahead. Times are seconds of the file's clock: a picture track that starts later than
// its file has its frames where ffmpeg places them. Not thread-safe: one instance per thread
// (libav threads inside).
#include "platform/media/MediaAsset.h"

#include <QImage>
#include <QSize>

#include <filesystem>
#include <memory>
#include <optional>

namespace platform::media {

class VideoFrameReader {
public:
    struct Options {
        int maxWidth = 0, maxHeight = 0;  // 0 = native size; the aspect ratio is kept
        bool applyRotation = true;        // honour the display-matrix side data
        int threads = 0;                  // 0 = libav's choice
    };
    // Both throw MediaReadError.
    explicit VideoFrameReader(const std::filesystem::path& path) : VideoFrameReader(path, Options()) {}
    VideoFrameReader(const std::filesystem::path& path, Options options);
    ~VideoFrameReader();
    VideoFrameReader(const VideoFrameReader&) = delete;
    VideoFrameReader& operator=(const VideoFrameReader&) = delete;

    double duration() const;   // where the track ends, in seconds of the file
    double frameRate() const;  // nominal
    QSize displaySize() const;  // after rotation and scaling
    // Whether the frames carry transparency; without it every pixel is fully opaque.
    bool hasAlpha() const;

    // The frame on screen at `seconds` of the source (the last frame whose time is <= seconds).
    // Decodes forward from the last decoded frame when the time lies a little ahead (about 2 s),
    // seeks to the key frame before it otherwise; asking for the same frame again decodes nothing.
    // Null QImage past the end or when the frame cannot be decoded. Format_ARGB32_Premultiplied.
    QImage frameAt(double seconds, double* frameTime = nullptr);
    // A frame whose time lies within `tolerance` of `seconds`, read as cheaply as that allows:
    // the frame decoded last when it is that near, a key frame that near decoded alone, and
    // otherwise the first frame in reach as decoding goes forward. For pictures that stand for a
    // stretch of time (thumbnails).
    QImage frameNear(double seconds, double tolerance, double* frameTime = nullptr);

    // Frames from now on come at `size` (as shown, after the turn) when it is smaller than the
    // options' size in both directions: sampled at the nearest source pixel, unfiltered, the way
    // a painter draws a moving picture, for a fraction of the cost of filtered scaling. Pictures
    // that are not plain 8-bit 4:2:0, are turned, or are asked for with an odd side get the
    // filtered scaling. An empty size (or one not smaller) goes back to the options' size. The frame on screen is
    // converted again when next asked for; displaySize() stays the options' size.
    void setSampledSize(QSize size);

private:
    struct State;
    std::unique_ptr<State> d_;
};

}  // namespace platform::media
