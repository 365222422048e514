#pragma once
// The timeline's mouse tool. Every project starts with select; it is not saved.

#include <array>
#include <optional>
#include <string_view>

namespace tavlen {

enum class TimelineTool { select, split };

inline constexpr std::array<TimelineTool, 2> allTimelineTools{TimelineTool::select, TimelineTool::split};

constexpr std::string_view rawValue(TimelineTool tool) { return tool == TimelineTool::select ? "select" : "split"; }

constexpr std::optional<TimelineTool> timelineToolFromRaw(std::string_view raw) {
    if (raw == "select") return TimelineTool::select;
    if (raw == "split") return TimelineTool::split;
    return std::nullopt;
}

}  // namespace tavlen
