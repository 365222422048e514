// What a killed upscale leaves in its work folder is swept at the next launch: the sent copy, the
// download, the muxed result, a download's part file and the run's lock, by the names a run gives
// them; anything else in the folder (another program's file, a link, a folder, a name that only
// looks alike) stays, and so do the files of a run that still holds its lock (another instance
// sharing the temporary folder).
#include "Tavlen/cloud/upscale/UpscaleWorkFiles.h"
#include "model/tests/project/ProjectTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace WorkFiles = tavlen::UpscaleWorkFiles;

constexpr const char* kRunID = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";

void writeSome(const fs::path& file) { std::ofstream(file) << "left by a killed run"; }

TEST(UpscaleWorkFiles, TheFilesOfAKilledRunAreSweptAndNothingElse) {
    const fs::path folder = tavlen::testing::caseFolder("upscale-work") / "TavlenUpscale";
    fs::create_directories(folder);
    const std::string id = kRunID;
    struct Entry {
        std::string name;
        bool swept;
    };
    const std::vector<Entry> entries{
        {id + "-in.mp4", true},
        {id + "-out.mp4", true},
        {id + "-muxed.mp4", true},
        {"." + id + "-out.mp4.part-0123abCD", true},
        {id + "-in.mov", false},                       // not a name a run gives
        {"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d-in.mp4", false},  // lower-case: not ours
        {"clip-in.mp4", false},
        {"." + id + "-out.mp4.part-0123", false},      // a short mark
        {"." + id + "-out.mp4.partial-0123abCD", false},
        {"notes.txt", false},
    };
    for (const Entry& entry : entries) writeSome(folder / entry.name);
    // A link named like a work file, and a folder named like one: neither is followed or removed.
    const fs::path outside = folder.parent_path() / "kept-outside.mp4";
    writeSome(outside);
    const std::string other = "11111111-2222-4333-8444-555555555555";
    fs::create_symlink(outside, folder / (other + "-in.mp4"));
    fs::create_directory(folder / (other + "-out.mp4"));

    const std::vector<fs::path> left = WorkFiles::left(folder);
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(std::count(left.begin(), left.end(), folder / entry.name), entry.swept ? 1 : 0);
    }
    EXPECT_EQ(left.size(), 4u);
    WorkFiles::removeLeft(left, folder);
    for (const Entry& entry : entries) EXPECT_EQ(fs::exists(folder / entry.name), !entry.swept) << entry.name;
    EXPECT_TRUE(fs::is_symlink(folder / (other + "-in.mp4")));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::is_directory(folder / (other + "-out.mp4")));
    EXPECT_TRUE(fs::is_directory(folder)) << "the folder itself stays";
}

TEST(UpscaleWorkFiles, AFileReplacedByALinkAfterTheListingIsLeftAlone) {
    const fs::path folder = tavlen::testing::caseFolder("upscale-work-link") / "TavlenUpscale";
    fs::create_directories(folder);
    const fs::path file = folder / (std::string(kRunID) + "-in.mp4");
    writeSome(file);
    const std::vector<fs::path> left = WorkFiles::left(folder);
    ASSERT_EQ(left.size(), 1u);
    const fs::path outside = folder.parent_path() / "precious.mp4";
    writeSome(outside);
    fs::remove(file);
    fs::create_symlink(outside, file);
    WorkFiles::removeLeft(left, folder);
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_TRUE(fs::exists(outside));
}

TEST(UpscaleWorkFiles, TheFilesOfARunThatHoldsItsLockStay) {
    const fs::path folder = tavlen::testing::caseFolder("upscale-work-held") / "TavlenUpscale";
    fs::create_directories(folder);
    const std::string live = "22222222-3333-4444-8555-666666666666";
    const std::string killed = kRunID;
    std::optional<WorkFiles::RunLock> lock(WorkFiles::RunLock::take(folder, live));
    ASSERT_TRUE(lock->held());
    EXPECT_FALSE(WorkFiles::RunLock::take(folder, live).held()) << "one run a lock";
    for (const std::string& id : {live, killed}) {
        writeSome(folder / (id + "-in.mp4"));
        writeSome(folder / ("." + id + "-out.mp4.part-89ABCDEF"));
    }
    writeSome(folder / ("." + killed + ".lock"));  // the lock a killed run left, free now
    std::vector<fs::path> left = WorkFiles::left(folder);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<fs::path>{folder / ("." + killed + "-out.mp4.part-89ABCDEF"),
                                           folder / ("." + killed + ".lock"), folder / (killed + "-in.mp4")}));
    // Listed while free and taken again before the removal: left alone.
    const std::string lateID = "33333333-4444-4555-8666-777777777777";
    writeSome(folder / (lateID + "-muxed.mp4"));
    std::vector<fs::path> withLate = WorkFiles::left(folder);
    const WorkFiles::RunLock late = WorkFiles::RunLock::take(folder, lateID);
    WorkFiles::removeLeft(withLate, folder);
    EXPECT_TRUE(fs::exists(folder / (lateID + "-muxed.mp4")));
    EXPECT_FALSE(fs::exists(folder / (killed + "-in.mp4")));
    EXPECT_TRUE(fs::exists(folder / (live + "-in.mp4")));
    EXPECT_TRUE(fs::exists(folder / ("." + live + ".lock")));
    // The run ends: its lock goes with it.
    lock.reset();
    EXPECT_FALSE(fs::exists(folder / ("." + live + ".lock")));
}

TEST(UpscaleWorkFiles, AMissingFolderHoldsNothing) {
    EXPECT_TRUE(WorkFiles::left(tavlen::testing::caseFolder("upscale-work-none") / "TavlenUpscale").empty());
    EXPECT_EQ(WorkFiles::defaultFolder().filename(), "TavlenUpscale");
}

}  // namespace
