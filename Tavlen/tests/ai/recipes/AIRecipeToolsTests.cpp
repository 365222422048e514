// "recipes" and "save_recipe": what the AI reads and saves, and their refusals.
#include "Tavlen/tests/ai/recipes/RecipeFolders.h"
#include "Tavlen/tests/ai/AIToolRefusal.h"

#include "Tavlen/ai/router/AIToolRouter.h"
#include "Tavlen/ai/recipes/AIRecipeLibrary.h"
#include "Tavlen/ai/recipes/AIRecipeTools.h"

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using mcpkit::JSONValue;
using testing::refusal;

// Runs the two style tools against a temporary user folder and a list of resource folders that a
// test can swap. Tests write style files by hand or save through the tool, then check the JSON
// payload that comes back or the text of the refusal. The library and the tools each get their own
// store over the same user folder, so a saved style can be checked through the tool, the library
// and the disk. The base class must set up its paths before any store is made.
class AIRecipeToolsTest : public testing::RecipeFolders {
protected:
    void SetUp() override {
        RecipeFolders::SetUp();
        library = std::make_unique<AIRecipeLibrary>(store());
        // The callback reads the member when it is called, so a test can assign folders later
        // without building the library or the tools again.
        library->setResourceFolders([this] { return folders; });
        tools = std::make_unique<AIRecipeTools>(store(), library.get(), [this] { return folders; });
        folders = {root / "resources"};
    }

    JSONValue recipes(JSONValue arguments = JSONValue::object({})) {
        return tools->recipes(AIToolArguments{std::move(arguments)}).payload;
    }
    // The defaults pass every check, so a test varies only what it is about. The heading "# T"
    // differs from the names the tests save, which shows that a saved title comes from the name
    // and not from the text.
    JSONValue save(const std::string& name, const std::string& useFor = "when", const std::string& text = "# T\nbody") {
        return tools->saveRecipe(AIToolArguments{JSONValue::object({{"name", name}, {"use_for", useFor}, {"text", text}})})
            .payload;
    }
    // Works only on a listing payload: the array and the key in each entry are dereferenced
    // unchecked.
    static std::vector<std::string> listed(const JSONValue& payload, const char* key = "id") {
        std::vector<std::string> out;
        for (const JSONValue& r : *payload["recipes"]->arrayValue()) out.push_back(*r.stringMember(key));
        return out;
    }

    std::vector<fs::path> folders;
    // Declared before tools, which is given a bare pointer to it, so that tools is destroyed
    // first.
    std::unique_ptr<AIRecipeLibrary> library;
    std::unique_ptr<AIRecipeTools> tools;
};

// The application's own resources hold the five presets, listed in their fixed order.
TEST_F(AIRecipeToolsTest, TheShippedPresetsListInTheirOrder) {
    // Only the resource folders change to the real ones. The user folder stays the temporary one
    // and holds no styles, so every source below must be built_in.
    folders = AIRecipeStore::resourceFolders();
    const JSONValue all = recipes();
    EXPECT_EQ(listed(all), (std::vector<std::string>{"product-promo", "cinematic-opening", "sci-fi", "documentary",
                                                     "daily-vlog"}));
    for (const JSONValue& r : *all["recipes"]->arrayValue()) {
        EXPECT_EQ(*r.stringMember("source"), "built_in");
        EXPECT_FALSE(r.stringMember("use_for")->empty());
        EXPECT_EQ(r["text"], nullptr);
    }
    // Every preset reads whole, with the shared rules after its body.
    const std::string rules = AIRecipeStore::sharedRules(folders);
    // With empty rules the ends_with check below would ask for no more than a trailing blank line.
    ASSERT_FALSE(rules.empty());
    for (const std::string& id : AIRecipe::presetIDs()) {
        const std::string text = *recipes(JSONValue::object({{"id", id}})).stringMember("text");
        EXPECT_TRUE(text.ends_with("\n\n" + rules)) << id;
        for (const char* part : {"## Structure", "## Shot lengths", "## Transitions", "## Filters", "## Text and fonts",
                                 "## Music", "## Voice", "## Checklist"})
            EXPECT_NE(text.find(part), std::string::npos) << id << " lacks " << part;
    }
}

