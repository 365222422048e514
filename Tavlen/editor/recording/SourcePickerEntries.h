#pragma once
// The rows of the source picker: what each display or window is called and what the line
// beneath the name says, built from what the capture layer reads.
#include "platform/capture/CaptureContent.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

struct SourcePickerEntry {
    std::uint32_t id = 0;  // the display's output or the window
    std::string title;     // the display's name, the window's title
    std::string detail;    // the display's size, the window's application
    platform::capture::CaptureRect frame;  // where it lies, in global display coordinates
    bool operator==(const SourcePickerEntry&) const = default;
};

struct SourcePickerEntries {
    // `screenName` gives the name the interface knows an output by (none: the output's own).
    static std::vector<SourcePickerEntry> displays(
        const std::vector<platform::capture::CaptureDisplay>& displays,
        const std::function<std::optional<std::string>(const platform::capture::CaptureDisplay&)>& screenName = {});
    // The recordable windows, frontmost first.
    static std::vector<SourcePickerEntry> windows(const std::vector<platform::capture::CaptureWindow>& windows,
                                                  const std::vector<std::uint32_t>& excludedWindowIDs,
                                                  std::int32_t ownProcessID);
    // "1600 × 1000"
    static std::string sizeText(double width, double height);
};

}  // namespace tavlen
