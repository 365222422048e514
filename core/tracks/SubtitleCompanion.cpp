#include "core/tracks/SubtitleCompanion.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace tavlen {

namespace {
using Json = nlohmann::ordered_json;

const Json* present(const Json& j, const char* key) {
    auto it = j.find(key);
    return (it == j.end() || it->is_null()) ? nullptr : &*it;
}

std::optional<std::string> optionalText(const Json& j, const char* key) {
    const Json* v = present(j, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) throw std::runtime_error(std::string(key) + ": expected a string");
    return v->get<std::string>();
}

bool isEmptyContainer(const Json& v) { return v.is_null() || ((v.is_object() || v.is_array()) && v.empty()); }
}  // namespace

bool SubtitleCompanion::hasPersistentData() const {
    return translation.has_value() || targetLanguage.has_value() || sourceLanguage.has_value() ||
           !generation.value().is_null() || !isEmptyContainer(cueMeta) || !isEmptyContainer(translationLinks) ||
           !hiddenCueIDs.empty();
}

Json SubtitleCompanion::toJson() const {
    Json j = Json::object();
    if (translation) j["translation"] = translation->toJson();
    if (targetLanguage) j["targetLanguage"] = *targetLanguage;
    if (sourceLanguage) j["sourceLanguage"] = *sourceLanguage;
    if (origin) j["origin"] = *origin;
    if (!generation.value().is_null()) j["generation"] = generation;
    if (!isEmptyContainer(cueMeta)) j["cueMeta"] = cueMeta;
    if (!isEmptyContainer(translationLinks)) j["translationLinks"] = translationLinks;
    if (!hiddenCueIDs.empty()) j["hiddenCueIDs"] = hiddenCueIDs;
    return j;
}

SubtitleCompanion SubtitleCompanion::fromJson(const Json& j) {
    if (!j.is_object()) throw std::runtime_error("expected an object for the subtitle companion");
    SubtitleCompanion c;
    if (const Json* t = present(j, "translation")) c.translation = SubtitleDocumentModel::fromJson(*t, "/translation");
    c.targetLanguage = optionalText(j, "targetLanguage");
    c.sourceLanguage = optionalText(j, "sourceLanguage");
    c.origin = optionalText(j, "origin");
    if (const Json* g = present(j, "generation")) c.generation = *g;
    if (const Json* m = present(j, "cueMeta")) c.cueMeta = *m;
    if (const Json* l = present(j, "translationLinks")) c.translationLinks = *l;
    if (const Json* h = present(j, "hiddenCueIDs")) {
        if (!h->is_array()) throw std::runtime_error("hiddenCueIDs: expected an array");
        for (const auto& id : *h) {
            if (!id.is_string()) throw std::runtime_error("hiddenCueIDs: expected strings");
            c.hiddenCueIDs.push_back(id.get<std::string>());
        }
    }
    return c;
}

}  // namespace tavlen
