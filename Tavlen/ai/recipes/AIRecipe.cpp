/*
 * Turns the text of style files into AIRecipe values and back, and builds and searches the
 * combined list. parse() splits the text into lines, takes an optional front matter off the top
 * and falls back on other sources for a missing id or title; markdown() writes the same layout.
 * normalizedID() serves both parse() and find(), so a loosely typed name can reach the id a file
 * was given. merged() matches user styles to presets by those ids.
 */
#include "Tavlen/ai/recipes/AIRecipe.h"

#include "Tavlen/ai/router/AIPlainHelpers.h"
#include "Tavlen/media/formatting/FileNameOrder.h"

#include "platform/text/CaseMapping.h"
#include "platform/text/CharacterProperties.h"
#include "platform/text/Folding.h"
#include "platform/text/Graphemes.h"
#include "platform/text/Spaces.h"
#include "platform/text/Utf8.h"


#include <algorithm>
#include <map>

namespace tavlen {

namespace text = platform::text;

namespace {

std::string_view trimRecipeSpace(std::string_view s) { return text::trim(s, text::isWhiteSpace); }

// Drops the carriage return of a CR LF pair and keeps a lone one. The result has at least one
// line, and a final line feed yields an empty last one: "a\n" gives "a" and "".
std::vector<std::string> recipeLines(std::string_view source) {
    std::string unified;
    unified.reserve(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (source[i] == '\r' && i + 1 < source.size() && source[i + 1] == '\n') continue;
        unified.push_back(source[i]);
    }
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = unified.find('\n', start);
        if (end == std::string::npos) {
            out.push_back(unified.substr(start));
            return out;
        }
        out.push_back(unified.substr(start, end - start));
        start = end + 1;
    }
}

// Cuts at the last dot, so "a.b.md" gives "a.b".
std::string fileStem(std::string_view fileName) {
    const std::size_t dot = fileName.rfind('.');
    // A name that is only an extension (".md") has none.
    if (dot == std::string_view::npos || dot == 0) return std::string(fileName);
    return std::string(fileName.substr(0, dot));
}

// A line feed becomes a space, so a front-matter value stays on its line.
std::string frontMatterLine(std::string_view value) {
    std::string out(value);
    std::replace(out.begin(), out.end(), '\n', ' ');
    return std::string(trimSpacesAndTabs(out));
}

// Subtracts letters and marks from the wider class, which leaves the numbers.
bool isNumberCharacter(char32_t c) { return text::isLetterMarkOrNumber(c) && !text::isLetterOrMark(c); }

}  // namespace

const std::vector<std::string>& AIRecipe::presetIDs() {
    static const std::vector<std::string> ids{"product-promo", "cinematic-opening", "sci-fi", "documentary", "daily-vlog"};
    return ids;
}

std::string_view AIRecipe::rawValue(Source source) {
    switch (source) {
    case Source::builtIn: return "built_in";
    case Source::user: return "yours";
    case Source::customized: return "yours_replacing_built_in";
    }
    return "yours";
}

// Searches through rawValue, so the two directions cannot drift apart; a new source must be added
// to this list too.
std::optional<AIRecipe::Source> AIRecipe::sourceFromRaw(std::string_view raw) {
    for (Source s : {Source::builtIn, Source::user, Source::customized})
        if (rawValue(s) == raw) return s;
    return std::nullopt;
}

