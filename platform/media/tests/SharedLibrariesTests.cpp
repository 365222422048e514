#include "platform/media/SharedLibraries.h"

#include "platform/media/MediaAsset.h"

#include <gtest/gtest.h>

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

}  // namespace
