/*
 * Holds the transcript of one source as covered ranges plus the words heard, and carries it to and
 * from JSON. matches tells whether an entry fits a given file and set-up. merge replaces the words
 * of a newly analysed stretch and adds that stretch to the covered ranges.
 */
#include "core/tracks/TranscriptCacheEntry.h"

#include <algorithm>

#include "core/subtitles/SubtitleJsonRead.h"

namespace tavlen {

TranscriptCacheEntry::TranscriptCacheEntry(std::string fp, std::string locale, std::string engine,
                                           std::int64_t setup, std::vector<SourceRange> ranges,
                                           std::vector<TimedWord> heard)
    : fingerprint(std::move(fp)), localeIdentifier(std::move(locale)), transcriber(std::move(engine)),
      configVersion(setup), covered(std::move(ranges)), words(std::move(heard)) {}

// The stored format version counts too: fromJson accepts any integer there, so an entry of another
// version loads but does not match.
bool TranscriptCacheEntry::matches(const std::string& fp, const std::string& locale, const std::string& engine,
                                   std::int64_t setup) const {
    return version == currentVersion && fingerprint == fp && localeIdentifier == locale && transcriber == engine &&
           configVersion == setup;
}

void TranscriptCacheEntry::merge(const std::vector<TimedWord>& newWords, SourceRange analyzed) {
    // A word belongs to the stretch that holds its middle. When 10–20 is analysed, an old word at
    // 9.6–10.2 (middle 9.9) stays and one at 9.9–10.3 (middle 10.1) goes.
    std::erase_if(words, [&](const TimedWord& w) {
        const double middle = (w.start + w.end) * 0.5;
        return middle >= analyzed.start && middle < analyzed.end;
    });
    // The new words go in as given, without the middle test. Old words stand first, so the stable
    // sort keeps them ahead of new ones with the same start.
    words.insert(words.end(), newWords.begin(), newWords.end());
    std::stable_sort(words.begin(), words.end(), [](const TimedWord& a, const TimedWord& b) { return a.start < b.start; });
    // The stretch is recorded even when no words were found, so silence counts as transcribed.
    // Normalising joins neighbours: 0–10 and 10–20 become 0–20.
    covered.push_back(analyzed);
    covered = TranscriptLedger::normalize(covered, TranscriptLedger::kTolerance);
}

nlohmann::ordered_json TranscriptCacheEntry::toJson() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["version"] = version;
    j["fingerprint"] = fingerprint;
    j["localeIdentifier"] = localeIdentifier;
    j["transcriber"] = transcriber;
    j["configVersion"] = configVersion;
    auto ranges = nlohmann::ordered_json::array();
    for (const auto& r : covered) ranges.push_back(r.toJson());
    j["covered"] = std::move(ranges);
    auto heard = nlohmann::ordered_json::array();
    for (const auto& w : words) heard.push_back(w.toJson());
    j["words"] = std::move(heard);
    return j;
}

// Fills a local entry, so a throw part way leaves the caller no half-read one. Ranges and words
// keep the order of the JSON; nothing is sorted or joined until the next merge.
TranscriptCacheEntry TranscriptCacheEntry::fromJson(const nlohmann::ordered_json& json) {
    using namespace subtitle_json;
    const std::string root;
    TranscriptCacheEntry e;
    e.version = readInt(json, "version", root);
    e.fingerprint = readString(json, "fingerprint", root);
    e.localeIdentifier = readString(json, "localeIdentifier", root);
    e.transcriber = readString(json, "transcriber", root);
    e.configVersion = readInt(json, "configVersion", root);
    const Json& ranges = require(json, "covered", root);
    if (!ranges.is_array()) throw SubtitleDecodingError(child(root, "covered"), "expected an array");
    for (std::size_t i = 0; i < ranges.size(); ++i)
        e.covered.push_back(SourceRange::fromJson(ranges[i], child(child(root, "covered"), i)));
    const Json& heard = require(json, "words", root);
    if (!heard.is_array()) throw SubtitleDecodingError(child(root, "words"), "expected an array");
    for (std::size_t i = 0; i < heard.size(); ++i)
        e.words.push_back(TimedWord::fromJson(heard[i], child(child(root, "words"), i)));
    return e;
}

}  // namespace tavlen
