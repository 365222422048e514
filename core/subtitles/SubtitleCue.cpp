#include "core/subtitles/SubtitleCue.h"

#include <cmath>

#include "core/subtitles/SubtitleHashing.h"
#include "core/subtitles/SubtitleJsonRead.h"

namespace tavlen {

using namespace subtitle_json;

nlohmann::ordered_json SubtitleCueWord::toJson() const {
    Json j = Json::object();
    j["location"] = location;
    j["length"] = length;
    j["start"] = start;
    j["end"] = end;
    return j;
}

SubtitleCueWord SubtitleCueWord::fromJson(const nlohmann::ordered_json& json,
                                          const std::string& path) {
    requireObject(json, path);
    SubtitleCueWord w;
    w.location = readInt(json, "location", path);
    w.length = readInt(json, "length", path);
    w.start = readNumber(json, "start", path);
    w.end = readNumber(json, "end", path);
    return w;
}

double SubtitleCue::duration() const {
    double d = end - start;
    return d > 0 ? d : 0;  // also 0 for NaN
}

nlohmann::ordered_json SubtitleCue::toJson() const {
    Json j = Json::object();
    j["id"] = id.toString();
    j["index"] = index;
    j["start"] = start;
    j["end"] = end;
    j["text"] = text;
    j["styleName"] = styleName;
    j["layer"] = layer;
    j["name"] = name;
    if (marginL) j["marginL"] = *marginL;
    if (marginR) j["marginR"] = *marginR;
    if (marginV) j["marginV"] = *marginV;
    j["effect"] = effect;
    if (rawOverride) j["rawOverride"] = *rawOverride;
    if (words) {
        Json list = Json::array();
        for (const auto& w : *words) list.push_back(w.toJson());
        j["words"] = std::move(list);
    }
    return j;
}

SubtitleCue SubtitleCue::fromJson(const nlohmann::ordered_json& json, const std::string& path) {
    requireObject(json, path);
    SubtitleCue c;
    auto idText = readString(json, "id", path);
    auto id = platform::Uuid::fromString(idText);
    if (!id) throw SubtitleDecodingError(child(path, "id"), "not a UUID");
    c.id = *id;
    c.index = readInt(json, "index", path);
    c.start = readNumber(json, "start", path);
    c.end = readNumber(json, "end", path);
    c.text = readString(json, "text", path);
    c.styleName = readString(json, "styleName", path);
    c.layer = readInt(json, "layer", path);
    c.name = readString(json, "name", path);
    c.marginL = readOptionalInt(json, "marginL", path);
    c.marginR = readOptionalInt(json, "marginR", path);
    c.marginV = readOptionalInt(json, "marginV", path);
    c.effect = readString(json, "effect", path);
    c.rawOverride = readOptionalString(json, "rawOverride", path);
    if (const Json* list = optionalValue(json, "words", path)) {
        auto listPath = child(path, "words");
        if (!list->is_array()) throw SubtitleDecodingError(listPath, "expected an array");
        std::vector<SubtitleCueWord> words;
        words.reserve(list->size());
        for (std::size_t i = 0; i < list->size(); ++i)
            words.push_back(SubtitleCueWord::fromJson((*list)[i], child(listPath, i)));
        c.words = std::move(words);
    }
    return c;
}

}  // namespace tavlen

std::size_t std::hash<tavlen::SubtitleCueWord>::operator()(
    const tavlen::SubtitleCueWord& w) const noexcept {
    std::size_t h = 0;
    tavlen::hashCombine(h, w.location);
    tavlen::hashCombine(h, w.length);
    tavlen::hashCombine(h, w.start);
    tavlen::hashCombine(h, w.end);
    return h;
}

std::size_t std::hash<tavlen::SubtitleCue>::operator()(const tavlen::SubtitleCue& c) const noexcept {
    std::size_t h = 0;
    tavlen::hashCombine(h, c.id);
    tavlen::hashCombine(h, c.index);
    tavlen::hashCombine(h, c.start);
    tavlen::hashCombine(h, c.end);
    tavlen::hashCombine(h, c.text);
    tavlen::hashCombine(h, c.styleName);
    tavlen::hashCombine(h, c.layer);
    tavlen::hashCombine(h, c.name);
    tavlen::hashCombine(h, c.marginL);
    tavlen::hashCombine(h, c.marginR);
    tavlen::hashCombine(h, c.marginV);
    tavlen::hashCombine(h, c.effect);
    tavlen::hashCombine(h, c.rawOverride);
    tavlen::hashCombine(h, c.words);
    return h;
}
