/*
 * Pins down the exact ffmpeg argument lists and filter chains built from a command, and how paths
 * and file URLs become arguments ffmpeg reads as plain files. The command tests start from one
 * baseline encode or still frame, change a few fields and compare the result with literal text.
 * Whole lists are compared in order because ffmpeg ties an option to the input or output that
 * follows it. The path tests feed strings straight to the conversion functions, with no file
 * needed on disk.
 */
#include "core/media/FFmpegCommand.h"
#include "core/media/FileURL.h"
#include "core/media/MediaPaths.h"

#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace tavlen;
using Args = std::vector<std::string>;

namespace {

// The baseline the other command tests vary. No source size, frame rate or hardware encoder is set
// here, so it yields no filter chain and encodes with libx264. A changed value here changes the
// literal lists expected below.
FFmpegCommand encode() {
    FFmpegCommand c;
    c.inputPath = "/media/in.mov";
    c.outputPath = "/media/out.mp4";
    c.mode = FFmpegCommand::Encode{};
    c.hasAudio = true;
    c.audioCanCopy = true;
    return c;
}

// Keeps hasAudio from the encode baseline on purpose: the still frame list must turn sound off
// with "-an" all the same.
FFmpegCommand still(double t) {
    FFmpegCommand c = encode();
    c.mode = FFmpegCommand::StillFrame{t};
    c.outputPath = "/tmp/frame.png";
    return c;
}

}  // namespace

// "-progress pipe:1" sends the progress lines to standard output, and "-nostdin" keeps ffmpeg from
// reading the terminal. The "?" in "0:a:0?" makes that stream optional, so a source without it
// does not fail the run.
TEST(FFmpegArgumentBuilder, EncodeWithDefaults) {
    EXPECT_EQ(FFmpegArgumentBuilder::arguments(encode()),
              (Args{"-hide_banner", "-nostdin", "-y", "-loglevel", "error", "-progress", "pipe:1", "-i",
                    "file:/media/in.mov", "-map", "0:v:0", "-map", "0:a:0?", "-c:v", "libx264", "-crf", "23",
                    "-preset", "slow", "-pix_fmt", "yuv420p", "-c:a", "copy", "-movflags", "+faststart",
                    "file:/media/out.mp4"}));
}

TEST(FFmpegArgumentBuilder, EveryOptionalStep) {
    FFmpegCommand c = encode();
    // No hardwareEncoder is set, so the hardware choice falls back to libx264 with the "ultrafast"
    // preset. Quality 60 still counts and becomes "-crf 23".
    c.settings.encoder = VideoEncoder::hardware;
    c.settings.hardwareQuality = 60;
    // Copy is asked for, but audioCanCopy is false below, so the 160 comes into use as the AAC bit
    // rate, "-b:a 160k".
    c.settings.audio = {AudioHandling::Mode::copy, 160};
    c.audioCanCopy = false;  // e.g. AC-3 into MP4: re-encoded
    // The subtitle file is the second "-i", so its stream is mapped from input 1 as "1:s:0?".
    // Another input placed before it would shift that index.
    c.softSubtitlePath = "soft.srt";
    // Stripping and a new title work together: "-map_metadata -1" drops what the source carried,
    // and "-metadata" then sets the title.
    c.settings.stripMetadata = true;
    c.settings.fastStart = false;
    // The title stays one element of the argument list, with quotes and semicolon unescaped. It is
    // not split or quoted as shell text would be.
    c.metadataTitle = "A \"quoted\" title; rm -rf /";
    c.useHardwareDecode = true;
    Args a = FFmpegArgumentBuilder::arguments(c);
    // "soft.srt" lies in the folder ffmpeg runs in, whatever this program's own folder is.
    EXPECT_EQ(a, (Args{"-hide_banner", "-nostdin", "-y", "-loglevel", "error", "-progress", "pipe:1", "-i",
                       "file:/media/in.mov", "-i", "file:soft.srt", "-map", "0:v:0", "-map",
                       "0:a:0?", "-map", "1:s:0?", "-c:v", "libx264", "-crf", "23", "-preset", "ultrafast",
                       "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "160k", "-c:s", "mov_text",
                       "-map_metadata", "-1", "-metadata", "title=A \"quoted\" title; rm -rf /",
                       "file:/media/out.mp4"}));
}

// Looks for absent arguments rather than a full list. An empty title counts as no title, so it
// must not produce "-metadata" with an empty value.
TEST(FFmpegArgumentBuilder, NoAudioAndEmptyTitleAddNothing) {
    FFmpegCommand c = encode();
    c.hasAudio = false;
    c.metadataTitle = "";
    Args a = FFmpegArgumentBuilder::arguments(c);
    for (const auto& x : a) {
        EXPECT_NE(x, "-c:a");
        EXPECT_NE(x, "0:a:0?");
        EXPECT_NE(x, "-metadata");
    }
}

