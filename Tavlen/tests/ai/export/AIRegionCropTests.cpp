// A requested source region turned into the clip's crop and placement, and the framing report.
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/export/AIRegionCrop.h"
#include "model/timeline/EditClip.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using mcpkit::JSONValue;

// Checks the step from a requested region, given as fractions of the source picture, to a clip's
// crop, and the framing report that reads a clip back. regionCrop either returns a crop, a
// placement and a flag for replaced motion, or throws an AIToolError with the reason. framingJSON
// describes what a clip shows, including the part of the source that lands on the canvas. The
// helpers build a five-second clip of a given size and a request, and turn a refusal into text
// that a table can compare.
EditClip picture(double width, double height) {
    EditClip clip;
    clip.sourceDuration = 5;
    clip.info = MediaInfo{};
    clip.info.edit().displaySize = {width, height};
    return clip;
}

// The fixed false leaves clearsRotationKeys off. The refusal test switches it on by hand.
AIRegionRequest request(TimelineRect region, bool fill = false, double cw = 1920, double ch = 1080) {
    return {region, fill, false, cw, ch};
}

// Turns the outcome into one string so that accepted and refused requests fit the same table.
// Other exception types pass through and fail the test.
std::string refusal(const AIRegionRequest& r, const EditClip& clip) {
    try {
        regionCrop(r, clip);
    } catch (const AIToolError& error) {
        return error.message();
    }
    return "<accepted>";
}

constexpr const char* kInvalid = "region needs a picture with known dimensions and a valid source rectangle.";
constexpr const char* kUpright = "region needs a fixed upright frame. Remove the clip's rotation and motion entrance/exit "
                                 "first; rotation keyframes can be removed with keyframes=clear.";
constexpr const char* kSmall =
    "region (and its fit=fill window) must keep at least 2 source pixels in each dimension. Enlarge it or use fit=fit.";

TEST(AIRegionCrop, WholePictureNeedsNoCrop) {
    const EditClip clip = picture(1920, 1080);
    const AIRegionFraming framing = regionCrop(request({0, 0, 1, 1}), clip);
    // A region covering the full picture leaves the crop unset instead of giving one with four
    // zero edges, and the report below likewise has no crop key.
    EXPECT_FALSE(framing.crop);
    EXPECT_FALSE(framing.placement);
    EXPECT_FALSE(framing.replacesMotion);
    const JSONValue report = framingJSON(clip, std::nullopt, 1920, 1080);
    EXPECT_EQ(report["region"]->encodedString(), R"({"height":1,"width":1,"x":0,"y":0})");
    EXPECT_EQ(report["crop"], nullptr);
}

TEST(AIRegionCrop, RefusalsInTheirOrder) {
    EditClip clip = picture(1920, 1080);
    struct Case {
        const char* what;
        TimelineRect region;
        std::function<void(EditClip&)> change;
        std::string message;
    };
    // The bounds are inclusive: 0.5 + 0.6 = 1.1 runs past the edge, while 0.4 + 0.6 = 1 is
    // accepted. A rotation of 0.005 degrees still counts as upright. A fade leaves the frame where
    // it is, but a zoom changes its size and is refused. 1/1920 of the width is one pixel, under
    // the minimum of two.
    const std::vector<Case> cases{
        {"past the right edge", {0.5, 0, 0.6, 1}, [](EditClip&) {}, kInvalid},
        {"up to the right edge", {0.4, 0, 0.6, 1}, [](EditClip&) {}, "<accepted>"},
        {"no picture size", {0, 0, 1, 1}, [](EditClip& c) { c.info.edit().displaySize = {0, 0}; }, kInvalid},
        {"a hair of rotation", {0, 0, 1, 1}, [](EditClip& c) { c.rotationDegrees = 0.005; }, "<accepted>"},
        {"one degree", {0, 0, 1, 1}, [](EditClip& c) { c.rotationDegrees = 1; }, kUpright},
        {"a fade entrance", {0, 0, 1, 1}, [](EditClip& c) { c.presetAnimation.entrance = ClipPresetKind::fade; }, "<accepted>"},
        {"a zoom exit", {0, 0, 1, 1}, [](EditClip& c) { c.presetAnimation.exit = ClipPresetKind::zoom; }, kUpright},
        {"one pixel wide", {0.5, 0.5, 1.0 / 1920, 0.1}, [](EditClip&) {}, kSmall},
        {"two pixels each way", {0.5, 0.5, 2.0 / 1920, 2.0 / 1080}, [](EditClip&) {}, "<accepted>"},
    };
    for (const Case& c : cases) {
        // Each case changes its own copy, so a rotation or preset from one row cannot leak into
        // the next.
        EditClip changed = clip;
        c.change(changed);
        EXPECT_EQ(refusal(request(c.region), changed), c.message) << c.what;
    }
    EditClip keyed = clip;
    ClipAnimation animation;
    // A single key with default values is enough to be refused: the presence of keys counts, not
    // the angle they hold.
    animation.rotation.keys.push_back({});
    keyed.animation = animation;
    EXPECT_EQ(refusal(request({0, 0, 1, 1}), keyed), kUpright);
    AIRegionRequest clearing = request({0, 0, 1, 1});
    // The same clip passes once the request says its rotation keys are being cleared, although
    // they are still on the clip at this point.
    clearing.clearsRotationKeys = true;
    EXPECT_EQ(refusal(clearing, keyed), "<accepted>");
}

