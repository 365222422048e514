// The export words of the AI turned into encode settings, and the settings described back.
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/export/AIExportOptions.h"
#include "Tavlen/export/plan/ExportEncodeOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tavlen {
namespace {

using mcpkit::JSONValue;
namespace Options = AIExportOptions;

// Turns literal JSON arguments into encode settings along two paths and reads the settings back as
// JSON. A single export goes through Options::choice, which lays the arguments over a base and
// also yields the preset word. A batch goes through batchOverrides, which reads the arguments, and
// then applying, which lays them over the page's settings. The two paths share the quality and
// resolution words, so those are checked on both. The reports are read through small helpers that
// give a marker value for a missing key.
AIToolArguments args(const std::string& json) { return AIToolArguments{JSONValue::decode(json)}; }

// Gives -1 for a key that is absent or not a number. No expected value in these tests is -1, so a
// missing key fails its comparison instead of dereferencing null.
double number(const JSONValue& object, std::string_view key) {
    return object[key] && object[key]->doubleValue() ? *object[key]->doubleValue() : -1;
}
std::string text(const JSONValue& object, std::string_view key) {
    return object.stringMember(key) ? *object.stringMember(key) : std::string("<none>");
}

TEST(AIExportOptions, QualityWordsSetBothTableNumbers) {
    // The two scales run in opposite directions: from small to high the CRF falls from 27 to 19
    // while the hardware quality rises from 45 to 75. Swapping the columns would turn the best
    // word into the worst.
    struct Case {
        const char* word;
        int crf, hardware;
    };
    for (const Case& c : {Case{"small", 27, 45}, Case{"balanced", 23, 60}, Case{"high", 19, 75}}) {
        // The raw string stops after the opening quote of the value, and the last piece closes it.
        // For the first row the result is {"quality": "small"}.
        const auto choice = Options::choice(args(std::string(R"({"quality": ")") + c.word + "\"}"), {});
        EXPECT_EQ(choice.settings.crf, c.crf) << c.word;
        EXPECT_EQ(choice.settings.hardwareQuality, c.hardware) << c.word;
        EXPECT_EQ(choice.preset, "final");
        // The batch path has to give the same pair as choice() above, or one word would mean
        // different qualities in an export and in a batch.
        const auto batch = Options::applying(Options::batchOverrides(args(std::string(R"({"quality": ")") + c.word + "\"}")), {});
        EXPECT_EQ(batch.crf, c.crf) << c.word;
        EXPECT_EQ(batch.hardwareQuality, c.hardware) << c.word;
    }
}

TEST(AIExportOptions, NoArgumentsKeepTheBaseAndFinal) {
    VideoEncodeSettings base;
    base.crf = 21;
    base.preset = EncodePreset::medium;
    base.resolution = ResolutionLimit::fhd1080;
    const auto choice = Options::choice(args("{}"), base);
    // The whole struct is compared, so a field that changes without an argument fails here even if
    // it was not set above.
    EXPECT_EQ(choice.settings, base);
    EXPECT_EQ(choice.preset, "final");
}

TEST(AIExportOptions, QuickReviewIsAFastSmall720pReview) {
    VideoEncodeSettings base;
    base.frameRate = FrameRateLimit::fps30;
    base.stripMetadata = true;
    base.fastStart = false;
    // The preset word is read without regard to case and reported in lower case. The explicit
    // quality beats the preset's own: "high" gives 19 and 75 here, whereas quick_review without a
    // quality word gives CRF 27 in the software test below.
    const auto choice = Options::choice(args(R"({"preset": "QUICK_REVIEW", "quality": "high"})"), base);
    EXPECT_EQ(choice.preset, "quick_review");
    const VideoEncodeSettings& s = choice.settings;
    EXPECT_EQ(s.encoder, VideoEncoder::hardware);
    EXPECT_EQ(s.crf, 19);
    EXPECT_EQ(s.hardwareQuality, 75);
    EXPECT_EQ(s.resolution, ResolutionLimit::hd720);
    EXPECT_EQ(s.preset, EncodePreset::veryfast);
    EXPECT_EQ(s.audio.mode, AudioHandling::Mode::aac);
    EXPECT_EQ(s.audio.kbps, 128);
    // The preset overrules the base here, which had fastStart off. The frame rate cap and metadata
    // stripping below come through from the base unchanged.
    EXPECT_TRUE(s.fastStart);
    EXPECT_EQ(s.frameRate, FrameRateLimit::fps30);
    EXPECT_TRUE(s.stripMetadata);
    // What really runs: x264 at veryfast (no hardware encoder in the export here).
    const ExportEncodeOptions run = Options::encodeOptions(choice);
    EXPECT_FALSE(run.hardware);
    EXPECT_EQ(run.preset, "veryfast");
    // The 720p limit becomes a cap on the short side, so it holds for portrait pictures as well as
    // landscape ones.
    EXPECT_EQ(run.maxShortSide, 720);
    EXPECT_EQ(run.audioKbps, 128);
    EXPECT_TRUE(run.fastStart);
    const JSONValue json = Options::exportSettingsJSON(choice, ProjectFrameRate::fps30);
    EXPECT_EQ(text(json, "preset"), "quick_review");
    // The encoder key repeats what was asked for, while video_codec names what the export runs.
    // The two can therefore differ, as they do here.
    EXPECT_EQ(text(json, "encoder"), "hardware");
    EXPECT_EQ(text(json, "video_codec"), "libx264");
    EXPECT_EQ(number(json, "hardware_quality"), 75);
    // The hardware row names its quality only: no crf and no software preset.
    std::vector<std::string> keys;
    for (const auto& [key, value] : *json.objectValue()) keys.push_back(key);
    // Sorting makes the comparison independent of the object's own key order. The list is exact,
    // so an extra key fails as surely as a missing one.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"audio_bitrate_kbps", "audio_codec", "encoder", "fast_start", "frame_rate",
                                              "hardware_quality", "pixel_format", "preset", "resolution_limit",
                                              "strip_metadata", "video_codec"}));
    EXPECT_EQ(number(json, "frame_rate"), 30);
    EXPECT_EQ(text(json, "resolution_limit"), "720p");
    EXPECT_EQ(number(json, "audio_bitrate_kbps"), 128);
}

