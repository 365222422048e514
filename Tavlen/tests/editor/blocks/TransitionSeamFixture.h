#pragma once
// A project whose main track has plain clips meeting at seams, at 100 points per second, on a
// block test host that can also show a transition drop (as the view shows one from its
// interaction state). The transition mask and the transition drop tests both start from it,
// with clips made by `plainClip`.

#include "Tavlen/tests/editor/blocks/BlockTestHost.h"
#include "Tavlen/tests/editor/timelineview/TimelineViewTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace tavlen::testing {

class SeamTestHost : public BlockTestHost {
public:
    std::optional<TransitionDropPreview> transitionDrop() const override { return drop; }
    std::optional<TransitionDropPreview> drop;
};

class TransitionSeamFixture : public ::testing::Test {
protected:
    void setMainClips(std::vector<EditClip> clips) {
        host.project().setPixelsPerSecond(100);
        TimelineState s;
        s.mainClips = std::move(clips);
        host.project().setState(s);
    }
    const EditClip& mainClip(int i) { return host.project().state().mainClips[static_cast<std::size_t>(i)]; }

    SeamTestHost host;
};

}  // namespace tavlen::testing