TEST_F(AIRecipeToolsTest, ListingWithoutAnIDAndItsFolder) {
    writePresets(root / "resources");
    // A missing id, a default-constructed value and mere white space all count as no id, and give
    // the whole list.
    for (const JSONValue& arguments :
         {JSONValue::object({}), JSONValue::object({{"id", JSONValue()}}), JSONValue::object({{"id", "  \t "}})}) {
        const JSONValue all = recipes(arguments);
        EXPECT_EQ(listed(all).size(), 5u);
        EXPECT_EQ(*all.stringMember("next_step"), AIRecipeTools::nextStep);
        EXPECT_EQ(*all.stringMember("folder"), userFolder.string());  // not under the home folder here
    }
    // A resource folder that does not exist yields an empty list, not an error. With no user
    // styles either, the refusal names nothing after "Styles:".
    folders = {root / "no-resources"};
    EXPECT_TRUE(listed(recipes()).empty());
    EXPECT_EQ(refusal([&] { recipes(JSONValue::object({{"id", "sci-fi"}})); }),
              "There is no editing style called sci-fi. Styles: .");
}

TEST_F(AIRecipeToolsTest, ReadingOneStyleByIDNameOrTitle) {
    writePresets(root / "resources");
    write(userFolder / "own.md", "---\nid: own\ntitle: Café Nuit\nuse_for: nights\n---\n# Café\nmine");
    write(userFolder / "42.md", "# Forty-two\nanswer");  // listed by title, after Café Nuit
    for (const char* id : {"Cinematic Opening", "CINEMATIC-OPENING", " cinematic-opening "})
        EXPECT_EQ(*recipes(JSONValue::object({{"id", id}})).stringMember("id"), "cinematic-opening") << id;
    const JSONValue own = recipes(JSONValue::object({{"id", "CAFE NUIT"}}));
    EXPECT_EQ(*own.stringMember("title"), "Café Nuit");
    EXPECT_EQ(*own.stringMember("use_for"), "nights");
    EXPECT_EQ(*own.stringMember("source"), "yours");
    EXPECT_EQ(*own.stringMember("text"), "# Café\nmine");  // no rules file: the body alone
    // A number is accepted as an id and matches the file stem "42", while the boolean further down
    // is refused.
    EXPECT_EQ(*recipes(JSONValue::object({{"id", 42}})).stringMember("id"), "42");
    // The name is quoted with its spaces, although the lookup itself ignores them, as "
    // cinematic-opening " showed. Own styles follow the presets by title, so own (Café Nuit) comes
    // before 42 (Forty-two).
    EXPECT_EQ(refusal([&] { recipes(JSONValue::object({{"id", " Nope "}})); }),
              "There is no editing style called  Nope . Styles: product-promo, cinematic-opening, sci-fi, documentary, "
              "daily-vlog, own, 42.");
    EXPECT_EQ(refusal([&] { recipes(JSONValue::object({{"id", true}})); }), "id must be a string.");

    // Written after the earlier reads, so the same tools object must pick the rules up on its next
    // call. Their outer line breaks go, and one blank line separates them from the body.
    write(root / "resources" / "recipes-shared-rules.md", "\nShared.\n");
    EXPECT_EQ(*recipes(JSONValue::object({{"id", "own"}})).stringMember("text"), "# Café\nmine\n\nShared.");
}

TEST_F(AIRecipeToolsTest, SavingAPresetThenAgainThenAnOwnStyle) {
    writePresets(root / "resources");
    // "Daily Vlog" normalises to daily-vlog, a preset's id. The preset lies in the resource folder
    // and no user file exists yet, so nothing is moved away and previous_version stays absent.
    const JSONValue first = save("Daily Vlog");
    EXPECT_EQ(*first.stringMember("saved"), "daily-vlog");
    EXPECT_EQ(*first.stringMember("title"), "Daily Vlog");
    EXPECT_EQ(*first.stringMember("replaces_built_in"), "daily-vlog");
    EXPECT_EQ(first["previous_version"], nullptr);
    EXPECT_EQ(*first.stringMember("file"), (userFolder / "daily-vlog.md").string());
    // The library the Settings list shows heard of it, and the list holds it in the preset's place.
    ASSERT_EQ(library->userRecipes().size(), 1u);
    EXPECT_EQ(library->userRecipes()[0].source, AIRecipe::Source::customized);
    const JSONValue all = recipes();
    // Index 4 is the last of the five preset places, where daily-vlog belongs.
    EXPECT_EQ(listed(all)[4], "daily-vlog");
    EXPECT_EQ(listed(all, "source")[4], "yours_replacing_built_in");

    // The lower-case name gives the same id, so this save meets the file of the first one, which
    // is retired before being replaced.
    const JSONValue second = save("daily vlog");
    EXPECT_EQ(*second.stringMember("replaces_built_in"), "daily-vlog");
    ASSERT_NE(second["previous_version"], nullptr);
    EXPECT_EQ(second.stringMember("previous_version")->rfind("moved to the Trash: ", 0), 0u);

    save("Night Drive");
    const JSONValue own = save("NIGHT DRIVE");
    EXPECT_EQ(*own.stringMember("saved"), "night-drive");
    EXPECT_EQ(own["replaces_built_in"], nullptr);
    EXPECT_NE(own["previous_version"], nullptr);
    // Four saves leave two styles, daily-vlog and night-drive, because each repeat replaced its
    // own file.
    EXPECT_EQ(library->userRecipes().size(), 2u);
}

