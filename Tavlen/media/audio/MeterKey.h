#pragma once
// Which level meter: a track by its row key, or the master mix.

#include "model/rules/RowHeightRules.h"

#include <functional>

namespace tavlen {

struct MeterKey {
    std::optional<TimelineRowHeightKey> row;  // absent: the master

    static MeterKey master() { return {}; }
    static MeterKey track(TimelineRowHeightKey key) { return {key}; }
    bool isMaster() const { return !row; }
    friend bool operator==(const MeterKey&, const MeterKey&) = default;
};

}  // namespace tavlen

template <>
struct std::hash<tavlen::MeterKey> {
    std::size_t operator()(const tavlen::MeterKey& k) const noexcept {
        if (!k.row) return 0x9e3779b9u;
        if (!k.row->lane) return 0x85ebca6bu;
        return std::hash<platform::Uuid>{}(*k.row->lane);
    }
};
