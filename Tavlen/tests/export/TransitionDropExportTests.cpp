// A transition card dropped on a seam through the timeline's transition drop, then exported:
// the frames at the seam are judged against ffmpeg's own xfade of the same two clips and
// against the plain cut. The export is the seam's one of this run (SeamExport), which the card
// dragged with the real pointer lands on too.
#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/tests/media/MediaTestApp.h"
#include "SeamExport.h"
#include "Tavlen/editor/timelineview/TransitionDragPayload.h"
#include "Tavlen/editor/timelineview/TransitionDropDelegate.h"
#include "Tavlen/tests/editor/blocks/BlockTestHost.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QMimeData>

#include <gtest/gtest.h>

#include <cstdio>

using namespace tavlen;
using tavlen::testing::SeamExport;
namespace fs = std::filesystem;

namespace {

class TransitionDropExport : public ::testing::Test {
protected:
    void SetUp() override {
        ORVIK_REQUIRE_TOOL("ffmpeg");
        mediatest::app();
    }
};

}  // namespace

TEST_F(TransitionDropExport, ACrossFadeDroppedOnTheSeamExportsAsFfmpegsXfade) {
    tavlen::testing::BlockTestHost host;
    VideoEditProject& project = host.project();
    project.setPixelsPerSecond(100);
    project.setState(SeamExport::state());

    // The card's drag records its kind; the drop lands on the cut at 3 s (300 points).
    TimelineInteraction interaction;
    TransitionDropDelegate drop(host, interaction);
    std::unique_ptr<QMimeData> data(TransitionDragPayload::mimeData(ClipTransition::crossFade));
    TransitionDragPayload::current = ClipTransition::crossFade;
    drop.entered(*data, QPointF(310, 30));
    ASSERT_TRUE(drop.performDrop(*data, QPointF(310, 30)));
    ASSERT_EQ(project.state().mainClips[0].transitionAfter, ClipTransition::crossFade);
    ASSERT_DOUBLE_EQ(project.state().mainClips[0].transitionDuration, 0.5);

    const std::optional<fs::path> exported = SeamExport::exported(project.state());
    ASSERT_TRUE(exported);

    // ffmpeg's own cross fade of the same media: the outgoing clip runs on into its spare
    // 0.5 s and the two overlap there, as the resolved timeline lays them.
    const std::string xfade = tavlen::testing::xfadeReference("fade", 3, 0.5, 1, 4);
    const std::string cut = tavlen::testing::cutReference(3, 1, 4);
    // The seam's frames (3.05...3.45 s) against both; the export's own coding loss, measured
    // away from the seam (1.0...1.4 s), is the yardstick.
    const double coding = SeamExport::meanDifference(*exported, xfade, 1.0, 1.4);
    const double fromXfade = SeamExport::meanDifference(*exported, xfade, 3.05, 3.45);
    const double fromCut = SeamExport::meanDifference(*exported, cut, 3.05, 3.45);
    std::printf("mean luma difference: coding %.2f, from xfade %.2f, from the cut %.2f\n", coding, fromXfade, fromCut);
    EXPECT_LT(fromXfade, coding + 1.5) << "the seam is ffmpeg's cross fade, within the coding loss";
    EXPECT_GT(fromCut, fromXfade + 10) << "the seam is no cut";
}
