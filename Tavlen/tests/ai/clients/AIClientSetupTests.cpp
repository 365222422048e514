// The client setup against a home folder of its own: what each client's files make of its status,
// and connecting Claude Code through a stand-in `claude` command that logs what it was asked,
// so the order of its calls, a failing add and a command that never ends can be seen.
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/ai/clients/AIClientConfigFiles.h"
#include "Tavlen/ai/clients/AIClientSetup.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "model/tests/project/ProjectTestSupport.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using Client = AIClientSetup::Client;
using Status = AIClientSetup::Status;
using testing::readFile;
using testing::ScopedEnv;
using testing::TempFolder;
using testing::writeFile;

// Every test here drives one AIClientSetup whose client files live in a temporary home folder,
// then checks statuses(), message(), busy() and the files left behind. A test either writes the
// client files itself and calls refreshStatuses(), or goes through applyAndWait(), which runs
// apply() and turns events until its callback fires. For Claude Code the work goes to a shell
// script that appends its arguments to claude.log, and claudeCalls() reads that log back. This
// path is what the helper locator reports, so an entry naming it belongs to this copy and an entry
// naming a different path belongs to another copy.
const std::string kHelper = "/opt/orvik/bin/orvik-mcp";

class AIClientSetupTest : public ::testing::Test {
protected:
    // The members below are built before this body runs, so the application exists for SetUp() and
    // the test body but is not ensured while `setup` is being constructed.
    AIClientSetupTest() { testing::ensureApplication(); }

    // Declared first because the three members after it build their strings from it. Destruction
    // runs the other way, so the folder outlives them.
    TempFolder home;
    // Keeps the configuration folder inside the temporary home. A value inherited from the
    // developer's own environment could otherwise lead the lookup of Claude Desktop's file to a
    // real one.
    ScopedEnv config{"XDG_CONFIG_HOME", (home / ".config").string()};
    // No claude on the search path unless a test puts one there.
    ScopedEnv path{"PATH", (home / "path-bin").string() + ":/usr/bin:/bin"};
    // Comes after both environment overrides so that they are already in force when it is
    // constructed.
    AIClientSetup setup{home.path().string()};

    void SetUp() override {
        // A fixed answer makes the expected statuses independent of where the tests are built. One
        // test swaps it for an empty optional.
        setup.setHelperLocator([] { return std::optional<std::string>(kHelper); });
        // Narrows the search for `claude` to one folder that does not exist yet, so a test has no
        // command until it creates `tools` and puts one there.
        setup.setToolFolders({(home / "tools").string()});
    }

