#include "model/timeline/SavedTextBound.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace tavlen::SavedTextBound {

namespace {

using Json = nlohmann::ordered_json;

bool holdsPath(std::string_view key) {
    return key.ends_with("URL") || key.ends_with("Url") || key == "url" || key == "bookmark";
}

// Walks a saved tree; the place of a text is spelt only for a text that is cut, so a project of
// many cues costs no string a node.
struct Walk {
    std::vector<std::string> sentences;
    std::vector<std::string> steps;  // "textOverlays", "[0]", "text"

    std::string place() const {
        std::string out;
        for (const std::string& step : steps) {
            if (!out.empty() && step.front() != '[') out += '.';
            out += step;
        }
        return out;
    }

    void text(std::string& value, std::string_view key) {
        const std::size_t most = holdsPath(key) ? kMostURLCharacters : kMostTextCharacters;
        // Four bytes at most per character: a text within the bound in bytes is within it.
        if (value.size() <= most) return;
        const std::optional<std::size_t> characters = TextLimit::hold(value, most);
        if (!characters) return;
        sentences.push_back("The saved " + place() + " held " + std::to_string(*characters) +
                            " characters, more than the " + std::to_string(most) +
                            " a saved text may hold; its first " + std::to_string(most) + " are kept.");
    }

    // `key` names the member that holds `j` (an element of a list, the list's member).
    void value(Json& j, std::string_view key) {
        switch (j.type()) {
            case Json::value_t::string: text(j.get_ref<std::string&>(), key); break;
            case Json::value_t::object:
                for (auto it = j.begin(); it != j.end(); ++it) {
                    steps.push_back(it.key());
                    value(it.value(), it.key());
                    steps.pop_back();
                }
                break;
            case Json::value_t::array:
                for (std::size_t i = 0; i < j.size(); ++i) {
                    steps.push_back("[" + std::to_string(i) + "]");
                    value(j[i], key);
                    steps.pop_back();
                }
                break;
            default: break;
        }
    }
};

}  // namespace

std::vector<std::string> cut(Json& value, const std::string& place) {
    Walk walk;
    walk.steps.push_back(place);
    walk.value(value, place);
    return std::move(walk.sentences);
}

std::vector<std::string> cutTimeline(Json& timeline) {
    Walk walk;
    if (!timeline.is_object()) return {};
    for (auto it = timeline.begin(); it != timeline.end(); ++it) {
        if (it.key() == "production") continue;
        walk.steps.push_back(it.key());
        walk.value(it.value(), it.key());
        walk.steps.pop_back();
    }
    return std::move(walk.sentences);
}

}  // namespace tavlen::SavedTextBound
