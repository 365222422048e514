/*
 * Finds the display or window that a given size belongs to. Each source is reduced to an id and a
 * size, matches() keeps those close enough, and single() turns the result into a source or an
 * error. A size alone cannot tell two equal windows apart, so more than one match is an error and
 * not a guess.
 */
#include "Tavlen/editor/recording/SourceSizeMatching.h"

#include <cmath>

namespace tavlen {

namespace {

using Outcome = SourceSizeMatching::Outcome;

// Two windows of 800 by 600 give ambiguousSource; no match gives sourceUnavailable.
Outcome single(const std::vector<std::uint32_t>& kept, ScreenRecordingSource (*make)(std::uint32_t)) {
    if (kept.size() == 1) return make(kept.front());
    if (kept.size() > 1) return ScreenRecordingError::ambiguousSource();
    return ScreenRecordingError::sourceUnavailable();
}

}  // namespace

std::vector<std::uint32_t> SourceSizeMatching::matches(const std::vector<Candidate>& candidates, ScreenSize size,
                                                        double tolerance) {
    std::vector<std::uint32_t> kept;
    // A size that is not finite matches nothing and so ends as sourceUnavailable.
    if (!std::isfinite(size.width) || !std::isfinite(size.height)) return kept;
    // Both sides must differ by strictly less than the tolerance: with 2, a width of 1598.5
    // matches 1600 but 1598 does not.
    for (const Candidate& c : candidates)
        if (std::abs(c.size.width - size.width) < tolerance && std::abs(c.size.height - size.height) < tolerance)
            kept.push_back(c.id);
    return kept;
}

Outcome SourceSizeMatching::displaySource(const std::vector<platform::capture::CaptureDisplay>& displays,
                                          ScreenSize size) {
    std::vector<Candidate> candidates;
    for (const auto& d : displays) candidates.push_back({d.displayID, {d.bounds.width, d.bounds.height}});
    return single(matches(candidates, size, displayTolerance), &ScreenRecordingSource::display);
}

Outcome SourceSizeMatching::windowSource(const std::vector<platform::capture::CaptureWindow>& windows,
                                         ScreenSize size) {
    std::vector<Candidate> candidates;
    for (const auto& w : windows) candidates.push_back({w.windowID, {w.frame.width, w.frame.height}});
    return single(matches(candidates, size, windowTolerance), &ScreenRecordingSource::window);
}

}  // namespace tavlen
