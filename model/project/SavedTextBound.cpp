#include "model/project/SavedTextBound.h"

#include <optional>
#include <string_view>

namespace tavlen::SavedTextBound {

namespace {

using Json = nlohmann::ordered_json;

bool holdsPath(std::string_view key) {
    return key.ends_with("URL") || key.ends_with("Url") || key == "url" || key == "bookmark";
}

bool startsCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

// The byte at which the text's first `most` characters end, or nothing when it has no more; the
// JSON reader has checked the text's UTF-8, so a character is a lead byte and what follows it.
std::optional<std::size_t> endOfFirst(std::string_view text, std::size_t most, std::size_t& characters) {
    characters = 0;
    std::optional<std::size_t> end;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!startsCharacter(text[at])) continue;
        if (characters == most) end = at;
        ++characters;
    }
    return end;
}

struct Walk {
    std::vector<std::string> sentences;

    void text(std::string& value, const std::string& place, std::string_view key) {
        const std::size_t most = holdsPath(key) ? kMostURLCharacters : kMostTextCharacters;
        // Four bytes at most per character: a text within the bound in bytes is within it.
        if (value.size() <= most) return;
        std::size_t characters = 0;
        const std::optional<std::size_t> end = endOfFirst(value, most, characters);
        if (!end) return;
        // A fresh string, so that the long one's memory goes with it.
        value = std::string(value, 0, *end);
        sentences.push_back("The saved " + place + " held " + std::to_string(characters) +
                            " characters, more than the " + std::to_string(most) +
                            " a saved text may hold; its first " + std::to_string(most) + " are kept.");
    }

    void value(Json& j, const std::string& place, std::string_view key) {
        switch (j.type()) {
            case Json::value_t::string: text(j.get_ref<std::string&>(), place, key); break;
            case Json::value_t::object:
                for (auto it = j.begin(); it != j.end(); ++it)
                    value(it.value(), place.empty() ? it.key() : place + "." + it.key(), it.key());
                break;
            case Json::value_t::array:
                for (std::size_t i = 0; i < j.size(); ++i) value(j[i], place + "[" + std::to_string(i) + "]", key);
                break;
            default: break;
        }
    }
};

}  // namespace

std::vector<std::string> cut(Json& value, const std::string& place) {
    Walk walk;
    walk.value(value, place, place);
    return std::move(walk.sentences);
}

std::vector<std::string> cutTimeline(Json& timeline) {
    Walk walk;
    if (!timeline.is_object()) return {};
    for (auto it = timeline.begin(); it != timeline.end(); ++it)
        if (it.key() != "production") walk.value(it.value(), it.key(), it.key());
    return std::move(walk.sentences);
}

}  // namespace tavlen::SavedTextBound
