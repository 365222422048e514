// Where the project tools write and what they say about what they read, through the bridge
// socket of a bridge wired as the application wires it.
#include "Tavlen/tests/ai/AIBridgeHomeTest.h"

#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/ai/bridge/AIRound.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "core/media/FileURL.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace tavlen {
namespace {

using mcpkit::JSONValue;

class AIBridgePlacesTest : public testing::AIBridgeHomeTest {
protected:
    void SetUp() override {
        makeHome("orvik-pl");
        fs::create_directories(home / "Downloads");
        startBridge();
        ASSERT_FALSE(socket.starts_with("/tmp/tavlen-mcp-")) << "the test's own socket path is too long: " << socket;
    }
    static JSONValue payload(const JSONValue& result) {
        const std::string text = testing::resultText(result);
        EXPECT_TRUE(text.starts_with("{")) << text;
        return text.starts_with("{") ? JSONValue::decode(text) : JSONValue::object({});
    }
    // A text member, or "" when there is none.
    static std::string member(const JSONValue& answer, std::string_view key) {
        const std::string* text = answer.stringMember(key);
        return text ? *text : std::string();
    }
    static std::string question(const JSONValue& answer) {
        EXPECT_EQ(answer.stringMember("status") ? *answer.stringMember("status") : "", "needs_confirmation")
            << answer.encodedString();
        return answer.stringMember("question") ? *answer.stringMember("question") : "";
    }

};

TEST_F(AIBridgePlacesTest, PlacesThatNoDocumentBelongsInAreRefusedInWords) {
    const fs::path cwd = fs::current_path();
    fs::create_directories(root / "work");
    fs::current_path(root / "work");
    struct Case {
        const char* what;
        std::string tool;
        JSONValue arguments;
        std::string starts;
        std::string holds = {};
    };
    const std::string longName(300, 'x');
    const std::vector<Case> cases{
        // A number reads as its text, the folder "7", which no opened folder holds.
        {"a number given as the folder", "new_project", JSONValue::object({{"name", "Cut"}, {"folder", 7}}),
         "Not created: folder \"7\" is not a full path, and no folder is opened for this session to hold it."},
        {"a relative path to save to", "save_project", JSONValue::object({{"path", "cuts/Cut"}}),
         "Not saved: path \"cuts/Cut\" is not a full path"},
        {"the device folder", "save_project", JSONValue::object({{"path", "/dev/null"}}),
         "Not saved: /dev/null lies in /dev, where the system keeps its devices"},
        {"a folder of the system's state", "new_project", JSONValue::object({{"name", "Cut"}, {"folder", "/proc/self"}}),
         "Not created: /proc/", " lies in /proc, where the system keeps the state of running programs"},
        {"a line break in the name", "new_project", JSONValue::object({{"name", "Cut\nTwo"}, {"folder", root.string()}}),
         "Not created: the path holds a control character"},
        // A path to save at is refused before anything opens, quoted whole.
        {"a tab in the folder", "save_project", JSONValue::object({{"path", (root / "a\tb" / "Cut").string()}}),
         "path holds a control character"},
        // A name the arguments take, too long only with its extension.
        {"a file name over 255 bytes", "new_project",
         JSONValue::object({{"name", std::string(252, 'x')}, {"folder", root.string()}}),
         "Not created: the name \"xxx", ".orvik\" is 258 bytes long; the file system takes at most 255 bytes for one name."},
        {"a folder name over 255 bytes", "save_project", JSONValue::object({{"path", (root / longName / "Cut").string()}}),
         "Not saved: the name \"xxx", "x\" is 300 bytes long"},
    };
    for (const Case& c : cases) {
        const std::string text = refusal(c.tool, c.arguments);
        EXPECT_TRUE(text.starts_with(c.starts)) << c.what << ": " << text;
        EXPECT_NE(text.find(c.holds), std::string::npos) << c.what << ": " << text;
    }
    fs::current_path(cwd);
    // Nothing was written anywhere, and the main window's project is still untitled.
    EXPECT_TRUE(fs::is_empty(root / "work"));
    EXPECT_FALSE(fs::exists("/dev/null.orvik"));
    EXPECT_FALSE(fs::exists(root / "a\tb"));
    EXPECT_FALSE(registry.primary().documentURL());
    EXPECT_EQ(registry.allProjects().size(), 1u);
}

TEST_F(AIBridgePlacesTest, WritingOutsideTheOpenedFolderAsksOnceForThatPlace) {
    const fs::path media = root / "media";
    fs::create_directories(media);
    fs::create_directories(root / "secret");
    fs::create_directory_symlink(root / "secret", media / "link");
    ASSERT_FALSE(testing::isError(call("open_folder", JSONValue::object({{"path", media.string()}}))));

    // The workspace's own projects folder takes a new project without a question.
    const JSONValue first = payload(call("new_project", JSONValue::object({{"name", "Cut"}})));
    ASSERT_TRUE(first.stringMember("created"));
    EXPECT_EQ(*first.stringMember("created"), (media / "Orvik" / "Projects" / "Cut.orvik").string());

    // Out through "..": a question bound to that file, and nothing written before the answer.
    const JSONValue outside = JSONValue::object({{"name", "Trailer"}, {"folder", "../outside"}});
    const JSONValue asked = payload(call("new_project", outside));
    EXPECT_EQ(question(asked), "Orvik needs to save Trailer.orvik in " + (root / "outside").string() +
                                   ", which is outside the folder you opened. Allow it? Orvik then remembers that folder "
                                   "and does not ask again for files in it.");
    EXPECT_FALSE(fs::exists(root / "outside"));
    ASSERT_TRUE(asked.stringMember("confirm_token"));
    const std::string token = *asked.stringMember("confirm_token");
    // The token is good for that file only.
    const JSONValue other = payload(
        call("new_project", JSONValue::object({{"name", "Other"}, {"folder", "../elsewhere"}, {"confirm_token", token}})));
    EXPECT_TRUE(other.stringMember("confirm_token_refused"));
    EXPECT_FALSE(fs::exists(root / "elsewhere"));

    JSONValue::Object agreed = *outside.objectValue();
    agreed["confirm_token"] = token;
    EXPECT_EQ(member(payload(call("new_project", JSONValue(agreed))), "created"),
              (root / "outside" / "Trailer.orvik").string());
    // That folder is remembered: the first project (whose own folder is elsewhere) saves there
    // without a question.
    EXPECT_EQ(member(payload(call("save_project", JSONValue::object({{"project", "p1"},
                                                                     {"path", (root / "outside" / "Cut v2").string()}}))),
                     "saved"),
              (root / "outside" / "Cut v2.orvik").string());

    // A link inside the opened folder writes where it leads, so it is asked about as that place.
    const JSONValue linked = payload(call("save_project", JSONValue::object({{"path", "link/Cut"}})));
    EXPECT_EQ(question(linked), "Orvik needs to save Cut.orvik in " + (root / "secret").string() +
                                    ", which is outside the folder you opened. Allow it? Orvik then remembers that "
                                    "folder and does not ask again for files in it.");
    EXPECT_TRUE(fs::is_empty(root / "secret"));
}

TEST_F(AIBridgePlacesTest, WithoutAFolderNewProjectsStillGoToTheDefaultProjectsFolder) {
    const JSONValue made = payload(call("new_project", JSONValue::object({{"name", "Cut"}})));
    ASSERT_TRUE(made.stringMember("created"));
    EXPECT_EQ(*made.stringMember("created"), (home / "Downloads" / "Orvik" / "Projects" / "Cut.orvik").string());
    EXPECT_TRUE(fs::is_regular_file(home / "Downloads" / "Orvik" / "Projects" / "Cut.orvik"));
    // Elsewhere in the home folder the user is asked first.
    const JSONValue asked = payload(call("save_project", JSONValue::object({{"path", "~/Documents/Cut"}})));
    EXPECT_EQ(question(asked).rfind("Orvik needs to save Cut.orvik in " + (home / "Documents").string(), 0), 0u);
    EXPECT_FALSE(fs::exists(home / "Documents"));
}

TEST_F(AIBridgePlacesTest, AHugeNameOrClientIsBoundedAndTheNextCallIsAnswered) {
    // Megabytes of name are refused before anything looks at them, so the main thread is free
    // for the next call.
    const std::string huge(6 << 20, 'n');
    // A name is one file name, a folder a path.
    for (const auto& [key, most] : {std::pair{"name", "255"}, {"version", "255"}, {"folder", "4096"}}) {
        const std::string text = refusal("new_project", JSONValue::object({{key, huge}}));
        EXPECT_EQ(text, std::string(key) + " is too long (6291456 bytes; at most " + most + "). Nothing was done.");
    }
    EXPECT_EQ(refusal("save_project", JSONValue::object({{"path", huge}})),
              "path is too long (6291456 bytes; at most 4096). Nothing was done.");
    EXPECT_FALSE(registry.primary().documentURL());
    EXPECT_EQ(registry.primary().displayName(), "Untitled");
    EXPECT_EQ(payload(call("get_status", JSONValue::object({})))["projects"]->arrayValue()->size(), 1u);

    // A client's own name is shown in the activity banner and the sidebar: it arrives bounded.
    // A project of its own in the background, so that no editor is brought forward (the test has
    // no main window).
    ASSERT_FALSE(testing::isError(call("set_view", JSONValue::object({{"mode", "background"}}))));
    const JSONValue made = payload(call("new_project", JSONValue::object({{"name", "Bound"}})));
    ASSERT_TRUE(made.stringMember("project"));
    ASSERT_EQ(*made.stringMember("project"), "p2");
    const JSONValue sought =
        call("seek", JSONValue::object({{"time", 0}, {"project", "p2"}}), std::string(1 << 20, 'c'));
    ASSERT_FALSE(testing::isError(sought)) << testing::resultText(sought);
    AIRound* round = bridge->activity().rounds->find("p2");
    ASSERT_NE(round, nullptr);
    EXPECT_LE(round->clientName().size(), 80u);
    EXPECT_NE(round->clientName().find("\u2026"), std::string::npos);
}

// The answer names the missing media only: a file that is there but damaged is the export's to
// name, when it is asked for.
TEST_F(AIBridgePlacesTest, OpeningAProjectWithDamagedMediaAnswersItsOwnMembersOnly) {
    ORVIK_REQUIRE_TOOL("ffprobe");
    const fs::path media = root / "media";
    fs::create_directories(media);
    fs::copy_file(mediatest::fixtures().h264Audio, media / "good.mp4");
    std::ofstream(media / "broken.mp4") << "not a movie";
    // ffprobe judges which of the two can be read.
    EXPECT_EQ(mediatest::runTool({"ffprobe", "-v", "error", (media / "good.mp4").string()}, true).exitCode, 0);
    EXPECT_NE(mediatest::runTool({"ffprobe", "-v", "error", (media / "broken.mp4").string()}, true).exitCode, 0);

    {
    VideoEditProject scratch;
    scratch.mutate([&](TimelineState& s) {
        std::vector<EditClip> clips;
        for (const char* name : {"good.mp4", "broken.mp4"}) {
            EditClip clip;
            clip.sourceURL = FileURL::fromPath(media / name);
            clip.sourceDuration = 1;
            clip.timelineStart = clips.empty() ? 0 : 1;
            clips.push_back(clip);
        }
        s.mainClips = SharedList<EditClip>(clips);
    });
    ASSERT_TRUE(scratch.saveAs(media / "Cut.orvik"));
    }

    // The project lies in the folder the user opened, so it opens without a question.
    ASSERT_FALSE(testing::isError(call("open_folder", JSONValue::object({{"path", media.string()}}))));
    const JSONValue opened = payload(call("open_project", JSONValue::object({{"path", (media / "Cut.orvik").string()}})));
    ASSERT_TRUE(opened["clips"]) << opened.encodedString();
    EXPECT_EQ(*opened["clips"]->doubleValue(), 2.0);
    EXPECT_EQ(opened["unreadable_media"], nullptr) << opened.encodedString();
    EXPECT_EQ(opened["note"], nullptr) << opened.encodedString();
    EXPECT_EQ(opened["missing_media"], nullptr) << opened.encodedString();
}

}  // namespace
}  // namespace tavlen
