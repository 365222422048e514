// The overlay and frame tools through the bridge socket of a bridge wired as the application
// wires it: one undo step per call, all-or-nothing batches, look layers, the canvas words and
// the frame rate held while the screen recorder works.
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/ScreenRecordingCoordinator.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tests/ai/AIBridgeHomeTest.h"
#include "Tavlen/tests/ai/AIRouterToolTest.h"
#include "Tavlen/ai/bridge/AISession.h"
#include "Tavlen/ai/overlays/AIOverlayTools.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

namespace fs = std::filesystem;

namespace tavlen {
namespace {

using mcpkit::JSONValue;

// Runs each tool call through a started bridge with a real project, a recorder whose busy state
// the tests can switch, and a shown main window. The tests then compare the answer with the
// project's state, selection, clock and undo history.
class AIOverlayToolsTest : public testing::AIBridgeHomeTest {
protected:
    void SetUp() override {
        makeHome("orvik-ov");
        startBridge(&recorder);
        // The callback asks the recorder each time it is called, so a test can switch the busy
        // state later and the project sees it without being wired again.
        registry.primary().setRecorderBusy([this] { return recorder.isBusy(); });
        // The editing tools work on the project the main window shows.
        window = std::make_unique<QWidget>();
        window->setObjectName("main");
        window->show();
    }
    // Makes a call that is expected to succeed and returns its decoded JSON. A refusal or plain
    // text marks the test as failed but still yields an empty object, so the decoder is not handed
    // text that does not start as an object.
    JSONValue answer(const std::string& tool, JSONValue arguments) {
        const JSONValue result = call(tool, std::move(arguments));
        const std::string text = testing::resultText(result);
        EXPECT_FALSE(testing::isError(result)) << text;
        EXPECT_TRUE(text.starts_with("{")) << text;
        return text.starts_with("{") ? JSONValue::decode(text) : JSONValue::object({});
    }
    VideoEditProject& project() { return registry.primary(); }
    // A missing member and one that is not a string both read as empty, so a comparison fails with
    // a readable value instead of dereferencing null.
    static std::string text(const JSONValue& value, std::string_view key) {
        const std::string* found = value.stringMember(key);
        return found ? *found : std::string();
    }
    // The fallback of -999 lies outside the values these tests expect, so a missing number cannot
    // pass for a real 0.
    static double number(const JSONValue& value, std::string_view key) {
        const JSONValue* found = value[key];
        return found && found->doubleValue() ? *found->doubleValue() : -999;
    }

