/*
 * Compares the media probe with an independent judge: ffprobe's JSON is reduced to a small record,
 * and the probe's facts for the same fixture have to match it within tolerances that suit each
 * value. Further tests cover the ffmpeg fallback, both as reached through the normal probe and
 * when called directly, and the errors for input that cannot be read. The last one makes movies
 * with extreme claims and follows the facts through JSON and back. Several tests create files in
 * the shared fixture folder, so they have to cope with what is already there.
 */
#include "Tavlen/tests/media/MediaFixtures.h"

#include "Tavlen/media/ffmpeg/MediaProbe.h"
#include "core/coding/ReadAdjustments.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <sys/stat.h>

using namespace tavlen;
using mediatest::fixtures;

namespace {

// ffprobe's own numbers for the first video and audio streams.
struct Judged {
    double duration = 0, width = 0, height = 0, frameRate = 0;
    std::string videoCodec;
    std::string audioCodec;
    bool hasAudio = false;
};

// ffprobe writes rates as fractions: "30000/1001" becomes about 29.97, and a plain "25" is taken
// as it is. An unknown rate comes as "0/0", which has to give 0 here, because the division would
// give NaN.
double rational(const std::string& text) {
    auto slash = text.find('/');
    if (slash == std::string::npos) return std::stod(text);
    double den = std::stod(text.substr(slash + 1));
    return den == 0 ? 0 : std::stod(text.substr(0, slash)) / den;
}

Judged ffprobe(const std::filesystem::path& file) {
    auto r = mediatest::runTool({"ffprobe", "-v", "error", "-show_entries",
                                 "stream=codec_type,codec_name,width,height,avg_frame_rate:stream_side_data=rotation:"
                                 "stream_disposition=attached_pic:format=duration",
                                 "-of", "json", "file:" + file.string()});
    EXPECT_EQ(r.exitCode, 0);
    auto j = nlohmann::json::parse(r.out);
    Judged out;
    out.duration = std::stod(j["format"].value("duration", "0"));
    bool video = false;
    for (const auto& s : j["streams"]) {
        // The flag keeps the first video stream. Later ones, such as a cover picture, must not
        // overwrite its codec and size.
        if (s["codec_type"] == "video" && !video) {
            video = true;
            out.videoCodec = s["codec_name"];
            out.width = s["width"];
            out.height = s["height"];
            out.frameRate = rational(s["avg_frame_rate"]);
            for (const auto& side : s.value("side_data_list", nlohmann::json::array())) {
                // The remainder by 180 treats quarter turns alike: -90, 90 and 270 all end at 90
                // in absolute value and swap the sides, while 180 leaves 0 and keeps them. The
                // judge then holds the displayed size, which is what the probe reports.
                if (side.contains("rotation") && std::abs(std::fmod(side["rotation"].get<double>(), 180.0)) == 90) {
                    std::swap(out.width, out.height);
                }
            }
        } else if (s["codec_type"] == "audio" && !out.hasAudio) {
            out.hasAudio = true;
            out.audioCodec = s["codec_name"];
        }
    }
    return out;
}

// On an error this records a failure with the probe's message and returns default facts, so the
// calling test goes on to its other files; taking the missing alternative from the variant would
// throw instead.
MediaInfo probeOK(const std::filesystem::path& file) {
    MediaProbeResult r = MediaProbe::probe(file, mediatest::ffmpegPath());
    if (auto* e = std::get_if<MediaProbeError>(&r)) {
        ADD_FAILURE() << file << ": " << e->what();
        return {};
    }
    return std::get<MediaInfo>(r);
}

}  // namespace

TEST(MediaProbe, AgreesWithFFprobe) {
    const auto& f = fixtures();
    for (const auto& file : {f.h264Audio, f.h264Odd, f.hevcAudio, f.rotated, f.vfr, f.ac3Mkv, f.oddName}) {
        SCOPED_TRACE(file.filename().string());
        Judged judge = ffprobe(file);
        MediaInfo info = probeOK(file);
        // Durations may differ by one frame, for example 0.04 s at 25 fps. Without a known rate
        // the allowance is 0.05 s, which also avoids dividing by zero.
        double frame = judge.frameRate > 0 ? 1 / judge.frameRate : 0.05;
        EXPECT_NEAR(info.duration, judge.duration, frame);
        EXPECT_EQ(info.displaySize.width, judge.width);
        EXPECT_EQ(info.displaySize.height, judge.height);
        EXPECT_NEAR(info.frameRate, judge.frameRate, judge.frameRate * 0.01);
        EXPECT_EQ(MediaInfo::normalizedCodecName(info.videoCodec), judge.videoCodec);
        EXPECT_EQ(info.hasAudio, judge.hasAudio);
        // The judge leaves the codec name empty for a file without sound, so an absent codec is
        // compared as an empty string.
        EXPECT_EQ(info.audioCodec.value_or(""), judge.audioCodec);
        EXPECT_EQ(info.fileBytes, static_cast<std::int64_t>(std::filesystem::file_size(file)));
        EXPECT_TRUE(info.keyframeInterval.has_value());
    }
}