// "-ss" stands before "-i", so ffmpeg seeks in the input instead of decoding up to the time.
// "-copyts" keeps the source timestamps after that seek; without it they would start near zero,
// and burned-in subtitles would be drawn for the wrong moment.
TEST(FFmpegArgumentBuilder, StillFrames) {
    struct Case {
        double t;
        const char* seek;
    };
    // A negative time is clamped to 0. The text has at most six significant digits and no trailing
    // zeros: 3723.456 becomes "3723.46", and 12 stays "12".
    const Case cases[] = {{-2, "0"}, {75.25, "75.25"}, {3723.456, "3723.46"}, {12, "12"}};
    for (auto c : cases) {
        FFmpegCommand cmd = still(c.t);
        // A still frame takes no soft subtitles: the expected list has a single "-i" and ends its
        // stream options with "-sn".
        cmd.softSubtitlePath = "ignored.srt";
        EXPECT_EQ(FFmpegArgumentBuilder::arguments(cmd),
                  (Args{"-hide_banner", "-nostdin", "-y", "-loglevel", "error", "-ss", c.seek, "-copyts", "-i",
                        "file:/media/in.mov", "-frames:v", "1", "-an", "-sn", "file:/tmp/frame.png"}));
    }
}

TEST(FFmpegArgumentBuilder, NumberTextIgnoresTheLocale) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    // Copied because a later setlocale call may overwrite the string the pointer refers to.
    std::string saved = old ? old : "C";
    ORVIK_REQUIRE_LOCALE("de_DE.UTF-8");
    Args a = FFmpegArgumentBuilder::arguments(still(75.25));
    // The locale belongs to the whole process, so it is put back before the check and later tests
    // do not run under it.
    std::setlocale(LC_ALL, saved.c_str());
    // Index 6 is the value after "-ss", which follows the five common arguments. German writes the
    // decimal mark as a comma, and ffmpeg would not read "75,25" as this time.
    EXPECT_EQ(a[6], "75.25");
}

// The steps come in a fixed order: frame rate, then size, then subtitles. Dropping frames first
// saves scaling them, and drawing the text last renders it at the output size.
TEST(FFmpegArgumentBuilder, FilterChain) {
    struct Case {
        ResolutionLimit res;
        FrameRateLimit fps;
        std::optional<int> w, h;
        std::optional<double> rate;
        bool burn;
        std::optional<std::string> expected;
    };
    // The limit applies to the short side and never enlarges: 3840x2160 under 1080 gets "-2:1080",
    // which gives 1920x1080, while portrait 1080x1920 under 720 gets "720:-2". With one side
    // unknown there is no scale. A rate barely over the limit, 30.005 against 30, is left alone,
    // but an unknown rate is limited.
    const Case cases[] = {
        {ResolutionLimit::fhd1080, FrameRateLimit::original, 3840, 2160, 30, false, "scale=-2:1080"},
        {ResolutionLimit::hd720, FrameRateLimit::original, 1080, 1920, 30, false, "scale=720:-2"},
        {ResolutionLimit::fhd1080, FrameRateLimit::original, 1920, 1080, 30, false, std::nullopt},
        {ResolutionLimit::fhd1080, FrameRateLimit::original, std::nullopt, 2160, 30, false, std::nullopt},
        {ResolutionLimit::original, FrameRateLimit::fps60, 640, 360, 59.94, false, std::nullopt},
        {ResolutionLimit::original, FrameRateLimit::fps30, 640, 360, 30.005, false, std::nullopt},
        {ResolutionLimit::original, FrameRateLimit::fps30, 640, 360, 60, false, "fps=30"},
        {ResolutionLimit::original, FrameRateLimit::fps24, 640, 360, std::nullopt, false, "fps=24"},
        {ResolutionLimit::original, FrameRateLimit::original, 640, 360, 30, true,
         "subtitles=filename=subtitle.ass:fontsdir=fonts"},
        {ResolutionLimit::sd480, FrameRateLimit::fps24, 1280, 720, 30, true,
         "fps=24,scale=-2:480,subtitles=filename=subtitle.ass:fontsdir=fonts"},
    };
    for (const auto& c : cases) {
        FFmpegCommand cmd = encode();
        cmd.settings.resolution = c.res;
        cmd.settings.frameRate = c.fps;
        cmd.sourceWidth = c.w;
        cmd.sourceHeight = c.h;
        cmd.sourceFrameRate = c.rate;
        if (c.burn) cmd.burnIn = FFmpegCommand::BurnIn{"subtitle.ass", "fonts"};
        EXPECT_EQ(FFmpegArgumentBuilder::filterChain(cmd), c.expected);
        // The still frame of a preview is filtered the same way.
        FFmpegCommand s = cmd;
        // Only the mode changes, so a preview shows the size and subtitles the encode will have.
        s.mode = FFmpegCommand::StillFrame{1};
        EXPECT_EQ(FFmpegArgumentBuilder::filterChain(s), c.expected);
    }
}

