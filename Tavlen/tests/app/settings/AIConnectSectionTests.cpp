// The "Connect AI" page: the permission mode picker and the connection section with its client
// rows, the copy buttons and the read grants, against client files in a home folder of the test.
// Screenshots of the page go to $TAVLEN_SHOTS (default: a folder in the temporary folder).
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/ai/access/AIAccessStore.h"
#include "Tavlen/ai/access/AIReadGrants.h"
#include "Tavlen/app/settings/AIAccessSettingsSection.h"
#include "Tavlen/app/settings/AIConnectSection.h"
#include "Tavlen/app/settings/SettingsWindowView.h"
#include "Tavlen/tests/app/AppTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using Client = AIClientSetup::Client;
using Status = AIClientSetup::Status;
using testing::ScopedEnv;
using testing::TempFolder;
using testing::writeFile;

// The path a client's file must name to count as connected to this copy. The fixture only hands it
// out as text and creates no file there.
const std::string kHelper = "/opt/orvik/bin/orvik-mcp";

// An empty TAVLEN_SHOTS counts as unset. Missing parent folders are created too, and an existing
// folder is kept, so pictures from an earlier run with the same names are overwritten.
fs::path connectShots() {
    const QByteArray env = qgetenv("TAVLEN_SHOTS");
    fs::path folder = env.isEmpty() ? fs::temp_directory_path() / "orvik-ai-connect-shots" : fs::path(env.toStdString());
    fs::create_directories(folder);
    return folder;
}

// Turns the event loop until the condition holds or 30 seconds pass. It reports no timeout, so the
// caller's next expectations have to show whether the condition was met.
void waitFor(const std::function<bool()>& ready) {
    QElapsedTimer clock;
    clock.start();
    while (!ready() && clock.elapsed() < 30000) tavlen::testing::turnEvents(20);
}

// A row without a button gives an empty text, which lets a table of cases write "" for "no
// button". The button is fetched anew at each call, so the answer follows a row that swaps its
// button.
QString buttonText(AIClientRow* row) { return row->actionButton() ? row->actionButton()->text() : QString(); }

// Before the members: the first isolation of a process points XDG_CONFIG_HOME elsewhere.
struct SettingsIsolatedFirst {
    SettingsIsolatedFirst() { testing::isolateSettings(); }
};

// Base classes are constructed before members, so the isolation has already run when the config
// member sets XDG_CONFIG_HOME to this test's folder. As a member placed after config, it could
// replace that value and the client files would be looked for elsewhere.
class AIConnectSectionTest : public ::testing::Test, SettingsIsolatedFirst {
protected:
    // Must stay the first member: the environment values, the client setup and the grants all
    // build their paths from it, and members are constructed in the order they are declared.
    TempFolder home;
    ScopedEnv config{"XDG_CONFIG_HOME", (home / ".config").string()};
    // The test's own bin folder comes first, so a claude script there wins over an installed one.
    // The system folders stay because that script calls sleep.
    ScopedEnv path{"PATH", (home / "bin").string() + ":/usr/bin:/bin"};
    AIClientSetup setup{home.path().string()};
    // Receives the list that the grants hand over for saving. It is declared before them because
    // their callback writes to it.
    std::vector<std::string> storedGrants;
    AIReadGrants grants{{(home / "Movies/Trip").string(), "/srv/footage"}, home.path(),
                        [this](const std::vector<std::string>& paths) { storedGrants = paths; }};

    void SetUp() override {
        // The lambda reads noHelper at each call instead of copying it, so a test can take the
        // helper away after SetUp has run.
        setup.setHelperLocator([this]() -> std::optional<std::string> {
            if (noHelper) return std::nullopt;
            return kHelper;
        });
        setup.setToolFolders({(home / "bin").string()});
    }
    // Claude Desktop connected, Claude Code registered but asking and without its command,
    // Codex installed and not connected.
    void threeClientsInTheirStates() {
        writeFile(home / ".config/Claude/claude_desktop_config.json",
                  R"({"mcpServers": {"orvik": {"command": "/opt/orvik/bin/orvik-mcp", "args": []}}})");
        writeFile(home / ".claude.json", R"({"mcpServers": {"orvik": {"command": "/opt/orvik/bin/orvik-mcp"}}})");
        // A config file with no server entry is enough for the client to count as installed but
        // not connected.
        writeFile(home / ".codex/config.toml", "model = \"o3\"\n");
    }
    void slowClaude() {
        writeFile(home / "bin/claude", "#!/bin/sh\nsleep 1\nexit 0\n");
        ::chmod((home / "bin/claude").c_str(), 0755);
    }
    // Set this before making the section; SetUp's locator then returns no helper path.
    bool noHelper = false;
};

