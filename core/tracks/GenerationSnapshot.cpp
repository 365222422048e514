/*
 * Saves, loads and hashes the record of how subtitles were generated. Unset members are left out
 * of the JSON, and the date travels as ISO text. A missing date is accepted on reading, but one
 * that cannot be parsed fails the whole read.
 */
#include "core/tracks/GenerationSnapshot.h"

#include "core/coding/IsoDate.h"
#include "core/subtitles/SubtitleHashing.h"
#include "core/tracks/CompanionJson.h"

namespace tavlen {

using namespace companion_json;

Json GenerationSnapshot::toJson() const {
    Json j = Json::object();
    if (module) j["module"] = *module;
    if (segmentationConfigVersion) j["segmentationConfigVersion"] = *segmentationConfigVersion;
    if (generatedAt) j["generatedAt"] = coding::formatIsoDate(*generatedAt);
    return j;
}

GenerationSnapshot GenerationSnapshot::fromJson(const Json& j, const std::string& path) {
    subtitle_json::requireObject(j, path);
    GenerationSnapshot g;
    g.module = subtitle_json::readOptionalString(j, "module", path);
    g.segmentationConfigVersion = subtitle_json::readOptionalInt(j, "segmentationConfigVersion", path);
    if (auto text = subtitle_json::readOptionalString(j, "generatedAt", path)) {
        // The parser answers with an empty optional for text it cannot read, which would look just
        // like a missing date; the throw keeps the two cases apart.
        g.generatedAt = coding::parseIsoDate(*text);
        if (!g.generatedAt) throw SubtitleDecodingError(child(path, "generatedAt"), "expected an ISO 8601 date");
    }
    return g;
}

}  // namespace tavlen

std::size_t std::hash<tavlen::GenerationSnapshot>::operator()(const tavlen::GenerationSnapshot& g) const noexcept {
    std::size_t h = 0;
    tavlen::hashCombine(h, g.module);
    tavlen::hashCombine(h, g.segmentationConfigVersion);
    // The flag goes in first so that an unset date differs from one exactly at the epoch, whose
    // tick count is 0.
    tavlen::hashCombine(h, g.generatedAt.has_value());
    if (g.generatedAt) tavlen::hashCombine(h, g.generatedAt->time_since_epoch().count());
    return h;
}
