/*
 * Runs real conversions of still pictures into 60-second clips and checks the results with
 * ffprobe, along with the cache they land in and the text shown when a run fails. The fixture
 * points XDG_CACHE_HOME at a new folder, so the factory's cache starts empty for each of its tests
 * and the user's own cache stays untouched. Most conversion tests call clip() and then look at the
 * file name, the streams or what is left in the folder. To show that a clip came from the cache,
 * they ask again with an engine path that does not exist, which would fail if anything were run.
 */
#include "Tavlen/tests/media/MediaFixtures.h"

#include "model/project/StillImageClipFactory.h"
#include "Tavlen/media/frames/StillImageConversion.h"

#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>

#include "Tavlen/media/formatting/MediaText.h"

using namespace tavlen;
namespace fs = std::filesystem;

namespace {

// The still-clip cache of one test, in a folder of its own.
class StillConversion : public ::testing::Test {
protected:
    // Must come before the first call into the factory, which finds its cache through this
    // variable. mkdtemp writes the final name into its argument, hence the writable array. The old
    // value is copied into a string first, since setenv may invalidate the pointer that getenv
    // returned.
    void SetUp() override {
        char tmpl[] = "/tmp/orvik-stills-XXXXXX";
        cache_ = ::mkdtemp(tmpl);
        if (const char* old = std::getenv("XDG_CACHE_HOME")) old_ = old;
        ::setenv("XDG_CACHE_HOME", cache_.c_str(), 1);
    }
    void TearDown() override {
        // A variable that was unset before is unset again rather than left empty, so tests that
        // follow in the same process see what they would have seen.
        if (old_) ::setenv("XDG_CACHE_HOME", old_->c_str(), 1);
        else ::unsetenv("XDG_CACHE_HOME");
        // The overload with an error code keeps a failed deletion from throwing out of the
        // teardown.
        std::error_code ec;
        fs::remove_all(cache_, ec);
    }
    // Counts every regular file at any depth, whatever its name, so leftovers of a run count as
    // well. Pictures a test writes into cache_ would count too; the tests that use this take their
    // picture from the shared fixtures.
    std::size_t filesInCache() const {
        std::size_t n = 0;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(cache_, ec); it != fs::recursive_directory_iterator(); ++it)
            n += it->is_regular_file();
        return n;
    }
    fs::path cache_;
    // Empty when the variable was not set at all, which differs from set to an empty string.
    std::optional<std::string> old_;
};

}  // namespace

// 120 frames at two a second make the 60 seconds. With -count_frames ffprobe decodes and counts
// the frames, so the number does not rest on what the container claims.
TEST_F(StillConversion, MakesASixtySecondClipAtTwoFramesASecond) {
    const fs::path image = mediatest::fixtures().still;
    fs::path clip = StillImageClipFactory::clip(image, mediatest::ffmpegPath(), false);
    EXPECT_EQ(clip, StillImageClipFactory::cachePath(image, false));
    EXPECT_EQ(clip.filename().string(), StillImageClipFactory::cacheKey(image) + "-v3.mp4");
    mediatest::ToolResult probe = mediatest::runTool(
        {"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
         "stream=codec_name,width,height,pix_fmt,r_frame_rate,nb_read_frames:format=duration,nb_streams", "-of",
         "default=noprint_wrappers=1", "file:" + clip.string()});
    ASSERT_EQ(probe.exitCode, 0) << probe.out;
    for (const char* line : {"codec_name=h264\n", "width=192\n", "height=108\n", "pix_fmt=yuv420p\n",
                             "r_frame_rate=2/1\n", "nb_read_frames=120\n", "duration=60.000000\n", "nb_streams=1\n"})
        EXPECT_NE(probe.out.find(line), std::string::npos) << line << probe.out;
    // Cached: asked again, nothing runs (an engine that does not exist would fail).
    EXPECT_EQ(StillImageClipFactory::clip(image, "/nonexistent/ffmpeg", false), clip);
    // One file means the clip alone: no matte for an opaque picture and no partial file left
    // beside it.
    EXPECT_EQ(filesInCache(), 1u);
}