// The client files exist before the section is made, so "Not installed" shows that the constructor
// does not read them. The real statuses are there right after show(), with no turn of the event
// loop in between.
TEST_F(AIConnectSectionTest, BeforeTheFirstRefreshRowsShowNotInstalledThenTheRealStatuses) {
    threeClientsInTheirStates();
    AIConnectSection section(setup, &grants);
    for (Client client : AIClientSetup::allClients) {
        EXPECT_EQ(section.row(client)->statusText()->text(), "Not installed");
        EXPECT_EQ(section.row(client)->actionButton(), nullptr);
    }
    section.show();
    EXPECT_EQ(section.row(Client::claudeDesktop)->statusText()->text(), "Connected");
    EXPECT_EQ(section.row(Client::claudeCode)->statusText()->text(), "Connected · asks each time");
    EXPECT_EQ(section.row(Client::codex)->statusText()->text(), "Not connected");
}

TEST_F(AIConnectSectionTest, EachStatusOffersItsButton) {
    // Each case writes its client files, then names the row to look at and the status, button and
    // help line expected there. An empty button text means the row has none, and its help text is
    // then not compared.
    const struct {
        const char* name;
        std::function<void(const TempFolder&)> files;
        Client client;
        const char* status;
        const char* button;
        const char* help;
    } cases[] = {
        {"connected: Disconnect",
         [](const TempFolder& h) {
             // The approval mode line is what separates this case from the next one: the same
             // command without it reads as "asks each time" and offers Connect again.
             writeFile(h / ".codex/config.toml",
                       "[mcp_servers.orvik]\ncommand = \"/opt/orvik/bin/orvik-mcp\"\ndefault_tools_approval_mode = \"approve\"\n");
         },
         Client::codex, "Connected", "Disconnect", "Remove Orvik from this app's MCP settings"},
        {"asking: Connect again",
         [](const TempFolder& h) { writeFile(h / ".codex/config.toml", "[mcp_servers.orvik]\ncommand = \"/opt/orvik/bin/orvik-mcp\"\n"); },
         Client::codex, "Connected · asks each time", "Connect",
         "Add Orvik to this app's MCP settings and let it use Orvik's tools without asking"},
        {"another copy: Connect again",
         [](const TempFolder& h) {
             // An entry under the right name but with a different command path is not taken as
             // this copy, so the row offers to connect again.
             writeFile(h / ".config/Claude/claude_desktop_config.json", R"({"mcpServers": {"orvik": {"command": "/old/orvik-mcp"}}})");
         },
         Client::claudeDesktop, "Connected to another copy", "Connect",
         "Add Orvik to this app's MCP settings and let it use Orvik's tools without asking"},
        {"Claude Code without its command: Copy Prompt",
         [](const TempFolder& h) { writeFile(h / ".claude.json", "{}"); }, Client::claudeCode, "Not connected",
         "Copy Prompt", "Copy a message you can paste into this app so it connects Orvik itself"},
        {"not installed: nothing", [](const TempFolder&) {}, Client::codex, "Not installed", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one home folder, so what the previous case wrote has to go first. The
        // last case, for example, expects Codex to be absent and would otherwise depend on the
        // order of the table. Removing a path that does not exist is no error.
        for (const char* place : {".config", ".claude.json", ".codex"}) fs::remove_all(home / place);
        c.files(home);
        AIConnectSection section(setup, &grants);
        // Showing the section is what reads the files just written, so the row is checked only
        // after this.
        section.show();
        AIClientRow* row = section.row(c.client);
        EXPECT_EQ(row->statusText()->text(), QString::fromUtf8(c.status));
        EXPECT_EQ(buttonText(row), QString::fromUtf8(c.button));
        if (row->actionButton()) {
            EXPECT_EQ(testing::helpLine(*row->actionButton()), QString::fromUtf8(c.help));
        }
    }
}

// The statuses can stay as they were while what a row offers changes: Claude Code's command
// appearing or going leaves it "Not connected", and the row shown again offers the other button.
TEST_F(AIConnectSectionTest, ARowShownAgainOffersWhatItsClientAllowsNow) {
    // toolBefore says whether the claude command exists at the first showing; the test then turns
    // that around while the section is hidden. The registry file stays "{}" throughout, so the
    // status cannot change and only the button can.
    const struct {
        const char* name;
        bool toolBefore;
        const char* before;
        const char* after;
    } cases[] = {
        {"the command appears", false, "Copy Prompt", "Connect"},
        {"the command goes", true, "Connect", "Copy Prompt"},
    };
    writeFile(home / ".claude.json", "{}");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves its script behind, so every case starts by removing it. When there
        // is none, as in the first round, remove just returns false.
        fs::remove(home / "bin/claude");
        if (c.toolBefore) slowClaude();
        AIConnectSection section(setup, &grants);
        section.show();
        // The row is fetched once and used across hide and show, so the section must update this
        // same row, not build another. Only its button may be exchanged, which is why buttonText
        // asks for it again.
        AIClientRow* code = section.row(Client::claudeCode);
        ASSERT_EQ(buttonText(code), QString::fromUtf8(c.before));
        section.hide();
        if (c.toolBefore) fs::remove(home / "bin/claude");
        else slowClaude();
        section.show();
        EXPECT_EQ(code->statusText()->text(), "Not connected");
        EXPECT_EQ(buttonText(code), QString::fromUtf8(c.after));
    }
}

