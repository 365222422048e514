/*
 * Checks the panel input made for a clip that already plays an upscaled file. The original's URL
 * and facts are taken from the clip's upscale record, and each use of that original on the
 * timeline is given in the original's own time. One timeline with a plain and an upscaled clip is
 * used twice, with the original's facts in the record and then without them.
 */
#include "Tavlen/cloud/upscale/UpscalePanelInput.h"

#include <gtest/gtest.h>

using namespace tavlen;

namespace {

MediaInfo facts(double width, double height, double duration) {
    MediaInfo info;
    info.displaySize = {width, height};
    info.duration = duration;
    info.frameRate = 30;
    return info;
}

EditClip clipOf(const std::string& url, double sourceStart, double duration, MediaInfo info) {
    EditClip c;
    c.sourceURL = url;
    c.sourceStart = sourceStart;
    c.sourceDuration = duration;
    c.info = info;
    return c;
}

}  // namespace

TEST(UpscalePanelInput, AnUpscaledClipIsUpscaledAgainFromItsFirstOriginal) {
    const std::string original = "file:///m/Holiday.mov";
    EditClip plain = clipOf(original, 20, 3, facts(1280, 720, 60));
    EditClip upscaled = clipOf("file:///m/Holiday_1920x1080_topaz-starlight.mp4", 1, 5, facts(1920, 1080, 7));
    upscaled.upscale = ClipUpscaleRecord{original};
    // The upscaled file begins 9 s into the original and the clip starts 1 s into that file, hence
    // the use at 10 below.
    upscaled.upscale.edit().sourceOffset = 9;
    upscaled.upscale.edit().originalInfo = facts(1280, 720, 60);
    TimelineState s;
    s.mainClips = {plain, upscaled};

    const auto input = UpscalePanelInput::make(s, upscaled.id, std::nullopt);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->originalURL, original);
    EXPECT_EQ(input->originalInfo, facts(1280, 720, 60)) << "the original's facts, not the upscaled file's";
    EXPECT_EQ(input->uses, (std::vector<UpscaleUse>{{plain.id, 20, 3}, {upscaled.id, 10, 5}}))
        << "every use in the original's time";
    EXPECT_EQ(input->defaultRangeChoice(), UpscaleRangeChoice::thisClip) << "its own use is the longest";

    // Without the original's facts in its record, the clip's own facts stand in.
    upscaled.upscale.edit().originalInfo.reset();
    // The timeline holds copies, so the changed clip must be put in again.
    s.mainClips = {plain, upscaled};
    const auto withoutFacts = UpscalePanelInput::make(s, upscaled.id, std::nullopt);
    ASSERT_TRUE(withoutFacts);
    EXPECT_EQ(withoutFacts->originalInfo, facts(1920, 1080, 7));
}
