// Whether the clip after a position is a sliver shorter than one of its source frames.
#include "model/rules/SubFrameClipLength.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

// Sets no timeline start, so the tests rely on the order of clips in the list to say which one
// follows. At the default 25 fps and speed 1 a source frame lasts 0.04 s.
EditClip videoClip(double sourceDuration, double frameRate = 25, double speed = 1,
                   ClipTransition after = ClipTransition::none, std::string codec = "h264") {
    EditClip c;
    c.sourceDuration = sourceDuration;
    c.speed = speed;
    c.transitionAfter = after;
    MediaInfo info;
    info.frameRate = frameRate;
    info.videoCodec = std::move(codec);
    c.info = info;
    return c;
}

TEST(SubFrameClipLength, OnlyASliverOfVideoShorterThanOneSourceFrameCounts) {
    struct Case {
        const char* name;
        EditClip next;
        double length;
    };
    EditClip noInfo = videoClip(0.02);
    // Keeps the 0.02 s length that counts in the first case, so the lost media information alone
    // brings the result to 0.
    noInfo.info.reset();
    // On the timeline a clip lasts sourceDuration / speed and a frame 1 / (fps × speed). The
    // raised speed enters the length too: 0.001 / 0.05 gives 0.02 s, where the clip's own 0.01
    // would give 0.1 s.
    const std::vector<Case> cases = {
        {"0.02 s at 25 fps", videoClip(0.02), 0.02},
        {"0.04 s is one whole frame", videoClip(0.04), 0},
        {"0.039 s", videoClip(0.039), 0.039},
        {"twice as fast: 0.06 s of source is 0.03 s, a frame lasts 0.02 s", videoClip(0.06, 25, 2), 0},
        {"half speed: 0.01 s of source is 0.02 s, a frame lasts 0.08 s", videoClip(0.01, 25, 0.5), 0.02},
        {"speed 0.01 counts as 0.05: 0.001 s of source is 0.02 s, a frame 0.8 s", videoClip(0.001, 25, 0.01), 0.02},
        {"audio only (no video codec)", videoClip(0.02, 25, 1, ClipTransition::none, ""), 0},
        {"a transition after it", videoClip(0.02, 25, 1, ClipTransition::crossFade), 0},
        {"no frame rate", videoClip(0.02, 0), 0},
        {"no media information", noInfo, 0},
    };
    for (const Case& c : cases) {
        // The 3 s clip in front is no sliver, so a non-zero result has to come from the clip after
        // index 0.
        const std::vector<EditClip> clips{videoClip(3), c.next};
        EXPECT_NEAR(subFrameLengthOfClip(0, clips), c.length, 1e-12) << c.name;
    }
}

TEST(SubFrameClipLength, NoFollowingClipGivesZero) {
    const std::vector<EditClip> clips{videoClip(0.02), videoClip(0.02)};
    // Clip 1 is itself 0.02 s long, but the index names the clip before the one measured.
    EXPECT_EQ(subFrameLengthOfClip(1, clips), 0) << "the last clip";
    EXPECT_EQ(subFrameLengthOfClip(5, clips), 0);
    EXPECT_EQ(subFrameLengthOfClip(0, {}), 0);
    EXPECT_DOUBLE_EQ(subFrameLengthOfClip(0, clips), 0.02);
}

}  // namespace
}  // namespace tavlen
