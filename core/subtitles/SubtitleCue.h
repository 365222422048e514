#pragma once
// One subtitle cue and the timing of its spoken words.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/system/Uuid.h"

namespace tavlen {

// One spoken word: UTF-16 range in the cue text, times relative to the cue's start.
struct SubtitleCueWord {
    std::int64_t location = 0;
    std::int64_t length = 0;
    double start = 0;
    double end = 0;

    nlohmann::ordered_json toJson() const;
    static SubtitleCueWord fromJson(const nlohmann::ordered_json& json,
                                         const std::string& keyPath = {});

    friend bool operator==(const SubtitleCueWord&, const SubtitleCueWord&) = default;
};

struct SubtitleCue {
    platform::Uuid id = platform::Uuid::random();
    std::int64_t index = 0;
    double start = 0;
    double end = 0;
    std::string text;  // lines separated by LF; ASS override blocks and tags kept as read
    std::string styleName = "Default";
    std::int64_t layer = 0;
    std::string name;
    std::optional<std::int64_t> marginL;
    std::optional<std::int64_t> marginR;
    std::optional<std::int64_t> marginV;
    std::string effect;
    std::optional<std::string> rawOverride;
    std::optional<std::vector<SubtitleCueWord>> words;

    // end - start, or 0 when negative or not a number.
    double duration() const;

    nlohmann::ordered_json toJson() const;
    // Strict: throws SubtitleDecodingError naming the key path.
    static SubtitleCue fromJson(const nlohmann::ordered_json& json,
                                         const std::string& keyPath = {});

    friend bool operator==(const SubtitleCue&, const SubtitleCue&) = default;
};

// Put each field's default in place of a number that is not finite; give whether
// anything changed.
bool repairNonFinite(SubtitleCueWord& word);
bool repairNonFinite(SubtitleCue& cue);
// Whether any number is not finite, without copying.
bool hasNonFinite(const SubtitleCueWord& word);
bool hasNonFinite(const SubtitleCue& cue);

}  // namespace tavlen

template <>
struct std::hash<tavlen::SubtitleCueWord> {
    std::size_t operator()(const tavlen::SubtitleCueWord& w) const noexcept;
};

template <>
struct std::hash<tavlen::SubtitleCue> {
    std::size_t operator()(const tavlen::SubtitleCue& c) const noexcept;
};
