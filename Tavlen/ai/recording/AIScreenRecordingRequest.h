#pragma once
// A read record_screen call: the action and, for a start, what to record and how; for a
// resolve, the decision. A plain value; the tool body works only from it.
#include "core/recording/ScreenRecordingSettings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace tavlen {

struct AIToolArguments;

struct AIScreenRecordingRequest {
    enum class Action { start, stop, resolve };
    enum class Decision { add, keep, discard };

    struct Rect {
        double x = 0, y = 0, width = 0, height = 0;  // fractions of the display
        bool operator==(const Rect&) const = default;
    };
    struct Display {
        std::optional<std::int64_t> number;  // from 1, in the source listing's order
        bool operator==(const Display&) const = default;
    };
    struct Window {
        std::string text;  // an app name, words of its title, or a window number; trimmed
        bool operator==(const Window&) const = default;
    };
    struct Region {
        std::optional<std::int64_t> number;
        Rect rect;
        bool operator==(const Region&) const = default;
    };
    struct Drag {
        RegionAspectRatio ratio = RegionAspectRatio::free;
        bool operator==(const Drag&) const = default;
    };
    using Source = std::variant<Display, Window, Region, Drag>;

    Action action = Action::start;
    Source source = Display{};
    bool computerAudio = true;
    std::optional<std::string> microphone;  // none, "default", or a name to match
    CursorConfiguration cursor{};
    std::int64_t countdown = 3;
    std::optional<double> duration;  // seconds
    std::optional<std::string> title;
    bool addsToTimeline = true;
    std::optional<Decision> decision;

    bool operator==(const AIScreenRecordingRequest&) const = default;

    // Throws AIToolError; the first problem ends the reading. No side effects.
    static AIScreenRecordingRequest read(const AIToolArguments& arguments);
};

}  // namespace tavlen
