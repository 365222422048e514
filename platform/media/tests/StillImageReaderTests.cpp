#include "platform/media/StillImageReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace {

// A HEIC file goes to libheif, opened on its first use; one it cannot read is a null picture.
TEST(StillImageReader, ADamagedHeicFileIsANullPicture) {
    const auto file = std::filesystem::temp_directory_path() / ("orvik-damaged-" + std::to_string(::getpid()) + ".heic");
    std::ofstream(file) << "not a picture";
    EXPECT_TRUE(platform::media::readStillImage(file).isNull());
    std::filesystem::remove(file);
}

}  // namespace
