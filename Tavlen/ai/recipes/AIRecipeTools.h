#pragma once
// "recipes" and "save_recipe": the AI lists the editing styles or reads one whole, and saves a
// style of the user's own. Neither works on a project. Each call reads the presets and the
// shared rules afresh; a successful save reloads the library that the Settings list shows.
// Main thread only.
#include "Tavlen/ai/router/AIToolRouter.h"
#include "Tavlen/ai/recipes/AIRecipeStore.h"

#include <filesystem>
#include <functional>
#include <vector>

namespace tavlen {

class AIRecipeLibrary;

class AIRecipeTools {
public:
    static constexpr const char* nextStep =
        "Pick the editing style that fits what the user wants, tell the user in one sentence which one you follow "
        "(call them editing styles; 剪辑风格 in Chinese), then read it with recipes {id}. The user's own words "
        "always win over the style.";

    // The standard store, the shared library and the application's resource folders.
    AIRecipeTools();
    AIRecipeTools(AIRecipeStore store, AIRecipeLibrary* library,
                  std::function<std::vector<std::filesystem::path>()> resourceFolders);
    void install(AIToolRouter& router);

    AIToolResult recipes(const AIToolArguments& arguments) const;
    AIToolResult saveRecipe(const AIToolArguments& arguments);

    static AIToolResult recipes(const AIToolArguments& arguments, const AIRecipeStore& store,
                                const std::vector<AIRecipe>& builtIn, const std::string& sharedRules);
    static AIToolResult saveRecipe(const AIToolArguments& arguments, const AIRecipeStore& store,
                                   const std::vector<AIRecipe>& builtIn);

private:
    AIRecipeStore store_;
    AIRecipeLibrary* library_;
    std::function<std::vector<std::filesystem::path>()> resourceFolders_;
};

}  // namespace tavlen
