#include "Tavlen/editor/recording/RecordableWindows.h"

#include <algorithm>

namespace tavlen {

using platform::capture::CaptureWindow;
using platform::capture::CaptureWindowType;

bool RecordableWindows::admits(const CaptureWindow& window, const std::vector<std::uint32_t>& excludedWindowIDs,
                               std::int32_t ownProcessID) {
    // An ordinary window kept above the others (or below them) is still an ordinary window:
    // only its type puts it out (panels, docks, the desktop).
    if (window.isOverrideRedirect || !window.isOnScreen) return false;
    if (window.type != CaptureWindowType::normal && window.type != CaptureWindowType::unspecified) return false;
    // Written so that a size that is not a number fails too.
    if (!(window.frame.width >= minimumSide && window.frame.height >= minimumSide)) return false;
    // A client that sets no process id (0) is never taken for ours.
    if (ownProcessID > 0 && window.processID == ownProcessID) return false;
    return std::find(excludedWindowIDs.begin(), excludedWindowIDs.end(), window.windowID) == excludedWindowIDs.end();
}

std::vector<CaptureWindow> RecordableWindows::filter(const std::vector<CaptureWindow>& windows,
                                                     const std::vector<std::uint32_t>& excludedWindowIDs,
                                                     std::int32_t ownProcessID) {
    std::vector<CaptureWindow> kept;
    for (const CaptureWindow& w : windows)
        if (admits(w, excludedWindowIDs, ownProcessID)) kept.push_back(w);
    return kept;
}

}  // namespace tavlen
