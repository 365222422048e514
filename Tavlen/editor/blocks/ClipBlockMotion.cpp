/*
 * Turns jumps of clip starts into short glides of the drawn position. follow() compares each
 * clip's start with the one it saw last and records a glide where they differ; shownStart()
 * computes the position from the clock whenever it is asked, so nothing is stepped per frame. The
 * ticker only emits moved() to prompt repaints, and stops when the glides have run out.
 */
#include "Tavlen/editor/blocks/ClipBlockMotion.h"

#include "model/timeline/TimelineState.h"

#include <QEasingCurve>
#include <QPointF>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tavlen {

double ClipBlockMotion::steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

ClipBlockMotion::ClipBlockMotion(QObject* parent) : QObject(parent), now_(steadySeconds) {
    ticker_.setInterval(kFrameMilliseconds);
    connect(&ticker_, &QTimer::timeout, this, &ClipBlockMotion::tick);
}

// An empty function restores the steady clock, since now() calls `now_` without testing it.
void ClipBlockMotion::setClock(Clock now) { now_ = now ? std::move(now) : Clock(steadySeconds); }

double ClipBlockMotion::eased(double progress) {
    // Written as a negation so that NaN also gives 0.
    if (!(progress > 0)) return 0;
    if (progress >= 1) return 1;
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return curve.valueForProgress(progress);
}

// For a glide from 2 to 5 begun at 10, t = 10.06 is half the time; the curve gives about 0.68, so
// the block is drawn near 4.05.
double ClipBlockMotion::shownAt(const Glide& g, double t) const {
    return g.from + (g.to - g.from) * eased((t - g.began) / kSeconds);
}

void ClipBlockMotion::follow(const TimelineState& state, const std::function<bool(const platform::Uuid&)>& atOnce) {
    const double t = now();
    std::unordered_map<platform::Uuid, double> starts;
    std::unordered_map<platform::Uuid, Glide> glides;
    auto take = [&](const EditClip& clip) {
        const double start = clip.timelineStart;
        starts[clip.id] = start;
        const auto known = starts_.find(clip.id);
        if (!atOnce || known == starts_.end()) return;
        const auto running = glides_.find(clip.id);
        const bool moving = running != glides_.end() && t < running->second.began + kSeconds;
        if (known->second == start) {
            // Keeps its original beginning, so an edit elsewhere does not restart the glide.
            if (moving) glides.emplace(clip.id, running->second);
            return;
        }
        if (atOnce(clip.id) || !std::isfinite(start)) return;
        // From wherever the block is drawn now, so a glide that is overtaken turns smoothly.
        const double from = moving ? shownAt(running->second, t) : known->second;
        if (std::isfinite(from) && from != start) glides.emplace(clip.id, Glide{from, start, t});
    };
    for (const EditClip& c : state.mainClips) take(c);
    for (const SharedList<EditLane>* lanes : {&state.overlayTracks, &state.audioTracks})
        for (const EditLane& lane : *lanes)
            for (const EditClip& c : lane.clips) take(c);
    // Both maps are replaced whole, which drops clips no longer in the state and glides that
    // ended.
    starts_ = std::move(starts);
    glides_ = std::move(glides);
    if (!glides_.empty() && !ticker_.isActive()) ticker_.start();
}

void ClipBlockMotion::clear() {
    starts_.clear();
    glides_.clear();
    ticker_.stop();
}

double ClipBlockMotion::shownStart(const platform::Uuid& id, double start) const {
    const auto found = glides_.find(id);
    // A start the glide is not heading for was set since: it shows as it is.
    if (found == glides_.end() || found->second.to != start) return start;
    return shownAt(found->second, now());
}

double ClipBlockMotion::largestLag() const {
    const double t = now();
    double lag = 0;
    for (const auto& [id, g] : glides_) lag = std::max(lag, std::abs(g.to - shownAt(g, t)));
    return lag;
}

bool ClipBlockMotion::isRunning() const {
    const double t = now();
    return std::any_of(glides_.begin(), glides_.end(), [t](const auto& e) { return t < e.second.began + kSeconds; });
}

void ClipBlockMotion::tick() {
    emit moved();
    // Tested after the signal, so a glide begun by a directly connected slot keeps the ticker
    // going.
    if (isRunning()) return;
    glides_.clear();
    ticker_.stop();
}

}  // namespace tavlen
