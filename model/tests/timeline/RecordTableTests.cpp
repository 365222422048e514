// Saved records driven by their field tables: an object with every key removed reads as
// the table's defaults, whole numbers read however they are written, and values of the
// wrong kind fail with their key.
#include "model/timeline/TimelineState.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

using namespace tavlen;
using Json = nlohmann::ordered_json;

TEST(RecordTableTests, RecordsWithEveryKeyRemovedReadAsTheirDefaults) {
    const Json empty = Json::object();
    EXPECT_EQ(TextStroke::fromJson(empty), (TextStroke{SubtitleColor::black, 4}));
    // A shadow or a box read from nothing has no offset, blur, corner or padding: not the
    // switched-on values.
    EXPECT_EQ(TextShadow::fromJson(empty), (TextShadow{SubtitleColor::translucentBlack, 0, 0, 0}));
    EXPECT_EQ(TextBackground::fromJson(empty), (TextBackground{SubtitleColor::translucentBlack, 0, 0, 0}));
    EXPECT_EQ(NumberRoll::fromJson(empty), NumberRoll{});
    EXPECT_EQ(ClipPlacement::fromJson(empty), ClipPlacement{});
    EXPECT_EQ(SoundScene::fromJson(Json{{"kind", "room"}}), SoundScene{});  // the kind is required
    EXPECT_EQ(ShapeAnimation::fromJson(empty), ShapeAnimation{});
    EXPECT_EQ(TextAnimation::fromJson(empty), TextAnimation{});
    EXPECT_EQ(ClipCrop::fromJson(empty), ClipCrop{});
    // A marker needs its time; everything else it may leave out.
    const ClipMarker marker = ClipMarker::fromJson(Json{{"sourceTime", 0}});
    EXPECT_EQ(marker, (ClipMarker{marker.id, 0, MarkerColor::red, ""}));
    EXPECT_EQ(Keyframe::fromJson(empty), Keyframe{});
    EXPECT_EQ(KeyframeTrack::fromJson(empty), KeyframeTrack{});
    const FilterClip look = FilterClip::fromJson(empty);
    EXPECT_EQ(look, (FilterClip{look.id, FilterPreset::coldIron, 1, 0, 3, 0, false, {}}));
    TextStyle noShadow = TextStyle::defaultValue();
    noShadow.shadow.reset();
    EXPECT_EQ(TextStyle::fromJson(empty), noShadow);
    // Records that get a new id when the file has none.
    const ShapeAnnotation shape = ShapeAnnotation::fromJson(empty);
    ShapeAnnotation defaultShape;
    defaultShape.id = shape.id;
    EXPECT_EQ(shape, defaultShape);
    const TextOverlay text = TextOverlay::fromJson(empty);
    TextOverlay defaultText;
    defaultText.id = text.id;
    EXPECT_EQ(text, defaultText);
    EXPECT_NE(TextOverlay::fromJson(empty).id, text.id);
    // A rate read from nothing is 30, unlike a probe's "none found" 0.
    MediaInfo info;
    info.frameRate = 30;
    EXPECT_EQ(MediaInfo::fromJson(empty), info);

    // Every written key read back gives the record again.
    for (const TextShadow& s : {TextShadow::defaultValue(), TextShadow{SubtitleColor::yellow, -3, 2.5, 0}})
        EXPECT_EQ(TextShadow::fromJson(s.toJson()), s);
    NumberRoll r;
    r.from = -2.5;
    r.to = 1e6;
    r.fractionDigits = 3;
    r.groupsThousands = false;
    r.prefix = "$";
    r.style = NumberRollStyle::odometer;
    r.delay = 0.75;
    EXPECT_EQ(NumberRoll::fromJson(r.toJson()), r);
    EXPECT_TRUE(r.toJson().contains("delay"));
    r.delay = 0;
    EXPECT_FALSE(r.toJson().contains("delay"));
}

TEST(RecordTableTests, DefaultsAndKeysThatFollowTheShapesKind) {
    struct Case {
        ShapeKind kind;
        double coverRead;  // what a missing cover amount reads as
        bool savesCover;
        bool savesSweep;
    };
    const std::vector<Case> cases = {
        {ShapeKind::rectangle, 28, false, false}, {ShapeKind::arc, 28, false, true},
        {ShapeKind::blur, 28, true, false}, {ShapeKind::mosaic, 22, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.kind)));
        Json j = Json::object();
        j["kind"] = std::string(rawValue(c.kind));
        ShapeAnnotation s = ShapeAnnotation::fromJson(j);
        EXPECT_EQ(s.coverAmount, c.coverRead);
        EXPECT_EQ(s.toJson().contains("coverAmount"), c.savesCover);
        EXPECT_EQ(s.toJson().contains("arcSweep"), c.savesSweep);
        // A damaged cover amount is repaired to the kind's default, also when written.
        s.coverAmount = std::numeric_limits<double>::infinity();
        if (c.savesCover) {
            EXPECT_EQ(s.toJson()["coverAmount"], c.coverRead);
        }
        EXPECT_TRUE(hasNonFinite(s));
        EXPECT_TRUE(repairNonFinite(s));
        EXPECT_EQ(s.coverAmount, c.coverRead);
        EXPECT_FALSE(hasNonFinite(s));
    }
    // The square kinds keep their height equal to their width whatever the file says.
    EXPECT_EQ(ShapeAnnotation::fromJson(Json{{"kind", "circle"}, {"width", 0.4}, {"height", 0.1}}).height, 0.4);
}

