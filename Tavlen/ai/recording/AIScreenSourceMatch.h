#pragma once
// The recordable displays, windows and microphones as plain records, and the fixed rules that
// match the AI's words (a display number, a window number or name, a rectangle of display
// fractions, a microphone name) to exactly one of them. Main thread only; nothing is cached.
#include "core/recording/ScreenGeometry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mcpkit {
class JSONValue;
}

namespace tavlen {

class AIScreenSystem;

struct AIScreenSourceMatch {
    AIScreenSourceMatch() = delete;

    // Windows smaller than this either way are never offered, in points.
    static constexpr double minimumWindowSide = 80;
    // At most this many application names are quoted in a refusal.
    static constexpr std::size_t quotedApps = 12;

    struct Display {
        std::uint32_t id = 0;  // the RandR monitor (CaptureDisplay::displayID)
        std::string name;      // the monitor's name
        ScreenRect frame;      // in points, global display space (top-left of the main display, y down)
        ScreenSize pixelSize;  // of the current mode; 0 × 0 without one
        bool isMain = false;
        bool operator==(const Display&) const = default;

        // The display as get_status lists it, under its number for record_screen.
        mcpkit::JSONValue statusJSON(std::int64_t number) const;
    };

    struct Window {
        std::uint32_t id = 0;  // the X window
        std::string app;       // the owning application's name; empty when unknown
        std::string title;     // empty when unknown
        ScreenRect frame;      // in points, global display space
        std::int32_t layer = 0;
        // False for windows kept out of recordings (Orvik's own Stop panel and sheets).
        bool shareable = true;
        bool operator==(const Window&) const = default;

        mcpkit::JSONValue statusJSON() const;
    };

    struct Microphone {
        std::string id;    // the sound server's source name
        std::string name;  // what the user reads
        bool operator==(const Microphone&) const = default;
    };

    // What the machine has now, in the system's own order.
    static std::vector<Display> displays(AIScreenSystem& system);
    static std::vector<Window> windows(AIScreenSystem& system);  // front to back
    static std::vector<Microphone> microphones(AIScreenSystem& system);

    // Display order: the main display first, the others by left edge, then by top edge.
    static void sortDisplays(std::vector<Display>& displays);
    // Layer 0, shareable, at least `minimumWindowSide` each way; order kept.
    static bool isRecordable(const Window& window);
    static std::vector<Window> recordableWindows(const std::vector<Window>& windows);

    // The display of `number` (1 when none) in display order. Throws AIToolError.
    static Display display(std::optional<std::int64_t> number, std::vector<Display> displays);
    // The recordable window the AI's text names: a window number, else an app name, else title
    // words. Throws AIToolError.
    static Window window(std::string_view text, const std::vector<Window>& windows);
    // Fractions of `display` as whole points relative to its top-left corner, clipped at its
    // right and bottom edges. Throws AIToolError when the area is too small to record.
    static ScreenRect region(const ScreenRect& fractions, const Display& display);
    // The microphone the AI's text names ("default", else a name or part of one). Throws
    // AIToolError.
    static Microphone microphone(std::string_view text, const std::vector<Microphone>& microphones,
                                 const std::optional<std::string>& defaultID);
};

}  // namespace tavlen
