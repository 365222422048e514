/*
 * Reads and writes editing styles as Markdown files. The user's folder is listed afresh for each
 * lookup: its files are read, parsed and paired with their paths, then sorted for loadAll or keyed
 * by id for fileURLs, through which save and moveToTrash find the file behind a style. Files that
 * cannot be read or parsed drop out silently, while a failed save throws. Presets and shared rules
 * come from a list of folders, searched in order until one yields something.
 */
#include "Tavlen/ai/router/AIPlainHelpers.h"
#include "Tavlen/ai/recipes/AIRecipeStore.h"
#include "Tavlen/media/files/TrashItem.h"

#include "Tavlen/ai/router/AIToolResult.h"
#include "platform/system/AtomicFile.h"
#include "platform/system/Bundle.h"
#include "platform/system/Places.h"
#include "platform/text/Spaces.h"
#include "platform/text/Utf8.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

namespace tavlen {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSharedRulesFile = "recipes-shared-rules.md";

// The entries of a folder in the order the system lists them; a folder that cannot be listed
// has none.
std::vector<fs::path> folderEntries(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return out;
    // A failed increment ends the walk, and the entries gathered before it are kept.
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) break;
        out.push_back(it->path());
    }
    return out;
}

// The whole file as UTF-8 text; nothing when it cannot be read or is not UTF-8.
std::optional<std::string> readRecipeText(const fs::path& file) {
    std::error_code error;
    if (!fs::is_regular_file(file, error)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Only the input stream is tested: an empty file sets failbit on the output stream, because
    // nothing was inserted, and still reads as an empty string.
    if (in.bad()) return std::nullopt;
    std::string text = std::move(bytes).str();
    // Text counts only when it is valid to its last byte: three good bytes followed by a stray
    // 0xFF give a prefix of 3 against a size of 4, and the file is refused.
    if (platform::text::utf8::validPrefixLength(text) != text.size()) return std::nullopt;
    return text;
}

}  // namespace

AIRecipeStore AIRecipeStore::standard() {
    return {platform::Places::dataHome("Tavlen") / "Recipes", &AIRecipeStore::trashItem};
}

std::optional<fs::path> AIRecipeStore::trashItem(const fs::path& file) {
    std::optional<fs::path> inTrash;
    // A result that tests true means the move failed.
    if (tavlen::moveToTrash(file, inTrash))
        throw std::runtime_error("Orvik could not move " + file.string() + " to the Trash.");
    return inTrash;
}

std::vector<fs::path> AIRecipeStore::resourceFolders() { return platform::Bundle::resourceFolders(); }

std::vector<std::pair<fs::path, AIRecipe>> AIRecipeStore::listed() const {
    std::vector<std::pair<fs::path, AIRecipe>> out;
    for (const fs::path& file : folderEntries(directory)) {
        // The extension is compared in lower case, so a user's "Style.MD" counts as well.
        if (lower(file.extension().string()) != ".md") continue;
        const std::optional<std::string> text = readRecipeText(file);
        if (!text) continue;
        if (auto recipe = AIRecipe::parse(*text, file.filename().string(), AIRecipe::Source::user))
            out.emplace_back(file, std::move(*recipe));
    }
    return out;
}

std::vector<AIRecipe> AIRecipeStore::loadAll() const {
    auto found = listed();
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        // Names compare byte by byte, so "B.md" comes before "a.md".
        return a.first.filename().string() < b.first.filename().string();
    });
    std::vector<AIRecipe> out;
    for (auto& [file, recipe] : found) out.push_back(std::move(recipe));
    return out;
}

std::map<std::string, fs::path> AIRecipeStore::fileURLs() const {
    std::map<std::string, fs::path> out;
    for (auto& [file, recipe] : listed()) out.emplace(recipe.id, file);  // the first file keeps the id
    return out;
}

AIRecipeStore::SaveResult AIRecipeStore::save(const std::string& name, const std::string& useFor,
                                              const std::string& text, const std::vector<AIRecipe>& existing) const {
    const std::string_view body = platform::text::trim(text, platform::text::isWhiteSpace);
    if (body.empty()) throw AIToolError("text is empty: write the whole recipe.");
    const std::string trimmedName(trimSpacesAndTabs(name));
    // A match in the merged list lends its id to the saved style, which is how the save replaces
    // it. Only a name without a match gets a new id from normalizedID.
    const AIRecipe* found = AIRecipe::find(existing, trimmedName);

    AIRecipe recipe;
    if (found) {
        recipe.id = found->id;
    } else {
        std::optional<std::string> id = AIRecipe::normalizedID(name);
        if (!id) throw AIToolError("name needs at least one letter or digit.");
        recipe.id = *id;
    }
    recipe.title = trimmedName;
    recipe.useFor = useFor;
    recipe.body = std::string(body);
    // A new style, or one that was already the user's, is saved as user; one that matched a preset
    // or an earlier customized style becomes customized.
    recipe.source = !found || found->source == AIRecipe::Source::user ? AIRecipe::Source::user
                                                                       : AIRecipe::Source::customized;

    std::error_code error;
    // A folder that already exists is no error here.
    fs::create_directories(directory, error);
    if (error) throw std::system_error(error, "Could not create the folder " + directory.string());

    // The path for an id that no file holds yet: id "warm" goes to "warm.md".
    SaveResult result{recipe, directory / (recipe.id + ".md"), std::nullopt};
    const std::map<std::string, fs::path> files = fileURLs();
    if (auto it = files.find(recipe.id); it != files.end()) {
        // The earlier version goes first: a failed retire leaves it where it was, unwritten over.
        result.previousVersion = retire ? retire(it->second) : std::nullopt;
        // The style stays in the file it was found in: if "My look.md" holds the id "warm", that
        // name is written again, and no second file with the same id appears beside it.
        result.file = it->second;
    }
    platform::AtomicFile::write(result.file, recipe.markdown());
    return result;
}

void AIRecipeStore::moveToTrash(const AIRecipe& recipe) const {
    if (recipe.source == AIRecipe::Source::builtIn) return;
    const std::map<std::string, fs::path> files = fileURLs();
    auto it = files.find(recipe.id);
    if (it == files.end() || !retire) return;
    (void)retire(it->second);
}

std::vector<AIRecipe> AIRecipeStore::builtInRecipes(const std::vector<fs::path>& folders) {
    for (const fs::path& folder : folders) {
        std::vector<AIRecipe> found;
        for (const fs::path& file : folderEntries(folder)) {
            const std::string fileName = file.filename().string();
            // The prefix must stand at position 0. It also keeps the shared rules out of the
            // presets, as "recipes-" has an "s" where "recipe-" has its hyphen.
            if (fileName.rfind("recipe-", 0) != 0 || file.extension() != ".md") continue;
            const std::optional<std::string> text = readRecipeText(file);
            if (!text) continue;
            if (auto recipe = AIRecipe::parse(*text, fileName, AIRecipe::Source::builtIn)) found.push_back(std::move(*recipe));
        }
        // Presets of several folders are never mixed. A folder whose files all fail to parse
        // counts as having none, and the search goes on.
        if (!found.empty()) return found;
    }
    return {};
}

std::string AIRecipeStore::sharedRules(const std::vector<fs::path>& folders) {
    // The first file that can be read ends the search, even when it is blank and trims to an empty
    // string.
    for (const fs::path& folder : folders)
        if (const std::optional<std::string> text = readRecipeText(folder / kSharedRulesFile))
            return std::string(platform::text::trim(*text, platform::text::isWhiteSpace));
    return {};
}

}  // namespace tavlen