TEST(AIExportOptions, QuickReviewInSoftwareShowsItsCRFAndPreset) {
    // An explicit encoder word beats the hardware encoder that quick_review picks by itself. With
    // no quality word the CRF is the preset's own 27, the same number as "small".
    const auto choice = Options::choice(args(R"({"preset": "quick_review", "encoder": "software"})"), {});
    EXPECT_EQ(choice.settings.encoder, VideoEncoder::softwareCRF);
    EXPECT_EQ(choice.settings.crf, 27);
    const JSONValue json = Options::exportSettingsJSON(choice, ProjectFrameRate::fps24);
    EXPECT_EQ(number(json, "crf"), 27);
    EXPECT_EQ(text(json, "software_preset"), "veryfast");
    // The mirror of the hardware report: a software export names its CRF and preset and leaves the
    // hardware quality out altogether.
    EXPECT_EQ(json["hardware_quality"], nullptr);
    // Neither the base nor the arguments name a frame rate here, and the report gives the project
    // rate passed in.
    EXPECT_EQ(number(json, "frame_rate"), 24);
}

TEST(AIExportOptions, OriginalRemovesTheBaseCap) {
    VideoEncodeSettings base;
    base.resolution = ResolutionLimit::fhd1080;
    // "original" has to count as a value that was given. If it were treated like an absent
    // argument, the base's 1080p cap would survive.
    EXPECT_EQ(Options::choice(args(R"({"resolution": "original"})"), base).settings.resolution, ResolutionLimit::original);
    EXPECT_EQ(Options::applying(Options::batchOverrides(args(R"({"resolution": "original"})")), base).resolution,
              ResolutionLimit::original);
}

