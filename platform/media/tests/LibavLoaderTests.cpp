/*
 * Checks that a library or function that cannot be found ends in a MediaReadError whose text names
 * it.
 */
#include "platform/media/LibavLoader.h"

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
    // Reached only when `f` returns normally; ADD_FAILURE does not leave the function, so the
    // caller still gets an empty string to compare.
    ADD_FAILURE() << "no MediaReadError";
    return {};
}

TEST(LibavLoader, AMissingLibraryIsAReadErrorNamingIt) {
    const std::string what = readError([] { libav::openLibrary("libavcodec.so.0-not-installed"); });
    // A substring match leaves the rest of the message free.
    EXPECT_NE(what.find("Cannot load FFmpeg's libavcodec.so.0-not-installed"), std::string::npos) << what;
}

TEST(LibavLoader, AMissingFunctionIsAReadErrorNamingIt) {
    void* libc = libav::openLibrary("libc.so.6");
    ASSERT_NE(libc, nullptr);
    // Finding strlen first shows the handle works, so the error below comes from the unknown name
    // alone.
    EXPECT_NE(libav::findSymbol(libc, "libc.so.6", "strlen"), nullptr);
    EXPECT_EQ(readError([&] { libav::findSymbol(libc, "libc.so.6", "av_no_such_function"); }),
              "FFmpeg's libc.so.6 has no av_no_such_function.");
}

}  // namespace
