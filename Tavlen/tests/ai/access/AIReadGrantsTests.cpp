/*
 * Tests what an agreement to read a file leaves behind as a lasting grant. The path rules are
 * checked first through isTooBroad and merging. Then real files and links on disk show that a
 * grant is recorded for the resolved place, so a link cannot widen it. The last test goes through
 * the workspace: a first request returns a question with a code, and repeating it with that code
 * records the grant and lets the read through.
 */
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
    // Depth alone does not decide. A mounted disk counts as broad and a folder on it does not:
    // /media/ann/USB against /media/ann/USB/a, and the same under /run/media. /srv/footage passes
    // with only two levels.
    const std::vector<std::pair<const char*, bool>> cases{
        {"/", true},           {"/home", true},          {"/home/ann", true},          {"/home/ann/Videos", false},
        {"/mnt/disk", true},   {"/mnt/disk/clips", false}, {"/media/ann", true},       {"/media/ann/USB", true},
        {"/media/ann/USB/a", false}, {"/run/media/ann/USB", true}, {"/run/media/ann/USB/a", false},
        {"/Volumes/Film", true}, {"/srv/footage", false}};
    for (const auto& [folder, broad] : cases) EXPECT_EQ(AIReadGrants::isTooBroad(folder, home), broad) << folder;

    // The first list holds the files agreed to, the second the grants already there.
    // Videos/x/b.mp4 is covered by Videos/x, c.mp4 brings in Videos, and that makes the narrower
    // entry needless. a.mp4 stays a single file because its folder is the home.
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
    // The callback receives the full list after a change, so `stored` mirrors what would be saved.
    AIReadGrants grants({}, "/nonexistent-home", [&](const std::vector<std::string>& paths) { stored = paths; });
    grants.grant({root / "granted" / "clip.mp4"});
    EXPECT_EQ(stored, std::vector<std::string>{AIReadGrants::resolved(root / "granted").string()});
    EXPECT_TRUE(grants.allows(root / "granted" / "clip.mp4"));
    EXPECT_FALSE(grants.allows(root / "granted" / "link" / "key.txt"));
    // The path begins with the granted folder, but its ".." leads out to the sibling, so comparing
    // the beginning of the text would not be enough.
    EXPECT_FALSE(grants.allows(root / "granted" / ".." / "secret" / "key.txt"));
    // The entry is forgotten by the spelling it was stored under, which is the resolved one.
    grants.forget(stored.front());
    EXPECT_TRUE(stored.empty());
    fs::remove_all(root);
}

