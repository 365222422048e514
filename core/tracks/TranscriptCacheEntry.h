#pragma once
// The cached transcript of one source file: which stretches were transcribed, under which
// set-up, and the words heard there. Its JSON object is stored inside the cache's own files.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/tracks/TimedWord.h"
#include "core/tracks/TranscriptLedger.h"

namespace tavlen {

struct TranscriptCacheEntry {
    static constexpr std::int64_t currentVersion = 1;

    std::int64_t version = currentVersion;
    std::string fingerprint;
    std::string localeIdentifier;
    std::string transcriber;
    std::int64_t configVersion = 0;
    std::vector<SourceRange> covered;  // normalised after every merge
    std::vector<TimedWord> words;      // ordered by start after every merge

    TranscriptCacheEntry() = default;
    TranscriptCacheEntry(std::string fingerprint, std::string localeIdentifier, std::string transcriber,
                         std::int64_t configVersion, std::vector<SourceRange> covered,
                         std::vector<TimedWord> words);

    // Whether the entry holds words of this file, locale, engine and set-up in the current format.
    bool matches(const std::string& fingerprint, const std::string& localeIdentifier,
                 const std::string& transcriber, std::int64_t configVersion) const;
    // Folds in the words found by analysing `analyzed`: old words centred in it are replaced.
    void merge(const std::vector<TimedWord>& newWords, SourceRange analyzed);

    nlohmann::ordered_json toJson() const;
    // Strict: all seven keys with their types; other keys are ignored. Throws SubtitleDecodingError.
    static TranscriptCacheEntry fromJson(const nlohmann::ordered_json& json);

    friend bool operator==(const TranscriptCacheEntry&, const TranscriptCacheEntry&) = default;
};

}  // namespace tavlen
