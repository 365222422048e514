/*
 * Answers the questions of AIScreenSystem from public fields that a test fills beforehand, and
 * notes calls in counters and lists it can read afterwards. Screen permission changes at once
 * inside the request, while a microphone answer is held back until the test gives it. Capture
 * content is built from the same display and window lists unless the test sets its own content or
 * a failure. The two functions at the end make entries for those lists. Nothing is locked, so
 * calls and checks must not overlap on different threads.
 */
#pragma once
// A machine of the test's own for the AI's screen tools: fixed displays, windows and microphones,
// permission answers the test sets, and a count of every question asked.
#include "Tavlen/ai/recording/AIScreenSystem.h"
#include "platform/capture/CaptureContent.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavlen::testing {

class FixedScreenSystem : public AIScreenSystem {
public:
    std::vector<AIScreenSourceMatch::Display> displayList;
    std::vector<AIScreenSourceMatch::Window> windowList;
    std::vector<AIScreenSourceMatch::Microphone> microphoneList;
    std::optional<std::string> defaultMicrophone;
    bool allowed = true;
    // What the preflight says once the desktop has been asked.
    std::optional<bool> allowedAfterAsking;
    MicrophoneAccess access = MicrophoneAccess::authorized;
    // Content shown to a capture; by default the listed displays and windows.
    std::optional<platform::capture::CaptureContent> content;
    std::optional<std::string> contentFailure;

    int windowReads = 0;
    int microphoneReads = 0;
    int preflights = 0;
    int accessRequests = 0;
    int resets = 0;
    std::vector<std::string> microphoneQuestions;
    // The pending answer of the last microphone question.
    std::function<void(bool)> microphoneAnswer;

    std::vector<AIScreenSourceMatch::Display> displays() override { return displayList; }
    std::vector<AIScreenSourceMatch::Window> windows() override {
        ++windowReads;
        return windowList;
    }
    std::vector<AIScreenSourceMatch::Microphone> microphones() override {
        ++microphoneReads;
        return microphoneList;
    }
    std::optional<std::string> defaultMicrophoneID() override { return defaultMicrophone; }
    bool screenCaptureAllowed() override {
        ++preflights;
        return allowed;
    }
    void requestScreenCaptureAccess() override {
        ++accessRequests;
        // Without allowedAfterAsking the request is only counted and the permission stays as it
        // was.
        if (allowedAfterAsking) allowed = *allowedAfterAsking;
    }
    // Returns false in every case, so the call shows only in the resets count.
    bool resetScreenCapturePermissionForNewBuild() override {
        ++resets;
        return false;
    }
    MicrophoneAccess microphoneAccess() override { return access; }
    void requestMicrophoneAccess(const std::string& deviceID, std::function<void(bool)> answer) override {
        microphoneQuestions.push_back(deviceID);
        // A new question replaces the held answer, though every device ID stays listed in order.
        // Calling it before a question was asked throws std::bad_function_call, as an empty
        // std::function does.
        microphoneAnswer = std::move(answer);
    }
    platform::capture::CaptureContent shareableContent() override {
        // The failure wins over content when both are set.
        if (contentFailure) throw std::runtime_error(*contentFailure);
        if (content) return *content;
        platform::capture::CaptureContent shown;
        for (const auto& d : displayList) {
            platform::capture::CaptureDisplay display;
            display.displayID = d.id;
            display.name = d.name;
            shown.displays.push_back(display);
        }
        for (const auto& w : windowList) {
            platform::capture::CaptureWindow window;
            // Only the ID is carried over, so a test that needs a window's other details in the
            // capture must set content itself.
            window.windowID = w.id;
            shown.windows.push_back(window);
        }
        return shown;
    }
};

inline AIScreenSourceMatch::Display display(std::uint32_t id, std::string name, ScreenRect frame, bool isMain,
                                            ScreenSize pixels = {}) {
    // A scale of 1 unless pixels are given: a 1920 by 1080 frame alone gets 1920 by 1080 pixels.
    // Only the width is looked at, so a size with width 0 counts as not given.
    return {id, std::move(name), frame, pixels.width > 0 ? pixels : frame.size(), isMain};
}

inline AIScreenSourceMatch::Window window(std::uint32_t id, std::string app, std::string title,
                                          ScreenRect frame = {0, 0, 800, 600}, std::int32_t layer = 0,
                                          bool shareable = true) {
    return {id, std::move(app), std::move(title), frame, layer, shareable};
}

}  // namespace tavlen::testing
