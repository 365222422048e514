/*
 * Runs the still-image converter with a real ffmpeg against a throwaway cache and checks both the
 * clip it makes and what failed runs leave on disk. The fixture points XDG_CACHE_HOME at a fresh
 * folder before each test, so the cache starts empty and counting files there shows exactly what
 * one test wrote. One test probes a finished clip and asks for it again; the other makes runs stop
 * early and expects an empty cache after each.
 */
#include "MediaFixtures.h"

#include "Tavlen/editor/project/StillImageClipFactory.h"
#include "Tavlen/media/StillImageConversion.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace tavlen;
namespace fs = std::filesystem;

namespace {

// The still-clip cache of one test, in a folder of its own.
class StillConversion : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orvik-stills-XXXXXX";
        cache_ = ::mkdtemp(tmpl);
        // Copied into a string before setenv, because the pointer from getenv may no longer be
        // valid once the variable changes.
        if (const char* old = std::getenv("XDG_CACHE_HOME")) old_ = old;
        ::setenv("XDG_CACHE_HOME", cache_.c_str(), 1);
    }
    void TearDown() override {
        if (old_) ::setenv("XDG_CACHE_HOME", old_->c_str(), 1);
        else ::unsetenv("XDG_CACHE_HOME");
        std::error_code ec;
        fs::remove_all(cache_, ec);
    }
    // Counts regular files at any depth, so a partial output would count as well as a finished
    // clip. A folder that cannot be opened gives the end iterator, hence 0.
    std::size_t filesInCache() const {
        std::size_t n = 0;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(cache_, ec); it != fs::recursive_directory_iterator(); ++it)
            n += it->is_regular_file();
        return n;
    }
    fs::path cache_;
    // Empty when the variable was not set at all; TearDown then unsets it instead of leaving an
    // empty value.
    std::optional<std::string> old_;
};

}  // namespace

TEST_F(StillConversion, MakesATenSecondClipThatFFprobeAccepts) {
    const fs::path image = mediatest::fixtures().still;
    fs::path clip = StillImageClipFactory::clip(image, mediatest::ffmpegPath(), false);
    EXPECT_EQ(clip, StillImageClipFactory::cachePath(image, false));
    mediatest::ToolResult probe = mediatest::runTool(
        {"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
         "stream=codec_name,width,height,pix_fmt,r_frame_rate:format=duration", "-of", "default=noprint_wrappers=1",
         "file:" + clip.string()});
    ASSERT_EQ(probe.exitCode, 0) << probe.out;
    // The closing newline makes each value match whole: "width=192" alone would also be found in
    // "width=1920".
    for (const char* line : {"codec_name=h264\n", "width=192\n", "height=108\n", "pix_fmt=yuv420p\n", "r_frame_rate=30/1\n",
                             "duration=10.000000\n"})
        EXPECT_NE(probe.out.find(line), std::string::npos) << line << probe.out;
    // Cached: asked again, nothing runs (an engine that does not exist would fail).
    EXPECT_EQ(StillImageClipFactory::clip(image, "/nonexistent/ffmpeg", false), clip);
    EXPECT_EQ(filesInCache(), 1u);
}

TEST_F(StillConversion, StoppedOrFailedRunsLeaveNothingBehind) {
    const fs::path image = mediatest::fixtures().still;
    struct Case {
        const char* what;
        fs::path engine;
        std::function<bool()> cancel;
        std::chrono::milliseconds limit;
        std::string message;
    };
    // The cancel callback says yes from the first time it is asked, and the 1 ms limit ends before
    // a conversion can. The message for that limit speaks of 1 s, not of 0 s.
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
        // The lookup must find nothing either, or a later request could take a broken run's output
        // for a finished clip.
        EXPECT_FALSE(StillImageClipFactory::cachedClip(image, true)) << c.what;
    }
}
