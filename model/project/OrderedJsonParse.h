#pragma once
// Parses JSON text into an ordered tree (keys in the order the text gives them), as
// nlohmann::ordered_json::parse does, without its cost on large files.
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>

namespace tavlen {

// Nothing when the text is not JSON. Of a key given twice in one object the last value
// counts, at the first one's place (as the library's own parser does).
std::optional<nlohmann::ordered_json> parseOrderedJson(std::string_view text);

}  // namespace tavlen