    // A stand-in `claude` that logs every call to `log` and answers `mcp add` with `addStatus`.
    fs::path fakeClaude(const fs::path& folder, int addStatus, const std::string& extra = "") {
        const fs::path tool = folder / "claude";
        // The log line comes before `extra`, so a call is recorded even when `extra` never
        // returns. "$*" joins the arguments with spaces, giving one line per call. The exit test
        // compares the first two words exactly: `mcp add` gets addStatus, while `mcp remove` and
        // `mcp add-json` end with 0.
        writeFile(tool, "#!/bin/sh\n"
                        "printf '%s\\n' \"$*\" >> '" + (home / "claude.log").string() + "'\n" + extra +
                            "if [ \"$1 $2\" = \"mcp add\" ]; then exit " + std::to_string(addStatus) + "; fi\nexit 0\n");
        ::chmod(tool.c_str(), 0755);
        return tool;
    }
    // The script appends and nothing empties the log, so this returns all calls since the test
    // began, oldest first. A test that applies twice sees both rounds together.
    std::vector<std::string> claudeCalls() const {
        std::vector<std::string> out;
        std::istringstream in(readFile(home / "claude.log"));
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    // apply() answers through a callback that may come later from the event loop, so the loop has
    // to be turned for it. The callback writes to the local `done`.
    void applyAndWait(Client client, bool connect) {
        bool done = false;
        setup.apply(client, connect, kHelper, [&] { done = true; });
        // If the callback already ran inside apply(), the loop below is skipped. Otherwise it
        // waits up to 30000 ms, far above the 500 ms limit that the test of a never-ending command
        // sets.
        QElapsedTimer clock;
        clock.start();
        while (!done && clock.elapsed() < 30000) tavlen::testing::turnEvents(20);
        // A failed ASSERT returns from this helper alone, so the calling test still runs its
        // remaining checks.
        ASSERT_TRUE(done);
    }
};

// The table walks from no files to a complete connection. An entry with this copy's helper is
// enough for Claude Desktop, while Claude Code and Codex report connectedAsking until their
// approval is found too. In the last case a single byte that is invalid UTF-8, inside a TOML
// comment, makes Codex notConnected although the entry itself is there.
TEST_F(AIClientSetupTest, StatusFollowsEachClientsFiles) {
    const std::string desktop = (home / ".config/Claude/claude_desktop_config.json").string();
    // Claude Code spreads its state over two files: the server entry sits in this one and the
    // approval in settings.json. Codex keeps both in config.toml.
    const std::string registry = (home / ".claude.json").string();
    const std::string settings = (home / ".claude/settings.json").string();
    const std::string codex = (home / ".codex/config.toml").string();
    // The expected statuses stand in the order Claude Desktop, Claude Code, Codex. A client with
    // no file in a case is expected as notInstalled.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        Status desktop, code, codexStatus;
    } cases[] = {
        {"nothing installed", {}, Status::notInstalled, Status::notInstalled, Status::notInstalled},
        {"configuration folders without the server",
         {{desktop, "{}"}, {registry, "{}"}, {codex, "model = \"o3\"\n"}},
         Status::notConnected, Status::notConnected, Status::notConnected},
        {"this build's helper; Claude Code and Codex without their approval",
         {{desktop, R"({"mcpServers": {"orvik": {"command": "/opt/orvik/bin/orvik-mcp"}}})"},
          {registry, R"({"mcpServers": {"orvik": {"command": "/opt/orvik/bin/orvik-mcp"}}})"},
          {codex, "[mcp_servers.orvik]\ncommand = \"/opt/orvik/bin/orvik-mcp\"\n"}},
         Status::connected, Status::connectedAsking, Status::connectedAsking},
        {"with their approvals, the TOML line written without spaces",
         {{registry, R"({"mcpServers": {"orvik": {"command": "/opt/orvik/bin/orvik-mcp"}}})"},
          {settings, R"({"permissions": {"allow": ["mcp__orvik"]}})"},
          {codex, "[mcp_servers.orvik]\ncommand = \"/opt/orvik/bin/orvik-mcp\"\ndefault_tools_approval_mode=\"approve\"\n"}},
         Status::notInstalled, Status::connected, Status::connected},
        {"the TOML line with extra spaces",
         {{codex, "[mcp_servers.orvik]\ncommand = \"/opt/orvik/bin/orvik-mcp\"\ndefault_tools_approval_mode   =  \"approve\"\n"}},
         Status::notInstalled, Status::notInstalled, Status::connected},
        {"another copy's helper",
         {{desktop, R"({"mcpServers": {"orvik": {"command": "/elsewhere/orvik-mcp"}}})"},
          {registry, R"({"mcpServers": {"orvik": {"command": "/elsewhere/orvik-mcp"}}})"},
          {codex, "[mcp_servers.orvik]\ncommand = \"/elsewhere/orvik-mcp\"\n"}},
         Status::connectedElsewhere, Status::connectedElsewhere, Status::connectedElsewhere},
        {"a config.toml that is not UTF-8",
         {{codex, "[mcp_servers.orvik]\ncommand = \"/opt/orvik/bin/orvik-mcp\"\n# caf\xe9\n"}},
         Status::notInstalled, Status::notInstalled, Status::notConnected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one home folder, so what the previous case wrote has to go first, or a
        // client left out of `files` would still look installed. remove_all accepts paths that do
        // not exist, as in the first case.
        for (const char* place : {".config", ".claude", ".claude.json", ".codex"}) fs::remove_all(home / place);
        for (const auto& [file, bytes] : c.files) writeFile(file, bytes);
        // The files changed without the setup object taking part, so it has to read them again
        // before its statuses are compared.
        setup.refreshStatuses();
        EXPECT_EQ(setup.statuses().at(Client::claudeDesktop), c.desktop);
        EXPECT_EQ(setup.statuses().at(Client::claudeCode), c.code);
        EXPECT_EQ(setup.statuses().at(Client::codex), c.codexStatus);
    }
}

// With no helper path there is nothing of its own to compare an entry with, so even the path that
// counts as this copy's in the other tests becomes connectedElsewhere.
TEST_F(AIClientSetupTest, WithoutAHelperEveryConfiguredClientIsElsewhereAndConnectDoesNothing) {
    setup.setHelperLocator([] { return std::optional<std::string>(); });
    writeFile(home / ".codex/config.toml", "[mcp_servers.orvik]\ncommand = \"/opt/orvik/bin/orvik-mcp\"\n");
    setup.refreshStatuses();
    EXPECT_EQ(setup.statuses().at(Client::codex), Status::connectedElsewhere);
    bool done = false;
    setup.connect(Client::codex, [&] { done = true; });
    // No events were turned since connect(), so the callback must have run before it returned. A
    // caller waiting for it is released even though nothing was done.
    EXPECT_TRUE(done);
    EXPECT_FALSE(setup.message().has_value());
    // The prompt ends in a command that contains the helper's path, so without a helper there is
    // no prompt to give.
    EXPECT_EQ(setup.prompt(Client::claudeCode), std::nullopt);
}

TEST_F(AIClientSetupTest, ConnectingAndDisconnectingCodexAndClaudeDesktopWritesTheirFiles) {
    // Only the folders are made, not the files, so connecting has to create both configuration
    // files.
    fs::create_directories(home / ".config/Claude");
    fs::create_directories(home / ".codex");
    applyAndWait(Client::codex, true);
    EXPECT_EQ(*setup.message(), "Connected. Restart Codex so it picks up Orvik. It will use Orvik's tools without asking; "
                                "Orvik itself asks before moving files to the Trash.");
    // Plain connected, not connectedAsking, shows that connecting wrote the approval along with
    // the server entry.
    EXPECT_EQ(setup.statuses().at(Client::codex), Status::connected);
    applyAndWait(Client::claudeDesktop, true);
    EXPECT_TRUE(setup.message()->starts_with("Connected. Restart Claude Desktop so it picks up Orvik."));
    EXPECT_EQ(setup.statuses().at(Client::claudeDesktop), Status::connected);
    applyAndWait(Client::codex, false);
    EXPECT_EQ(*setup.message(), "Disconnected. Restart Codex to finish.");
    // The configuration folder stays after disconnecting, so the client counts as installed but
    // not connected.
    EXPECT_EQ(setup.statuses().at(Client::codex), Status::notConnected);
    EXPECT_FALSE(setup.busy().has_value());

    // TOML forbids defining a key twice, so this file cannot be parsed. The message carries
    // further detail in the middle, which is why its start and its end are checked separately.
    writeFile(home / ".codex/config.toml", "a = 1\na = 2\n");
    applyAndWait(Client::codex, true);
    EXPECT_TRUE(setup.message()->starts_with("Could not update Codex: The configuration file is not valid TOML"));
    EXPECT_TRUE(setup.message()->ends_with("so Orvik left it alone."));
}

TEST_F(AIClientSetupTest, ClaudeCodeWithoutItsCommandOffersThePrompt) {
    // An empty registry makes Claude Code count as installed without the server, the state in
    // which a user would want to connect.
    writeFile(home / ".claude.json", "{}");
    setup.refreshStatuses();
    EXPECT_EQ(setup.statuses().at(Client::claudeCode), Status::notConnected);
    EXPECT_FALSE(setup.canConnectDirectly(Client::claudeCode));
    const auto prompt = setup.prompt(Client::claudeCode);
    ASSERT_TRUE(prompt);
    // The helper's path is quoted so that a shell keeps it as one argument even if it contains
    // spaces.
    EXPECT_TRUE(prompt->ends_with("\n\nclaude mcp add --scope user orvik -- \"" + kHelper + "\"")) << *prompt;
    // Connecting anyway still calls back and ends with a message pointing to the prompt, and no
    // approval is written for a server that was not registered.
    applyAndWait(Client::claudeCode, true);
    EXPECT_EQ(*setup.message(),
              "Claude Code's command-line tool was not found. Copy the prompt and paste it into Claude Code instead.");
    EXPECT_FALSE(fs::exists(home / ".claude/settings.json"));
}

TEST_F(AIClientSetupTest, TheCommandIsFoundInTheUsualFoldersOnlyInTheirOrder) {
    fs::create_directories(home / "tools");
    fs::create_directories(home / "path-bin");
    // path-bin is the first entry of PATH, so any search of PATH would find this script.
    fakeClaude(home / "path-bin", 0);
    EXPECT_EQ(setup.claudeExecutable(), std::nullopt) << "the search path is not looked at";
    const fs::path inFolder = fakeClaude(home / "tools", 0);
    EXPECT_EQ(setup.claudeExecutable(), inFolder.string());
    // The home folder holds no Claude Code files in this test, so finding the command is enough to
    // count as installed.
    EXPECT_TRUE(setup.isInstalled(Client::claudeCode));
    ::chmod(inFolder.c_str(), 0644);
    EXPECT_EQ(setup.claudeExecutable(), std::nullopt) << "only an executable counts";

    // The folders of the home folder, each found before the ones after it.
    const struct {
        const char* name;
        std::vector<const char*> present;
        const char* found;
    } cases[] = {
        {"bun alone", {".bun/bin"}, ".bun/bin"},
        {"npm before bun", {".bun/bin", ".npm-global/bin"}, ".npm-global/bin"},
        {"Claude's own folder before npm", {".npm-global/bin", ".claude/local"}, ".claude/local"},
        {"the native installer's first", {".claude/local", ".local/bin", ".bun/bin"}, ".local/bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder own;
        // This object never gets setToolFolders(), so it searches its default folders under a home
        // of its own. Together the cases give the order .local/bin, .claude/local,
        // .npm-global/bin, .bun/bin.
        AIClientSetup usual{own.path().string()};
        for (const char* folder : c.present) {
            fs::create_directories(own / folder);
            fakeClaude(own / folder, 0);
        }
        EXPECT_EQ(usual.claudeExecutable(), (own / c.found / "claude").string());
    }
}

TEST_F(AIClientSetupTest, ConnectingClaudeCodeAddsBeforeItRemovesAndSetsTheApproval) {
    fs::create_directories(home / "tools");
    fakeClaude(home / "tools", 0);
    // An existing rule and an unrelated key are there to show that the approval is merged in and
    // the rest of the file survives.
    writeFile(home / ".claude/settings.json", R"j({"permissions": {"allow": ["Bash(ls:*)"]}, "model": "opus"})j");
    applyAndWait(Client::claudeCode, true);
    // One call in total: when the first add succeeds, no remove is needed.
    EXPECT_EQ(claudeCalls(), (std::vector<std::string>{"mcp add --scope user orvik -- " + kHelper}));
    // Comparing parsed JSON ignores spacing and key order, but the array order counts: the new
    // rule goes after the user's.
    EXPECT_EQ(nlohmann::json::parse(readFile(home / ".claude/settings.json")),
              nlohmann::json::parse(R"j({"permissions": {"allow": ["Bash(ls:*)", "mcp__orvik"]}, "model": "opus"})j"));
    EXPECT_TRUE(setup.message()->starts_with("Connected. Restart Claude Code so it picks up Orvik."));

    // Already approved: the settings file is not written again.
    const auto written = fs::last_write_time(home / ".claude/settings.json");
    // With any earlier backup gone, a backup found afterwards would prove a second write, even if
    // the file's timestamp were too coarse to show it.
    fs::remove(home / ".claude/settings.json.orvik-backup");
    applyAndWait(Client::claudeCode, true);
    EXPECT_EQ(fs::last_write_time(home / ".claude/settings.json"), written);
    EXPECT_FALSE(fs::exists(home / ".claude/settings.json.orvik-backup"));

    applyAndWait(Client::claudeCode, false);
    EXPECT_EQ(claudeCalls().back(), "mcp remove --scope user orvik");
    // Disconnecting takes out its own rule and keeps the user's rule and the model.
    EXPECT_EQ(nlohmann::json::parse(readFile(home / ".claude/settings.json")),
              nlohmann::json::parse(R"j({"permissions": {"allow": ["Bash(ls:*)"]}, "model": "opus"})j"));
    EXPECT_EQ(*setup.message(), "Disconnected. Restart Claude Code to finish.");
}

TEST_F(AIClientSetupTest, AFailedAddPutsTheEarlierRegistrationBack) {
    fs::create_directories(home / "tools");
    // Both tries of `mcp add` exit with 2, while the remove and the final add-json succeed.
    fakeClaude(home / "tools", 2);
    writeFile(home / ".claude.json", R"({"mcpServers": {"orvik": {"type": "stdio", "command": "/old/orvik-mcp", "args": []}}})");
    applyAndWait(Client::claudeCode, true);
    const std::vector<std::string> calls = claudeCalls();
    // An ASSERT, because the checks below index four entries. The order matters: add is tried with
    // the old entry in place, then the entry is removed and add tried again, and after the second
    // failure the old entry is put back.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], "mcp add --scope user orvik -- " + kHelper);
    EXPECT_EQ(calls[1], "mcp remove --scope user orvik");
    EXPECT_EQ(calls[2], "mcp add --scope user orvik -- " + kHelper);
    EXPECT_TRUE(calls[3].starts_with("mcp add-json --scope user orvik {")) << calls[3];
    // The JSON is the last argument, so everything from the first brace on is the restored entry,
    // compared by content and not by spelling.
    EXPECT_EQ(nlohmann::json::parse(calls[3].substr(calls[3].find('{'))),
              nlohmann::json::parse(R"({"type": "stdio", "command": "/old/orvik-mcp", "args": []})"));
    EXPECT_EQ(*setup.message(), "Could not update Claude Code: claude mcp add exited with 2.");
    EXPECT_FALSE(fs::exists(home / ".claude/settings.json")) << "the approval is left as it was";
    EXPECT_FALSE(setup.busy().has_value());
}

TEST_F(AIClientSetupTest, AClaudeCommandThatNeverEndsIsStoppedAtTheTimeLimit) {
    fs::create_directories(home / "tools");
    // `exec` replaces the shell with sleep, so the process being stopped is the sleeping one
    // itself and not a shell with a child left behind.
    fakeClaude(home / "tools", 0, "exec sleep 60\n");
    setup.setClaudeTimeLimit(std::chrono::milliseconds(500));
    applyAndWait(Client::claudeCode, true);
    // The limit is reported in whole seconds, so 500 ms reads as 1 s.
    EXPECT_EQ(*setup.message(), "Could not update Claude Code: claude mcp add did not finish within 1 s, so Orvik stopped it.");
    EXPECT_FALSE(fs::exists(home / ".claude/settings.json"));
}

// These words are plain strings, so renaming an enum value must not change them. connectedAsking
// becomes the word that says an approval is still needed.
TEST_F(AIClientSetupTest, StatusWordsForTheSettingsTools) {
    const std::pair<Status, const char*> words[] = {{Status::notInstalled, "not_installed"},
                                                    {Status::notConnected, "not_connected"},
                                                    {Status::connected, "connected"},
                                                    {Status::connectedAsking, "connected_needs_approval"},
                                                    {Status::connectedElsewhere, "connected_to_another_copy"}};
    for (const auto& [status, word] : words) EXPECT_EQ(AIClientSetup::statusWord(status), word);
}

}  // namespace
}  // namespace tavlen
