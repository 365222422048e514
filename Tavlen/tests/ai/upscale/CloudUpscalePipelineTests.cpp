// The application's tiers and rows for upscale_clip: the catalogue's upscale models as tiers, a
// row's refusal in its order for the range that tier would send, the job request priced for that
// range, and the even output size of the target.
#include "Tavlen/ai/upscale/UpscalePipeline.h"

#include "Tavlen/cloud/catalog/PellamCatalog.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using mcpkit::JSONValue;

// Builds a tier whose id and title stay the same across tests; only the targets, the longest
// source in seconds and the highest frame rate vary, so a refusal in a case comes from those
// three.
UpscaleTier tier(std::vector<UpscaleTarget> targets, std::optional<double> seconds, std::optional<double> fps) {
    return {"topaz-starlight", "Topaz Starlight", std::move(targets), seconds, fps, 500000000, {}};
}

// One clip using seconds 4 to 10 of a 20 s file.
UpscalePanelInput input(double width, double height, double fps) {
    UpscalePanelInput in;
    in.clipID = platform::Uuid::random();
    in.clipName = "Holiday";
    in.originalURL = "file:///media/Holiday.mov";
    in.originalInfo.duration = 20;
    in.originalInfo.displaySize = {width, height};
    in.originalInfo.frameRate = fps;
    // Start 4 and length 6, under the same id as the input's clip. The 20 s file leaves more than
    // 1 s free on both sides, so handles are never cut short by the ends of the file.
    in.uses = {{in.clipID, 4, 6}};
    in.canvasShortSide = 2160;
    return in;
}

TEST(CloudUpscalePipeline, TheCatalogueGivesItsUpscaleModelsAsTiersInOrder) {
    // Three entries, one tier expected: the music model is of another kind, and upscale-2x has
    // empty params and so names no target. In the last one "2K" has to come out as p1440.
    const auto catalog = PellamCatalog::decode(JSONValue::decode(R"({"models": [
        {"id": "music-1", "kind": "music", "title": "Music"},
        {"id": "upscale-2x", "kind": "upscale", "title": "Upscale 2x", "params": {}},
        {"id": "topaz-starlight", "kind": "upscale", "title": "Topaz Starlight",
         "params": {"target": ["1080p", "2K", "4K"]},
         "limits": {"max_source_seconds": 60, "max_upload_bytes": 524288000}}]})"));
    ASSERT_TRUE(catalog);
    const std::vector<UpscaleTier> tiers = CloudUpscalePipeline().offeredTiers(*catalog);
    // Fatal on a mismatch, because the checks below index tiers[0].
    ASSERT_EQ(tiers.size(), 1u) << "a model without a known target is no tier";
    EXPECT_EQ(tiers[0].id, "topaz-starlight");
    EXPECT_EQ(tiers[0].targets, (std::vector<UpscaleTarget>{UpscaleTarget::p1080, UpscaleTarget::p1440, UpscaleTarget::p2160}));
    EXPECT_EQ(tiers[0].maxSourceSeconds, 60);
}

TEST(CloudUpscalePipeline, ARowRefusesInOrderAndPricesTheRangeItWouldSend) {
    using P = UpscaleTarget;
    struct Case {
        std::string name;
        UpscaleTier tier;
        double fps;
        P target;
        std::optional<UpscaleRefusal> refusal;
        double seconds;  // of the range the tier would send
    };
    // The use runs from 4 to 10, and 1 s handles widen it to 3 to 11, hence 8 s. A 6.4 s limit
    // leaves just 0.4 s for handles. A 5 s limit is below the 6 s use, so the range stays at 6 and
    // the row is refused instead of the use being cut. 25 fps passes a 24.995 limit, being 0.005
    // over. The last case also breaks the length and rate limits, yet only the target is reported.
    const std::vector<Case> cases{
        {"fits, handles of 1 s a side", tier({P::p1080, P::p2160}, 30, 30), 25, P::p2160, std::nullopt, 8},
        {"a short limit trims the handles", tier({P::p2160}, 6.4, 30), 25, P::p2160, std::nullopt, 6.4},
        {"the use itself too long", tier({P::p2160}, 5, 30), 25, P::p2160, UpscaleRefusal{UpscaleRefusal::TooLong{5}}, 6},
        {"faster within 0.01 fps", tier({P::p2160}, 30, 24.995), 25, P::p2160, std::nullopt, 8},
        {"too fast", tier({P::p2160}, 30, 30), 60, P::p2160, UpscaleRefusal{UpscaleRefusal::FrameRateTooHigh{30}}, 8},
        {"the target before the rest", tier({P::p2160}, 5, 30), 60, P::p1440,
         UpscaleRefusal{UpscaleRefusal::TargetNotOffered{{P::p2160}}}, 6},
    };
    const CloudUpscalePipeline pipeline;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UpscalePanelInput in = input(1920, 1080, c.fps);
        const UpscaleRange range = pipeline.range(in, UpscaleRangeChoice::thisClip, c.tier);
        // A tolerance, since a trimmed range such as 6.4 s comes from floating-point arithmetic.
        EXPECT_NEAR(range.duration(), c.seconds, 1e-6);
        const UpscaleTierRow row = pipeline.row(in, c.tier, UpscaleRangeChoice::thisClip, c.target);
        EXPECT_EQ(row.tier, c.tier);
        EXPECT_EQ(row.refusal, c.refusal);
        // Checked for refused rows too: the job request is filled in whether or not the tier can
        // take the clip.
        EXPECT_EQ(row.jobRequest.kind, "upscale");
        EXPECT_EQ(row.jobRequest.model, "topaz-starlight");
        EXPECT_EQ(*row.jobRequest.params.at("target").stringValue(), catalogKey(c.target));
        // Size and frame rate describe the original, not the target, while the seconds are those
        // of the range sent, not the 20 s of the file.
        const JSONValue& source = row.jobRequest.params.at("source");
        EXPECT_EQ(*source["width"]->doubleValue(), 1920);
        EXPECT_EQ(*source["height"]->doubleValue(), 1080);
        EXPECT_NEAR(*source["seconds"]->doubleValue(), c.seconds, 1e-6);
        EXPECT_EQ(*source["fps"]->doubleValue(), c.fps);
    }
}

TEST(CloudUpscalePipeline, TheEstimatedSizeIsTheTargetsEvenFrame) {
    struct Case {
        double width, height;
        UpscaleTarget target;
        double outWidth, outHeight;
    };
    // The target sets the short side, so the portrait clip gets 2160 as its width. For 1000x562
    // the long side is 1000 * 1080 / 562, about 1921.7, which becomes the even 1922.
    const std::vector<Case> cases{
        {1920, 1080, UpscaleTarget::p2160, 3840, 2160},
        {1080, 1920, UpscaleTarget::p2160, 2160, 3840},
        {1000, 562, UpscaleTarget::p1080, 1922, 1080},
    };
    // Offers each target used above, with limits that 8 s at 25 fps stays within.
    const UpscaleTier any = tier({UpscaleTarget::p1080, UpscaleTarget::p1440, UpscaleTarget::p2160}, 30, 60);
    for (const Case& c : cases) {
        const UpscaleTierRow row = CloudUpscalePipeline().row(input(c.width, c.height, 25), any,
                                                               UpscaleRangeChoice::thisClip, c.target);
        EXPECT_EQ(row.estimatedSize.width, c.outWidth) << c.width << "x" << c.height;
        EXPECT_EQ(row.estimatedSize.height, c.outHeight) << c.width << "x" << c.height;
    }
}

}  // namespace
}  // namespace tavlen