std::optional<AIRecipe> AIRecipe::parse(std::string_view source, std::string_view fileName, Source origin) {
    const std::vector<std::string> all = recipeLines(source);
    std::size_t bodyStart = 0;
    std::map<std::string, std::string> keys;
    std::size_t first = 0;
    while (first < all.size() && trimSpacesAndTabs(all[first]).empty()) ++first;
    // Front matter counts only when the first non-blank line is "---" and a later "---" closes it.
    // Without the closing line bodyStart stays 0 and the whole text is body.
    if (first < all.size() && trimSpacesAndTabs(all[first]) == "---") {
        for (std::size_t close = first + 1; close < all.size(); ++close) {
            if (trimSpacesAndTabs(all[close]) != "---") continue;
            for (std::size_t i = first + 1; i < close; ++i) {
                const std::string& line = all[i];
                // The first colon splits the line, so "title: Part 1: Dawn" keeps "Part 1: Dawn"
                // as its value. Lines without a colon are skipped.
                const std::size_t colon = line.find(':');
                if (colon == std::string::npos) continue;
                // "Use For" and "use_for" become the same key; when a key is repeated, the last
                // value wins.
                std::string key = text::lowercased(trimSpacesAndTabs(std::string_view(line).substr(0, colon)));
                std::replace(key.begin(), key.end(), ' ', '_');
                keys[key] = std::string(trimSpacesAndTabs(std::string_view(line).substr(colon + 1)));
            }
            bodyStart = close + 1;
            break;
        }
    }

    std::string joined;
    for (std::size_t i = bodyStart; i < all.size(); ++i) {
        if (i > bodyStart) joined += '\n';
        joined += all[i];
    }
    const std::string_view body = trimRecipeSpace(joined);
    if (body.empty()) return std::nullopt;

    std::optional<std::string> heading;
    // The first line starting with "# " may serve as title; "## " does not match. The line also
    // stays in the body.
    for (std::size_t i = bodyStart; i < all.size(); ++i)
        if (all[i].rfind("# ", 0) == 0) {
            heading = std::string(trimSpacesAndTabs(std::string_view(all[i]).substr(2)));
            break;
        }

    auto key = [&](const char* name) -> const std::string* {
        auto it = keys.find(name);
        return it == keys.end() ? nullptr : &it->second;
    };
    const std::string stem = fileStem(fileName);
    AIRecipe recipe;
    std::optional<std::string> id;
    // The id comes from the front matter, else from the file name. A stem with no letter or digit,
    // such as "!!!", is kept unchanged as the id.
    if (const std::string* given = key("id")) id = normalizedID(*given);
    if (!id) id = normalizedID(stem);
    recipe.id = id.value_or(stem);
    const std::string* heads = heading ? &*heading : nullptr;
    // Empty candidates are passed over, so a bare "# " heading falls through to the file name.
    for (const std::string* candidate : {key("title"), heads, &stem})
        if (candidate && !candidate->empty()) {
            recipe.title = *candidate;
            break;
        }
    if (recipe.title.empty()) recipe.title = recipe.id;
    // A use_for key wins over `when` even if its value is empty.
    if (const std::string* useFor = key("use_for")) recipe.useFor = *useFor;
    else if (const std::string* when = key("when")) recipe.useFor = *when;
    recipe.body = std::string(body);
    recipe.source = origin;
    return recipe;
}

std::string AIRecipe::markdown() const {
    return "---\nid: " + id + "\ntitle: " + frontMatterLine(title) + "\nuse_for: " + frontMatterLine(useFor) + "\n---\n" +
           std::string(trimRecipeSpace(body)) + "\n";
}

