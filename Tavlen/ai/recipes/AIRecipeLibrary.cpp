/*
 * Keeps the list of the user's own styles for its observers. A reload merges the presets with the
 * store's files, drops the presets and emits the signal only when the rest differs from the last
 * list. Revealing a file and opening the folder go through two replaceable functions, which the
 * constructor sets to the desktop's defaults.
 */
#include "Tavlen/ai/recipes/AIRecipeLibrary.h"

#include "Tavlen/editor/workspace/FileReveal.h"

#include <QDesktopServices>
#include <QUrl>

#include <algorithm>
#include <system_error>

namespace tavlen {

namespace fs = std::filesystem;

AIRecipeLibrary::AIRecipeLibrary(AIRecipeStore store, QObject* parent) : QObject(parent), store_(std::move(store)) {
    desktop_.reveal = [](const fs::path& file) { FileReveal::showInFolder(file); };
    desktop_.openFolder = [](const fs::path& folder) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
    };
}

AIRecipeLibrary& AIRecipeLibrary::shared() {
    // Made on first use and never deleted, so it still exists while other statics are destroyed at
    // exit.
    static AIRecipeLibrary* library = [] {
        auto* made = new AIRecipeLibrary(AIRecipeStore::standard());
        made->reload();
        return made;
    }();
    return *library;
}

void AIRecipeLibrary::reload() {
    std::vector<AIRecipe> all = AIRecipe::merged(AIRecipeStore::builtInRecipes(resourceFolders_()), store_.loadAll());
    // A style that replaces a preset stays in the list, since its source is customized, not
    // builtIn.
    std::erase_if(all, [](const AIRecipe& r) { return r.source == AIRecipe::Source::builtIn; });
    if (all == userRecipes_) return;
    userRecipes_ = std::move(all);
    emit userRecipesChanged();
}

void AIRecipeLibrary::showInFinder(const AIRecipe& recipe) {
    if (recipe.source == AIRecipe::Source::builtIn) return;
    const auto files = store_.fileURLs();
    if (auto it = files.find(recipe.id); it != files.end() && desktop_.reveal) desktop_.reveal(it->second);
}

void AIRecipeLibrary::openFolder() {
    std::error_code ignored;
    fs::create_directories(store_.directory, ignored);
    if (desktop_.openFolder) desktop_.openFolder(store_.directory);
}

}  // namespace tavlen
