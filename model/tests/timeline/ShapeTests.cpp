/*
 * Checks the shape data model: starting values per kind, the frame on a canvas, reading and
 * writing JSON, equality and hashing. Reading is lenient about absent keys and unknown names,
 * which fall back to defaults, but strict about values of the wrong type, which throw with a key
 * path. Writing leaves out optional fields that the kind doesn't use or that hold their resting
 * value, so a round trip can return such fields to their defaults. The later tests combine both
 * directions to show which state survives a save.
 */
#include "model/timeline/ShapeAnnotation.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <string>
#include <vector>

using platform::Uuid;
using tavlen::ClipMarker;
using tavlen::MarkerColor;
using tavlen::ShapeAnimation;
using tavlen::ShapeAnimationKind;
using tavlen::ShapeAnnotation;
using tavlen::ShapeKind;
using tavlen::ShapeRect;
using tavlen::SubtitleColor;
using tavlen::json::DecodingError;
using tavlen::json::Json;

namespace {

ShapeAnnotation read(const char* text) { return ShapeAnnotation::fromJson(Json::parse(text)); }

// Keys come back in iteration order and callers compare them as ordered lists. Json therefore has
// to keep insertion order; sorted keys would put color ahead of id and fail the tests.
std::vector<std::string> keysOf(const Json& j) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items()) keys.push_back(k);
    return keys;
}

// For kinds that keep a square aspect the height given here is replaced by the width.
ShapeAnnotation make(ShapeKind kind, double width = 0.3, double height = 0.2) {
    return ShapeAnnotation(Uuid::random(), kind, 1, 2, SubtitleColor::white, 4, 0.5, 0.5, width, height, 0);
}

}  // namespace

