/*
 * Checks media facts on their ways in, saved JSON, codec tags and the text FFmpeg prints about a
 * file, and then how a project frame rate is read. Reading media facts forgives what is absent,
 * null or unknown, but a value of the wrong kind throws. The banner parser reports 0 for a
 * duration or rate it does not find and gives no result without a video stream.
 */
#include "model/timeline/JsonCoding.h"
#include "model/timeline/MediaInfo.h"
#include "core/media/ProjectFrameRate.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace tavlen;
using Json = nlohmann::ordered_json;

TEST(MediaInfo, SavedFormRoundTripsAndReadsLeniently) {
    MediaInfo m;
    m.duration = 12.5;
    m.displaySize = {1080, 1920};
    m.frameRate = 29.97;
    m.videoCodec = "avc1";
    m.audioCodec = "aac";
    m.hasAudio = true;
    m.audioCanCopyToMP4 = true;
    // Larger than 32 bits can hold, so the byte count must stay a 64-bit integer through JSON.
    m.fileBytes = 5'000'000'000;
    m.keyframeInterval = 2;
    EXPECT_EQ(MediaInfo::fromJson(m.toJson()), m);
    MediaInfo bare;
    Json written = bare.toJson();
    EXPECT_FALSE(written.contains("audioCodec"));
    EXPECT_FALSE(written.contains("keyframeInterval"));

    MediaInfo empty = MediaInfo::fromJson(Json::parse(R"({"frameRate":null,"unknown":1})"));
    EXPECT_EQ(empty.frameRate, 30);  // a missing rate reads as 30
    EXPECT_EQ(empty.displaySize, (MediaSize{0, 0}));
    EXPECT_FALSE(empty.audioCodec);
    for (const char* bad : {R"({"duration":"1"})", R"({"displaySize":[1]})", R"({"hasAudio":1})",
                            R"({"fileBytes":1.5})", R"({"audioCodec":3})", "[]"}) {
        EXPECT_THROW(MediaInfo::fromJson(Json::parse(bad)), json::DecodingError) << bad;
    }
}

TEST(MediaInfo, SizeLabelAndCodecNames) {
    MediaInfo m;
    m.displaySize = {1919.6, 1080.4};
    // Each side is rounded to a whole number. The escape takes exactly four hex digits, so the
    // 1080 after 00D7 is plain text.
    EXPECT_EQ(m.sizeLabel(), "1920\u00D71080");
    const std::pair<const char*, const char*> names[] = {
        {"AVC1", "h264"}, {"hev1", "hevc"}, {"mp4a", "aac"}, {".mp3", "mp3"}, {"sowt", "pcm"},
        {"ac-3", "ac3"},  {"ec-3", "eac3"}, {"ProRes", "prores"},
    };
    // Matching ignores case, and the leading dot of .mp3 is dropped.
    for (auto [in, out] : names) EXPECT_EQ(MediaInfo::normalizedCodecName(in), out);
    EXPECT_EQ(MediaInfo::fourCharacterCode(0x61766331), "avc1");
    // The code is read from the highest byte down; the last one, 0x20, is a space and is trimmed.
    EXPECT_EQ(MediaInfo::fourCharacterCode(0x61616320), "aac");
    EXPECT_EQ(MediaInfo::fourCharacterCode(0xFF000000), "unknown");
    EXPECT_EQ(MediaInfo::fileBytesAt("/nonexistent/file"), 0);
}

