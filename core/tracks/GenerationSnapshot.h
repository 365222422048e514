#pragma once
// How generated subtitles were made: the recognition module, the version of the segmentation
// settings and the moment of generation.
#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tavlen {

struct GenerationSnapshot {
    std::optional<std::string> module;
    std::optional<std::int64_t> segmentationConfigVersion;
    std::optional<std::chrono::system_clock::time_point> generatedAt;

    // generatedAt is written as ISO 8601 text in UTC with whole seconds, as the project file
    // writes its dates.
    nlohmann::ordered_json toJson() const;
    static GenerationSnapshot fromJson(const nlohmann::ordered_json& json, const std::string& keyPath = {});

    friend bool operator==(const GenerationSnapshot&, const GenerationSnapshot&) = default;
};

}  // namespace tavlen

template <>
struct std::hash<tavlen::GenerationSnapshot> {
    std::size_t operator()(const tavlen::GenerationSnapshot& g) const noexcept;
};