TEST(ShapeTests, KindTests) {
    struct Case {
        ShapeKind kind;
        const char* raw;
        bool obscuring, square, fillsWhenFilled;
    };
    // The flags vary independently: an arc keeps a square frame yet can't be filled, while blur
    // and mosaic count as filled shapes once the flag is set.
    const Case cases[] = {
        {ShapeKind::line, "line", false, false, false},
        {ShapeKind::rectangle, "rectangle", false, false, true},
        {ShapeKind::square, "square", false, true, true},
        {ShapeKind::circle, "circle", false, true, true},
        {ShapeKind::arc, "arc", false, true, false},
        {ShapeKind::blur, "blur", true, false, true},
        {ShapeKind::mosaic, "mosaic", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(tavlen::rawValue(c.kind), c.raw);
        EXPECT_EQ(tavlen::json::fromRaw<ShapeKind>(c.raw), c.kind);
        EXPECT_EQ(tavlen::isObscuring(c.kind), c.obscuring);
        EXPECT_EQ(tavlen::keepsSquareAspect(c.kind), c.square);
        ShapeAnnotation s = make(c.kind);
        // Fill needs both the flag and a kind that supports it, so it is checked before and after
        // the flag is set.
        EXPECT_FALSE(s.showsFill());
        s.isFilled = true;
        EXPECT_EQ(s.showsFill(), c.fillsWhenFilled);
    }
    // Only the two kinds decide. Lengths of 1 and 2 s don't make an animation, but a single side
    // other than none does.
    EXPECT_TRUE((ShapeAnimation{ShapeAnimationKind::none, ShapeAnimationKind::none, 1, 2}).isNone());
    EXPECT_FALSE((ShapeAnimation{ShapeAnimationKind::none, ShapeAnimationKind::draw, 1, 2}).isNone());
}

TEST(ShapeTests, NewShapesTakeStartingValues) {
    ShapeAnnotation circle = make(ShapeKind::circle, 0.4, 0.1);
    // The constructor was given a height of 0.1, and the circle took its width of 0.4 instead.
    EXPECT_EQ(circle.height, 0.4);
    EXPECT_EQ(circle.arcSweep, 270);
    EXPECT_FALSE(circle.isHidden);
    EXPECT_FALSE(circle.isFilled);
    EXPECT_TRUE(circle.markers.empty());
    EXPECT_EQ(circle.animation, ShapeAnimation{});
    // The cover amount has a starting value on kinds that don't cover anything too; mosaic starts
    // lower, at 22.
    EXPECT_EQ(circle.coverAmount, 28);
    EXPECT_EQ(make(ShapeKind::rectangle, 0.4, 0.1).height, 0.1);
    EXPECT_EQ(make(ShapeKind::mosaic).coverAmount, 22);
    EXPECT_EQ(make(ShapeKind::blur).coverAmount, 28);
}

TEST(ShapeTests, FrameOnACanvas) {
    struct Case {
        ShapeKind kind;
        double cx, cy, width, height, canvasW, canvasH;
        ShapeRect expected;
    };
    // Centre and size are fractions of the canvas. The circle is 0.25 * 1920 = 480 wide, and its
    // height is the same 480 pixels rather than 0.25 * 1080 = 270; centred on (960, 540) it starts
    // at (720, 300). A line has a height of 0 whatever is stored, and a frame may reach off the
    // canvas, as the mosaic's does.
    const Case cases[] = {
        {ShapeKind::circle, 0.5, 0.5, 0.25, 0.25, 1920, 1080, {720, 300, 480, 480}},
        {ShapeKind::line, 0.25, 0.75, 0.5, 0.2, 1920, 1080, {0, 810, 960, 0}},
        {ShapeKind::rectangle, 0.5, 0.5, 0.5, 0.5, 1920, 1080, {480, 270, 960, 540}},
        {ShapeKind::square, 0.5, 0.5, 0.5, 0.5, 1080, 1920, {270, 690, 540, 540}},
        {ShapeKind::mosaic, 0, 0, 0.1, 0.1, 1000, 500, {-50, -25, 100, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(tavlen::rawValue(c.kind));
        // The 45 degree rotation is there to show that the frame is the unrotated box.
        ShapeAnnotation s(Uuid::random(), c.kind, 0, 1, SubtitleColor::white, 6, c.cx, c.cy, c.width, c.height, 45);
        EXPECT_EQ(s.frame(c.canvasW, c.canvasH), c.expected);
    }
}

TEST(ShapeTests, ReadsAnEmptyObjectAsTheDefaultRectangle) {
    // No key is required, so an empty object gives a complete shape. The values differ from those
    // make() uses, such as yellow for white, so the two can't be confused.
    ShapeAnnotation s = read("{}");
    EXPECT_FALSE(s.id.isNil());
    EXPECT_EQ(s.kind, ShapeKind::rectangle);
    EXPECT_EQ(s.timelineStart, 0);
    EXPECT_EQ(s.duration, 3);
    EXPECT_EQ(s.color, SubtitleColor::yellow);
    EXPECT_EQ(s.lineWidth, 6);
    EXPECT_EQ(s.centerX, 0.5);
    EXPECT_EQ(s.centerY, 0.5);
    EXPECT_EQ(s.width, 0.3);
    EXPECT_EQ(s.height, 0.2);
    EXPECT_EQ(s.rotationDegrees, 0);
    EXPECT_EQ(s.arcSweep, 270);
    EXPECT_FALSE(s.isHidden);
    EXPECT_FALSE(s.isFilled);
    EXPECT_EQ(s.coverAmount, 28);
    EXPECT_TRUE(s.markers.empty());
    EXPECT_EQ(s.animation, ShapeAnimation{});
    // A missing id is replaced by a fresh one on each read, so reading the same text twice gives
    // shapes that aren't equal.
    EXPECT_NE(read("{}").id, read("{}").id);
}

TEST(ShapeTests, ReadingRules) {
    struct Case {
        const char* json;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*check)(const ShapeAnnotation&);
    };
    // Square kinds take their height from the width even when a height is stored, and an arc
    // without sizes gets the default width of 0.3, not the default height of 0.2. The cover
    // amount's default depends on the kind, but a stored amount wins.
    const Case cases[] = {
        {R"({"kind": "circle", "width": 0.4, "height": 0.1})",
         [](const ShapeAnnotation& s) { EXPECT_EQ(s.height, 0.4); }},
        {R"({"kind": "arc"})", [](const ShapeAnnotation& s) { EXPECT_EQ(s.height, 0.3); }},
        {R"({"kind": "hexagon"})", [](const ShapeAnnotation& s) { EXPECT_EQ(s.kind, ShapeKind::rectangle); }},
        {R"({"kind": "mosaic"})", [](const ShapeAnnotation& s) { EXPECT_EQ(s.coverAmount, 22); }},
        {R"({"kind": "blur"})", [](const ShapeAnnotation& s) { EXPECT_EQ(s.coverAmount, 28); }},
        {R"({"kind": "mosaic", "coverAmount": 40})", [](const ShapeAnnotation& s) { EXPECT_EQ(s.coverAmount, 40); }},
        {R"({"isHidden": false, "isFilled": null})",
         [](const ShapeAnnotation& s) { EXPECT_FALSE(s.isHidden || s.isFilled); }},
        // Sizes, lengths, strokes, sweeps, starts and turns are taken as stored.
        {R"({"width": -0.5, "duration": 0, "lineWidth": -3, "arcSweep": -10, "timelineStart": -1, "rotationDegrees": 400})",
         [](const ShapeAnnotation& s) {
             // Odd but finite values aren't corrected on reading, so code that uses these fields
             // has to cope with negative sizes and lengths.
             EXPECT_EQ(s.width, -0.5);
             EXPECT_EQ(s.duration, 0);
             EXPECT_EQ(s.lineWidth, -3);
             EXPECT_EQ(s.arcSweep, -10);
             EXPECT_EQ(s.timelineStart, -1);
             EXPECT_EQ(s.rotationDegrees, 400);
         }},
        {R"({"duration": -2})", [](const ShapeAnnotation& s) { EXPECT_EQ(s.duration, -2); }},
        // Past the day, a time is damage: a start reads as 0, a length as a new shape's.
        {R"({"timelineStart": 1e308, "duration": -1e308})",
         [](const ShapeAnnotation& s) {
             // Compare the start of -1 and the duration of -2 above: a negative time is kept, and
             // the size of the number is what makes it unusable.
             EXPECT_EQ(s.timelineStart, 0);
             EXPECT_EQ(s.duration, 3);
         }},
        // A sweep past a turn is kept, not wrapped: it still draws as the widest arc.
        {R"({"kind": "arc", "arcSweep": 400})", [](const ShapeAnnotation& s) { EXPECT_EQ(s.arcSweep, 400); }},
        {R"({"kind": "arc", "arcSweep": 1e308})", [](const ShapeAnnotation& s) { EXPECT_EQ(s.arcSweep, 1e308); }},
        {R"({"animation": {"entrance": "spin", "exitDuration": 2}})",
         [](const ShapeAnnotation& s) {
             // The unknown entrance becomes none and its missing length 0.6, while the valid exit
             // length of 2 is kept. One bad name doesn't discard the rest of the animation.
             EXPECT_EQ(s.animation, (ShapeAnimation{ShapeAnimationKind::none, ShapeAnimationKind::none, 0.6, 2}));
         }},
        {R"({"color": null})", [](const ShapeAnnotation& s) { EXPECT_EQ(s.color, SubtitleColor::yellow); }},
        {R"({"color": {"red": 2, "green": 0, "blue": 0, "opacity": 1}})",
         [](const ShapeAnnotation& s) { EXPECT_EQ(s.color.red, 2); }},  // read as saved; drawn as full red
        {R"({"width": 1e308, "height": -1e308, "lineWidth": 1e308, "centerX": -1e308, "coverAmount": 1e308, "kind": "blur"})",
         [](const ShapeAnnotation& s) {
             // Far past any frame: within a hundred frames, a line or a cover within ten frames' height.
             EXPECT_EQ(s.width, 100);
             // The limit holds in both directions and keeps the sign. Height is read on its own
             // here because a blur doesn't have to be square.
             EXPECT_EQ(s.height, -100);
             // Ten frame heights of 1080 make 10800.
             EXPECT_EQ(s.lineWidth, 10800);
             EXPECT_EQ(s.centerX, -100);
             EXPECT_EQ(s.coverAmount, 10800);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        c.check(read(c.json));
    }
}

TEST(ShapeTests, WrongKindsFailTheShape) {
    struct Case {
        const char* json;
        const char* keyPath;
    };
    // An unknown name is forgiven, but a value of the wrong type is not. Nested objects are
    // stricter about absent keys as well: a colour without opacity or a marker without sourceTime
    // fails the whole shape.
    const Case cases[] = {
        {R"({"kind": 3})", "kind"},
        {R"({"id": "shape-1"})", "id"},
        {R"({"duration": "3"})", "duration"},
        {R"({"isHidden": 1})", "isHidden"},
        {R"({"color": {"red": 1, "green": 1, "blue": 1}})", "color"},
        {R"({"animation": {"exit": false}})", "animation.exit"},
        {R"({"markers": [{"sourceTime": 1}, {"color": "blue"}]})", "markers[1].sourceTime"},
        {R"({"markers": {}})", "markers"},
    };
    for (const auto& c : cases) {
        try {
            read(c.json);
            // Reached when no exception was thrown, which would otherwise let the case pass
            // unnoticed.
            ADD_FAILURE() << "read " << c.json;
        } catch (const DecodingError& e) {
            // The path has to begin with the expected text, so a deeper path below the named key
            // is accepted too. The index in markers[1] counts from 0 and points to the second
            // marker.
            EXPECT_EQ(e.keyPath().rfind(c.keyPath, 0), 0u) << c.json << " -> " << e.what();
        }
    }
}

TEST(ShapeTests, WritesKeysByKind) {
    // These eleven keys are written for every kind in the table and in this order; the optional
    // ones follow them.
    const std::vector<std::string> always = {"id",      "kind",    "timelineStart", "duration", "color", "lineWidth",
                                             "centerX", "centerY", "width",         "height",   "rotationDegrees"};
    struct Case {
        const char* name;
        ShapeAnnotation shape;
        std::vector<std::string> extra;
    };
    // The flags are written here because they are true; the plain rectangle in the table shows
    // that false ones are left out.
    ShapeAnnotation hidden = make(ShapeKind::rectangle);
    hidden.isHidden = true;
    hidden.isFilled = true;
    hidden.coverAmount = 40;  // not a cover: not written
    ShapeAnnotation animated = make(ShapeKind::line);
    // One side other than none is enough for the whole animation to be saved.
    animated.animation = {ShapeAnimationKind::fade, ShapeAnimationKind::none, 0.6, 1.25};
    animated.markers.push_back(ClipMarker{Uuid::random(), 0.5, MarkerColor::green, ""});
    const Case cases[] = {
        {"plain rectangle", make(ShapeKind::rectangle), {}},
        {"hidden filled rectangle", hidden, {"isHidden", "isFilled"}},
        {"mosaic", make(ShapeKind::mosaic), {"coverAmount"}},
        {"blur", make(ShapeKind::blur), {"coverAmount"}},
        {"arc", make(ShapeKind::arc), {"arcSweep"}},
        {"animated line with a marker", animated, {"markers", "animation"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> expected = always;
        expected.insert(expected.end(), c.extra.begin(), c.extra.end());
        Json j = c.shape.toJson();
        // The comparison covers order as well as presence, so moving a key in toJson fails here.
        EXPECT_EQ(keysOf(j), expected);
        EXPECT_EQ(j["kind"], tavlen::rawValue(c.shape.kind));
        EXPECT_EQ(j["id"], c.shape.id.toString());
    }
    Json anim = animated.toJson()["animation"];
    // Once an animation is saved it has all four keys, including the kind and length of a side
    // that is none.
    EXPECT_EQ(keysOf(anim), (std::vector<std::string>{"entrance", "exit", "entranceDuration", "exitDuration"}));
    EXPECT_EQ(anim["exit"], "none");
    EXPECT_EQ(anim["exitDuration"], 1.25);
}

TEST(ShapeTests, RoundTripsDropFieldsTheKindDoesNotUse) {
    ShapeAnnotation rect = make(ShapeKind::rectangle);
    rect.coverAmount = 40;
    // The rectangle doesn't save its cover amount, so 40 is lost and reading supplies the default
    // of 28. The circle's sweep below goes the same way, from 90 back to 270.
    EXPECT_EQ(ShapeAnnotation::fromJson(rect.toJson()).coverAmount, 28);

    ShapeAnnotation circle = make(ShapeKind::circle);
    circle.arcSweep = 90;
    EXPECT_EQ(ShapeAnnotation::fromJson(circle.toJson()).arcSweep, 270);

    ShapeAnnotation still = make(ShapeKind::square);
    // With both kinds none the animation isn't written, so its custom lengths of 1 and 2 s come
    // back as the defaults.
    still.animation = {ShapeAnimationKind::none, ShapeAnimationKind::none, 1, 2};
    EXPECT_EQ(ShapeAnnotation::fromJson(still.toJson()).animation, ShapeAnimation{});

    // Everything a kind uses comes back equal.
    ShapeAnnotation arc(Uuid::random(), ShapeKind::arc, 2.5, 4, SubtitleColor{0.1, 0.2, 0.3, 0.4}, 9, 0.2, 0.7,
                        0.35, 0, -30);
    // The constructor has already turned the height of 0 into the width of 0.35. Without that the
    // shape couldn't compare equal after reading, which applies the same rule.
    arc.arcSweep = 120;
    arc.isHidden = true;
    arc.animation = {ShapeAnimationKind::draw, ShapeAnimationKind::pop, 0.3, 0.9};
    arc.markers = {ClipMarker{Uuid::random(), 1, MarkerColor::purple, "peak"},
                   ClipMarker{Uuid::random(), 0.25, MarkerColor::red, ""}};
    EXPECT_EQ(ShapeAnnotation::fromJson(arc.toJson()), arc);

    ShapeAnnotation bad = make(ShapeKind::line);
    // An infinite centre can't survive a round trip; it returns as the default of 0.5 instead of
    // failing the read.
    bad.centerX = std::numeric_limits<double>::infinity();
    EXPECT_EQ(ShapeAnnotation::fromJson(bad.toJson()).centerX, 0.5);
}

TEST(ShapeTests, ReadsAHandWrittenShapeAndSavesTheFullForm) {
    // An older or foreign file: few keys, an unknown kind and animation kind.
    const char* fixture = R"({
        "id": "6f1c3a52-8d0e-4c9b-a7e2-0b5d4e3f2a10",
        "kind": "star",
        "timelineStart": 12.5,
        "centerX": 0.25,
        "animation": {"entrance": "fade", "exit": "explode"},
        "markers": [{"sourceTime": 0.75, "color": "pink"}]
    })";
    ShapeAnnotation s = ShapeAnnotation::fromJson(Json::parse(fixture));
    // Ids are read in either letter case and written in upper case, so compare parsed ids rather
    // than their text.
    EXPECT_EQ(s.id.toString(), "6F1C3A52-8D0E-4C9B-A7E2-0B5D4E3F2A10");
    EXPECT_EQ(s.kind, ShapeKind::rectangle);
    EXPECT_EQ(s.timelineStart, 12.5);
    EXPECT_EQ(s.duration, 3);
    EXPECT_EQ(s.centerX, 0.25);
    EXPECT_EQ(s.color, SubtitleColor::yellow);
    // The two sides are resolved separately: fade is kept, the unknown exit becomes none, and both
    // missing lengths become 0.6.
    EXPECT_EQ(s.animation, (ShapeAnimation{ShapeAnimationKind::fade, ShapeAnimationKind::none, 0.6, 0.6}));
    ASSERT_EQ(s.markers.size(), 1u);
    // An unknown marker colour reads as red, and the marker itself is kept.
    EXPECT_EQ(s.markers[0].color, MarkerColor::red);

    Json saved = s.toJson();
    EXPECT_EQ(keysOf(saved),
              (std::vector<std::string>{"id", "kind", "timelineStart", "duration", "color", "lineWidth", "centerX",
                                        "centerY", "width", "height", "rotationDegrees", "markers", "animation"}));
    EXPECT_EQ(saved["id"], "6F1C3A52-8D0E-4C9B-A7E2-0B5D4E3F2A10");
    // Saving writes the fallback, not the name that was read, so "star" is gone for good after one
    // save.
    EXPECT_EQ(saved["kind"], "rectangle");
    EXPECT_EQ(saved["color"], SubtitleColor::yellow.toJson());
    EXPECT_EQ(saved["animation"]["exit"], "none");
    // The saved form is stable: reading it again gives an equal shape, id included.
    EXPECT_EQ(ShapeAnnotation::fromJson(saved), s);
}

TEST(ShapeTests, EqualityCoversMarkersAndHashingFollowsIt) {
    ShapeAnnotation a = make(ShapeKind::circle);
    a.markers.push_back(ClipMarker{Uuid::random(), 1, MarkerColor::yellow, "one"});
    // A copy shares the id. Two separate calls to make() would differ by their random ids alone.
    ShapeAnnotation b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<ShapeAnnotation>{}(a), std::hash<ShapeAnnotation>{}(b));
    // Equality goes down to the text of a single marker.
    b.markers[0].text = "two";
    EXPECT_NE(a, b);

    ShapeAnnotation z = a;
    // Negative zero equals zero but has different bits. A hash taken from the raw bits would give
    // equal shapes different hashes and break lookups in unordered containers.
    z.rotationDegrees = -0.0;
    EXPECT_EQ(a, z);
    EXPECT_EQ(std::hash<ShapeAnnotation>{}(a), std::hash<ShapeAnnotation>{}(z));
}