// The cases can share one cache because a failed run leaves nothing in it; a clip left by one
// would be handed to the next without starting its engine.
TEST_F(StillConversion, StoppedOrFailedRunsLeaveNothingBehind) {
    const fs::path image = mediatest::fixtures().still;
    struct Case {
        const char* what;
        fs::path engine;
        std::function<bool()> cancel;
        std::chrono::milliseconds limit;
        std::string message;
    };
    // An empty cancel function means the run cannot be cancelled. A limit of 1 ms is reported as 1
    // s, so the message does not speak of 0 s.
    const Case cases[] = {
        {"cancelled", mediatest::ffmpegPath(), [] { return true; }, StillImageClipFactory::kConversionTimeLimit,
         "Cancelled."},
        {"timed out", mediatest::ffmpegPath(), {}, std::chrono::milliseconds(1),
         "ffmpeg took longer than 1 s and was stopped."},
        {"no engine", "/nonexistent/ffmpeg", {}, StillImageClipFactory::kConversionTimeLimit,
         "Could not start ffmpeg: No such file or directory"},
    };
    for (const Case& c : cases) {
        try {
            StillImageClipFactory::clip(image, c.engine, true, c.cancel, c.limit);
            ADD_FAILURE() << c.what << ": converted";
        } catch (const StillImageClipFactory::ConversionError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.what;
        }
        EXPECT_EQ(filesInCache(), 0u) << c.what;
        // Asked with the same native flag as the conversion above, since the two settings are
        // cached under different names.
        EXPECT_FALSE(StillImageClipFactory::cachedClip(image, true)) << c.what;
    }
}

namespace {

// Prints the fields as one comma-separated line that ends in a newline, so expected values add
// "\n". The exit code is not looked at; a failed probe shows up as a line that does not match.
std::string probeLine(const fs::path& file) {
    return mediatest::runTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                               "stream=codec_name,width,height,pix_fmt,r_frame_rate,nb_read_frames", "-of",
                               "csv=p=0", "file:" + file.string()})
        .out;
}

// A picture of `source` (lavfi); ffmpeg writes every kind but HEIC, which heif-enc makes from a
// PNG (keeping its alpha channel).
void makeImage(const fs::path& out, const std::string& source) {
    const bool heic = out.extension() == ".heic";
    // For glass.heic the PNG in between is glass.heic.png, a name that cannot collide with the
    // glass.png case in the same folder.
    const fs::path written = heic ? fs::path(out.string() + ".png") : out;
    auto r = mediatest::runTool({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source,
                                 "-frames:v", "1", written.string()},
                                true);
    // An ASSERT needs a function returning void and leaves this helper alone: the calling test
    // goes on after a failure here.
    ASSERT_EQ(r.exitCode, 0) << r.out;
    if (!heic) return;
    r = mediatest::runTool({"heif-enc", "-q", "95", written.string(), "-o", out.string()}, true);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    fs::remove(written);
}

// The mean of the matte's first frame, in 8-bit luma.
double matteMean(const fs::path& matte) {
    const auto r = mediatest::runTool({"ffmpeg", "-v", "error", "-i", "file:" + matte.string(), "-frames:v", "1", "-f",
                                       "rawvideo", "-pix_fmt", "gray", "-"});
    // No output gives -1, which lies below any real mean and so fails the range check of the
    // caller.
    if (r.out.empty()) return -1;
    double sum = 0;
    // Gray output has one byte per pixel, 64 x 48 = 3072 for these mattes. Where char is signed, a
    // value of 128 would count as -128 without the cast.
    for (const char c : r.out) sum += static_cast<unsigned char>(c);
    return sum / static_cast<double>(r.out.size());
}

}  // namespace

