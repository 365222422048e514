/*
 * Turns cue metadata and its provenance into JSON and back, and hashes both. Writing leaves out
 * optional members that are unset; reading accepts their absence and hands a growing key path
 * down, so an error names the exact member. Saved source times pass through a bound on the way in,
 * and each goes to the read adjustments with its value before and after. CueMeta delegates its
 * nested provenance to CueProvenance in both directions.
 */
#include "core/tracks/CueMeta.h"

#include "core/subtitles/SubtitleHashing.h"
#include "core/tracks/CompanionJson.h"
#include "core/coding/ReadAdjustments.h"
#include "core/coding/SavedBounds.h"
#include "core/coding/TimeLimit.h"

namespace tavlen {

using namespace companion_json;

namespace {

// A saved number brought within its bound, the change noted by its place.
std::optional<double> bounded(std::optional<double> saved, std::string_view key, double (*bound)(double)) {
    // An absent number stays absent and nothing is noted for it.
    if (!saved) return saved;
    const double read = bound(*saved);
    coding::ReadAdjustments::note(key, *saved, read);
    return read;
}

}  // namespace

// These texts are the saved form, so changing one would make existing files read differently.
const char* toString(CueOrigin origin) { return origin == CueOrigin::editedManually ? "editedManually" : "generated"; }

// The match is exact, including case; what an unknown text means is left to the caller.
std::optional<CueOrigin> cueOriginFromString(std::string_view text) {
    if (text == "generated") return CueOrigin::generated;
    if (text == "editedManually") return CueOrigin::editedManually;
    return std::nullopt;
}

Json CueProvenance::toJson() const {
    Json j = Json::object();
    if (sourceAssetFingerprint) j["sourceAssetFingerprint"] = *sourceAssetFingerprint;
    if (clipID) j["clipID"] = clipID->toString();
    if (sourceStart) j["sourceStart"] = *sourceStart;
    if (sourceEnd) j["sourceEnd"] = *sourceEnd;
    return j;
}

CueProvenance CueProvenance::fromJson(const Json& j, const std::string& path) {
    subtitle_json::requireObject(j, path);
    CueProvenance p;
    p.sourceAssetFingerprint = subtitle_json::readOptionalString(j, "sourceAssetFingerprint", path);
    p.clipID = optionalUuid(j, "clipID", path);
    // Start and end are bounded separately and are not compared with each other.
    p.sourceStart = bounded(optionalNumber(j, "sourceStart", path), "sourceStart", TimeLimit::savedFromZero);
    p.sourceEnd = bounded(optionalNumber(j, "sourceEnd", path), "sourceEnd", TimeLimit::savedFromZero);
    return p;
}

// The two flags and the origin are written even at their defaults, while confidence and provenance
// appear only when set.
Json CueMeta::toJson() const {
    Json j = Json::object();
    if (recognitionConfidence) j["recognitionConfidence"] = *recognitionConfidence;
    j["translationStale"] = translationStale;
    j["origin"] = toString(origin);
    j["readingSpeedWarning"] = readingSpeedWarning;
    if (provenance) j["provenance"] = provenance->toJson();
    return j;
}

CueMeta CueMeta::fromJson(const Json& j, const std::string& path) {
    subtitle_json::requireObject(j, path);
    CueMeta m;
    m.recognitionConfidence = optionalNumber(j, "recognitionConfidence", path);
    // A missing flag reads as false, the same as the member's default.
    m.translationStale = optionalBool(j, "translationStale", path).value_or(false);
    // Any text but "editedManually" reads as generated.
    if (auto o = subtitle_json::readOptionalString(j, "origin", path))
        m.origin = cueOriginFromString(*o).value_or(CueOrigin::generated);
    m.readingSpeedWarning = optionalBool(j, "readingSpeedWarning", path).value_or(false);
    if (const Json* p = optionalValue(j, "provenance", path)) {
        // Must stay alive while the provenance is read, so that a bounded time is noted under
        // "provenance" and not as a member of the cue's own metadata.
        const coding::ReadAdjustments::Step step("provenance");
        m.provenance = CueProvenance::fromJson(*p, child(path, "provenance"));
    }
    return m;
}

}  // namespace tavlen

// Covers the same four members that equality compares; a member added to the struct belongs here
// too.
std::size_t std::hash<tavlen::CueProvenance>::operator()(const tavlen::CueProvenance& p) const noexcept {
    std::size_t h = 0;
    tavlen::hashCombine(h, p.sourceAssetFingerprint);
    tavlen::hashCombine(h, p.clipID);
    tavlen::hashCombine(h, p.sourceStart);
    tavlen::hashCombine(h, p.sourceEnd);
    return h;
}

std::size_t std::hash<tavlen::CueMeta>::operator()(const tavlen::CueMeta& m) const noexcept {
    std::size_t h = 0;
    tavlen::hashCombine(h, m.recognitionConfidence);
    tavlen::hashCombine(h, m.translationStale);
    // Wrapped in a string_view so that the characters are hashed and not the address of the
    // literal.
    tavlen::hashCombine(h, std::string_view(tavlen::toString(m.origin)));
    tavlen::hashCombine(h, m.readingSpeedWarning);
    tavlen::hashCombine(h, m.provenance);
    return h;
}
