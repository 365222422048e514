#pragma once
// The user's editing styles as the Settings list shows them: the merged list of presets and
// the user's files without the presets themselves. One shared instance on the main thread,
// reloaded when the list comes on screen, after a Delete there and after every save by the AI;
// it tells its observers only of real changes.
#include "Tavlen/ai/recipes/AIRecipeStore.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <vector>

namespace tavlen {

class AIRecipeLibrary : public QObject {
    Q_OBJECT
public:
    // What the library asks of the desktop: a file shown selected in the file manager, a folder
    // opened. The file manager by default.
    struct Desktop {
        std::function<void(const std::filesystem::path&)> reveal;
        std::function<void(const std::filesystem::path&)> openFolder;
    };

    explicit AIRecipeLibrary(AIRecipeStore store, QObject* parent = nullptr);
    static AIRecipeLibrary& shared();

    const std::vector<AIRecipe>& userRecipes() const { return userRecipes_; }
    const AIRecipeStore& store() const { return store_; }
    void setDesktop(Desktop desktop) { desktop_ = std::move(desktop); }
    // The resource folders the presets are read from (the application's by default).
    void setResourceFolders(std::function<std::vector<std::filesystem::path>()> folders) {
        resourceFolders_ = std::move(folders);
    }

    void reload();
    // Shows the file of a style of the user's in the file manager; nothing for a preset or a
    // style whose file is gone.
    void showInFinder(const AIRecipe& recipe);
    // Opens the user's style folder, made first when it is missing.
    void openFolder();

signals:
    void userRecipesChanged();

private:
    AIRecipeStore store_;
    std::vector<AIRecipe> userRecipes_;
    Desktop desktop_;
    std::function<std::vector<std::filesystem::path>()> resourceFolders_ = &AIRecipeStore::resourceFolders;
};

}  // namespace tavlen
