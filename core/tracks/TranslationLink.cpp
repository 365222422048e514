/*
 * Stores a translation cue's link as JSON and hashes it. toJson leaves out unset text and false
 * flags, and fromJson turns those missing keys back into the same defaults. The order of the
 * source ids is kept both ways.
 */
#include "core/tracks/TranslationLink.h"

#include "core/subtitles/SubtitleHashing.h"
#include "core/tracks/CompanionJson.h"

namespace tavlen {

using namespace companion_json;

Json TranslationLink::toJson() const {
    Json j = Json::object();
    Json ids = Json::array();
    for (const auto& id : sourceIDs) ids.push_back(id.toString());
    j["sourceIDs"] = std::move(ids);
    // Tests whether a text is set, not whether it has characters, so an empty text is written too.
    if (sourceText) j["sourceText"] = *sourceText;
    if (restructured) j["restructured"] = true;
    if (timeEdited) j["timeEdited"] = true;
    if (textEdited) j["textEdited"] = true;
    return j;
}

TranslationLink TranslationLink::fromJson(const Json& j, const std::string& path) {
    subtitle_json::requireObject(j, path);
    TranslationLink l;
    if (const Json* ids = optionalValue(j, "sourceIDs", path)) {
        const std::string idsPath = child(path, "sourceIDs");
        if (!ids->is_array()) throw SubtitleDecodingError(idsPath, "expected an array");
        // A dropped id shortens the list that followsSource counts: two ids of which one cannot be
        // parsed load as a single source. The index in the path is the position in the JSON array,
        // not in sourceIDs.
        for (std::size_t i = 0; i < ids->size(); ++i)
            if (auto id = platform::Uuid::fromString(subtitle_json::asString((*ids)[i], child(idsPath, i))))
                l.sourceIDs.push_back(*id);
    }
    l.sourceText = subtitle_json::readOptionalString(j, "sourceText", path);
    l.restructured = optionalBool(j, "restructured", path).value_or(false);
    l.timeEdited = optionalBool(j, "timeEdited", path).value_or(false);
    l.textEdited = optionalBool(j, "textEdited", path).value_or(false);
    return l;
}

}  // namespace tavlen

// Covers the same five fields that operator== compares; keep the two in step when a field is
// added.
std::size_t std::hash<tavlen::TranslationLink>::operator()(const tavlen::TranslationLink& l) const noexcept {
    std::size_t h = 0;
    tavlen::hashCombine(h, l.sourceIDs);
    tavlen::hashCombine(h, l.sourceText);
    tavlen::hashCombine(h, l.restructured);
    tavlen::hashCombine(h, l.timeEdited);
    tavlen::hashCombine(h, l.textEdited);
    return h;
}
