/*
 * Turns the subject findings of sampled frames into keys for a travelling crop window, working in
 * fractions of the source picture. The path step gives every sample a centre, positions smooths,
 * clamps and simplifies these centres shot by shot, and framing turns the keys into one fixed crop
 * with a list of clip centres. Points are expected in time order, because simplify treats the
 * first and last as the ends of a line. Nothing is stored between calls, so the caller carries
 * each list to the next step.
 */
#include "Tavlen/media/perception/AIFollowSubject.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

// Works in two passes: the first notes a centre or a gap for each sample, the second fills the
// gaps. With centres none, A, none, none, B the points become A, A, A, B, B.
AIFollowSubject::Path AIFollowSubject::path(const std::vector<Sample>& samples, bool preferText, double w,
                                            double h) {
    std::vector<std::optional<FocusPoint>> centers;
    Path result;
    for (const Sample& s : samples) {
        const auto subject = AISubjectFocus::subject(s.findings, preferText, w, h);
        centers.push_back(subject ? std::optional(subject->first) : std::nullopt);
        if (subject) ++result.found;
    }
    // Past this return at least one centre exists, so the search below finds one within n - 1
    // steps and c does not stay at its default. Nearness is counted in samples, not in seconds.
    if (result.found == 0) return result;
    const long n = long(samples.size());
    for (long i = 0; i < n; ++i) {
        FocusPoint c;
        if (centers[std::size_t(i)]) {
            c = *centers[std::size_t(i)];
        } else {
            // The nearest sample with a subject; the earlier one on equal distance.
            for (long d = 1; d < n; ++d) {
                if (i - d >= 0 && centers[std::size_t(i - d)]) {
                    c = *centers[std::size_t(i - d)];
                    break;
                }
                if (i + d < n && centers[std::size_t(i + d)]) {
                    c = *centers[std::size_t(i + d)];
                    break;
                }
            }
        }
        result.points.push_back({samples[std::size_t(i)].time, c});
    }
    return result;
}

// Measures how far the centres travel on each axis, without the window's own size. A single point
// gives 0 by 0.
std::optional<std::pair<double, double>> AIFollowSubject::extent(const std::vector<Point>& points) {
    if (points.empty()) return std::nullopt;
    double x0 = points[0].center.x, x1 = x0, y0 = points[0].center.y, y1 = y0;
    for (const Point& p : points) {
        x0 = std::min(x0, p.center.x);
        x1 = std::max(x1, p.center.x);
        y0 = std::min(y0, p.center.y);
        y1 = std::max(y1, p.center.y);
    }
    return std::pair{x1 - x0, y1 - y0};
}

std::vector<AIFollowSubject::Point> AIFollowSubject::simplify(const std::vector<Point>& points, double tol) {
    if (points.size() < 3) return points;
    const Point& A = points.front();
    const Point& B = points.back();
    std::size_t k = 0;
    // Starting below zero lets the first inner point set k, so both halves are shorter than the
    // input and the recursion ends.
    double largest = -1;
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        const Point& P = points[i];
        // The deviation is taken against where the glide would be at the same moment, not against
        // the nearest spot on the line. Ends with equal times would divide by zero, so they
        // compare with A.
        const double s = A.time < B.time ? (P.time - A.time) / (B.time - A.time) : 0;
        const double d = std::max(std::abs(P.center.x - (A.center.x + (B.center.x - A.center.x) * s)),
                                  std::abs(P.center.y - (A.center.y + (B.center.y - A.center.y) * s)));
        if (d > largest) {
            largest = d;
            k = i;
        }
    }
    if (largest > tol) {
        std::vector<Point> head = simplify({points.begin(), points.begin() + long(k) + 1}, tol);
        // Point k closes the head and opens the tail, so one of the two copies has to go.
        head.pop_back();
        const std::vector<Point> tail = simplify({points.begin() + long(k), points.end()}, tol);
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    }
    return {A, B};
}

