// The user's editing styles in Settings: rows, the note on a user's version of a preset, the
// explanation when there are none, and the three commands.
#include "Tavlen/ai/recipes/AIRecipeLibrary.h"
#include "Tavlen/ai/ui/AIRecipesList.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/tests/ai/recipes/RecipeFolders.h"
#include "Tavlen/tests/ai/ui/AIActivityViewsTestSupport.h"

#include <QLabel>
#include <QPushButton>

namespace tavlen {
namespace {

namespace fs = std::filesystem;

// Puts a recipe library over the folders of RecipeFolders, with the presets in a resource folder
// and the user's styles in userFolder. Tests write files there and read the list built on the
// library.
class AIRecipesListTest : public testing::RecipeFolders {
protected:
    void SetUp() override {
        // The base comes first, because the lines below use its folders and its store.
        RecipeFolders::SetUp();
        writePresets(root / "resources");
        library = std::make_unique<AIRecipeLibrary>(store());
        library->setResourceFolders([this] { return std::vector<fs::path>{root / "resources"}; });
        // The two desktop actions record their paths in place of opening a file manager. The first
        // gets a file to point out, the second a folder to open.
        library->setDesktop({[this](const fs::path& file) { revealed.push_back(file); },
                             [this](const fs::path& folder) { opened.push_back(folder); }});
    }

    // Titles in row order, so one comparison checks the styles shown and their sequence.
    std::vector<std::string> rowTitles(const AIRecipesList& list) const {
        std::vector<std::string> out;
        for (AIRecipeRow* row : list.rows()) out.push_back(row->recipe().title);
        return out;
    }

