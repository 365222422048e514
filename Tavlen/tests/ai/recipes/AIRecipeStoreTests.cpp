// The editing styles on disk: listing, presets, shared rules, saving with the replaced file
// retired, deleting, and the desktop's Trash as the standard store's retirement.
#include "Tavlen/tests/ai/recipes/RecipeFolders.h"

#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/recipes/AIRecipeStore.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QProcess>

#include <cstdlib>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using Source = AIRecipe::Source;

// Each test runs on the fixture's temporary folders. Its store reports every file it retires in
// retiredLog, so a test can count retirements without touching the real Trash.
class AIRecipeStoreTest : public testing::RecipeFolders {};

std::vector<std::string> titles(const std::vector<AIRecipe>& list) {
    std::vector<std::string> out;
    for (const AIRecipe& r : list) out.push_back(r.title);
    return out;
}

// A missing folder counts as an empty list, not an error, and only save creates it.
TEST_F(AIRecipeStoreTest, WithoutAFolderNothingIsListedAndTheFirstSaveMakesIt) {
    const AIRecipeStore s = store();
    EXPECT_TRUE(s.loadAll().empty());
    EXPECT_TRUE(s.fileURLs().empty());
    const auto saved = s.save("  Night Drive\t", "Late trips", "\n# Night\nSlow.\n\n", {});
    // The title is trimmed before the id is made from it, and the id names the file: "  Night
    // Drive\t" becomes "Night Drive", then night-drive, then night-drive.md.
    EXPECT_EQ(saved.file, userFolder / "night-drive.md");
    EXPECT_FALSE(saved.previousVersion);
    EXPECT_EQ(saved.recipe.title, "Night Drive");
    EXPECT_EQ(saved.recipe.source, Source::user);
    // The body loses its surrounding blank lines and ends in exactly one newline, so the text
    // given as "\n# Night\nSlow.\n\n" is stored as "# Night\nSlow.\n".
    EXPECT_EQ(read(saved.file), "---\nid: night-drive\ntitle: Night Drive\nuse_for: Late trips\n---\n# Night\nSlow.\n");
    // Read back, it is the style as saved.
    ASSERT_EQ(s.loadAll().size(), 1u);
    EXPECT_EQ(s.loadAll()[0], saved.recipe);
}

TEST_F(AIRecipeStoreTest, ListingKeepsMarkdownFilesThatHoldAStyle) {
    // In the user's folder the extension matches in either case. With no id in the file, the file
    // name without its extension serves as the id, here "b".
    write(userFolder / "b.MD", "# Bee\nx");
    write(userFolder / "a.md", "# Ay\nx");
    write(userFolder / "notes.txt", "# Not a style\nx");
    // A title in the header is not enough: a file whose body is only whitespace holds no style.
    write(userFolder / "empty.md", "---\ntitle: none\n---\n  \n");
    write(userFolder / "latin1.md", "# Caf\xE9\nx");  // not UTF-8
    // This name is special only where sharedRules looks for it. In the user's folder it is an
    // ordinary style.
    write(userFolder / "recipes-shared-rules.md", "# Rules of mine\nx");
    fs::create_directories(userFolder / "folder.md");
    const AIRecipeStore s = store();
    EXPECT_EQ(titles(s.loadAll()), (std::vector<std::string>{"Ay", "Bee", "Rules of mine"}));
    const auto files = s.fileURLs();
    EXPECT_EQ(files.size(), 3u);
    EXPECT_EQ(files.at("recipes-shared-rules"), userFolder / "recipes-shared-rules.md");
    EXPECT_EQ(files.at("b"), userFolder / "b.MD");
}

// Folders are searched in order and never mixed: "none" has no presets and is passed over, "one"
// has a single preset and wins, so the five in "two" stay unread.
TEST_F(AIRecipeStoreTest, PresetsComeFromTheFirstFolderThatHoldsAny) {
    const fs::path first = root / "resources" / "one", second = root / "resources" / "two";
    fs::create_directories(root / "resources" / "none");
    write(first / "recipe-sci-fi.md", preset("sci-fi", "Only one"));
    write(first / "recipe-upper.MD", preset("upper", "Upper"));  // the extension must be exactly md
    // Without the recipe- prefix a file in a resource folder is no preset, even when its contents
    // are valid.
    write(first / "other.md", preset("other", "Other"));
    writePresets(second);
    const auto presets = AIRecipeStore::builtInRecipes({root / "resources" / "none", first, second});
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets[0].title, "Only one");
    EXPECT_EQ(presets[0].source, Source::builtIn);
    EXPECT_EQ(AIRecipeStore::builtInRecipes({second}).size(), 5u);
    EXPECT_TRUE(AIRecipeStore::builtInRecipes({root / "missing"}).empty());
}

