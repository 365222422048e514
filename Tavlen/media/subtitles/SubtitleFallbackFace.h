#pragma once
// A public face for subtitle characters that the style's font lacks. Font matching may offer
// a face that cannot be handed to the burn-in (no file, or a hidden family whose name starts
// with "."); these operations recognise such a face and offer an installed CJK family instead.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavlen::SubtitleFallbackFace {

struct Face {
    std::string family;          // as listed
    std::string postScriptName;  // of the matched font
    friend bool operator==(const Face&, const Face&) = default;
};

// What font matching says about a proposed font.
struct FontDescription {
    std::optional<std::filesystem::path> file;
    std::string family;
};

// The families tried, in order.
const std::vector<std::string>& publicCJKFallbackFamilies();

bool isPrivateSystemFont(const FontDescription& font);

// `units`: the UTF-16 code units of one character (two for a surrogate pair). The first family
// that is installed under exactly its name, has a file and draws every character.
std::optional<Face> publicCJKFallbackFace(std::span<const char16_t> units);
std::optional<Face> publicCJKFallbackFace(std::span<const char16_t> units, const std::vector<std::string>& families);

}  // namespace tavlen::SubtitleFallbackFace
