#pragma once
// Choosing the spoken language: which candidate locales to try, and which trial recognition to
// trust. Also the language key (language and script, no region) that tells whether two locales
// stand for the same language.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/tracks/TimedWord.h"

namespace tavlen::SubtitleLanguageDetection {

struct CandidateSource {
    std::string localeIdentifier;
    bool allowsDownload = false;  // carried for the caller's trial

    friend bool operator==(const CandidateSource&, const CandidateSource&) = default;
};

struct Candidate {
    std::string localeIdentifier;
    std::vector<TimedWord> words;

    friend bool operator==(const Candidate&, const Candidate&) = default;
};

struct Verdict {
    std::string localeIdentifier;
    double score = 0;

    friend bool operator==(const Verdict&, const Verdict&) = default;
};

inline constexpr double minimumConfidence = 0.8;
inline constexpr double unknownConfidence = 0.5;
inline constexpr double minimumCJKShare = 0.25;
inline constexpr std::size_t minimumWordCount = 3;
inline constexpr std::int64_t maximumCandidates = 3;

// "en-Latn", "zh-Hant", …: language and script of the likely-subtags expansion; nullopt when
// the identifier names no language.
std::optional<std::string> languageKey(std::string_view localeIdentifier);
bool usesCJKScript(std::string_view localeIdentifier);
// Whether the recognised text plausibly is in the script of the candidate's locale.
bool isWrittenInOwnScript(const Candidate& candidate);
// The duration-weighted mean confidence of the words.
double score(const std::vector<TimedWord>& words);
// At most `limit` sources, the first of each language key.
std::vector<CandidateSource> selectCandidates(const std::vector<CandidateSource>& sources, std::int64_t limit);
// The most trustworthy candidate, or nullopt when none is good enough.
std::optional<Verdict> pick(const std::vector<Candidate>& candidates);

}  // namespace tavlen::SubtitleLanguageDetection

template <>
struct std::hash<tavlen::SubtitleLanguageDetection::CandidateSource> {
    std::size_t operator()(const tavlen::SubtitleLanguageDetection::CandidateSource& s) const noexcept;
};
template <>
struct std::hash<tavlen::SubtitleLanguageDetection::Candidate> {
    std::size_t operator()(const tavlen::SubtitleLanguageDetection::Candidate& c) const noexcept;
};
template <>
struct std::hash<tavlen::SubtitleLanguageDetection::Verdict> {
    std::size_t operator()(const tavlen::SubtitleLanguageDetection::Verdict& v) const noexcept;
};
