// The rules under the shape, cover, look and text sections, in tables of worked cases.
#include "Tavlen/editor/inspector/ItemRules.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

using namespace tavlen;
using namespace tavlen::ItemRules;

namespace {

// Compares the row titles of a kind as one vector, so a wrong order or an extra row fails as
// surely as a wrong name. The table holds the five kinds with geometry rows of their own here;
// blur and mosaic appear further down through their symbols.
TEST(ItemRules, EachShapeKindGetsItsRowsAndRanges) {
    struct Case {
        ShapeKind kind;
        std::vector<std::string> titles;
        bool fill;
    };
    const Case cases[] = {
        {ShapeKind::line, {"Length", "Angle"}, false},
        {ShapeKind::rectangle, {"Width", "Height"}, true},
        {ShapeKind::square, {"Side length"}, true},
        {ShapeKind::circle, {"Diameter"}, true},
        {ShapeKind::arc, {"Diameter", "Sweep", "Start angle"}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> titles;
        for (const ShapeRow& r : geometryRows(c.kind)) titles.push_back(r.title);
        EXPECT_EQ(titles, c.titles) << shapeTitle(c.kind);
        EXPECT_EQ(offersFill(c.kind), c.fill) << shapeTitle(c.kind);
    }
    // Angle and Start angle write the same field, rotation, but with different limits. A line
    // turned by half a circle lies on itself, so -90 to 90 reaches each direction it can have,
    // while an arc needs -180 to 180.
    const std::vector<ShapeRow> line = geometryRows(ShapeKind::line);
    EXPECT_EQ(line[0], (ShapeRow{"Length", ShapeField::width, 0.02, 1, 100, "%"}));
    EXPECT_EQ(line[1], (ShapeRow{"Angle", ShapeField::rotation, -90, 90, 1, "°"}));
    const std::vector<ShapeRow> arc = geometryRows(ShapeKind::arc);
    // The sweep runs from 1 to 359 degrees, so the row offers neither an empty arc nor a closed
    // circle.
    EXPECT_EQ(arc[1], (ShapeRow{"Sweep", ShapeField::sweep, 1, 359, 1, "°"}));
    EXPECT_EQ(arc[2], (ShapeRow{"Start angle", ShapeField::rotation, -180, 180, 1, "°"}));
    EXPECT_EQ(lineWidthRow(), (ShapeRow{"Line width", ShapeField::lineWidth, 1, 24, 1, ""}));
    EXPECT_EQ(coverRows()[0], (ShapeRow{"Strength", ShapeField::coverAmount, 2, 80, 1, ""}));
    EXPECT_EQ(shapeSymbol(ShapeKind::arc), "rainbow");
    EXPECT_EQ(shapeSymbol(ShapeKind::blur), "drop");
    EXPECT_EQ(shapeSymbol(ShapeKind::mosaic), "square.grid.3x3");
}

TEST(ItemRules, ASquareAspectShapeKeepsItsHeightEqualToItsWidth) {
    struct Case {
        ShapeKind kind;
        double height;
    };
    for (const Case& c : {Case{ShapeKind::circle, 0.4}, Case{ShapeKind::square, 0.4}, Case{ShapeKind::arc, 0.4},
                          Case{ShapeKind::rectangle, 0.2}, Case{ShapeKind::blur, 0.2}}) {
        ShapeAnnotation s;
        s.kind = c.kind;
        s.height = 0.2;
        setShapeValue(s, ShapeField::width, 0.4);
        EXPECT_DOUBLE_EQ(s.width, 0.4);
        EXPECT_DOUBLE_EQ(s.height, c.height) << shapeTitle(c.kind);
    }
}

TEST(ItemRules, TheShapeWarningNeedsAnOverrunOfMoreThanFiveMilliseconds) {
    using K = ShapeAnimationKind;
    struct Case {
        double duration;
        K in;
        double inLength;
        K out;
        double outLength;
        bool warns;
    };
    const Case cases[] = {
        {1, K::fade, 0.6, K::pop, 0.6, true},
        {1, K::fade, 0.6, K::pop, 0.404, false},   // 1.004 s is within the 5 ms
        {1, K::fade, 0.6, K::pop, 0.406, true},
        {1, K::fade, 0.6, K::none, 3, false},      // an exit of none does not count
        {1, K::none, 3, K::none, 3, false},
        {0, K::fade, 0.6, K::fade, 0.6, false},    // no length, nothing fitted
    };
    for (const Case& c : cases) {
        ShapeAnnotation s;
        s.duration = c.duration;
        // The aggregate takes both kinds first and then both lengths, while a case pairs each kind
        // with its own length.
        s.animation = {c.in, c.out, c.inLength, c.outLength};
        EXPECT_EQ(shapeAnimationOverruns(s), c.warns) << c.duration << " " << c.inLength << " " << c.outLength;
    }
}

// Compares the whole list of warnings, so their order is part of the rule: the outline, then the
// lengths, then the focus opacity, then the loop. The wording is spelled out here, so changing a
// message means changing it in this test as well.
TEST(ItemRules, TextAnimationWarningsComeInTheirFixedOrder) {
    using K = TextAnimationKind;
    const std::string draw = "Draw on needs an outline — turn on Outline above.";
    const std::string length = "In and out are longer than this text lasts, so both were shortened to fit.";
    const std::string opaque = "Focus starts fully opaque — like a camera pulling into focus.";
    const std::string nothing = "Focus fades in from nothing, so the camera-focus feel is gone.";
    const std::string loop = "A looping animation on a long text makes exporting slower.";
    struct Case {
        const char* name;
        double duration;
        TextAnimation animation;
        bool outline;
        std::vector<std::string> expected;
    };
    auto anim = [](K in, double inLength, K out, double outLength) {
        TextAnimation a;
        a.entrance = in;
        a.entranceDuration = inLength;
        a.exit = out;
        a.exitDuration = outLength;
        return a;
    };
    // An entrance of 0.5 s with no exit fits well inside the 3 s of its cases, so the focus
    // warning is the only one that can come up.
    auto focus = [&](double start) {
        TextAnimation a = anim(K::focus, 0.5, K::none, 0.5);
        a.focusStartOpacity = start;
        return a;
    };
    auto breathe = [] {
        TextAnimation a;
        a.emphasis = TextEmphasisKind::breathe;
        return a;
    };
    // In and out take 3 s each, 6 s together. On a 30 s text they fit, but the text is long enough
    // for the loop warning; on a 4 s text they overrun and the loop warning goes. The focus is the
    // exit here, so its opacity warning isn't tied to the entrance.
    TextAnimation everything = anim(K::strokeDraw, 3, K::focus, 3);
    everything.focusStartOpacity = 1;
    everything.emphasis = TextEmphasisKind::breathe;
    // The limits are tried from both sides: 1.5 + 1.5 s on exactly 3 s is no overrun, and a text
    // of exactly 20 s is not yet long, while 20.01 s is.
    const Case cases[] = {
        {"nothing set", 3, TextAnimation{}, false, {}},
        {"2.0 + 1.5 on 3 s", 3, anim(K::fade, 2, K::rise, 1.5), true, {length}},
        {"1.5 + 1.5 on 3 s", 3, anim(K::fade, 1.5, K::rise, 1.5), true, {}},
        {"the exit is none", 3, anim(K::fade, 2, K::none, 2), true, {}},
        {"focus from 0.99", 3, focus(0.99), true, {opaque}},
        {"focus from 0.01", 3, focus(0.01), true, {nothing}},
        {"focus from 0.5", 3, focus(0.5), true, {}},
        {"no focus, 0.99", 3, anim(K::fade, 0.5, K::none, 0.5), true, {}},
        {"breathe on 20 s", 20, breathe(), true, {}},
        {"breathe on 20.01 s", 20.01, breathe(), true, {loop}},
        {"draw on with an outline", 3, anim(K::none, 0.5, K::strokeDraw, 0.5), true, {}},
        {"draw on without one", 3, anim(K::none, 0.5, K::strokeDraw, 0.5), false, {draw}},
        {"all of them", 30, everything, false, {draw, opaque, loop}},
        {"all on 4 s", 4, everything, false, {draw, length, opaque}},
    };
    for (const Case& c : cases) {
        TextOverlay t;
        t.duration = c.duration;
        t.animation = c.animation;
        // The stroke being present is what counts as an outline. Wrapping the value in
        // std::optional gives both branches of the conditional a common type with std::nullopt.
        t.style.stroke = c.outline ? std::optional(TextStroke::defaultValue()) : std::nullopt;
        EXPECT_EQ(textAnimationWarnings(t), c.expected) << c.name;
    }
}

// Going to a gradient keeps the solid colour as the first one and adds white at 90 degrees. Going
// back keeps the first colour and drops the second and the angle: red to black at 30 becomes plain
// red.
TEST(ItemRules, TheFillSwitchKeepsTheFirstColour) {
    const SubtitleColor red(1, 0, 0, 1);
    const TextFill gradient = switchedFill(TextFill::solid(SubtitleColor::white), true);
    EXPECT_EQ(gradient, TextFill::gradient(SubtitleColor::white, SubtitleColor::white, 90));
    EXPECT_EQ(switchedFill(TextFill::solid(red), true), TextFill::gradient(red, SubtitleColor::white, 90));
    EXPECT_EQ(switchedFill(TextFill::gradient(red, SubtitleColor::black, 30), false), TextFill::solid(red));
    // The black end and the angle of 30 differ from the white and 90 a fresh gradient gets, so a
    // rebuilt gradient would show up here.
    const TextFill same = TextFill::gradient(red, SubtitleColor::black, 30);
    EXPECT_EQ(switchedFill(same, true), same) << "choosing the kind it has changes nothing";
}

TEST(ItemRules, TheDefaultRollAndSecondsText) {
    const NumberRoll r = defaultRoll();
    EXPECT_EQ(r.from, 0);
    EXPECT_EQ(r.to, 100);
    EXPECT_EQ(r.fractionDigits, 0);
    EXPECT_TRUE(r.groupsThousands);
    EXPECT_EQ(r.style, NumberRollStyle::count);
    EXPECT_EQ(r.duration, 1.5);
    EXPECT_EQ(r.delay, 0);
    EXPECT_TRUE(r.prefix.empty() && r.suffix.empty());
    struct Case {
        double seconds;
        const char* text;
    };
    // Qt sets the process locale from the environment; the text keeps its point under a German one.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // German writes a decimal comma, so a text formatted by the process locale would read "12,3s"
    // in the second round.
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        // A null result means that the locale is not installed and the current one stays in force.
        // That fails only where CI is set; elsewhere the cases simply run again under the locale
        // already set.
        const bool set = std::setlocale(LC_ALL, locale) != nullptr;
        if (!set && std::getenv("CI")) ADD_FAILURE() << locale << " is not installed (locales-all)";
        // One decimal, rounded: 12.34 gives 12.3, and 599.96 carries over to 600.0 without turning
        // into minutes.
        for (const Case& c : {Case{3, "3.0s"}, Case{12.34, "12.3s"}, Case{0.2, "0.2s"}, Case{599.96, "600.0s"}})
            EXPECT_EQ(secondsText(c.seconds), c.text) << locale;
    }
    // The locale belongs to the whole process, so later tests would inherit it. The old name was
    // copied into a string because a further setlocale call may overwrite what the returned
    // pointer refers to.
    std::setlocale(LC_ALL, previous.c_str());
}

}  // namespace
