#pragma once
// An editing style: a Markdown document that tells an AI agent how to cut a whole video in one
// manner. The text format (an optional front matter of id, title and use_for, then the body),
// the rule that turns a name into a style id, the fixed order of the preset styles, and the
// merge of the presets with the user's own files into the one list that the tools and the
// Settings list show. Pure computation on strings and lists; the files are the store's.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

struct AIRecipe {
    enum class Source { builtIn, user, customized };

    std::string id;
    std::string title;
    std::string useFor;
    std::string body;
    Source source = Source::user;

    bool operator==(const AIRecipe&) const = default;

    static constexpr std::size_t kMostIDCharacters = 60;
    // The preset ids in their fixed order.
    static const std::vector<std::string>& presetIDs();

    static std::string_view rawValue(Source source);
    static std::optional<Source> sourceFromRaw(std::string_view raw);

    // The style a file's text holds; nothing when its body is empty. `fileName` (the file's
    // last path component) gives the id and title when the text names none.
    static std::optional<AIRecipe> parse(std::string_view text, std::string_view fileName, Source source);
    // The text of the file that stores the style: a front matter of id, title and use_for, then
    // the body.
    std::string markdown() const;
    // Lower-case letters and digits joined by single hyphens, at most 60 characters; nothing
    // when no letter or digit remains.
    static std::optional<std::string> normalizedID(std::string_view name);
    // True when `a` comes before `b` in the order of the presets (other ids after them, in
    // character order).
    static bool presetSortsBefore(const AIRecipe& a, const AIRecipe& b);
    // The presets in their order, each replaced by the user's style of its id, then the user's
    // other styles by title as a file manager sorts names.
    static std::vector<AIRecipe> merged(const std::vector<AIRecipe>& builtIn, const std::vector<AIRecipe>& user);
    // The style that `name` means: the first whose id is the name's id or the name itself,
    // else the first whose title is the name without regard to case and accents.
    static const AIRecipe* find(const std::vector<AIRecipe>& recipes, std::string_view name);
};

}  // namespace tavlen
