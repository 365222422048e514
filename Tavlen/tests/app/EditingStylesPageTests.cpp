// The Settings window's "Editing & Voices" page lists the user's own editing styles from the
// application's style folder: pictures of the page with styles and without, as a user sees it.
// TAVLEN_SHOTS names the folder of the pictures.
#include "Tavlen/ai/recipes/AIRecipeLibrary.h"
#include "Tavlen/ai/ui/AIRecipesList.h"
#include "Tavlen/app/settings/SettingsWindowView.h"
#include "Tavlen/tests/app/AppTestSupport.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace fs = std::filesystem;
using namespace tavlen;
using namespace tavlen::testing;

namespace {

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

TEST(EditingStylesPage, ListsTheUsersOwnStylesAndExplainsWhenThereAreNone) {
    isolateSettings();
    // The shared library reads the standard folder of this run's data home; the desktop's
    // Trash is that home's too.
    static TempFolder data;
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    ::setenv("HOME", data.path().c_str(), 1);
    const fs::path folder = data.path() / "Tavlen" / "Recipes";
    // The shared library keeps the folder of its first use: in a run of many tests in one
    // process another test may have made it over the user's own folder, which this test must
    // never change (ctest runs each test in a process of its own).
    if (AIRecipeLibrary::shared().store().directory != folder) GTEST_SKIP() << "needs a process of its own";
    write(folder / "documentary.md", "---\nid: documentary\ntitle: Documentary, my way\nuse_for: Interviews\n---\n# Mine\nx");
    write(folder / "night.md", "# Night drive\nSlow cuts, neon, synth music.");
    write(folder / "long.md", "# A style for the long summer holiday films of the whole family, with every trip "
                              "and every beach day kept in order\nx");

    SettingsWindowView window;
    window.resize(760, 520);
    window.show();
    window.row(SettingsCategory::editing)->click();
    auto* list = window.findChild<AIRecipesList*>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        return list->isVisible() && list->rows().size() == 3 && list->rows()[0]->isVisible() &&
               list->rows()[0]->titleLabel()->width() > 20;
    }));
    std::vector<std::string> titles;
    for (AIRecipeRow* row : list->rows()) titles.push_back(row->recipe().title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Documentary, my way", "A style for the long summer holiday films of the "
                                                "whole family, with every trip and every beach day kept in order",
                                                "Night drive"}));
    EXPECT_TRUE(list->rows()[0]->replacesNote()->isVisible());
    EXPECT_FALSE(list->emptyText()->isVisible());
    // Every row's buttons stay inside the page, the long title giving way.
    for (AIRecipeRow* row : list->rows())
        EXPECT_LE(row->mapTo(&window, row->deleteButton()->geometry().bottomRight()).x(), window.width());
    settledPicture(window).save(QString::fromStdString((appShots() / "settings-editing-styles.png").string()));
    // The page follows the interface language.
    AppLanguageStore::shared().setLanguage(AppLanguage::spanish);
    EXPECT_EQ(list->header()->text(), "Estilos de edición");
    EXPECT_EQ(list->rows()[0]->replacesNote()->text(), "Sustituye al estilo predefinido");
    AppLanguageStore::shared().setLanguage(AppLanguage::system);
    EXPECT_EQ(list->header()->text(), "Editing styles");

    while (!list->rows().empty()) {
        const std::size_t before = list->rows().size();
        list->rows().front()->deleteButton()->click();
        ASSERT_TRUE(waitUntil([&] { return list->rows().size() < before; }));
    }
    EXPECT_TRUE(list->emptyText()->isVisible());
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(std::distance(fs::directory_iterator(data.path() / "Trash" / "files"), fs::directory_iterator()), 3);
    settledPicture(window).save(QString::fromStdString((appShots() / "settings-editing-styles-empty.png").string()));
}

}  // namespace
