// The machine's own listings for the AI's screen tools, judged by the desktop's own tools on a
// private X server with a window manager (xrandr --listmonitors, wmctrl -l -G, xprop's stacking
// list) and a private PulseAudio server (pactl list sources short, pactl get-default-source).
#include "Tavlen/ai/recording/AIScreenRecordingTool.h"
#include "Tavlen/ai/recording/AIScreenSystem.h"
#include "core/recording/ScreenRecordingState.h"
#include "platform/capture/tests/PrivatePulseDaemon.h"
#include "platform/capture/tests/XvfbSession.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tavlen {
namespace {

namespace xt = platform::capture::testing;
using orviktest::PrivatePulseDaemon;

// Empty lines are dropped, so a tool's blank output gives an empty vector and the counts below see
// lines with text alone.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

// Splits at runs of white space, so the indentation of xrandr's lines and the padding of wmctrl's
// columns do not produce empty words.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string word; in >> word;) out.push_back(word);
    return out;
}

class ScreenSystemOnX : public ::testing::Test {
protected:
    void SetUp() override {
        ORVIK_REQUIRE_TOOL("Xvfb");
        ORVIK_REQUIRE_TOOL("openbox");
        ORVIK_REQUIRE_TOOL("xterm");
        ORVIK_REQUIRE_TOOL("xrandr");
        ORVIK_REQUIRE_TOOL("wmctrl");
        ORVIK_REQUIRE_TOOL("xprop");
        // A failed start is reported through the error text, which has to be checked before the
        // display name is used.
        session.start({}, true);
        ASSERT_TRUE(session.error.empty()) << session.error;
        // The display name is handed over so that the listing comes from this session's X server,
        // the same one the judging tools are asked about.
        system = makeSystemAIScreenSystem(session.display());
    }

