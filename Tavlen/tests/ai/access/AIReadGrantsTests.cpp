#include "Tavlen/ai/access/AIReadGrants.h"

#include "Tavlen/ai/access/AIAccessStore.h"
#include "Tavlen/ai/access/AIConfirmations.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/access/AIWorkspace.h"
#include "model/timeline/SettingsStore.h"

#include <gtest/gtest.h>

#include <fstream>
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
    EXPECT_EQ(stored, std::vector<std::string>{AIReadGrants::resolved(root / "granted").string()});
    EXPECT_TRUE(grants.allows(root / "granted" / "clip.mp4"));
    EXPECT_FALSE(grants.allows(root / "granted" / "link" / "key.txt"));
    EXPECT_FALSE(grants.allows(root / "granted" / ".." / "secret" / "key.txt"));
    grants.forget(stored.front());
    EXPECT_TRUE(stored.empty());
    fs::remove_all(root);
}

// The user agrees to one file that turns out to be a link into another folder: what the next
// reads in the folder shown, in the link's target folder and of the link itself ask.
TEST(AIReadGrants, AgreeingToALinkGrantsItsTargetAloneNeverTheTargetsFolder) {
    const fs::path home = fs::temp_directory_path() / ("orvik-grant-link-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "Downloads");
    fs::create_directories(home / ".ssh");
    std::ofstream(home / ".ssh" / "id_rsa") << "key";
    std::ofstream(home / ".ssh" / "known_hosts") << "hosts";
    std::ofstream(home / "Downloads" / "other.mov") << "movie";
    fs::create_symlink(home / ".ssh" / "id_rsa", home / "Downloads" / "clip.mov");
    // A link to a file in its own folder is an ordinary agreement for that folder.
    fs::create_directories(home / "Trip");
    std::ofstream(home / "Trip" / "a.mov") << "a";
    std::ofstream(home / "Trip" / "b.mov") << "b";
    fs::create_symlink(home / "Trip" / "a.mov", home / "Trip" / "alias.mov");

    InMemorySettingsStore store;
    AIAccessStore access{store};
    std::vector<std::string> stored;
    AIReadGrants grants({}, home, [&](const std::vector<std::string>& paths) { stored = paths; });
    AIConfirmations confirmations;
    AIWorkspace workspace{grants, access, confirmations};
    auto ask = [&](const fs::path& file, std::optional<std::string> token = {}) {
        mcpkit::JSONValue::Members members;
        if (token) members.emplace_back("confirm_token", *token);
        return workspace.requireReadAccess({file}, "read", AIToolArguments{mcpkit::JSONValue::object(members)}, nullptr);
    };

    const auto question = ask(home / "Downloads" / "clip.mov");
    ASSERT_TRUE(question);
    const std::string token = *question->payload.stringMember("confirm_token");
    EXPECT_FALSE(ask(home / "Downloads" / "clip.mov", token));  // agreed: this read goes ahead
    EXPECT_EQ(stored, std::vector<std::string>{AIReadGrants::resolved(home / ".ssh" / "id_rsa").string()});

    struct Next {
        fs::path file;
        bool asks;
    };
    for (const Next& next : std::vector<Next>{{home / "Downloads" / "clip.mov", false},
                                              {home / ".ssh" / "id_rsa", false},
                                              {home / ".ssh" / "known_hosts", true},
                                              {home / "Downloads" / "other.mov", true}})
        EXPECT_EQ(ask(next.file).has_value(), next.asks) << next.file;

    const auto alias = ask(home / "Trip" / "alias.mov");
    ASSERT_TRUE(alias);
    EXPECT_FALSE(ask(home / "Trip" / "alias.mov", *alias->payload.stringMember("confirm_token")));
    EXPECT_FALSE(ask(home / "Trip" / "b.mov"));
    fs::remove_all(home);
}

}  // namespace
}  // namespace tavlen