TEST_F(AIRecipeStoreTest, SharedRulesComeFromTheFirstReadableFile) {
    const fs::path a = root / "resources" / "a", b = root / "resources" / "b", c = root / "resources" / "c";
    write(b / "recipes-shared-rules.md", "\n  Rule one.\n\n");
    write(c / "recipes-shared-rules.md", "Rule two.");
    EXPECT_EQ(AIRecipeStore::sharedRules({a, b, c}), "Rule one.");
    // Only a missing file lets the search go on to the next folder. A blank one ends it with empty
    // rules, so b's "Rule one." no longer shows.
    write(a / "recipes-shared-rules.md", " \n");  // readable and empty: it still decides
    EXPECT_EQ(AIRecipeStore::sharedRules({a, b, c}), "");
    EXPECT_EQ(AIRecipeStore::sharedRules({root / "missing"}), "");
}

TEST_F(AIRecipeStoreTest, SavingAPresetsNameMakesTheUsersVersionAndASecondSaveRetiresIt) {
    writePresets(root / "resources");
    const AIRecipeStore s = store();
    // Both lists are read from disk on every call, so each use below sees the saves and deletions
    // made before it.
    auto merged = [&] { return AIRecipe::merged(AIRecipeStore::builtInRecipes({root / "resources"}), s.loadAll()); };
    // The name is matched against the list passed in. That match with a preset is what makes the
    // result customized instead of a plain user style.
    const auto first = s.save("Documentary", "mine", "# Doc\nv1", merged());
    EXPECT_EQ(first.recipe.id, "documentary");
    EXPECT_EQ(first.recipe.source, Source::customized);
    EXPECT_EQ(first.file, userFolder / "documentary.md");
    EXPECT_FALSE(first.previousVersion);
    EXPECT_TRUE(retiredLog->empty());

    // The name matches regardless of case, so the id and file stay the same while the title takes
    // the new spelling.
    const auto second = s.save("documentary", "mine", "# Doc\nv2", merged());
    EXPECT_EQ(second.file, first.file);
    ASSERT_TRUE(second.previousVersion);
    // previousVersion is the place the replaced file was moved to, so the old text can still be
    // read there.
    EXPECT_NE(read(*second.previousVersion).find("v1"), std::string::npos);
    EXPECT_NE(read(second.file).find("v2"), std::string::npos);
    EXPECT_EQ(second.recipe.title, "documentary");

    // In the merged list the user's version takes the preset's fourth place.
    const auto all = merged();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[3].id, "documentary");
    EXPECT_EQ(all[3].source, Source::customized);
    // Deleting it brings the preset back.
    s.moveToTrash(all[3]);
    EXPECT_EQ(merged()[3].source, Source::builtIn);
}

TEST_F(AIRecipeStoreTest, SavingAnOwnStylesTitleReplacesItsFileWhateverItIsCalled) {
    write(userFolder / "odd file name.md", "---\nid: cafe-style\ntitle: Café Nuit\n---\nold");
    const AIRecipeStore s = store();
    // Matching ignores case, accents and outer spaces, so " CAFE NUIT " finds "Café Nuit". The
    // existing id and file name are kept, and the title becomes the trimmed new spelling.
    const auto saved = s.save(" CAFE NUIT ", "nights", "new body", s.loadAll());
    EXPECT_EQ(saved.recipe.id, "cafe-style");
    EXPECT_EQ(saved.recipe.title, "CAFE NUIT");
    EXPECT_EQ(saved.recipe.source, Source::user);
    EXPECT_EQ(saved.file, userFolder / "odd file name.md");
    ASSERT_EQ(retiredLog->size(), 1u);
    ASSERT_EQ(s.loadAll().size(), 1u);
    EXPECT_EQ(s.loadAll()[0].body, "new body");
}

TEST_F(AIRecipeStoreTest, BadInputIsRefusedInOrderAndWritesNothing) {
    const AIRecipeStore s = store();
    // Returns the refusal text, or "saved" when nothing was thrown. Any other exception type
    // escapes and fails the test.
    auto message = [&](const std::string& name, const std::string& text) {
        try {
            s.save(name, "x", text, {});
        } catch (const AIToolError& error) {
            return error.message();
        }
        return std::string("saved");
    };
    // Both arguments are bad here, and the message shows that the text is checked before the name.
    EXPECT_EQ(message("...", " \n\t"), "text is empty: write the whole recipe.");
    EXPECT_EQ(message("...", "body"), "name needs at least one letter or digit.");
    // The first successful save would have made the folder, so its absence shows that both
    // refusals came before any write.
    EXPECT_FALSE(fs::exists(userFolder));
    // A name of punctuation that names an existing style is that style.
    AIRecipe dots;
    dots.id = "dots";
    dots.title = "...";
    dots.body = "b";
    // The lookup among existing styles comes before the check for a letter or digit, so "..."
    // passes once a style has that title.
    EXPECT_EQ(s.save("...", "x", "body", {dots}).recipe.id, "dots");
}

TEST_F(AIRecipeStoreTest, AFailedRetireWritesNothing) {
    write(userFolder / "mine.md", "# Mine\nold");
    AIRecipeStore s = store();
    // The return type is spelled out because a body that only throws would otherwise be deduced as
    // returning void.
    s.retire = [](const fs::path&) -> std::optional<fs::path> { throw std::runtime_error("no Trash here"); };
    EXPECT_THROW(s.save("Mine", "x", "new", s.loadAll()), std::runtime_error);
    // The old file must be retired before the new text is written. In the reverse order a failed
    // retirement would already have cost the user the old version.
    EXPECT_EQ(read(userFolder / "mine.md"), "# Mine\nold");
}