TEST(MediaProbe, AProbeThatSkipsTheKeyframeScanGivesTheSameFactsWithoutTheInterval) {
    const auto& f = fixtures();
    for (const auto& file : {f.h264Audio, f.rotated}) {
        SCOPED_TRACE(file.filename().string());
        MediaInfo measured = probeOK(file);
        MediaProbeResult r = MediaProbe::probe(file, mediatest::ffmpegPath(), MediaProbe::KeyframeScan::skip);
        ASSERT_TRUE(std::holds_alternative<MediaInfo>(r));
        MediaInfo skipped = std::get<MediaInfo>(r);
        EXPECT_FALSE(skipped.keyframeInterval);
        ASSERT_TRUE(measured.keyframeInterval);
        // Fill in the one field that is meant to differ, so that whole-struct equality checks all
        // the others, including fields added later if the comparison covers them.
        skipped.keyframeInterval = measured.keyframeInterval;
        EXPECT_EQ(skipped, measured);
    }
}

TEST(MediaProbe, AudioFactsDecideStreamCopy) {
    const auto& f = fixtures();
    EXPECT_TRUE(probeOK(f.h264Audio).audioCanCopyToMP4);
    MediaInfo ac3 = probeOK(f.ac3Mkv);
    // The codec is recognised and named, yet it may not be copied into an MP4. Having sound and
    // being able to copy it are separate facts.
    EXPECT_EQ(ac3.audioCodec, "ac3");
    EXPECT_FALSE(ac3.audioCanCopyToMP4);
    MediaInfo silent = probeOK(f.h264Odd);
    EXPECT_FALSE(silent.hasAudio);
    EXPECT_FALSE(silent.audioCodec);
    EXPECT_FALSE(silent.audioCanCopyToMP4);
}

TEST(MediaProbe, StillPictureGoesThroughTheFFmpegFallback) {
    MediaInfo info = probeOK(fixtures().still);
    EXPECT_EQ(info.duration, 0);
    EXPECT_EQ(info.videoCodec, "png");
    EXPECT_EQ(info.displaySize, (MediaSize{192, 108}));
    EXPECT_FALSE(info.hasAudio);
    EXPECT_FALSE(info.keyframeInterval);
    // Without ffmpeg the framework's refusal is final.
    auto r = MediaProbe::probe(fixtures().still, std::nullopt);
    // The same picture succeeded above with ffmpeg at hand, so this error shows that the fallback
    // alone made it readable.
    ASSERT_TRUE(std::holds_alternative<MediaProbeError>(r));
    EXPECT_STREQ(std::get<MediaProbeError>(r).what(), "Could not read video information from still.png.");
}

TEST(MediaProbe, UnreadableFilesNameTheFile) {
    const auto& f = fixtures();
    // Neither the framework nor ffmpeg may open these: both would wait on the pipe for ever.
    const std::filesystem::path bad = f.folder / "not-regular";
    std::filesystem::create_directories(bad);
    // The fixture folder may already hold the pipe, and mkfifo fails on an existing name, so it is
    // created only when absent.
    if (!std::filesystem::is_fifo(bad / "pipe.mp4")) {
        ASSERT_EQ(::mkfifo((bad / "pipe.mp4").c_str(), 0644), 0);
    }
    // Collects the error in place of an exception, so a link that already exists does not end the
    // test.
    std::error_code linked;
    std::filesystem::create_symlink("/dev/zero", bad / "zero.mp4", linked);
    // Files under /proc look like regular files but report a size of 0, so a check of the file
    // type alone would not turn this one away.
    std::filesystem::create_symlink("/proc/self/status", bad / "status.mp4", linked);
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {bad / "pipe.mp4", "Could not read video information from pipe.mp4."},
        {bad / "zero.mp4", "Could not read video information from zero.mp4."},
        {bad / "status.mp4", "Could not read video information from status.mp4."},
        {f.audioOnly, "Could not read video information from audio-only.m4a."},
        {f.truncated, "Could not read video information from truncated.mp4."},
        {f.folder / "missing.mp4", "Could not read video information from missing.mp4."},
        {"https://example.com/a.mp4", "Only local files can be used; \"https://example.com/a.mp4\" is not a local file."},
    };
    for (const auto& [file, message] : cases) {
        // ffmpeg is supplied on purpose: these inputs have to be refused even when the fallback is
        // available. The web address gets its own message but the same error kind as the others.
        auto r = MediaProbe::probe(file, mediatest::ffmpegPath());
        ASSERT_TRUE(std::holds_alternative<MediaProbeError>(r)) << file;
        EXPECT_EQ(std::get<MediaProbeError>(r).kind(), MediaProbeError::Kind::unreadable);
        EXPECT_EQ(std::get<MediaProbeError>(r).what(), message);
    }
}