    std::unique_ptr<AIRecipeLibrary> library;
    std::vector<fs::path> revealed, opened;
};

// With no user styles the list shows its explanation, and the user's folder comes into being at
// the first click that needs it.
TEST_F(AIRecipesListTest, WithoutOwnStylesTheListExplainsAndOpenFolderMakesTheFolder) {
    AIRecipesList list(*library);
    list.show();
    EXPECT_EQ(list.header()->text(), "Editing styles");
    EXPECT_TRUE(list.rows().empty());
    EXPECT_TRUE(list.emptyText()->isVisible());
    EXPECT_TRUE(list.emptyText()->text().contains("(promo, cinematic opening, sci-fi, documentary, vlog)"));
    // Showing the list must not create the folder, so its existence after the click can be put
    // down to the button.
    EXPECT_FALSE(fs::exists(userFolder));
    list.openFolderButton()->click();
    EXPECT_TRUE(fs::is_directory(userFolder));
    EXPECT_EQ(opened, std::vector<fs::path>{userFolder});
}

TEST_F(AIRecipesListTest, RowsShowOwnStylesAndUsersVersionsButNeverPresets) {
    // This file carries the ID of a preset and so counts as the user's version of it. The next one
    // has no header block, and its title comes from its heading line.
    write(userFolder / "documentary.md", "---\nid: documentary\ntitle: My documentary\n---\nmine");
    write(userFolder / "night.md", "# Night drive\nslow");
    AIRecipesList list(*library);
    list.show();  // coming on screen reloads the library
    EXPECT_EQ(rowTitles(list), (std::vector<std::string>{"My documentary", "Night drive"}));
    EXPECT_FALSE(list.emptyText()->isVisible());
    // The note is made just for a row that replaces a preset. The pointer is null for other rows,
    // so it is checked before use.
    ASSERT_NE(list.rows()[0]->replacesNote(), nullptr);
    EXPECT_EQ(list.rows()[0]->replacesNote()->text(), "Replaces the preset style");
    // Rows made while the list is on screen show with the next layout pass.
    EXPECT_TRUE(testing::pumpUntil([&] { return list.rows()[0]->replacesNote()->isVisible(); }));
    EXPECT_EQ(list.rows()[1]->replacesNote(), nullptr);

    // The Finder's words read as the file manager's.
    QPushButton* show = list.rows()[1]->showButton();
    EXPECT_EQ(show->text(), "Show in Folder");
    ASSERT_NE(show->findChild<InstantHelpModifier*>(), nullptr);
    EXPECT_EQ(show->findChild<InstantHelpModifier*>()->label(),
              "Open this style's file in the file manager; any text editor can change it");
    ASSERT_NE(list.openFolderButton()->findChild<InstantHelpModifier*>(), nullptr);
    EXPECT_EQ(list.openFolderButton()->findChild<InstantHelpModifier*>()->label(),
              "Show the folder with your own editing styles in the file manager");
    // The click hands over the style's file, not its folder, so the file manager can point at it.
    show->click();
    EXPECT_EQ(revealed, std::vector<fs::path>{userFolder / "night.md"});

    // Delete moves the file away and the row goes; the preset is not listed in its place.
    list.rows()[0]->deleteButton()->click();
    ASSERT_TRUE(testing::pumpUntil([&] { return list.rows().size() == 1; }));
    EXPECT_EQ(rowTitles(list), std::vector<std::string>{"Night drive"});
    // One entry stands for the one file moved away; the style that stays adds none.
    EXPECT_EQ(retiredLog->size(), 1u);
    EXPECT_FALSE(fs::exists(userFolder / "documentary.md"));
}

// The file vanishes without the library being told, so the list still shows a row for it when its
// buttons are pressed.
TEST_F(AIRecipesListTest, AFileRemovedOutsideLeavesShowDoingNothingAndDeleteDropsTheRow) {
    write(userFolder / "night.md", "# Night drive\nslow");
    AIRecipesList list(*library);
    list.show();
    ASSERT_EQ(list.rows().size(), 1u);
    fs::remove(userFolder / "night.md");
    list.rows()[0]->showButton()->click();
    // Show finds no file and makes no call to the desktop.
    EXPECT_TRUE(revealed.empty());
    list.rows()[0]->deleteButton()->click();
    ASSERT_TRUE(testing::pumpUntil([&] { return list.rows().empty(); }));
    EXPECT_TRUE(list.emptyText()->isVisible());
    // There was no file left to move, so deleting drops the row and logs nothing.
    EXPECT_TRUE(retiredLog->empty());
}

TEST_F(AIRecipesListTest, ALongTitleStaysOnOneLineCutAtItsEnd) {
    // The title is 32 characters followed by 200 more, far wider than the list's 360 pixels set
    // below.
    const std::string title = "A very long editing style title " + std::string(200, 'x');
    write(userFolder / "long.md", "# " + title + "\nbody");
    AIRecipesList list(*library);
    list.resize(360, 200);
    list.show();
    ASSERT_EQ(list.rows().size(), 1u);
    QLabel* label = list.rows()[0]->titleLabel();
    EXPECT_FALSE(label->wordWrap());
    // Laid out, the row gives the title what the buttons leave.
    ASSERT_TRUE(testing::pumpUntil([&] { return label->width() > 20; }));
    EXPECT_TRUE(label->text().startsWith("A very"));
    // The label's own text is shortened and ends in the ellipsis character, so the cut can be read
    // without looking at pixels.
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026)));
    // The delete button stays within the row; a title that kept its full width would push it out.
    EXPECT_LE(list.rows()[0]->deleteButton()->geometry().right(), list.rows()[0]->width());
}

// Counts the change signal over reloads, so that a view is not rebuilt when the user's styles are
// the same as before.
TEST_F(AIRecipesListTest, TheLibraryTellsOnlyOfRealChanges) {
    int changes = 0;
    QObject::connect(library.get(), &AIRecipeLibrary::userRecipesChanged, [&] { ++changes; });
    library->reload();
    EXPECT_EQ(changes, 0);
    write(userFolder / "a.md", "# A\nx");
    library->reload();
    library->reload();
    // Two reloads followed the one new file: the first finds the change and tells of it, the
    // second finds nothing new.
    EXPECT_EQ(changes, 1);
    // A preset is never shown, and never revealed.
    AIRecipe preset;
    preset.id = "sci-fi";
    // The source marks the recipe as a preset, and the library then leaves the desktop action
    // uncalled.
    preset.source = AIRecipe::Source::builtIn;
    library->showInFinder(preset);
    EXPECT_TRUE(revealed.empty());
}

}  // namespace
}  // namespace tavlen
