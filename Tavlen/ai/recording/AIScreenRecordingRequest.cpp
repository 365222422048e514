/*
 * Turns the arguments of a record_screen call into a typed request, or throws an AIToolError
 * worded so that the AI can correct its call. The action is read first and decides the rest: stop
 * reads nothing more, resolve reads its decision, and start goes on to the source, sound, pointer,
 * limits and title. The helpers share no state; each reads its own arguments and gives back a
 * value or a default. Arguments that do not fit the chosen source are refused, not ignored, so a
 * recording does not begin with something other than what was asked for.
 */
#include "Tavlen/ai/recording/AIScreenRecordingRequest.h"

#include "Tavlen/ai/router/AIArgumentBounds.h"
#include "Tavlen/ai/router/AIPlainHelpers.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "core/media/ExportFileName.h"
#include "mcp-kit/MCPVocabulary.h"
#include "platform/text/Spaces.h"

#include <cmath>

namespace tavlen {

namespace {

using mcpkit::JSONValue;

// Texts the AI names a window or a microphone with are matched against what is there and quoted
// shortened in a refusal, up to the router's bound of a looked-up word; a title is a file name,
// which the router holds to a name's length before it comes here.
constexpr std::size_t mostRequestTextBytes = AIArgumentBounds::kMostLookedUpBytes;

std::string requestTrimmed(std::string_view text) { return std::string(platform::text::trimWhiteSpace(text)); }

// An unmatched word means start, so the caller has to pass a word from the vocabulary. An action
// added there needs a branch here, or it would begin a recording.
AIScreenRecordingRequest::Action readAction(const std::string& word) {
    if (word == "stop") return AIScreenRecordingRequest::Action::stop;
    if (word == "resolve") return AIScreenRecordingRequest::Action::resolve;
    return AIScreenRecordingRequest::Action::start;
}

// As with the action, what is not matched falls to the last value, here add.
AIScreenRecordingRequest::Decision readDecision(const std::string& word) {
    if (word == "keep") return AIScreenRecordingRequest::Decision::keep;
    if (word == "discard") return AIScreenRecordingRequest::Decision::discard;
    return AIScreenRecordingRequest::Decision::add;
}

RegionAspectRatio readRatio(const std::string& word) {
    // The words are compared with the titles of the ratios, so the vocabulary and the titles must
    // agree. The word free, or one that matches no title, gives the free ratio.
    for (RegionAspectRatio r : RegionAspectRatios::allCases)
        if (r != RegionAspectRatio::free && title(r) == word) return r;
    return RegionAspectRatio::free;
}

// The rectangle of a region in fractions of its display; none when absent.
std::optional<AIScreenRecordingRequest::Rect> readRect(const AIToolArguments& arguments) {
    const JSONValue* value = arguments.member("rect");
    if (!value) return std::nullopt;
    if (!value->isObject()) throw AIToolError("rect must be an object: {x, y, width, height}.");
    const AIToolArguments inner{*value};
    // All four sides are required; a missing one is refused by its name instead of counting as 0.
    auto side = [&](std::string_view key) {
        auto number = inner.number(key);
        if (!number) throw AIToolError(std::string(key) + " is required.");
        return *number;
    };
    // The range test below is written as the negation of what must hold, so a NaN, for which each
    // comparison is false, is refused too.
    AIScreenRecordingRequest::Rect r;
    r.x = side("x");
    r.y = side("y");
    r.width = side("width");
    r.height = side("height");
    // 1.001, not 1: fractions the AI computed from pixel sizes may overshoot by a rounding.
    if (!(r.x >= 0 && r.y >= 0 && r.width > 0 && r.height > 0 && r.x + r.width <= 1.001 &&
          r.y + r.height <= 1.001))
        throw AIToolError(
            "rect is fractions of the display: x and y from 0, width and height above 0, x + width and y + height at "
            "most 1.");
    // Takes back the overshoot allowed above: x 0.5 with width 0.5008 adds up to 1.0008 and
    // passes, and the width is then cut to 0.5.
    r.width = std::min(r.width, 1 - r.x);
    r.height = std::min(r.height, 1 - r.y);
    return r;
}

AIScreenRecordingRequest::Source readSource(const AIToolArguments& arguments) {
    // Without a source the kind is display, and the checks below apply to that: a window or rect
    // sent without its source is refused, not taken as a hint.
    const std::string kind = arguments.choice("source", mcpkit::MCPVocabulary::recordingSources).value_or("display");
    const auto display = arguments.integer("display");
    if (display && *display <= 0) throw AIToolError("display counts from 1 (get_status screen=true lists them).");
    const auto windowText = arguments.string("window", mostRequestTextBytes);
    // A text of nothing but spaces becomes empty but stays present, so it is still refused with
    // another source and gets the "needs window" message with source=window.
    const std::optional<std::string> window = windowText ? std::optional(requestTrimmed(*windowText)) : std::nullopt;
    const auto region = readRect(arguments);
    const auto ratioWord = arguments.choice("ratio", mcpkit::MCPVocabulary::recordingRatios);

    if (window && kind != "window") throw AIToolError("window goes with source=window.");
    if (region && kind != "region") throw AIToolError("rect goes with source=region.");
    if (ratioWord && kind != "drag") throw AIToolError("ratio goes with source=drag (the user drags the area).");
    if (display && (kind == "window" || kind == "drag"))
        throw AIToolError("display goes with source=display or source=region.");

    if (kind == "window") {
        if (!window || window->empty())
            throw AIToolError(
                "source=window needs window: an app name, title words, or a window number from get_status "
                "screen=true.");
        return AIScreenRecordingRequest::Window{*window};
    }
    if (kind == "region") {
        if (!region)
            throw AIToolError(
                "source=region needs rect: x, y, width, height as fractions of the display. To let the user drag the "
                "area, use source=drag.");
        return AIScreenRecordingRequest::Region{display, *region};
    }
    if (kind == "drag") return AIScreenRecordingRequest::Drag{readRatio(ratioWord.value_or("free"))};
    // An absent display number is passed on as absent, so the choice of screen is not made here.
    return AIScreenRecordingRequest::Display{display};
}

// Accepts a boolean or a text. No value means no narration, "default" means the system's
// microphone, and other text names a device to be matched later.
std::optional<std::string> readMicrophone(const AIToolArguments& arguments) {
    const JSONValue* value = arguments.member("microphone");
    if (!value) return std::nullopt;
    if (auto flag = value->boolValue()) return *flag ? std::optional<std::string>("default") : std::nullopt;
    const std::string text = requestTrimmed(arguments.string("microphone", mostRequestTextBytes).value_or(""));
    if (text.empty()) return std::nullopt;
    // The lower-case copy serves the comparison alone: " Off " is trimmed and read as off, while
    // "USB Mic" is returned with its capitals.
    const std::string word = lower(text);
    if (word == "false" || word == "off" || word == "none" || word == "no") return std::nullopt;
    if (word == "true" || word == "on" || word == "yes" || word == "default") return "default";
    return text;
}

CursorConfiguration readCursor(const AIToolArguments& arguments) {
    const std::string word = arguments.choice("pointer", mcpkit::MCPVocabulary::recordingPointers).value_or("shown");
    if (word == "hidden") return {false, false};
    if (word == "clicks") return {true, true};
    return CursorConfiguration::defaultConfiguration();
}

}  // namespace

AIScreenRecordingRequest AIScreenRecordingRequest::read(const AIToolArguments& arguments) {
    const auto word = arguments.choice("action", mcpkit::MCPVocabulary::recordingActions);
    if (!word) throw AIToolError("action is required: start, stop or resolve.");
    AIScreenRecordingRequest request;
    request.action = readAction(*word);
    switch (request.action) {
        case Action::stop:
            // A stop ends what runs whatever else came with it.
            return request;
        case Action::resolve: {
            const auto choice = arguments.choice("decision", mcpkit::MCPVocabulary::recordingDecisions);
            if (!choice)
                throw AIToolError("resolve needs decision: add (to the timeline), keep (the file only) or discard.");
            request.decision = readDecision(*choice);
            return request;
        }
        case Action::start:
            break;
    }

    request.source = readSource(arguments);
    request.computerAudio = arguments.boolean("computer_audio").value_or(true);
    request.microphone = readMicrophone(arguments);
    request.cursor = readCursor(arguments);
    // Both ends are allowed, and 0 is a valid countdown. When absent, the request keeps its
    // initial value.
    if (auto countdown = arguments.integer("countdown")) {
        if (*countdown < 0 || *countdown > 10) throw AIToolError("countdown is 0 to 10 seconds.");
        request.countdown = *countdown;
    }
    // Fractions are accepted: 1.5 passes and 0.5 is refused. The upper bound, 14400 seconds, is
    // four hours.
    if (auto duration = arguments.number("duration")) {
        if (*duration < 1 || *duration > 14400) throw AIToolError("duration is 1 to 14400 seconds.");
        request.duration = *duration;
    }
    if (auto title = arguments.string("title", mostRequestTextBytes)) {
        // The title is reduced to a file name stem. If nothing is left of it, the title stays
        // unset and the call is not refused.
        std::string stem = ExportFileName::stem(*title, "mov", "");
        if (!stem.empty()) request.title = std::move(stem);
    }
    request.addsToTimeline = arguments.boolean("add_to_timeline").value_or(true);
    return request;
}

}  // namespace tavlen
