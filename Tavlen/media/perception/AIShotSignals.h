#pragma once
// The measurements a shot scan takes of every frame of a video's first track: its time, its
// change against the frame before and its brightness, read at a tiny size. The control is the
// one thing shared between the reading and the main thread: progress out, cancel in.
#include "Tavlen/media/perception/AIShotDetector.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tavlen {

class AIShotScanControl {
public:
    double progress() const {
        std::lock_guard lock(lock_);
        return progressValue_;
    }
    void setProgress(double value) {
        std::lock_guard lock(lock_);
        progressValue_ = value;
    }
    bool cancelled() const {
        std::lock_guard lock(lock_);
        return cancelledValue_;
    }
    void cancel() {
        std::lock_guard lock(lock_);
        cancelledValue_ = true;
    }

private:
    mutable std::mutex lock_;
    double progressValue_ = 0;
    bool cancelledValue_ = false;
};

struct AIShotSignals {
    std::vector<double> times, changes, brightness;

    // The longer side of the frames that are measured.
    static constexpr int frameSide = 48;
    // Progress is written every this many frames.
    static constexpr int progressEvery = 30;

    // Width and height of the measured frames for a natural size: the longer side becomes 48,
    // each side rounded and at least 4.
    static std::pair<int, int> frameSize(int naturalWidth, int naturalHeight);
    // BGRA rows to RGB bytes, row after row.
    static AIShotDetector::Picture rgbBytes(const std::uint8_t* bgra, int width, int height, int bytesPerRow);
    // Every frame measured; nothing when the file cannot be read to its end or the reading
    // was cancelled. Blocking: runs on the shots media-read queue.
    static std::optional<AIShotSignals> read(const std::filesystem::path& file, int width, int height,
                                             AIShotScanControl& control, double duration);

    // A whole scan of one file: the shots from 0 to the larger of the last frame's time and
    // the file's duration, or the failure message for the AI.
    struct Result {
        std::vector<AIShotDetector::Shot> shots;
        double duration = 0;
        friend bool operator==(const Result&, const Result&) = default;
    };
    static std::variant<Result, std::string> scan(const std::filesystem::path& file, AIShotScanControl& control);
};

}  // namespace tavlen
