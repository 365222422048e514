#pragma once
// The editing styles on disk. The user's own styles are the Markdown files of one folder of the
// application (each file its own record, no index); the presets and the rules shared by every
// style come from the resource folders. Saving a style retires the file it replaces (to the
// Trash in the standard store) and writes the new one atomically. Nothing is kept in memory:
// every listing reads the folder again. Synchronous, on the calling thread.
#include "Tavlen/ai/recipes/AIRecipe.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

struct AIRecipeStore {
    // Moves a file out of the folder; gives its new place when the system reports one. Throws
    // when the move fails.
    using Retire = std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)>;

    std::filesystem::path directory;
    Retire retire;

    struct SaveResult {
        AIRecipe recipe;
        std::filesystem::path file;
        std::optional<std::filesystem::path> previousVersion;
        bool operator==(const SaveResult&) const = default;
    };

    // The user's data folder followed by "Tavlen/Recipes", retiring to the freedesktop Trash.
    static AIRecipeStore standard();
    // Moves the file to the Trash; its place there. Throws std::runtime_error when it cannot.
    static std::optional<std::filesystem::path> trashItem(const std::filesystem::path& file);

    // Every style of the folder (source user), in file-name order; unreadable files, files that
    // are not UTF-8 and empty styles are left out. A missing folder reads as empty.
    std::vector<AIRecipe> loadAll() const;
    // Style id to the file that holds it: the first file of the folder listing for each id.
    std::map<std::string, std::filesystem::path> fileURLs() const;
    // Saves the style that the AI gave, replacing the style `name` means in `existing` (the
    // merged list). Throws AIToolError for bad input and the file system's error otherwise.
    SaveResult save(const std::string& name, const std::string& useFor, const std::string& text,
                    const std::vector<AIRecipe>& existing) const;
    // Retires the file of a style of the user's; a preset, or a style without a file, is left.
    void moveToTrash(const AIRecipe& recipe) const;

    // The presets of the first folder that holds any "recipe-*.md" style.
    static std::vector<AIRecipe> builtInRecipes(const std::vector<std::filesystem::path>& folders);
    // The rules appended to every style the AI reads: "recipes-shared-rules.md" of the first
    // folder where it can be read, trimmed; empty when none can.
    static std::string sharedRules(const std::vector<std::filesystem::path>& folders);
    // The application's resource folders, in search order.
    static std::vector<std::filesystem::path> resourceFolders();

private:
    // Parsed styles with their files, in the folder's listing order.
    std::vector<std::pair<std::filesystem::path, AIRecipe>> listed() const;
};

}  // namespace tavlen
