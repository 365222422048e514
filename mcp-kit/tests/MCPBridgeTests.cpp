/*
 * Checks the messages exchanged over the bridge and the place where its two ends meet. Requests
 * and responses are encoded to a line of JSON and decoded again, with malformed lines giving an
 * empty optional. Project stamps, health and result notes are tested on their own. The socket
 * tests change environment variables through EnvironmentGuard, which puts the old values back when
 * each test ends; since the environment belongs to the whole process, these tests must not run
 * beside others in the same process.
 */
#include "mcp-kit/MCPBridge.h"
#include "mcp-kit/MCPProvider.h"
#include "platform/system/Places.h"

#include "mcp-kit/FNV1a.h"

#include "mcp-kit/tests/JSONPrinting.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>
#include <string>

#include <unistd.h>

using mcpkit::JSONValue;
namespace bridge = mcpkit::MCPBridge;

namespace {

// Sets or clears environment variables for one test and restores them afterwards.
class EnvironmentGuard {
public:
    // The old value is recorded before the change. A null value removes the variable, which
    // differs from setting it to an empty string.
    void set(const char* name, const char* value) {
        remember(name);
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Runs also when an ASSERT returns early from the test, so later tests see the environment
    // they started with. A variable that was unset before is removed again, not left empty.
    ~EnvironmentGuard() {
        for (const auto& [name, value] : saved_)
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
    }

private:
    void remember(const char* name) {
        // Only the first value seen is kept. The socket tests set the same variable several times,
        // and saving again would record a value the test itself had set.
        for (const auto& entry : saved_)
            if (entry.first == name) return;
        const char* old = std::getenv(name);
        // The text is copied because the pointer from getenv may stop being valid once the
        // variable is changed.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace

TEST(BridgeRequest, WritesOnlyPresentMembersAndReadsNullAsAbsent) {
    const bridge::Request plain("ID-1", "get_status", JSONValue(JSONValue::Object{}));
    // Absent members leave no key at all, not a null, and the keys come out sorted.
    EXPECT_EQ(plain.encoded(), R"({"arguments":{},"bridge":1,"id":"ID-1","tool":"get_status"})");

    // Null members read as absent, and the unknown "extra" is ignored, so a sender may add members
    // without being refused.
    const auto read = bridge::Request::decode(
        R"({"bridge":1,"id":"A","tool":"seek","arguments":{"time":1},"client":null,"project":null,"session":null,"extra":5})");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->client, std::nullopt);
    EXPECT_EQ(read->project, std::nullopt);
    EXPECT_EQ(read->session, std::nullopt);
    EXPECT_EQ(read->arguments, JSONValue::object({{"time", 1}}));

    // With every optional member filled in, and arguments that are an array, the round trip would
    // show any member lost on the way.
    const bridge::Request full("B", "look", JSONValue::array({1}), "Claude",
                               bridge::ProjectStamp("run1-3", "/p/a.orvik", "A", "p1"), "SESSION");
    const auto back = bridge::Request::decode(full.encoded());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, full);
}

TEST(BridgeRequest, StrictReading) {
    const std::string_view unreadable[] = {
        R"({"bridge":1,"id":"A","tool":"t"})",                                   // no arguments
        R"({"bridge":"1","id":"A","tool":"t","arguments":{}})",                  // bridge as text
        R"({"bridge":1.5,"id":"A","tool":"t","arguments":{}})",                  // bridge not an integer
        R"({"id":"A","tool":"t","arguments":{}})",                               // no bridge
        R"({"bridge":1,"id":5,"tool":"t","arguments":{}})",                      // id not text
        R"({"bridge":1,"id":"A","arguments":{}})",                               // no tool
        R"({"bridge":1,"id":"A","tool":"t","arguments":{},"client":3})",         // client of the wrong type
        R"({"bridge":1,"id":"A","tool":"t","arguments":{},"project":{"name":"x"}})",  // stamp without token
        R"({"bridge":1,"id":"A","tool":"t","arguments":{},"project":"p1"})",
        R"([1])",
        R"(not json)",
        "",
    };
    for (std::string_view line : unreadable) {
        SCOPED_TRACE(std::string(line));
        EXPECT_FALSE(bridge::Request::decode(line));
    }
    // Arguments that are present but null are accepted, while the first unreadable line above,
    // which has no such key, is not.
    const auto nullArguments = bridge::Request::decode(R"({"bridge":2,"id":"A","tool":"t","arguments":null})");
    ASSERT_TRUE(nullArguments);
    EXPECT_TRUE(nullArguments->arguments.isNull());
    EXPECT_EQ(nullArguments->bridge, 2);  // the router, not the reader, refuses other versions
}

TEST(BridgeResponse, RoundTripAndStrictReading) {
    const bridge::Response response("A", bridge::textResult("probe", false), std::nullopt,
                                    bridge::Health(2.5, bridge::CallState::running), "abc123");
    const auto back = bridge::Response::decode(response.encoded());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, response);
    EXPECT_EQ(back->health->mainThreadStuckSeconds, 2.5);

