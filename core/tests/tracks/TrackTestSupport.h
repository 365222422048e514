/*
 * Builds cues, documents and companion records from a few positional arguments and reads a
 * document back as plain lists, so a test can compare a result in one line. Cues go into
 * document(), which numbers them; links and metadata then refer to them by id. The builders set no
 * ids themselves, so tests read them from the built document.
 */
#pragma once
// Small builders of cues and documents for the track tests.
#include "core/subtitles/SubtitleDocumentModel.h"
#include "core/tracks/SubtitleCompanion.h"

#include <string>
#include <vector>

namespace track_test {

inline tavlen::SubtitleCue cue(double start, double end, std::string text = "x",
                               std::optional<std::vector<tavlen::SubtitleCueWord>> words = std::nullopt) {
    tavlen::SubtitleCue c;
    c.start = start;
    c.end = end;
    c.text = std::move(text);
    c.words = std::move(words);
    return c;
}

inline tavlen::SubtitleDocumentModel document(std::vector<tavlen::SubtitleCue> cues) {
    tavlen::SubtitleDocumentModel d(std::move(cues));
    // Has to run once the cues are in place, so that a test starts from numbers in step; one that
    // needs wrong numbers sets them afterwards.
    d.reindex();
    return d;
}

// Reads the cues in stored order, so comparing the list checks the sorting as well as the texts.
inline std::vector<std::string> texts(const tavlen::SubtitleDocumentModel& d) {
    std::vector<std::string> out;
    for (const auto& c : d.cues) out.push_back(c.text);
    return out;
}

inline std::vector<std::int64_t> indexes(const tavlen::SubtitleDocumentModel& d) {
    std::vector<std::int64_t> out;
    for (const auto& c : d.cues) out.push_back(c.index);
    return out;
}

}  // namespace track_test

namespace track_test {

// The records with their fields in order, the later ones left out at will.
inline tavlen::TranslationLink link(std::vector<platform::Uuid> sourceIDs, std::optional<std::string> sourceText = {},
                                    bool restructured = false, bool timeEdited = false, bool textEdited = false) {
    // Without a source text, a link that follows an existing source counts as stale, so a test of
    // an up-to-date translation has to pass it.
    tavlen::TranslationLink l;
    l.sourceIDs = std::move(sourceIDs);
    l.sourceText = std::move(sourceText);
    l.restructured = restructured;
    l.timeEdited = timeEdited;
    l.textEdited = textEdited;
    return l;
}

inline tavlen::CueProvenance provenance(std::optional<std::string> fingerprint, std::optional<platform::Uuid> clipID = {},
                                        std::optional<double> sourceStart = {}, std::optional<double> sourceEnd = {}) {
    tavlen::CueProvenance p;
    p.sourceAssetFingerprint = std::move(fingerprint);
    p.clipID = clipID;
    p.sourceStart = sourceStart;
    p.sourceEnd = sourceEnd;
    return p;
}

// The confidence has no default, so a record without one says so with nullopt.
inline tavlen::CueMeta meta(std::optional<double> confidence, bool translationStale = false,
                            tavlen::CueOrigin origin = tavlen::CueOrigin::generated, bool readingSpeedWarning = false,
                            std::optional<tavlen::CueProvenance> from = {}) {
    tavlen::CueMeta m;
    m.recognitionConfidence = confidence;
    m.translationStale = translationStale;
    m.origin = origin;
    m.readingSpeedWarning = readingSpeedWarning;
    m.provenance = std::move(from);
    return m;
}

}  // namespace track_test
