/*
 * Answers the two style tools of the AI. The member functions gather the store, the presets and
 * the shared rules, then hand them to static functions of the same names, which work only on what
 * they are given. Both build the merged list first: one picks a style from it or lists it, the
 * other passes it to the store so that a name can match an existing style. Bad input leaves as a
 * thrown AIToolError, not as a result.
 */
#include "Tavlen/ai/router/AIPlainHelpers.h"
#include "Tavlen/ai/recipes/AIRecipeTools.h"

#include "Tavlen/ai/recipes/AIRecipeLibrary.h"
#include "Tavlen/export/ui/ExportSheetNaming.h"

namespace tavlen {

using mcpkit::JSONValue;
using mcpkit::MCPToolName;

namespace {

std::string homeShortened(const std::filesystem::path& path) { return ExportSheetNaming::abbreviatedPath(path); }

// The fields common to the list and to a single style; the body is left out, so the list stays
// short and the AI asks for the text by id.
JSONValue::Object recipeSummary(const AIRecipe& recipe) {
    return {{"id", recipe.id},
            {"title", recipe.title},
            {"use_for", recipe.useFor},
            {"source", std::string(AIRecipe::rawValue(recipe.source))}};
}

}  // namespace

AIRecipeTools::AIRecipeTools()
    : AIRecipeTools(AIRecipeStore::standard(), &AIRecipeLibrary::shared(), &AIRecipeStore::resourceFolders) {}

AIRecipeTools::AIRecipeTools(AIRecipeStore store, AIRecipeLibrary* library,
                             std::function<std::vector<std::filesystem::path>()> resourceFolders)
    : store_(std::move(store)), library_(library), resourceFolders_(std::move(resourceFolders)) {}

// The bodies capture this, so the tools object must outlive their use by the router. Each calls
// done before it returns; when the work throws, done is not called.
void AIRecipeTools::install(AIToolRouter& router) {
    router.setBody(MCPToolName::recipes, [this](const AIToolRouter::Call& call, const AICallContext&,
                                                AIToolRouter::Done done) { done(recipes(call.arguments)); });
    router.setBody(MCPToolName::saveRecipe, [this](const AIToolRouter::Call& call, const AICallContext&,
                                                   AIToolRouter::Done done) { done(saveRecipe(call.arguments)); });
}

AIToolResult AIRecipeTools::recipes(const AIToolArguments& arguments) const {
    const std::vector<std::filesystem::path> folders = resourceFolders_();
    return recipes(arguments, store_, AIRecipeStore::builtInRecipes(folders), AIRecipeStore::sharedRules(folders));
}

AIToolResult AIRecipeTools::saveRecipe(const AIToolArguments& arguments) {
    AIToolResult result = saveRecipe(arguments, store_, AIRecipeStore::builtInRecipes(resourceFolders_()));
    // Reached only when the save did not throw. The library may be null, in which case no list is
    // refreshed.
    if (library_) library_->reload();
    return result;
}

AIToolResult AIRecipeTools::recipes(const AIToolArguments& arguments, const AIRecipeStore& store,
                                    const std::vector<AIRecipe>& builtIn, const std::string& sharedRules) {
    const std::vector<AIRecipe> all = AIRecipe::merged(builtIn, store.loadAll());
    const std::optional<std::string> id = arguments.string("id");
    const std::string_view wanted = id ? trimSpacesAndTabs(*id) : std::string_view();
    // A blank id, such as two spaces, is treated like a missing one and gives the whole list.
    if (!wanted.empty()) {
        const AIRecipe* found = AIRecipe::find(all, wanted);
        if (!found) {
            std::string ids;
            // Names each known id, separated by commas, so that the AI can correct its call
            // without listing first.
            for (const AIRecipe& r : all) ids += (ids.empty() ? "" : ", ") + r.id;
            throw AIToolError("There is no editing style called " + *id + ". Styles: " + ids + ".");
        }
        JSONValue::Object payload = recipeSummary(*found);
        // The shared rules follow the body after one blank line and are left out entirely when
        // empty.
        payload["text"] = sharedRules.empty() ? found->body : found->body + "\n\n" + sharedRules;
        return AIToolResult::ok(JSONValue(std::move(payload)));
    }
    JSONValue::Array list;
    for (const AIRecipe& r : all) list.emplace_back(recipeSummary(r));
    return AIToolResult::ok(JSONValue::object(
        {{"recipes", JSONValue(std::move(list))}, {"folder", homeShortened(store.directory)}, {"next_step", nextStep}}));
}

AIToolResult AIRecipeTools::saveRecipe(const AIToolArguments& arguments, const AIRecipeStore& store,
                                       const std::vector<AIRecipe>& builtIn) {
    const std::string name = arguments.requiredString("name");
    const std::string useFor = arguments.requiredString("use_for");
    const std::string text = arguments.requiredString("text");
    // The store is read before saving, so an earlier file of the user's can be matched as well as
    // a preset.
    const std::vector<AIRecipe> all = AIRecipe::merged(builtIn, store.loadAll());
    const AIRecipeStore::SaveResult saved = store.save(name, useFor, text, all);
    JSONValue::Object payload{{"saved", saved.recipe.id}, {"title", saved.recipe.title}, {"file", homeShortened(saved.file)}};
    if (saved.recipe.source == AIRecipe::Source::customized) payload["replaces_built_in"] = saved.recipe.id;
    // Present only when the retire step reported a new place; a missing key does not prove that no
    // file was replaced.
    if (saved.previousVersion) payload["previous_version"] = "moved to the Trash: " + homeShortened(*saved.previousVersion);
    return AIToolResult::ok(JSONValue(std::move(payload)));
}

}  // namespace tavlen
