/*
 * Pins how the JSON arguments of a recording call become a request, or the exact message that
 * refuses them. Each text is decoded, wrapped as tool arguments and passed to the request's read
 * function. The action is read first: stop needs nothing more, resolve needs only its decision,
 * and start goes on to the source and then to the options. That order decides which message wins
 * when several arguments are wrong, so the tests compare whole messages as well as the parsed
 * fields.
 */
#include "Tavlen/ai/recording/AIScreenRecordingRequest.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/tests/ai/AIToolRefusal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavlen {
namespace {

using mcpkit::JSONValue;
using Request = AIScreenRecordingRequest;
using testing::refusal;

// Goes through the JSON decoder rather than building values by hand, so the cases can tell a
// number, a numeric string, null and an absent key apart.
Request read(std::string_view json) { return Request::read(AIToolArguments{JSONValue::decode(json)}); }

// The parsed request is dropped; only the message of the refusal matters here.
std::string refusalOf(std::string_view json) {
    return refusal([&] { read(json); });
}

struct RefusalCase {
    const char* arguments;
    const char* message;
};

// Every refusal, each with the first argument that goes wrong in the reading order.
TEST(AIScreenRecordingRequest, RefusesWithTheFirstProblemInReadingOrder) {
    // A case holding two faults fixes their order: display -2 together with a window reports the
    // display's range, not the misplaced window. An argument of another source is refused for
    // being present, so even a blank window fails under the default display source. For a region
    // the sum is checked with a small allowance: 0.5 + 0.502 = 1.002 lies beyond it and is
    // refused. Messages are compared in full, so a reworded one must be changed here too.
    const std::vector<RefusalCase> cases{
        {R"({})", "action is required: start, stop or resolve."},
        {R"({"action": null})", "action is required: start, stop or resolve."},
        {R"({"action": "pause"})", "action must be one of: start, stop, resolve."},
        {R"({"action": 3})", "action must be one of: start, stop, resolve."},
        {R"({"action": "resolve"})", "resolve needs decision: add (to the timeline), keep (the file only) or discard."},
        {R"({"action": "resolve", "decision": "later"})", "decision must be one of: add, keep, discard."},
        {R"({"action": "start", "source": "screen"})", "source must be one of: display, window, region, drag."},
        {R"({"action": "start", "display": 0})", "display counts from 1 (get_status screen=true lists them)."},
        {R"({"action": "start", "display": -2, "window": "x"})",
         "display counts from 1 (get_status screen=true lists them)."},
        {R"({"action": "start", "display": 1.5})", "display must be a whole number."},
        {R"({"action": "start", "window": {"a": 1}})", "window must be a string."},
        {R"({"action": "start", "window": "Firefox"})", "window goes with source=window."},
        {R"({"action": "start", "window": "   "})", "window goes with source=window."},
        {R"({"action": "start", "rect": {"x": 0, "y": 0, "width": 1, "height": 1}})", "rect goes with source=region."},
        {R"({"action": "start", "source": "window", "window": "x", "ratio": "1:1"})",
         "ratio goes with source=drag (the user drags the area)."},
        {R"({"action": "start", "ratio": "16:9"})", "ratio goes with source=drag (the user drags the area)."},
        {R"({"action": "start", "source": "drag", "ratio": "2:1"})",
         "ratio must be one of: free, 16:9, 9:16, 4:3, 3:4, 1:1."},
        {R"({"action": "start", "source": "window", "window": "Terminal", "display": 2})",
         "display goes with source=display or source=region."},
        {R"({"action": "start", "source": "drag", "display": 1})",
         "display goes with source=display or source=region."},
        {R"({"action": "start", "source": "window"})",
         "source=window needs window: an app name, title words, or a window number from get_status screen=true."},
        {"{\"action\": \"start\", \"source\": \"window\", \"window\": \" \\n\\t \"}",
         "source=window needs window: an app name, title words, or a window number from get_status screen=true."},
        {R"({"action": "start", "source": "region"})",
         "source=region needs rect: x, y, width, height as fractions of the display. To let the user drag the area, "
         "use source=drag."},
        {R"({"action": "start", "source": "region", "rect": [0, 0, 1, 1]})",
         "rect must be an object: {x, y, width, height}."},
        {R"({"action": "start", "source": "region", "rect": "0,0,1,1"})",
         "rect must be an object: {x, y, width, height}."},
        {R"({"action": "start", "source": "region", "rect": {"y": 0, "width": 1, "height": 1}})", "x is required."},
        {R"({"action": "start", "source": "region", "rect": {"x": 0, "y": 0, "width": 1}})", "height is required."},
        {R"({"action": "start", "source": "region", "rect": {"x": 0, "y": "top", "width": 1, "height": 1}})",
         "y must be a number."},
        {R"({"action": "start", "source": "region", "rect": {"x": 0.5, "y": 0, "width": 0.6, "height": 1}})",
         "rect is fractions of the display: x and y from 0, width and height above 0, x + width and y + height at "
         "most 1."},
        {R"({"action": "start", "source": "region", "rect": {"x": -0.1, "y": 0, "width": 0.5, "height": 1}})",
         "rect is fractions of the display: x and y from 0, width and height above 0, x + width and y + height at "
         "most 1."},
        {R"({"action": "start", "source": "region", "rect": {"x": 0, "y": 0, "width": 0, "height": 1}})",
         "rect is fractions of the display: x and y from 0, width and height above 0, x + width and y + height at "
         "most 1."},
        {R"({"action": "start", "source": "region", "rect": {"x": 0, "y": 0.5, "width": 1, "height": 0.502}})",
         "rect is fractions of the display: x and y from 0, width and height above 0, x + width and y + height at "
         "most 1."},
        {R"({"action": "start", "computer_audio": "loud"})", "computer_audio must be true or false."},
        {R"({"action": "start", "microphone": ["usb"]})", "microphone must be a string."},
        {R"({"action": "start", "pointer": "big"})", "pointer must be one of: shown, hidden, clicks."},
        {R"({"action": "start", "countdown": -1})", "countdown is 0 to 10 seconds."},
        {R"({"action": "start", "countdown": 11})", "countdown is 0 to 10 seconds."},
        {R"({"action": "start", "countdown": 2.5})", "countdown must be a whole number."},
        {R"({"action": "start", "duration": 0.5})", "duration is 1 to 14400 seconds."},
        {R"({"action": "start", "duration": 14401})", "duration is 1 to 14400 seconds."},
        {R"({"action": "start", "duration": "long"})", "duration must be a number."},
        {R"({"action": "start", "title": {}})", "title must be a string."},
        {R"({"action": "start", "add_to_timeline": "maybe"})", "add_to_timeline must be true or false."},
        // The source comes before the options: a bad countdown waits behind a bad source.
        {R"({"action": "start", "countdown": 20, "source": "window"})",
         "source=window needs window: an app name, title words, or a window number from get_status screen=true."},
    };
    // The arguments are printed on failure, since the table has many rows with the same message.
    for (const auto& c : cases) EXPECT_EQ(refusalOf(c.arguments), c.message) << c.arguments;
}

TEST(AIScreenRecordingRequest, AStartWithNothingElseTakesEveryDefault) {
    const Request request = read(R"({"action": "start"})");
    EXPECT_EQ(request.action, Request::Action::start);
    // The default source is a display without a number, which differs from asking for display 1.
    EXPECT_EQ(request.source, Request::Source(Request::Display{}));
    EXPECT_TRUE(request.computerAudio);
    EXPECT_EQ(request.microphone, std::nullopt);
    // The first flag shows the pointer, the second its clicks; the default equals "shown".
    EXPECT_EQ(request.cursor, (CursorConfiguration{true, false}));
    EXPECT_EQ(request.countdown, 3);
    // An absent duration stays empty rather than becoming one of the limits, 1 or 14400.
    EXPECT_EQ(request.duration, std::nullopt);
    EXPECT_EQ(request.title, std::nullopt);
    EXPECT_TRUE(request.addsToTimeline);
    EXPECT_EQ(request.decision, std::nullopt);
}

// Stop and resolve read nothing they do not need, however malformed the rest is.
TEST(AIScreenRecordingRequest, StopAndResolveIgnoreEverythingElse) {
    // The expected value is a fresh request with only the action set, compared as a whole. If the
    // countdown of 20 or the decision "?" were read, the call would be refused or the two would
    // differ.
    Request stop;
    stop.action = Request::Action::stop;
    EXPECT_EQ(read(R"({"action": "STOP", "rect": {"x": 2}, "countdown": 20, "window": [1], "decision": "?"})"), stop);

    Request resolve;
    resolve.action = Request::Action::resolve;
    resolve.decision = Request::Decision::discard;
    // The source "moon" would be refused for a start; here it is not looked at. The capitals show
    // that action and decision are matched without regard to case.
    EXPECT_EQ(read(R"({"action": "Resolve", "decision": "DISCARD", "countdown": 20, "source": "moon"})"), resolve);
    resolve.decision = Request::Decision::keep;
    EXPECT_EQ(read(R"({"action": "resolve", "decision": "keep"})"), resolve);
    resolve.decision = Request::Decision::add;
    EXPECT_EQ(read(R"({"action": "resolve", "decision": "add"})"), resolve);
}

TEST(AIScreenRecordingRequest, ReadsEverySourceKind) {
    struct Case {
        const char* arguments;
        Request::Source source;
    };
    // Values are read leniently: a display given as "3" counts as 3, a window number 1234 becomes
    // the text "1234", and spaces or line breaks around a window name are cut. In the regions 0.5
    // + 0.5005 and 0.25 + 0.7505 both make 1.0005, within the allowance, so the size is cut back
    // to 0.5 and 0.75 while the origin stays. A null counts as absent, which is why a drag may
    // carry a null display and window without being refused.
    const std::vector<Case> cases{
        {R"({"action": "start", "display": 2})", Request::Display{2}},
        {R"({"action": "start", "source": "DISPLAY", "display": "3"})", Request::Display{3}},
        {R"({"action": "start", "source": "window", "window": "  Firefox \n"})", Request::Window{"Firefox"}},
        {R"({"action": "start", "source": "window", "window": 1234})", Request::Window{"1234"}},
        {R"({"action": "start", "source": "region", "display": 2, "rect": {"x": 0, "y": 0, "width": 0.5, "height": 0.5}})",
         Request::Region{2, {0, 0, 0.5, 0.5}}},
        // Past the edge by less than the rounding allowance: kept at the edge.
        {R"({"action": "start", "source": "region", "rect": {"x": 0.5, "y": 0, "width": 0.5005, "height": 1}})",
         Request::Region{std::nullopt, {0.5, 0, 0.5, 1}}},
        {R"({"action": "start", "source": "region", "rect": {"x": "0.25", "y": 0.25, "width": 0.5, "height": 0.7505}})",
         Request::Region{std::nullopt, {0.25, 0.25, 0.5, 0.75}}},
        {R"({"action": "start", "source": "drag"})", Request::Drag{RegionAspectRatio::free}},
        {R"({"action": "start", "source": "drag", "ratio": "free"})", Request::Drag{RegionAspectRatio::free}},
        {R"({"action": "start", "source": "drag", "ratio": "16:9"})", Request::Drag{RegionAspectRatio::wide16x9}},
        {R"({"action": "start", "source": "drag", "ratio": "9:16"})", Request::Drag{RegionAspectRatio::tall9x16}},
        {R"({"action": "start", "source": "drag", "ratio": "4:3"})", Request::Drag{RegionAspectRatio::standard4x3}},
        {R"({"action": "start", "source": "drag", "ratio": "3:4"})", Request::Drag{RegionAspectRatio::tall3x4}},
        {R"({"action": "start", "source": "drag", "ratio": "1:1"})", Request::Drag{RegionAspectRatio::square}},
        {R"({"action": "start", "source": "drag", "ratio": null, "display": null, "window": null})",
         Request::Drag{RegionAspectRatio::free}},
    };
    // Comparing the whole source checks the kind as well as its values, so a window can't pass for
    // a display.
    for (const auto& c : cases) EXPECT_EQ(read(c.arguments).source, c.source) << c.arguments;
}

TEST(AIScreenRecordingRequest, MicrophoneWordsAndNames) {
    struct Case {
        const char* value;
        std::optional<std::string> microphone;
    };
    // Yes and no words are recognised after trimming and in any case: "On", "YES" and " Default "
    // all give "default", while "Off", "NONE" and a blank text give no microphone. Anything else
    // is kept as a name to match later, trimmed but otherwise unchanged, so the number 7 becomes
    // "7".
    const std::vector<Case> cases{
        {"true", "default"},       {"false", std::nullopt},   {"null", std::nullopt},     {R"("Off")", std::nullopt},
        {R"("NONE")", std::nullopt}, {R"("no")", std::nullopt}, {R"("false")", std::nullopt}, {R"("  ")", std::nullopt},
        {R"("On")", "default"},    {R"("YES")", "default"},   {R"("true")", "default"},   {R"(" Default ")", "default"},
        {R"("  USB Mic \n")", "USB Mic"}, {"7", "7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(std::string(R"({"action": "start", "microphone": )") + c.value + "}").microphone, c.microphone)
            << c.value;
}

TEST(AIScreenRecordingRequest, PointerCountdownDurationTitleAndLanding) {
    // Hidden clears both flags, and clicks sets both, because clicks are shown along with the
    // pointer.
    EXPECT_EQ(read(R"({"action": "start", "pointer": "HIDDEN"})").cursor, (CursorConfiguration{false, false}));
    EXPECT_EQ(read(R"({"action": "start", "pointer": "clicks"})").cursor, (CursorConfiguration{true, true}));
    EXPECT_EQ(read(R"({"action": "start", "pointer": "shown"})").cursor, (CursorConfiguration{true, false}));
    // Both ends of the range are allowed, and 0 must stay 0 rather than fall back to the default
    // of 3.
    EXPECT_EQ(read(R"({"action": "start", "countdown": 0})").countdown, 0);
    EXPECT_EQ(read(R"({"action": "start", "countdown": 10})").countdown, 10);
    // The limits themselves pass; 0.5 and 14401 are refused in the table above. Unlike the
    // countdown, a duration may have a fraction and may come as a numeric string.
    EXPECT_EQ(read(R"({"action": "start", "duration": 1})").duration, 1.0);
    EXPECT_EQ(read(R"({"action": "start", "duration": 14400})").duration, 14400.0);
    EXPECT_EQ(read(R"({"action": "start", "duration": "90.5"})").duration, 90.5);
    // The title is cleaned before it is kept: a .mov ending goes in any case, slashes and colons
    // become hyphens, and leading dots and outer spaces are dropped.
    EXPECT_EQ(read(R"({"action": "start", "title": "Demo take.MOV"})").title, "Demo take");
    EXPECT_EQ(read(R"({"action": "start", "title": " a/b:c "})").title, "a-b-c");
    EXPECT_EQ(read(R"({"action": "start", "title": "..hidden"})").title, "hidden");
    EXPECT_EQ(read(R"({"action": "start", "title": "   "})").title, std::nullopt);
    // Nothing is left once the ending is gone, so this counts as no title, just like blanks,
    // instead of an empty one.
    EXPECT_EQ(read(R"({"action": "start", "title": ".mov"})").title, std::nullopt);
    EXPECT_EQ(read(R"({"action": "start", "title": 2026})").title, "2026");
    EXPECT_FALSE(read(R"({"action": "start", "add_to_timeline": false})").addsToTimeline);
    // The number 0 is taken as false, while a word such as "loud" is refused.
    EXPECT_FALSE(read(R"({"action": "start", "computer_audio": 0})").computerAudio);
}

// Outside texts are bounded before they are read: a window or a microphone up to the bound of a
// word matched against what is there, so that a long one reaches the match and its own refusal.
TEST(AIScreenRecordingRequest, OverlongTextsAreRefused) {
    // 50000 bytes is past the 40000 limit that the message states.
    const std::string longText(50'000, 'a');
    // The message names the key it was given, so the same check runs for both with only the name
    // changing.
    for (const char* key : {"title", "microphone"}) {
        const std::string message =
            refusalOf(std::string(R"({"action": "start", ")") + key + R"(": ")" + longText + R"("})");
        EXPECT_EQ(message, std::string(key) + " is too long (50000 bytes; at most 40000). Nothing was done.");
    }
    EXPECT_EQ(refusalOf(R"({"action": "start", "source": "window", "window": ")" + longText + R"("})"),
              "window is too long (50000 bytes; at most 40000). Nothing was done.");
    // 5000 bytes is under the limit, so the text has to come through whole, neither refused nor
    // shortened.
    const std::string matched(5000, 'a');
    // std::get throws if the source is not a window, so a wrong kind fails the test instead of
    // reading the wrong member.
    EXPECT_EQ(std::get<Request::Window>(
                  read(std::string(R"({"action": "start", "source": "window", "window": ")") + matched + R"("})").source)
                  .text,
              matched);
    // The microphone has the same room: a long name that is no yes or no word is kept unchanged.
    EXPECT_EQ(read(std::string(R"({"action": "start", "microphone": ")") + matched + R"("})").microphone, matched);
}

}  // namespace
}  // namespace tavlen
