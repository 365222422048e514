#pragma once
// One side of the compare playback: a worker of its own opens the file with a frame reader and
// keeps a few frames decoded ahead of the position it was last sent to; the main thread takes
// the frame due at each instant. A seek drops what was decoded and starts again at the exact
// frame. Main-thread calls; the worker is joined when the feed goes.
#include <QImage>
#include <QSize>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace tavlen {

class CompareFrameFeed {
public:
    struct Facts {
        bool opened = false;
        double duration = 0;  // seconds; 0 when unknown or not finite
        double frameRate = 0;
        QSize size;
    };
    // Called once on the worker when the file is open (or could not be opened).
    using OnOpened = std::function<void(const Facts&)>;

    // `bytesAhead` bounds the frames held ahead (at least two frames are held).
    CompareFrameFeed(std::filesystem::path file, OnOpened onOpened, std::size_t bytesAhead = 160u << 20);
    ~CompareFrameFeed();
    CompareFrameFeed(const CompareFrameFeed&) = delete;
    CompareFrameFeed& operator=(const CompareFrameFeed&) = delete;

    // Drops the frames decoded so far; the next frame is the one on screen at `seconds` (the
    // last one whose time is at or before it), then the frames after it in order.
    void seek(double seconds);

    struct Shown {
        QImage image;
        double time = -1;  // the frame's time in the file
    };
    // The frame on screen at `seconds`: every held frame due by then is taken, the last kept.
    // Reports whether the shown frame changed. With `counting`, a frame that was due but not
    // yet decoded counts as late (once per frame).
    bool advance(double seconds, bool counting);
    const Shown& shown() const { return shown_; }
    // The size a moving picture is drawn at, in device pixels, or an empty size for a standing
    // one. Frames decoded from then on come at about that size (sampled, even sides) when it is
    // smaller than the file's own in both directions, else at the file's own size.
    void setMovingSize(QSize devicePixels);
    // Whether the frame on screen belongs to the last seek (false until its first frame is taken).
    bool showsSeek() const { return !freshSeek_; }

    // The time of the next frame held, or a negative number when none is held yet.
    double nextTime();
    int lateFrames() const { return late_; }
    void resetLateFrames() { late_ = 0; }

private:
    struct Decoded {
        QImage image;
        double time = 0;
    };
    void work(std::stop_token stop);
    // What frames come at for a drawn size and the file's own size (empty: the file's own).
    static QSize frameSizeFor(QSize drawn, QSize file);

    std::filesystem::path file_;
    OnOpened onOpened_;
    std::size_t bytesAhead_;

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<Decoded> ahead_;     // ascending times
    std::uint64_t generation_ = 0;  // one per seek
    double seekTo_ = 0;
    bool ended_ = false;            // the worker found no frame after the last one it holds
    double frameRate_ = 0;
    QSize fileSize_;    // the file's own picture size, once open
    QSize movingSize_;  // device pixels; empty while the picture stands

    // Main thread only.
    Shown shown_;
    bool freshSeek_ = true;
    int late_ = 0;
    std::int64_t lastLateSlot_ = -1;

    std::jthread worker_;  // last: joined before the members above go
};

}  // namespace tavlen
