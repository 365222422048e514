/*
 * Compares the JSON that AIScreenRecordingTool::statusJSON builds from a recorder state, a fixed
 * screen system and an optional job with the exact object expected. The fixture fills that system
 * with displays, windows and microphones, and a test changes what it needs before it asks for the
 * status. A call without listing answers from state, permission and job, so the system's read
 * counters must stay at zero. A call with listing adds the three lists, whose order, numbering and
 * rounding are part of the checks.
 */
#include "Tavlen/ai/recording/AIScreenRecordingTool.h"
#include "Tavlen/tests/ai/recording/FixedScreenSystem.h"
#include "core/recording/ScreenRecordingState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace tavlen {
namespace {

using mcpkit::JSONValue;
using testing::display;
using testing::FixedScreenSystem;
using testing::window;

// The value must be an object, since objectValue() is dereferenced unchecked. The names come out
// in the object's own iteration order, and the expected lists are alphabetical, so these checks
// depend on that order as well as on the names.
std::vector<std::string> keys(const JSONValue& value) {
    std::vector<std::string> out;
    for (const auto& [key, member] : *value.objectValue()) out.push_back(key);
    return out;
}

class ScreenStatus : public ::testing::Test {
protected:
    void SetUp() override {
        // The main display stands second here, so a listing that kept the system's order would
        // fail. Its size has fractions, to show how they are cut, and a pixel size of its own;
        // HDMI-1 gets none here and is expected to report its 1920×1080 points as pixels.
        system.displayList = {display(7, "HDMI-1", {1512, 0, 1920, 1080}, false),
                              display(3, "eDP-1", {0, 0, 1512.5, 982.9}, true, {3024, 1964})};
        // Window 9 is the one marked as not shareable and must be missing from the listing. Window
        // 55 has an empty title and takes the helper's default frame, which the listing shows as
        // 800×600.
        system.windowList = {window(1234, "Firefox", "Docs", {10, 10, 1200.7, 800}),
                             window(9, "Orvik", "Stop", {0, 0, 300, 300}, 0, false), window(55, "xterm", "")};
        // The default is the second microphone, so marking the first one by position would be
        // caught.
        system.microphoneList = {{"usb", "Blue USB Microphone"}, {"pci", "Built-in Audio"}};
        system.defaultMicrophone = "pci";
    }
    JSONValue status(bool listing, const ScreenRecordingState& state = {},
                     const AIScreenRecordingTool::StatusJob& job = {}) {
        return AIScreenRecordingTool::statusJSON(listing, state, system, job);
    }
    FixedScreenSystem system;
};

TEST_F(ScreenStatus, WithoutListingItTellsOnlyStateAndPermission) {
    EXPECT_EQ(status(false), JSONValue::object({{"state", "idle"}, {"permission", "granted"}}));
    system.allowed = false;
    EXPECT_EQ(status(false), JSONValue::object({{"state", "idle"}, {"permission", "not_granted"}}));
    // Both calls above are covered by these counters: the permission has to be answered without
    // enumerating windows or microphones, even when capture is not allowed.
    EXPECT_EQ(system.windowReads, 0);
    EXPECT_EQ(system.microphoneReads, 0);
}

TEST_F(ScreenStatus, StateWords) {
    const ScreenRecordingResult result{};
    struct Case {
        ScreenRecordingState state;
        const char* word;
    };
    // Fourteen states fold into eight words. Finished and failed read as idle because nothing is
    // under way any more, while partialRecovery keeps a word of its own because a decision is
    // still open.
    const std::vector<Case> cases{
        {ScreenRecordingState::idle(), "idle"},
        {ScreenRecordingState::finished(result), "idle"},
        {ScreenRecordingState::failed(ScreenRecordingError::sourceUnavailable()), "idle"},
        {ScreenRecordingState::configuring(), "preparing"},
        {ScreenRecordingState::choosingDestination(), "preparing"},
        {ScreenRecordingState::preparing(), "preparing"},
        {ScreenRecordingState::choosingSource(), "choosing_source"},
        {ScreenRecordingState::countingDown(2), "counting_down"},
        {ScreenRecordingState::starting(), "starting"},
        {ScreenRecordingState::recording(std::chrono::system_clock::now()), "recording"},
        {ScreenRecordingState::stopping(), "finishing"},
        {ScreenRecordingState::finishing(), "finishing"},
        {ScreenRecordingState::importing(), "finishing"},
        {ScreenRecordingState::partialRecovery(result), "waiting_for_decision"},
    };
    for (const auto& c : cases) EXPECT_EQ(*status(false, c.state).stringMember("state"), c.word) << c.word;
}

TEST_F(ScreenStatus, ARunningRecordingShowsItsWholeSecondsAndTheRunningJob) {
    using namespace std::chrono;
    // A start 12.6 seconds ago must read as 13, where cutting the fraction would give 12. The
    // distance to the next whole second also absorbs the short time that passes before statusJSON
    // reads the clock.
    const auto since = system_clock::now() - milliseconds(12600);
    const JSONValue running = status(false, ScreenRecordingState::recording(since), {"job-4", std::nullopt});
    EXPECT_EQ(running, JSONValue::object({{"state", "recording"},
                                          {"permission", "granted"},
                                          {"recorded_seconds", 13.0},
                                          {"job_id", "job-4"}}));
    // A recording the user started by hand, with no AI job running.
    EXPECT_EQ(keys(status(false, ScreenRecordingState::recording(since))),
              (std::vector<std::string>{"permission", "recorded_seconds", "state"}));
    // The leftover description is passed through unchanged under its own member, and it needs no
    // job id beside it.
    const JSONValue leftover = JSONValue::object({{"kind", "incomplete"}});
    EXPECT_EQ(*status(false, ScreenRecordingState::partialRecovery({}), {std::nullopt, leftover})["leftover"], leftover);
}

TEST_F(ScreenStatus, ListingGivesDisplaysWindowsAndMicrophonesAsRecordScreenNamesThem) {
    const JSONValue listed = status(true);
    EXPECT_EQ(keys(listed), (std::vector<std::string>{"displays", "microphone_permission", "microphones", "permission",
                                                      "state", "windows"}));
    // The display number is the place after sorting, counted from 1, not the system's id: id 3
    // becomes display 1 and id 7 becomes display 2. Sizes are cut, not rounded, so 1512.5 by 982.9
    // reads 1512×982.
    EXPECT_EQ(*listed["displays"],
              JSONValue::array({JSONValue::object({{"display", 1.0},
                                                   {"name", "eDP-1"},
                                                   {"main", true},
                                                   {"size", "1512×982"},
                                                   {"pixels", "3024×1964"}}),
                                JSONValue::object({{"display", 2.0},
                                                   {"name", "HDMI-1"},
                                                   {"main", false},
                                                   {"size", "1920×1080"},
                                                   {"pixels", "1920×1080"}})}));
    // The window member is the system's id as text. An empty title leaves the member out instead
    // of giving an empty string.
    EXPECT_EQ(*listed["windows"],
              JSONValue::array({JSONValue::object({{"window", "1234"}, {"app", "Firefox"}, {"size", "1200×800"},
                                                   {"title", "Docs"}}),
                                JSONValue::object({{"window", "55"}, {"app", "xterm"}, {"size", "800×600"}})}));
    EXPECT_EQ(*listed["microphones"],
              JSONValue::array({JSONValue::object({{"name", "Blue USB Microphone"}, {"default", false}}),
                                JSONValue::object({{"name", "Built-in Audio"}, {"default", true}})}));
    EXPECT_EQ(*listed.stringMember("microphone_permission"), "granted");

    // Without a default the member stays in place as false, so a reader can rely on finding it.
    system.defaultMicrophone.reset();
    const JSONValue withoutDefault = status(true);
    for (const JSONValue& microphone : *withoutDefault["microphones"]->arrayValue())
        EXPECT_EQ(*microphone["default"], JSONValue(false));
}

TEST_F(ScreenStatus, WithoutScreenCaptureWindowsAreASentenceAndTheRestIsListed) {
    system.allowed = false;
    const JSONValue listed = status(true);
    // The windows member changes its type here, from an array to a string, and a reader has to
    // handle both. The other two lists do not depend on the capture permission.
    EXPECT_EQ(*listed.stringMember("windows"), "Listed once Orvik can record the screen (record_screen says what is missing).");
    EXPECT_EQ(listed["displays"]->arrayValue()->size(), 2u);
    EXPECT_EQ(listed["microphones"]->arrayValue()->size(), 2u);
    EXPECT_EQ(system.windowReads, 0);
}

TEST_F(ScreenStatus, AtMostFortyWindowsFrontMostFirst) {
    system.windowList.clear();
    // The list runs front to back and the ids follow it, so a cap of 40 keeps ids 1 to 40 and
    // drops the rearmost fifteen.
    for (std::uint32_t id = 1; id <= 55; ++id) system.windowList.push_back(window(id, "App", "w"));
    const JSONValue listed = status(true);
    const auto& windows = *listed["windows"]->arrayValue();
    ASSERT_EQ(windows.size(), 40u);
    EXPECT_EQ(*windows.front().stringMember("window"), "1");
    EXPECT_EQ(*windows.back().stringMember("window"), "40");
}

TEST_F(ScreenStatus, MicrophonePermissionWords) {
    using Access = AIScreenSystem::MicrophoneAccess;
    struct Case {
        Access access;
        const char* words;
    };
    const std::vector<Case> cases{
        {Access::authorized, "granted"},
        {Access::notDetermined, "not_asked (the system asks the user the first time record_screen uses a microphone)"},
        {Access::denied, "denied (the sound server does not let Orvik record a microphone; check the system's sound "
                         "settings)"},
        {Access::restricted, "denied (the sound server does not let Orvik record a microphone; check the system's "
                             "sound settings)"},
    };
    for (const auto& c : cases) {
        system.access = c.access;
        EXPECT_EQ(*status(true).stringMember("microphone_permission"), c.words);
    }
}

}  // namespace
}  // namespace tavlen