// The variants judged by ffprobe: a large photo bounded to 1080 lines, an opaque picture with
// an alpha channel, and transparent ones with their mattes, in every format import takes that
// can carry alpha; each matte holds what the PNG's does.
TEST_F(StillConversion, EachKindOfPictureGetsItsVariant) {
    ORVIK_REQUIRE_TOOL("heif-enc");
    namespace F = StillImageClipFactory;
    struct Case {
        const char* what;
        const char* name;
        std::string source;
        bool native;
        std::string ending;
        std::string probed;
        bool matte;
    };
    // 4000x3000 is limited by its height: 1080 lines give a width of 1440. The native 1001x601
    // picture is padded to even sides, 1002x602, and the small one is not enlarged. An alpha
    // channel that is opaque throughout still gives H.264, under its own ending, so the choice
    // follows the pixels and not just the format.
    const Case cases[] = {
        {"photo", "photo.jpg", "testsrc2=s=4000x3000", false, "-v3.mp4", "h264,1440,1080,yuv420p,2/1,120", false},
        {"odd native", "odd.png", "color=c=blue:s=1002x602,format=rgb24,crop=1001:601:0:0", true, "-native-v1.mp4", "h264,1002,602,yuv420p,2/1,120",
         false},
        {"small", "small.png", "testsrc2=s=100x50", false, "-v3.mp4", "h264,100,50,yuv420p,2/1,120", false},
        {"opaque alpha channel", "opaque.png", "color=c=red:s=64x48,format=rgba", false, "-opaque-v1.mp4",
         "h264,64,48,yuv420p,2/1,120", false},
        {"transparent", "glass.png", "color=c=red@0.5:s=64x48,format=rgba", false, "-alpha-v1.mov",
         // ProRes 4444 encoded from 10-bit samples reads back through the 12-bit decoder.
         "prores,64,48,yuva444p12le,2/1,120", true},
        {"transparent TIFF", "glass.tiff", "color=c=red@0.5:s=64x48,format=rgba", false, "-alpha-v1.mov",
         "prores,64,48,yuva444p12le,2/1,120", true},
        {"transparent WebP", "glass.webp", "color=c=red@0.5:s=64x48,format=rgba", false, "-alpha-v1.mov",
         "prores,64,48,yuva444p12le,2/1,120", true},
        {"transparent HEIC", "glass.heic", "color=c=red@0.5:s=64x48,format=rgba", false, "-alpha-v1.mov",
         "prores,64,48,yuva444p12le,2/1,120", true},
        {"opaque TIFF", "plain.tiff", "color=c=red:s=64x48,format=rgb24", false, "-v3.mp4",
         "h264,64,48,yuv420p,2/1,120", false},
        {"opaque HEIC", "plain.heic", "color=c=red:s=64x48,format=rgb24", false, "-v3.mp4",
         "h264,64,48,yuv420p,2/1,120", false},
    };
    // Set by the first transparent case, so the PNG has to stay ahead of the TIFF, WebP and HEIC
    // rows that are measured against it.
    std::optional<double> pngMatte;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path image = cache_ / c.name;
        if (!fs::exists(image)) makeImage(image, c.source);
        // An opaque clip that a build blind to this format's alpha left is not the picture's clip.
        if (c.matte) std::ofstream(F::cachePath(image, c.native)) << "opaque";
        const fs::path clip = F::clip(image, mediatest::ffmpegPath(), c.native);
        EXPECT_EQ(clip.filename().string(), F::cacheKey(image) + c.ending);
        EXPECT_EQ(probeLine(clip), c.probed + "\n");
        EXPECT_EQ(fs::exists(F::matteURL(clip)), c.matte);
        if (c.matte) {
            EXPECT_EQ(probeLine(F::matteURL(clip)), "h264,64,48,yuv420p,2/1,120\n");
            const double mean = matteMean(F::matteURL(clip));
            if (!pngMatte) pngMatte = mean;
            EXPECT_NEAR(mean, *pngMatte, 3) << "half-transparent red";
            // An alpha of 0.5 is about 128 of 255. The wide range leaves room for the encoding,
            // while a matte that is fully black or fully white still fails.
            EXPECT_GT(mean, 100);
            EXPECT_LT(mean, 160);
            // Without its matte the movie is not a finished clip; the next conversion makes the
            // matte again and keeps the movie.
            const auto movieTime = fs::last_write_time(clip);
            fs::remove(F::matteURL(clip));
            EXPECT_FALSE(F::cachedConvertedClip(image, c.native));
            EXPECT_EQ(F::clip(image, mediatest::ffmpegPath(), c.native), clip);
            EXPECT_TRUE(fs::exists(F::matteURL(clip)));
            EXPECT_GE(fs::last_write_time(clip), movieTime);
        }
        EXPECT_EQ(F::cachedConvertedClip(image, c.native), clip);
    }
    // rfind with position 0 returns 0 exactly when the name starts with "partial-", so this
    // requires that no unfinished file is left in the cache folder after all the conversions.
    for (const auto& e : fs::directory_iterator(F::cacheDirectory()))
        EXPECT_NE(e.path().filename().string().rfind("partial-", 0), 0u) << e.path();
}

