#include "Tavlen/media/playback/PreviewFrameQueue.h"

#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/media/looks/FilterGrade.h"
#include "platform/media/FrameRenderer.h"
#include "platform/system/ThreadName.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavlen {

namespace {
// A little past the frame's start, so that the renderer's own rounding never lands on the
// frame before.
constexpr double kIntoFrame = 1e-4;

// A few pictures at most, the oldest let go of first.
constexpr std::size_t kSpares = 4;

void keepSpare(std::vector<QImage>& spares, QImage picture) {
    if (picture.isNull()) return;
    for (const QImage& kept : spares)
        if (kept.constBits() == picture.constBits()) return;
    spares.push_back(std::move(picture));
    if (spares.size() > kSpares) spares.erase(spares.begin());
}

}  // namespace

PreviewFrameQueue::PreviewFrameQueue(RendererMaker maker, double frameRate, double duration, QObject* parent)
    : QObject(parent),
      maker_(std::move(maker)),
      fps_(frameRate > 0 && std::isfinite(frameRate) ? frameRate : 30),
      duration_(std::isfinite(duration) ? std::max(duration, 0.0) : 0) {
    // The last frame that starts before the end.
    lastIndex_ = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::ceil(duration_ * fps_ - 1e-6)) - 1);
    worker_ = std::thread([this] { run(); });
}

PreviewFrameQueue::~PreviewFrameQueue() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

std::int64_t PreviewFrameQueue::indexOf(double seconds) const {
    if (!(seconds > 0)) return 0;
    const auto i = static_cast<std::int64_t>(std::floor(seconds * fps_ + 1e-6));
    return std::clamp<std::int64_t>(i, 0, lastIndex_);
}

void PreviewFrameQueue::aimAt(std::int64_t index) {
    if (aim_ == index) return;
    aim_ = index;
    wake_.notify_one();
}

QImage PreviewFrameQueue::frameAt(double seconds) {
    const std::int64_t wanted = indexOf(seconds);
    QImage image;
    std::optional<std::int64_t> index;
    {
        std::lock_guard<std::mutex> guard(lock_);
        aimAt(wanted);
        auto it = frames_.find(wanted);
        if (it != frames_.end()) {
            image = it->second.shown;
            index = wanted;
            // Shown with its old looks until the worker has graded it again.
            if (it->second.looks != looksGeneration_) missed_ = wanted;
            else missed_.reset();
        } else {
            missed_ = wanted;
            it = frames_.upper_bound(wanted);
            if (it != frames_.begin()) {
                --it;
                image = it->second.shown;
                index = it->first;
            }
        }
    }
    if (!index) {
        image = lastShown_;
        index = lastShownIndex_;
    }
    if (countedPlaying_ && index) {
        if (!lastShownIndex_ || *index != *lastShownIndex_) {
            ++counts_.shown;
            if (lastShownIndex_ && *index > *lastShownIndex_) counts_.dropped += *index - *lastShownIndex_ - 1;
        }
    }
    lastShown_ = image;
    lastShownIndex_ = index;
    return image;
}

void PreviewFrameQueue::setPlaying(bool playing) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (playing_ == playing) return;
        playing_ = playing;
    }
    wake_.notify_one();
    // The first frame of a run counts as shown, whatever was on screen before.
    if (playing && !countedPlaying_) lastShownIndex_.reset();
    countedPlaying_ = playing;
}

void PreviewFrameQueue::setOutputSize(QSize size) {
    // No view shows the picture any more: the frames keep the size they were last made at.
    if (size.isEmpty() && !size_.isEmpty()) return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (size == size_) return;
        size_ = size;
        ++sizeGeneration_;
        frames_.clear();
    }
    wake_.notify_one();
}

void PreviewFrameQueue::setLooks(Looks looks) {
    if (looks && looks->empty()) looks.reset();
    {
        std::lock_guard<std::mutex> guard(lock_);
        const bool same = looks == looks_ || (looks && looks_ && *looks == *looks_);
        if (same) return;
        looks_ = std::move(looks);
        ++looksGeneration_;
        // The frame on screen is announced once it is graded again, so a paused picture
        // takes the new looks without waiting for the next paint.
        if (frames_.count(aim_)) missed_ = aim_;
    }
    wake_.notify_one();
}

std::int64_t PreviewFrameQueue::graded() const {
    std::lock_guard<std::mutex> guard(lock_);
    return graded_;
}

FilterStack PreviewFrameQueue::stackAt(const Looks& looks, std::int64_t index) const {
    if (!looks) return {};
    return FilterStack::at(*looks, static_cast<double>(index) / fps_ + kIntoFrame);
}

std::optional<std::int64_t> PreviewFrameQueue::staleFrame() const {
    auto stale = [&](std::map<std::int64_t, Frame>::const_iterator it) {
        return it != frames_.end() && it->second.looks != looksGeneration_;
    };
    // The frame on screen: the one at the aim, else the newest before it.
    auto at = frames_.upper_bound(aim_);
    if (at != frames_.begin()) {
        auto shown = std::prev(at);
        if (stale(shown)) return shown->first;
    }
    for (auto it = at; it != frames_.end(); ++it)
        if (stale(it)) return it->first;
    return std::nullopt;
}

