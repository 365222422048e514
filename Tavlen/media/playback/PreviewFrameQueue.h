#pragma once
// The pictures of one preview build, rendered ahead of the playhead on a worker thread, so
// that the main thread only picks a finished frame when it paints. The worker renders on the
// project's frame grid from the time last asked for: while playing a few frames ahead, while
// paused the frame asked for and the next few. A frame that is not ready yet is answered with the newest
// finished one before it, and `frameReady` announces the missing one once it is there.
// The worker also grades each frame with the looks in force at its time; new looks re-grade
// the frames already made from their ungraded copy, the one on screen first.
#include "model/timeline/FilterStack.h"

#include <QImage>
#include <QObject>
#include <QSize>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform::media {
class FrameRenderer;
}

namespace tavlen {

class PreviewFrameQueue : public QObject {
    Q_OBJECT
public:
    // Makes a renderer of pictures of a size (empty: the render size); called on the worker.
    using RendererMaker = std::function<std::unique_ptr<platform::media::FrameRenderer>(QSize)>;

    // Frames shown and skipped while playing, counted by the frames handed to the painter.
    struct Counts {
        std::int64_t shown = 0;
        std::int64_t dropped = 0;
        friend bool operator==(const Counts&, const Counts&) = default;
    };

    // Playing, the worker keeps this many frames made ahead: enough to ride out a slow frame (a
    // new chunk opened, a busy moment), few enough that a play that is paused and edited throws
    // little work away, and that starting to play costs few fresh pictures.
    static constexpr int kAheadWhilePlaying = 4;
    // A paused preview makes the frame asked for and the next few, so that playing starts smoothly.
    static constexpr int kAheadWhilePaused = 3;
    // How many frames the worker may lag behind the playhead and still go on frame by frame.
    static constexpr int kLateFrames = 2;

    PreviewFrameQueue(RendererMaker maker, double frameRate, double duration, QObject* parent = nullptr);
    ~PreviewFrameQueue() override;
    PreviewFrameQueue(const PreviewFrameQueue&) = delete;
    PreviewFrameQueue& operator=(const PreviewFrameQueue&) = delete;

    double frameRate() const { return fps_; }
    // The frame on screen at `seconds` (its start on the frame grid), for painting.
    QImage frameAt(double seconds);
    // The frame index of a time: the frame whose span holds it, within the item.
    std::int64_t indexOf(double seconds) const;

    void setPlaying(bool playing);
    // The size to render (device pixels of the shown frame); empty: the render size.
    void setOutputSize(QSize size);

    // The look clips in force (visible ones, in stacking order); null or empty: no looks.
    using Looks = std::shared_ptr<const std::vector<FilterClip>>;
    void setLooks(Looks looks);
    // How many frames the worker graded (tests).
    std::int64_t graded() const;

    Counts counts() const;
    void resetCounts();
    // Frames rendered by the worker so far.
    std::int64_t rendered() const;

signals:
    // A frame that was asked for before it was finished is ready now (sent on the main thread).
    void frameReady();

private:
    struct Frame {
        QImage raw;    // as rendered
        QImage shown;  // with the looks of `stack`; the raw picture itself without looks
        std::uint64_t looks = 0;
        FilterStack stack;
    };

    void run();
    void aimAt(std::int64_t index);
    // A made frame whose looks are older than the newest, the one on screen first.
    std::optional<std::int64_t> staleFrame() const;
    FilterStack stackAt(const Looks& looks, std::int64_t index) const;

    RendererMaker maker_;
    double fps_;
    double duration_;
    std::int64_t lastIndex_;

    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool playing_ = false;
    QSize size_;
    std::uint64_t sizeGeneration_ = 0;
    std::int64_t aim_ = 0;
    std::optional<std::int64_t> missed_;  // asked for before it was ready
    std::map<std::int64_t, Frame> frames_;
    std::int64_t rendered_ = 0;
    Looks looks_;
    std::uint64_t looksGeneration_ = 0;
    std::int64_t graded_ = 0;
    std::optional<std::int64_t> lastMade_;  // the frame the worker finished last

    // Main thread only.
    QImage lastShown_;
    std::optional<std::int64_t> lastShownIndex_;
    Counts counts_;
    bool countedPlaying_ = false;

    std::thread worker_;
};

}  // namespace tavlen
