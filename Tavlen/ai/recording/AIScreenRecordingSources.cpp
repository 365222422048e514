// What a record_screen start records: the request's source matched to what the machine has.
#include "Tavlen/ai/recording/AIScreenRecordingTool.h"

#include "Tavlen/ai/recording/AIScreenSystem.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "platform/capture/CaptureContent.h"

#include <cmath>
#include <type_traits>

namespace tavlen {

namespace {

using platform::capture::CaptureContentFilter;

// Used for the wording alone: llround takes halves away from zero, so a width of 959.5 is
// described as 960 while the source keeps the unrounded area.
std::string regionPoints(double value) { return std::to_string(static_cast<long long>(std::llround(value))); }

}  // namespace

// Turns a std::exception from the system into an AIToolError, the one type run() catches. Without
// this the failure would leave the tool body and `done` would not be called with a refusal.
platform::capture::CaptureContent AIScreenRecordingTool::shareableContent(AIScreenSystem& system) {
    try {
        return system.shareableContent();
    } catch (const std::exception& error) {
        throw AIToolError(std::string("Orvik could not read the screen just now (") + error.what() +
                          "). If the desktop is showing a screen-sharing question, ask the user to allow Orvik, then "
                          "call record_screen again.");
    }
}

// Visits the source variant and fills the result in the order start() reads it: the source to
// record, the capture filter, and the description given to the job. Numbers and texts are matched
// against the machine's listings at the moment of the call.
ResolvedScreenSource AIScreenRecordingTool::resolveSource(const AIScreenRecordingRequest::Source& source,
                                                          AIScreenSystem& system) {
    return std::visit(
        [&](const auto& kind) -> ResolvedScreenSource {
            using Kind = std::decay_t<decltype(kind)>;
            // Both the source and the filter stay empty, so start() sets no preset. Window is
            // handled by the final else, which means a further alternative in the variant would
            // land there and needs its own branch.
            if constexpr (std::is_same_v<Kind, AIScreenRecordingRequest::Drag>) {
                return {std::nullopt, std::nullopt, "an area the user drags"};
            } else if constexpr (std::is_same_v<Kind, AIScreenRecordingRequest::Region>) {
                const auto display = AIScreenSourceMatch::display(kind.number, AIScreenSourceMatch::displays(system));
                const ScreenRect fractions{kind.rect.x, kind.rect.y, kind.rect.width, kind.rect.height};
                // The request holds fractions of the display; the match turns them into the area
                // of this display that is recorded and described. A region gets no filter.
                const ScreenRect area = AIScreenSourceMatch::region(fractions, display);
                return {ScreenRecordingSource::region(display.id, area), std::nullopt,
                        "an area of display " + std::to_string(kind.number.value_or(1)) + ", " + regionPoints(area.width) +
                            "×" + regionPoints(area.height) + " points"};
            } else if constexpr (std::is_same_v<Kind, AIScreenRecordingRequest::Display>) {
                // The number is for the messages: a request without one is worded as display 1,
                // while the match below still receives the empty optional.
                const std::int64_t number = kind.number.value_or(1);
                const auto display = AIScreenSourceMatch::display(kind.number, AIScreenSourceMatch::displays(system));
                const auto content = shareableContent(system);
                // The listing and the shareable content are two separate reads. A display present
                // in the first can be missing from the second, and a filter built from its id
                // would then point at nothing.
                if (!content.display(display.id))
                    throw AIToolError("Display " + std::to_string(number) +
                                      " is gone; get_status screen=true lists the current ones.");
                CaptureContentFilter filter;
                filter.kind = CaptureContentFilter::Kind::display;
                filter.displayID = display.id;
                return {ScreenRecordingSource::display(display.id), filter,
                        "display " + std::to_string(number) + " (" + display.name + ")"};
            } else {
                const auto window = AIScreenSourceMatch::window(kind.text, AIScreenSourceMatch::windows(system));
                const auto content = shareableContent(system);
                // Same double read as for a display: the window was matched by text in the listing
                // and must still be there, by id, in what can be captured.
                if (!content.window(window.id))
                    throw AIToolError("The " + window.app + " window closed before recording could start.");
                CaptureContentFilter filter;
                filter.kind = CaptureContentFilter::Kind::window;
                filter.windowID = window.id;
                std::string description = "window " + std::to_string(window.id) + ": " + window.app;
                // An untitled window leaves out the dash: "window 42: Files" rather than a
                // trailing separator, and "window 42: Files — Home" with a title.
                if (!window.title.empty()) description += " — " + window.title;
                return {ScreenRecordingSource::window(window.id), filter, std::move(description)};
            }
        },
        source);
}

}  // namespace tavlen
