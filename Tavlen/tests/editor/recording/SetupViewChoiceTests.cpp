// The setup's two small rules, as tables: which microphone comes up chosen (and whether its
// switch is on), and how the output folder is named.
#include "Tavlen/editor/recording/MicrophoneChoice.h"
#include "Tavlen/editor/recording/OutputFolderDisplay.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

// The USB microphone comes first, so a row expecting "built-in" cannot pass by falling through to
// the first device.
const std::vector<ScreenRecordingMicrophoneDevice> kTwoMicrophones{{"usb-mic", "USB Microphone"},
                                                                   {"built-in", "Built-in Microphone"}};

// The saved device counts if it is still listed; the system default is taken without that check.
// With "gone-mic" saved and "bluetooth-headset" as default, neither is listed, and the headset is
// chosen. The switch follows the saved setting, except that an empty device list turns it off even
// when a default gives an id.
TEST(SetupMicrophoneChoice, FollowsSavedThenSystemDefaultThenFirst) {
    struct Case {
        const char* what;
        std::vector<ScreenRecordingMicrophoneDevice> devices;
        // No value and an empty string mean the same here, for the default too: both pass the
        // choice on to the next rule.
        std::optional<std::string> saved;
        std::optional<std::string> systemDefault;
        bool savedEnabled;
        MicrophoneChoice expected;
    };
    const std::vector<Case> cases{
        {"a saved device still listed wins over the default", kTwoMicrophones, "built-in", "usb-mic", true,
         {"built-in", true}},
        {"a saved device unplugged gives way to the default", kTwoMicrophones, "gone-mic", "usb-mic", true,
         {"usb-mic", true}},
        {"the default is taken even when it is not listed", kTwoMicrophones, "gone-mic", "bluetooth-headset", false,
         {"bluetooth-headset", false}},
        {"no default: the first listed", kTwoMicrophones, "gone-mic", std::nullopt, true, {"usb-mic", true}},
        {"an empty default counts as none", kTwoMicrophones, std::nullopt, "", true, {"usb-mic", true}},
        {"nothing saved, nothing default", kTwoMicrophones, std::nullopt, std::nullopt, false, {"usb-mic", false}},
        {"no microphone at all: none, and the switch stays off", {}, "usb-mic", std::nullopt, true, {"", false}},
        {"no microphone listed but a default: the default, switch off", {}, std::nullopt, "usb-mic", true,
         {"usb-mic", false}},
        {"saved off stays off", kTwoMicrophones, "usb-mic", std::nullopt, false, {"usb-mic", false}},
        {"a saved empty id is no saved device", kTwoMicrophones, "", "built-in", true, {"built-in", true}},
    };
    // EXPECT lets the remaining rows run after a failure, and `what` names the row that failed.
    for (const Case& c : cases)
        EXPECT_EQ(chooseMicrophone(c.devices, c.saved, c.systemDefault, c.savedEnabled), c.expected) << c.what;
}

// Both paths are tidied before they are compared: a trailing slash or a "." part makes no
// difference, so "/home/abc/./Movies/" becomes "~/Movies". A folder outside home keeps its full
// path, as it does when home is empty.
TEST(SetupFolderDisplay, NamesHomeAndItsFoldersWithATilde) {
    struct Case {
        const char* folder;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/home/abc", "/home/abc", "~"},
        {"/home/abc/", "/home/abc", "~"},
        {"/home/abc/Movies", "/home/abc", "~/Movies"},
        {"/home/abc/Movies/Takes", "/home/abc/", "~/Movies/Takes"},
        {"/home/abc/./Movies/", "/home/abc", "~/Movies"},
        {"/home/abc", "/home/ab", "/home/abc"},          // whole components, not letters
        {"/home/abcdef/Movies", "/home/abc", "/home/abcdef/Movies"},
        {"/home", "/home/abc", "/home"},                 // above home
        {"/tmp/Recordings", "/home/abc", "/tmp/Recordings"},
        {"/", "/home/abc", "/"},
        {"/srv/media", "", "/srv/media"},                 // no home known
    };
    // The message gives both inputs, since several rows share a folder or a home.
    for (const Case& c : cases)
        EXPECT_EQ(recordingFolderDisplay(c.folder, c.home), c.expected) << c.folder << " with home " << c.home;
}

}  // namespace
}  // namespace tavlen
