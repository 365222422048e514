#include "core/media/VideoEncodeSettings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace tavlen;
using Json = nlohmann::ordered_json;

TEST(VideoEncodeSettings, DefaultRecordRoundTrips) {
    Json expected = Json::parse(
        R"({"encoder":"softwareCRF","crf":23,"preset":"slow","hardwareQuality":60,"resolution":"original",)"
        R"("frameRate":"original","audio":{"mode":"copy","kbps":192},"fastStart":true,"stripMetadata":false})");
    Json written = VideoEncodeSettings::defaults().toJson();
    EXPECT_EQ(written, expected);
    EXPECT_EQ(VideoEncodeSettings::fromJson(written), VideoEncodeSettings::defaults());

    VideoEncodeSettings s{VideoEncoder::hardware, 18, EncodePreset::veryfast, 75, ResolutionLimit::hd720,
                          FrameRateLimit::fps30, {AudioHandling::Mode::aac, 128}, false, true};
    EXPECT_EQ(VideoEncodeSettings::fromJson(s.toJson()), s);
}

TEST(VideoEncodeSettings, StrictReadingFailsTheWholeRecord) {
    const char* broken[] = {
        "stripMetadata",  // key removed
        "preset",         // unknown value
        "audio.kbps",     // nested key removed
        "crf",            // wrong type
        "audio",          // wrong type
    };
    for (const char* what : broken) {
        Json j = VideoEncodeSettings::defaults().toJson();
        j["crf"] = 20;
        std::string w = what;
        if (w == "stripMetadata") j.erase("stripMetadata");
        if (w == "preset") j["preset"] = "ultrafast";
        if (w == "audio.kbps") j["audio"].erase("kbps");
        if (w == "crf") j["crf"] = "20";
        if (w == "audio") j["audio"] = "copy";
        SCOPED_TRACE(w);
        EXPECT_THROW(VideoEncodeSettings::fromJson(j), VideoEncodeSettings::DecodingError);
        EXPECT_EQ(VideoEncodeSettings::fromJsonOrDefault(j), VideoEncodeSettings::defaults());
    }
}

TEST(VideoEncodeSettings, CrfDescriptions) {
    const std::pair<int, const char*> cases[] = {
        {10, "Near-lossless, larger file"},       {18, "Near-lossless, larger file"},
        {19, "High quality"},                     {21, "High quality"},
        {22, "Visually lossless (recommended)"},  {24, "Visually lossless (recommended)"},
        {25, "Smaller file, slight quality loss"}, {26, "Smaller file, slight quality loss"},
        {27, "Smallest file, visible quality loss"}};
    for (auto [crf, text] : cases) {
        VideoEncodeSettings s;
        s.crf = crf;
        EXPECT_EQ(s.crfDescription(), text) << crf;
    }
}

TEST(VideoEncodeSettings, EnumerationsRoundTripTheirStoredValues) {
    for (auto e : kAllEncodePresets) EXPECT_EQ(encodeSettingFromRaw<EncodePreset>(rawValue(e)), e);
    for (auto e : kAllResolutionLimits) EXPECT_EQ(encodeSettingFromRaw<ResolutionLimit>(rawValue(e)), e);
    for (auto e : kAllFrameRateLimits) EXPECT_EQ(encodeSettingFromRaw<FrameRateLimit>(rawValue(e)), e);
    EXPECT_FALSE(encodeSettingFromRaw<VideoEncoder>("Hardware"));
    EXPECT_EQ(displayName(ResolutionLimit::fhd1080), "1080p");
    EXPECT_EQ(displayName(FrameRateLimit::fps24), "24 fps");
    EXPECT_EQ(displayName(FrameRateLimit::original), "Original");
}

TEST(ResolutionLimit, CappedSizeAndOptions) {
    struct Case {
        ResolutionLimit limit;
        int w, h;
        std::optional<PixelSize> expected;
    };
    const Case cases[] = {
        {ResolutionLimit::fhd1080, 3840, 2160, PixelSize{1920, 1080}},
        {ResolutionLimit::hd720, 1080, 1920, PixelSize{720, 1280}},
        {ResolutionLimit::sd480, 1000, 750, PixelSize{640, 480}},
        {ResolutionLimit::fhd1080, 1920, 1080, std::nullopt},
        {ResolutionLimit::fhd1080, 0, 1080, std::nullopt},
        {ResolutionLimit::original, 3840, 2160, std::nullopt},
        {ResolutionLimit::sd480, 481, 100000, PixelSize{480, 99792}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cappedSize(c.limit, c.w, c.h), c.expected) << c.w << "x" << c.h;
    }
    EXPECT_EQ(downscaleOptions(1920, 1080), (std::vector{ResolutionLimit::hd720, ResolutionLimit::sd480}));
    EXPECT_TRUE(downscaleOptions(480, 854).empty());
}
