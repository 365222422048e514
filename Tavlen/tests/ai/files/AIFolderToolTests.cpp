/*
 * Drives the open_folder tool through the router, and the media scan on its own, against real
 * files in a temporary folder made for each test. A test writes files, calls the tool, and reads
 * either the sentence it answers with or the JSON payload. The workspace is shared by the calls of
 * one test: a folder opened by one call is the base for relative paths in the next and makes the
 * files in it readable. The order of calls therefore matters, and refused calls are checked to
 * leave the workspace as it was.
 */
#include "Tavlen/tests/ai/AIRouterToolTest.h"

#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/ai/files/AIFolderTool.h"
#include "Tavlen/ai/files/AIMediaScan.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace tavlen {
namespace {

using mcpkit::JSONValue;

void write(const fs::path& file, const std::string& text = "x") {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// Takes the expected value from the file itself through ffprobe, so the tests need no fixed
// numbers for it. The output options strip section names and keys, leaving a bare number for
// std::stod, which throws if nothing numeric was printed.
double probed(const fs::path& file, const std::string& entry) {
    const auto result = mediatest::runTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", entry, "-of",
                                            "default=noprint_wrappers=1:nokey=1", file.string()});
    return std::stod(result.out);
}

class AIFolderToolTest : public testing::AIRouterToolTest {
protected:
    void SetUp() override {
        AIRouterToolTest::SetUp();
        // The process id and test name keep runs at the same time apart; the removal below clears
        // what an earlier run with the same id may have left.
        root = fs::temp_directory_path() / ("orvik-ai-folder-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        media = root / "Trip";
        fs::create_directories(media);
        tool.install(router);
    }
    void TearDown() override { fs::remove_all(root); }

    JSONValue call(JSONValue arguments) { return callTool("open_folder", std::move(arguments)); }

    // Tests open media, while root around it holds what must lie outside the opened folder, such
    // as Secret and home.
    fs::path root, media;
    AIFolderTool tool{registry, workspace};
};

TEST_F(AIFolderToolTest, ScansMediaInNameOrderLeavingOutHiddenLinksAndProductFolders) {
    // The names show the order and the gaps: 9 comes before 10 because digits are compared as a
    // number, case does not part "c.wav" from "Clip", and "g.xyz" is dropped for its unknown
    // extension. The hidden folder is left out silently, but the Orvik folder is reported in
    // skippedProductFolder.
    for (const char* name : {"Clip 10.mov", "Clip 9.mov", "b.PNG", "c.wav", "d.srt", "e.orvik", "notes.txt", "f.pdf",
                             "g.xyz", ".hidden/h.mp4", "Orvik/Exports/old.mp4", "sub/i.mp3"})
        write(media / name);
    fs::create_symlink(media / "c.wav", media / "link.wav");
    const AIMediaScan::Result scan = AIMediaScan::scan(media, 100);
    std::vector<std::string> listed;
    for (const auto& entry : scan.entries)
        listed.push_back(relativeDisplayPath(entry.url, media) + ":" + std::string(AIMediaScan::rawValue(entry.kind)));
    EXPECT_EQ(listed, (std::vector<std::string>{"b.PNG:image", "c.wav:audio", "Clip 9.mov:video", "Clip 10.mov:video",
                                                "d.srt:subtitle", "e.orvik:project", "f.pdf:document",
                                                "notes.txt:document", "sub/i.mp3:audio"}));
    EXPECT_TRUE(scan.skippedProductFolder);
    EXPECT_FALSE(scan.truncated);
    // With a limit of one and more media present, the result is cut and says so.
    const AIMediaScan::Result one = AIMediaScan::scan(media, 1);
    EXPECT_EQ(one.entries.size(), 1u);
    EXPECT_TRUE(one.truncated);
    // A file or a missing path given as the folder yields an empty result instead of an exception.
    EXPECT_TRUE(AIMediaScan::scan(media / "b.PNG", 5).entries.empty());
    EXPECT_TRUE(AIMediaScan::scan(root / "missing", 5).entries.empty());
}

TEST_F(AIFolderToolTest, ScansInTheOrderAFileManagerListsNames) {
    // Accents and full-width letters by the locale's rules, not by their code points; names the
    // same but for case in one fixed order, whichever the walk met first.
    const std::vector<std::string> expected{"a.mp3",     "A.mp3",     "a2.mov",     "a10.mov",  "ábc.mov",
                                            "B1.mov",    "Émile.mov", "sub/a1.mov", "Ｗide.mov", "wide2.mov",
                                            "zebra.mov", "Zoe.mov"};
    // Files are written in reverse of the expected order, so a scan that only kept the order of
    // creation would not pass.
    for (auto name = expected.rbegin(); name != expected.rend(); ++name) write(media / *name);
    std::vector<std::string> listed;
    for (const auto& entry : AIMediaScan::scan(media, 100).entries) listed.push_back(relativeDisplayPath(entry.url, media));
    EXPECT_EQ(listed, expected);
}

TEST_F(AIFolderToolTest, ListsTheFolderWithWhatTheProbesFound) {
    ORVIK_REQUIRE_TOOL("ffprobe");
    const auto& fixtures = mediatest::fixtures();
    fs::copy_file(fixtures.h264Audio, media / "a.mp4");
    fs::copy_file(fixtures.still, media / "still.png");
    fs::copy_file(fixtures.mono44k, media / "tone.wav");
    // Plain text under a movie name: it is still listed as a video, but the probe cannot read it.
    write(media / "broken.mov", "not a movie");
    write(media / "Orvik" / "Projects" / "old.orvik");

    // Each of the calls up to the empty workspace check must be turned down in words: no path, a
    // file instead of a folder, no selection, and folders that are too broad.
    EXPECT_EQ(testing::resultText(call(JSONValue::object({}))), "Pass path (the folder the user named), or from_finder=true.");
    EXPECT_EQ(testing::resultText(call(JSONValue::object({{"path", (media / "a.mp4").string()}}))),
              (media / "a.mp4").string() + " is not a folder on this computer.");
    EXPECT_EQ(testing::resultText(call(JSONValue::object({{"from_finder", true}}))),
              "Nothing is selected in the file manager and no file manager window is open. Ask the user to select the "
              "files or open the folder in the file manager, or to tell you the folder.");
    // Only the middle of the sentence is compared.
    for (const std::string& broad : {std::string("/"), std::string("/usr"), std::string("~")})
        EXPECT_NE(testing::resultText(call(JSONValue::object({{"path", broad}}))).find(" is too broad to open (the root"),
                  std::string::npos)
            << broad;
    EXPECT_TRUE(workspace.folders().empty());

    const JSONValue listing = payload(call(JSONValue::object({{"path", media.string()}})));
    // The unreadable broken.mov counts as a video beside a.mp4, which gives 2. Kinds with no file,
    // such as subtitle, have no key at all, and old.orvik is not counted because it lies in the
    // Orvik subfolder.
    EXPECT_EQ(*listing.stringMember("folder"), media.string());    EXPECT_EQ(*listing["counts"], JSONValue::object({{"audio", 1}, {"image", 1}, {"video", 2}}));
    EXPECT_EQ(*listing.stringMember("note"),
              "The Orvik subfolder (Tavlen in folders from before the rename: earlier exports and projects) is not listed.");
    EXPECT_EQ(*listing.stringMember("output_folder"), (media / "Orvik").string());
    // Keyed by relative path, so the checks below do not depend on the order of the listing.
    std::map<std::string, JSONValue> files;
    for (const JSONValue& file : *listing["files"]->arrayValue()) files[*file.stringMember("path")] = file;
    ASSERT_EQ(files.size(), 4u);
    const JSONValue& video = files.at("a.mp4");
    EXPECT_EQ(*video.stringMember("kind"), "video");
    EXPECT_EQ(*video["width"]->doubleValue(), probed(media / "a.mp4", "stream=width"));
    EXPECT_EQ(*video["height"]->doubleValue(), probed(media / "a.mp4", "stream=height"));
    EXPECT_NEAR(*video["duration"]->doubleValue(), probed(media / "a.mp4", "format=duration"), 0.05);
    EXPECT_EQ(*video["fps"]->doubleValue(), 24.0);
    EXPECT_EQ(*video["has_audio"]->boolValue(), true);
    EXPECT_EQ(*files.at("broken.mov")["unreadable"]->boolValue(), true);
    // An unreadable file carries its flag and no duration key, rather than a duration of zero.
    EXPECT_FALSE(files.at("broken.mov")["duration"]);
    EXPECT_EQ(*files.at("still.png")["width"]->doubleValue(), 192.0);
    EXPECT_NEAR(*files.at("tone.wav")["duration"]->doubleValue(), 1.0, 0.01);
    // Size is in units of 1048576 bytes, rounded to one decimal: 2700000 bytes is 2.57, times ten
    // rounds to 26, and so 2.6.
    EXPECT_EQ(*files.at("a.mp4")["size_mb"]->doubleValue(),
              std::round(static_cast<double>(fs::file_size(media / "a.mp4")) / 1048576.0 * 10) / 10);

    // Inside the opened folder no question is asked, and a relative path is taken there.
    fs::create_directories(media / "day2");
    // The name "day2" is taken inside media, which the earlier call opened. The folder is empty,
    // and opening it still succeeds and adds it as the last of the workspace's folders.
    const JSONValue inner = payload(call(JSONValue::object({{"path", "day2"}, {"max_files", 1}})));
    EXPECT_EQ(*inner.stringMember("folder"), (media / "day2").string());
    EXPECT_EQ(workspace.folders().back(), media / "day2");
}

TEST_F(AIFolderToolTest, TheLimitAndLinksThatLeaveTheWorkspace) {
    for (int i = 0; i < 3; ++i) write(media / ("p" + std::to_string(i) + ".png"));
    write(root / "Secret" / "plan.pdf");
    // The link sits inside media but leads to a sibling of it, so the path looks inside while the
    // target is outside.
    fs::create_symlink(root / "Secret", media / "shortcut");
    const JSONValue one = payload(call(JSONValue::object({{"path", media.string()}, {"max_files", 1}})));
    // The tests stop here if the key is absent, since the next line dereferences it.
    ASSERT_TRUE(one["files"]);
    EXPECT_EQ(one["files"]->arrayValue()->size(), 1u);
    EXPECT_EQ(*one.stringMember("truncated"), "Only the first 1 files are listed.");
    const JSONValue all = payload(call(JSONValue::object({{"path", media.string()}, {"max_files", 2000}})));
    ASSERT_TRUE(all["files"]);
    // Three images and nothing more: plan.pdf behind the link would have made a fourth entry.
    EXPECT_EQ(all["files"]->arrayValue()->size(), 3u);
    // Below 1 counts as 1 and above 2000 as 2000; a whole number written as text counts too.
    for (const auto& [outside, listed] : {std::pair{JSONValue(0), 1u}, std::pair{JSONValue(5000), 3u},
                                          std::pair{JSONValue("2"), 2u}}) {
        const JSONValue limited = payload(call(JSONValue::object({{"path", media.string()}, {"max_files", outside}})));
        ASSERT_TRUE(limited["files"]) << outside.encodedString();
        EXPECT_EQ(limited["files"]->arrayValue()->size(), listed) << outside.encodedString();
    }

    // A link inside the opened folder does not make what it points to readable.
    EXPECT_TRUE(workspace.isReadableWithoutAsking(media / "p1.png", nullptr));
    // Access is judged by where the link leads: shortcut/plan.pdf resolves to Secret/plan.pdf
    // beside the opened folder.
    EXPECT_FALSE(workspace.isReadableWithoutAsking(media / "shortcut" / "plan.pdf", nullptr));
    EXPECT_FALSE(workspace.isReadableWithoutAsking(media, nullptr));  // the folder itself is no file inside it
    // Reading outside the workspace gives back a question for the user, which names the file
    // without its path.
    const auto question = workspace.requireReadAccess({media / "shortcut" / "plan.pdf"}, "read", AIToolArguments{JSONValue::object({})}, nullptr);
    ASSERT_TRUE(question);
    EXPECT_EQ(*question->payload.stringMember("question"),
              "Orvik needs to read plan.pdf, which is outside the folder you opened. Allow it? Orvik then remembers that "
              "folder and does not ask again for files in it.");
}

}  // namespace
}  // namespace tavlen

