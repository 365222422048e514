/*
 * Checks how a request for something to record is matched to what the machine has, and the exact
 * sentence given when it cannot be. The first tests call AIScreenSourceMatch directly with
 * hand-made lists, so order, rounding and precedence are tested without any system. The
 * ResolveSource tests then go through AIScreenRecordingTool::resolveSource, which uses the same
 * matching on a fixed screen system and returns a source, a capture filter and a description.
 * Refusals are compared as whole texts through the refusal helper, so changing a message means
 * changing it here too.
 */
#include "Tavlen/ai/recording/AIScreenRecordingTool.h"
#include "Tavlen/ai/recording/AIScreenSourceMatch.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/tests/ai/AIToolRefusal.h"
#include "Tavlen/tests/ai/recording/FixedScreenSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavlen {
namespace {

using Match = AIScreenSourceMatch;
using testing::display;
using testing::FixedScreenSystem;
using testing::refusal;
using testing::window;

// Reduces displays to their ids, so a wrong order shows up as a short list of numbers.
std::vector<std::uint32_t> ids(const std::vector<Match::Display>& displays) {
    std::vector<std::uint32_t> out;
    for (const auto& d : displays) out.push_back(d.id);
    return out;
}

TEST(AIScreenSourceMatch, DisplayOrderPutsTheMainDisplayFirstThenLeftThenTopEdges) {
    struct Case {
        const char* what;
        std::vector<Match::Display> displays;
        std::vector<std::uint32_t> order;
    };
    // In the first case the left edge alone would put -1920 before 0, so the main flag has to be
    // compared before any edge. In the second, both others start at 1000 and the top edge decides:
    // -600 comes before 800.
    const std::vector<Case> cases{
        {"a secondary left of the main one comes second",
         {display(7, "left", {-1920, 0, 1920, 1080}, false), display(3, "main", {0, 0, 1512, 982}, true)},
         {3, 7}},
        {"equal left edges: the smaller top edge first",
         {display(1, "main", {0, 0, 1000, 800}, true), display(5, "low", {1000, 800, 800, 600}, false),
          display(4, "high", {1000, -600, 800, 600}, false)},
         {1, 4, 5}},
        {"the others by left edge",
         {display(9, "far", {3000, 0, 800, 600}, false), display(8, "near", {1000, 0, 800, 600}, false),
          display(2, "main", {0, 0, 1000, 800}, true)},
         {2, 8, 9}},
    };
    // Taken by value because sortDisplays reorders the vector it is given and the cases are const.
    for (auto c : cases) {
        Match::sortDisplays(c.displays);
        EXPECT_EQ(ids(c.displays), c.order) << c.what;
    }
}

TEST(AIScreenSourceMatch, ChoosesADisplayByNumberInDisplayOrder) {
    const std::vector<Match::Display> displays{display(7, "left", {-1920, 0, 1920, 1080}, false),
                                               display(3, "main", {0, 0, 1512, 982}, true)};
    // The list is passed unsorted, so display() has to apply the display order itself. Numbers
    // count from 1 in that order and no number means the main display. Number 3 is refused below
    // although a display with id 3 exists.
    EXPECT_EQ(Match::display(std::nullopt, displays).id, 3u);
    EXPECT_EQ(Match::display(1, displays).id, 3u);
    EXPECT_EQ(Match::display(2, displays).id, 7u);
    EXPECT_EQ(refusal([&] { Match::display(3, displays); }),
              "There is no display 3; this computer has 2 (get_status screen=true lists them).");
    EXPECT_EQ(refusal([&] { Match::display(std::nullopt, {}); }), "Orvik found no display to record.");
}

TEST(AIScreenSourceMatch, RecordableWindowsAreOrdinaryShareableAndBigEnough) {
    // A window needs at least 80 points each way, layer 0 and the shareable flag. Windows 2 to 5
    // break one of these rules each: 79 is too narrow and 79.5 too short, while exactly 80 × 80
    // passes.
    const std::vector<Match::Window> windows{
        window(1, "Editor", "ok"),
        window(2, "Tiny", "narrow", {0, 0, 79, 400}),
        window(3, "Tiny", "short", {0, 0, 400, 79.5}),
        window(4, "Menu", "floating", {0, 0, 400, 400}, 3),
        window(5, "Orvik", "Stop panel", {0, 0, 400, 400}, 0, false),
        window(6, "Edge", "just big enough", {0, 0, 80, 80}),
    };
    std::vector<std::uint32_t> kept;
    for (const auto& w : Match::recordableWindows(windows)) kept.push_back(w.id);
    EXPECT_EQ(kept, (std::vector<std::uint32_t>{1, 6}));
    // Never matched either, even by exact number or name.
    for (const char* text : {"2", "3", "4", "5", "Tiny", "Menu", "Orvik"})
        EXPECT_NE(refusal([&] { Match::window(text, windows); }), "no refusal") << text;
}

// The steps run in a fixed order: a plain number is looked up as an id, then an exact app name,
// then part of an app name, then part of a title. Within a step the front-most window wins, and
// case does not count.
TEST(AIScreenSourceMatch, MatchesWindowsByNumberThenAppThenTitle) {
    // Front to back, as the window list gives them.
    const std::vector<Match::Window> windows{
        window(1234, "Firefox Developer Edition", "Docs — Mozilla"),
        window(99, "firefox", "Start page"),
        window(500, "Terminal", "make 12ab build"),
        window(501, "Terminal", "vim notes.txt"),
        window(77, "Files", "Notes"),
    };
    struct Case {
        const char* text;
        std::uint32_t id;
    };
    // Surrounding blanks and a leading # or + are dropped before the number is read. "NOTES"
    // matches no app, so titles are searched, and 501 (vim notes.txt) wins over 77 although the
    // title of 77 is exactly that word: titles have no exact step.
    const std::vector<Case> cases{
        {"1234", 1234},  {"#1234", 1234},  {"  1234 \n", 1234}, {"+99", 99},
        {"FIREFOX", 99},  // the exact app wins over a partial match nearer the front
        {"fire", 1234},   // else the first app containing the text
        {"term", 500},
        {"12ab", 500},    // not a number: matched as words of a title
        {"NOTES", 501},   // titles after apps: the front-most title with the text
        {"mozilla", 1234},
    };
    for (const auto& c : cases) EXPECT_EQ(Match::window(c.text, windows).id, c.id) << c.text;

    // Text that reads as a number is refused when no window has that id, instead of being tried as
    // a name. Otherwise "12" would pick window 500, whose title holds 12ab.
    EXPECT_EQ(refusal([&] { Match::window("500000", windows); }),
              "There is no window 500000 to record now; get_status screen=true lists the current ones.");
    // Digits that only a title holds are no window number.
    EXPECT_EQ(refusal([&] { Match::window("12", windows); }),
              "There is no window 12 to record now; get_status screen=true lists the current ones.");
    // The number is printed as parsed, so the sign and the leading zeros are gone from the
    // message.
    EXPECT_EQ(refusal([&] { Match::window("#0042", windows); }),
              "There is no window 42 to record now; get_status screen=true lists the current ones.");
    // The text is quoted trimmed. Terminal has two windows but is named once, while the two
    // spellings of Firefox are different apps and both appear.
    EXPECT_EQ(refusal([&] { Match::window("  Calculator ", windows); }),
              "No window matches \"Calculator\". Windows open now belong to: Firefox Developer Edition, firefox, "
              "Terminal, Files. get_status screen=true lists them with titles.");
    EXPECT_EQ(refusal([&] { Match::window("Calculator", {}); }),
              "No window matches \"Calculator\". Windows open now belong to: none. get_status screen=true lists them "
              "with titles.");
}

TEST(AIScreenSourceMatch, ARefusalNamesAtMostTwelveAppsFrontMostFirst) {
    // With three windows per app, repeats have to be dropped before the limit is applied: counting
    // windows would stop after App4, since twelve windows cover just four apps.
    std::vector<Match::Window> windows;
    for (int app = 1; app <= 20; ++app)
        for (int copy = 0; copy < 3; ++copy)
            windows.push_back(window(static_cast<std::uint32_t>(app * 10 + copy), "App" + std::to_string(app), "w"));
    std::string apps;
    for (int app = 1; app <= 12; ++app) apps += (app > 1 ? ", App" : "App") + std::to_string(app);
    EXPECT_EQ(refusal([&] { Match::window("zzz", windows); }),
              "No window matches \"zzz\". Windows open now belong to: " + apps +
                  ". get_status screen=true lists them with titles.");
}

TEST(AIScreenSourceMatch, RegionsRoundToWholePointsAndNeedSixtyFourEachWay) {
    const auto laptop = display(1, "eDP-1", {0, 0, 1512, 982}, true);
    struct Case {
        ScreenRect fractions;
        Match::Display on;
        std::optional<ScreenRect> region;  // none: refused
        const char* message;
    };
    // The fractions are of the display's size: 0.25 × 1512 = 378, 0.5 × 982 = 491, 0.5 × 1512 =
    // 756. The height 0.0652 × 982 = 64.03 rounds to 64 and passes, 0.0641 × 982 = 62.95 rounds to
    // 63 and is refused, so the minimum is applied after rounding. At the right edge 0.9 × 1512 =
    // 1360.8 becomes 1361, and the width is held to 151 because 1361 + 151 = 1512.
    const std::vector<Case> cases{
        {{0.25, 0.5, 0.5, 0.0652}, laptop, ScreenRect{378, 491, 756, 64}, ""},
        {{0.25, 0.5, 0.5, 0.0641}, laptop, std::nullopt,
         "That area is 756 × 63 points on this display; it must be at least 64 × 64."},
        {{0, 0, 1, 1}, laptop, ScreenRect{0, 0, 1512, 982}, ""},
        // Halves go away from zero: 0.5 × 1001 = 500.5 → 501.
        {{0.5, 0, 0.5, 1}, display(2, "odd", {0, 0, 1001, 300}, true), ScreenRect{501, 0, 500, 300}, ""},
        // Clipped at the display's right edge.
        {{0.9, 0, 0.1005, 1}, laptop, ScreenRect{1361, 0, 151, 982}, ""},
        {{0.99, 0, 0.01, 1}, laptop, std::nullopt,
         "That area is 15 × 982 points on this display; it must be at least 64 × 64."},
    };
    for (const auto& c : cases) {
        if (c.region)
            EXPECT_EQ(Match::region(c.fractions, c.on), *c.region);
        else
            EXPECT_EQ(refusal([&] { Match::region(c.fractions, c.on); }), c.message);
    }
}

TEST(AIScreenSourceMatch, MatchesMicrophonesByDefaultThenNameThenPart) {
    // The last microphone is named just "USB", which is also part of the first one's name, so the
    // exact step has to run over the whole list before the partial one.
    const std::vector<Match::Microphone> microphones{
        {"alsa_input.usb-Blue", "Blue USB Microphone"},
        {"alsa_input.pci-analog", "Built-in Audio Analog Stereo"},
        {"alsa_input.usb-webcam", "USB"},
    };
    struct Case {
        const char* text;
        std::optional<std::string> defaultID;
        const char* id;
    };
    // The word default is trimmed and compared without case. It falls back to the first listed
    // microphone when the system has no default or names one that is not in the list.
    const std::vector<Case> cases{
        {" Default ", "alsa_input.pci-analog", "alsa_input.pci-analog"},
        {"default", "alsa_input.monitor", "alsa_input.usb-Blue"},  // a default that is no listed microphone
        {"default", std::nullopt, "alsa_input.usb-Blue"},
        {"usb", std::nullopt, "alsa_input.usb-webcam"},  // an exact name wins over an earlier partial one
        {"BLUE", std::nullopt, "alsa_input.usb-Blue"},
        {"analog", std::nullopt, "alsa_input.pci-analog"},
    };
    for (const auto& c : cases) EXPECT_EQ(Match::microphone(c.text, microphones, c.defaultID).id, c.id) << c.text;

    // Unlike the window refusal, this one keeps the blanks around the name.
    EXPECT_EQ(refusal([&] { Match::microphone(" Rode NT ", microphones, std::nullopt); }),
              "No microphone matches \" Rode NT \". This computer has: Blue USB Microphone, Built-in Audio Analog "
              "Stereo, USB.");
    // An empty list has its own sentence, even for "default", because there is nothing to fall
    // back to.
    EXPECT_EQ(refusal([&] { Match::microphone("default", {}, std::nullopt); }),
              "This computer has no microphone; record without one.");
    // A long name (the router bounds every argument already) is quoted whole, as received.
    const std::string longName(200, 'x');
    EXPECT_EQ(refusal([&] { Match::microphone(longName, microphones, std::nullopt); }),
              "No microphone matches \"" + longName +
                  "\". This computer has: Blue USB Microphone, Built-in Audio Analog Stereo, USB.");
}

class ResolveSource : public ::testing::Test {
protected:
    void SetUp() override {
        // The main display has id 3 but is display 1 to the caller, and id 7 is display 2.
        // Descriptions use the caller's number, sources and filters the system's id.
        system.displayList = {display(7, "HDMI-1", {1512, 0, 1920, 1080}, false),
                              display(3, "eDP-1", {0, 0, 1512, 982}, true)};
        system.windowList = {window(1234, "Firefox", "Docs"), window(55, "Terminal", "")};
    }
    ResolvedScreenSource resolve(AIScreenRecordingRequest::Source source) {
        return AIScreenRecordingTool::resolveSource(source, system);
    }
    FixedScreenSystem system;
};

TEST_F(ResolveSource, DescribesEachKindAndBuildsItsFilter) {
    using R = AIScreenRecordingRequest;
    // The area is unknown until the user drags it, so neither a source nor a filter can be given
    // yet, and the window list need not be read.
    const auto drag = resolve(R::Drag{RegionAspectRatio::square});
    EXPECT_EQ(drag, (ResolvedScreenSource{std::nullopt, std::nullopt, "an area the user drags"}));
    EXPECT_EQ(system.windowReads, 0);

    // Half of 1920×1080 is 960×540. The rectangle starts at 0,0 although the display lies at x
    // 1512, so regions are relative to their display, not to the desktop.
    const auto region = resolve(R::Region{2, {0, 0, 0.5, 0.5}});
    EXPECT_EQ(region.source, ScreenRecordingSource::region(7, {0, 0, 960, 540}));
    EXPECT_EQ(region.filter, std::nullopt);
    EXPECT_EQ(region.description, "an area of display 2, 960×540 points");
    EXPECT_EQ(resolve(R::Region{std::nullopt, {0, 0, 1, 1}}).description, "an area of display 1, 1512×982 points");

    const auto whole = resolve(R::Display{});
    EXPECT_EQ(whole.source, ScreenRecordingSource::display(3));
    ASSERT_TRUE(whole.filter);
    EXPECT_EQ(whole.filter->kind, platform::capture::CaptureContentFilter::Kind::display);
    EXPECT_EQ(whole.filter->displayID, 3u);
    EXPECT_TRUE(whole.filter->excludedWindowIDs.empty());
    EXPECT_EQ(whole.description, "display 1 (eDP-1)");
    EXPECT_EQ(resolve(R::Display{2}).description, "display 2 (HDMI-1)");

    const auto firefox = resolve(R::Window{"firefox"});
    EXPECT_EQ(firefox.source, ScreenRecordingSource::window(1234));
    ASSERT_TRUE(firefox.filter);
    EXPECT_EQ(firefox.filter->kind, platform::capture::CaptureContentFilter::Kind::window);
    EXPECT_EQ(firefox.filter->windowID, 1234u);
    EXPECT_EQ(firefox.description, "window 1234: Firefox — Docs");
    // An empty title leaves out the dash as well as the title.
    EXPECT_EQ(resolve(R::Window{"55"}).description, "window 55: Terminal");
}

TEST_F(ResolveSource, RefusesWhatVanishedBeforeTheCaptureSawIt) {
    using R = AIScreenRecordingRequest;
    // The display and window lists still hold both, so matching succeeds and the lookup in the
    // capture content fails. That gives a different refusal from the one for a number or name that
    // was not found.
    system.content = platform::capture::CaptureContent{};
    EXPECT_EQ(refusal([&] { resolve(R::Display{2}); }), "Display 2 is gone; get_status screen=true lists the current ones.");
    EXPECT_EQ(refusal([&] { resolve(R::Window{"Firefox"}); }), "The Firefox window closed before recording could start.");
    // The system's own reason is quoted in parentheses, so the caller learns more than that
    // reading failed.
    system.contentFailure = "Cannot open display :99";
    EXPECT_EQ(refusal([&] { resolve(R::Display{}); }),
              "Orvik could not read the screen just now (Cannot open display :99). If the desktop is showing a "
              "screen-sharing question, ask the user to allow Orvik, then call record_screen again.");
    // A region needs no capture content.
    EXPECT_EQ(resolve(R::Region{1, {0, 0, 1, 1}}).description, "an area of display 1, 1512×982 points");
    // A region skips the capture content but still checks the display number against the list.
    EXPECT_EQ(refusal([&] { resolve(R::Region{3, {0, 0, 1, 1}}); }),
              "There is no display 3; this computer has 2 (get_status screen=true lists them).");
}

}  // namespace
}  // namespace tavlen