// Separators collapse into one hyphen and other signs vanish without one: " Sci_Fi -- Look!" gives
// "sci-fi-look", and "Don't" gives "dont".
std::optional<std::string> AIRecipe::normalizedID(std::string_view name) {
    const std::string lowered = text::lowercased(name);
    const std::vector<std::size_t> bounds = text::graphemeBoundaries(lowered);
    std::string result;
    std::vector<std::size_t> characterEnds;  // byte end of each character of `result`
    // Walks whole graphemes and judges each by its first code point, so a combining accent stays
    // with its letter.
    for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
        const std::string_view cluster = std::string_view(lowered).substr(bounds[k], bounds[k + 1] - bounds[k]);
        const char32_t first = text::utf8::decode(cluster, 0).scalar;
        if (text::isAlphabetic(first) || isNumberCharacter(first)) {
            result += cluster;
            characterEnds.push_back(result.size());
        } else if (first == '-' || first == '_' || text::isWhiteSpace(first)) {
            // Skips a separator at the start or right after a hyphen.
            if (result.empty() || result.back() == '-') continue;
            result += '-';
            characterEnds.push_back(result.size());
        }
    }
    // Both containers shrink together, because the cut below takes its byte position from
    // characterEnds.
    while (!result.empty() && result.back() == '-') {
        result.pop_back();
        characterEnds.pop_back();
    }
    if (result.empty()) return std::nullopt;
    // The limit counts characters, not bytes: 61 two-byte letters are cut to 120 bytes, never
    // through the middle of a letter.
    if (characterEnds.size() > kMostIDCharacters) result.resize(characterEnds[kMostIDCharacters - 1]);
    return result;
}

// An id outside the presets ranks as ids.size(), behind them all, and two such ids compare by
// text. Equal ids are not before each other, as a sort requires.
bool AIRecipe::presetSortsBefore(const AIRecipe& a, const AIRecipe& b) {
    const std::vector<std::string>& ids = presetIDs();
    auto rank = [&](const std::string& id) {
        return static_cast<std::size_t>(std::find(ids.begin(), ids.end(), id) - ids.begin());
    };
    const std::size_t ra = rank(a.id), rb = rank(b.id);
    if (ra != rb) return ra < rb;
    return ra == ids.size() && a.id < b.id;
}

std::vector<AIRecipe> AIRecipe::merged(const std::vector<AIRecipe>& builtIn, const std::vector<AIRecipe>& user) {
    std::map<std::string, const AIRecipe*, std::less<>> byID;
    // The pointers refer into `user`, which must stay unchanged here. If two user styles share an
    // id, the later one replaces the preset.
    for (const AIRecipe& r : user) byID[r.id] = &r;
    std::vector<AIRecipe> presets = builtIn;
    std::stable_sort(presets.begin(), presets.end(), presetSortsBefore);

    std::vector<AIRecipe> result;
    for (const AIRecipe& preset : presets) {
        if (auto it = byID.find(preset.id); it != byID.end()) {
            // Works on a copy, so the caller's style keeps its own source.
            AIRecipe replacing = *it->second;
            replacing.source = Source::customized;
            result.push_back(std::move(replacing));
        } else {
            result.push_back(preset);
        }
    }
    std::vector<AIRecipe> own;
    // Takes the styles whose id no preset has; the others already stand in a preset's place.
    for (const AIRecipe& r : user)
        if (std::none_of(builtIn.begin(), builtIn.end(), [&](const AIRecipe& p) { return p.id == r.id; }))
            own.push_back(r);
    // The order a file manager gives names; titles the same but for case keep their order.
    const FileNameOrder order;
    std::stable_sort(own.begin(), own.end(),
                     [&](const AIRecipe& a, const AIRecipe& b) { return order.compare(a.title, b.title) < 0; });
    result.insert(result.end(), own.begin(), own.end());
    return result;
}

// Ids are tried over the whole list before titles, so an id match beats an earlier title match.
// The result points into `recipes` and lasts only while that vector is unchanged.
const AIRecipe* AIRecipe::find(const std::vector<AIRecipe>& recipes, std::string_view name) {
    const std::optional<std::string> id = normalizedID(name);
    // Comparing the raw name as well finds ids that normalizedID gives nothing for, such as "!!!".
    for (const AIRecipe& r : recipes)
        if ((id && r.id == *id) || r.id == name) return &r;
    const std::string folded = text::foldedIgnoringCaseAndDiacritics(name);
    for (const AIRecipe& r : recipes)
        if (text::foldedIgnoringCaseAndDiacritics(r.title) == folded) return &r;
    return nullptr;
}

}  // namespace tavlen
