// The real AI clients read back what Connect and Disconnect wrote: Claude Code's and Codex's own
// command lines (installed for the tests by scripts/install-deps), Python's tomllib and jq, with
// HOME in a folder of the test. Another server already in each file must survive both steps.
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/ai/clients/AIClientSetup.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using Client = AIClientSetup::Client;
using Status = AIClientSetup::Status;
using testing::readFile;
using testing::ScopedEnv;
using testing::TempFolder;
using testing::writeFile;

// The folder in which npm places the commands of installed packages, found from the source tree,
// so it does not depend on where the tests are started.
fs::path clientBin() { return fs::path(ORVIK_SOURCE_DIR) / "Tavlen/tests/ai/clients/node_modules/.bin"; }

// The overload with an error code makes an unreadable folder count as not installed instead of
// throwing.
bool clientInstalled(const char* name) {
    std::error_code ec;
    return fs::exists(clientBin() / name, ec);
}

// Standard output of a shell command line, which ends within two minutes.
std::string output(const std::string& commandLine) {
    std::string out;
    // The shell applies timeout to the first command of the line only, so a compound command has
    // to be wrapped in one sh -c, as inHome does. Errors are discarded and the exit status is not
    // passed on: a command that fails or runs out of time gives whatever it printed until then,
    // perhaps nothing.
    FILE* pipe = ::popen(("timeout 120 " + commandLine + " 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// The order of the members matters. The folder comes first because the variables are built from
// it, and the variables come before the setup object so that it is constructed with HOME already
// pointing into the test folder. Commands started later inherit the same environment.
class AIClientJudges : public ::testing::Test {
protected:
    AIClientJudges() { testing::ensureApplication(); }

    TempFolder home;
    ScopedEnv homeEnv{"HOME", home.path().string()};
    ScopedEnv config{"XDG_CONFIG_HOME", (home / ".config").string()};
    // The installed clients come first, so they win over other copies on the machine. The fallback
    // is needed because a std::string cannot be built from the null pointer getenv returns for an
    // unset variable.
    ScopedEnv path{"PATH", clientBin().string() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
    // The clients run offline: no updates, no reports.
    ScopedEnv noUpdates{"DISABLE_AUTOUPDATER", "1"};
    ScopedEnv noTraffic{"CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1"};
    AIClientSetup setup{home.path().string()};
    std::string helper;

    void SetUp() override {
        setup.setToolFolders({clientBin().string()});
        const auto found = setup.helperURL();
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // empty helper path.
        ASSERT_TRUE(found) << "orvik-mcp is built beside the tests";
        helper = *found;
    }
    // The change reports its end through a callback, so events are turned until it has come or two
    // minutes have passed.
    void applyAndWait(Client client, bool connect) {
        bool done = false;
        setup.apply(client, connect, helper, [&] { done = true; });
        QElapsedTimer clock;
        clock.start();
        while (!done && clock.elapsed() < 120000) tavlen::testing::turnEvents(20);
        ASSERT_TRUE(done);
    }
    // The single quotes leave $HOME to the inner shell and make the whole line one argument, so
    // the command itself must not contain a single quote.
    std::string inHome(const std::string& commandLine) const { return "sh -c 'cd \"$HOME\" && " + commandLine + "'"; }
    // Lets Python parse the file and hand it over as JSON. tomllib wants the file opened in binary
    // mode, and Python's integers have no size limit, so large numbers arrive exact. If Python
    // fails, the result is a discarded value and no exception, which is why the caller checks for
    // an object first.
    nlohmann::json tomllib(const fs::path& file) const {
        const std::string text = output("python3 -c 'import json, sys, tomllib; print(json.dumps(tomllib.load(open(sys.argv[1], \"rb\"))))' '" +
                                        file.string() + "'");
        return nlohmann::json::parse(text, nullptr, false);
    }
};

TEST_F(AIClientJudges, ClaudeCodeListsTheServerAfterConnectAndNotAfterDisconnect) {
    ORVIK_REQUIRE_JUDGE(clientInstalled("claude"), "Claude Code's claude command (scripts/install-deps)");
    const nlohmann::json other = nlohmann::json::parse(
        R"({"type": "stdio", "command": "/usr/bin/other-mcp", "args": ["--id", "9007199254740993"], "env": {"TOKEN": "a/b"}})");
    writeFile(home / ".claude.json", nlohmann::json{{"mcpServers", {{"other", other}}}}.dump(2));
    // The raw string needs the delimiter j because the text contains a closing parenthesis
    // followed by a quotation mark, which would end a plain one.
    writeFile(home / ".claude/settings.json",
              R"j({"cleanupPeriodDays": 9007199254740993, "permissions": {"allow": ["Bash(ls:*)"]}})j");
    setup.refreshStatuses();
    // Another server in the registry does not count as a connection of ours.
    EXPECT_EQ(setup.statuses().at(Client::claudeCode), Status::notConnected);

    applyAndWait(Client::claudeCode, true);
    EXPECT_TRUE(setup.message()->starts_with("Connected. Restart Claude Code")) << *setup.message();
    EXPECT_EQ(setup.statuses().at(Client::claudeCode), Status::connected);
    const std::string listed = output(inHome("claude mcp list"));
    // The client's own listing shows name and command together, so this proves that it reads our
    // entry and sees this build's path.
    EXPECT_NE(listed.find("orvik: " + helper), std::string::npos) << listed;
    EXPECT_NE(listed.find("other: /usr/bin/other-mcp"), std::string::npos) << listed;
    const nlohmann::json registry = nlohmann::json::parse(readFile(home / ".claude.json"));
    EXPECT_EQ(registry["mcpServers"]["other"], other);
    const std::string settings = readFile(home / ".claude/settings.json");
    // Searched as text, so that the digits themselves are checked. As a double the number would
    // end in 992.
    EXPECT_NE(settings.find("\"cleanupPeriodDays\": 9007199254740993"), std::string::npos) << settings;
    EXPECT_EQ(nlohmann::json::parse(settings)["permissions"]["allow"], nlohmann::json({"Bash(ls:*)", "mcp__orvik"}));

    // Connected to another copy: Connect again puts this build's helper in its place.
    output(inHome("claude mcp remove --scope user orvik") + " >/dev/null");
    // The client writes this entry itself, behind the back of the setup object, so the statuses
    // have to be refreshed before they can show it.
    output(inHome("claude mcp add --scope user orvik -- /elsewhere/orvik-mcp") + " >/dev/null");
    setup.refreshStatuses();
    EXPECT_EQ(setup.statuses().at(Client::claudeCode), Status::connectedElsewhere);
    applyAndWait(Client::claudeCode, true);
    EXPECT_EQ(setup.statuses().at(Client::claudeCode), Status::connected);
    EXPECT_NE(output(inHome("claude mcp list")).find("orvik: " + helper), std::string::npos);

    applyAndWait(Client::claudeCode, false);
    EXPECT_EQ(*setup.message(), "Disconnected. Restart Claude Code to finish.");
    const std::string after = output(inHome("claude mcp list"));
    // With the colon, as the listing prints a server's name, so the word turning up elsewhere in
    // the output does not matter.
    EXPECT_EQ(after.find("orvik:"), std::string::npos) << after;
    EXPECT_NE(after.find("other: /usr/bin/other-mcp"), std::string::npos) << after;
    EXPECT_EQ(nlohmann::json::parse(readFile(home / ".claude.json"))["mcpServers"]["other"], other);
    EXPECT_EQ(nlohmann::json::parse(readFile(home / ".claude/settings.json"))["permissions"]["allow"],
              nlohmann::json({"Bash(ls:*)"}));
    EXPECT_EQ(setup.statuses().at(Client::claudeCode), Status::notConnected);
}

TEST_F(AIClientJudges, CodexAndTomllibReadTheSectionAndTheOtherServerStaysByteForByte) {
    ORVIK_REQUIRE_JUDGE(clientInstalled("codex"), "Codex's codex command (scripts/install-deps)");
    ORVIK_REQUIRE_TOOL("python3");
    // The comments, the inline table and the large number would not all survive parsing and
    // rewriting, so the byte comparisons below show that the text was edited in place.
    const std::string original = "# mine\nmodel = \"o3\"\n\n[mcp_servers.other]\ncommand = \"/usr/bin/other-mcp\"\n"
                                 "args = [\"--id\", \"x\"]\nstartup_timeout_sec = 9007199254740993\n"
                                 "env = { TOKEN = \"a/b\" }  # as the user wrote it\n";
    writeFile(home / ".codex/config.toml", original);
    const nlohmann::json before = tomllib(home / ".codex/config.toml");
    ASSERT_TRUE(before.is_object());
    // Makes sure the judge itself keeps the number exact. Otherwise the later comparisons could
    // agree on a rounded value.
    EXPECT_EQ(before["mcp_servers"]["other"]["startup_timeout_sec"].get<std::uint64_t>(), 9007199254740993u);

    applyAndWait(Client::codex, true);
    EXPECT_EQ(setup.statuses().at(Client::codex), Status::connected);
    const nlohmann::json listed = nlohmann::json::parse(output(inHome("codex mcp list --json")), nullptr, false);
    ASSERT_TRUE(listed.is_array()) << listed;
    // Sorted by name, so the order in which Codex lists its servers plays no part.
    std::map<std::string, nlohmann::json> servers;
    for (const auto& server : listed) servers[server["name"].get<std::string>()] = server;
    ASSERT_TRUE(servers.contains("orvik"));
    EXPECT_EQ(servers["orvik"]["transport"]["command"], helper);
    EXPECT_EQ(servers["orvik"]["transport"]["args"], nlohmann::json::array());
    ASSERT_TRUE(servers.contains("other"));
    EXPECT_EQ(servers["other"]["transport"]["command"], "/usr/bin/other-mcp");
    const nlohmann::json connected = tomllib(home / ".codex/config.toml");
    // Compares the whole table: our section holds these two keys and no others. The empty args
    // that Codex reports above are not written in the file.
    EXPECT_EQ(connected["mcp_servers"]["orvik"],
              nlohmann::json({{"command", helper}, {"default_tools_approval_mode", "approve"}}));
    EXPECT_EQ(connected["mcp_servers"]["other"], before["mcp_servers"]["other"]);
    EXPECT_EQ(connected["model"], "o3");
    // The user's text is still the beginning of the file, so our section was only appended.
    EXPECT_TRUE(readFile(home / ".codex/config.toml").starts_with(original));

    applyAndWait(Client::codex, false);
    const nlohmann::json after = nlohmann::json::parse(output(inHome("codex mcp list --json")), nullptr, false);
    ASSERT_TRUE(after.is_array()) << after;
    for (const auto& server : after) EXPECT_NE(server["name"], "orvik");
    EXPECT_EQ(tomllib(home / ".codex/config.toml"), before);
    EXPECT_EQ(readFile(home / ".codex/config.toml"), original);
    // The backup dates from Connect. Had Disconnect made a new one, it would contain our section.
    EXPECT_EQ(readFile(home / ".codex/config.toml.orvik-backup"), original);
}

// Claude Desktop has no Linux build to ask: jq reads its file where the Linux builds keep it.
TEST_F(AIClientJudges, ClaudeDesktopsFileReadsBackWithJq) {
    ORVIK_REQUIRE_TOOL("jq");
    const fs::path file = home / ".config/Claude/claude_desktop_config.json";
    writeFile(file, R"({"mcpServers": {"other": {"command": "/usr/bin/other-mcp", "args": ["9007199254740993"]}}, "n": 9007199254740993})");
    setup.refreshStatuses();
    EXPECT_EQ(setup.statuses().at(Client::claudeDesktop), Status::notConnected);
    applyAndWait(Client::claudeDesktop, true);
    // With -r jq prints the bare string without quotation marks, followed by a line feed.
    EXPECT_EQ(output("jq -r .mcpServers.orvik.command '" + file.string() + "'"), helper + "\n");
    EXPECT_EQ(output("jq -c .mcpServers.orvik.args '" + file.string() + "'"), "[]\n");
    // jq keeps the member order of the file. The test wrote command before args, so args coming
    // first shows that our writer sorts the members of other servers too, with their values
    // unchanged.
    EXPECT_EQ(output("jq -c .mcpServers.other '" + file.string() + "'"),
              "{\"args\":[\"9007199254740993\"],\"command\":\"/usr/bin/other-mcp\"}\n");
    // Read from the file and not through jq, which may round integers of this size to a double.
    EXPECT_NE(readFile(file).find("\"n\": 9007199254740993"), std::string::npos);
    EXPECT_EQ(setup.statuses().at(Client::claudeDesktop), Status::connected);
    applyAndWait(Client::claudeDesktop, false);
    // The mcpServers object itself stays and still holds the other server.
    EXPECT_EQ(output("jq -c '.mcpServers | keys' '" + file.string() + "'"), "[\"other\"]\n");
}

}  // namespace
}  // namespace tavlen
