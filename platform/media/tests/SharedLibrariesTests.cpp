#include "platform/media/SharedLibraries.h"

#include "platform/media/AudioSampleReader.h"
#include "platform/media/MediaAsset.h"
#include "platform/media/StillImageReader.h"
#include "platform/media/VideoFrameReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

using namespace platform::media;

namespace {

// The message of the MediaReadError `f` throws; fails the test when it throws nothing else.
template <class F>
std::string readError(F f) {
    try {
        f();
    } catch (const MediaReadError& e) {
        return e.what();
    }
    ADD_FAILURE() << "no MediaReadError";
    return {};
}

TEST(SharedLibraries, FindsFunctionsInTheLibrariesItOpened) {
    const SharedLibraries libc({"libc.so.6"});
    const auto strlenAt = functionAt<decltype(&std::strlen)>(libc.symbol(0, "strlen"));
    EXPECT_EQ(strlenAt("seven c"), 7u);
}

// A missing library fails every look-up in its set, also in the libraries that did open.
TEST(SharedLibraries, AMissingLibraryIsAReadErrorNamingIt) {
    const SharedLibraries set({"libc.so.6", "libavcodec.so.0-not-installed"});
    for (std::size_t index : {0u, 1u}) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            const std::string what = readError([&] { set.symbol(index, "strlen"); });
            EXPECT_NE(what.find("Cannot load the media library libavcodec.so.0-not-installed"), std::string::npos) << what;
        }
    }
}

TEST(SharedLibraries, AMissingFunctionIsAReadErrorNamingIt) {
    const SharedLibraries libc({"libc.so.6"});
    EXPECT_EQ(readError([&] { libc.symbol(0, "av_no_such_function"); }), "The media library libc.so.6 has no av_no_such_function.");
}

// Without FFmpeg's libraries and libheif, reading a file is a read error naming the library (a
// HEIC still is a null picture), and the readers' clean-up on the way out does not crash. Run in a
// fresh process: the libraries are opened once per process.
TEST(SharedLibrariesDeathTest, WithoutTheMediaLibrariesReadingIsAReadError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const auto folder = std::filesystem::temp_directory_path() / ("orvik-no-media-libraries-" + std::to_string(::getpid()));
            std::filesystem::create_directories(folder);
            std::ofstream(folder / "clip.mov") << "a movie";
            std::ofstream(folder / "still.heic") << "a picture";
            ::setenv("ORVIK_MEDIA_LIBRARIES", folder.c_str(), 1);
            int named = 0;
            auto expectLoadError = [&](auto read) {
                const std::string what = readError(read);
                if (what.find("Cannot load the media library " + (folder / "libavutil.so.").string()) == 0) ++named;
                else std::fprintf(stderr, "unexpected: %s\n", what.c_str());
            };
            expectLoadError([&] { loadAsset(folder / "clip.mov"); });
            expectLoadError([&] { VideoFrameReader reader(folder / "clip.mov"); });
            expectLoadError([&] { AudioSampleReader reader(folder / "clip.mov"); });
            const bool nullStill = readStillImage(folder / "still.heic").isNull();
            std::filesystem::remove_all(folder);
            std::exit(named == 3 && nullStill ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
