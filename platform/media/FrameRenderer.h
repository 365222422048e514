#pragma once
// Draws a composition at one time: for every layer of the instruction in effect it takes the
// needed frame of that track's source and composes the layers bottom to top onto a
// premultiplied ARGB canvas. One instance belongs to one thread; it keeps one open frame
// source per composition track and source file, so playback decodes forward and seeks only
// when the time jumps. Each source decodes on a thread of its own, so the layers of one frame
// decode side by side, and while frames are asked for at a steady step the next one is decoded
// ahead while the caller composes or shows this one.
#include "platform/media/Composition.h"
#include "platform/media/VideoComposition.h"

#include <QImage>
#include <QSize>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace platform::media {

// Frames of one source track, decoded on demand. Called from one thread at a time, not
// always the same one.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    // The frame on screen at `seconds` of the source; null past the end or on a decode error.
    virtual QImage frameAt(double seconds) = 0;
    // True when every frame is fully opaque (a movie without alpha), which draws faster.
    virtual bool isOpaque() const { return false; }
};

// Opens a frame source for a track, decoding at most `maxSize` (aspect kept); null when the
// file cannot be read.
using FrameSourceOpener = std::function<std::unique_ptr<FrameSource>(const SourceTrack& track, QSize maxSize)>;

// The decoder-backed opener (unrotated frames: the layer transforms carry the rotation).
// `threads` is the decoder threads of each source: 0 libav's choice, kThreadsBySize as the
// track's picture size needs (playback).
inline constexpr int kThreadsBySize = -1;
FrameSourceOpener videoFrameSourceOpener(int threads = 0);
// The decoder threads that keep up with playing a picture of `width` × `height` pixels: one up
// to 720p (libav's choice of one per core costs half as much again in handing frames between
// threads and gains nothing at a frame every 33 ms), more for larger pictures; libav's choice
// when the size is not known.
int playbackDecodeThreads(double width, double height);
// The bounds a source of `width` × `height` natural pixels is decoded within to show it at
// `scale` (below 1) over `onCanvas` whole canvas pixels: the frames come at `onCanvas` itself
// when the aspect kept allows it within rounding, else at `scale` of the natural size.
QSize decodeBounds(double width, double height, double scale, const QSize& onCanvas);

struct FrameRendererOptions {
    QSize outputSize;          // empty: the video composition's render size
    FrameSourceOpener opener;  // empty: videoFrameSourceOpener()
    bool decodeAhead = true;   // decode the next frame of a steady run before it is asked for
};

class FrameRenderer {
public:
    using Options = FrameRendererOptions;

    FrameRenderer(std::shared_ptr<const Composition> composition, std::shared_ptr<const VideoComposition> video,
                  Options options = {});
    ~FrameRenderer();
    FrameRenderer(const FrameRenderer&) = delete;
    FrameRenderer& operator=(const FrameRenderer&) = delete;

    QSize outputSize() const { return size_; }
    // The picture at composition time `seconds`, Format_ARGB32_Premultiplied of outputSize().
    QImage render(double seconds);
    // A picture render() gave that the caller has let go of (copies of it may still be held
    // elsewhere): a later frame is drawn into it once nobody holds it, instead of into fresh pages.
    void recycle(QImage picture);

private:
    static constexpr std::size_t kRecycled = 4;
    class DecodeWorker;
    struct OpenSource {
        std::unique_ptr<FrameSource> frames;
        std::unique_ptr<DecodeWorker> worker;  // declared after the source it uses
        double scale = 1;  // decoded pixels per natural pixel
        // The last frame taken: its size (empty: none or null) and whether it was of one colour.
        QSize lastSize;
        bool lastUniform = true;
        OpenSource();
        OpenSource(OpenSource&&) noexcept;
        OpenSource& operator=(OpenSource&&) noexcept;
        ~OpenSource();
    };
    // One layer of the instruction at a time, resolved.
    struct Planned {
        const LayerInstruction* layer = nullptr;
        const CompositionSegment* segment = nullptr;
        OpenSource* source = nullptr;
        double opacity = 1;
        AffineTransform placed;
        double sourceTime = 0;
    };
    // The source of a track's file, decoding at least the pixels it spans on the canvas; with
    // `open` false only one already open.
    OpenSource* source(const CompositionTrack& track, const SourceTrack& src, const QSize& onCanvas, bool open);
    std::vector<Planned> plan(double seconds, const VideoCompositionInstruction& instruction, bool open);
    // Whether an opaque frame of `frame` pixels of the layer is copied over the whole canvas.
    bool covers(const Planned& p, QSize frame, double seconds) const;
    // The lowest layer worth decoding: the topmost one whose source's last frame would cover the
    // canvas, 0 when none would.
    std::size_t likelyFirstShown(const std::vector<Planned>& layers, double seconds) const;

    std::shared_ptr<const Composition> composition_;
    std::shared_ptr<const VideoComposition> video_;
    QSize size_;
    FrameSourceOpener opener_;
    bool decodeAhead_ = true;
    std::map<std::pair<int, std::filesystem::path>, OpenSource> sources_;
    std::map<std::pair<int, std::filesystem::path>, bool> failed_;
    QImage canvas_;  // reused while the caller keeps no copy of the last frame
    std::vector<QImage> recycled_;  // the oldest first, a few at most
    std::optional<double> last_;  // the time asked for last
    std::optional<double> lastStep_;  // how far it lay after the one before
};

}  // namespace platform::media
