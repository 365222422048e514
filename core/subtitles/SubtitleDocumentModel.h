#pragma once
// A subtitle document: cues in order, ASS styles, source format, title and ASS header.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/subtitles/SubtitleCue.h"
#include "core/subtitles/SubtitleFormat.h"
#include "core/subtitles/SubtitleStyle.h"

namespace tavlen {

inline constexpr const char* kStandardEventsFormat =
    "Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text";
inline constexpr const char* kStandardStylesFormat =
    "Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
    "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, "
    "Shadow, Alignment, MarginL, MarginR, MarginV, Encoding";
inline constexpr const char* kSSAEventsFormat =
    "Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text";
inline constexpr const char* kSSAStylesFormat =
    "Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, TertiaryColour, BackColour, "
    "Bold, Italic, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, "
    "AlphaLevel, Encoding";

struct SubtitleDocumentModel {
    std::vector<SubtitleCue> cues;
    std::vector<SubtitleStyle> styles;
    SubtitleFormat format = SubtitleFormat::srt;
    std::string title = "Untitled";
    std::map<std::string, std::string> scriptInfo;  // ordered by code point (UTF-8 byte order)
    std::string eventsFormat = kStandardEventsFormat;
    std::string stylesFormat = kStandardStylesFormat;
    std::optional<std::string> associatedVideoPath;

    // A new empty document: no cues, the default style, SRT, "Untitled".
    SubtitleDocumentModel();
    // Stores every field as given, except that an empty styles list becomes the default style.
    explicit SubtitleDocumentModel(std::vector<SubtitleCue> cues,
                                   std::vector<SubtitleStyle> styles = {SubtitleStyle{}},
                                   SubtitleFormat format = SubtitleFormat::srt,
                                   std::string title = "Untitled",
                                   std::map<std::string, std::string> scriptInfo = {},
                                   std::string eventsFormat = kStandardEventsFormat,
                                   std::string stylesFormat = kStandardStylesFormat,
                                   std::optional<std::string> associatedVideoPath = std::nullopt);

    // index of the cue at position p becomes p + 1.
    void reindex();
    // Inserts an empty zero-length cue after position `after` (at the end when absent or out
    // of range), timed at the end of the cue before it.
    void addCue(std::optional<std::int64_t> after = std::nullopt);
    void removeCues(const std::unordered_set<platform::Uuid>& ids);
    // First cue with start <= t < end, in document order.
    const SubtitleCue* cueAt(double t) const;

    nlohmann::ordered_json toJson() const;
    // Strict; the stored document is taken as read (no style default, no renumbering).
    static SubtitleDocumentModel fromJson(const nlohmann::ordered_json& json,
                                         const std::string& keyPath = {});

    friend bool operator==(const SubtitleDocumentModel&, const SubtitleDocumentModel&) = default;
};

// Puts each field's default in place of a number that is not finite in every cue and style.
bool repairNonFinite(SubtitleDocumentModel& document);
// Whether a cue or style holds a number that is not finite; copies nothing.
bool hasNonFinite(const SubtitleDocumentModel& document);

}  // namespace tavlen

template <>
struct std::hash<tavlen::SubtitleDocumentModel> {
    std::size_t operator()(const tavlen::SubtitleDocumentModel& d) const noexcept;
};
