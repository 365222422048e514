#pragma once
// Reading and writing helpers shared by the companion's saved records. Include from .cpp files.
#include "core/subtitles/SubtitleJsonRead.h"
#include "platform/system/Uuid.h"

#include <optional>
#include <string>

namespace tavlen::companion_json {

using Json = nlohmann::ordered_json;
using subtitle_json::child;
using subtitle_json::optionalValue;

inline std::optional<bool> optionalBool(const Json& o, std::string_view key, const std::string& path) {
    if (const Json* v = optionalValue(o, key, path)) return subtitle_json::asBool(*v, child(path, key));
    return std::nullopt;
}

inline std::optional<double> optionalNumber(const Json& o, std::string_view key, const std::string& path) {
    if (const Json* v = optionalValue(o, key, path)) return subtitle_json::asNumber(*v, child(path, key));
    return std::nullopt;
}

// A UUID member that must hold UUID text.
inline std::optional<platform::Uuid> optionalUuid(const Json& o, std::string_view key, const std::string& path) {
    const Json* v = optionalValue(o, key, path);
    if (!v) return std::nullopt;
    auto id = platform::Uuid::fromString(subtitle_json::asString(*v, child(path, key)));
    if (!id) throw SubtitleDecodingError(child(path, key), "expected UUID text");
    return id;
}

}  // namespace tavlen::companion_json