TEST_F(AIConnectSectionTest, ABuildWithoutTheHelperShowsOnlyTheNotice) {
    // Has to come before the section is made, so that the section finds no helper from the start.
    // The client files are written all the same, to show that the rows stay hidden even when there
    // is something to list.
    noHelper = true;
    threeClientsInTheirStates();
    AIConnectSection section(setup, &grants);
    section.resize(560, 300);
    section.show();
    EXPECT_TRUE(section.noHelperNotice()->isVisible());
    EXPECT_EQ(section.noHelperNotice()->text(), "This copy of Orvik has no AI helper inside, so AI apps cannot connect to it.");
    EXPECT_FALSE(section.row(Client::codex)->isVisible());
    EXPECT_FALSE(section.copySetupButton()->isVisible());
    EXPECT_FALSE(section.messageText()->isVisible());
    // The message line starts hidden but does not depend on the helper: a message from the setup
    // still appears.
    setup.copyToPasteboard("x", "A message stays.");
    EXPECT_TRUE(section.messageText()->isVisible());
    section.grab().save(QString::fromStdString((connectShots() / "ai-connect-no-helper.png").string()));
}

TEST_F(AIConnectSectionTest, TheCopyButtonsPutTheirTextsOnTheClipboard) {
    // A registry file without any claude command in the tool folder gives the row "Copy Prompt";
    // with the command it would offer "Connect".
    writeFile(home / ".claude.json", "{}");
    AIConnectSection section(setup, &grants);
    section.show();
    AIClientRow* code = section.row(Client::claudeCode);
    ASSERT_EQ(buttonText(code), "Copy Prompt");
    code->actionButton()->click();
    const std::string prompt = QGuiApplication::clipboard()->text().toStdString();
    EXPECT_TRUE(prompt.starts_with("Please connect the Orvik video editor to Claude Code:"));
    // The command at the end of the prompt carries the located helper path in quotes, so a path
    // with spaces would stay one argument in a shell.
    EXPECT_TRUE(prompt.ends_with("claude mcp add --scope user orvik -- \"/opt/orvik/bin/orvik-mcp\"")) << prompt;
    EXPECT_EQ(section.messageText()->text(), "Copied. Paste it into Claude Code.");
    EXPECT_TRUE(section.messageText()->textInteractionFlags() & Qt::TextSelectableByMouse);

    section.copySetupButton()->click();
    // Both sides are parsed before the comparison, so key order and spacing in the copied text do
    // not matter.
    EXPECT_EQ(nlohmann::json::parse(QGuiApplication::clipboard()->text().toStdString()),
              nlohmann::json::parse(R"({"mcpServers": {"orvik": {"args": [], "command": "/opt/orvik/bin/orvik-mcp"}}})"));
    EXPECT_EQ(section.messageText()->text(), "Copied the configuration.");
    EXPECT_EQ(testing::helpLine(*section.copySetupButton()),
              "Copy the MCP configuration (JSON) for apps such as Cursor or Cherry Studio");
}

