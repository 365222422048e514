#pragma once
// The link of one translation cue to the original cues it translates.
#include "platform/system/Uuid.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

struct TranslationLink {
    std::vector<platform::Uuid> sourceIDs;  // in order
    std::optional<std::string> sourceText;  // the source text the translation was made from
    bool restructured = false;              // not a one-to-one rendering of a single source cue
    bool timeEdited = false;
    bool textEdited = false;

    // Exactly one source and not restructured: only such a link can go stale.
    bool followsSource() const { return sourceIDs.size() == 1 && !restructured; }
    bool isManual() const { return restructured || timeEdited || textEdited; }

    nlohmann::ordered_json toJson() const;
    // Missing keys take defaults and source ids that are not UUID text are dropped; a value of
    // the wrong type throws SubtitleDecodingError.
    static TranslationLink fromJson(const nlohmann::ordered_json& json, const std::string& keyPath = {});

    friend bool operator==(const TranslationLink&, const TranslationLink&) = default;
};

}  // namespace tavlen

template <>
struct std::hash<tavlen::TranslationLink> {
    std::size_t operator()(const tavlen::TranslationLink& l) const noexcept;
};