TEST(MediaInfo, BannerParsing) {
    const char* banner =
        "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'file:/x.mov':\n"
        "  Duration: 00:01:02.500000, start: 0.000000, bitrate: 305 kb/s\n"
        "  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(tv), 1920x1080 [SAR 1:1 DAR 16:9], "
        "297 kb/s, 29.97 fps, 29.97 tbr, 30k tbn (default)\n"
        "    Side data:\n"
        "      displaymatrix: rotation of -90.00 degrees\n"
        "  Stream #0:1[0x2](und): Audio: ac3, 48000 Hz, stereo, fltp, 192 kb/s (default)\n"
        "  Stream #0:2: Video: mjpeg (Baseline), yuvj420p, 600x600, 90k tbr (attached pic)\n";
    auto info = MediaInfo::parseFFmpegBanner(banner, 99);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->duration, 62.5);
    // A quarter turn swaps the sides of 1920x1080, and the 600x600 attached picture that follows
    // does not replace them.
    EXPECT_EQ(info->displaySize, (MediaSize{1080, 1920}));
    EXPECT_EQ(info->frameRate, 29.97);
    EXPECT_EQ(info->videoCodec, "h264");
    EXPECT_EQ(info->audioCodec, "ac3");
    EXPECT_FALSE(info->audioCanCopyToMP4);
    EXPECT_EQ(info->fileBytes, 99);

    auto picture = MediaInfo::parseFFmpegBanner(
        "  Duration: N/A, bitrate: N/A\n  Stream #0:0: Video: png, rgb24(pc), 1920x1080, 25 tbr\n"
        "  displaymatrix: rotation of 180.00 degrees\n",
        0);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->duration, 0);
    // The 25 tbr does not count as a frame rate, and a turn of 180 degrees keeps the sides as they
    // are.
    EXPECT_EQ(picture->frameRate, 0);
    EXPECT_EQ(picture->displaySize, (MediaSize{1920, 1080}));
    EXPECT_FALSE(picture->hasAudio);

    // Cover art is enough of a video stream for a result, even without stream numbers; audio
    // alone, below, is not.
    auto mp3 = MediaInfo::parseFFmpegBanner("Stream: Video: mjpeg, 300x300\nStream: Audio: mp3, 44100 Hz\n", 0);
    ASSERT_TRUE(mp3);
    EXPECT_TRUE(mp3->audioCanCopyToMP4);
    EXPECT_FALSE(MediaInfo::parseFFmpegBanner("  Stream #0:0: Audio: aac, 48000 Hz\n", 0));
    EXPECT_FALSE(MediaInfo::parseFFmpegBanner("", 0));
}

TEST(ProjectFrameRate, ReadingAndConstruction) {
    // A whole number that is no supported rate reads as 24, even one too large for a signed 64-bit
    // integer. 30.0 counts as whole.
    const std::pair<const char*, int> reads[] = {{"25", 24}, {"0", 24}, {"60", 60}, {"30", 30}, {"-30", 24},
                                                 {"18446744073709551615", 24}, {"30.0", 30}, {"60.0", 60},
                                                 {"1e308", 24}};
    for (auto [text, rate] : reads) EXPECT_EQ(ProjectFrameRate::fromJson(Json::parse(text)).rawValue(), rate) << text;
    // A fractional rate is not an integer: the read fails rather than guess the rate meant.
    for (const char* bad : {"\"30\"", "null", "29.97", "23.976", "59.94", "24.5"}) {
        EXPECT_THROW(ProjectFrameRate::fromJson(Json::parse(bad)), json::DecodingError) << bad;
    }
    // Construction is stricter than reading: 25 gives nothing here, where fromJson falls back to
    // 24.
    EXPECT_FALSE(ProjectFrameRate::fromRaw(25));
    EXPECT_EQ(ProjectFrameRate::fromRaw(60)->title(), "60 fps");
    EXPECT_EQ(ProjectFrameRate(ProjectFrameRate::fps30).secondsPerFrame(), 1.0 / 30);
    EXPECT_EQ(ProjectFrameRate(ProjectFrameRate::fps60).halfFrameTolerance(), 0.5 / 60);
    EXPECT_EQ(ProjectFrameRate(ProjectFrameRate::fps24).frameDurationRational(), (RationalTime{1, 24}));
    EXPECT_EQ(ProjectFrameRate(ProjectFrameRate::fps30).toJson(), Json(30));
    EXPECT_EQ(ProjectFrameRate::fallback(), ProjectFrameRate(ProjectFrameRate::fps24));
}