std::vector<AIFollowSubject::Point> AIFollowSubject::positions(const std::vector<Point>& path, std::vector<double> cuts,
                                                               double w, double h, const TimelineRect& R, double gap) {
    std::sort(cuts.begin(), cuts.end());
    std::vector<double> kept;
    // A cut counts only with points on both sides; one before the first point or after the last
    // separates nothing.
    for (double c : cuts) {
        const bool before = std::any_of(path.begin(), path.end(), [c](const Point& p) { return p.time < c; });
        const bool after = std::any_of(path.begin(), path.end(), [c](const Point& p) { return p.time >= c; });
        if (before && after) kept.push_back(c);
    }
    struct Segment {
        std::vector<Point> points;
        std::optional<double> opensAt;
    };
    std::vector<Segment> segments;
    std::vector<Point> rest = path;
    std::optional<double> opening;
    for (double c : kept) {
        Segment s{{}, opening};
        std::vector<Point> later;
        // A point exactly at the cut belongs to the later shot, in step with the >= test above.
        for (const Point& p : rest) (p.time < c ? s.points : later).push_back(p);
        segments.push_back(std::move(s));
        rest = std::move(later);
        opening = c;
    }
    segments.push_back({rest, opening});

    std::vector<Point> keys;
    for (const Segment& seg : segments) {
        // Two cuts with no point between them leave an empty segment. Skipping it puts the jump at
        // the later of the two.
        if (seg.points.empty()) continue;
        std::vector<Point> smooth;
        for (const Point& p : seg.points) {
            double sx = 0, sy = 0;
            int n = 0;
            // Averages the neighbours within smoothingSeconds on either side, taken from this
            // segment alone so that positions from another shot don't blend in. The point itself
            // is counted, so n is at least 1.
            for (const Point& q : seg.points)
                if (std::abs(q.time - p.time) <= smoothingSeconds) {
                    sx += q.center.x;
                    sy += q.center.y;
                    ++n;
                }
            double x = sx / n, y = sy / n;
            // Keeps the whole window inside the region: with a region from 0 to 1 and w of 0.4,
            // the centre stays within 0.2 to 0.8. If the window is wider than the region, the last
            // bound wins and their right edges line up.
            x = std::min(std::max(x, R.x + w / 2), R.x + R.width - w / 2);
            y = std::min(std::max(y, R.y + h / 2), R.y + R.height - h / 2);
            smooth.push_back({p.time, {x, y}});
        }
        std::vector<Point> simple = simplify(smooth, tolerance);
        // Makes the jump: the old centre is keyed again gap seconds before the cut and the new
        // shot's first centre at the cut itself. With a cut at 2 and a gap of 0.01, the keys fall
        // at 1.99 and 2.
        if (seg.opensAt && !keys.empty() && !simple.empty()) {
            const double c = *seg.opensAt;
            keys.push_back({c - gap, keys.back().center});
            simple.insert(simple.begin(), Point{c, simple.front().center});
        }
        keys.insert(keys.end(), simple.begin(), simple.end());
    }
    return keys;
}

std::optional<AIFrameFit::Framing> AIFollowSubject::framing(const std::vector<Point>& points, double w, double h) {
    if (points.empty() || !(w > 0) || !(h > 0)) return std::nullopt;
    std::vector<FocusPoint> origins;
    for (const Point& p : points) origins.push_back({p.center.x - w / 2, p.center.y - h / 2});
    double x0 = origins[0].x, x1 = x0, y0 = origins[0].y, y1 = y0;
    for (const FocusPoint& o : origins) {
        x0 = std::min(x0, o.x);
        x1 = std::max(x1, o.x);
        y0 = std::min(y0, o.y);
        y1 = std::max(y1, o.y);
    }
    AIFrameFit::Framing f;
    // The crop is fixed and covers every position of the window; the motion comes from moving the
    // enlarged clip over the canvas. For w of 0.5 and centres at x 0.25 and 0.75, the union is the
    // full width, the placement is 2 canvases wide, and its centre goes from 1 to 0.
    f.crop = AIFrameFit::cropFor({x0, y0, w + (x1 - x0), h + (y1 - y0)});
    // Read back from the crop rather than from the union, because cropFor limits the insets and
    // more of the source may stay visible.
    const TimelineRect V = AIFrameFit::visibleRect(f.crop);
    const double midX = V.x + V.width / 2, midY = V.y + V.height / 2;
    for (std::size_t i = 0; i < points.size(); ++i)
        f.follow.push_back({points[i].time, {(midX - origins[i].x) / w, (midY - origins[i].y) / h}});
    f.placement = ClipPlacement{f.follow.front().center.x, f.follow.front().center.y, V.width / w, V.height / h};
    f.replacesMotion = true;
    return f;
}

}  // namespace tavlen