// What one agreement remembers, for files as a read opens them: the folder shown holding the
// file, the file alone where that folder is too broad or where a link leads to one file
// elsewhere, and nothing where a link leads to a folder (the root and the home among them).
TEST(AIReadGrants, AnAgreementRemembersNoMoreThanTheUserWasShown) {
    const fs::path base = fs::temp_directory_path() / ("orvik-grant-table-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left, since creating a link
    // that already exists would throw.
    fs::remove_all(base);
    const fs::path home = base / "home";
    // The .rtfd entries are folders that count as one document, so they are agreed to like a file.
    for (const fs::path& folder : {home / "Store" / "Notes", home / "Store" / "Pack.rtfd", home / "Inbox", home / "Box.rtfd",
                                   home / "Deep"})
        fs::create_directories(folder);
    for (const fs::path& file : {home / "Store" / "Notes" / "secret.txt", home / "Inbox" / "plain.txt", home / "loose.txt"})
        std::ofstream(file) << "text";
    fs::create_symlink(home / "Store" / "Notes" / "secret.txt", home / "Inbox" / "note.txt");
    fs::create_symlink(home / "Inbox" / "plain.txt", home / "Inbox" / "alias.txt");
    fs::create_directory_symlink(home / "Store" / "Pack.rtfd", home / "Inbox" / "pack.rtfd");
    fs::create_directory_symlink("/", home / "Inbox" / "root.rtfd");
    // A link to a folder under a file's name: what it leads to must decide, not the extension.
    fs::create_directory_symlink("/", home / "Inbox" / "clip.mp4");
    fs::create_directory_symlink(home, home / "Inbox" / "home.rtfd");
    fs::create_directory_symlink(home / "Store", home / "Link");
    // Into leads to Store/Notes, so the kernel would take Deep/Into/.. to Store, while the path as
    // written gives Deep. The last row below depends on this difference.
    fs::create_directory_symlink(home / "Store" / "Notes", home / "Deep" / "Into");

    // An empty `remembered` means the agreement must leave no grant at all.
    struct Row {
        const char* what;
        fs::path file;
        std::optional<fs::path> remembered;
    };
    const auto real = [](const fs::path& path) { return AIReadGrants::resolved(path); };
    const std::vector<Row> rows{
        {"a file", home / "Inbox" / "plain.txt", real(home / "Inbox")},
        {"a link to a file beside it", home / "Inbox" / "alias.txt", real(home / "Inbox")},
        {"a link to a file elsewhere", home / "Inbox" / "note.txt", real(home / "Store" / "Notes" / "secret.txt")},
        {"a link to a folder", home / "Inbox" / "pack.rtfd", std::nullopt},
        {"a document linked to /", home / "Inbox" / "root.rtfd", std::nullopt},
        {"a clip linked to /", home / "Inbox" / "clip.mp4", std::nullopt},
        {"a link to the home", home / "Inbox" / "home.rtfd", std::nullopt},
        {"a file directly in the home", home / "loose.txt", real(home / "loose.txt")},
        {"a document folder directly in the home", home / "Box.rtfd", real(home / "Box.rtfd")},
        {"the root itself", "/", std::nullopt},
        {"a top-level folder", "/tmp", std::nullopt},
        {"a file in a folder reached through a link", home / "Link" / "Notes" / "secret.txt", real(home / "Store" / "Notes")},
        // The read opens the path with ".." taken as written, not the kernel's way through the link.
        {"\"..\" after a link", home / "Deep" / "Into" / ".." / "x.txt", real(home / "Deep")},
    };
    for (const Row& row : rows) {
        // Each row starts from an empty list, so no row can be covered by the grant of another.
        const auto list = AIReadGrants::merging({row.file}, {}, home);
        EXPECT_EQ(list, row.remembered ? std::vector<std::string>{row.remembered->string()} : std::vector<std::string>{})
            << row.what;
    }

    // Entries an older build stored too broad are dropped when the list is read.
    std::vector<std::vector<std::string>> stores;
    // Only the Store folder and the single file survive. The root, the home, the top-level /tmp
    // and the relative path are dropped, and the single entry in `stores` shows that the shortened
    // list is written back once.
    AIReadGrants loaded({"/", home.string(), "/tmp", "relative/path", (home / "Store").string(), (home / "loose.txt").string()},
                        home, [&](const std::vector<std::string>& paths) { stores.push_back(paths); });
    const std::vector<std::string> kept{(home / "Store").string(), (home / "loose.txt").string()};
    EXPECT_EQ(loaded.paths(), kept);
    EXPECT_EQ(stores, std::vector<std::vector<std::string>>{kept});
    // Had "/" stayed in the list, it would cover this path.
    EXPECT_FALSE(loaded.allows("/etc/passwd"));
    fs::remove_all(base);
}

// The user agrees to one file that turns out to be a link into another folder: what is
// remembered as the agreement is accepted, whatever the read then meets, and what the next reads
// there ask.
TEST(AIReadGrants, AgreeingToALinkGrantsItsTargetAloneAsTheAgreementIsAccepted) {
    const fs::path home = fs::temp_directory_path() / ("orvik-grant-link-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "Downloads");
    fs::create_directories(home / ".ssh");
    // The link in Downloads leads to this file. Its neighbour known_hosts and the link's neighbour
    // other.mov are there to show that neither folder gets opened.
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
    auto arguments = [](std::optional<std::string> token) {
        mcpkit::JSONValue::Members members;
        if (token) members.emplace_back("confirm_token", *token);
        return AIToolArguments{mcpkit::JSONValue::object(members)};
    };
    // Returns the question to put to the user, or nothing when the read may go ahead; the
    // EXPECT_FALSE checks on it therefore mean "not asked".
    auto ask = [&](const fs::path& file, std::optional<std::string> token = {}) {
        return workspace.requireReadAccess({file}, "read", arguments(token), nullptr);
    };
    // Gives an empty text when there was no question, so that an empty optional is not
    // dereferenced.
    auto tokenOf = [](const std::optional<AIToolResult>& question) {
        return question ? *question->payload.stringMember("confirm_token") : std::string();
    };

    // Agreed, and the read failed: the agreement is remembered all the same.
    const std::string token = tokenOf(ask(home / "Downloads" / "clip.mov"));
    EXPECT_FALSE(ask(home / "Downloads" / "clip.mov", token));
    // The grant is already there before settleGrants runs, and it names the link's target alone,
    // not Downloads or .ssh.
    EXPECT_EQ(stored, std::vector<std::string>{AIReadGrants::resolved(home / ".ssh" / "id_rsa").string()});
    // A failed call does not take the grant back, and neither settling again nor an unknown code
    // adds another: one path remains.
    workspace.settleGrants(arguments(token), false);
    workspace.settleGrants(arguments(token), true);  // settled once
    workspace.settleGrants(arguments(std::string("zzzzzz")), true);
    EXPECT_EQ(grants.paths().size(), 1u);

    struct Next {
        fs::path file;
        bool asks;
    };
    // The link and its target are now read without a question, while the files beside each of them
    // still ask.
    for (const Next& next : std::vector<Next>{{home / "Downloads" / "clip.mov", false},
                                              {home / ".ssh" / "id_rsa", false},
                                              {home / ".ssh" / "known_hosts", true},
                                              {home / "Downloads" / "other.mov", true}})
        EXPECT_EQ(ask(next.file).has_value(), next.asks) << next.file;

    // This link's target lies in the same folder, so agreeing grants all of Trip and b.mov needs
    // no code.
    const std::string alias = tokenOf(ask(home / "Trip" / "alias.mov"));
    EXPECT_FALSE(ask(home / "Trip" / "alias.mov", alias));
    EXPECT_FALSE(ask(home / "Trip" / "b.mov"));
    fs::remove_all(home);
}

}  // namespace
}  // namespace tavlen
