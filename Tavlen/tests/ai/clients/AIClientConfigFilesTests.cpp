// The AI clients' configuration files: what is read from them, how an entry is merged in and
// out so that everything else survives, and the file faults: files that must be left alone,
// links, modes and owners, and the one-time backup.
#include "Tavlen/ai/clients/AIClientConfigFiles.h"
#include "model/tests/project/ProjectTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
namespace files = AIClientConfigFiles;
using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

// The refusal tests compare against this text in full or as an ending, so a change of wording in
// the code under test has to be made here as well.
const char* const kNotJSON = "The configuration file is not valid JSON, so Orvik left it alone.";

// Runs the body and returns the message of the FormatError it throws. Another kind of exception
// passes through and fails the test, so a crash for some other reason cannot pass as a refusal.
std::string refusal(const std::function<void()>& body) {
    try {
        body();
    } catch (const files::FormatError& error) {
        return error.message;
    }
    // Equals none of the expected messages, so a body that throws nothing shows up as a plain
    // mismatch in the test output.
    return "(no refusal)";
}

// stat follows links, so for a link this is the mode of the file it leads to. The zeroed struct
// makes a failed stat give 0, which matches none of the modes tested.
unsigned modeOf(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    // Drops the file type bits and keeps the permissions with setuid, setgid and sticky: 0100640
    // for a regular file becomes 0640.
    return static_cast<unsigned>(st.st_mode) & 07777u;
}

// MARK: - JSON server entry

