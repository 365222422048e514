#pragma once
// The composed timeline as the viewer sees it, rendered at moments the AI named, spread over a
// clip's span, or at the playhead; each frame with its findings and what is on screen then.
// Main thread; rendering and analysis run on the analysis queue.
#include "Tavlen/ai/perception/LookRequest.h"

#include <memory>

namespace tavlen {

struct TimelineState;

class LookTimelineMode {
public:
    static constexpr long long defaultCount = 4;

    ~LookTimelineMode();
    void run(LookRequest request);

    // The clips, texts and subtitle lines on screen at `time`.
    static mcpkit::JSONValue onScreenItems(const TimelineState& state, std::size_t idLength, double time);
    // The moments checked against the timeline's end and kept within its frames; throws the
    // past-the-end refusal for the first one beyond it.
    static std::vector<double> checkedMoments(std::vector<double> moments, const TimelineState& state);

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tavlen
