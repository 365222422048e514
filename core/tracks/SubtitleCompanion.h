#pragma once
// The translation bound to the subtitle track. A minimal record for now: the
// translated document and languages are typed, the per-cue bookkeeping is kept
// as stored JSON until its editor needs more.

#include "core/coding/KeptJson.h"
#include "core/subtitles/SubtitleDocumentModel.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

namespace tavlen {

struct SubtitleCompanion {
    std::optional<SubtitleDocumentModel> translation;
    std::optional<std::string> targetLanguage;
    std::optional<std::string> sourceLanguage;
    std::optional<std::string> origin;
    coding::KeptJson generation = coding::KeptJson::null();  // null when there is no snapshot
    coding::KeptJson cueMeta;           // an object
    coding::KeptJson translationLinks;  // an object
    std::vector<std::string> hiddenCueIDs;

    // Whether there is anything worth saving with the timeline.
    bool hasPersistentData() const;

    nlohmann::ordered_json toJson() const;
    // Lenient: missing keys take defaults; the translated document itself is
    // read strictly like every subtitle document.
    static SubtitleCompanion fromJson(const nlohmann::ordered_json& j);

    friend bool operator==(const SubtitleCompanion&, const SubtitleCompanion&) = default;
};

}  // namespace tavlen