namespace tavlen {
namespace {

// The system's folders and the home's hidden ones are refused in words, also when they are
// reached through a link or "..", and nothing is opened.
TEST_F(AIFolderToolTest, FoldersThatAreNotTheUsersFilesAreRefusedInWords) {
    const fs::path home = root / "home";
    fs::create_directories(home / ".ssh");
    fs::create_directories(home / ".config" / "app");
    fs::create_directory_symlink("/etc", media / "settings");
    fs::create_directory_symlink(home / ".ssh", media / "keys");
    const QByteArray savedHome = qgetenv("HOME");
    // HOME points into the test folder, so "~" and the hidden folders of the home are known and do
    // not depend on who runs the test.
    qputenv("HOME", home.string().c_str());
    struct Row {
        std::string path;
        std::string refusal;
    };
    // Both endings are shared by the rows below, and the one for hidden folders itself ends with
    // the one for system folders.
    const std::string system = ", not the user's files. Ask the user for the folder that holds the media.";
    const std::string hidden = ", a hidden folder of the home folder, where programs keep their keys, settings and data" + system;
    // The answers name the resolved folder, not the path that was asked for: "settings" is
    // answered as /etc and "keys" as the home's .ssh. The last row starts in media, goes up to
    // root, into home/.ssh, back to home and then to .config, so it is refused for .config and not
    // for .ssh.
    std::vector<Row> rows{
        {"/proc/self", "Not done: /proc/self lies in /proc, where the system keeps the state of running programs" + system},
        {"/dev/shm", "Not done: /dev/shm lies in /dev, where the system keeps its devices" + system},
        {"/sys/kernel", "Not done: /sys/kernel lies in /sys, where the system keeps the state of its devices and kernel" + system},
        {"/etc/ssl", "Not done: /etc/ssl lies in /etc, where the system keeps its settings" + system},
        {(media / "settings").string(), "Not done: /etc lies in /etc, where the system keeps its settings" + system},
        {(media / "settings" / "ssl").string(), "Not done: /etc/ssl lies in /etc, where the system keeps its settings" + system},
        {"~/.ssh", "Not done: " + (home / ".ssh").string() + " is in .ssh" + hidden},
        {(home / ".config" / "app").string(), "Not done: " + (home / ".config" / "app").string() + " is in .config" + hidden},
        {"keys", "Not done: " + (home / ".ssh").string() + " is in .ssh" + hidden},
        {"../home/.ssh/../.config", "Not done: " + (home / ".config").string() + " is in .config" + hidden},
    };
    // Added only where the folder exists. Its text stops at "lies in ", which tells the loop below
    // to compare just the beginning of the answer.
    if (fs::is_directory("/run/lock")) rows.push_back({"/run/lock", "Not done: /run/lock lies in "});
    // Relative paths are taken inside the folder opened before.
    ASSERT_FALSE(testing::isError(call(JSONValue::object({{"path", media.string()}}))));
    for (const Row& row : rows) {
        const std::string answer = testing::resultText(call(JSONValue::object({{"path", row.path}})));
        if (row.refusal.ends_with("lies in "))
            EXPECT_TRUE(answer.starts_with(row.refusal)) << row.path << ": " << answer;
        else
            EXPECT_EQ(answer, row.refusal) << row.path;
    }
    // Only the folder opened before the loop is there, so none of the refused rows added one.
    EXPECT_EQ(workspace.folders(), std::vector<fs::path>{media});
    // A hidden folder outside the home is the user's own.
    fs::create_directories(media / ".takes");
    EXPECT_FALSE(testing::isError(call(JSONValue::object({{"path", (media / ".takes").string()}}))));
    qputenv("HOME", savedHome);
}

// Where a file manager shares its selection, three selected files list only those three, and
// one selected folder is listed whole.
TEST_F(AIFolderToolTest, ASelectionNarrowsTheListingToTheSelectedItems) {
    // b/other.mov and c/four.mov are never selected on their own; they would show up if the
    // listing were not narrowed.
    for (const char* name : {"a/one.mov", "a/two.mov", "b/three.mov", "b/other.mov", "c/four.mov"}) write(media / name);
    std::vector<fs::path> selected{media / "a/one.mov", media / "a/two.mov", media / "b/three.mov"};
    // The reader answers at once and holds the list by reference, so assigning to selected further
    // down changes what the next call sees.
    tool.setSelectionReader([&selected](std::function<void(AIFinderSelection::Selection)> done) { done(selected); });
    const JSONValue narrowed = payload(call(JSONValue::object({{"from_finder", true}})));
    // The parents of the items are a, a and b, and the folder they share is media, so that is what
    // gets opened.
    EXPECT_EQ(*narrowed.stringMember("folder"), media.string());
    EXPECT_EQ(*narrowed.stringMember("from_finder"), "3 item(s) selected in the file manager; only those are listed.");
    std::vector<std::string> paths;
    for (const JSONValue& file : *narrowed["files"]->arrayValue()) paths.push_back(*file.stringMember("path"));
    EXPECT_EQ(paths, (std::vector<std::string>{"a/one.mov", "a/two.mov", "b/three.mov"}));
    // The limit also applies to a narrowed listing: two of the three selected files are listed and
    // the cut is reported.
    const JSONValue limited = payload(call(JSONValue::object({{"from_finder", true}, {"max_files", 2}})));
    EXPECT_EQ(*limited.stringMember("truncated"), "Only the first 2 files are listed.");

    // One selected folder becomes the opened folder itself. The from_finder note is then absent,
    // and b/other.mov is listed beside b/three.mov.
    selected = {media / "b"};
    const JSONValue whole = payload(call(JSONValue::object({{"from_finder", true}})));
    EXPECT_EQ(*whole.stringMember("folder"), (media / "b").string());
    EXPECT_FALSE(whole["from_finder"]);
    EXPECT_EQ(whole["files"]->arrayValue()->size(), 2u);
}

}  // namespace
}  // namespace tavlen
