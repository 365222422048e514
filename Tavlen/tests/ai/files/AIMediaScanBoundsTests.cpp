/*
 * Checks the limits of the media scan on real temporary folders: the cap on how many items it
 * walks, and the package folders it neither enters nor lists.
 */
#include "Tavlen/ai/files/AIMediaScan.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tavlen {
namespace {

class AIMediaScanBounds : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("orvik-scan-bounds-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    void touch(const fs::path& relative) {
        fs::create_directories((folder / relative).parent_path());
        std::ofstream(folder / relative) << "x";
    }
    fs::path folder;
};

// A folder of many files that are not media ends the walk at the item bound, not only at the
// number of media asked for.
TEST_F(AIMediaScanBounds, StopsAfterTheMostItemsWalkedMediaOrNot) {
    for (int i = 0; i < 50; ++i) touch("logs/" + std::to_string(i) + ".log");
    touch("clip.mov");
    // The bound of 20 is reached among more than 50 items. Whether clip.mov is met before that
    // depends on the walk's order, so at most one entry is expected. The limit of 400 media is
    // never reached, which is why truncated stays false.
    const AIMediaScan::Result bounded = AIMediaScan::scan(folder, 400, 20);
    EXPECT_TRUE(bounded.walkBounded);
    EXPECT_FALSE(bounded.truncated);
    EXPECT_LE(bounded.entries.size(), 1u);
    // A bound of 1000 is above the 52 items here: 50 logs, their folder and the clip.
    const AIMediaScan::Result whole = AIMediaScan::scan(folder, 400, 1000);
    EXPECT_FALSE(whole.walkBounded);
    ASSERT_EQ(whole.entries.size(), 1u);
    EXPECT_EQ(whole.entries[0].url, folder / "clip.mov");
}

TEST_F(AIMediaScanBounds, NeverEntersPackagesNorListsThem) {
    touch("Editor.app/Contents/Resources/intro.mov");
    touch("Library.photoslibrary/originals/a.jpg");
    touch("Old.fcpbundle/render.mov");
    touch("cut.mov");
    const AIMediaScan::Result result = AIMediaScan::scan(folder, 400);
    ASSERT_EQ(result.entries.size(), 1u);
    EXPECT_EQ(result.entries[0].url, folder / "cut.mov");
    // The extension is matched without regard to case, and the path need not exist.
    EXPECT_TRUE(AIMediaScan::isPackage("/x/Keynote.KEY"));
    EXPECT_FALSE(AIMediaScan::isPackage("/x/Trip"));
}

}  // namespace
}  // namespace tavlen
