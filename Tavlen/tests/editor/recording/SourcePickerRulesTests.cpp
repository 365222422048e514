// The picker's rules that need no window: which cached source a picked size stands for, which
// windows are offered, how the rows read and how the excluded window numbers travel.
#include "Tavlen/editor/recording/RecordableWindows.h"
#include "Tavlen/editor/recording/ScreenRecordingPickerError.h"
#include "Tavlen/editor/recording/ScreenRecordingSourcePicker.h"
#include "Tavlen/editor/recording/SourcePickerEntries.h"
#include "Tavlen/editor/recording/SourceSizeMatching.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

namespace tavlen {
namespace {

using platform::capture::CaptureDisplay;
using platform::capture::CaptureWindow;
using platform::capture::CaptureWindowType;

// The pixel size equals the size in points, so these displays have a scale of one. The name
// "out-N" is what a row falls back to when no screen name is known, and x sets displays side by
// side.
CaptureDisplay display(std::uint32_t id, double width, double height, double x = 0) {
    CaptureDisplay d;
    d.displayID = id;
    d.name = "out-" + std::to_string(id);
    d.bounds = {x, 0, width, height};
    d.pixelWidth = int(width);
    d.pixelHeight = int(height);
    return d;
}

// Apart from its size, the window passes the picker's rules as it stands: it is on screen, has no
// special type and belongs to process 4242, which differs from the own process numbers the tests
// pass (777, 1 and 0).
CaptureWindow window(std::uint32_t id, double width, double height) {
    CaptureWindow w;
    w.windowID = id;
    w.title = "window " + std::to_string(id);
    w.applicationName = "App";
    w.processID = 4242;
    w.frame = {10, 20, width, height};
    w.isOnScreen = true;
    return w;
}

// Flattens an outcome to one string so that tables can hold sources and errors in the same column.
// The error is looked for first because std::get for a source throws when the variant holds an
// error.
std::string describe(const SourceSizeMatching::Outcome& outcome) {
    if (const auto* error = std::get_if<ScreenRecordingError>(&outcome)) return std::string(caseName(error->kind()));
    const ScreenRecordingSource& source = std::get<ScreenRecordingSource>(outcome);
    if (const auto* d = source.asDisplay()) return "display " + std::to_string(d->displayID);
    if (const auto* w = source.asWindow()) return "window " + std::to_string(w->windowID);
    return "region";
}

// Both sides must differ by less than 1.0 from the display's size. 1280.9 by 799.1 is 0.9 off on
// each side of display 12 and matches, while 1601 by 1000 is exactly 1.0 off display 11 and does
// not.
TEST(SourceSizeMatching, KeepsTheDisplaysWithinOnePointStrictly) {
    const std::vector<CaptureDisplay> displays = {display(11, 1600, 1000), display(12, 1280, 800, 1600)};
    struct Case {
        ScreenSize size;
        std::string expected;
    } const cases[] = {
        {{1600, 1000}, "display 11"},
        {{1599.5, 1000.5}, "display 11"},
        {{1601, 1000}, "sourceUnavailable"},   // exactly 1.0 wider: the bound is strict
        {{1600, 999}, "sourceUnavailable"},
        {{1280.9, 799.1}, "display 12"},
        {{1920, 1080}, "sourceUnavailable"},
        {{std::nan(""), 1000}, "sourceUnavailable"},
        {{std::numeric_limits<double>::infinity(), 1000}, "sourceUnavailable"},
    };
    // A size that is not a number matches nothing, because a comparison with NaN is false. An
    // infinite width is infinitely far from each display, so it also ends as unavailable instead
    // of picking a source.
    for (const Case& c : cases)
        EXPECT_EQ(describe(SourceSizeMatching::displaySource(displays, c.size)), c.expected)
            << c.size.width << "x" << c.size.height;
}

// Windows get twice the tolerance of displays, again with a strict bound. 641.5 by 482 fails
// although its width is just 1.5 off, since its height is a full 2.0 off: one close side does not
// make up for the other.
TEST(SourceSizeMatching, KeepsTheWindowsWithinTwoPointsStrictly) {
    const std::vector<CaptureWindow> windows = {window(21, 640, 480), window(22, 300, 200)};
    struct Case {
        ScreenSize size;
        std::string expected;
    } const cases[] = {
        {{641.5, 481.5}, "window 21"},         // 1.5 points off both ways matches
        {{638.5, 478.5}, "window 21"},
        {{642, 482}, "sourceUnavailable"},     // 2.0 does not
        {{641.5, 482}, "sourceUnavailable"},   // both sides must be close
        {{300, 200}, "window 22"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(SourceSizeMatching::windowSource(windows, c.size)), c.expected)
            << c.size.width << "x" << c.size.height;
}

// A size stands for a source when exactly one candidate fits. Two or more give an error instead of
// a guess, so a recording cannot start on the wrong one of two equal displays.
TEST(SourceSizeMatching, SeveralOfTheSameSizeAreAmbiguousAndNoneIsUnavailable) {
    EXPECT_EQ(describe(SourceSizeMatching::displaySource({display(1, 1920, 1080), display(2, 1920, 1080, 1920)},
                                                         {1920, 1080})),
              "ambiguousSource");
    // The picked size lies 0.5 from both windows on both sides, so neither is nearer and closeness
    // could not settle it.
    EXPECT_EQ(describe(SourceSizeMatching::windowSource({window(5, 400, 300), window(6, 401, 299)}, {400.5, 299.5})),
              "ambiguousSource");
    EXPECT_EQ(describe(SourceSizeMatching::displaySource({}, {1920, 1080})), "sourceUnavailable");
    EXPECT_EQ(describe(SourceSizeMatching::windowSource({}, {400, 300})), "sourceUnavailable");
    // The kept ones come in their list order.
    const std::vector<SourceSizeMatching::Candidate> candidates = {{9, {10, 10}}, {3, {10.5, 10}}, {7, {50, 50}}, {1, {9.5, 9.5}}};
    // Candidate 7 is 40 points off and drops out. The others keep the order 9, 3, 1 of the input,
    // not that of their numbers.
    EXPECT_EQ(SourceSizeMatching::matches(candidates, {10, 10}, 1.0), (std::vector<std::uint32_t>{9, 3, 1}));
}

// Window numbers are unsigned 32-bit values. 0x80000001 is 2147483649, but would turn into
// -2147483647 on a way through a signed 32-bit integer, and the recording would then ask for a
// window that does not exist.
TEST(SourceSizeMatching, WindowNumbersAboveTwoToThe31KeepTheirValue) {
    const std::uint32_t high = 0x80000001u;
    const auto outcome = SourceSizeMatching::windowSource({window(high, 500, 400)}, {500, 400});
    // Asserted rather than expected, because the std::get below throws if the outcome is an error.
    ASSERT_TRUE(std::holds_alternative<ScreenRecordingSource>(outcome));
    EXPECT_EQ(std::get<ScreenRecordingSource>(outcome).asWindow()->windowID, 2147483649u);
    // The largest number has all its bits set and would read as -1 if it were taken as signed.
    const auto top = SourceSizeMatching::windowSource({window(0xFFFFFFFFu, 500, 400)}, {500, 400});
    EXPECT_EQ(std::get<ScreenRecordingSource>(top).asWindow()->windowID, 4294967295u);
}

// The numbers travel as signed 64-bit values, so they have to be widened straight from unsigned.
// 0xFFFFFFF0 must arrive as 4294967280; by way of a signed 32-bit integer it would become -16 and
// the window would no longer be excluded. The order of the list is kept.
TEST(SourcePickerConfiguration, WidensTheExcludedWindowNumbersWithoutSignExtension) {
    const auto c = ScreenRecordingSourcePicker::configuration(ScreenRecordingSourcePicker::Mode::window,
                                                              {0xFFFFFFF0u, 7u, 0x80000000u});
    EXPECT_EQ(c.mode, ScreenRecordingSourcePicker::Mode::window);
    EXPECT_EQ(c.excludedWindowIDs, (std::vector<std::int64_t>{4294967280LL, 7, 2147483648LL}));
    EXPECT_FALSE(c.allowsChangingSelectedContent);
}

// Each row starts from the same admitted 400 by 300 window and changes one property, so a failing
// row points at a single rule. Types are admitted by name: an unset or normal type passes, while
// dialogs and unknown types do not.
TEST(RecordableWindows, OffersOnlyOrdinaryVisibleWindowsOfOthersBigEnough) {
    constexpr std::int32_t self = 777;
    struct Case {
        const char* what;
        CaptureWindow window;
        bool offered;
    };
    // Builds the base window, lets the row change it and returns it by value, so no change leaks
    // into the next row.
    const auto with = [](auto change) {
        CaptureWindow w = window(100, 400, 300);
        change(w);
        return w;
    };
    // The limit of 80 points includes 80 itself and holds for each side alone: 79.5 wide fails
    // even at 300 high. A NaN width is refused, as it is not at least 80. The layer, above or
    // below, plays no part.
    const Case cases[] = {
        {"an ordinary window", window(100, 400, 300), true},
        {"a typed normal window", with([](CaptureWindow& w) { w.type = CaptureWindowType::normal; }), true},
        {"exactly 80 by 80", with([](CaptureWindow& w) { w.frame.width = w.frame.height = 80; }), true},
        {"79.5 wide", with([](CaptureWindow& w) { w.frame.width = 79.5; }), false},
        {"50 by 50", with([](CaptureWindow& w) { w.frame.width = w.frame.height = 50; }), false},
        {"79 high", with([](CaptureWindow& w) { w.frame.height = 79; }), false},
        {"a size that is not a number", with([](CaptureWindow& w) { w.frame.width = std::nan(""); }), false},
        {"a dock", with([](CaptureWindow& w) { w.type = CaptureWindowType::dock; }), false},
        {"the desktop", with([](CaptureWindow& w) { w.type = CaptureWindowType::desktop; }), false},
        {"a dialog", with([](CaptureWindow& w) { w.type = CaptureWindowType::dialog; }), false},
        {"an unknown type", with([](CaptureWindow& w) { w.type = CaptureWindowType::other; }), false},
        {"kept above", with([](CaptureWindow& w) { w.layer = 1; }), true},
        {"kept below", with([](CaptureWindow& w) { w.layer = -1; }), true},
        {"override-redirect", with([](CaptureWindow& w) { w.isOverrideRedirect = true; }), false},
        {"off screen", with([](CaptureWindow& w) { w.isOnScreen = false; }), false},
        {"ours", with([](CaptureWindow& w) { w.processID = self; }), false},
        {"without a process id", with([](CaptureWindow& w) { w.processID = 0; }), true},
        {"excluded", with([](CaptureWindow& w) { w.windowID = 0x80000005u; }), false},
    };
    // Every row is checked against the same excluded numbers. The base window has number 100, so
    // only the last row, with 0x80000005, meets the list; that number also has its top bit set,
    // which a signed comparison could get wrong.
    for (const Case& c : cases)
        EXPECT_EQ(RecordableWindows::admits(c.window, {3u, 0x80000005u}, self), c.offered) << c.what;
    // No process of ours known: a window without a process id is still offered.
    EXPECT_TRUE(RecordableWindows::admits(with([](CaptureWindow& w) { w.processID = 0; }), {}, 0));
}

// The input runs from the bottom of the stack to the top, the rows from the top down. Window 2 is
// 50 by 50 and falls to the size rule, which leaves 3 and then 1.
TEST(SourcePickerEntries, WindowsComeFrontmostFirstAndFiltered) {
    std::vector<CaptureWindow> stack = {window(1, 400, 300), window(2, 50, 50), window(3, 500, 400)};
    stack[0].title = "";
    stack[0].applicationName = "XTerm";
    // The last argument is our own process number. The windows belong to 4242, so none is dropped
    // as ours.
    const std::vector<SourcePickerEntry> rows = SourcePickerEntries::windows(stack, {}, 1);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, 3u);
    EXPECT_EQ(rows[0].title, "window 3");
    EXPECT_EQ(rows[0].detail, "App");
    EXPECT_EQ(rows[1].id, 1u);
    EXPECT_EQ(rows[1].title, "XTerm") << "an untitled window is called after its application";
    EXPECT_EQ(rows[1].frame, stack[0].frame);
}

TEST(SourcePickerEntries, DisplaysCarryTheScreensNameAndTheirSize) {
    const std::vector<CaptureDisplay> displays = {display(5, 1600, 1000), display(6, 1280, 800, 1600)};
    // Stands in for the lookup of screen names: it knows display 5 and has no answer for display
    // 6, so both ways to a title are covered.
    const auto rows = SourcePickerEntries::displays(displays, [](const CaptureDisplay& d) -> std::optional<std::string> {
        if (d.displayID == 5) return std::string("HDMI-1");
        return std::nullopt;
    });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].title, "HDMI-1");
    EXPECT_EQ(rows[0].detail, "1600 \u00D7 1000");
    EXPECT_EQ(rows[1].title, "out-6") << "a display Qt does not know keeps its own name";
    EXPECT_EQ(rows[1].detail, "1280 \u00D7 800");
    // Each side is judged by itself. NaN has no digits to show, and 1e12 is past the 2147483647 a
    // 32-bit integer can hold, so converting either one to int would be undefined; a question mark
    // is shown instead.
    EXPECT_EQ(SourcePickerEntries::sizeText(std::nan(""), 1e12), "? \u00D7 ?");
}

// A failure hands its message on unchanged, quotes included, while a cancellation has a fixed
// sentence. Callers can tell the two apart by kind without reading the text.
TEST(ScreenRecordingPickerError, TellsWhatHappened) {
    EXPECT_EQ(ScreenRecordingPickerError::cancelled().description(), "Source selection was cancelled.");
    EXPECT_TRUE(ScreenRecordingPickerError::cancelled().isCancelled());
    const auto failed = ScreenRecordingPickerError::failed("No X display: could not connect to \":9\".");
    EXPECT_EQ(failed.description(), "No X display: could not connect to \":9\".");
    EXPECT_EQ(failed.kind(), ScreenRecordingPickerError::Kind::failed);
    EXPECT_NE(failed, ScreenRecordingPickerError::cancelled());
}

}  // namespace
}  // namespace tavlen
