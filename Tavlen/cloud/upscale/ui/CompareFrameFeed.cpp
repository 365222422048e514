#include "Tavlen/cloud/upscale/ui/CompareFrameFeed.h"

#include "platform/media/VideoFrameReader.h"

#include <cmath>
#include <exception>
#include <memory>
#include <utility>

namespace tavlen {

namespace {

// Frame times closer than this are the same instant (rounding of the file's time base).
constexpr double kCompareFrameSlack = 0.001;
// No frame for this long after the last one: the file has ended.
constexpr double kCompareLongestGap = 5.0;

}  // namespace

CompareFrameFeed::CompareFrameFeed(std::filesystem::path file, OnOpened onOpened, std::size_t bytesAhead)
    : file_(std::move(file)), onOpened_(std::move(onOpened)), bytesAhead_(bytesAhead) {
    worker_ = std::jthread([this](std::stop_token stop) { work(stop); });
}

CompareFrameFeed::~CompareFrameFeed() {
    worker_.request_stop();
    {
        std::lock_guard lock(mutex_);
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void CompareFrameFeed::seek(double seconds) {
    {
        std::lock_guard lock(mutex_);
        ++generation_;
        seekTo_ = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
        ahead_.clear();
        ended_ = false;
    }
    lastLateSlot_ = -1;
    freshSeek_ = true;
    wake_.notify_all();
}

QSize CompareFrameFeed::frameSizeFor(QSize drawn, QSize file) {
    // Drawn as large as the file in either direction, its own pixels are drawn: at 100% one
    // video pixel stays one device pixel.
    if (!drawn.isValid() || file.isEmpty() || drawn.width() >= file.width() || drawn.height() >= file.height())
        return {};
    // Even sides keep the conversion on its fast path; the picture is a pixel short at most.
    return QSize(std::max(2, drawn.width() & ~1), std::max(2, drawn.height() & ~1));
}

void CompareFrameFeed::setMovingSize(QSize devicePixels) {
    std::lock_guard lock(mutex_);
    movingSize_ = devicePixels.isValid() ? devicePixels : QSize();
}

double CompareFrameFeed::nextTime() {
    std::lock_guard lock(mutex_);
    return ahead_.empty() ? -1.0 : ahead_.front().time;
}

bool CompareFrameFeed::advance(double seconds, bool counting) {
    bool changed = false;
    bool waitingForFrame = false;
    double rate = 0;
    {
        std::lock_guard lock(mutex_);
        rate = frameRate_;
        // The first frame after a seek stands for any earlier time as well.
        if (freshSeek_ && !ahead_.empty()) {
            shown_.image = std::move(ahead_.front().image);
            shown_.time = ahead_.front().time;
            ahead_.pop_front();
            changed = true;
            freshSeek_ = false;
        }
        while (!ahead_.empty() && ahead_.front().time <= seconds + kCompareFrameSlack) {
            shown_.image = std::move(ahead_.front().image);
            shown_.time = ahead_.front().time;
            ahead_.pop_front();
            changed = true;
        }
        if (changed) wake_.notify_all();
        // Nothing held is due yet and the worker has not reached the end: the frame due now is
        // still being decoded.
        waitingForFrame = ahead_.empty() && !ended_;
    }
    if (counting && waitingForFrame && rate > 0) {
        const double period = 1.0 / rate;
        const bool behind = shown_.time < 0 || shown_.time + period < seconds - kCompareFrameSlack;
        const auto slot = static_cast<std::int64_t>(std::floor(seconds * rate + kCompareFrameSlack));
        if (behind && slot != lastLateSlot_) {
            lastLateSlot_ = slot;
            ++late_;
        }
    }
    return changed;
}

void CompareFrameFeed::work(std::stop_token stop) {
    std::unique_ptr<platform::media::VideoFrameReader> reader;
    Facts facts;
    try {
        std::error_code ec;
        // Only a regular file reaches the decoder.
        if (std::filesystem::is_regular_file(file_, ec)) {
            reader = std::make_unique<platform::media::VideoFrameReader>(file_);
            facts.opened = true;
            const double duration = reader->duration();
            facts.duration = std::isfinite(duration) && duration > 0 ? duration : 0;
            const double rate = reader->frameRate();
            facts.frameRate = std::isfinite(rate) && rate > 0 ? rate : 0;
            facts.size = reader->displaySize();
        }
    } catch (const std::exception&) {
        reader.reset();
        facts = Facts();
    }
    {
        std::lock_guard lock(mutex_);
        frameRate_ = facts.frameRate;
        fileSize_ = facts.size;
    }
    if (onOpened_) onOpened_(facts);
    if (!reader) return;

    // Frames are stepped through by asking for the time one nominal frame after the last.
    const double step = facts.frameRate > 0 ? 1.0 / facts.frameRate : 1.0 / 30.0;
    const QSize size = facts.size;
    const std::size_t frameBytes = static_cast<std::size_t>(std::max(1, size.width())) *
                                   static_cast<std::size_t>(std::max(1, size.height())) * 4;
    // Counted at the file's own size also when frames come smaller: a change of size reaches
    // the screen within as many frames either way.
    const std::size_t mostAhead = std::max<std::size_t>(2, bytesAhead_ / frameBytes);
    QSize frameSize;  // what the reader was last told

    std::uint64_t seenGeneration = ~std::uint64_t{0};
    double last = -1;    // time of the last frame decoded in this generation
    bool exact = true;   // the next ask is the seek's own time
    double ask = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, stop, [&] {
                return generation_ != seenGeneration || (!ended_ && ahead_.size() < mostAhead);
            });
            if (stop.stop_requested()) return;
            if (generation_ != seenGeneration) {
                seenGeneration = generation_;
                ask = seekTo_;
                exact = true;
                last = -1;
            }
            const QSize wanted = frameSizeFor(movingSize_, fileSize_);
            if (wanted != frameSize) {
                frameSize = wanted;
                reader->setSampledSize(wanted);
            }
        }
        const std::uint64_t generation = seenGeneration;
        double time = -1;
        QImage image;
        try {
            image = reader->frameAt(ask, &time);
        } catch (const std::exception&) {
            image = QImage();
        }
        std::lock_guard lock(mutex_);
        if (generation_ != generation) continue;  // a seek came in meanwhile: its frame first
        if (image.isNull()) {
            // Past the end (or a frame that cannot be decoded): nothing more of this file.
            ended_ = true;
            continue;
        }
        if (!exact && time <= last + kCompareFrameSlack) {
            // A gap in the frame times: ask further on; a file of unknown length whose last
            // frame keeps coming back has ended.
            ask += step;
            if (ask - last > kCompareLongestGap) ended_ = true;
            continue;
        }
        exact = false;
        last = time;
        ask = time + step;
        ahead_.push_back({std::move(image), time});
    }
}

}  // namespace tavlen
