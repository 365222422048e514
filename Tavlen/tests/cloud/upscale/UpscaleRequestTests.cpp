// The upscale request's service body, the source facts' rounding, the pipeline's error texts and
// the name of a saved upscale.
#include "Tavlen/cloud/upscale/UpscaleJobRequest.h"
#include "Tavlen/cloud/upscale/UpscalePipelineError.h"
#include "Tavlen/cloud/upscale/UpscaledFileStem.h"
#include "core/media/FileURL.h"
#include "platform/system/Uuid.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace tavlen;
using mcpkit::JSONValue;

namespace {

struct FactsCase {
    double width, height, seconds, fps;
    double wantWidth, wantHeight, wantSeconds, wantFPS;
};

TEST(UpscaleSourceFacts, RoundsSidesToPixelsAndTimesToHundredthsHalvesAwayFromZero) {
    const FactsCase cases[] = {
        {1919.6, 1079.5, 12.345, 23.976, 1920, 1080, 12.35, 23.98},
        {2.5, 3.5, 0.005, 29.97, 3, 4, 0.01, 29.97},
        {3840, 2160, 20, 0, 3840, 2160, 20, 0},
        {-0.5, 0.4, 1.004, 59.94, -1, 0, 1, 59.94},
    };
    for (const FactsCase& c : cases) {
        const JSONValue facts = upscaleSourceFacts(c.width, c.height, c.seconds, c.fps);
        SCOPED_TRACE(facts.encodedString());
        ASSERT_EQ(facts.objectValue()->size(), 4u);
        EXPECT_EQ(facts["width"]->doubleValue(), c.wantWidth);
        EXPECT_EQ(facts["height"]->doubleValue(), c.wantHeight);
        EXPECT_EQ(facts["seconds"]->doubleValue(), c.wantSeconds);
        EXPECT_EQ(facts["fps"]->doubleValue(), c.wantFPS);
    }
}

TEST(UpscaleJobRequest, SendsTheCatalogueKeyOfTheTargetNotItsLabel) {
    const std::pair<UpscaleTarget, const char*> cases[] = {
        {UpscaleTarget::p1080, "1080p"}, {UpscaleTarget::p1440, "2K"}, {UpscaleTarget::p2160, "4K"}};
    for (const auto& [target, key] : cases) {
        const PellamJobRequest request = upscaleJobRequest("topaz-starlight", target, upscaleSourceFacts(1, 1, 1, 1));
        ASSERT_TRUE(request.params.count("target"));
        EXPECT_EQ(*request.params.at("target").stringValue(), key);
    }
}

TEST(UpscaleJobRequest, IsAnUpscaleOfTheTierWithTheFactsAndNothingElse) {
    const JSONValue facts = upscaleSourceFacts(1920, 1080, 12.35, 23.98);
    const PellamJobRequest request = upscaleJobRequest("bytedance-upscaler-pro", UpscaleTarget::p2160, facts);
    EXPECT_EQ(request.kind, "upscale");
    EXPECT_EQ(request.model, "bytedance-upscaler-pro");
    EXPECT_EQ(request.params.size(), 2u);
    EXPECT_EQ(request.params.at("source"), facts);
    EXPECT_FALSE(request.prompt);
    EXPECT_TRUE(request.inputs.empty());
    EXPECT_TRUE(request.references.empty());
    EXPECT_FALSE(request.film);
    EXPECT_FALSE(request.recipePin);
    EXPECT_FALSE(request.seamReview);
    EXPECT_FALSE(request.maxCredits);
    // A lower-case UUID, new at each call.
    ASSERT_TRUE(platform::Uuid::fromString(request.idempotencyKey));
    EXPECT_EQ(request.idempotencyKey.find_first_of("ABCDEF"), std::string::npos);
    const PellamJobRequest again = upscaleJobRequest("bytedance-upscaler-pro", UpscaleTarget::p2160, facts);
    EXPECT_NE(again.idempotencyKey, request.idempotencyKey);
}

TEST(UpscaleJobRequest, CompletedForSubmissionHasExactlyTheMembersTheServiceReads) {
    PellamJobRequest request =
        upscaleJobRequest("topaz-starlight", UpscaleTarget::p2160, upscaleSourceFacts(1920, 1080, 7, 30));
    // What the pipeline adds once the trimmed file is uploaded.
    request.inputs = {{"video_url", "https://files.pellam.test/u/1.mp4"}};
    request.maxCredits = 4.25;
    const JSONValue body = request.submissionValue();
    std::vector<std::string> members;
    for (const auto& [key, value] : *body.objectValue()) members.push_back(key);
    EXPECT_EQ(members, (std::vector<std::string>{"idempotency_key", "inputs", "kind", "max_credits", "model", "params"}));
    EXPECT_EQ(*body["inputs"], JSONValue::object({{"video_url", "https://files.pellam.test/u/1.mp4"}}));
    EXPECT_EQ(*body["params"], JSONValue::object({{"target", "4K"},
                                                 {"source", JSONValue::object({{"width", 1920},
                                                                               {"height", 1080},
                                                                               {"seconds", 7},
                                                                               {"fps", 30}})}}));
    EXPECT_EQ(*body.stringMember("idempotency_key"), request.idempotencyKey);
    EXPECT_EQ(body["max_credits"]->doubleValue(), 4.25);
    // The quote body of the tier rows is the same request without inputs or key.
    EXPECT_EQ(request.jsonValue(), JSONValue::object({{"kind", "upscale"},
                                                      {"model", "topaz-starlight"},
                                                      {"params", *body["params"]}}));
}

TEST(UpscalePipelineError, Messages) {
    const std::pair<UpscalePipelineError, const char*> cases[] = {
        {UpscalePipelineError::trim("x"), "Could not cut the clip for upscaling: x"},
        {UpscalePipelineError::probe("no stream"), "Could not read the upscaled file: no stream"},
        {UpscalePipelineError::save("disk full"), "Could not save the upscaled file: disk full"},
        {UpscalePipelineError::tooLarge(524'288'000),
         "The clip is larger than the 524 MB Pellam accepts; upscale a shorter range."},
        {UpscalePipelineError::tooLarge(999'999), "The clip is larger than the 0 MB Pellam accepts; upscale a shorter range."},
        {UpscalePipelineError::tooLarge(1'999'999'999),
         "The clip is larger than the 1999 MB Pellam accepts; upscale a shorter range."},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(error.message(), text);
}

TEST(UpscalePipelineError, EqualWhenCaseAndPayloadAre) {
    EXPECT_EQ(UpscalePipelineError::trim("x"), UpscalePipelineError::trim("x"));
    EXPECT_NE(UpscalePipelineError::trim("x"), UpscalePipelineError::probe("x"));
    EXPECT_NE(UpscalePipelineError::trim("x"), UpscalePipelineError::trim("y"));
    EXPECT_NE(UpscalePipelineError::save("x"), UpscalePipelineError::probe("x"));
    EXPECT_EQ(UpscalePipelineError::tooLarge(500), UpscalePipelineError::tooLarge(500));
    EXPECT_NE(UpscalePipelineError::tooLarge(500), UpscalePipelineError::tooLarge(501));
}

struct StemCase {
    std::string original;
    std::string tier;
    double width, height;
    std::string stem;
};

TEST(UpscaledFileStem, OriginalStemSizeAndTier) {
    const std::string folder = "/home/me/Videos/";
    const StemCase cases[] = {
        {FileURL::fromPath(folder + "Holiday.mov"), "topaz-starlight", 3840, 2160, "Holiday_3840x2160_topaz-starlight"},
        {FileURL::fromPath(folder + "Holiday.mov"), "bytedance-upscaler-pro", 2560, 1440,
         "Holiday_2560x1440_bytedance-upscaler-pro"},
        // Sizes rounded, halves away from zero; the extension dropped whatever its case.
        {FileURL::fromPath(folder + "Beach day.MP4"), "flux-precise", 2559.5, 1439.4, "Beach day_2560x1439_flux-precise"},
        // Only the last extension goes; a name of nothing but dots falls back to "Clip".
        {FileURL::fromPath(folder + "take.2.mov"), "t", 1920, 1080, "take.2_1920x1080_t"},
        {FileURL::fromPath(folder + "..."), "t", 1920, 1080, "Clip_1920x1080_t"},
        // A tier id from the catalogue never names another folder nor ends the path at a NUL; a
        // colon and other control characters are ordinary characters of a file name here.
        {FileURL::fromPath(folder + "Holiday.mov"), "../../x:y", 1920, 1080, "Holiday_1920x1080_..-..-x:y"},
        {FileURL::fromPath(folder + "Holiday.mov"), std::string("a\0b", 3), 1920, 1080, "Holiday_1920x1080_a-b"},
        {FileURL::fromPath(folder + "Holiday.mov"), "a\tb\x1B[0m\x7F", 1920, 1080, "Holiday_1920x1080_a\tb\x1B[0m\x7F"},
        {FileURL::fromPath(folder + "Hol\x1B" "iday\a.mov"), "t", 1920, 1080, "Hol\x1B" "iday\a_1920x1080_t"},
        // Past 100 bytes the id is cut, never inside a character, so the name fits in 255 bytes.
        {FileURL::fromPath(folder + "Holiday.mov"), std::string(99, 'x') + "\xC3\xA9" + std::string(200, 'y'), 1920, 1080,
         "Holiday_1920x1080_" + std::string(99, 'x')},
    };
    for (const StemCase& c : cases) EXPECT_EQ(upscaledFileStem(c.original, c.tier, c.width, c.height), c.stem) << c.original;
}

// The reason for the cut: a catalogue id of 300 bytes would give a name the file system refuses,
// so the paid result could not be saved under it; the cut name is written.
TEST(UpscaledFileStem, ALongTierIdStillNamesAFileTheDiskTakes) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("orvik-upscale-stem-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string tier(300, 't');
    const std::string stem = upscaledFileStem(FileURL::fromPath((folder / "Holiday.mov").string()), tier, 3840, 2160);
    EXPECT_TRUE(std::ofstream(folder / (stem + ".mp4")).good()) << stem.size();
    EXPECT_FALSE(std::ofstream(folder / ("Holiday_3840x2160_" + tier + ".mp4")).good());
    std::filesystem::remove_all(folder);
}

}  // namespace
