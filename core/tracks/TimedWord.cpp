/*
 * Writes and reads recognised words as JSON, and hashes words and clip windows field by field.
 * toJson and fromJson share the same keys, and fromJson hands its key path to the readers.
 */
#include "core/tracks/TimedWord.h"

#include <cmath>

#include "core/subtitles/SubtitleHashing.h"
#include "core/subtitles/SubtitleJsonRead.h"

namespace tavlen {

namespace {

// JSON has no NaN or infinity; the library would write them as null instead of a number.
double finiteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

}  // namespace

nlohmann::ordered_json TimedWord::toJson() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["text"] = text;
    j["start"] = finiteOrZero(start);
    j["end"] = finiteOrZero(end);
    if (confidence) j["confidence"] = finiteOrZero(*confidence);
    return j;
}

TimedWord TimedWord::fromJson(const nlohmann::ordered_json& json, const std::string& keyPath) {
    using namespace subtitle_json;
    TimedWord w;
    w.text = readString(json, "text", keyPath);
    w.start = readNumber(json, "start", keyPath);
    w.end = readNumber(json, "end", keyPath);
    // Without a value here the confidence stays unset, which is not the same as a confidence of 0.
    if (const Json* c = optionalValue(json, "confidence", keyPath))
        w.confidence = asNumber(*c, child(keyPath, "confidence"));
    return w;
}

}  // namespace tavlen

std::size_t std::hash<tavlen::TimedWord>::operator()(const tavlen::TimedWord& w) const noexcept {
    std::size_t seed = 0;
    tavlen::hashCombine(seed, w.text);
    tavlen::hashCombine(seed, w.start);
    tavlen::hashCombine(seed, w.end);
    tavlen::hashCombine(seed, w.confidence);
    return seed;
}

// Covers the fields that operator== compares; a field added to the struct belongs here too. The
// speed is hashed as stored, so windows built with speeds 0 and 0.001 both hash 0.001.
std::size_t std::hash<tavlen::SubtitleClipWindow>::operator()(const tavlen::SubtitleClipWindow& w) const noexcept {
    std::size_t seed = 0;
    tavlen::hashCombine(seed, w.clipID);
    tavlen::hashCombine(seed, w.assetFingerprint);
    tavlen::hashCombine(seed, w.sourceStart);
    tavlen::hashCombine(seed, w.sourceEnd);
    tavlen::hashCombine(seed, w.timelineStart);
    tavlen::hashCombine(seed, w.speed);
    tavlen::hashCombine(seed, w.laneRank);
    return seed;
}