TEST(RecordTableTests, ATextsRowReadsLikeOlderVersionsWroteIt) {
    struct Case {
        Json value;
        std::optional<int> row;  // none: the read fails with "row"
    };
    const std::vector<Case> cases = {
        {3, 3}, {2.75, 2}, {-1.5, -1}, {1e12, -1}, {-3000000000LL, -1}, {nullptr, -1}, {"2", std::nullopt},
        {true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        Json j = Json::object();
        j["row"] = c.value;
        if (c.row) {
            EXPECT_EQ(TextOverlay::fromJson(j).row, *c.row);
        } else {
            try {
                TextOverlay::fromJson(j);
                ADD_FAILURE() << "read without error";
            } catch (const json::DecodingError& e) {
                EXPECT_EQ(e.keyPath(), "row");
            }
        }
    }
}

TEST(RecordTableTests, MediaFactsReadTheirSizeAsTwoNumbers) {
    EXPECT_EQ(MediaInfo::fromJson(Json{{"displaySize", {1920, 1080.5}}}).displaySize, (MediaSize{1920, 1080.5}));
    for (const char* bad : {R"([1])", R"([1, 2, 3])", R"({"width": 1})", R"([1, "2"])"}) {
        SCOPED_TRACE(bad);
        try {
            MediaInfo::fromJson(Json{{"displaySize", Json::parse(bad)}});
            ADD_FAILURE() << "read without error";
        } catch (const json::DecodingError& e) {
            EXPECT_EQ(e.keyPath().rfind("displaySize", 0), 0u) << e.keyPath();
        }
    }
    // Damaged numbers are repaired field by field; equal values hash alike.
    MediaInfo m;
    m.displaySize = {std::nan(""), 720};
    m.keyframeInterval = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(repairNonFinite(m));
    EXPECT_EQ(m.displaySize, (MediaSize{0, 720}));
    EXPECT_FALSE(m.keyframeInterval);
    MediaInfo negativeZero = m;
    negativeZero.duration = -0.0;
    EXPECT_EQ(std::hash<MediaInfo>{}(m), std::hash<MediaInfo>{}(negativeZero));
}

TEST(RecordTableTests, WholeNumbersReadHoweverTheyAreWrittenAndFractionsFail) {
    struct Case {
        const char* what;
        Json value;
        std::optional<int> digits;  // none: the read fails with "fractionDigits"
    };
    const std::vector<Case> cases = {
        {"integer", 2, 2}, {"whole float", 2.0, 2}, {"fraction", 2.5, std::nullopt},
        {"text", "2", std::nullopt}, {"flag", true, std::nullopt}, {"null", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json j = Json::object();
        j["fractionDigits"] = c.value;
        if (c.digits) {
            EXPECT_EQ(NumberRoll::fromJson(j).fractionDigits, *c.digits);
        } else {
            try {
                NumberRoll::fromJson(j);
                ADD_FAILURE() << "read without error";
            } catch (const json::DecodingError& e) {
                EXPECT_EQ(e.keyPath(), "fractionDigits");
            }
        }
    }
}

// A whole number reads also when written as a decimal; a fraction or a value that is no number fails.
TEST(RecordTableTests, FrameRateReadsWholeNumbersWrittenAsDecimals) {
    struct Case {
        const char* text;
        std::optional<int> fps;  // none: the timeline fails
    };
    const std::vector<Case> cases = {
        {"30", 30}, {"30.0", 30}, {"60.0", 60}, {"24", 24}, {"25", 24}, {"25.0", 24}, {"1e30", 24},
        {"-1e308", 24}, {"1e308", 24},
        {"29.97", std::nullopt}, {"23.976", std::nullopt}, {"59.94", std::nullopt}, {"2.5", std::nullopt},
        {"\"30\"", std::nullopt}, {"true", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Json j = Json::parse(std::string("{\"frameRate\": ") + c.text + "}");
        if (c.fps) {
            EXPECT_EQ(TimelineState::fromJson(j).frameRate.rawValue(), *c.fps);
        } else {
            EXPECT_THROW(TimelineState::fromJson(j), json::DecodingError);
        }
    }
}

TEST(RecordTableTests, AClipNeedsASourceURLThatIsAURL) {
    struct Case {
        const char* url;
        bool reads;
    };
    const std::vector<Case> cases = {
        {"file:///media/a.mov", true},
        {"file:///media/caf%C3%A9%20b.mov", true},
        {"https://example.com/a.mov?x=1#t", true},
        {"file:///media/café.mov", true},  // older files kept letters beyond ASCII as they are
        {"not a url", false},
        {"/media/a.mov", false},
        {"file:///media/a b.mov", false},
        {"file:///media/100%.mov", false},
        {"file:///media/%zz.mov", false},
        {"1file:///a.mov", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const Json clip = {{"sourceURL", c.url}};
        if (c.reads) {
            EXPECT_EQ(EditClip::fromJson(clip).sourceURL, c.url);
        } else {
            try {
                EditClip::fromJson(clip);
                ADD_FAILURE() << "read without error";
            } catch (const json::DecodingError& e) {
                EXPECT_EQ(e.keyPath(), "sourceURL");
            }
        }
    }
    // The failure fails the whole timeline, with the clip's place in the path.
    const Json timeline = {{"mainClips", Json::array({{{"sourceURL", "file:///a.mov"}}, {{"sourceURL", "a b"}}})}};
    try {
        TimelineState::fromJson(timeline);
        ADD_FAILURE() << "read without error";
    } catch (const json::DecodingError& e) {
        EXPECT_EQ(e.keyPath(), "mainClips[1].sourceURL");
    }
}

namespace {

platform::Uuid fixedId(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return *platform::Uuid::fromString(text);
}

// Shapes of the kinds whose keys differ, texts with and without their optional parts and a
// clip holding media facts: each key that a record writes only sometimes appears here once
// written and once left out.
TimelineState recordsOfEveryShape() {
    TimelineState s;
    ShapeAnnotation rect(fixedId(1), ShapeKind::rectangle, 1.25, 4, SubtitleColor{0.875, 0.125, 0.25, 0.5}, 8, 0.25, 0.75, 0.5, 0.125, 15);
    rect.isFilled = true;
    rect.markers = {ClipMarker{fixedId(2), 0.5, MarkerColor::blue, "hit"}};
    rect.animation.entrance = ShapeAnimationKind::draw;
    rect.animation.exitDuration = 1.5;
    ShapeAnnotation arc(fixedId(3), ShapeKind::arc, 0, 2, SubtitleColor::yellow, 6, 0.5, 0.5, 0.3, 0.9, -30);
    arc.arcSweep = 120;
    arc.isHidden = true;
    ShapeAnnotation mosaic(fixedId(4), ShapeKind::mosaic, 3, 1, SubtitleColor::white, 6, 0.1, 0.2, 0.3, 0.4, 0);
    ShapeAnnotation blur(fixedId(5), ShapeKind::blur, 3, 1, SubtitleColor::white, 6, 0.1, 0.2, 0.3, 0.4, 0);
    blur.coverAmount = 40.5;
    s.shapes = {rect, arc, mosaic, blur};

    TextOverlay full;
    full.id = fixedId(6);
    full.text = "Caf\u00e9 \u2014 two\nlines";
    full.timelineStart = 2.5;
    full.duration = 1.75;
    full.centerX = 0.25;
    full.centerY = 0.875;
    full.boxWidth = 0.5;
    full.rotationDegrees = -12.5;
    full.style.fontSize = 48;
    full.style.stroke = TextStroke{SubtitleColor::black, 3};
    full.animation.entrance = TextAnimationKind::typewriter;
    full.animation.emphasis = TextEmphasisKind::breathe;
    full.number = NumberRoll{};
    full.number->to = 1000;
    full.number->suffix = " km";
    full.row = 2;
    full.isHidden = true;
    full.markers = {ClipMarker{fixedId(7), 0.25, MarkerColor::green, ""}};
    TextOverlay bare;
    bare.id = fixedId(8);
    s.textOverlays = {full, bare};

    EditClip probed;
    probed.id = fixedId(9);
    probed.sourceURL = "file:///media/a.mov";
    probed.sourceDuration = 10;
    MediaInfo info;
    info.duration = 10.5;
    info.displaySize = {1080, 1920};
    info.frameRate = 29.97;
    info.videoCodec = "avc1";
    info.audioCodec = "aac";
    info.hasAudio = true;
    info.audioCanCopyToMP4 = true;
    info.fileBytes = 5'000'000'000;
    info.keyframeInterval = 2;
    probed.info = info;
    EditClip bareInfo = probed;
    bareInfo.id = fixedId(10);
    bareInfo.timelineStart = 10;
    bareInfo.info = MediaInfo{};
    s.mainClips = {probed, bareInfo};
    return s;
}

std::string fixtureText(const std::string& name) {
    std::ifstream in(std::string(ORVIK_TEST_DATA_DIR) + "/timeline/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(RecordTableTests, ShapesTextsAndMediaFactsSaveByteForByteAsBefore) {
    const TimelineState s = recordsOfEveryShape();
    const std::string saved = fixtureText("saved-records.json");
    EXPECT_EQ(s.toJson().dump(2) + "\n", saved);
    EXPECT_EQ(TimelineState::fromJson(Json::parse(saved)).toJson().dump(2) + "\n", saved);
}
