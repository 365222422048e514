/*
 * Saves, loads and hashes the companion of a subtitle track. Unordered maps and sets are sorted by
 * id text when written, so equal companions give the same JSON, and are summed when hashed, so
 * bucket order does not matter there either. Reading is lenient about ids that are not UUID text,
 * which it skips, and strict about values of the wrong type, which throw with their key path.
 * Nested records read and write themselves through their own toJson and fromJson.
 */
#include "core/tracks/SubtitleCompanion.h"

#include "core/coding/ReadAdjustments.h"
#include "core/subtitles/SubtitleHashing.h"
#include "core/tracks/CompanionJson.h"

#include <algorithm>

namespace tavlen {

using namespace companion_json;

namespace {

// Keyed maps are written in ascending order of their upper-case UUID texts.
template <class V>
Json keyedObject(const std::unordered_map<platform::Uuid, V>& map) {
    // Holds pointers to the values to avoid copying them; they stay valid because the map is not
    // changed here.
    std::vector<std::pair<std::string, const V*>> entries;
    entries.reserve(map.size());
    for (const auto& [id, value] : map) entries.emplace_back(id.toString(), &value);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Placed in the object's rows directly: every key is new (one per id), and the object's own
    // insertion would look for each one among all those before it.
    Json j = Json::object();
    // An ordered_json object is a vector of pairs underneath, and the cast reaches that vector.
    // Appending to it does no duplicate check, so this relies on each id having its own text.
    auto& rows = static_cast<Json::object_t::Container&>(j.get_ref<Json::object_t&>());
    rows.reserve(entries.size());
    for (auto& [key, value] : entries) rows.emplace_back(std::move(key), value->toJson());
    return j;
}

// Names that are not UUID text are dropped with their values.
template <class V>
std::unordered_map<platform::Uuid, V> readKeyed(const Json& j, const std::string& path) {
    if (!j.is_object()) throw SubtitleDecodingError(path, "expected an object");
    std::unordered_map<platform::Uuid, V> out;
    out.reserve(j.size());
    for (auto it = j.begin(); it != j.end(); ++it) {
        // Either letter case is read, so two keys that differ only in case give the same id, and
        // insert_or_assign below lets the later one win.
        auto id = platform::Uuid::fromString(it.key());
        if (!id) continue;
        // Lives for one entry, so adjustments made while reading its value are noted under that
        // entry's key.
        const coding::ReadAdjustments::Step step(it.key());
        out.insert_or_assign(*id, V::fromJson(it.value(), child(path, it.key())));
    }
    return out;
}

// Order-independent, so equal maps hash alike whatever their bucket order.
template <class V>
void hashUnordered(std::size_t& seed, const std::unordered_map<platform::Uuid, V>& map) {
    // Each pair is hashed on its own first, which ties an id to its value: swapping the values of
    // two ids changes the sum. Addition then makes the order irrelevant.
    std::size_t sum = 0;
    for (const auto& [id, value] : map) {
        std::size_t h = 0;
        hashCombine(h, id);
        hashCombine(h, value);
        sum += h;
    }
    hashCombine(seed, map.size());
    hashCombine(seed, sum);
}

}  // namespace

const char* toString(SubtitleCompanionOrigin origin) {
    return origin == SubtitleCompanionOrigin::generated ? "generated" : "imported";
}

// Exact match only; fromJson decides what an unknown text means.
std::optional<SubtitleCompanionOrigin> companionOriginFromString(std::string_view text) {
    if (text == "imported") return SubtitleCompanionOrigin::imported;
    if (text == "generated") return SubtitleCompanionOrigin::generated;
    return std::nullopt;
}

// A translation counts as soon as it is present, even if it holds no cues.
bool SubtitleCompanion::hasPersistentData() const {
    return translation || !cueMeta.empty() || !translationLinks.empty() || !hiddenCueIDs.empty() || generation ||
           sourceLanguage || targetLanguage;
}

// The origin is the one member written every time; the others appear only when set or not empty.
Json SubtitleCompanion::toJson() const {
    Json j = Json::object();
    if (translation) j["translation"] = translation->toJson();
    if (targetLanguage) j["targetLanguage"] = *targetLanguage;
    if (sourceLanguage) j["sourceLanguage"] = *sourceLanguage;
    j["origin"] = toString(origin);
    if (generation) j["generation"] = generation->toJson();
    if (!cueMeta.empty()) j["cueMeta"] = keyedObject(cueMeta);
    if (!translationLinks.empty()) j["translationLinks"] = keyedObject(translationLinks.map());
    if (!hiddenCueIDs.empty()) {
        // The set has no stable order, so its texts are sorted to keep the saved file the same for
        // equal sets.
        std::vector<std::string> ids;
        ids.reserve(hiddenCueIDs.size());
        for (const auto& id : hiddenCueIDs) ids.push_back(id.toString());
        std::sort(ids.begin(), ids.end());
        j["hiddenCueIDs"] = ids;
    }
    return j;
}

SubtitleCompanion SubtitleCompanion::fromJson(const Json& j, const std::string& path) {
    subtitle_json::requireObject(j, path);
    SubtitleCompanion c;
    if (const Json* t = optionalValue(j, "translation", path)) {
        // Its repaired cues are said by their place: "subtitleCompanion.translation.cues[0].end".
        const coding::ReadAdjustments::Step step("translation");
        // The step above must outlive this call, since the repairs are noted while the document is
        // being read.
        c.translation = SubtitleDocumentModel::fromJson(*t, child(path, "translation"));
    }
    c.targetLanguage = subtitle_json::readOptionalString(j, "targetLanguage", path);
    c.sourceLanguage = subtitle_json::readOptionalString(j, "sourceLanguage", path);
    // A missing or unknown origin reads as generated, unlike the empty companion's imported.
    c.origin = SubtitleCompanionOrigin::generated;
    if (auto o = subtitle_json::readOptionalString(j, "origin", path))
        c.origin = companionOriginFromString(*o).value_or(SubtitleCompanionOrigin::generated);
    if (const Json* g = optionalValue(j, "generation", path))
        c.generation = GenerationSnapshot::fromJson(*g, child(path, "generation"));
    if (const Json* m = optionalValue(j, "cueMeta", path)) {
        const coding::ReadAdjustments::Step step("cueMeta");
        c.cueMeta = readKeyed<CueMeta>(*m, child(path, "cueMeta"));
    }
    // The links are read as a plain map and then assigned as a whole, replacing the empty set of
    // links.
    if (const Json* l = optionalValue(j, "translationLinks", path))
        c.translationLinks = readKeyed<TranslationLink>(*l, child(path, "translationLinks"));
    if (const Json* h = optionalValue(j, "hiddenCueIDs", path)) {
        const std::string hiddenPath = child(path, "hiddenCueIDs");
        // A value that is not an array fails the read, but a text inside it that is no UUID is
        // only skipped. Repeated ids collapse in the set, so a list with one id twice and one
        // unreadable text gives one hidden cue.
        if (!h->is_array()) throw SubtitleDecodingError(hiddenPath, "expected an array");
        for (std::size_t i = 0; i < h->size(); ++i)
            if (auto id = platform::Uuid::fromString(subtitle_json::asString((*h)[i], child(hiddenPath, i))))
                c.hiddenCueIDs.insert(*id);
    }
    return c;
}

}  // namespace tavlen

// Takes in the same members that equality compares, with the unordered ones hashed so that their
// order has no effect.
std::size_t std::hash<tavlen::SubtitleCompanion>::operator()(const tavlen::SubtitleCompanion& c) const noexcept {
    std::size_t h = 0;
    tavlen::hashCombine(h, c.translation);
    tavlen::hashCombine(h, c.targetLanguage);
    tavlen::hashCombine(h, c.sourceLanguage);
    tavlen::hashCombine(h, std::string_view(tavlen::toString(c.origin)));
    tavlen::hashCombine(h, c.generation);
    tavlen::hashUnordered(h, c.cueMeta);
    tavlen::hashUnordered(h, c.translationLinks.map());
    // Summed for the same reason as the maps: equal sets may iterate in different orders. The size
    // is mixed in as well.
    std::size_t hidden = 0;
    for (const auto& id : c.hiddenCueIDs) hidden += std::hash<platform::Uuid>{}(id);
    tavlen::hashCombine(h, c.hiddenCueIDs.size());
    tavlen::hashCombine(h, hidden);
    return h;
}
