/*
 * Checks which folders a read grant may cover and how paths are compared with it. The first test
 * works on path texts and a made-up home; the second builds a real link on disk, because only
 * resolving it shows where it leads.
 */
#include "Tavlen/ai/AIReadGrants.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace fs = std::filesystem;

namespace tavlen {
namespace {

TEST(AIReadGrants, BroadFoldersAreNeverGrantedWhole) {
    const fs::path home = "/home/ann";
    const std::vector<std::pair<const char*, bool>> cases{
        {"/", true},           {"/home", true},          {"/home/ann", true},          {"/home/ann/Videos", false},
        {"/mnt/disk", true},   {"/mnt/disk/clips", false}, {"/media/ann", true},       {"/media/ann/USB", true},
        {"/media/ann/USB/a", false}, {"/run/media/ann/USB", true}, {"/run/media/ann/USB/a", false},
        {"/Volumes/Film", true}, {"/srv/footage", false}};
    for (const auto& [folder, broad] : cases) EXPECT_EQ(AIReadGrants::isTooBroad(folder, home), broad) << folder;

    // The file a.mp4 lies directly in the home, which is too broad, so it is kept alone. The other
    // two files stand for their folders, and Videos then absorbs Videos/x, old entry included.
    const auto list = AIReadGrants::merging({"/home/ann/a.mp4", "/home/ann/Videos/x/b.mp4", "/home/ann/Videos/c.mp4"},
                                            {"/home/ann/Videos/x"}, home);
    EXPECT_EQ(list, (std::vector<std::string>{"/home/ann/Videos", "/home/ann/a.mp4"}));
}

TEST(AIReadGrants, ALinkInsideAGrantedFolderDoesNotReadOutsideIt) {
    const fs::path root = fs::temp_directory_path() / ("orvik-grants-" + std::to_string(::getpid()));
    fs::create_directories(root / "granted");
    fs::create_directories(root / "secret");
    fs::create_directory_symlink(root / "secret", root / "granted" / "link");
    std::vector<std::string> stored;
    AIReadGrants grants({}, "/nonexistent-home", [&](const std::vector<std::string>& paths) { stored = paths; });
    grants.grant({root / "granted" / "clip.mp4"});
    // Grants are stored resolved, so the expected path is resolved too: the temp folder may itself
    // be reached through a link.
    EXPECT_EQ(stored, std::vector<std::string>{AIReadGrants::resolved(root / "granted").string()});
    EXPECT_TRUE(grants.allows(root / "granted" / "clip.mp4"));
    EXPECT_FALSE(grants.allows(root / "granted" / "link" / "key.txt"));
    EXPECT_FALSE(grants.allows(root / "granted" / ".." / "secret" / "key.txt"));
    grants.revoke(stored.front());
    EXPECT_TRUE(stored.empty());
    fs::remove_all(root);
}

}  // namespace
}  // namespace tavlen
