/*
 * Checks what the recording tool says and asks for when the desktop withholds the screen or the
 * microphone. Static functions of the tool run against a fixed system that gives preset answers
 * and counts the calls made to it. The screen half depends on one static flag, which decides
 * whether a refusal also asks the desktop. The microphone half works in two steps: a plan is made
 * from the request, the device list and the access state, then carried out through callbacks that
 * report waiting, notes and the chosen device.
 */
#include "Tavlen/ai/recording/AIScreenRecordingTool.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/tests/ai/AIToolRefusal.h"
#include "Tavlen/tests/ai/recording/FixedScreenSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavlen {
namespace {

using Tool = AIScreenRecordingTool;
using Access = AIScreenSystem::MicrophoneAccess;
using testing::FixedScreenSystem;
using testing::refusal;

// Both refusals end with this text, and the tests compare whole messages, so a change of wording
// in the tool has to be repeated here.
const std::string askText =
    "Ask the user to let Orvik record the screen: on an X11 desktop Orvik must be able to open the X display, on "
    "Wayland the desktop's screen-cast portal (xdg-desktop-portal) must be running. Then quit and reopen Orvik, "
    "open_folder / open_project again and call record_screen again.";
const std::string firstRefusal =
    "Orvik needs to record the screen to record by itself; it just asked the desktop (if no question appeared, "
    "nothing here lets Orvik capture the screen yet). " +
    askText;
const std::string laterRefusal = "Orvik still cannot record the screen. " + askText;
const std::string note =
    "The sound server does not let Orvik record the microphone, so no narration track was recorded; the user can "
    "check the input in the system's sound settings.";

// Each case is a new run of the application: the once-per-run flag starts cleared.
class ScreenCapturePermission : public ::testing::Test {
protected:
    // The flag is static and outlives the fixture; left set by an earlier test, it would turn the
    // first refusal into the later one.
    void SetUp() override { Tool::hasAskedForScreenCapture = false; }
    void TearDown() override { Tool::hasAskedForScreenCapture = false; }
    FixedScreenSystem system;
};

TEST_F(ScreenCapturePermission, TheFirstRefusalAsksTheDesktopOnceAndTheNextDoesNot) {
    system.allowed = false;
    EXPECT_EQ(Tool::screenCaptureRefusal(system).message(), firstRefusal);
    EXPECT_TRUE(Tool::hasAskedForScreenCapture);
    // With capture not allowed, the first refusal makes one reset and one access request.
    EXPECT_EQ(system.resets, 1);
    EXPECT_EQ(system.accessRequests, 1);
    EXPECT_EQ(system.preflights, 2);  // before asking and once after

    // With the flag set, the second call neither requests nor preflights, so the counts stay at 1
    // and 2.
    EXPECT_EQ(Tool::screenCaptureRefusal(system).message(), laterRefusal);
    EXPECT_EQ(system.accessRequests, 1);
    EXPECT_EQ(system.preflights, 2);

    // The next launch asks again.
    Tool::hasAskedForScreenCapture = false;
    EXPECT_EQ(Tool::screenCaptureRefusal(system).message(), firstRefusal);
    EXPECT_EQ(system.accessRequests, 2);
}

TEST_F(ScreenCapturePermission, AllowedAMomentLaterStillRefusesButAsksNothing) {
    system.allowed = true;  // the preflight said no at the start, yes now
    // The wording is still that of the first refusal, although the passing preflight means no
    // reset and no request.
    EXPECT_EQ(Tool::screenCaptureRefusal(system).message(), firstRefusal);
    EXPECT_EQ(system.resets, 0);
    EXPECT_EQ(system.accessRequests, 0);
}

TEST_F(ScreenCapturePermission, TheRefusalCarriesNoDetails) {
    system.allowed = false;
    EXPECT_FALSE(Tool::screenCaptureRefusal(system).details.has_value());
}

class MicrophonePlan : public ::testing::Test {
protected:
    void SetUp() override {
        // The default is the second entry, so a plan that simply took the first microphone would
        // fail the tests that ask for "default".
        system.microphoneList = {{"usb", "Blue USB Microphone"}, {"pci", "Built-in Audio"}};
        system.defaultMicrophone = "pci";
    }
    static AIScreenRecordingRequest start(std::optional<std::string> microphone) {
        AIScreenRecordingRequest request;
        request.microphone = std::move(microphone);
        return request;
    }
    // Carries `plan` out, recording what the job is told.
    std::optional<std::string> carryOut(const Tool::MicrophonePlan& plan, bool answered = true, bool granted = true) {
        // The outer optional tells whether the callback ran, the inner one whether it delivered a
        // device; "no microphone" is thus a real answer, distinct from none yet.
        std::optional<std::optional<std::string>> result;
        Tool::microphoneDeviceID(plan, system,
                                 {[this](std::optional<std::string> text) { waiting.push_back(text); },
                                  [this](const std::string& text) { notes.push_back(text); }},
                                 [&](std::optional<std::string> id) { result = std::move(id); });
        if (!result && answered && system.microphoneAnswer) system.microphoneAnswer(granted);
        // A callback that never ran shows up as this text, which no test uses as a device id.
        return result.value_or(std::optional<std::string>("(no answer)"));
    }
    FixedScreenSystem system;
    std::vector<std::optional<std::string>> waiting;
    std::vector<std::string> notes;
};

TEST_F(MicrophonePlan, NoMicrophoneArgumentListsAndAsksNothing) {
    const auto plan = Tool::microphonePlan(start(std::nullopt), system);
    EXPECT_EQ(plan, Tool::MicrophonePlan{});
    // Without a microphone argument the plan is made before the device list is read at all.
    EXPECT_EQ(system.microphoneReads, 0);
    EXPECT_EQ(carryOut(plan), std::nullopt);
    EXPECT_TRUE(system.microphoneQuestions.empty());
    EXPECT_TRUE(notes.empty());
}

TEST_F(MicrophonePlan, TheAccessStateDecides) {
    const AIScreenSourceMatch::Microphone builtIn{"pci", "Built-in Audio"};
    struct Case {
        Access access;
        Tool::MicrophonePlan plan;
    };
    // "default" resolves to the built-in device. Denied and restricted drop it and carry the note
    // instead of refusing, so the recording can go on without narration.
    const std::vector<Case> cases{
        {Access::authorized, {builtIn, false, std::nullopt}},
        {Access::notDetermined, {builtIn, true, std::nullopt}},
        {Access::denied, {std::nullopt, false, note}},
        {Access::restricted, {std::nullopt, false, note}},
    };
    for (const auto& c : cases) {
        system.access = c.access;
        EXPECT_EQ(Tool::microphonePlan(start("default"), system), c.plan);
    }
}

TEST_F(MicrophonePlan, MatchingRefusalsComeFirstEvenWhenTheMicrophoneIsNotAllowed) {
    // Access is denied on purpose: a name that matches nothing must still be refused, not hidden
    // behind the note.
    system.access = Access::denied;
    EXPECT_EQ(refusal([&] { Tool::microphonePlan(start("Rode"), system); }),
              "No microphone matches \"Rode\". This computer has: Blue USB Microphone, Built-in Audio.");
    system.microphoneList.clear();
    EXPECT_EQ(refusal([&] { Tool::microphonePlan(start("default"), system); }),
              "This computer has no microphone; record without one.");
}

TEST_F(MicrophonePlan, CarryingItOut) {
    // Allowed: the device at once, nothing asked.
    EXPECT_EQ(carryOut({AIScreenSourceMatch::Microphone{"usb", "Blue"}, false, std::nullopt}), "usb");
    EXPECT_TRUE(system.microphoneQuestions.empty());
    EXPECT_TRUE(waiting.empty());

    // Not allowed: no device, the note once.
    EXPECT_EQ(carryOut({std::nullopt, false, note}), std::nullopt);
    EXPECT_EQ(notes, std::vector<std::string>{note});

    // Still to ask: the job waits on the user until the answer comes.
    notes.clear();
    const Tool::MicrophonePlan ask{AIScreenSourceMatch::Microphone{"usb", "Blue"}, true, std::nullopt};
    // The question is out but unanswered, so there is a waiting text and no result.
    EXPECT_EQ(carryOut(ask, false), "(no answer)");
    EXPECT_EQ(system.microphoneQuestions, std::vector<std::string>{"usb"});
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0], "Allow Orvik to use the microphone if the desktop asks.");

    waiting.clear();
    EXPECT_EQ(carryOut(ask, true, true), "usb");
    // An empty entry ends the wait; it must come after a refusal by the user as well as after a
    // grant.
    EXPECT_EQ(waiting.back(), std::nullopt);
    EXPECT_TRUE(notes.empty());

    waiting.clear();
    // A refusal at this point ends like access denied beforehand: no device, and the note once.
    EXPECT_EQ(carryOut(ask, true, false), std::nullopt);
    EXPECT_EQ(waiting.back(), std::nullopt);
    EXPECT_EQ(notes, std::vector<std::string>{note});
}

}  // namespace
}  // namespace tavlen
