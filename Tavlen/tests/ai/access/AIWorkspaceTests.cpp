#include "Tavlen/ai/access/AIAccessStore.h"
#include "Tavlen/ai/access/AIConfirmations.h"
#include "Tavlen/ai/access/AIReadGrants.h"
#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "model/timeline/SettingsStore.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

namespace fs = std::filesystem;

namespace tavlen {
namespace {

// A project saved in the "Projects" folder of any interface language, not only the one in
// force, puts its output beside the product folder.
TEST(AIWorkspace, ProjectsFolderOfEveryLanguageIsRecognised) {
    InMemorySettingsStore store;
    AIAccessStore access(store);
    AIReadGrants grants({}, "/home/u", [](const std::vector<std::string>&) {});
    AIConfirmations confirmations;
    int lookups = 0;
    AIWorkspace workspace(grants, access, confirmations, [&](std::string_view english) {
        ++lookups;
        return std::vector<std::string>{std::string(english), "Proyectos", "\u9879\u76ee"};
    });
    const std::set<std::string>& names = workspace.projectsFolderNames();
    EXPECT_TRUE(names.contains("Projects"));
    EXPECT_TRUE(names.contains("Proyectos"));
    workspace.projectsFolderNames();
    EXPECT_EQ(lookups, 1);

    struct Case {
        const char* document;
        const char* base;
    };
    for (const Case& c : {Case{"/b/Orvik/Proyectos/x.orvik", "/b"}, Case{"/b/Tavlen/\u9879\u76ee/x.orvik", "/b"},
                          Case{"/b/Orvik/Projects/x.orvik", "/b"}, Case{"/b/Other/Proyectos/x.orvik", "/b/Other/Proyectos"},
                          Case{"/b/Orvik/Drafts/x.orvik", "/b/Orvik/Drafts"}})
        EXPECT_EQ(AIWorkspace::productFolderBase(c.document, names), fs::path(c.base)) << c.document;
}

// A project's own folder is readable without asking, but never so broad a folder as the home:
// a project saved in ~/Orvik/Projects opens its product folder, not the whole home.
TEST(AIWorkspace, AProjectsFolderObeysTheTooBroadRule) {
    const std::set<std::string> names{"Projects"};
    struct Row {
        const char* document;
        std::optional<fs::path> readable;
    };
    for (const Row& row : std::vector<Row>{
             {"/home/ann/Orvik/Projects/x.orvik", fs::path("/home/ann/Orvik")},
             {"/home/ann/Tavlen/Projects/x.orvik", fs::path("/home/ann/Tavlen")},
             {"/home/ann/Film/x.orvik", fs::path("/home/ann/Film")},
             {"/home/ann/Film/Orvik/Projects/x.orvik", fs::path("/home/ann/Film")},
             {"/home/ann/x.orvik", std::nullopt},
             {"/srv/x.orvik", std::nullopt},
             {"/srv/Orvik/Projects/x.orvik", fs::path("/srv/Orvik")},
             {"/Orvik/Projects/x.orvik", std::nullopt},
             {"/media/ann/USB/Orvik/Projects/x.orvik", fs::path("/media/ann/USB/Orvik")},
         })
        EXPECT_EQ(AIWorkspace::projectFolderOf(row.document, names, "/home/ann"), row.readable) << row.document;
}

// Every folder an AI session opened is readable for every session, whichever opened it: also
// one holding a folder opened before (open_folder "..").
TEST(AIWorkspace, AnOpenedFolderServesEverySession) {
    const fs::path root = fs::temp_directory_path() / ("orvik-widen-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Film" / "Day1");
    fs::create_directories(root / "Other");
    InMemorySettingsStore store;
    AIAccessStore access(store);
    AIReadGrants grants({}, "/home/nobody", [](const std::vector<std::string>&) {});
    AIConfirmations confirmations;
    AIWorkspace workspace(grants, access, confirmations);
    const auto session = [](const char* id) { return std::optional(AICallContext{std::string(id), "AI", {}, {}}); };
    const auto a = session("A"), b = session("B");
    auto readable = [&](const fs::path& file, const std::optional<AICallContext>& context) {
        return workspace.isReadableWithoutAsking(file, nullptr, context);
    };

    workspace.open(root / "Film" / "Day1", a);
    workspace.open(root / "Film" / "Day1" / "..", a);
    workspace.open(root / "Other", b);
    const std::vector<fs::path> all{root / "Film" / "Day1", root / "Film", root / "Other"};
    EXPECT_EQ(workspace.folders(a), all);
    EXPECT_EQ(workspace.folders(b), all);
    EXPECT_EQ(workspace.folders(std::nullopt), all);
    for (const auto& context : {a, b, session("C"), std::optional<AICallContext>()}) {
        EXPECT_TRUE(readable(root / "Film" / "notes.txt", context));
        EXPECT_TRUE(readable(root / "Other" / "x.mov", context));
    }
    EXPECT_FALSE(readable(root / "elsewhere.mov", a));
    fs::remove_all(root);
}

// A project keeps the folder of the session that took it up until it closes, and no longer.
TEST(AIWorkspace, AClosedProjectTakesItsFolderAlong) {
    const fs::path root = fs::temp_directory_path() / ("orvik-kept-" + std::to_string(::getpid()));
    fs::create_directories(root);
    InMemorySettingsStore store;
    AIAccessStore access(store);
    AIReadGrants grants({}, "/home/nobody", [](const std::vector<std::string>&) {});
    AIConfirmations confirmations;
    AIWorkspace workspace(grants, access, confirmations);
    workspace.open(root, AICallContext{std::string("A"), "AI", {}, {}});
    workspace.adoptSessionFolder("p1", "A");
    const AICallContext other{std::string("B"), "AI", std::string("p1"), {}};
    EXPECT_EQ(workspace.openedFolder(other), root);
    workspace.forgetProject("p1");
    EXPECT_EQ(workspace.openedFolder(other), std::nullopt);
    fs::remove_all(root);
}

// A tool that reads a file outside and writes beside it asks once: the agreement holds for the
// rest of its call and is remembered as it is accepted.
TEST(AIWorkspace, OneAgreementServesTheRestOfItsCall) {
    const fs::path root = fs::temp_directory_path() / ("orvik-agreed-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Outside");
    fs::create_directories(root / "Opened");
    InMemorySettingsStore store;
    AIAccessStore access(store);
    AIReadGrants grants({}, "/home/nobody", [](const std::vector<std::string>&) {});
    AIConfirmations confirmations;
    AIWorkspace workspace(grants, access, confirmations);
    const std::optional<AICallContext> context = AICallContext{std::string("A"), "AI", {}, {}};
    workspace.open(root / "Opened", context);
    const AIToolArguments plain{mcpkit::JSONValue::object({})};
    const auto asked = workspace.requireReadAccess({root / "Outside" / "a.mov"}, "read", plain, nullptr, context);
    ASSERT_TRUE(asked);
    const AIToolArguments agreed{
        mcpkit::JSONValue::object({{"confirm_token", *asked->payload.stringMember("confirm_token")}})};
    EXPECT_FALSE(workspace.requireReadAccess({root / "Outside" / "a.mov"}, "read", agreed, nullptr, context));
    EXPECT_FALSE(workspace.requireReadAccess({root / "Outside" / "a.mov"}, "read", agreed, nullptr, context));
    EXPECT_FALSE(workspace.requireWriteAccess(root / "Outside" / "a small.mp4", agreed, nullptr, context));
    // The folder is remembered: another call meanwhile does not ask there; a place the
    // agreement does not cover still asks.
    EXPECT_EQ(grants.paths(), std::vector<std::string>{AIReadGrants::resolved(root / "Outside").string()});
    EXPECT_FALSE(workspace.requireWriteAccess(root / "Outside" / "b.mp4", plain, nullptr, context));
    EXPECT_TRUE(workspace.requireWriteAccess(root / "c.mp4", agreed, nullptr, context));
    workspace.settleGrants(agreed, false);
    EXPECT_EQ(grants.paths(), std::vector<std::string>{AIReadGrants::resolved(root / "Outside").string()});
    fs::remove_all(root);
}

// The folders the AI opened or owns are exactly where it writes without a question; a recovery
// record's voice-over folder is held against the same list.
TEST(AIWorkspace, TheOwnedFoldersAreWhereWritesNeedNoQuestion) {
    const fs::path root = fs::temp_directory_path() / ("orvik-owned-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Opened");
    InMemorySettingsStore store;
    AIAccessStore access(store);
    AIReadGrants grants({}, "/home/nobody", [](const std::vector<std::string>&) {});
    AIConfirmations confirmations;
    AIWorkspace workspace(grants, access, confirmations);
    const std::optional<AICallContext> context = AICallContext{std::string("A"), "AI", {}, {}};
    workspace.open(root / "Opened", context);
    const std::vector<fs::path> owned = workspace.ownedFolders(nullptr, context);
    const auto holds = [&owned](const fs::path& folder) { return std::find(owned.begin(), owned.end(), folder) != owned.end(); };
    EXPECT_TRUE(holds(root / "Opened"));
    EXPECT_TRUE(holds(root / "Opened" / "Orvik")) << "the product folder, where the voice-overs go";
    const AIToolArguments plain{mcpkit::JSONValue::object({})};
    for (const fs::path& folder : owned)
        EXPECT_FALSE(workspace.requireWriteAccess(folder / "Voiceovers" / "Line 1.m4a", plain, nullptr, context)) << folder;
    EXPECT_TRUE(workspace.requireWriteAccess(root / "Elsewhere" / "Line 1.m4a", plain, nullptr, context));
    EXPECT_FALSE(holds(root));
    fs::remove_all(root);
}

TEST(AIWorkspace, SystemFoldersAreTheSystemsOwn) {
    for (const char* path : {"/proc", "/proc/self", "/sys/kernel", "/dev/shm", "/run", "/run/user/0", "/etc/ssl", "/boot"})
        EXPECT_TRUE(AIWorkspace::systemFolderHolding(path)) << path;
    for (const char* path : {"/procs", "/run/media/ann/USB", "/run/media", "/home/ann/etc", "/var/log", "/", "/tmp"})
        EXPECT_FALSE(AIWorkspace::systemFolderHolding(path)) << path;
    EXPECT_EQ(AIWorkspace::systemFolderHolding("/etc/ssl/certs")->folder, "/etc");
}

}  // namespace
}  // namespace tavlen
