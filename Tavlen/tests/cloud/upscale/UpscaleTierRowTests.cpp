// The tier rows of one clip: the estimated output size every row shares, each tier's refusal in
// its order (target, frame rate, length), the request priced for each row with the tier's own
// range, and the output size once a quote names one.
#include "Tavlen/cloud/upscale/UpscaleOffers.h"
#include "Tavlen/cloud/upscale/UpscalePanelModel.h"
#include "Tavlen/cloud/upscale/UpscaleValues.h"

#include <gtest/gtest.h>

using namespace tavlen;
using T = UpscaleTarget;
using mcpkit::JSONValue;

namespace {

// A limit left out stays nullopt, which the refusal rules read as no limit. The title repeats the
// id because these tests don't look at titles.
UpscaleTier tier(std::string id, std::vector<T> targets, std::optional<double> seconds = std::nullopt,
                 std::optional<double> fps = std::nullopt) {
    UpscaleTier t;
    t.id = std::move(id);
    t.title = t.id;
    t.targets = std::move(targets);
    t.maxSourceSeconds = seconds;
    t.maxSourceFPS = fps;
    return t;
}

// One clip using `useSeconds` from second 20 of a 60 s original.
UpscalePanelModel modelOf(double width, double height, double fps = 30, double useSeconds = 3) {
    UpscalePanelModel m;
    m.clipID = platform::Uuid::random();
    m.clipName = "Holiday";
    m.originalURL = "file:///m/Holiday.mov";
    m.originalInfo.displaySize = {width, height};
    m.originalInfo.duration = 60;
    m.originalInfo.frameRate = fps;
    // The only use belongs to the clip itself. Starting at 20 s of a 60 s original leaves room on
    // both sides, so handles aren't cut short by the ends of the file.
    m.uses = {{m.clipID, 20, useSeconds}};
    m.canvasShortSide = 2160;
    return m;
}

// Reads source.seconds from the request's params. Any missing step gives -1, which no real length
// equals, so a malformed request fails the comparison instead of crashing the test.
double sourceSeconds(const UpscaleTierRow& row) {
    const JSONValue params(row.jobRequest.params);  // the members read below point into it
    const JSONValue* source = params["source"];
    const JSONValue* seconds = source ? (*source)["seconds"] : nullptr;
    return seconds ? seconds->doubleValue().value_or(-1) : -1;
}

const std::vector<T> all{T::p1080, T::p1440, T::p2160};

}  // namespace

TEST(UpscaleTierRow, AnEmptyCatalogueGivesNoRowsAndNoPreferredTier) {
    EXPECT_TRUE(UpscaleTierRow::rows({}, UpscaleRangeChoice::thisClip, T::p2160, modelOf(1920, 1080)).empty());
    // With no tiers there is nothing to fall back on, so the result holds no value.
    EXPECT_FALSE(UpscaleTier::preferred({}, T::p2160));
}

TEST(UpscaleTierRow, EveryRowExpectsTheSizeScaledToTheTargetsShortSideInEvenPixels) {
    struct Case {
        double width, height;
        T target;
        MediaSizeValue size;
    };
    // The scale is the target over the shorter side, whichever that is, so the portrait source
    // grows to 2160 in width. In the last case 1000 × 1080 / 562 is about 1921.7, which becomes
    // the even 1922.
    const Case cases[] = {
        {1920, 1080, T::p2160, {3840, 2160}},
        {1080, 1920, T::p2160, {2160, 3840}},
        {1280, 720, T::p1440, {2560, 1440}},
        {1000, 562, T::p1080, {1922, 1080}},
    };
    for (const Case& c : cases) {
        // Tier "b" offers only 1080p, yet its row must show the same size for the other targets
        // too: the estimate depends on the clip and the target, not on the tier.
        const auto rows = UpscaleTierRow::rows({tier("a", all), tier("b", {T::p1080})}, UpscaleRangeChoice::thisClip,
                                               c.target, modelOf(c.width, c.height));
        ASSERT_EQ(rows.size(), 2u);
        for (const UpscaleTierRow& row : rows)
            EXPECT_EQ(row.estimatedSize, c.size) << c.width << "×" << c.height << " row " << row.tier.id;
    }
}

TEST(UpscaleTierRow, RefusalsComeTargetFirstThenFrameRateThenLength) {
    using R = UpscaleRefusal;
    struct Case {
        const char* what;
        UpscaleTier tier;
        double fps;
        double useSeconds;
        std::optional<UpscaleRefusal> refusal;
    };
    // The 9 s case is the subtle one. With a second of handles on each side it would be 11 s, over
    // the limit of 10, but handles can be trimmed, so only the use itself has to fit. A 12 s use
    // can't be shortened and is refused.
    const Case cases[] = {
        {"a target not offered, even when also too fast and too long", tier("t", {T::p1080}, 10, 30), 60, 40,
         R{R::TargetNotOffered{{T::p1080}}}},
        {"30.005 fps within 0.01 of 30", tier("t", all, std::nullopt, 30), 30.005, 3, std::nullopt},
        {"30.02 fps over 30", tier("t", all, std::nullopt, 30), 30.02, 3, R{R::FrameRateTooHigh{30}}},
        {"too fast and too long: the frame rate", tier("t", all, 10, 30), 30.02, 12, R{R::FrameRateTooHigh{30}}},
        {"a 12 s use on a 10 s tier", tier("t", all, 10), 30, 12, R{R::TooLong{10}}},
        {"a 9 s use on a 10 s tier", tier("t", all, 10), 30, 9, std::nullopt},
    };
    for (const Case& c : cases) {
        // The target is 2160p throughout, so only the first case, whose tier stops at 1080p, can
        // be refused for its target.
        const auto rows = UpscaleTierRow::rows({c.tier}, UpscaleRangeChoice::thisClip, T::p2160,
                                               modelOf(1920, 1080, c.fps, c.useSeconds));
        ASSERT_EQ(rows.size(), 1u) << c.what;
        EXPECT_EQ(rows[0].refusal, c.refusal) << c.what;
    }
}

