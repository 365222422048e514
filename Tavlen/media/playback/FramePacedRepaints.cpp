/*
 * Holds at most one redraw per owner while pacing is on and runs them together when a frame is
 * announced, when the deadline timer fires or when pacing is switched off, whichever comes first.
 */
#include "Tavlen/media/playback/FramePacedRepaints.h"

#include <algorithm>

namespace tavlen {

FramePacedRepaints::FramePacedRepaints(QObject* parent) : QObject(parent) {
    deadline_.setSingleShot(true);
    deadline_.setTimerType(Qt::PreciseTimer);
    deadline_.setInterval(kLongestHoldMs);
    connect(&deadline_, &QTimer::timeout, this, &FramePacedRepaints::frameDue);
}

FramePacedRepaints::~FramePacedRepaints() = default;

void FramePacedRepaints::request(const QObject* owner, std::function<void()> redraw) {
    if (!redraw) return;
    if (!pacing_ || !owner) {
        redraw();
        return;
    }
    const auto same = std::find_if(held_.begin(), held_.end(), [owner](const Held& h) { return h.owner == owner; });
    if (same != held_.end()) {
        same->redraw = std::move(redraw);
        return;
    }
    held_.push_back(Held{owner, std::move(redraw)});
    // The first held redraw starts the timer and later ones leave it running, so a stream of
    // requests can't push the flush beyond kLongestHoldMs after the first.
    if (!deadline_.isActive()) deadline_.start();
}

void FramePacedRepaints::setPacing(bool on) {
    if (on == pacing_) return;
    pacing_ = on;
    if (!on) frameDue();
}

void FramePacedRepaints::frameDue() {
    deadline_.stop();
    if (held_.empty()) return;
    // A redraw may ask for another; that one waits for the next frame.
    std::vector<Held> due;
    due.swap(held_);
    for (Held& h : due)
        if (h.owner) h.redraw();
}

}  // namespace tavlen