    // The windows the window manager manages, by id: "WxH" and the title.
    std::map<std::uint32_t, std::pair<std::string, std::string>> managed() {
        std::map<std::uint32_t, std::pair<std::string, std::string>> out;
        for (const std::string& line : lines(session.run("wmctrl", {"-l", "-G"}))) {
            // The columns are id, desktop, x, y, width, height, host and then the title, so the
            // size is in words 4 and 5 and the title starts at 7. A line with exactly seven words
            // is a window without a title and is kept.
            const auto w = words(line);
            if (w.size() < 7) continue;
            std::string title;
            // The title is put together again with single spaces, so a run of spaces inside a
            // title would not survive.
            for (std::size_t i = 7; i < w.size(); ++i) title += (i > 7 ? " " : "") + w[i];
            out[static_cast<std::uint32_t>(std::stoul(w[0], nullptr, 16))] = {w[4] + "×" + w[5], title};
        }
        return out;
    }
    // Front to back, from the window manager's stacking list (bottom to top).
    std::vector<std::uint32_t> stacking() {
        std::vector<std::uint32_t> out;
        const std::string text = session.run("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
        // Ids are found by their 0x prefix, and the search goes on two characters later so that it
        // does not find the same one again. stoul stops at the comma after the number. Inserting
        // at the front turns the bottom-to-top list around.
        for (std::size_t at = text.find("0x"); at != std::string::npos; at = text.find("0x", at + 2))
            out.insert(out.begin(), static_cast<std::uint32_t>(std::stoul(text.substr(at), nullptr, 16)));
        return out;
    }

    // Declared before the system so that it is destroyed after it: the X server outlives the
    // object that reads from it.
    xt::XvfbSession session;
    std::unique_ptr<AIScreenSystem> system;
};

TEST_F(ScreenSystemOnX, DisplaysAreTheMonitorsXrandrLists) {
    const auto displays = system->displays();
    // "Monitors: 1" then " 0: +*screen 1280/338x800/211+0+0  screen".
    const auto monitors = lines(session.run("xrandr", {"--listmonitors"}));
    // The extra line is the "Monitors:" heading. This is an ASSERT because monitors[1] is read
    // below.
    ASSERT_EQ(monitors.size(), displays.size() + 1) << session.run("xrandr", {"--listmonitors"});
    ASSERT_EQ(displays.size(), 1u);
    const auto m = words(monitors[1]);
    ASSERT_GE(m.size(), 4u);
    // "1280/338x800/211+0+0": width/millimetres x height/millimetres + x + y.
    int width = 0, height = 0, x = 0, y = 0, mmWidth = 0, mmHeight = 0;
    // All six numbers must be read, so a changed format fails here and not in a comparison further
    // down. The millimetres are parsed just to get past them.
    ASSERT_EQ(std::sscanf(m[2].c_str(), "%d/%dx%d/%d+%d+%d", &width, &mmWidth, &height, &mmHeight, &x, &y), 6) << m[2];
    EXPECT_EQ(m.back(), displays[0].name);
    // Frame and pixel size are both held to the same numbers, so a point is one pixel on this
    // server.
    EXPECT_EQ(displays[0].frame, (ScreenRect{double(x), double(y), double(width), double(height)}));
    EXPECT_EQ(displays[0].pixelSize, (ScreenSize{double(width), double(height)}));
    // Without a primary output the one at the screen's origin is the main display.
    EXPECT_EQ(m[1].find('*') != std::string::npos || (x == 0 && y == 0), displays[0].isMain);
    EXPECT_TRUE(system->screenCaptureAllowed());

    const auto listed = AIScreenRecordingTool::statusJSON(true, ScreenRecordingState::idle(), *system);
    EXPECT_EQ(*(*listed["displays"]->arrayValue())[0].stringMember("size"), "1280×800");
}

// Orvik's own ordinary windows are listed and recordable like any other; only a window that
// carries the mark of the Stop panel and the region indicator is not shared.
TEST_F(ScreenSystemOnX, WindowsAreTheManagedOnesFrontToBackAndOnlyMarkedOnesAreNotShared) {
    ASSERT_TRUE(session.spawn("xterm", {"-T", "Build log", "-geometry", "80x24+20+20"}));
    ASSERT_TRUE(session.spawn("xterm", {"-T", "Notes", "-geometry", "60x20+400+200"}));
    // Too small to be offered: 4 × 2 characters.
    ASSERT_TRUE(session.spawn("xterm", {"-T", "Tiny", "-geometry", "4x2+900+50"}));
    xt::ColourWindow own(100, 500, 300, 200, 0x336699u, false, "Orvik Stop panel");
    // The mark is a property set on the window from outside, by id. The other window made here
    // also has Orvik in its title but no mark, which shows that neither name nor owner decides.
    session.run("xprop", {"-id", std::to_string(own.id()), "-f", "_TAVLEN_CAPTURE_EXCLUDED", "32c", "-set",
                          "_TAVLEN_CAPTURE_EXCLUDED", "1"});
    xt::ColourWindow project(500, 420, 320, 240, 0x993366u, false, "Trip - Orvik");
    // Windows appear some time after they are spawned, so the test waits until the window manager
    // has all five: three terminals and two of its own.
    ASSERT_TRUE(xt::eventually([&] { return managed().size() == 5; })) << session.run("wmctrl", {"-l", "-G"});
    // Being managed does not mean that the mark has been seen yet. Without this second wait the
    // listing below could still show the marked window as shareable.
    ASSERT_TRUE(xt::eventually([&] {
        const auto listed = system->windows();
        return std::any_of(listed.begin(), listed.end(), [&](const auto& w) { return w.id == own.id() && !w.shareable; });
    })) << session.run("xprop", {"-id", std::to_string(own.id())});

    const auto judged = managed();
    const auto windows = system->windows();
    std::vector<std::uint32_t> order;
    for (const auto& w : windows) {
        order.push_back(w.id);
        // Checked first because at() throws for an id that is not in the map, which would end the
        // test without naming the window.
        ASSERT_TRUE(judged.count(w.id)) << "window " << w.id << " is not managed";
        const auto& [size, title] = judged.at(w.id);
        EXPECT_EQ(std::to_string(long(w.frame.width)) + "×" + std::to_string(long(w.frame.height)), size) << title;
        EXPECT_EQ(w.title, title);
        EXPECT_EQ(w.layer, 0);
        EXPECT_EQ(w.shareable, w.id != own.id()) << title;
    }
    // The ids were collected in listing order, so this compares the stacking order as well as the
    // membership.
    EXPECT_EQ(order, stacking());

    std::set<std::string> recordable;
    for (const auto& w : AIScreenSourceMatch::recordableWindows(windows)) {
        recordable.insert(w.title);
        // The test's own window does not belong to xterm, so its app name is not compared.
        if (w.id != project.id()) {
            EXPECT_EQ(w.app, "XTerm");
        }
    }
    // Two of the five are missing: the marked one is not shareable and Tiny is below the minimum
    // size.
    EXPECT_EQ(recordable, (std::set<std::string>{"Build log", "Notes", "Trip - Orvik"}));
    EXPECT_EQ(AIScreenSourceMatch::window("trip", windows).id, project.id());
    EXPECT_EQ(AIScreenSourceMatch::window("notes", windows).title, "Notes");
    // A window found by its title must be found again by # and its id, as a caller does with a
    // number taken from the listing.
    const auto build = AIScreenSourceMatch::window("build", windows);
    EXPECT_EQ(AIScreenSourceMatch::window("#" + std::to_string(build.id), windows), build);

    // This goes the whole way on a real server: the name is matched in the window list, and the
    // same window must then be in the capture content for a filter to come back.
    const auto resolved = AIScreenRecordingTool::resolveSource(AIScreenRecordingRequest::Window{"Notes"}, *system);
    ASSERT_TRUE(resolved.filter);
    EXPECT_EQ(resolved.filter->windowID, AIScreenSourceMatch::window("Notes", windows).id);
    EXPECT_EQ(resolved.description, "window " + std::to_string(resolved.filter->windowID) + ": XTerm — Notes");
}

TEST(ScreenSystemSound, MicrophonesAreTheSourcesPactlListsWithoutMonitors) {
    ORVIK_REQUIRE_TOOL("pulseaudio");
    ORVIK_REQUIRE_TOOL("pactl");
    PrivatePulseDaemon daemon;
    std::string error;
    ASSERT_TRUE(daemon.start(error)) << error;
    auto system = makeSystemAIScreenSystem();

    std::string listing;
    ASSERT_EQ(PrivatePulseDaemon::run("pactl", {"list", "sources", "short"}, listing), 0) << listing;
    std::vector<std::string> judged;
    for (const std::string& line : lines(listing)) {
        const auto w = words(line);
        // PulseAudio gives each output a source that ends in ".monitor" and carries what is being
        // played, so it is no microphone. The suffix is 8 characters long, and the length is
        // tested first because substr would throw if the subtraction wrapped around.
        if (w.size() >= 2 && w[1].size() > 8 && w[1].substr(w[1].size() - 8) == ".monitor") continue;
        if (w.size() >= 2) judged.push_back(w[1]);
    }
    std::vector<std::string> ids;
    for (const auto& microphone : system->microphones()) ids.push_back(microphone.id);
    // Compared as sequences, so the order has to be pactl's too. That matters because the first
    // one listed is the fallback for "default".
    EXPECT_EQ(ids, judged) << listing;
    EXPECT_NE(std::find(ids.begin(), ids.end(), PrivatePulseDaemon::microphoneName), ids.end());
    EXPECT_EQ(system->microphoneAccess(), AIScreenSystem::MicrophoneAccess::authorized);

    std::string fallback;
    ASSERT_EQ(PrivatePulseDaemon::run("pactl", {"get-default-source"}, fallback), 0) << fallback;
    const std::string defaultSource = lines(fallback).empty() ? "" : lines(fallback)[0];
    const auto defaultID = system->defaultMicrophoneID();
    // The server's default can be a monitor. In that case the system must report no default
    // microphone at all, rather than an id that its own list does not hold.
    const bool defaultIsMicrophone = std::find(judged.begin(), judged.end(), defaultSource) != judged.end();
    EXPECT_EQ(defaultID.has_value(), defaultIsMicrophone) << defaultSource;
    if (defaultID) {
        EXPECT_EQ(*defaultID, defaultSource);
    }

    // A start asking for "default" records the server's default microphone, else the first listed.
    AIScreenRecordingRequest request;
    request.microphone = "default";
    const auto plan = AIScreenRecordingTool::microphonePlan(request, *system);
    ASSERT_TRUE(plan.device);
    EXPECT_EQ(plan.device->id, defaultIsMicrophone ? defaultSource : judged.front());
    // Access is already authorized, so the plan can name a device without a question to the user
    // first.
    EXPECT_FALSE(plan.mustAsk);

    // The same object is asked again after the server is gone, so an answer kept from before would
    // fail. Losing the server has to read as an empty list and denied access.
    daemon.kill();
    EXPECT_TRUE(system->microphones().empty()) << "the server went away";
    EXPECT_EQ(system->microphoneAccess(), AIScreenSystem::MicrophoneAccess::denied);
}

}  // namespace
}  // namespace tavlen