TEST(UpscaleTierRow, EachTiersRequestCarriesItsOwnRangeLength) {
    const UpscalePanelModel model = modelOf(1920, 1080, 30, 9);
    const auto rows = UpscaleTierRow::rows({tier("free", all), tier("ten", all, 10), tier("twelve", all, 12)},
                                           UpscaleRangeChoice::thisClip, T::p2160, model);
    ASSERT_EQ(rows.size(), 3u);
    // 9 s of use plus 1 s before and 1 s after.
    EXPECT_DOUBLE_EQ(sourceSeconds(rows[0]), 11) << "a second of handles on each side";
    EXPECT_LE(sourceSeconds(rows[1]), 10) << "handles trimmed frame by frame to the limit";
    // A frame lasts about 0.033 s here, so trimming by frames ends close under 10. This lower
    // bound would catch handles being dropped altogether, which would leave 9 s.
    EXPECT_GE(sourceSeconds(rows[1]), 9.9);
    EXPECT_DOUBLE_EQ(sourceSeconds(rows[2]), 11);
    for (const UpscaleTierRow& row : rows) {
        EXPECT_EQ(row.jobRequest.kind, "upscale");
        EXPECT_EQ(row.jobRequest.model, row.tier.id);
        EXPECT_DOUBLE_EQ(sourceSeconds(row), model.range(UpscaleRangeChoice::thisClip, row.tier).duration())
            << "the same range the panel submits";
    }

    // A whole-file range has no handles to trim, so the 10 s tier still gets all 60 s in its
    // request and is marked as refused instead.
    const auto whole = UpscaleTierRow::rows({tier("free", all), tier("ten", all, 10)}, UpscaleRangeChoice::wholeFile,
                                            T::p2160, model);
    for (const UpscaleTierRow& row : whole) EXPECT_DOUBLE_EQ(sourceSeconds(row), 60) << "the whole file";
    // Checked before the index below, which needs a second row.
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_TRUE(whole[1].refusal) << "the whole file is too long for the 10 s tier";
}

TEST(UpscaleTierRow, RowsBuiltAgainFindTheSamePricesButNeverTheSameRequest) {
    const UpscalePanelModel model = modelOf(1920, 1080);
    const auto first = UpscaleTierRow::rows({tier("a", all)}, UpscaleRangeChoice::thisClip, T::p2160, model);
    const auto again = UpscaleTierRow::rows({tier("a", all)}, UpscaleRangeChoice::thisClip, T::p2160, model);
    const auto other = UpscaleTierRow::rows({tier("a", all)}, UpscaleRangeChoice::thisClip, T::p1080, model);
    // Quotes are matched by this key, so it must leave out whatever changes between two builds of
    // the same row; otherwise each rebuild would look like a new price.
    EXPECT_EQ(UpscaleOffers::quoteKey(first[0].jobRequest), UpscaleOffers::quoteKey(again[0].jobRequest));
    // Each build makes a new idempotency key, so the rows as a whole differ even when their prices
    // match.
    EXPECT_NE(first[0].jobRequest.idempotencyKey, again[0].jobRequest.idempotencyKey);
    EXPECT_NE(first[0], again[0]) << "two row lists never hold equal requests";
    EXPECT_NE(UpscaleOffers::quoteKey(first[0].jobRequest), UpscaleOffers::quoteKey(other[0].jobRequest))
        << "another target is another price";
}

TEST(UpscaleTierRow, AQuotedOutputSizeReplacesTheEstimateOnlyWhenBothSidesAreThere) {
    struct Case {
        const char* plan;
        MediaSizeValue size;
    };
    const MediaSizeValue estimate{3840, 2160};
    // A size is taken only when both sides are positive numbers. If one is missing, zero, negative
    // or a string, the whole estimate stands, so a quoted side is not mixed with an estimated one.
    const Case cases[] = {
        {R"({"output_width":4096,"output_height":2304})", {4096, 2304}},
        {R"({"output_width":3840})", estimate},
        {R"({"output_width":3840,"output_height":0})", estimate},
        {R"({"output_width":"3840","output_height":2160})", estimate},
        {R"({"output_width":-2,"output_height":2160})", estimate},
        {R"({})", estimate},
    };
    for (const Case& c : cases) {
        PellamQuote quote;
        // The object is copied into the quote within this statement, before the decoded temporary
        // it belongs to is destroyed.
        quote.plan = *JSONValue::decode(c.plan).objectValue();
        EXPECT_EQ(upscaleOutputSize(quote, estimate), c.size) << c.plan;
    }
    EXPECT_EQ(upscaleOutputSize(std::nullopt, estimate), estimate) << "no quote yet";
}