    ScreenRecordingCoordinator recorder;
    std::unique_ptr<QWidget> window;
};

// Follows one added text through its effects: clamped values, selection, playhead, a single undo
// step and an exact undo.
TEST_F(AIOverlayToolsTest, ATextLandsAsOneStepAndIsShownHalfASecondIn) {
    project().clock().seek(4);
    EXPECT_EQ(refusal("set_text", JSONValue::object({{"font_size", 40}})), "text (or number) is required when adding a text.");
    // The snapshot and the undo depth are taken after the refused call, so the comparisons below
    // measure the successful one alone.
    const TimelineState before = project().state();
    const std::size_t depth = project().history().undoDepth();
    // The size of 5 is raised to 12, and that correction is the single entry expected under
    // adjustments. No start is given, so the text begins at the playhead, 4.
    const JSONValue added = answer("set_text", JSONValue::object({{"text", "Hello"}, {"font_size", 5}}));
    ASSERT_EQ(project().state().textOverlays.size(), 1u);
    const TextOverlay& t = project().state().textOverlays[0];
    EXPECT_DOUBLE_EQ(t.timelineStart, 4);
    EXPECT_DOUBLE_EQ(t.style.fontSize, 12);
    EXPECT_EQ(project().selection().textIDs, std::set<platform::Uuid>{t.id});
    // The playhead moves from 4 to 4.5, half a second into the new text, which lasts longer than a
    // second.
    EXPECT_NEAR(project().clock().time(), 4.5, 1e-9);
    EXPECT_EQ(added["adjustments"]->arrayValue()->size(), 1u);
    EXPECT_EQ(project().history().undoDepth(), depth + 1);
    // One undo must bring back the whole earlier state. Had the call committed in two steps, part
    // of the change would remain.
    project().undo();
    EXPECT_TRUE(project().state() == before);

    // A short text is shown at its middle.
    answer("set_text", JSONValue::object({{"text", "Short"}, {"start", 10}, {"duration", 0.6}}));
    // The middle of a 0.6 second text comes before the half second mark: 10 + 0.3 = 10.3, not
    // 10.5.
    EXPECT_NEAR(project().clock().time(), 10.3, 1e-9);
}

// In background mode the edits reach the project, but its selection and playhead stay as they
// were.
TEST_F(AIOverlayToolsTest, ABackgroundProjectChangesWithoutBeingShown) {
    const std::string id = registry.shortID(project());
    answer("set_view", JSONValue::object({{"mode", "background"}, {"project", id}}));
    // The playhead is put well away from the edits. Showing the text that starts at 1 would move
    // it to about 1.5, so a clock still at 7 proves that nothing was shown.
    project().clock().seek(7);
    answer("set_text", JSONValue::object({{"text", "Quiet"}, {"project", id}, {"start", 1}}));
    answer("set_shape", JSONValue::object({{"kind", "square"}, {"project", id}, {"start", 1}}));
    ASSERT_EQ(project().state().textOverlays.size(), 1u);
    ASSERT_EQ(project().state().shapes.size(), 1u);
    EXPECT_TRUE(project().selection().textIDs.empty());
    EXPECT_TRUE(project().selection().shapeIDs.empty());
    EXPECT_DOUBLE_EQ(project().clock().time(), 7);
}

// A batch is planned as a whole and committed once. The same batch is tried with a bad entry, then
// with good ones, then with values already in place.
TEST_F(AIOverlayToolsTest, TextBatchesAreAllOrNothing) {
    const JSONValue first = answer("set_text", JSONValue::object({{"text", "Keep"}}));
    const std::string id = text(first, "text_id");
    project().clock().seek(2);
    const TimelineState before = project().state();
    const std::size_t depth = project().history().undoDepth();

    // The first entry is valid and the second is not, so an implementation that applied entries as
    // it went would leave "Changed" behind. The message counts entries from 0, which makes the
    // second one texts[1].
    const std::string failed = refusal(
        "set_texts", JSONValue::object({{"texts", JSONValue::array({JSONValue::object({{"text_id", id}, {"text", "Changed"}}),
                                                                   JSONValue::object({{"font_size", 30}})})}}));
    EXPECT_EQ(failed, "texts[1]: text (or number) is required when adding a text. Nothing in this batch was applied.");
    EXPECT_TRUE(project().state() == before);
    EXPECT_EQ(project().history().undoDepth(), depth);

    // The first entry changes the existing text and the second adds one at the playhead, 2. Both
    // end up selected, and together they make one undo step.
    const JSONValue done = answer(
        "set_texts", JSONValue::object({{"texts", JSONValue::array({JSONValue::object({{"text_id", id}, {"text", "Changed"}}),
                                                                   JSONValue::object({{"text", "New"}})})}}));
    EXPECT_EQ(number(done, "count"), 2);
    // The unchanged member is left out when the batch did something, so its mere presence would be
    // wrong here.
    EXPECT_FALSE(done["unchanged"]);
    ASSERT_EQ(project().state().textOverlays.size(), 2u);
    EXPECT_EQ(project().state().textOverlays[0].text, "Changed");
    EXPECT_DOUBLE_EQ(project().state().textOverlays[1].timelineStart, 2);
    EXPECT_EQ(project().selection().textIDs.size(), 2u);
    EXPECT_EQ(project().history().undoDepth(), depth + 1);
    // A single undo takes back the changed words and the added text together. It also returns the
    // depth to its earlier value, which the last depth check relies on.
    project().undo();
    EXPECT_TRUE(project().state() == before);

    // Values the texts already have change nothing and add no step.
    const JSONValue same = answer("set_texts", JSONValue::object({{"texts", JSONValue::array({JSONValue::object({{"text_id", id}, {"text", "Keep"}})})}}));
    EXPECT_EQ(same["unchanged"] ? same["unchanged"]->boolValue() : std::nullopt, std::optional<bool>(true));
    EXPECT_EQ(project().history().undoDepth(), depth);

    // One entry more than the limit. The entries are valid in themselves, so the refusal can only
    // come from their number.
    EXPECT_EQ(refusal("set_texts", JSONValue::object({{"texts", JSONValue(JSONValue::Array(101, JSONValue::object({{"text", "x"}})))}})),
              "texts accepts at most 100 entries per batch.");
}

// Covers the same rule for shapes, and also what happens when one batch names a shape twice.
TEST_F(AIOverlayToolsTest, ShapeBatchesAreAllOrNothing) {
    const TimelineState before = project().state();
    // The circle in front is valid, so an unchanged state shows that it was dropped together with
    // the faulty second entry.
    const std::string failed = refusal(
        "set_shapes", JSONValue::object({{"shapes", JSONValue::array({JSONValue::object({{"kind", "circle"}}),
                                                                     JSONValue::object({{"width", 0.2}})})}}));
    EXPECT_EQ(failed, "shapes[1]: kind is required when adding a shape: line, rectangle, square, circle, arc, blur or "
                      "mosaic. Nothing in this batch was applied.");
    EXPECT_TRUE(project().state() == before);

    const JSONValue made = answer("set_shape", JSONValue::object({{"kind", "rectangle"}}));
    const std::string id = text(made, "id");
    const std::size_t depth = project().history().undoDepth();
    // The first two entries colour the same shape, red and then blue. Entries work on the result
    // of those before them, so blue stays.
    const JSONValue twice = answer(
        "set_shapes", JSONValue::object({{"shapes", JSONValue::array({JSONValue::object({{"shape_id", id}, {"color", "#FF0000"}}),
                                                                     JSONValue::object({{"shape_id", id}, {"color", "#0000FF"}}),
                                                                     JSONValue::object({{"kind", "square"}, {"width", 0.3}, {"height", 0.1}})})}}));
    // The count is of entries, not of different shapes: three entries, but only two shapes in the
    // project afterwards.
    EXPECT_EQ(number(twice, "count"), 3);
    const JSONValue::Array& shapes = *twice["shapes"]->arrayValue();
    // The first entry asked for red but reports blue, because the answers describe the shapes as
    // they stand after the whole batch.
    EXPECT_EQ(text(shapes[0], "color"), "#0000FF");
    EXPECT_EQ(text(shapes[1], "color"), "#0000FF");
    ASSERT_EQ(project().state().shapes.size(), 2u);
    // The square was asked for as 0.3 by 0.1; its height follows its width.
    EXPECT_DOUBLE_EQ(project().state().shapes[1].height, 0.3);
    EXPECT_EQ(project().history().undoDepth(), depth + 1);

    const std::string textID = text(answer("set_text", JSONValue::object({{"text", "T"}})), "text_id");
    EXPECT_EQ(refusal("set_shape", JSONValue::object({{"shape_id", textID}})), textID + " is not a shape.");
}

// Builds three looks, then moves them about to show when a look changes layer. The spans matter:
// the first covers 0 to 4, the second 2 to 5 with the default length of 3, and the third starts
// just after 4.
TEST_F(AIOverlayToolsTest, LooksStackOnLayersAndCloseUp) {
    EXPECT_EQ(refusal("set_filter", JSONValue::object({{"start", 1}})), "preset is required when adding a filter.");
    const JSONValue a = answer("set_filter", JSONValue::object({{"preset", "warmSun"}, {"start", 0}, {"duration", 4}}));
    const JSONValue b = answer("set_filter", JSONValue::object({{"preset", "neon"}, {"start", 2}, {"strength", 1.7}}));
    // A length of 0.05 is raised to 0.2, so the look ends at 4.2005, which the answer rounds to
    // 4.201. It starts after the first look has ended, so layer 0 is free for it although the
    // second look is still running on layer 1.
    const JSONValue c = answer("set_filter", JSONValue::object({{"preset", "coldIron"}, {"start", 4.0005}, {"duration", 0.05}}));
    EXPECT_EQ(number(b, "strength"), 1);
    EXPECT_EQ(number(c, "end"), 4.201);
    // Reads the project afresh on each call, in the order the looks were added, so it can be
    // repeated after each edit.
    auto layers = [&] {
        std::vector<int> out;
        for (const FilterClip& f : project().state().filters) out.push_back(f.layer);
        return out;
    };
    EXPECT_EQ(layers(), (std::vector<int>{0, 1, 0}));
    // A look clear of the others keeps its layer; one moved onto a taken span goes up.
    answer("set_filter", JSONValue::object({{"filter_id", text(b, "filter_id")}, {"start", 10}}));
    EXPECT_EQ(layers(), (std::vector<int>{0, 1, 0}));
    // The third look now covers 1 to 3 and meets the first on layer 0. It goes up to layer 1,
    // where the second look, now at 10, is out of its way.
    answer("set_filter", JSONValue::object({{"filter_id", text(c, "filter_id")}, {"start", 1}, {"duration", 2}}));
    EXPECT_EQ(layers(), (std::vector<int>{0, 1, 1}));
    const std::size_t depth = project().history().undoDepth();
    // The preset and start are those the look already has, so no undo step may be added.
    answer("set_filter", JSONValue::object({{"filter_id", text(b, "filter_id")}, {"preset", "neon"}, {"start", 10}}));
    EXPECT_EQ(project().history().undoDepth(), depth);
    const std::string textID = text(answer("set_text", JSONValue::object({{"text", "T"}})), "text_id");
    EXPECT_EQ(refusal("set_filter", JSONValue::object({{"filter_id", textID}})),
              textID + " is not a filter. Call get_timeline for filter ids.");
    // Adding the text above made it the selection, which left no look selected, and the refused
    // call did not bring one back. The edit that follows selects exactly the look it changes.
    EXPECT_EQ(project().selection().filterIDs.size(), 0u);
    answer("set_filter", JSONValue::object({{"filter_id", text(a, "filter_id")}, {"strength", 0.5}}));
    EXPECT_EQ(project().selection().filterIDs.size(), 1u);
}

// A look's answer names the look and its span and strength to the millisecond, nothing more.
TEST_F(AIOverlayToolsTest, ALookAnswersItsSpanAndStrengthRounded) {
    struct Case {
        JSONValue arguments;
        double start, end, strength;
    };
    // In the second case the start 1.00049 rounds to 1, and the length 0.05 is raised to 0.2, so
    // the end 1.20049 rounds to 1.2. The strength is held at 1. In the last case a tiny positive
    // strength has to come out as a plain 0.
    const Case cases[] = {
        {JSONValue::object({{"preset", "warmSun"}, {"start", 0}, {"strength", 0.123456}}), 0, 3, 0.123},
        {JSONValue::object({{"preset", "neon"}, {"start", 1.00049}, {"duration", 0.05}, {"strength", 1.7}}), 1, 1.2, 1},
        {JSONValue::object({{"preset", "coldIron"}, {"start", 2}, {"strength", 1e-300}}), 2, 5, 0},
    };
    for (const Case& c : cases) {
        const JSONValue got = answer("set_filter", c.arguments);
        std::vector<std::string> keys;
        // The router adds the project it worked on (and where it first saved it).
        for (const auto& [key, value] : *got.objectValue())
            if (!key.starts_with("project")) keys.push_back(key);
        // The whole list is compared, so an extra member fails the test just as a missing one
        // does.
        EXPECT_EQ(keys, (std::vector<std::string>{"end", "filter_id", "preset", "start", "strength"})) << got.encodedString();
        EXPECT_EQ(number(got, "start"), c.start) << got.encodedString();
        EXPECT_EQ(number(got, "end"), c.end) << got.encodedString();
        EXPECT_EQ(number(got, "strength"), c.strength) << got.encodedString();
    }
}

// Each ratio word gives a size whose shorter side is 1080, and the frame rate changes only when
// the call names one.
TEST_F(AIOverlayToolsTest, TheCanvasTakesRatioWordsAndThreeFrameRates) {
    struct Case {
        JSONValue arguments;
        std::string ratio;
        int width, height, fps;
    };
    // The order counts, because the cases share one project. The last names no rate and gets 24
    // only because the fourth set it back from 60. That fourth case also shows that 24.0 is
    // accepted as 24.
    const Case cases[] = {
        {JSONValue::object({{"ratio", "9:16"}}), "9:16", 1080, 1920, 24},
        {JSONValue::object({{"ratio", "4:3"}, {"fps", 30}}), "4:3", 1440, 1080, 30},
        {JSONValue::object({{"ratio", "1:1"}, {"fps", 60}}), "1:1", 1080, 1080, 60},
        {JSONValue::object({{"ratio", "3:4"}, {"fps", 24.0}}), "3:4", 1080, 1440, 24},
        {JSONValue::object({{"ratio", "16:9"}}), "16:9", 1920, 1080, 24},
    };
    for (const Case& c : cases) {
        const JSONValue got = answer("set_canvas", c.arguments);
        EXPECT_EQ(text(got, "ratio"), c.ratio);
        EXPECT_EQ(number(got, "width"), c.width);
        EXPECT_EQ(number(got, "height"), c.height);
        EXPECT_EQ(number(got, "fps"), c.fps);
    }
    // The word is matched without regard to case and answered in lower case. It also puts the
    // canvas back to automatic, which the checks after the refusals depend on.
    EXPECT_EQ(text(answer("set_canvas", JSONValue::object({{"ratio", "Auto"}})), "ratio"), "auto");
    EXPECT_EQ(refusal("set_canvas", JSONValue::object({})), "Pass ratio, fps, or both.");
    // The ratio is valid on its own, but a bad rate refuses the whole call. The check that follows
    // finds the canvas still automatic.
    EXPECT_EQ(refusal("set_canvas", JSONValue::object({{"ratio", "9:16"}, {"fps", 25}})), "fps must be one of 24, 30, 60.");
    EXPECT_EQ(project().state().canvasRatio, CanvasRatio::automatic);
    // A fractional rate is refused too. Only the name of the argument is looked for in the
    // message, not its full wording.
    EXPECT_NE(refusal("set_canvas", JSONValue::object({{"fps", 29.97}})).find("fps"), std::string::npos);
}

// The recorder blocks a change of the rate, not the tool as a whole. A refused call must not apply
// its ratio either.
TEST_F(AIOverlayToolsTest, TheFrameRateStaysWhileTheRecorderWorks) {
    recorder.setBusy(true);
    const std::string refused = refusal("set_canvas", JSONValue::object({{"ratio", "1:1"}, {"fps", 60}}));
    EXPECT_EQ(refused, "A screen recording is running in Orvik, so the frame rate cannot be changed now. Stop it first "
                       "with record_screen action=stop, or wait until it finishes (get_status shows it).");
    EXPECT_EQ(project().state().canvasRatio, CanvasRatio::automatic);
    // Naming the rate the project already has is not a change, so the call goes through while the
    // recorder is busy and the ratio is applied.
    const JSONValue same = answer("set_canvas", JSONValue::object({{"ratio", "1:1"}, {"fps", 24}}));
    EXPECT_EQ(number(same, "fps"), 24);
    EXPECT_EQ(project().state().canvasRatio, CanvasRatio::square);
    // The same request for 60 is accepted once the recorder is idle, so the refusal came from its
    // state and not from the rate.
    recorder.setBusy(false);
    EXPECT_EQ(number(answer("set_canvas", JSONValue::object({{"fps", 60}})), "fps"), 60);
}

// set_text and set_texts plan, commit and answer in one go: the answer, with the layout of a
// long title, is there when the call returns, before any other event is handled.
class AIOverlayRouterTest : public testing::AIRouterToolTest {
protected:
    // Declared before the tools because they are constructed from it, and members are initialised
    // in the order they are declared.
    AISession session;
    AIOverlayTools tools{registry, session};
};

// Calls the router directly, without the bridge's socket, so nothing between the call and the
// check gives other events a chance to run.
TEST_F(AIOverlayRouterTest, TextAnswersComeWithinTheCall) {
    tools.install(router);
    answerProjectsFromRegistry();
    std::string title;
    // Builds a title of at least 9000 bytes from numbered words. The spaces give the layout places
    // to wrap, so the text takes many lines.
    for (int i = 0; title.size() < 9000; ++i) title += "word" + std::to_string(i % 97) + " ";
    const JSONValue cases[] = {
        JSONValue::object({{"text", title}, {"start", 0}, {"duration", 4}}),
        JSONValue::object({{"texts", JSONValue::array({JSONValue::object({{"text", title}, {"start", 5}, {"duration", 2}})})}}),
    };
    // This local array hides the fixture's member of the same name, which has already been
    // installed on the router by this point.
    const char* tools[] = {"set_text", "set_texts"};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(tools[k]);
        mcpkit::MCPBridge::Request request("1", tools[k], cases[k], {}, {}, std::string("A"));
        std::optional<AIToolRouter::Answer> answer;
        // The callback writes into a local variable, and the very next line requires it to be
        // filled. An answer put off to a later event would fail there.
        router.handleToolCall(request, [] { return true; }, [&answer](AIToolRouter::Answer a) { answer = std::move(a); });
        ASSERT_TRUE(answer);
        EXPECT_FALSE(testing::isError(answer->result)) << testing::resultText(answer->result);
        // The lines member is the sign that the layout was already measured when the answer was
        // written.
        EXPECT_NE(testing::resultText(answer->result).find("\"lines\""), std::string::npos)
            << testing::resultText(answer->result);
    }
}

}  // namespace
}  // namespace tavlen
