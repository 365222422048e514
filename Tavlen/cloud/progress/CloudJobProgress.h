#pragma once
// Where a running cloud job stands: its phase, when that phase began and the service's typical
// duration of the whole job; as JSON for AI tools and as the status texts of the task list.
#include "Tavlen/cloud/progress/CloudJobPhase.h"
#include "mcp-kit/JSONValue.h"

#include <chrono>
#include <optional>
#include <string>

namespace tavlen {

struct CloudJobProgress {
    using Clock = std::chrono::system_clock;

    CloudJobPhase phase;
    Clock::time_point phaseStarted;
    // Seconds the whole job usually takes, as the service quoted it.
    std::optional<double> typicalSeconds;

    // The same progress in `next`. The start is kept while the phase's case stays the same (a new
    // transfer fraction or queue place does not restart the phase's clock), else it becomes `at`.
    // Inline: an upscale's transfer reports many times a second.
    CloudJobProgress moving(const CloudJobPhase& next, Clock::time_point at) const {
        CloudJobProgress moved = *this;
        moved.phase = next;
        if (next.kind != phase.kind) moved.phaseStarted = at;
        return moved;
    }

    // A media item's progress when its job reports `next` at `now`, in place: `current` moved to
    // it, or a new progress begun at `now` with `typicalSeconds` when there is none yet (an
    // existing progress keeps its own typical duration). A fraction or duration that is not
    // finite counts as unknown. False, and `current` untouched, when the result would equal it,
    // so that observers hear only of real changes.
    static bool update(std::optional<CloudJobProgress>& current, const CloudJobPhase& next,
                       const std::optional<double>& typicalSeconds, Clock::time_point now);

    // The members AI tools read, to be merged into a status answer: "phase", "phase_seconds",
    // "transfer_percent" and "queue_position" where the phase has them, "typical_seconds".
    mcpkit::JSONValue::Object jsonValue(Clock::time_point now) const;

    // The status line of a task in the interface language ("Uploading 42%", "Processing 2:05 · …").
    std::string title(Clock::time_point at) const;
    // The lower-case phase text that follows a clock's prefix ("uploading 42%").
    std::string label(Clock::time_point at) const;
    // " · usually about N min" in the interface language, or empty without a typical duration.
    std::string typicalHint() const;
    // Elapsed seconds as "%d:%02d", rounded down; minutes are not folded into hours.
    static std::string clockText(double seconds);

    bool operator==(const CloudJobProgress&) const = default;
};

}  // namespace tavlen