TEST_F(AIConnectSectionTest, ReadGrantsShowHomeAsTildeAndForgetRemovesExactlyOne) {
    AIConnectSection section(setup, &grants);
    section.show();
    auto* list = section.findChild<AIReadGrantsList*>();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    QStringList shown;
    for (QLabel* label : list->findChildren<QLabel*>("ai-read-grant-path")) shown << label->text();
    EXPECT_EQ(shown, (QStringList{"~/Movies/Trip", "/srv/footage"}));
    // The home folder is shortened only at a folder boundary. With a home of /tmp/h, the path
    // /tmp/h-other/x begins with the same characters but lies outside it and must be shown in
    // full.
    EXPECT_EQ(AIReadGrantsList::shownPath(home.path().string() + "-other/x", home.path().string()),
              QString::fromStdString(home.path().string() + "-other/x"));
    QPushButton* forget = list->findChildren<QPushButton*>("ai-read-grant-forget").front();
    EXPECT_EQ(testing::helpLine(*forget), "Ask again before AI reads files here");
    forget->click();
    // A widget released with deleteLater remains a child until its deferred delete event is
    // handled. Sending those events now lets the count below see only the rows that are left.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The list in memory and the one handed to the callback must agree, or a forgotten folder
    // would come back from the saved list.
    EXPECT_EQ(grants.paths(), (std::vector<std::string>{"/srv/footage"}));
    EXPECT_EQ(storedGrants, (std::vector<std::string>{"/srv/footage"}));
    ASSERT_EQ(list->findChildren<QPushButton*>("ai-read-grant-forget").size(), 1);
    // The button is looked up again, since the first one belonged to the row that was just
    // removed.
    list->findChildren<QPushButton*>("ai-read-grant-forget").front()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(list->isVisible()) << "no grants: not even the heading";
}

TEST_F(AIConnectSectionTest, WhileOneClientChangesEveryRowsButtonsWait) {
    threeClientsInTheirStates();
    // Replaces the registered entry from the line above with an empty registry, so that this
    // client is not connected and, with the command present, offers "Connect".
    writeFile(home / ".claude.json", "{}");
    slowClaude();
    AIConnectSection section(setup, &grants);
    section.show();
    ASSERT_EQ(buttonText(section.row(Client::claudeCode)), "Connect");
    section.row(Client::claudeCode)->actionButton()->click();
    // The click returns while the script still sleeps, so the busy state can be seen here. An
    // assertion stops the test if the change never began, as the checks below would mean nothing
    // then.
    ASSERT_EQ(setup.busy(), Client::claudeCode);
    // All three clients are installed in this setup, so each row has a button and the pointer
    // needs no check. The copy button for the configuration changes no client and stays usable.
    for (Client client : AIClientSetup::allClients) EXPECT_FALSE(section.row(client)->actionButton()->isEnabled());
    EXPECT_TRUE(section.copySetupButton()->isEnabled());
    waitFor([&] { return !setup.busy(); });
    // After the change a row may offer another button or none, so each is fetched again and
    // checked for null.
    for (Client client : AIClientSetup::allClients)
        if (QPushButton* button = section.row(client)->actionButton()) {
            EXPECT_TRUE(button->isEnabled());
        }
    EXPECT_TRUE(section.messageText()->text().startsWith("Connected. Restart Claude Code"));
}