// The key is made from the text "path|modification time|size", so a picture that is edited or
// moved gets a new clip. The times are set by hand because a file's natural time would not give a
// fixed text.
TEST_F(StillConversion, TheKeyFollowsPathTimeAndSize) {
    namespace F = StillImageClipFactory;
    const fs::path image = cache_ / "k.png";
    std::ofstream(image) << std::string(900, 'x');
    // The first entry is the access time, which is left alone; the second is the modification
    // time, 1700000000.5 s.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 500000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, image.c_str(), times, 0), 0);
    EXPECT_EQ(F::cacheKeyText(image), image.string() + "|1700000000.5|900");
    // The time is a plain decimal with a fraction whatever its digits.
    struct Time {
        struct timespec at;
        const char* text;
    };
    // Whole seconds keep a ".0", and round numbers such as 1000000000 must not turn into exponent
    // form. A different spelling would change the key and miss clips already in the cache.
    const Time texts[] = {
        {{1700000000, 0}, "1700000000.0"},
        {{1000000000, 0}, "1000000000.0"},
        {{1700000001, 0}, "1700000001.0"},
        {{1600000000, 250000000}, "1600000000.25"},
        {{1, 0}, "1.0"},
    };
    for (const Time& t : texts) {
        struct timespec set[2] = {{0, UTIME_OMIT}, t.at};
        ASSERT_EQ(::utimensat(AT_FDCWD, image.c_str(), set, 0), 0);
        EXPECT_EQ(F::cacheKeyText(image), image.string() + "|" + t.text + "|900") << t.text;
    }
    // Back to the time with the half second, so that the key taken next differs from the last one
    // in this test by time alone.
    ASSERT_EQ(::utimensat(AT_FDCWD, image.c_str(), times, 0), 0);
    const std::string key = F::cacheKey(image);
    EXPECT_EQ(key.size(), 32u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    // A missing picture does not throw; it gets time 0.0 and size 0, and so still has a text to
    // make a key from.
    EXPECT_EQ(F::cacheKeyText(cache_ / "missing.png"), (cache_ / "missing.png").string() + "|0.0|0");
    times[1] = {1700000001, 0};
    ASSERT_EQ(::utimensat(AT_FDCWD, image.c_str(), times, 0), 0);
    EXPECT_NE(F::cacheKey(image), key);
}

TEST(StillConversionText, FailureMessagesKeepTheEndOfTheComplaint) {
    namespace F = StillImageClipFactory;
    const std::string first = MediaText::format("Could not use %@ as a clip.", "a.png");
    std::string longText = "  start";
    for (int i = 0; i < 100; ++i) longText += " line " + std::to_string(i);
    longText += "\n\n";
    // Cuts the two leading spaces and the two trailing newlines by hand. What remains has 795
    // characters, well over the 300 that are quoted; all are ASCII, so bytes and characters agree
    // here.
    const std::string trimmed = longText.substr(2, longText.size() - 4);
    EXPECT_EQ(F::failureMessage("a.png", longText), first + "\n" + trimmed.substr(trimmed.size() - 300));
    // A complaint that is empty once trimmed adds nothing, not even the line break after the first
    // sentence.
    EXPECT_EQ(F::failureMessage("a.png", " \n\t"), first);
    EXPECT_EQ(F::failureMessage("a.png", ""), first);
}

// An ffmpeg that fails with a given complaint, by its exit status or by a signal: the message
// quotes its last 300 user-perceived characters once trimmed of white space, and nothing of a
// complaint that is not UTF-8.
TEST_F(StillConversion, AFailedRunQuotesTheEndOfItsComplaintByCharacter) {
    const fs::path image = mediatest::fixtures().still;
    const std::string first = MediaText::format("Could not use %@ as a clip.", image.filename().string());
    // One short of the limit of 300, so what stands just before it shows how a character is
    // counted.
    const std::string b299(299, 'b');
    struct Case {
        const char* what;
        std::string complaint;
        std::string message;
        const char* ending = "exit 1";
    };
    // In the first case "A" is dropped, and the e with its accent is the 300th character from the
    // end although it takes three bytes. In the second, trimming comes before the cut: CR LF stays
    // as the 300th character, even though it then leads the quote. One bad byte drops the whole
    // complaint, even 40000 bytes before the end. "boom" is a literal of its own because its b
    // would be read as part of the hex escape.
    const Case cases[] = {
        {"a combining accent stays with its letter", "A" "e\xCC\x81" + b299, first + "\n" "e\xCC\x81" + b299},
        {"a CR LF pair is one character", "Z\r\n" + b299 + "\n", first + "\n\r\n" + b299},
        {"Unicode white space is trimmed", "\xC2\xA0" "boom" "\xE2\x80\xA8", first + "\nboom"},
        {"bytes that are not UTF-8", "bad \xFF byte", first},
        {"not UTF-8 far before the end", "\xFF" + std::string(40000, 'x'), first},
        {"killed by a signal", "out of memory\n", first + "\nout of memory", "kill -KILL $$"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path said = cache_ / ("said-" + std::to_string(n) + ".txt");
        const fs::path engine = cache_ / ("ffmpeg-" + std::to_string(n++));
        std::ofstream(said, std::ios::binary) << c.complaint;
        // The complaint goes through a file, so its raw bytes need no shell quoting. The stream is
        // closed at the end of the statement; a script still open for writing could not be
        // started.
        std::ofstream(engine) << "#!/bin/sh\ncat '" << said.string() << "' >&2\n" << c.ending << "\n";
        fs::permissions(engine, fs::perms::owner_all);
        try {
            // Every case fails, so no clip is cached and the same picture can be used for each
            // engine.
            StillImageClipFactory::clip(image, engine, false);
            ADD_FAILURE() << c.what << ": converted";
        } catch (const StillImageClipFactory::ConversionError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.what;
        }
    }
}

TEST(StillConversionText, FiltersAndArgumentListsAreTheKnownOnes) {
    namespace F = StillImageClipFactory;
    // The commas inside min() are escaped because a bare comma separates filters. The scale step
    // rounds the box down to even sides, and the pad step rounds an odd side of the result up, for
    // example 607 to 608.
    EXPECT_EQ(F::filter(false, false),
              "scale=trunc(min(iw\\,1920)/2)*2:trunc(min(ih\\,1080)/2)*2:force_original_aspect_ratio=decrease,"
              "pad=ceil(iw/2)*2:ceil(ih/2)*2");
    // With both flags set there is no scaling, and the added edge is transparent black so that it
    // does not show.
    EXPECT_EQ(F::filter(true, true), "format=rgba,pad=ceil(iw/2)*2:ceil(ih/2)*2:color=black@0");
    EXPECT_EQ(F::opaqueArguments("/i.png", "/o.mp4", false).size(), 27u);
    EXPECT_EQ(F::matteArguments("/i.png", "/o.mp4", false).size(), 27u);
    const auto alpha = F::alphaArguments("/i.png", "/o.mov", true);
    ASSERT_EQ(alpha.size(), 23u);
    // loop=119 repeats the single frame 119 more times, which makes the 120 frames of a clip.
    EXPECT_EQ(alpha[10], "format=rgba,pad=ceil(iw/2)*2:ceil(ih/2)*2:color=black@0,premultiply=inplace=1,"
                         "loop=loop=119:size=1:start=0");
}

TEST_F(StillConversion, TheCacheKeepsEveryFileAConversionFinds) {
    namespace F = StillImageClipFactory;
    // The files below are written straight into this folder, so the call must return one that
    // already exists.
    const fs::path folder = F::cacheDirectory();
    // Finished clips stay for good, however long unused, and a "partial-" file an interrupted
    // run left behind is not cleared away either.
    struct Left {
        const char* name;
        int ageDays;
    };
    const Left left[] = {
        {"a-v3.mp4", 1},           {"b-v3.mp4", 400},
        {"c-alpha-v1.mov", 400},   {"c-alpha-v1-matte.mp4", 1},
        {"d-opaque-v1.mp4", 90},   {"e-alpha-native-v1-matte.mp4", 400},
        {"partial-1.mp4", 0},      {"partial-2.mov", 30},
    };
    for (const Left& l : left) {
        std::ofstream(folder / l.name) << "x";
        fs::last_write_time(folder / l.name, fs::file_time_type::clock::now() - std::chrono::hours(24 * l.ageDays));
    }
    // An image whose clip was made long ago is found again as it is.
    const fs::path old = cache_ / "old.png";
    makeImage(old, "testsrc2=s=64x48");
    const fs::path oldClip = F::clip(old, mediatest::ffmpegPath(), false);
    const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    // Ages the clip and not the picture: the picture's time is part of the key, and changing it
    // would make the clip impossible to find.
    fs::last_write_time(oldClip, longAgo);
    const fs::path image = cache_ / "new.png";
    makeImage(image, "testsrc2=s=80x60");
    // A new conversion is the point at which a cache might clear out old files, so what was left
    // there is checked after it.
    F::clip(image, mediatest::ffmpegPath(), false);
    for (const Left& l : left) EXPECT_TRUE(fs::exists(folder / l.name)) << l.name;
    EXPECT_EQ(F::clip(old, "/nonexistent/ffmpeg", false), oldClip);
    // Finding a clip in the cache does not renew its time either.
    EXPECT_EQ(fs::last_write_time(oldClip), longAgo);
}
