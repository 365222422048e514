#pragma once
// Stretches of source time already transcribed, and the range arithmetic that finds, pads and
// cuts the stretches still to transcribe.
#include <functional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tavlen {

// A stretch of source time in seconds; taken as given, not validated.
struct SourceRange {
    double start = 0;
    double end = 0;

    bool isEmpty() const { return !(start < end); }
    double duration() const { return end - start > 0 ? end - start : 0; }

    // Numbers that are not finite are written as 0.
    nlohmann::ordered_json toJson() const;
    // Strict: "start" and "end" are required numbers; throws SubtitleDecodingError.
    static SourceRange fromJson(const nlohmann::ordered_json& json, const std::string& keyPath = {});

    friend bool operator==(const SourceRange&, const SourceRange&) = default;
};

namespace TranscriptLedger {

using Ranges = std::vector<SourceRange>;

// The tolerance by which gaps, padded and windows join ranges.
inline constexpr double kTolerance = 0.001;

// Non-empty ranges, ordered by start, joined when one starts within `epsilon` of the last end.
Ranges normalize(const Ranges& ranges, double epsilon);
// The parts of the wanted ranges that no transcribed range covers.
Ranges gaps(const Ranges& desired, const Ranges& covered);
// Each range widened by `padding` on both sides, clipped to `within`, normalised.
Ranges padded(const Ranges& ranges, double padding, SourceRange within);
// The ranges cut into consecutive windows of at most `maxDuration`; a maximum that is not
// positive leaves them whole.
Ranges windows(const Ranges& ranges, double maxDuration);

}  // namespace TranscriptLedger
}  // namespace tavlen

template <>
struct std::hash<tavlen::SourceRange> {
    std::size_t operator()(const tavlen::SourceRange& r) const noexcept;
};