// 4:2:0 holds no odd side: an encode of a picture with one is brought to the even size below it,
// before the subtitles are drawn. Even sizes, scaled pictures and still frames keep their filters.
TEST(FFmpegArgumentBuilder, OddSizesEncodeAtTheEvenSizeBelow) {
    // ffmpeg evaluates this from the input size: 721x405 gives trunc(360.5)*2 = 720 and
    // trunc(202.5)*2 = 404.
    const std::string even = "scale=trunc(iw/2)*2:trunc(ih/2)*2";
    struct Case {
        ResolutionLimit res;
        int w, h;
        bool burn;
        std::optional<std::string> expected;  // encode
    };
    // One odd side is enough to need the step. Where the cap does scale, "-2" makes ffmpeg pick an
    // even length for the other side, so a second scale would be wasted: 1281x721 at 480 works out
    // near 852.8 wide and is rounded to an even width.
    const Case cases[] = {
        {ResolutionLimit::original, 721, 405, false, even},
        {ResolutionLimit::original, 721, 404, false, even},
        {ResolutionLimit::original, 720, 405, false, even},
        {ResolutionLimit::original, 405, 721, false, even},
        {ResolutionLimit::original, 720, 404, false, std::nullopt},
        // The cap does not reach a 405-pixel short side.
        {ResolutionLimit::sd480, 721, 405, false, even},
        // The cap's "-2" already lands on even sides.
        {ResolutionLimit::sd480, 1281, 721, false, "scale=-2:480"},
        {ResolutionLimit::sd480, 721, 1281, false, "scale=480:-2"},
        {ResolutionLimit::original, 721, 405, true, even + ",subtitles=filename=subtitle.ass:fontsdir=fonts"},
        {ResolutionLimit::original, 720, 404, true, "subtitles=filename=subtitle.ass:fontsdir=fonts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        FFmpegCommand cmd = encode();
        cmd.settings.resolution = c.res;
        cmd.sourceWidth = c.w;
        cmd.sourceHeight = c.h;
        if (c.burn) cmd.burnIn = FFmpegCommand::BurnIn{"subtitle.ass", "fonts"};
        EXPECT_EQ(FFmpegArgumentBuilder::filterChain(cmd), c.expected);
        // A still frame is a PNG, which takes any size.
        FFmpegCommand s = cmd;
        s.mode = FFmpegCommand::StillFrame{1};
        // Derives the still frame's chain from the encode's. A chain that is just the even step
        // becomes none, a capping scale is kept, and with burn-in the subtitles remain without the
        // even step before them.
        std::optional<std::string> stillChain;
        if (c.expected && *c.expected != even) stillChain = c.expected;
        if (c.burn) stillChain = "subtitles=filename=subtitle.ass:fontsdir=fonts";
        EXPECT_EQ(FFmpegArgumentBuilder::filterChain(s), stillChain);
    }
    // The rest of the list is the one an even size gets.
    FFmpegCommand odd = encode();
    odd.sourceWidth = 721;
    odd.sourceHeight = 405;
    EXPECT_EQ(FFmpegArgumentBuilder::arguments(odd),
              (Args{"-hide_banner", "-nostdin", "-y", "-loglevel", "error", "-progress", "pipe:1", "-i",
                    "file:/media/in.mov", "-vf", even, "-map", "0:v:0", "-map", "0:a:0?", "-c:v", "libx264", "-crf",
                    "23", "-preset", "slow", "-pix_fmt", "yuv420p", "-c:a", "copy", "-movflags", "+faststart",
                    "file:/media/out.mp4"}));
    // The sizes are known here and unknown in the baseline, yet both lists must match: an even
    // size without a limit adds no "-vf".
    FFmpegCommand evenSize = odd;
    evenSize.sourceWidth = 720;
    evenSize.sourceHeight = 404;
    EXPECT_EQ(FFmpegArgumentBuilder::arguments(evenSize), FFmpegArgumentBuilder::arguments(encode()));
}

// Higher quality means a lower CRF, 7 steps for each 30 points in these samples. At 1000 that
// slope would go far below zero, so the result is held at 0, the lowest CRF libx264 takes.
TEST(FFmpegArgumentBuilder, HardwareQualityMapsOntoTheCrfRange) {
    EXPECT_EQ(FFmpegArgumentBuilder::crfForHardwareQuality(30), 30);
    EXPECT_EQ(FFmpegArgumentBuilder::crfForHardwareQuality(60), 23);
    EXPECT_EQ(FFmpegArgumentBuilder::crfForHardwareQuality(90), 16);
    EXPECT_EQ(FFmpegArgumentBuilder::crfForHardwareQuality(1000), 0);
}

TEST(MediaPaths, FileArgumentsCannotBeReadAsOptionsOrProtocols) {
    std::string cwd = MediaPaths::absolute(".").string();
    // In the root folder the path already ends in a slash, and a second one would spoil the
    // expected text.
    if (cwd.back() != '/') cwd += '/';
    const std::pair<const char*, std::string> cases[] = {
        {"-i.mp4", "file:" + cwd + "-i.mp4"},
        {"concat:a.mp4|b.mp4", "file:" + cwd + "concat:a.mp4|b.mp4"},
        {"http://host/x.mp4", "file:" + cwd + "http:/host/x.mp4"},
        {"/a/./b/../c d.mov", "file:/a/c d.mov"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(MediaPaths::ffmpegFileArgument(in), out);
}

// These names are resolved by ffmpeg in the folder it runs in, so making them absolute here would
// tie them to this program's folder. They are still normalised and given "file:", which keeps
// "-i.srt" from being read as an option.
TEST(MediaPaths, RunFolderArgumentsKeepRelativePathsRelative) {
    const std::pair<const char*, const char*> cases[] = {
        {"soft.srt", "file:soft.srt"},
        {"./fonts/../soft.srt", "file:soft.srt"},
        {"-i.srt", "file:-i.srt"},
        {"concat:a|b", "file:concat:a|b"},
        {"/work/x/../soft.srt", "file:/work/soft.srt"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(MediaPaths::ffmpegRunFolderArgument(in), out) << in;
}

// The project, the probe and the command lines read a file URL alike: a URL that one of
// them takes as a local file is a local file to all, and the same file.
TEST(MediaPaths, FileURLsFollowTheOneRule) {
    // An accepted URL has an absolute path, and its host is empty or localhost. Broken escapes
    // such as "%zz" or "%4" are refused, and so is "%00", since a zero byte would end the path
    // early in a C string. A query or fragment is refused rather than dropped.
    const std::pair<const char*, std::optional<const char*>> cases[] = {
        {"file:///tmp/a%20b.mp4", "/tmp/a b.mp4"},
        {"file:/tmp/x.mp4", "/tmp/x.mp4"},
        {"FILE://localhost/tmp/x", "/tmp/x"},
        {"file:relative.mp4", std::nullopt},
        {"file://other/x", std::nullopt},
        {"file:///tmp/%zz.mp4", std::nullopt},
        {"file:///tmp/%4", std::nullopt},
        {"file:///tmp/%00x", std::nullopt},
        {"file:///tmp/x.mp4?raw=1", std::nullopt},
        {"file:///tmp/x.mp4#t=3", std::nullopt},
        {"file://", std::nullopt},
        {"file:", std::nullopt},
    };
    // The two readers report refusal differently, one with an empty optional and the other by
    // throwing, so each URL is put to both.
    for (const auto& [url, path] : cases) {
        std::optional<std::filesystem::path> project = FileURL::toPath(url);
        if (path) {
            EXPECT_EQ(project, std::filesystem::path(*path)) << url;
            EXPECT_EQ(MediaPaths::localFilePath(url), *path) << url;
        } else {
            EXPECT_FALSE(project) << url;
            EXPECT_THROW(MediaPaths::localFilePath(url), MediaPaths::NotLocalFileError) << url;
        }
    }
}

// Unlike the URL test above, this also covers plain paths, which pass through unchanged. Escapes
// decode to UTF-8 bytes, so "%C3%A9" becomes é.
TEST(MediaPaths, LocalFilePathAcceptsFilesAndRefusesOtherSchemes) {
    EXPECT_EQ(MediaPaths::localFilePath("/tmp/a b.mp4"), "/tmp/a b.mp4");
    EXPECT_EQ(MediaPaths::localFilePath("file:///tmp/a%20b%C3%A9.mp4"), "/tmp/a bé.mp4");
    EXPECT_EQ(MediaPaths::localFilePath("FILE://localhost/tmp/x"), "/tmp/x");
    for (const char* url : {"http://example.com/a.mp4", "https://x/y", "concat:a|b", "pipe:0", "file://other/x",
                            "file:///tmp/%00x"}) {
        EXPECT_THROW(MediaPaths::localFilePath(url), MediaPaths::NotLocalFileError) << url;
    }
}
