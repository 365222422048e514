/*
 * Checks how the manage_files tool moves, renames, makes folders and trashes. Most tests send
 * calls through the router and compare the exact answer; others call the planning, confirmation
 * and execution functions directly to reach states a single call cannot. Planning checks the
 * request against the opened folders and throws a Refusal without changing any file, trashing then
 * needs a token unless access is full, and execution carries out the steps in order and stops at
 * the first failure. All files live under one temporary root, which also serves as the home
 * folder, so the real Trash is not used.
 */
#include "DocumentFixtures.h"

#include "Tavlen/tests/ai/AIRouterToolTest.h"
#include "Tavlen/ai/files/AIFileOperations.h"
#include "Tavlen/ai/files/AIFileTools.h"

#include "platform/text/Elided.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tavlen {
namespace {

using mcpkit::JSONValue;
using documenttest::writeFile;
namespace Ops = AIFileOperations;

// Builds a root with two sibling folders, one to be opened and one that stays outside. Nothing is
// opened in SetUp: a test calls open() itself, so that the behaviour before any folder is opened
// can be tested too.
class AIManageFilesTest : public testing::AIRouterToolTest {
protected:
    void SetUp() override {
        AIRouterToolTest::SetUp();
        root = fs::temp_directory_path() / ("orvik-files-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier process with the same id may have left.
        fs::remove_all(root);
        opened = root / "Trip";
        elsewhere = root / "Elsewhere";
        fs::create_directories(opened);
        fs::create_directories(elsewhere);
        // The Trash of this test alone: the home trash, on the same file system as the files.
        savedHome = qgetenv("HOME");
        // qgetenv returns a null array for a variable that is not set, which TearDown needs in
        // order to tell unset from empty.
        savedData = qgetenv("XDG_DATA_HOME");
        qputenv("HOME", root.string().c_str());
        qputenv("XDG_DATA_HOME", (root / "data").string().c_str());
        tools.install(router);
    }
    void TearDown() override {
        ::chmod(opened.c_str(), 0755);
        // Deleting entries needs write permission on the folder that holds them, which is why the
        // permissions are put back before this line.
        fs::remove_all(root);
        // The next tests of this process find the home they started with.
        qputenv("HOME", savedHome);
        // A variable that was unset at the start is unset again; writing back an empty value would
        // leave the process in a different state.
        if (savedData.isNull()) qunsetenv("XDG_DATA_HOME");
        else qputenv("XDG_DATA_HOME", savedData);
    }
    void open() { workspace.open(opened, context); }
    JSONValue call(JSONValue arguments) { return callTool("manage_files", std::move(arguments), std::chrono::seconds(30)); }
    // Returns the list as JSON text, so one comparison covers its items, their keys and their
    // order. "(none)" means the member is absent, which differs from "[]", where the call
    // succeeded with nothing to do.
    static std::string done(const JSONValue& answer) { return answer["done"] ? answer["done"]->encodedString() : "(none)"; }

    fs::path root, opened, elsewhere;
    QByteArray savedHome, savedData;
    AICallContext context{std::string("A"), "AI", std::nullopt, std::nullopt};
    AIFileTools tools{registry, workspace, access, confirmations};
};

TEST_F(AIManageFilesTest, RefusesEverythingBeforeAFolderIsOpened) {
    // The file exists and is named by its full path, so the refusals can only come from no folder
    // being opened.
    writeFile(opened / "clip.mov");
    for (const char* action : {"move", "rename", "make_folder", "trash"})
        EXPECT_EQ(testing::resultText(call(JSONValue::object({{"action", action}, {"files", JSONValue::array({(opened / "clip.mov").string()})}}))),
                  "Open the user's folder with open_folder first; Orvik only organises files inside folders the user named.")
            << action;
    // Still nothing is opened, yet these two answers are about the action: a missing or unknown
    // action is reported before the folder check.
    EXPECT_EQ(testing::resultText(call(JSONValue::object({}))), "action is required: move, rename, make_folder, trash.");
    EXPECT_EQ(testing::resultText(call(JSONValue::object({{"action", "copy"}}))),
              "action must be one of: move, rename, make_folder, trash.");
}

TEST_F(AIManageFilesTest, MovesIntoANewFolderAndSkipsFilesAlreadyThere) {
    open();
    writeFile(opened / "clip.mov", "movie");
    // The action is accepted in any case and reported in lower case. Selects does not exist yet;
    // the move creates it.
    const JSONValue moved = call(JSONValue::object({{"action", "MOVE"}, {"files", JSONValue::array({"clip.mov"})}, {"to", "Selects"}}));
    EXPECT_FALSE(testing::isError(moved));
    const JSONValue answer = payload(moved);
    EXPECT_EQ(*answer.stringMember("action"), "move");
    EXPECT_EQ(done(answer), R"([{"from":"clip.mov","to":"Selects/clip.mov"}])");
    EXPECT_EQ(*answer.stringMember("note"), "File changes are not undone by Ctrl+Z or undo; tell the user what you moved, "
                                            "renamed or trashed (trashed files are in the Trash).");
    EXPECT_TRUE(fs::exists(opened / "Selects" / "clip.mov"));
    EXPECT_FALSE(fs::exists(opened / "clip.mov"));
    // A file that is already in the target folder is skipped. That is a success with an empty
    // list, not a clash with itself.
    const JSONValue again = call(JSONValue::object({{"action", "move"}, {"files", JSONValue::array({"Selects/clip.mov"})}, {"to", "Selects"}}));
    EXPECT_FALSE(testing::isError(again));
    EXPECT_EQ(done(payload(again)), "[]");
    // Into the opened folder itself is fine.
    EXPECT_EQ(done(payload(call(JSONValue::object({{"action", "move"}, {"file", "Selects/clip.mov"}, {"to", opened.string()}})))),
              R"([{"from":"Selects/clip.mov","to":"clip.mov"}])");
}

TEST_F(AIManageFilesTest, PlansRefuseClashesSelfMovesAndBadNames) {
    open();
    const std::vector<fs::path> folders{opened};
    // The two files named take.mov clash only when they go to the same folder, and final.mov
    // blocks a rename of interview.mov.
    writeFile(opened / "a" / "take.mov");
    writeFile(opened / "b" / "take.mov");
    writeFile(opened / "c" / "interview.mov");
    writeFile(opened / "c" / "final.mov");
    // Returns the message of the refusal, or "(planned)" when the plan was accepted, so that each
    // rule takes one line below.
    auto refusal = [&](Ops::Action action, std::vector<fs::path> files, std::optional<fs::path> target,
                       std::optional<std::string> name = std::nullopt) {
        try {
            Ops::plan(action, files, target, name, folders);
        } catch (const Ops::Refusal& refused) {
            return std::string(refused.what());
        }
        return std::string("(planned)");
    };
    using A = Ops::Action;
    // All does not exist, so nothing on disk is in the way. The clash is between the two sources,
    // which means the plan also counts the names its own earlier steps will take.
    EXPECT_EQ(refusal(A::move, {opened / "a/take.mov", opened / "b/take.mov"}, opened / "All"),
              "take.mov already exists in All; rename one of them first.");
    EXPECT_EQ(refusal(A::move, {opened / "a"}, opened / "a/inner"), "Cannot move a into itself.");
    // A folder moved into itself is refused, unlike a file moved to the folder it is already in,
    // which is skipped.
    EXPECT_EQ(refusal(A::move, {opened / "a"}, opened / "a"), "Cannot move a into itself.");
    EXPECT_EQ(refusal(A::move, {opened / "a/take.mov"}, elsewhere), elsewhere.string() + " is not inside a folder the user named.");
    EXPECT_EQ(refusal(A::move, {}, opened / "x"), "files and to are required.");
    EXPECT_EQ(refusal(A::rename, {opened / "a/take.mov", opened / "b/take.mov"}, {}, "x"), "Rename one file at a time.");
    // The new name has no extension, so it takes .mov from the file, and the clash is looked for
    // under the completed name.
    EXPECT_EQ(refusal(A::rename, {opened / "c/interview.mov"}, {}, "final"),
              "final.mov already exists in that folder; choose another name.");
    // Renaming a file to the name it already has is reported as a clash, not skipped.
    EXPECT_EQ(refusal(A::rename, {opened / "c/interview.mov"}, {}, "interview.mov"),
              "interview.mov already exists in that folder; choose another name.");
    // Each of these either leads to another folder, names nothing once trimmed, or holds a
    // separator or colon, so the rename could not stay a plain name in the same folder.
    for (const char* bad : {"a/b", "..", ".", "  ", "c:d"})
        EXPECT_EQ(refusal(A::rename, {opened / "c/interview.mov"}, {}, bad), "new_name must be a plain file name (no folders).") << bad;
    // The opened folder does not count as inside itself when making a folder, although it is a
    // valid target for a move.
    EXPECT_EQ(refusal(A::makeFolder, {}, opened), opened.string() + " is not inside a folder the user named.");
    EXPECT_EQ(refusal(A::makeFolder, {}, opened / "a"), "a already exists.");
    EXPECT_EQ(refusal(A::makeFolder, {}, std::nullopt), "path is required.");
    // Files passed along with make_folder are checked as well, and a file outside is refused even
    // though the new folder itself would be allowed.
    EXPECT_EQ(refusal(A::makeFolder, {elsewhere / "x"}, opened / "new"),
              (elsewhere / "x").string() + " is not inside a folder the user named; Orvik does not touch it.");
    EXPECT_EQ(refusal(A::trash, {opened / "gone.mov"}, {}), (opened / "gone.mov").string() + " does not exist.");
    EXPECT_EQ(refusal(A::trash, {}, {}), "files is required.");
    // Blanks around the name are trimmed before the file's extension is added. An extension given
    // in the new name is kept, as the next line shows with .mp4.
    EXPECT_EQ(Ops::validatedName(" final ", opened / "c/interview.mov"), "final.mov");
    EXPECT_EQ(Ops::validatedName("final.mp4", opened / "c/interview.mov"), "final.mp4");
    // Planning alone moves nothing, not even for the requests that name these two files.
    EXPECT_TRUE(fs::exists(opened / "a/take.mov") && fs::exists(opened / "b/take.mov"));
}

// The places manage_files writes keep to the rules of the project tools' writes: no control
// character in a name, no over-long name, nothing in a system folder; and a folder one session
// opened above the workspace is every session's to organise, as every opened folder is.
TEST_F(AIManageFilesTest, WritesKeepToTheWriteRulesAndEveryOpenedFolderServesEverySession) {
    open();
    writeFile(opened / "clip.mov", "movie");
    const std::string control = "Not done: the path holds a control character (a line break, a tab, a mark that reorders the text or the like), which "
                                "Orvik does not put in file or folder names. Use a name without one.";
    // 300 bytes is over the 255 that common Linux file systems allow for one name.
    const std::string longName(300, 'x');
    // One request with the refusal expected for it; what labels the row in a failure message.
    struct Row {
        const char* what;
        JSONValue arguments;
        std::string refusal;
    };
    // A path given whole is refused before anything opens, quoted with its control escaped.
    auto quotedPath = [](const std::string& key, const std::string& shown) {
        return key + " holds a control character (a NUL, a line break, a tab or the like), which no file path holds: \"" +
               shown + "\". Nothing was opened; give the path without it.";
    };
    const std::vector<Row> rows{
        {"a line break in a new folder", JSONValue::object({{"action", "make_folder"}, {"path", "line\nbreak"}}),
         quotedPath("path", "line\\u000Abreak")},
        {"a tab in a new name", JSONValue::object({{"action", "rename"}, {"file", "clip.mov"}, {"new_name", "tab\there.mov"}}),
         control},
        {"a line break in the target folder",
         JSONValue::object({{"action", "move"}, {"files", JSONValue::array({"clip.mov"})}, {"to", "Sel\nects"}}),
         quotedPath("to", "Sel\\u000Aects")},
        {"a DEL in a new folder", JSONValue::object({{"action", "make_folder"}, {"path", "a\x7f"}}), quotedPath("path", "a\\u007F")},
        {"a name over 255 bytes", JSONValue::object({{"action", "make_folder"}, {"path", longName}}),
         "Not done: the name \"" + platform::text::middleElided(longName, 60) +
             "\" is 300 bytes long; the file system takes at most 255 bytes for one name. Use a shorter name."},
    };
    for (const Row& row : rows) {
        const JSONValue answer = call(row.arguments);
        EXPECT_TRUE(testing::isError(answer)) << row.what;
        EXPECT_EQ(testing::resultText(answer), row.refusal) << row.what;
    }
    // After all the refusals the folder holds just clip.mov, so no call left a folder behind, not
    // even the move whose target would have been a new one.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(opened)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"clip.mov"});

    // Session A opens the folder above the opened one; B may organise there too.
    writeFile(root / "above.mov");
    // Opening the parent adds it next to the folder already opened; it does not replace it.
    workspace.open(root, context);
    const AICallContext other{std::string("B"), "AI", std::nullopt, std::nullopt};
    // Session B opened nothing itself, yet it sees both folders, in the order they were opened.
    EXPECT_EQ(workspace.folders(other), (std::vector<fs::path>{opened, root}));
    // above.mov lies outside the first folder, so this plan passes only because the parent is in
    // the list B receives.
    EXPECT_NO_THROW(Ops::plan(Ops::Action::trash, {root / "above.mov"}, {}, {}, workspace.folders(other)));
    EXPECT_NO_THROW(Ops::plan(Ops::Action::trash, {root / "above.mov"}, {}, {}, workspace.folders(context)));
}

// A link inside the opened folder could lead anywhere: it is refused as a source and as a
// target, and a path through a linked folder counts as where the link leads.
TEST_F(AIManageFilesTest, RefusesSymbolicLinksOnBothSides) {
    open();
    writeFile(elsewhere / "precious.mov", "keep");
    writeFile(opened / "clip.mov", "movie");
    // Three links for three cases: a file outside, a folder outside, and a file that is itself
    // inside the opened folder.
    fs::create_symlink(elsewhere / "precious.mov", opened / "link.mov");
    fs::create_symlink(elsewhere, opened / "out");
    fs::create_symlink(opened / "clip.mov", opened / "inner.mov");
    // Where the link leads is judged first. If that is outside, the answer is that the path is not
    // inside a named folder, and this also covers paths that go on below the linked folder, such
    // as out/deeper. inner.mov leads to a file inside, so it is refused for being a link.
    const std::vector<std::pair<JSONValue, std::string>> cases{
        {JSONValue::object({{"action", "trash"}, {"files", JSONValue::array({"link.mov"})}}),
         (opened / "link.mov").string() + " is not inside a folder the user named; Orvik does not touch it."},
        {JSONValue::object({{"action", "trash"}, {"files", JSONValue::array({"inner.mov"})}}),
         (opened / "inner.mov").string() + " is a symbolic link; Orvik does not move, rename or trash links."},
        {JSONValue::object({{"action", "rename"}, {"file", "out/precious.mov"}, {"new_name", "x"}}),
         (opened / "out/precious.mov").string() + " is not inside a folder the user named; Orvik does not touch it."},
        {JSONValue::object({{"action", "move"}, {"files", JSONValue::array({"clip.mov"})}, {"to", "out"}}),
         (opened / "out").string() + " is not inside a folder the user named."},
        {JSONValue::object({{"action", "move"}, {"files", JSONValue::array({"clip.mov"})}, {"to", "out/deeper"}}),
         (opened / "out/deeper").string() + " is not inside a folder the user named."},
        {JSONValue::object({{"action", "make_folder"}, {"path", "out/new"}}),
         (opened / "out/new").string() + " is not inside a folder the user named."}};
    for (const auto& [arguments, message] : cases) {
        const JSONValue result = call(arguments);
        EXPECT_TRUE(testing::isError(result));
        EXPECT_EQ(testing::resultText(result), message) << arguments.encodedString();
    }
    // Alias leads to a folder that would be allowed as a target, so this refusal is about the link
    // and not about the place.
    fs::create_directories(opened / "Real");
    fs::create_symlink(opened / "Real", opened / "Alias");
    EXPECT_EQ(testing::resultText(call(JSONValue::object({{"action", "move"}, {"files", JSONValue::array({"clip.mov"})}, {"to", "Alias"}}))),
              (opened / "Alias").string() + " is a symbolic link; Orvik does not move files into links.");
    // The refused calls changed nothing on either side, and no folder was made through the link
    // out.
    EXPECT_TRUE(fs::exists(elsewhere / "precious.mov"));
    EXPECT_TRUE(fs::exists(opened / "clip.mov"));
    EXPECT_FALSE(fs::exists(elsewhere / "new"));
}

TEST_F(AIManageFilesTest, TrashAsksThenUsesTheTokenOnceForExactlyThoseFiles) {
    open();
    for (const char* name : {"one.mov", "two.mov", "three.mov"}) writeFile(opened / name);
    // This token is asked for first and covers two files; it is used below for a request with
    // three.
    const JSONValue two = payload(call(JSONValue::object({{"action", "trash"}, {"files", JSONValue::array({"one.mov", "two.mov"})}})));
    const JSONValue all = JSONValue::object({{"action", "trash"}, {"files", JSONValue::array({"one.mov", "two.mov", "three.mov"})}});
    const JSONValue asked = payload(call(all));
    EXPECT_EQ(*asked.stringMember("status"), "needs_confirmation");
    EXPECT_EQ(*asked.stringMember("question"), "Orvik will move 3 file(s) to the Trash: one.mov, two.mov, three.mov. Go ahead?");
    // No token was passed, so there is none to report as refused.
    EXPECT_FALSE(asked["confirm_token_refused"]);
    // A token for two of them does not trash three.
    JSONValue::Members withWrong{{"action", "trash"}, {"files", JSONValue::array({"one.mov", "two.mov", "three.mov"})},
                                 {"confirm_token", *two.stringMember("confirm_token")}};
    // A token of another request does not fail the call. The answer is a fresh question with a
    // token of its own, and it explains why the old one did not count.
    const JSONValue wrong = payload(call(JSONValue::object(withWrong)));
    EXPECT_EQ(*wrong.stringMember("status"), "needs_confirmation");
    EXPECT_EQ(*wrong.stringMember("confirm_token_refused"),
              "The confirm_token you passed belongs to a different request (other files or another question) and was "
              "left untouched. Use the one below for this request.");
    // The mismatched token trashed nothing, not even the two files it was issued for.
    EXPECT_TRUE(fs::exists(opened / "one.mov"));
    // The same files in another order are the same request.
    JSONValue::Members confirmed{{"action", "trash"}, {"files", JSONValue::array({"three.mov", "one.mov", "two.mov"})},
                                 {"confirm_token", *asked.stringMember("confirm_token")}};
    const JSONValue trashed = payload(call(JSONValue::object(confirmed)));
    ASSERT_TRUE(trashed["done"]) << trashed.encodedString();
    // The results follow the order of the confirming call, which is why three.mov comes first.
    const auto& items = *trashed["done"]->arrayValue();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(*items[0].stringMember("from"), "three.mov");
    const fs::path inTrash = *items[0].stringMember("in_trash");
    // The layout is that of the freedesktop.org Trash under XDG_DATA_HOME: the file itself goes to
    // files, and a .trashinfo record with the same name goes to info.
    EXPECT_EQ(inTrash, root / "data" / "Trash" / "files" / "three.mov");
    EXPECT_TRUE(fs::exists(inTrash));
    EXPECT_TRUE(fs::exists(root / "data" / "Trash" / "info" / "three.mov.trashinfo"));
    EXPECT_FALSE(fs::exists(opened / "one.mov"));
    // A spent token asks again.
    for (const char* name : {"one.mov", "two.mov", "three.mov"}) writeFile(opened / name);
    // The files were written again so that the request would be valid in every other way. It is
    // the same call that succeeded before, so only the spent token can make it ask.
    const JSONValue spent = payload(call(JSONValue::object(confirmed)));
    EXPECT_EQ(*spent.stringMember("status"), "needs_confirmation");
    EXPECT_EQ(*spent.stringMember("confirm_token_refused"),
              "The confirm_token you passed was already used; each is good for a single call. Ask the user again and "
              "use the new one below.");
    EXPECT_TRUE(fs::exists(opened / "one.mov"));
}

TEST_F(AIManageFilesTest, TrashNamesFiveFilesAndGoesAheadInFullAccess) {
    open();
    JSONValue::Array names;
    // Seven files are more than the question lists, so five are named and 7 - 5 = 2 are counted.
    for (int i = 1; i <= 7; ++i) {
        writeFile(opened / ("f" + std::to_string(i) + ".mov"));
        names.push_back("f" + std::to_string(i) + ".mov");
    }
    EXPECT_EQ(*payload(call(JSONValue::object({{"action", "trash"}, {"files", JSONValue(names)}}))).stringMember("question"),
              "Orvik will move 7 file(s) to the Trash: f1.mov, f2.mov, f3.mov, f4.mov, f5.mov and 2 more. Go ahead?");
    // Called directly because the description comes from the caller. It takes the place of the
    // file count, and the file name follows in brackets. The result holds a payload when the user
    // has to be asked first.
    EXPECT_EQ(*Ops::confirmTrash({opened / "f1.mov"}, AIToolArguments{JSONValue::object({})}, std::string("the unfinished recording"),
                                 access, confirmations)
                   ->payload.stringMember("question"),
              "Orvik will move the unfinished recording (f1.mov) to the Trash. Go ahead?");
    // From here on the same request runs at once, without a question or a token.
    access.setMode(AIAccessMode::full);
    const JSONValue trashed = payload(call(JSONValue::object({{"action", "trash"}, {"files", JSONValue(names)}})));
    EXPECT_EQ(trashed["done"]->arrayValue()->size(), 7u);
    EXPECT_FALSE(fs::exists(opened / "f7.mov"));
}

TEST_F(AIManageFilesTest, AStopLeavesTheEarlierStepsDoneAndTheLaterOnesUntouched) {
    open();
    // The steps are built by hand instead of by plan(), so the files can change between planning
    // and execution, which one tool call would not allow.
    std::vector<Ops::Step> steps;
    for (int i = 1; i <= 5; ++i) {
        const std::string name = "m" + std::to_string(i) + ".mov";
        writeFile(opened / name);
        steps.push_back({opened / name, opened / "Out" / name});
    }
    fs::remove(opened / "m3.mov");  // gone between the plan and the run
    const Ops::Execution run = Ops::execute(steps, Ops::Action::move);
    // m1 and m2 are moved and stay moved: a failure does not roll back earlier steps. m4 and m5
    // are never tried. Out did not exist before, so the run also creates the target folder.
    ASSERT_EQ(run.done.size(), 2u);
    ASSERT_TRUE(run.stopMessage);
    EXPECT_TRUE(run.stopMessage->starts_with("Stopped at m3.mov: ")) << *run.stopMessage;
    EXPECT_TRUE(fs::exists(opened / "Out/m2.mov"));
    EXPECT_TRUE(fs::exists(opened / "m4.mov") && fs::exists(opened / "m5.mov"));
    // What appeared at a destination after the plan is never replaced.
    writeFile(opened / "new.mov", "new");
    writeFile(opened / "Out" / "new.mov", "already there");
    // A plan would have refused this clash. Passing the step straight in checks that execution
    // looks again by itself and stops without replacing the file.
    const Ops::Execution clash = Ops::execute({{opened / "new.mov", opened / "Out/new.mov"}}, Ops::Action::move);
    EXPECT_TRUE(clash.done.empty());
    ASSERT_TRUE(clash.stopMessage);
    // Reads the content, because a file named new.mov would exist in Out whether or not it had
    // been replaced.
    std::ifstream kept(opened / "Out/new.mov");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "already there");
}

TEST_F(AIManageFilesTest, RenamesAndMakesFolders) {
    open();
    writeFile(opened / "c" / "interview.mov");
    // The renamed file stays in its own folder and takes over the extension: "final" becomes
    // c/final.mov.
    const JSONValue renamed = payload(call(JSONValue::object({{"action", "rename"}, {"file", "c/interview.mov"}, {"new_name", "final"}})));
    EXPECT_EQ(done(renamed), R"([{"from":"c/interview.mov","to":"c/final.mov"}])");
    EXPECT_TRUE(fs::exists(opened / "c/final.mov"));
    // Selects does not exist either, so both levels are made in one call. Nothing was moved, so
    // the item has a "to" and no "from".
    const JSONValue made = payload(call(JSONValue::object({{"action", "make_folder"}, {"path", "Selects/Best"}})));
    EXPECT_EQ(done(made), R"([{"to":"Selects/Best"}])");
    EXPECT_TRUE(fs::is_directory(opened / "Selects/Best"));
}

}  // namespace
}  // namespace tavlen
