// A window that the desktop portal shares is sized by the portal, never by the X server (which
// knows nothing of it and, in a Wayland session, may not be there at all).
#include "Tavlen/editor/workspace/recording/SystemScreenRecordingBackend.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace tavlen {
namespace {

TEST(PortalRecordingBackend, APortalWindowIsAsLargeAsThePortalSaid) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "orvik-portal-backend";
    SystemScreenRecordingBackend backend(ScreenRecordingManifestStore(folder.string()), std::nullopt);
    platform::capture::CaptureContentFilter filter;
    filter.kind = platform::capture::CaptureContentFilter::Kind::window;
    filter.windowID = 0x7FFFFFF0u;  // no X window of that number
    filter.portal = platform::capture::PortalStream{
        platform::capture::SharedFd::adopt(::open("/dev/null", O_RDONLY | O_CLOEXEC)), 51, 1024, 700};
    EXPECT_EQ(backend.windowContentPixelSize(filter), (ScreenSize{1024, 700}));

    filter.portal->width = 0;  // the portal gave no size: the size is unknown, not the X answer
    EXPECT_EQ(backend.windowContentPixelSize(filter), std::nullopt);
}

}  // namespace
}  // namespace tavlen
