#pragma once
// What a recording captures: a whole display, one window, or a rectangle of one display.
#include "core/recording/ScreenGeometry.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

namespace tavlen {

class ScreenRecordingSource {
public:
    struct Display {
        std::uint32_t displayID = 0;
        friend bool operator==(const Display&, const Display&) = default;
    };
    struct Window {
        std::uint32_t windowID = 0;
        friend bool operator==(const Window&, const Window&) = default;
    };
    // `rectInPoints` is local to the display: origin at its top-left corner, y growing down.
    struct Region {
        std::uint32_t displayID = 0;
        ScreenRect rectInPoints;
        friend bool operator==(const Region&, const Region&) = default;
    };
    using Case = std::variant<Display, Window, Region>;

    ScreenRecordingSource(Case c) : case_(c) {}
    static ScreenRecordingSource display(std::uint32_t displayID) { return {Display{displayID}}; }
    static ScreenRecordingSource window(std::uint32_t windowID) { return {Window{windowID}}; }
    static ScreenRecordingSource region(std::uint32_t displayID, ScreenRect rectInPoints) {
        return {Region{displayID, rectInPoints}};
    }

    const Case& value() const { return case_; }
    const Display* asDisplay() const { return std::get_if<Display>(&case_); }
    const Window* asWindow() const { return std::get_if<Window>(&case_); }
    const Region* asRegion() const { return std::get_if<Region>(&case_); }

    // The display of a display or region source; none for a window.
    std::optional<std::uint32_t> displayID() const;
    // A capture that shows a display, or part of one, must leave the floating control panel
    // out of the picture; a single window never contains it.
    bool needsControlWindowExclusion() const { return !asWindow(); }

    friend bool operator==(const ScreenRecordingSource&, const ScreenRecordingSource&) = default;

private:
    Case case_;
};

}  // namespace tavlen

template <>
struct std::hash<tavlen::ScreenRecordingSource> {
    std::size_t operator()(const tavlen::ScreenRecordingSource& s) const noexcept;
};
