#pragma once
// What the system knows about one original cue beyond the cue itself: how sure the
// recogniser was, whether its translation is out of date, whether the user changed it, and
// which source and clip a generated cue came from.
#include "platform/system/Uuid.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavlen {

enum class CueOrigin { generated, editedManually };

const char* toString(CueOrigin origin);
// None for a text that names no case.
std::optional<CueOrigin> cueOriginFromString(std::string_view text);

struct CueProvenance {
    std::optional<std::string> sourceAssetFingerprint;  // opaque, as the generator recorded it
    std::optional<platform::Uuid> clipID;               // the timeline clip the source was heard through
    std::optional<double> sourceStart;                  // seconds of the source file's own time
    std::optional<double> sourceEnd;

    nlohmann::ordered_json toJson() const;
    // Throws SubtitleDecodingError on a value of the wrong type.
    static CueProvenance fromJson(const nlohmann::ordered_json& json, const std::string& keyPath = {});

    friend bool operator==(const CueProvenance&, const CueProvenance&) = default;
};

struct CueMeta {
    std::optional<double> recognitionConfidence;
    bool translationStale = false;
    CueOrigin origin = CueOrigin::generated;
    bool readingSpeedWarning = false;
    std::optional<CueProvenance> provenance;

    nlohmann::ordered_json toJson() const;
    static CueMeta fromJson(const nlohmann::ordered_json& json, const std::string& keyPath = {});

    friend bool operator==(const CueMeta&, const CueMeta&) = default;
};

}  // namespace tavlen

template <>
struct std::hash<tavlen::CueProvenance> {
    std::size_t operator()(const tavlen::CueProvenance& p) const noexcept;
};

template <>
struct std::hash<tavlen::CueMeta> {
    std::size_t operator()(const tavlen::CueMeta& m) const noexcept;
};