TEST(AIExportOptions, WordsAndCapsReadBothWays) {
    for (ResolutionLimit limit : kAllResolutionLimits) EXPECT_EQ(Options::resolutionLimit(Options::word(limit)), limit);
    for (FrameRateLimit limit : kAllFrameRateLimits) EXPECT_EQ(Options::frameRateLimit(Options::word(limit)), limit);
    // The round trips above would also pass with any other consistent set of words, so these lines
    // pin the actual spelling.
    EXPECT_EQ(Options::word(ResolutionLimit::sd480), "480p");
    EXPECT_EQ(Options::word(FrameRateLimit::fps24), "24");
    // resolutionLimit() does not refuse an unknown word; "720" without its "p" reads as no cap.
    // The refusal of words outside the list is seen in batchOverrides, in the last test.
    EXPECT_EQ(Options::resolutionLimit("720"), ResolutionLimit::original);
}

TEST(AIExportOptions, BatchOverridesOverPageSettings) {
    VideoEncodeSettings page;
    page.encoder = VideoEncoder::hardware;
    page.crf = 25;
    page.frameRate = FrameRateLimit::fps30;
    // fast=false moves the page from hardware to software CRF and touches nothing else that is
    // checked here: the quality stays at the page's CRF of 25.
    const auto software = Options::applying(Options::batchOverrides(args(R"({"fast": false})")), page);
    EXPECT_EQ(software.encoder, VideoEncoder::softwareCRF);
    EXPECT_EQ(software.crf, 25);
    const JSONValue crf = Options::batchSettingsJSON(software, "libx264");
    EXPECT_EQ(text(crf, "encoder"), "H.264 CRF");
    EXPECT_EQ(number(crf, "quality"), 25);
    EXPECT_EQ(text(crf, "quality_scale"), "CRF: lower is better, 23 is visually lossless");
    // The batch report gives the frame rate as a string, whereas exportSettingsJSON gives it as a
    // number.
    EXPECT_EQ(text(crf, "frame_rate"), "30");

    const auto small = Options::applying(Options::batchOverrides(args(R"({"quality": "small"})")), page);
    const JSONValue hardware = Options::batchSettingsJSON(small, "libx264 (ultrafast)");
    EXPECT_EQ(text(hardware, "encoder"), "hardware (fast)");
    // The quality key holds whichever number belongs to the encoder: CRF 25 above, hardware
    // quality 45 here. The two scales run in opposite directions, so quality_scale goes with the
    // CRF alone.
    EXPECT_EQ(number(hardware, "quality"), 45);
    EXPECT_EQ(hardware["quality_scale"], nullptr);
    // The codec label is the caller's argument, passed through as it is.
    EXPECT_EQ(text(hardware, "video_codec"), "libx264 (ultrafast)");

    const auto slower = Options::applying(Options::batchOverrides(args(R"({"frame_rate": "24"})")), page);
    EXPECT_EQ(text(Options::batchSettingsJSON(slower, "libx264"), "frame_rate"), "24");
    // The page keeps its preset, sound and container switches.
    EXPECT_EQ(slower.preset, page.preset);
    EXPECT_EQ(slower.audio, page.audio);
}

TEST(AIExportOptions, TheFirstBadWordEndsTheReading) {
    try {
        // resolution is read before frame_rate, so the message speaks of resolution alone. The
        // exact text matters because it lists the words that can be used instead.
        Options::batchOverrides(args(R"({"resolution": "4k", "frame_rate": "12"})"));
        // FAIL returns from the test function, so if this reading were accepted the preset check
        // below would not run.
        FAIL() << "a resolution outside the list was read";
    } catch (const AIToolError& error) {
        EXPECT_EQ(error.message(), "resolution must be one of: original, 2160p, 1440p, 1080p, 720p, 480p.");
    }
    try {
        // In choice() the preset is read before the quality, so "draft" is reported and "huge" is
        // not mentioned.
        Options::choice(args(R"({"preset": "draft", "quality": "huge"})"), {});
        FAIL() << "a preset outside the list was read";
    } catch (const AIToolError& error) {
        EXPECT_EQ(error.message(), "preset must be one of: final, quick_review.");
    }
}

}  // namespace
}  // namespace tavlen