TEST(AIClientConfigJSON, AddsTheServerEntryAndKeepsEverythingElse) {
    struct Case {
        const char* name;
        // No value stands for a missing file and an empty string for a file of zero bytes. The two
        // are separate cases although both end in the same result.
        std::optional<std::string> before;
        nlohmann::json after;
    };
    // In nlohmann's brace syntax a list made up of pairs that each begin with a string becomes an
    // object, and other lists become arrays. That is why {true} is the array [true], and why the
    // empty args list is spelled out with array().
    const Case cases[] = {
        {"no file: the setup text", std::nullopt, {{"mcpServers", {{"orvik", {{"args", nlohmann::json::array()}, {"command", "/opt/o/orvik-mcp"}}}}}}},
        {"zero bytes read as an empty object", std::string(),
         {{"mcpServers", {{"orvik", {{"args", nlohmann::json::array()}, {"command", "/opt/o/orvik-mcp"}}}}}}},
        {"other servers and members stay",
         R"({"zeta": 1, "mcpServers": {"other": {"command": "/bin/other", "env": {"K": "v"}}}, "alpha": [true]})",
         {{"alpha", {true}},
          {"mcpServers",
           {{"orvik", {{"args", nlohmann::json::array()}, {"command", "/opt/o/orvik-mcp"}}},
            {"other", {{"command", "/bin/other"}, {"env", {{"K", "v"}}}}}}},
          {"zeta", 1}}},
        {"an earlier orvik entry is replaced whole",
         R"({"mcpServers": {"orvik": {"command": "/old", "args": ["-v"], "env": {"A": "1"}}}})",
         {{"mcpServers", {{"orvik", {{"args", nlohmann::json::array()}, {"command", "/opt/o/orvik-mcp"}}}}}}},
        {"servers that are not an object are dropped", R"({"mcpServers": [1, 2]})",
         {{"mcpServers", {{"orvik", {{"args", nlohmann::json::array()}, {"command", "/opt/o/orvik-mcp"}}}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string written = files::addingServer("/opt/o/orvik-mcp", c.before);
        // Compares parsed values, so neither member order nor spacing matters here. The exact
        // layout is pinned by the next test.
        EXPECT_EQ(nlohmann::json::parse(written), c.after);
        // The parser would accept a final line feed without a word, so the ending needs a check of
        // its own.
        EXPECT_NE(written.back(), '\n') << "nothing after the closing brace";
        // The round trip: the reader must find the command in the very text the writer produced.
        EXPECT_EQ(files::serverCommandInJSON(written), "/opt/o/orvik-mcp");
    }
}

TEST(AIClientConfigJSON, WritesSortedPrettyJSONWithPlainSlashesAndExactNumbers) {
    // The numbers sit where a careless round trip shows. 9007199254740993 is 2^53 + 1, which a
    // double would turn into 9007199254740992. The other two are the largest unsigned and the
    // smallest signed 64-bit values, so both integer kinds have to be kept.
    const std::string written = files::addingServer(
        "/usr/bin/orvik-mcp", std::string(R"({"b": 9007199254740993, "a": {"big": 18446744073709551615, "neg": -9223372036854775808}})"));
    // The whole text is compared. The members come in as b, a and go out as a, b, mcpServers, with
    // two spaces for each level and the slashes in the path not escaped.
    EXPECT_EQ(written, "{\n"
                       "  \"a\": {\n"
                       "    \"big\": 18446744073709551615,\n"
                       "    \"neg\": -9223372036854775808\n"
                       "  },\n"
                       "  \"b\": 9007199254740993,\n"
                       "  \"mcpServers\": {\n"
                       "    \"orvik\": {\n"
                       "      \"args\": [],\n"
                       "      \"command\": \"/usr/bin/orvik-mcp\"\n"
                       "    }\n"
                       "  }\n"
                       "}");
}

TEST(AIClientConfigJSON, RefusesWhatIsNoObjectOrWouldLoseANumber) {
    // Spaces and a line feed alone are refused, unlike zero bytes, which count as an empty object.
    // A valid array or a bare number gets the same message as broken syntax, and the byte 0xff can
    // never occur in UTF-8.
    const struct {
        const char* bytes;
        const char* message;
    } cases[] = {
        {"   \n", kNotJSON},
        {"[1, 2]", kNotJSON},
        {"42", kNotJSON},
        {"{\"a\": 1,}", kNotJSON},
        {"{\"a\": \"\xff\"}", kNotJSON},
        // Beyond 64 bits a whole number would come back as a rounded double, and 1e400 as null.
        {"{\"mcpServers\": {\"x\": {\"id\": 123456789012345678901234567890}}}",
         "The configuration file holds a number Orvik cannot keep exactly, so Orvik left it alone."},
        {"{\"timeout\": 1e400}", "The configuration file holds a number Orvik cannot keep exactly, so Orvik left it alone."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(refusal([&] { (void)files::addingServer("/h", std::string(c.bytes)); }), c.message);
        // Removal has to refuse the same inputs with the same words. It writes the document out
        // again too, so it could lose a number just as adding could.
        EXPECT_EQ(refusal([&] { (void)files::removingServer(std::string(c.bytes)); }), c.message);
    }
}

TEST(AIClientConfigJSON, RemovesOnlyTheOrvikEntry) {
    // The emptied mcpServers object stays in the file. It is not removed along with its last
    // entry.
    EXPECT_EQ(nlohmann::json::parse(files::removingServer(std::string(R"({"mcpServers": {"orvik": {"command": "/x"}}})"))),
              nlohmann::json::parse(R"({"mcpServers": {}})"));
    // An mcpServers of the wrong type is left as it is on removal, since it holds no entry of
    // ours, whereas adding replaces it with an object.
    EXPECT_EQ(nlohmann::json::parse(files::removingServer(std::string(R"({"mcpServers": [1], "k": "v"})"))),
              nlohmann::json::parse(R"({"mcpServers": [1], "k": "v"})"));
    EXPECT_EQ(nlohmann::json::parse(files::removingServer(std::string(
                  R"({"mcpServers": {"orvik": {"command": "/x"}, "other": {"command": "/y"}}})"))),
              nlohmann::json::parse(R"({"mcpServers": {"other": {"command": "/y"}}})"));
}

TEST(AIClientConfigJSON, ReadsTheCommandOnlyWhereEveryLevelHasItsType) {
    // Each row breaks off one level deeper: no file, no bytes, no JSON, no object at the top, no
    // object of servers, no object for the entry, no string for the command. Reading answers all
    // of these with no value instead of the FormatError that adding and removing throw.
    const struct {
        std::optional<std::string> bytes;
        std::optional<std::string> command;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {std::string(), std::nullopt},
        {std::string("not json"), std::nullopt},
        {std::string(R"(["mcpServers"])"), std::nullopt},
        {std::string(R"({"mcpServers": []})"), std::nullopt},
        {std::string(R"({"mcpServers": {"orvik": "/x"}})"), std::nullopt},
        {std::string(R"({"mcpServers": {"orvik": {"command": 3}}})"), std::nullopt},
        {std::string(R"({"mcpServers": {"orvik": {"command": "/a b/orvik-mcp"}}})"), std::string("/a b/orvik-mcp")},
    };
    for (const auto& c : cases) EXPECT_EQ(files::serverCommandInJSON(c.bytes), c.command) << c.bytes.value_or("(none)");
}

// MARK: - Allow list

TEST(AIClientConfigAllowList, AddsOnceRemovesEveryCopyAndRefusesOtherShapes) {
    const std::string entry = "mcp__orvik";
    const std::string once = files::addingAllowEntry(entry, std::nullopt);
    EXPECT_EQ(nlohmann::json::parse(once), nlohmann::json::parse(R"({"permissions": {"allow": ["mcp__orvik"]}})"));
    // The entry is already in the list, so it is not added a second time, and the other entry and
    // the deny list stay.
    const std::string twice = files::addingAllowEntry(entry, std::string(R"({"permissions": {"allow": ["Bash", "mcp__orvik"], "deny": ["x"]}})"));
    EXPECT_EQ(nlohmann::json::parse(twice),
              nlohmann::json::parse(R"({"permissions": {"allow": ["Bash", "mcp__orvik"], "deny": ["x"]}})"));
    // The entry stands first and third here. Both copies go, and Bash and Read keep their order.
    const std::string removed =
        files::removingAllowEntry(entry, std::string(R"({"permissions": {"allow": ["mcp__orvik", "Bash", "mcp__orvik", "Read"]}})"));
    EXPECT_EQ(nlohmann::json::parse(removed), nlohmann::json::parse(R"({"permissions": {"allow": ["Bash", "Read"]}})"));

    EXPECT_TRUE(files::allowListContains(once, entry));
    EXPECT_FALSE(files::allowListContains(removed, entry));
    // One item that is not a string spoils the whole list: the answer is no, although the entry
    // itself is there.
    EXPECT_FALSE(files::allowListContains(std::string(R"({"permissions": {"allow": ["mcp__orvik", 1]}})"), entry));
    // Entries are compared whole, so a longer name that begins with ours does not count.
    EXPECT_FALSE(files::allowListContains(std::string(R"({"permissions": {"allow": ["mcp__orvik_x"]}})"), entry));

    // A permissions member of the wrong type is refused, not replaced as a wrong mcpServers would
    // be.
    EXPECT_EQ(refusal([&] { (void)files::addingAllowEntry(entry, std::string(R"({"permissions": ["a"]})")); }),
              "\"permissions\" in the settings file is not an object, so Orvik left it alone.");
    // A list with a single number in it is refused with the same message as a value that is no
    // list at all.
    EXPECT_EQ(refusal([&] { (void)files::addingAllowEntry(entry, std::string(R"({"permissions": {"allow": ["a", 2]}})")); }),
              "\"permissions.allow\" in the settings file is not a list, so Orvik left it alone.");
    EXPECT_EQ(refusal([&] { (void)files::removingAllowEntry(entry, std::string(R"({"permissions": {"allow": "a"}})")); }),
              "\"permissions.allow\" in the settings file is not a list, so Orvik left it alone.");
}

// MARK: - TOML section

TEST(AIClientConfigTOML, AddsTheSectionAfterOneBlankLine) {
    // The exact text a new section must have, final line feed included. The cases compare bytes
    // and not parsed values, because comments and blank lines of the user's file count too.
    const std::string section = "[mcp_servers.orvik]\ncommand = \"/h/orvik-mcp\"\ndefault_tools_approval_mode = \"approve\"\n";
    // The new section always goes to the end, after one blank line, however the text ended before:
    // no line feed and four line feeds both become two. Old sections are taken out first, wherever
    // they stood. A comment directly before a foreign table belongs to that table, even with a
    // blank line between two such comments, while one before our own sub-table or at the end of
    // our section goes with it.
    const struct {
        const char* name;
        std::string before;
        std::string after;
    } cases[] = {
        {"empty", "", section},
        {"no final line feed", "model = \"o3\"", "model = \"o3\"\n\n" + section},
        {"several blank lines", "model = \"o3\"\n\n\n\n", "model = \"o3\"\n\n" + section},
        {"quoted header with a sub-table, then another table",
         "a = 1\n[mcp_servers.\"orvik\"]\ncommand = \"/old\"\n[mcp_servers.\"orvik\".env]\nK = \"v\"\n\n[profiles.x]\nmodel = \"m\"\n",
         "a = 1\n[profiles.x]\nmodel = \"m\"\n\n" + section},
        {"every section of ours goes, spaced headers too",
         "  [mcp_servers.orvik]  \ncommand = \"/a\"\n[other]\nk = 1\n\t[mcp_servers.orvik.env]\nX = \"1\"\n",
         "[other]\nk = 1\n\n" + section},
        {"the comment above the next table stays with it, ours goes",
         "a = 1\n\n[mcp_servers.orvik]\n# ours\ncommand = \"/old\"\n\n  # the profile for work\n\n# (fast)\n"
         "[profiles.work]\nmodel = \"m\"\n",
         "a = 1\n\n  # the profile for work\n\n# (fast)\n[profiles.work]\nmodel = \"m\"\n\n" + section},
        {"a comment at the end of our section, then a sub-table of ours",
         "[mcp_servers.orvik]\ncommand = \"/a\"\n# ours\n[mcp_servers.orvik.env]\nX = \"1\"\n# ours too\n",
         section},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(files::addingSection("/h/orvik-mcp", c.before), c.after);
    }
}

TEST(AIClientConfigTOML, ReadsTheSectionAndItsCommand) {
    // Quotes and backslashes must be escaped when written and turned back when read. The last path
    // holds single and doubled backslashes, so losing or adding one in either direction breaks the
    // comparison.
    for (const std::string path : {"/plain/orvik-mcp", "/with \"quote\"/orvik-mcp", "C:\\odd\\\\path\\orvik-mcp"}) {
        SCOPED_TRACE(path);
        const std::string text = files::addingSection(path, "x = 1\n");
        EXPECT_EQ(files::serverCommandInTOML(text), path);
    }
    // The reader accepts less than TOML allows: a comment after the header or the value, or a
    // string in single quotes, gives no command. Indentation, missing spaces around the equals
    // sign and carriage returns do no harm. A command in the env sub-table is not the server's
    // command, even when the main section stands above it without one.
    const struct {
        const char* text;
        std::optional<std::string> command;
    } cases[] = {
        {"[mcp_servers.orvik] # mine\ncommand = \"/a\"\n", std::nullopt},
        {"[mcp_servers.orvik]\ncommand = \"/a\" # note\n", std::nullopt},
        {"[mcp_servers.orvik]\ncommand = '/a'\n", std::nullopt},
        {" \t[mcp_servers.orvik]\t \n  command=\"/a\"\n", std::string("/a")},
        {"[mcp_servers.orvik]\r\ncommand = \"/a\"\r\n", std::string("/a")},
        {"[mcp_servers.orvik.env]\ncommand = \"/a\"\n", std::nullopt},
        {"[mcp_servers.orvik]\n[mcp_servers.orvik.env]\ncommand = \"/a\"\n", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(files::serverCommandInTOML(c.text), c.command) << c.text;
    // The lines come back trimmed and without the header. The blank line is kept as an empty
    // string, and the next header ends the section.
    EXPECT_EQ(files::sectionLines("[mcp_servers.orvik]\n  a = 1 \n\n[next]\nb = 2\n"),
              (std::vector<std::string>{"a = 1", ""}));
}

TEST(AIClientConfigTOML, ACarriageReturnFileNeverEndsWithTwoSections) {
    // The carriage return ends up at the end of the header line. If it kept the old header from
    // being recognized, the old section would stay and a second one would be appended, and TOML
    // does not allow a table to be defined twice.
    const std::string before = "model = \"o3\"\r\n\r\n[mcp_servers.orvik]\r\ncommand = \"/old\"\r\n";
    const std::string after = files::addingSection("/new", before);
    EXPECT_EQ(after.find("/old"), std::string::npos);
    EXPECT_EQ(files::serverCommandInTOML(after), "/new");
    // The first and last place being the same means there is just one header. Both would also
    // agree if there were none, which the command read above rules out.
    EXPECT_EQ(after.find("[mcp_servers.orvik]"), after.rfind("[mcp_servers.orvik]"));
}

// MARK: - Files on disk

class AIClientConfigUpdate : public ::testing::Test {
protected:
    // Must stay above the paths: members are initialized in the order they are declared, and the
    // paths are built from this folder.
    TempFolder home;
    std::string desktop = (home / "config/Claude/claude_desktop_config.json").string();
    std::string settings = (home / ".claude/settings.json").string();
    std::string codex = (home / ".codex/config.toml").string();

    // Names of the backups in one folder, without the path. The iterator throws when the folder
    // does not exist, so this is for use after the file has been written.
    std::vector<std::string> backupsIn(const fs::path& folder) const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().string().ends_with(files::backupSuffix)) out.push_back(entry.path().filename().string());
        return out;
    }
};

TEST_F(AIClientConfigUpdate, AMissingFileIsCreatedWithItsFolderAndNoBackup) {
    files::updateJSONConfig(desktop, true, "/opt/orvik-mcp");
    EXPECT_EQ(files::serverCommandInJSON(readFile(desktop)), "/opt/orvik-mcp");
    // There were no old bytes to save, so no backup may appear, not even an empty one.
    EXPECT_TRUE(backupsIn(fs::path(desktop).parent_path()).empty());
}

TEST_F(AIClientConfigUpdate, TheBackupIsMadeOnceWithTheOldBytes) {
    // The final line feed and the single-line layout tell these bytes apart from anything the
    // update writes itself.
    const std::string original = "{\"theme\": \"dark\"}\n";
    writeFile(desktop, original);
    files::updateJSONConfig(desktop, true, "/a/orvik-mcp");
    files::updateJSONConfig(desktop, true, "/b/orvik-mcp");
    files::updateJSONConfig(desktop, false, "");
    // After the second and third update the file on disk already held our entry. A backup made
    // anew each time would contain /a or /b instead of the user's text.
    EXPECT_EQ(readFile(desktop + files::backupSuffix), original);
    EXPECT_EQ(backupsIn(fs::path(desktop).parent_path()).size(), 1u);
    // Disconnecting does not bring the old bytes back: the empty mcpServers object remains.
    EXPECT_EQ(nlohmann::json::parse(readFile(desktop)), nlohmann::json::parse(R"({"mcpServers": {}, "theme": "dark"})"));
}

// A file already in the form the change gives is still read, backed up once and written anew.
TEST_F(AIClientConfigUpdate, AChangeThatLeavesTheBytesAsTheyWereIsStillBackedUpAndWritten) {
    // The starting bytes come from the same functions that the updates rely on, so applying the
    // change again must give identical text.
    const struct {
        const char* name;
        std::string path;
        std::string bytes;
        std::function<void(const std::string&)> update;
    } cases[] = {
        {"server entry", desktop, files::addingServer("/opt/orvik-mcp", std::nullopt),
         [](const std::string& p) { files::updateJSONConfig(p, true, "/opt/orvik-mcp"); }},
        {"allow list", settings, files::addingAllowEntry("mcp__orvik", std::nullopt),
         [](const std::string& p) { files::updateAllowList(p, true, "mcp__orvik"); }},
        {"server section", codex, files::addingSection("/opt/orvik-mcp", ""),
         [](const std::string& p) { files::updateTOMLConfig(p, true, "/opt/orvik-mcp"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.path, c.bytes);
        struct stat before {};
        // Since the contents are the same before and after, the inode is what shows a write. A new
        // file renamed over the old one has another inode, whereas writing in place would keep it.
        ASSERT_EQ(::stat(c.path.c_str(), &before), 0);
        c.update(c.path);
        EXPECT_EQ(readFile(c.path + files::backupSuffix), c.bytes);
        EXPECT_EQ(readFile(c.path), c.bytes);
        struct stat after {};
        ASSERT_EQ(::stat(c.path.c_str(), &after), 0);
        EXPECT_NE(after.st_ino, before.st_ino) << "written anew, atomically";
    }
}

TEST_F(AIClientConfigUpdate, AnEmptyFileGetsAnEmptyBackup) {
    writeFile(settings, "");
    files::updateAllowList(settings, true, "mcp__orvik");
    // Checked apart from the contents, so that an empty backup cannot be confused with none. An
    // empty file is backed up, unlike a missing one.
    EXPECT_TRUE(fs::exists(settings + files::backupSuffix));
    EXPECT_EQ(readFile(settings + files::backupSuffix), "");
    EXPECT_TRUE(files::allowListContains(readFile(settings), "mcp__orvik"));
}

TEST_F(AIClientConfigUpdate, ARefusedFileIsLeftAloneWithoutBackup) {
    // The path is a pointer to the fixture's member, so that the loop can tell from the address
    // which of the two update functions to call.
    const struct {
        const char* name;
        std::string* path;
        std::string bytes;
        const char* ending;
    } cases[] = {
        {"JSON that does not parse", &desktop, "{\"mcpServers\": {", kNotJSON},
        {"a config.toml that is not UTF-8", &codex, "model = \"caf\xe9\"\n[mcp_servers.orvik]\ncommand = \"/a\"\n",
         "The configuration file is not UTF-8 text, so Orvik left it alone."},
        {"a config.toml that does not parse", &codex, "model = \"o3\"\n[mcp_servers.other\ncommand = \"/x\"\n",
         "so Orvik left it alone."},
        {"a config.toml that defines a key twice", &codex, "a = 1\na = 2\n", "so Orvik left it alone."},
        // An inline server table: a new [mcp_servers.orvik] header would define it twice.
        {"a config.toml with the server written inline", &codex, "[mcp_servers]\norvik = { command = \"/old\" }\n",
         "so Orvik left it alone."},
        {"a config.toml with the server as dotted keys", &codex, "[mcp_servers]\norvik.command = \"/old\"\n",
         "so Orvik left it alone."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(*c.path, c.bytes);
        const std::string message = refusal([&] {
            if (c.path == &codex) files::updateTOMLConfig(codex, true, "/new/orvik-mcp");
            else files::updateJSONConfig(desktop, true, "/new/orvik-mcp");
        });
        // Only the ending is compared, because the message for bad TOML carries details in
        // parentheses before it.
        EXPECT_TRUE(message.ends_with(c.ending)) << message;
        EXPECT_EQ(readFile(*c.path), c.bytes);
        // The refusal has to come before anything is written, the backup included.
        EXPECT_FALSE(fs::exists(*c.path + files::backupSuffix));
        fs::remove(*c.path);
    }
    // Removal checks the syntax as well, even though this file has no section of ours to take out.
    EXPECT_TRUE(refusal([&] {
                    writeFile(codex, "model = \"o3\"\n[mcp_servers.other\n");
                    files::updateTOMLConfig(codex, false, "");
                }).starts_with("The configuration file is not valid TOML ("));
}

TEST_F(AIClientConfigUpdate, TOMLKeepsOtherServersByteForByte) {
    const std::string other = "[mcp_servers.other]\ncommand = \"/usr/bin/other\"\nargs = [\"--x\"]\n"
                              "startup_timeout_sec = 9007199254740993\ntool_timeout_sec = 1.50\n"
                              "env = { TOKEN = \"a\\u00e9b\" }  # kept as written\n";
    writeFile(codex, "# my settings\nmodel = \"o3\"\n\n" + other);
    files::updateTOMLConfig(codex, true, "/opt/orvik/orvik-mcp");
    const std::string connected = readFile(codex);
    EXPECT_NE(connected.find(other), std::string::npos);
    EXPECT_EQ(files::serverCommandInTOML(connected), "/opt/orvik/orvik-mcp");
    files::updateTOMLConfig(codex, false, "");
    // Connecting and disconnecting cancel out to the byte, so the blank line put in before our
    // section has to go again with it.
    EXPECT_EQ(readFile(codex), "# my settings\nmodel = \"o3\"\n\n" + other);

    // Our section in the middle: the next table keeps the comment written above it.
    const std::string work = "# for work\n[profiles.work]\nmodel = \"m\"\n";
    // Taking out a section in the middle must leave one blank line before the comment, neither
    // joining the two parts nor doubling the gap.
    writeFile(codex, "model = \"o3\"\n\n[mcp_servers.orvik]\ncommand = \"/old\"\n\n" + work);
    files::updateTOMLConfig(codex, false, "");
    EXPECT_EQ(readFile(codex), "model = \"o3\"\n\n" + work);
}

TEST_F(AIClientConfigUpdate, ALinkIsFollowedAndStaysALink) {
    const fs::path dotfiles = home / "dotfiles/claude-settings.json";
    writeFile(dotfiles, R"({"permissions": {"allow": ["Bash"]}})");
    fs::create_directories(fs::path(settings).parent_path());
    // A relative link is resolved from the folder it lies in, so this one leads from .claude up to
    // the home folder and into dotfiles.
    fs::create_symlink("../dotfiles/claude-settings.json", settings);
    files::updateAllowList(settings, true, "mcp__orvik");
    // Renaming a new file over the link itself would replace it with a plain file and leave the
    // one in dotfiles out of date.
    EXPECT_TRUE(fs::is_symlink(settings));
    EXPECT_EQ(nlohmann::json::parse(readFile(dotfiles)),
              nlohmann::json::parse(R"({"permissions": {"allow": ["Bash", "mcp__orvik"]}})"));
    // The backup lies beside the link, under the name the client uses, and holds the bytes of the
    // file the link led to.
    EXPECT_EQ(readFile(settings + files::backupSuffix), R"({"permissions": {"allow": ["Bash"]}})");

    // A link that leads nowhere yet: the file is made where it points.
    const fs::path later = home / "dotfiles/codex.toml";
    // Making a link does not create the folder it goes into.
    fs::create_directories(fs::path(codex).parent_path());
    fs::create_symlink(later, codex);
    files::updateTOMLConfig(codex, true, "/h/orvik-mcp");
    EXPECT_TRUE(fs::is_symlink(codex));
    EXPECT_EQ(files::serverCommandInTOML(readFile(later)), "/h/orvik-mcp");
}

TEST_F(AIClientConfigUpdate, ModeAndOwnerAreKeptAndTheBackupTakesTheSourceMode) {
    // With this mask a newly created file loses all group and other bits: 0664 would come out as
    // 0600. The modes can only match if they are set explicitly after creation.
    const mode_t oldMask = ::umask(077);
    for (unsigned mode : {0600u, 0640u, 0664u}) {
        SCOPED_TRACE(mode);
        writeFile(desktop, "{}");
        ::chmod(desktop.c_str(), mode);
        files::updateJSONConfig(desktop, true, "/h/orvik-mcp");
        EXPECT_EQ(modeOf(desktop), mode);
        EXPECT_EQ(modeOf(desktop + files::backupSuffix), mode) << "the umask has no say";
        // An existing backup is never replaced, so without this the next round would find the mode
        // of the previous one.
        fs::remove(desktop + files::backupSuffix);
    }
    ::umask(oldMask);
    // Skipping returns from the test at once, which is why the mask is put back above. The mode
    // checks have already run by this point.
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
    writeFile(codex, "model = \"o3\"\n");
    // chown takes plain numbers, so no account with these ids has to exist.
    ASSERT_EQ(::chown(codex.c_str(), 4321, 4322), 0);
    files::updateTOMLConfig(codex, true, "/h/orvik-mcp");
    struct stat st {};
    ::stat(codex.c_str(), &st);
    // The update writes a new file, which would belong to root here unless the owner and group
    // were carried over.
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
}

TEST_F(AIClientConfigUpdate, AnExistingBackupIsNeverReplaced) {
    writeFile(desktop + files::backupSuffix, "older");
    writeFile(desktop, "{}");
    // A backup that is already there is no error for the update, which goes ahead and leaves it
    // alone.
    files::updateJSONConfig(desktop, true, "/h/orvik-mcp");
    EXPECT_EQ(readFile(desktop + files::backupSuffix), "older");
    // Called directly, the backup function does throw when its target exists. The check after it
    // makes sure the failed call has not emptied or changed the file.
    EXPECT_THROW(files::writeBackup("new", desktop + files::backupSuffix, 0600), std::exception);
    EXPECT_EQ(readFile(desktop + files::backupSuffix), "older");
}

}  // namespace
}  // namespace tavlen