TEST(MediaProbe, FallbackBannerAgreesWithTheFramework) {
    // The ffmpeg path alone must give the same facts (codec names normalised, no keyframes).
    const auto& f = fixtures();
    for (const auto& file : {f.h264Audio, f.rotated, f.oddName}) {
        // The 7 is not the real file size. Finding it again in the facts shows that the fallback
        // reports the byte count it was handed.
        auto viaFFmpeg = MediaProbe::probeWithFFmpeg(file, mediatest::ffmpegPath(), 7);
        ASSERT_TRUE(viaFFmpeg) << file;
        MediaInfo framework = probeOK(file);
        EXPECT_EQ(viaFFmpeg->displaySize, framework.displaySize) << file;
        // ffmpeg prints the duration to a hundredth of a second, so the two may differ by about
        // 0.01.
        EXPECT_NEAR(viaFFmpeg->duration, framework.duration, 0.011);
        EXPECT_EQ(viaFFmpeg->videoCodec, "h264");
        EXPECT_EQ(viaFFmpeg->fileBytes, 7);
        EXPECT_FALSE(viaFFmpeg->keyframeInterval);
    }
    // An ffmpeg that cannot be started gives an empty result.
    EXPECT_FALSE(MediaProbe::probeWithFFmpeg(f.h264Audio, f.folder / "no-ffmpeg", 0));
}

// What ffmpeg wrote about the input is read however the run ended: its usual error exit, or a
// signal (a crash, the system's kill) after the description was written.
TEST(MediaProbe, TheFallbackReadsTheDescriptionHoweverFFmpegEnded) {
    const auto& f = fixtures();
    const auto real = MediaProbe::probeWithFFmpeg(f.h264Audio, mediatest::ffmpegPath(), 7);
    ASSERT_TRUE(real);
    struct Case {
        const char* name;
        const char* ending;
    };
    for (const Case& c : {Case{"exits-1.sh", "exit 1"}, Case{"segfaults.sh", "kill -SEGV $$"},
                          Case{"killed.sh", "kill -KILL $$"}}) {
        SCOPED_TRACE(c.name);
        // The script passes its arguments to the real ffmpeg, waits for it, and then ends in the
        // chosen way. $$ is the shell's own process, so the signal strikes after the description
        // has been written in full.
        const auto ffmpeg = mediatest::script(c.name, mediatest::ffmpegPath().string() + " \"$@\"\n" + c.ending);
        const auto info = MediaProbe::probeWithFFmpeg(f.h264Audio, ffmpeg, 7);
        ASSERT_TRUE(info);
        EXPECT_EQ(*info, *real);
    }
}

// A file may claim a rate or a side past what a project file keeps of it (a 1,200 fps movie, a
// movie 20,000 pixels wide, both made by ffmpeg): the probe holds the facts there, as the
// project file's reader would, so a clip of such a file opens again with nothing put right.
TEST(MediaProbe, FactsPastWhatAProjectKeepsAreHeldThereAndReadBackAsProbed) {
    const auto folder = fixtures().folder;
    const auto fast = folder / "fast.mp4", wide = folder / "wide.mkv";
    ASSERT_EQ(mediatest::runTool({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                  "testsrc=size=64x48:rate=1200", "-t", "0.05", "-c:v", "mpeg4", fast.string()})
                  .exitCode,
              0);
    ASSERT_EQ(mediatest::runTool({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                  "color=size=20000x8:rate=5", "-t", "0.4", "-c:v", "ffv1", wide.string()})
                  .exitCode,
              0);
    // First make sure that the files really carry the extreme claims; otherwise the limits below
    // would be tested on ordinary values.
    ASSERT_EQ(ffprobe(fast).frameRate, 1200);
    ASSERT_EQ(ffprobe(wide).width, 20000);
    struct Case {
        std::filesystem::path file;
        double frameRate;
        MediaSize size;
    };
    // The rate is held at 1000 from 1200, and the width at the saved maximum from 20000. Values
    // within range stay as they are: the height remains 8, so a held side does not scale the other
    // one.
    for (const Case& c : {Case{fast, 1000, {64, 48}}, Case{wide, 5, {MediaSize::mostSavedSide, 8}}}) {
        SCOPED_TRACE(c.file.filename().string());
        const MediaInfo info = probeOK(c.file);
        EXPECT_EQ(info.frameRate, c.frameRate);
        EXPECT_EQ(info.displaySize, c.size);
        coding::ReadAdjustments adjusted;
        // Equality after a round trip through JSON shows that the probe's limits agree with the
        // reader's. A probe that let 1200 through would come back changed.
        EXPECT_EQ(MediaInfo::fromJson(info.toJson()), info);
        EXPECT_TRUE(adjusted.list().empty());
    }
}
