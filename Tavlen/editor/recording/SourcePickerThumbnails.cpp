/*
 * Runs one small X11 capture per source and passes its pictures to the main thread. follow() ends
 * the earlier captures, then starts a new set and reports the ids it could not start. Samples
 * arrive on capture threads, are copied there and are queued to this object. The captures_ map is
 * used on the main thread only, so it needs no lock.
 */
#include "Tavlen/editor/recording/SourcePickerThumbnails.h"

#include "platform/capture/X11ScreenCapture.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <exception>
#include <tuple>

namespace tavlen {

using platform::capture::CaptureContentFilter;
using platform::capture::CaptureSample;
using platform::capture::CaptureStreamConfiguration;
using platform::capture::X11ScreenCapture;

namespace {

constexpr std::size_t kMostCaptures = 32;  // past this many tiles the rest are grabbed from the screen

// `width` × `height` fitted into the box, even and at least 2 each way.
std::pair<int, int> fitted(double width, double height, int boxWidth, int boxHeight) {
    // Written as !(width > 0) so that not-a-number fails too; the whole box is then used.
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) return {boxWidth, boxHeight};
    const double scale = std::min(boxWidth / width, boxHeight / height);
    // Rounds to the nearest even number. In a box of 192 by 117, a 1366 by 768 source scales to
    // 192 by 107.95 and becomes 192 by 108; a 2 by 1000 source would round to 0 wide and is held
    // at 2.
    const auto even = [](double v) { return std::max(2, int(std::lround(v / 2)) * 2); };
    return {even(width * scale), even(height * scale)};
}

}  // namespace

SourcePickerThumbnails::SourcePickerThumbnails(int boxWidth, int boxHeight, Arrived arrived, QObject* parent)
    : QObject(parent), boxWidth_(boxWidth), boxHeight_(boxHeight), arrived_(std::move(arrived)) {}

SourcePickerThumbnails::~SourcePickerThumbnails() { stop(); }

std::vector<std::uint32_t> SourcePickerThumbnails::follow(const std::vector<SourcePickerEntry>& entries, bool displays,
                                                          std::uint32_t leftOut) {
    stop();
    std::vector<std::uint32_t> notFollowed;
    for (const SourcePickerEntry& entry : entries) {
        // Only captures that started count towards the limit, so a failed one leaves its place to
        // a later entry.
        if (captures_.size() >= kMostCaptures) {
            notFollowed.push_back(entry.id);
            continue;
        }
        CaptureContentFilter filter;
        filter.kind = displays ? CaptureContentFilter::Kind::display : CaptureContentFilter::Kind::window;
        (displays ? filter.displayID : filter.windowID) = entry.id;
        if (displays && leftOut) filter.excludedWindowIDs = {leftOut};
        CaptureStreamConfiguration configuration;
        std::tie(configuration.width, configuration.height) =
            fitted(entry.frame.width, entry.frame.height, boxWidth_, boxHeight_);
        configuration.frameRate = 1;
        configuration.showsCursor = false;
        configuration.queueDepth = 1;
        // A source may vanish between the reading and this point. Its failure is noted and the
        // remaining entries are still tried.
        try {
            auto capture = std::make_unique<X11ScreenCapture>(filter, configuration);
            const std::uint32_t id = entry.id;
            // `this` outlives every capture: its destructor joins them first.
            capture->start(
                [this, id](CaptureSample sample, std::shared_ptr<void>) {
                    // On the capture's thread: copy the picture out, hand it to the main thread.
                    if (!sample.picture || !sample.picture->bytes) return;
                    const auto& p = *sample.picture;
                    if (p.width <= 0 || p.height <= 0 || p.bytes->size() < std::size_t(p.stride) * std::size_t(p.height))
                        return;
                    // The QImage made from the bytes only borrows them, so copy() is needed for
                    // the picture to outlive the sample.
                    QImage picture = QImage(p.bytes->data(), p.width, p.height, p.stride, QImage::Format_RGB32).copy();
                    QMetaObject::invokeMethod(
                        this,
                        [this, id, picture = std::move(picture)] {
                            // A picture may still be queued when stop() runs, so the id is checked
                            // again here and a late one is dropped. A first picture that comes
                            // before the emplace() below is not lost, as the main thread handles
                            // it only after follow() has returned.
                            if (arrived_ && isFollowing(id)) arrived_(id, picture);
                        },
                        Qt::QueuedConnection);
                },
                [](const std::string&) {});
            captures_.emplace(id, std::move(capture));
        } catch (const std::exception&) {
            notFollowed.push_back(entry.id);
        }
    }
    return notFollowed;
}

void SourcePickerThumbnails::stop() {
    // Each capture's destructor stops and joins its thread.
    captures_.clear();
}

}  // namespace tavlen