// Most calls are wrong in more than one way, so the message shows which check comes first: name,
// use_for, text, then whether the name yields an id.
TEST_F(AIRecipeToolsTest, SaveRefusalsInTheirOrder) {
    EXPECT_EQ(refusal([&] { save(" \t", "", ""); }), "name is required.");
    EXPECT_EQ(refusal([&] { save("Style", " ", "text"); }), "use_for is required.");
    EXPECT_EQ(refusal([&] { save("Style", "x", "\t"); }), "text is required.");
    // A lone tab counts as missing text, but white space with a line break passes that check and
    // is caught by the next one, still ahead of the unusable name.
    EXPECT_EQ(refusal([&] { save("!!!", "x", " \n "); }), "text is empty: write the whole recipe.");
    EXPECT_EQ(refusal([&] { save("!!!", "x", "body"); }), "name needs at least one letter or digit.");
    // SetUp only names this folder without creating it, so its absence shows that no refused save
    // touched the disk.
    EXPECT_FALSE(fs::exists(userFolder));
    EXPECT_TRUE(library->userRecipes().empty());
}

// The file is named by the normalised id, so a name holding a control (a tab inside it, a mark
// that reorders the text, a bell) is saved like any other and found again by its title.
TEST_F(AIRecipeToolsTest, ANameHoldingAControlIsSavedAndFoundByItsTitle) {
    for (const std::string& name : {std::string("Night\tDrive"), std::string("Night\u202EDrive"),
                                   std::string("Night\aDrive")}) {
        SCOPED_TRACE(name);
        const JSONValue saved = save(name);
        ASSERT_NE(saved.stringMember("saved"), nullptr);
        EXPECT_EQ(*saved.stringMember("title"), name);
        // The file name is taken from the returned id, so the test assumes nothing about what each
        // control turns into.
        EXPECT_TRUE(fs::exists(userFolder / (*saved.stringMember("saved") + ".md")));
        const JSONValue read = recipes(JSONValue::object({{"id", name}}));
        ASSERT_NE(read.stringMember("title"), nullptr);
        EXPECT_EQ(*read.stringMember("title"), name);
    }
}

// Through the router, as the bridge calls them: at once, without a project.
TEST_F(AIRecipeToolsTest, TheRouterAnswersBothWithoutAProject) {
    writePresets(root / "resources");
    AIToolRouter router;
    tools->install(router);
    auto call = [&](const char* tool, JSONValue arguments) {
        mcpkit::MCPBridge::Request request;
        request.bridge = mcpkit::MCPBridge::version;
        request.tool = tool;
        request.arguments = std::move(arguments);
        std::optional<AIToolRouter::Answer> answer;
        // No event loop runs between this call and the check, so the answer has to arrive before
        // handleToolCall returns.
        router.handleToolCall(request, {}, [&](AIToolRouter::Answer a) { answer = std::move(a); });
        EXPECT_TRUE(answer);
        return answer ? answer->result : JSONValue();
    };
    const JSONValue saved = call("save_recipe", JSONValue::object({{"name", "Mine"}, {"use_for", "u"}, {"text", "t"}}));
    EXPECT_FALSE(testing::isError(saved)) << testing::resultText(saved);
    const JSONValue read = JSONValue::decode(testing::resultText(call("recipes", JSONValue::object({{"id", "mine"}}))));
    EXPECT_EQ(*read.stringMember("text"), "t");
    EXPECT_EQ(read["project"], nullptr);
    // text is missing too, but use_for is checked before it.
    const JSONValue refused = call("save_recipe", JSONValue::object({{"name", "Mine"}}));
    EXPECT_TRUE(testing::isError(refused));
    EXPECT_EQ(testing::resultText(refused), "use_for is required.");
}

}  // namespace
}  // namespace tavlen