TEST_F(AIRecipeStoreTest, TwoFilesWithOneIDActOnTheFirstOfTheListing) {
    write(userFolder / "one.md", "---\nid: same\n---\n# One\nx");
    write(userFolder / "two.md", "---\nid: same\n---\n# Two\nx");
    const AIRecipeStore s = store();
    const fs::path first = s.fileURLs().at("same");
    // Directory order is unspecified, so either file may come first. What matters is that
    // moveToTrash picks the same one as fileURLs.
    EXPECT_TRUE(first == userFolder / "one.md" || first == userFolder / "two.md");
    AIRecipe same;
    same.id = "same";
    s.moveToTrash(same);
    ASSERT_EQ(retiredLog->size(), 1u);
    EXPECT_EQ(retiredLog->front(), first);
    // A preset, and a style without a file, are left alone.
    same.source = Source::builtIn;
    // The other file with the id "same" is still in the folder, so it is the builtIn source alone
    // that stops this call.
    s.moveToTrash(same);
    AIRecipe gone;
    gone.id = "gone";
    s.moveToTrash(gone);
    EXPECT_EQ(retiredLog->size(), 1u);
}

// The standard retirement is the desktop's Trash: the file lands in the Trash's files folder
// with its info file beside, which trash-cli lists too.
TEST_F(AIRecipeStoreTest, TheStandardStoreRetiresToTheFreedesktopTrash) {
    const fs::path home = root / "home", data = root / "home" / ".local" / "share";
    fs::create_directories(data);
    // The old values are copied into strings because setenv may invalidate the pointers getenv
    // returned.
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char* oldData = std::getenv("XDG_DATA_HOME");
    const std::string keptData = oldData ? oldData : "";
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    // Restoring in a destructor also covers the early return of a failed ASSERT, so later tests
    // don't inherit the temporary home.
    struct Restore {
        std::string home, data;
        bool hadData;
        ~Restore() {
            setenv("HOME", home.c_str(), 1);
            // An unset variable and an empty one are different states, so hadData decides between
            // setting and unsetting.
            if (hadData) setenv("XDG_DATA_HOME", data.c_str(), 1);
            else unsetenv("XDG_DATA_HOME");
        }
    } restore{oldHome, keptData, oldData != nullptr};

    // The store must be made after the variables are set, since its folder is taken from
    // XDG_DATA_HOME.
    const AIRecipeStore s = AIRecipeStore::standard();
    EXPECT_EQ(s.directory, data / "Tavlen" / "Recipes");
    s.save("Night Drive", "trips", "# Night\nv1", {});
    const auto second = s.save("Night Drive", "trips", "# Night\nv2", s.loadAll());
    ASSERT_TRUE(second.previousVersion);
    const fs::path trashed = *second.previousVersion;
    EXPECT_EQ(trashed.parent_path(), data / "Trash" / "files");
    EXPECT_NE(read(trashed).find("v1"), std::string::npos);
    // The info file is named after the file as it is called in the Trash, with .trashinfo
    // appended, so the name is taken from the returned path.
    const std::string info = read(data / "Trash" / "info" / (trashed.filename().string() + ".trashinfo"));
    // rfind with position 0 can match only at the start, which makes this a "begins with" test.
    EXPECT_EQ(info.rfind("[Trash Info]\n", 0), 0u) << info;
    EXPECT_NE(info.find("Path=" + (s.directory / "night-drive.md").string()), std::string::npos) << info;
    EXPECT_NE(info.find("DeletionDate="), std::string::npos) << info;

    // Deleting from the list moves the saved file there too.
    s.moveToTrash(s.loadAll().at(0));
    EXPECT_TRUE(s.loadAll().empty());
    // With an error code the iterator doesn't throw when the folder can't be opened; the count
    // then stays 0 and the check below fails.
    std::error_code error;
    std::size_t inTrash = 0;
    for (const auto& entry : fs::directory_iterator(data / "Trash" / "files", error)) inTrash += entry.is_regular_file();
    // v1 went in on the second save and v2 on the deletion. Both were called night-drive.md, so
    // the second must not overwrite the first.
    EXPECT_EQ(inTrash, 2u);

    // trash-cli reads the Trash by the same standard, on its own.
    ORVIK_REQUIRE_TOOL("trash-list");
    QProcess judge;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(home.string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString(data.string()));
    judge.setProcessEnvironment(env);
    judge.start("trash-list", {});
    // False means that the tool didn't start or ran longer than 20 seconds.
    ASSERT_TRUE(judge.waitForFinished(20000));
    const QString listed = QString::fromUtf8(judge.readAllStandardOutput());
    // The listing gives the original path of each trashed file, so the same path has to appear
    // twice.
    EXPECT_EQ(listed.count(QString::fromStdString((s.directory / "night-drive.md").string())), 2) << listed.toStdString();
}

}  // namespace
}  // namespace tavlen
