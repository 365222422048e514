/*
 * Measures a video frame by frame at a small size and turns the measurements into shots. The entry
 * point is scan, which checks the file, chooses the frame size, runs read and passes its lists to
 * AIShotDetector; it returns either a result or a sentence saying what stopped it. The control
 * object is shared with the caller, carrying cancellation in and progress out.
 */
#include "Tavlen/media/perception/AIShotSignals.h"

#include "Tavlen/media/perception/FrameGenerator.h"
#include "platform/media/VideoFrameSequence.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

std::pair<int, int> AIShotSignals::frameSize(int naturalWidth, int naturalHeight) {
    // The longer side becomes frameSide and the other follows in proportion. The inner minimum of
    // 1 prevents a division by zero, and the floor of 4 keeps the short side of a very long strip
    // from rounding to 0.
    const double scale = double(frameSide) / std::max(std::max(naturalWidth, naturalHeight), 1);
    const int w = std::max(4, int(std::lround(naturalWidth * scale)));
    const int h = std::max(4, int(std::lround(naturalHeight * scale)));
    return {w, h};
}

AIShotDetector::Picture AIShotSignals::rgbBytes(const std::uint8_t* bgra, int width, int height, int bytesPerRow) {
    AIShotDetector::Picture out;
    if (!bgra || width <= 0 || height <= 0) return out;
    out.resize(std::size_t(width) * std::size_t(height) * 3);
    std::size_t k = 0;
    for (int y = 0; y < height; ++y) {
        // Rows are stepped by bytesPerRow because they may be padded beyond 4 * width. Blue and
        // red trade places and alpha is dropped, giving the byte order that the brightness weights
        // expect.
        const std::uint8_t* row = bgra + std::size_t(y) * std::size_t(bytesPerRow);
        for (int x = 0; x < width; ++x) {
            out[k++] = row[4 * x + 2];
            out[k++] = row[4 * x + 1];
            out[k++] = row[4 * x];
        }
    }
    return out;
}

std::optional<AIShotSignals> AIShotSignals::read(const std::filesystem::path& file, int width, int height,
                                                 AIShotScanControl& control, double duration) {
    AIShotSignals measured;
    AIShotDetector::Picture previous, current;
    bool cancelled = false;
    const bool complete = platform::media::readVideoFrames(
        file, width, height, [&](const platform::media::SequenceFrame& frame) {
            if (control.cancelled()) {
                cancelled = true;
                return false;
            }
            current = rgbBytes(frame.bgra, frame.width, frame.height, frame.bytesPerRow);
            // An unusable frame is skipped before anything is appended, so the three lists keep
            // equal lengths and the next frame is compared with the last usable one.
            if (current.empty()) return true;
            measured.times.push_back(frame.time);
            // The size is 1 right after the first push. That frame has nothing before it, and
            // comparing it with the empty previous picture would report a full change of 1.
            measured.changes.push_back(measured.times.size() == 1 ? 0.0 : AIShotDetector::difference(previous, current));
            measured.brightness.push_back(AIShotDetector::brightness(current));
            if (measured.times.size() % progressEvery == 0 && duration > 0)
                control.setProgress(std::min(frame.time / duration, 1.0));
            // Must follow the comparison: this frame becomes the previous one, and the older
            // picture is overwritten next time.
            std::swap(previous, current);
            return true;
        });
    if (cancelled || !complete) return std::nullopt;
    return measured;
}

std::variant<AIShotSignals::Result, std::string> AIShotSignals::scan(const std::filesystem::path& file,
                                                                     AIShotScanControl& control) {
    const std::string name = file.filename().string();
    if (!FrameReading::hasVideoTrack(file)) return name + " has no picture to find shots in.";
    const QSize natural = FrameReading::naturalSize(file);
    const double duration = FrameReading::duration(file);
    const auto [w, h] = frameSize(natural.width(), natural.height());
    const auto measured = read(file, w, h, control, duration);
    // Checked before the measurements, because read returns nothing for a cancelled scan too, and
    // that would be reported as an unreadable file.
    if (control.cancelled()) return "Finding the shots in " + name + " was cancelled.";
    if (!measured || measured->times.empty()) return "Orvik could not read the pictures of " + name + ".";
    std::vector<double> cutTimes;
    for (std::size_t c : AIShotDetector::cuts(measured->changes, measured->brightness, measured->times))
        cutTimes.push_back(measured->times[c]);
    // The last frame may lie beyond the stated duration, or the duration may be 0, so the later of
    // the two ends the last shot.
    const double end = std::max(measured->times.back(), duration);
    return Result{AIShotDetector::shots(std::move(cutTimes), 0, end), end};
}

}  // namespace tavlen