TEST(AIRegionCrop, EdgesInsidePixelsWidenToWholePixels) {
    // Start edges round down and end edges round up, so no requested pixel is lost. Across, 10.5
    // becomes 10 and 10.5 + 30.1 = 40.6 becomes 41, a width of 31. Down, 20.2 becomes 20 and 30.6
    // becomes 31, a height of 11.
    const TimelineRect snapped = snapToSourcePixels({10.5 / 100, 20.2 / 100, 30.1 / 100, 10.4 / 100}, 100, 100);
    EXPECT_DOUBLE_EQ(snapped.x, 0.10);
    EXPECT_DOUBLE_EQ(snapped.y, 0.20);
    EXPECT_DOUBLE_EQ(snapped.width, 0.31);
    EXPECT_DOUBLE_EQ(snapped.height, 0.11);
    const AIRegionFraming framing = regionCrop(request({10.5 / 100, 20.2 / 100, 30.1 / 100, 10.4 / 100}), picture(100, 100));
    ASSERT_TRUE(framing.crop);
    EXPECT_NEAR(framing.crop->leading, 0.10, 1e-12);
    EXPECT_NEAR(framing.crop->top, 0.20, 1e-12);
    // Crop values are the amounts cut from each side, not positions: 1 - 0.41 = 0.59 here and 1 -
    // 0.31 = 0.69 below.
    EXPECT_NEAR(framing.crop->trailing, 0.59, 1e-12);
    EXPECT_NEAR(framing.crop->bottom, 0.69, 1e-12);
}

TEST(AIRegionCrop, FillOnAPortraitCanvasTakesACentredStrip) {
    const EditClip clip = picture(1920, 1080);
    const AIRegionFraming strip = regionCrop(request({0, 0, 1, 1}, true, 1080, 1920), clip);
    ASSERT_TRUE(strip.crop);
    EXPECT_TRUE(strip.replacesMotion);
    // 9:16 of a 1080-high source is 607.5 pixels, snapped out to 608 around the centre.
    const double visible = 1 - strip.crop->leading - strip.crop->trailing;
    EXPECT_NEAR(visible * 1920, 608, 1e-6);
    // The exact strip runs from 656.25 to 1263.75 and snaps to 656 and 1264, leaving 656 pixels on
    // either side. The tolerance allows one source pixel, since snapping each edge by itself can
    // shift the centre slightly.
    EXPECT_NEAR(strip.crop->leading, strip.crop->trailing, 1.0 / 1920 + 1e-9);
    EXPECT_EQ(strip.crop->top, 0);

    // A region already shaped like the canvas is the crop itself, and its fitted picture fills.
    const AIRegionFraming same = regionCrop(request({0.25, 0.25, 0.5, 0.5}, true, 1920, 1080), clip);
    ASSERT_TRUE(same.crop);
    EXPECT_NEAR(same.crop->leading, 0.25, 1e-12);
    EXPECT_NEAR(same.crop->top, 0.25, 1e-12);
    // Half of each side of a 16:9 picture is 960 by 540, already the shape of the canvas, so the
    // window is not altered and no placement is needed. The motion is replaced all the same.
    EXPECT_FALSE(same.placement);
    EXPECT_TRUE(same.replacesMotion);
}

TEST(AIRegionCrop, VisibleRegionOfAPictureHalfOffTheCanvas) {
    EditClip clip = picture(1920, 1080);
    // Centred on the canvas's right edge at full size, the picture spans 0.5 to 1.5 of the canvas
    // width, so the left half of the source is what shows.
    clip.placement = ClipPlacement{1.0, 0.5, 1, 1};
    JSONValue report = framingJSON(clip, TimelineRect{0, 0, 1, 1}, 1920, 1080);
    EXPECT_EQ(report["visible_region"]->encodedString(), R"({"height":1,"width":0.5,"x":0,"y":0})");
    EXPECT_NE(report["requested_region"], nullptr);
    // Mirroring puts the source's right half on the visible side. The region is reported in source
    // coordinates, so x moves from 0 to 0.5 while the placement stays the same.
    clip.flippedHorizontally = true;
    report = framingJSON(clip, std::nullopt, 1920, 1080);
    EXPECT_EQ(report["visible_region"]->encodedString(), R"({"height":1,"width":0.5,"x":0.5,"y":0})");
    ClipAnimation moving;
    moving.centerX.keys.push_back({});
    clip.animation = moving;
    // With a keyed centre, the visible part is no longer one fixed rectangle for the clip, so the
    // report leaves it out.
    EXPECT_EQ(framingJSON(clip, std::nullopt, 1920, 1080)["visible_region"], nullptr);
}

}  // namespace
}  // namespace tavlen