PreviewFrameQueue::Counts PreviewFrameQueue::counts() const { return counts_; }

void PreviewFrameQueue::resetCounts() {
    counts_ = {};
    lastShownIndex_.reset();
}

std::int64_t PreviewFrameQueue::rendered() const {
    std::lock_guard<std::mutex> guard(lock_);
    return rendered_;
}

void PreviewFrameQueue::run() {
    platform::nameCurrentThread("Tavlen.PreviewFrames");
    std::unique_ptr<platform::media::FrameRenderer> renderer;
    std::uint64_t rendererGeneration = 0;
    // Pictures of frames let go of: the next frames are drawn and graded into them once nobody
    // holds them any more (the screen may still show one), so a frame costs no fresh pages.
    std::vector<QImage> spareRaw, spareShown;
    std::unique_lock<std::mutex> guard(lock_);
    while (!stop_) {
        // Keep the newest frame at or before the aim (on screen while the next one is late, and
        // shown late rather than never) and those ahead.
        const std::int64_t ahead = playing_ ? kAheadWhilePlaying : kAheadWhilePaused;
        auto keep = frames_.upper_bound(aim_);
        if (keep != frames_.begin()) --keep;
        for (auto it = frames_.begin(); it != frames_.end();) {
            const bool behind = it->first < aim_ && it != keep;
            if (behind || it->first > aim_ + kAheadWhilePlaying) {
                const bool ungraded = it->second.raw.constBits() == it->second.shown.constBits();
                keepSpare(spareRaw, std::move(it->second.raw));
                if (!ungraded) keepSpare(spareShown, std::move(it->second.shown));
                it = frames_.erase(it);
            } else {
                ++it;
            }
        }
        // A worker a little behind the playhead goes on frame by frame (each one shown, a
        // little late) instead of chasing the playhead, where every jump costs the decoding of
        // the frames skipped and shows fewer frames; further behind, it jumps to the playhead.
        // Frames made with older looks are graded again before new ones are made.
        if (const auto stale = staleFrame()) {
            const std::int64_t index = *stale;
            const std::uint64_t generation = sizeGeneration_, looksGeneration = looksGeneration_;
            const Looks looks = looks_;
            Frame& frame = frames_[index];
            const QImage raw = frame.raw;
            const FilterStack before = frame.stack;
            guard.unlock();
            const FilterStack stack = stackAt(looks, index);
            const bool same = stack == before;
            QImage shown = same ? QImage() : FilterGrade::graded(raw, stack);
            guard.lock();
            if (generation != sizeGeneration_) continue;
            auto it = frames_.find(index);
            if (it == frames_.end()) continue;
            if (!same) {
                it->second.shown = std::move(shown);
                it->second.stack = stack;
                ++graded_;
            }
            it->second.looks = looksGeneration;
            if (missed_ && *missed_ == index && looksGeneration == looksGeneration_) {
                missed_.reset();
                MainThread::post(this, [this] { emit frameReady(); });
            }
            continue;
        }
        std::int64_t start = aim_;
        if (playing_ && lastMade_ && *lastMade_ < aim_ && *lastMade_ >= aim_ - kLateFrames - 1)
            start = *lastMade_ + 1;
        std::optional<std::int64_t> next;
        for (std::int64_t i = start; i < aim_ + ahead && i <= lastIndex_; ++i)
            if (!frames_.count(i)) {
                next = i;
                break;
            }
        if (!next) {
            wake_.wait(guard);
            continue;
        }
        const std::uint64_t generation = sizeGeneration_, looksGeneration = looksGeneration_;
        const Looks looks = looks_;
        const QSize size = size_;
        guard.unlock();
        QImage image;
        try {
            if (!renderer || rendererGeneration != generation) {
                renderer.reset();
                renderer = maker_(size);
                rendererGeneration = generation;
            }
            if (renderer) {
                for (QImage& spare : spareRaw) renderer->recycle(std::move(spare));
                spareRaw.clear();
                image = renderer->render(static_cast<double>(*next) / fps_ + kIntoFrame);
            }
        } catch (const std::exception&) {
            image = {};  // an unreadable moment shows black rather than stopping the preview
        }
        if (image.isNull()) {
            image = QImage(size.isEmpty() ? QSize(16, 9) : size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
        }
        Frame frame;
        frame.stack = stackAt(looks, *next);
        frame.looks = looksGeneration;
        frame.shown = FilterGrade::graded(image, frame.stack, spareShown);
        if (!frame.stack.isEmpty()) frame.raw = std::move(image);
        else frame.raw = frame.shown;
        guard.lock();
        if (generation != sizeGeneration_) continue;
        if (!frame.stack.isEmpty()) ++graded_;
        frames_[*next] = std::move(frame);
        lastMade_ = *next;
        ++rendered_;
        if (missed_ && *missed_ == *next) {
            missed_.reset();
            MainThread::post(this, [this] { emit frameReady(); });
        }
    }
}

}  // namespace tavlen