    // An empty id is still an id, and both members of health may be missing.
    EXPECT_TRUE(bridge::Response::decode(R"({"bridge":1,"id":"","result":{},"health":{}})"));
    // One bad part makes the whole response unreadable. An unknown call state or one with a
    // capital letter is refused, not read as "unknown".
    const std::string_view unreadable[] = {
        R"({"bridge":1,"id":"A","result":{},"health":{"call":"lost"}})",
        R"({"bridge":1,"id":"A","result":{},"health":{"call":"Running"}})",
        R"({"bridge":1,"id":"A","result":{},"health":{"mainThreadStuckSeconds":"3"}})",
        R"({"bridge":1,"id":"A"})",
        R"({"bridge":1,"result":{}})",
        R"({"bridge":1,"id":"A","result":{},"catalog":7})",
        R"({"bridge":1,"id":"A","result":{},"health":[]})",
    };
    for (std::string_view line : unreadable) {
        SCOPED_TRACE(std::string(line));
        EXPECT_FALSE(bridge::Response::decode(line));
    }
    // Each state must survive being written as its raw name and read back; a new state needs
    // adding to this list by hand.
    for (auto state : {bridge::CallState::waiting, bridge::CallState::running, bridge::CallState::finished,
                       bridge::CallState::dropped, bridge::CallState::unknown})
        EXPECT_EQ(bridge::callStateFromRaw(bridge::rawValue(state)), state);
}

TEST(BridgeHealth, EqualityComparesBothFields) {
    EXPECT_EQ(bridge::Health(), bridge::Health());
    // Zero seconds is a measured value and differs from having none.
    EXPECT_NE(bridge::Health(0.0, std::nullopt), bridge::Health());
    EXPECT_NE(bridge::Health(1.0, bridge::CallState::waiting), bridge::Health(1.0, bridge::CallState::running));
}

TEST(BridgeProjectStamp, RunIsTheTokenUpToTheFirstHyphen) {
    EXPECT_EQ(bridge::ProjectStamp("ab12cd34-7", std::nullopt, "n", std::nullopt).run(), "ab12cd34");
    EXPECT_EQ(bridge::ProjectStamp("a-b-c", std::nullopt, "n", std::nullopt).run(), "a");
    EXPECT_EQ(bridge::ProjectStamp("whole", std::nullopt, "n", std::nullopt).run(), "whole");
    // A leading hyphen leaves nothing before it, so the run is empty, while a token with no hyphen
    // is the run as a whole.
    EXPECT_EQ(bridge::ProjectStamp("-x", std::nullopt, "n", std::nullopt).run(), "");
}

TEST(BridgeProjectStamp, SameProjectByTokenOrStandardizedPath) {
    using Stamp = bridge::ProjectStamp;
    struct Case {
        Stamp a, b;
        bool same;
    };
    // Equal tokens settle it, even when names, paths and ids differ. With different tokens both
    // stamps need a path, and the paths are compared after standardizing, so "/m/sub/../p.orvik"
    // matches "/m/p.orvik". The shared name "A" is never enough.
    const Case cases[] = {
        {Stamp("r-1", std::nullopt, "A", std::nullopt), Stamp("r-1", "/x", "B", "p9"), true},
        {Stamp("r-1", std::nullopt, "A", std::nullopt), Stamp("r-2", std::nullopt, "A", std::nullopt), false},
        {Stamp("r-1", "/m/./p.orvik", "A", std::nullopt), Stamp("r-2", "/m/p.orvik", "A", std::nullopt), true},
        {Stamp("r-1", "/m/folder/", "A", std::nullopt), Stamp("r-2", "/m/folder", "A", std::nullopt), true},
        {Stamp("r-1", "/m/sub/../p.orvik", "A", std::nullopt), Stamp("r-2", "/m/p.orvik", "A", std::nullopt), true},
        {Stamp("r-1", "/m/p.orvik", "A", std::nullopt), Stamp("r-2", "/m/q.orvik", "A", std::nullopt), false},
        {Stamp("r-1", "/m/p.orvik", "A", std::nullopt), Stamp("r-2", std::nullopt, "A", std::nullopt), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.path.value_or("-") + " / " + c.b.path.value_or("-"));
        EXPECT_EQ(c.a.isSameProject(c.b), c.same);
        // Asked from both sides, since the answer must not depend on which stamp is the receiver.
        EXPECT_EQ(c.b.isSameProject(c.a), c.same);
    }
    // Empty and "." parts are dropped, ".." removes the "c" before it, and the closing slash goes,
    // leaving "/a/b/d". Above the root ".." has nothing to remove and vanishes, but at the start
    // of a relative path it has to stay.
    EXPECT_EQ(bridge::standardizedPath("/a//b/./c/../d/"), "/a/b/d");
    EXPECT_EQ(bridge::standardizedPath("/../a"), "/a");
    EXPECT_EQ(bridge::standardizedPath("../a/./b"), "../a/b");
    EXPECT_EQ(bridge::standardizedPath("/"), "/");
}

TEST(BridgeResults, TextResultAndAddingNote) {
    EXPECT_EQ(bridge::textResult("hi", true).encodedData(),
              R"({"content":[{"text":"hi","type":"text"}],"isError":true})");

    // The note goes in front of the existing content. Where content is missing or isn't an array,
    // a new list with just the note takes its place, and the other members stay. A result that
    // isn't an object has nowhere to put a note and comes back unchanged.
    const JSONValue result = JSONValue::decode(R"({"content":[{"type":"text","text":"body"}],"isError":false})");
    EXPECT_EQ(bridge::addingNote("note", result),
              JSONValue::decode(R"({"content":[{"type":"text","text":"note"},{"type":"text","text":"body"}],"isError":false})"));
    EXPECT_EQ(bridge::addingNote("note", JSONValue::decode(R"({"isError":true})")),
              JSONValue::decode(R"({"content":[{"type":"text","text":"note"}],"isError":true})"));
    EXPECT_EQ(bridge::addingNote("note", JSONValue::decode(R"({"content":"odd"})")),
              JSONValue::decode(R"({"content":[{"type":"text","text":"note"}]})"));
    EXPECT_EQ(bridge::addingNote("note", JSONValue("text")), JSONValue("text"));
}

TEST(BridgeSocketPath, RuntimeFolderThenDataHomeThenTheShortTemporaryName) {
    EnvironmentGuard env;
    // Both variables are set at first to show that the runtime folder wins; they are then removed
    // one at a time to reach the next choice.
    env.set("XDG_RUNTIME_DIR", "/run/user/1000");
    env.set("XDG_DATA_HOME", "/data");
    EXPECT_EQ(bridge::socketPath("com.tavlen.Tavlen", "/home/u"), "/run/user/1000/com.tavlen.Tavlen/mcp.sock");
    env.set("XDG_RUNTIME_DIR", nullptr);
    EXPECT_EQ(bridge::socketPath("com.tavlen.Tavlen", "/home/u"), "/data/com.tavlen.Tavlen/mcp.sock");
    env.set("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(bridge::socketPath("com.tavlen.Tavlen", "/home/u"), "/home/u/.local/share/com.tavlen.Tavlen/mcp.sock");
    // A relative data folder counts as unset, since it would lead to a different place for each
    // working directory.
    env.set("XDG_DATA_HOME", "relative/ignored");
    EXPECT_EQ(bridge::socketPath("com.tavlen.Tavlen", "/home/u"), "/home/u/.local/share/com.tavlen.Tavlen/mcp.sock");
}

// Where the runtime or data folder makes the path 104 bytes or more, the socket moves to a short
// name in /tmp that is the folder's own: two folders of one user never share an application.
TEST(BridgeSocketPath, ALongFolderMovesToAShortNameOfItsOwn) {
    EnvironmentGuard env;
    const std::string id = "com.tavlen.Tavlen";
    // "/.local/share/" + "/mcp.sock" and the identifier: homes that make the path 103 and 104 bytes.
    const std::size_t fixed = std::string("/.local/share/").size() + id.size() + std::string("/mcp.sock").size();
    // The fixed parts take 14 + 17 + 9 = 40 bytes, so this home is a slash and 62 letters, 63
    // bytes, and the whole path comes to 103. One more letter reaches the limit of 104.
    const std::string home103 = "/" + std::string(103 - fixed - 1, 'h');
    // At 105 bytes this is over the limit before anything is appended.
    const std::string longFolder = "/srv/" + std::string(100, 'd');
    const std::string temporary = "/tmp/tavlen-mcp-" + std::to_string(::getuid()) + "-";

    struct Case {
        const char* what;
        const char* runtime;  // XDG_RUNTIME_DIR, or unset
        std::string data;     // XDG_DATA_HOME, or unset when empty
        std::string home;
        bool kept;            // the path in the folder itself stays
    };
    // The cases sit on both sides of the limit. The long ones come in pairs that differ by a
    // single letter or a short ending, so that a name made from only part of the folder, or from
    // its length, would collide.
    const std::vector<Case> cases{
        {"103 bytes under the home", nullptr, "", home103, true},
        {"104 bytes under the home", nullptr, "", home103 + "h", false},
        // Bytes of multi-byte characters count one by one: "é" is two bytes.
        {"104 bytes with a two-byte letter", nullptr, "", home103.substr(0, home103.size() - 1) + "\xC3\xA9", false},
        {"103 bytes with a two-byte letter", nullptr, "", home103.substr(0, home103.size() - 2) + "\xC3\xA9", true},
        {"another long home", nullptr, "", home103 + "i", false},
        {"a long data folder", nullptr, longFolder + "/one", "/home/u", false},
        {"a second long data folder", nullptr, longFolder + "/two", "/home/u", false},
        {"a long runtime folder", "/run/user/1000/a-runtime-folder-name-long-enough-to-push-the-socket-past-the-limit", "",
         "/home/u", false},
        {"a second long runtime folder", "/run/user/1000/b-runtime-folder-name-long-enough-to-push-the-socket-past-the-limit",
         "", "/home/u", false},
    };
    std::map<std::string, std::string> namedBy;  // moved name -> the case that gave it
    for (const Case& c : cases) {
        env.set("XDG_RUNTIME_DIR", c.runtime);
        env.set("XDG_DATA_HOME", c.data.empty() ? nullptr : c.data.c_str());
        // This is the path before any shortening, the yardstick for whether the socket should have
        // moved.
        const std::string inFolder = (platform::Places::runtimeHome(id, c.home) / "mcp.sock").string();
        const std::string path = bridge::socketPath(id, c.home);
        EXPECT_EQ(bridge::socketPath(id, c.home), path) << c.what << ": the same folder gives the same name";
        if (c.kept) {
            EXPECT_EQ(path, inFolder) << c.what;
            EXPECT_EQ(path.size(), 103U) << c.what;
            continue;
        }
        EXPECT_GE(inFolder.size(), 104U) << c.what;
        // The size test comes before the digit scan and guarantees at least one character between
        // the prefix and the five of ".sock"; without it the scan could be given a reversed range.
        EXPECT_TRUE(path.starts_with(temporary) && path.ends_with(".sock") && path.size() > temporary.size() + 5 &&
                    std::all_of(path.begin() + temporary.size(), path.end() - 5, [](char d) { return d >= '0' && d <= '9'; }))
            << c.what << ": " << path;
        // Room to spare in sun_path, which holds 107 bytes and the terminating zero.
        EXPECT_LE(path.size(), 52U) << c.what;
        // emplace leaves an existing entry alone, so on a clash other points to the earlier case
        // and the message can name both.
        const auto [other, added] = namedBy.emplace(path, c.what);
        EXPECT_TRUE(added) << c.what << " shares its socket with " << other->second;
    }

    // The helper's home argument matters only through the folder: one data folder, one name.
    env.set("XDG_RUNTIME_DIR", nullptr);
    env.set("XDG_DATA_HOME", (longFolder + "/one").c_str());
    EXPECT_EQ(bridge::socketPath(id, "/home/u"), bridge::socketPath(id, "/home/v"));
}

TEST(BridgeSocketPath, FallbackHashIsFnv1a) {
    // The results are literals, not computed a second time, so a change to the hash's constants or
    // to the order of its steps fails here.
    EXPECT_EQ(mcpkit::fnv1a64(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(mcpkit::fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(mcpkit::fnv1a64("foobar"), 0x85944171f73967e8ULL);
}

TEST(BridgeSocketPath, BothEndsTakeTheUserDatabasesHomeWhateverHomeSays) {
    // A helper started with another $HOME than the application's still finds its socket.
    passwd* user = ::getpwuid(::getuid());
    ASSERT_TRUE(user && user->pw_dir && user->pw_dir[0]);
    // Copied at once, because getpwuid returns storage that a later call may overwrite, and
    // realHomeDirectory() is called below.
    const std::string databaseHome = user->pw_dir;
    EnvironmentGuard env;
    env.set("XDG_RUNTIME_DIR", nullptr);
    env.set("XDG_DATA_HOME", nullptr);
    env.set("HOME", "/tmp/orvik-other-home");
    EXPECT_EQ(bridge::realHomeDirectory(), databaseHome);
    // The expected path goes through the same shortening, so the test also holds for an account
    // whose home is long enough to move the socket.
    EXPECT_EQ(bridge::socketPath("com.tavlen.Tavlen", bridge::realHomeDirectory()),
              bridge::socketPathThatFits(databaseHome + "/.local/share/com.tavlen.Tavlen/mcp.sock", "tavlen-mcp", 104));
    // The providers file is an ordinary file with no socket length limit, so its path is expected
    // in the data folder however long it is.
    EXPECT_EQ(mcpkit::MCPProviderMarker::url("com.tavlen.Tavlen", bridge::realHomeDirectory()),
              databaseHome + "/.local/share/com.tavlen.Tavlen/mcp-providers.json");
}

TEST(BridgeHome, RealHomeDirectoryIsAnAbsolutePath) {
    const std::string home = bridge::realHomeDirectory();
    ASSERT_FALSE(home.empty());
    EXPECT_EQ(home.front(), '/');
}

// An answer read with a known value holds that very value where its text stands and reads as the
// plain reading does; an unreadable line stays unreadable.
TEST(BridgeResponse, ReadingWithAKnownValueTakesItWhereItsTextStands) {
    const JSONValue content = JSONValue::decode(R"([{"text":"{\"a\":1}","type":"text"}])");
    const std::string contentText = content.encodedData();
    const std::string line = R"({"bridge":1,"id":"A","result":{"content":)" + contentText + R"(,"isError":false}})";
    const auto plain = bridge::Response::decode(line);
    const auto read = bridge::Response::decode(line, content, contentText);
    ASSERT_TRUE(plain);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, *plain);
    // The marker replaces only the very value passed in, so its appearance shows that the decoded
    // result holds content itself and not an equal copy.
    EXPECT_EQ(read->result.encodedData(content, "KNOWN"), R"({"content":KNOWN,"isError":false})");
    // First the closing brace is cut off, then the id is left out: knowing the value's text
    // doesn't loosen the checks on the rest of the line.
    EXPECT_EQ(bridge::Response::decode(line.substr(0, line.size() - 1), content, contentText), std::nullopt);
    EXPECT_EQ(bridge::Response::decode(R"({"bridge":1,"result":)" + contentText + "}", content, contentText),
              std::nullopt);
}
