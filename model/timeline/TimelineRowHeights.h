#pragma once
// The stored row heights of a timeline view: the main row, rows by lane id, and one
// uniform height for every row.
#include "platform/system/Uuid.h"

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <optional>
#include <unordered_set>

namespace tavlen {

struct TimelineRowHeights {
    std::optional<double> main;
    std::map<platform::Uuid, double> lanes;
    std::optional<double> uniform;

    bool isEmpty() const { return !main && lanes.empty() && !uniform; }
    // A copy whose lane entries are only those of the given lanes.
    TimelineRowHeights pruned(const std::unordered_set<platform::Uuid>& keeping) const;

    nlohmann::ordered_json toJson() const;
    // Non-finite heights read as absent; a value of the wrong kind throws json::DecodingError.
    static TimelineRowHeights fromJson(const nlohmann::ordered_json& j);

    friend bool operator==(const TimelineRowHeights&, const TimelineRowHeights&) = default;
};

}  // namespace tavlen
