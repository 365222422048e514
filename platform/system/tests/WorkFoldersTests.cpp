/*
 * Checks that work folders and the files in them are open to their user alone, and that the sweep
 * for leftovers removes nothing but real folders with the right names. Each test works below a
 * random base folder of its own. The sweep has two steps, listing and then removing, and the
 * second test changes the disk between them to show that removal does not rely on the list alone.
 */
#include "platform/system/Uuid.h"
#include "platform/system/WorkFolders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <set>

namespace fs = std::filesystem;
using namespace platform;

namespace {

class WorkFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        base = fs::temp_directory_path() / ("orvik-work-" + Uuid::random().toString());
        fs::create_directories(base);
    }
    void TearDown() override {
        // Access is given back first, since a folder without it could not be emptied. The error
        // codes keep a failed clean-up from throwing out of TearDown.
        std::error_code ec;
        fs::permissions(base, fs::perms::owner_all, ec);
        fs::remove_all(base, ec);
    }
    // lstat describes a link itself rather than its target. The mask keeps the permission bits
    // with setuid, setgid and sticky; a path that cannot be examined gives 0, which matches none
    // of the expected modes.
    static mode_t modeOf(const fs::path& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }
    fs::path base;
};

}  // namespace

TEST_F(WorkFoldersTest, FoldersAndFilesAreTheUsersAlone) {
    const fs::path root = base / "cache" / "work";
    // Neither cache nor work exists yet, so the call has to create the root as well as the folder.
    const fs::path folder = WorkFolders::makePrivate(root, "Tavlen-1", "Could not create the work folder");
    EXPECT_EQ(folder, root / "Tavlen-1");
    EXPECT_EQ(modeOf(root), 0700u);
    EXPECT_EQ(modeOf(folder), 0700u);
    // A root left open to others is closed again; a folder that exists is a failure, not a share.
    fs::permissions(root, fs::perms(0755));
    EXPECT_NO_THROW(WorkFolders::makePrivate(root, "Tavlen-2", "x"));
    EXPECT_EQ(modeOf(root), 0700u);
    EXPECT_THROW(WorkFolders::makePrivate(root, "Tavlen-1", "x"), fs::filesystem_error);
    // A root that is a file is refused and keeps its mode.
    std::ofstream(base / "file") << "x";
    fs::permissions(base / "file", fs::perms(0644));
    EXPECT_THROW(WorkFolders::makePrivate(base / "file", "Tavlen-3", "x"), fs::filesystem_error);
    EXPECT_EQ(modeOf(base / "file"), 0644u);

    WorkFolders::writePrivateFile(folder / "subtitle.ass", "words");
    EXPECT_EQ(modeOf(folder / "subtitle.ass"), 0600u);
    std::ifstream in(folder / "subtitle.ass");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "words");
    // Never through an existing name or a planted link.
    EXPECT_THROW(WorkFolders::writePrivateFile(folder / "subtitle.ass", "again"), fs::filesystem_error);
    // The link's target does not exist: a plain creating open would follow the link and make the
    // file there, which the last check would notice.
    fs::create_symlink(base / "elsewhere.txt", folder / "soft.srt");
    EXPECT_THROW(WorkFolders::writePrivateFile(folder / "soft.srt", "words"), fs::filesystem_error);
    EXPECT_FALSE(fs::exists(base / "elsewhere.txt"));
}

TEST_F(WorkFoldersTest, TheSweepTakesOnlyRealFoldersOfItsOwnNames) {
    const fs::path root = base / "root";
    const fs::path elsewhere = base / "elsewhere";
    fs::create_directories(root);
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / "keep.txt") << "kept";
    const std::string id = Uuid::random().toString();
    std::string lower = id;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Kept as a set, because the order in which a directory lists its entries is not fixed.
    const std::set<fs::path> swept = {root / ("Tavlen-" + Uuid::random().toString()),
                                      root / ("Tavlen-Edit-" + Uuid::random().toString())};
    for (const fs::path& f : swept) fs::create_directories(f / "fonts");
    // A link inside a swept folder is removed, never followed.
    fs::create_directory_symlink(elsewhere, *swept.begin() / "fonts" / "linked");
    // Near misses, one per rule: a lower-case UUID, text that is no UUID, no prefix, a foreign
    // prefix, and one character too many after a valid UUID.
    const std::vector<fs::path> kept = {root / ("Tavlen-" + lower), root / "Tavlen-not-a-uuid", root / "Holiday",
                                        root / ("Other-" + id), root / ("Tavlen-" + id + "x")};
    for (const fs::path& f : kept) fs::create_directories(f);
    // This file and the link below carry fully valid names, so only their type can keep them out
    // of the sweep.
    const fs::path file = root / ("Tavlen-" + Uuid::random().toString());
    std::ofstream(file) << "a file";
    const fs::path link = root / ("Tavlen-" + Uuid::random().toString());
    fs::create_directory_symlink(elsewhere, link);

    const auto listed = WorkFolders::left(root, {"Tavlen-Edit-", "Tavlen-"});
    EXPECT_EQ(std::set<fs::path>(listed.begin(), listed.end()), swept);
    // A root that does not exist yields an empty list, not an exception.
    EXPECT_TRUE(WorkFolders::left(base / "missing", {"Tavlen-"}).empty());

    WorkFolders::removeLeft(listed, root, {"Tavlen-Edit-", "Tavlen-"});
    for (const fs::path& f : swept) EXPECT_FALSE(fs::exists(f)) << f;
    for (const fs::path& f : kept) EXPECT_TRUE(fs::is_directory(f)) << f;
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(elsewhere / "keep.txt"));

    // A listed folder replaced by a link before the removal is left alone, and so is what the
    // link leads to.
    const fs::path replaced = root / ("Tavlen-" + Uuid::random().toString());
    fs::create_directories(replaced);
    const auto again = WorkFolders::left(root, {"Tavlen-"});
    // The folder is empty, so a plain remove clears the name for the link. The list was taken
    // before the swap and is out of date on purpose.
    fs::remove(replaced);
    fs::create_directory_symlink(elsewhere, replaced);
    WorkFolders::removeLeft(again, root, {"Tavlen-"});
    EXPECT_TRUE(fs::is_symlink(replaced));
    EXPECT_TRUE(fs::exists(elsewhere / "keep.txt"));
}