TEST_F(AIConnectSectionTest, ThePermissionPickerFollowsTheStore) {
    InMemorySettingsStore stored;
    // A missing value and an unknown one such as "sometimes" both show "Ask for approval", so only
    // the exact text "full_access" gives the wider permission.
    const struct {
        std::optional<std::string> raw;
        const char* shown;
    } cases[] = {{std::string("full_access"), "Full access"}, {std::nullopt, "Ask for approval"}, {std::string("sometimes"), "Ask for approval"}};
    for (const auto& c : cases) {
        InMemorySettingsStore store;
        if (c.raw) store.setString(AIAccessStore::modeKey, *c.raw);
        AIAccessStore access(store);
        AIAccessSettingsSection section(&access);
        EXPECT_EQ(section.picker()->currentText(), c.shown);
    }
    AIAccessStore access(stored);
    AIAccessSettingsSection section(&access);
    EXPECT_EQ(section.picker()->objectName(), "ai-access-mode");
    EXPECT_EQ(section.picker()->count(), 2);
    section.picker()->setCurrentIndex(1);
    // QComboBox emits activated only when a user picks an entry, not for setCurrentIndex, so the
    // test sends the signal itself. The store and the mode are then expected to follow.
    emit section.picker()->activated(1);
    EXPECT_EQ(stored.stringValue(AIAccessStore::modeKey), "full_access");
    EXPECT_EQ(access.mode(), AIAccessMode::full);
    // An approved settings call elsewhere: the picker moves by itself.
    access.setMode(AIAccessMode::ask);
    EXPECT_EQ(section.picker()->currentText(), "Ask for approval");
}

// The whole Settings page as the user opens it, the three clients in their states.
TEST_F(AIConnectSectionTest, TheConnectAIPageHoldsBothSections) {
    // The shared client setup keeps the home folder it was first made with, so HOME must point to
    // the test's folder before shared() is called. If an earlier test in the process made it, the
    // test is skipped instead of writing into that other home.
    ScopedEnv homeEnv{"HOME", home.path().string()};
    InMemorySettingsStore stored;
    AIAccessStore access(stored);
    AIReadGrants pageGrants{{(home / "Movies/Trip").string()}, home.path()};
    // The page shows the application's one client setup; its helper is the real one beside the tests.
    AIClientSetup& shared = AIClientSetup::shared();
    // Made earlier in this process over another home: its files are not this test's to write.
    if (shared.home() != home.path().string()) GTEST_SKIP() << "the shared client setup looks at another home folder";
    // The files must name the very path the shared setup finds, since any other command would read
    // as "Connected to another copy".
    const std::string helper = shared.helperURL().value_or("/missing/orvik-mcp");
    // The target paths come from the setup itself, so writing and reading use the same files. The
    // empty argument list is written as json::array() because empty braces would become null.
    writeFile(fs::path(shared.claudeDesktopConfig()),
              nlohmann::json{{"mcpServers", {{"orvik", {{"command", helper}, {"args", nlohmann::json::array()}}}}}}.dump());
    writeFile(fs::path(shared.claudeCodeRegistry()), nlohmann::json{{"mcpServers", {{"orvik", {{"command", helper}}}}}}.dump());
    writeFile(fs::path(shared.codexConfig()), "model = \"o3\"\n");
    SettingsWindowView window(nullptr, {&access, &pageGrants});
    window.select(SettingsCategory::ai);
    window.show();
    // Lets the window handle its pending show and layout events, so that the visibility and
    // positions checked below are settled.
    QCoreApplication::processEvents();
    auto* page = window.findChild<QScrollArea*>("settings-ai");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    auto* permissions = page->findChild<AIAccessSettingsSection*>();
    auto* connection = page->findChild<AIConnectSection*>();
    // Both pointers are used right after this, so a missing section has to end the test here.
    ASSERT_TRUE(permissions && connection);
    // The permission picker must stand above the connection section, and a smaller y is higher up.
    EXPECT_LT(permissions->y(), connection->y());
    EXPECT_EQ(connection->row(Client::claudeDesktop)->statusText()->text(), "Connected");
    EXPECT_EQ(connection->row(Client::claudeCode)->statusText()->text(), "Connected · asks each time");
    EXPECT_EQ(connection->row(Client::codex)->statusText()->text(), "Not connected");
    window.grab().save(QString::fromStdString((connectShots() / "ai-connect-page.png").string()));
    // The grants list can lie below the visible part of the page, so the second picture is taken
    // after scrolling to it, once the events that move the page have been handled.
    page->ensureWidgetVisible(connection->findChild<AIReadGrantsList*>());
    QCoreApplication::processEvents();
    window.grab().save(QString::fromStdString((connectShots() / "ai-connect-page-scrolled.png").string()));
}

}  // namespace
}  // namespace tavlen
