/*
 * Checks how a timeline and its parts are read from JSON and written back. The tests either pass a
 * fixture or a small inline value through fromJson and look at the result, or build a value in
 * memory, send it through toJson and fromJson, and compare the two. Between them they pin which
 * keys are written, which absent or odd values are replaced, and which raise a DecodingError
 * carrying the path of the key. The build has to define ORVIK_TEST_DATA_DIR, because the fixture
 * path starts with it. The tests share no mutable state, so their order does not matter.
 */
#include "model/timeline/JsonRead.h"
#include "model/timeline/TimelineState.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <optional>
#include <sstream>

using namespace tavlen;
using json::Json;

namespace {
// A file that can't be opened is recorded as a failure but does not stop here: the text stays
// empty, and parsing empty text throws, which ends the calling test.
Json readFixture(const std::string& name) {
    std::ifstream in(std::string(ORVIK_TEST_DATA_DIR) + "/timeline/" + name);
    EXPECT_TRUE(in) << name;
    std::stringstream ss;
    ss << in.rdbuf();
    return Json::parse(ss.str());
}

// Returns the decoding message, or an empty string when the read succeeds, so a caller that
// searches the result for a key path fails in that case too. Other exception types are not caught
// here.
std::string decodingErrorOf(const Json& j) {
    try {
        TimelineState::fromJson(j);
    } catch (const json::DecodingError& e) {
        return e.what();
    }
    return "";
}

// Sets most fields away from their defaults, so that a field dropped by the writer or the reader
// comes back changed and breaks equality. The link group is drawn anew on each call, so two calls
// give unequal clips.
EditClip richClip() {
    EditClip c;
    c.sourceURL = "file:///media/a%20b.mov";
    c.sourceStart = 1.5;
    c.sourceDuration = 7.25;
    c.speed = 1.5;
    c.timelineStart = 3;
    c.volume = 0.8;
    c.fadeInDuration = 0.4;
    c.linkGroup = platform::Uuid::random();
    c.transitionAfter = ClipTransition::wipeUp;
    c.transitionDuration = 0.9;
    c.videoFadeOutDuration = 0.6;
    c.placement = ClipPlacement{0.3, 0.6, 0.5, 0.4};
    c.rotationDegrees = -12;
    c.opacity = 0.7;
    c.flippedVertically = true;
    // Top plus bottom is 0.15 and leading plus trailing is 0.2, small enough for
    // ClipCrop::fromJson to keep them. A pair such as 0.7 and 0.4 would be cut back on reading and
    // could not round-trip.
    c.crop = ClipCrop{0.1, 0.05, 0.2, 0};
    c.animation = ClipAnimation{};
    c.animation.edit().rotation = KeyframeTrack({{2, 0, KeyframeEasing::overshoot}, {3, 90}});
    // At least one kind other than none is needed for the intensity to be saved; with both none,
    // 0.25 would come back as 0.6.
    c.presetAnimation = {ClipPresetKind::wipe, ClipPresetKind::pop, 0.25};
    ClipMarker m;
    m.sourceTime = 2.5;
    m.color = MarkerColor::purple;
    m.text = "beat";
    c.markers = {m};
    c.isHidden = true;
    c.volumeCurve = KeyframeTrack({{2, -6}, {3, 0}});
    c.soundScene = SoundScene{SoundSceneKind::valley, 0.7, 0.2, 0.3};
    c.upscale = ClipUpscaleRecord{"file:///media/orig.mov"};
    c.upscale.edit().tier = "4k";
    c.upscale.edit().credits = 3;
    MediaInfo info;
    info.duration = 20;
    info.displaySize = {1920, 1080};
    info.hasAudio = true;
    c.info = info;
    c.audioAssetDuration = 20;
    c.stillImageURL = "file:///media/a.png";
    c.remoteKey = "library/42";
    return c;
}
}  // namespace

TEST(TimelineCoding, SparseFixtureLoadsWithDefaultsAndSavesInFull) {
    const TimelineState s = TimelineState::fromJson(readFixture("sparse-timeline.json"));
    // Stops the test on a wrong count, since the lines below index both clips.
    ASSERT_EQ(s.mainClips.size(), 2u);
    const EditClip& c = s.mainClips[0];
    EXPECT_FALSE(c.id.isNil());
    EXPECT_EQ(c.speed, 1);
    EXPECT_EQ(c.volume, 1);
    EXPECT_EQ(c.transitionAfter, ClipTransition::none);  // unknown kind
    EXPECT_EQ(c.transitionDuration, 0.5);
    EXPECT_EQ(c.presetAnimation.entrance, ClipPresetKind::fade);  // rebuilt from the fade-in
    EXPECT_EQ(c.presetAnimation.exit, ClipPresetKind::none);
    EXPECT_EQ(c.presetAnimation.intensity, 0.6);
    EXPECT_EQ(c.markers[0].color, MarkerColor::red);
    ASSERT_EQ(c.volumeCurve.keys.size(), 2u);
    EXPECT_EQ(c.volumeCurve.keys[0].value, -60);
    EXPECT_EQ(c.volumeCurve.keys[1].value, EditClip::maximumVolumeDecibels);
    EXPECT_EQ(c.volumeCurve.keys[1].easing, KeyframeEasing::linear);
    EXPECT_EQ(c.crop, (ClipCrop{0.45, 0.4, 0, 0}));
    EXPECT_EQ(c.placement, (ClipPlacement{0.5, 0.5, 0.4, 1}));
    EXPECT_EQ(c.animation->opacity.keys[0].time, 0);
    EXPECT_EQ(c.animation->opacity.keys[1].easing, KeyframeEasing::linear);
    EXPECT_EQ(s.mainClips[1].presetAnimation.entrance, ClipPresetKind::none);
    EXPECT_EQ(s.mainClips[1].presetAnimation.intensity, 1);
    EXPECT_EQ(s.overlayTracks[0].volume, 2);
    EXPECT_EQ(s.mainVolume, 2);
    EXPECT_EQ(s.masterVolume, 0);
    EXPECT_EQ(s.subtitleMaxLines, 2);
    EXPECT_EQ(s.canvasRatio, CanvasRatio::automatic);
    EXPECT_EQ(s.frameRate, ProjectFrameRate::fps24);
    EXPECT_EQ(s.rulerMarkers[0].text, "intro");
    // The companion is present after reading although it holds nothing worth saving, so the
    // written form further down differs from the state in this one part.
    ASSERT_TRUE(s.subtitleCompanion);

    const Json saved = s.toJson();
    // mainVolume, masterVolume and subtitleMaxLines are expected here because the fixture moves
    // them off their defaults; a default state leaves these three out, as
    // EmptyStateWritesOnlyTheAlwaysKeys shows.
    for (const char* key : {"mainClips", "mainHidden", "overlayTracks", "audioTracks", "subtitleHidden",
                            "translationHidden", "shapes", "canvasRatio", "frameRate", "mainVolume", "masterVolume",
                            "subtitleMaxLines", "rulerMarkers"})
        EXPECT_TRUE(saved.contains(key)) << key;
    EXPECT_FALSE(saved.contains("subtitleCompanion"));  // nothing worth saving
    // The automatic ratio is stored under the text "auto", not its enumerator name, and the frame
    // rate as a bare number. Changing either spelling changes the saved format.
    EXPECT_EQ(saved["canvasRatio"], "auto");
    EXPECT_EQ(saved["frameRate"], 24);
    const Json& clip = saved["mainClips"][0];
    for (const char* key : {"id", "sourceURL", "isAudioOnly", "sourceStart", "sourceDuration", "speed",
                            "timelineStart", "isMuted", "volume", "transitionAfter", "transitionDuration",
                            "rotationDegrees", "opacity", "flippedHorizontally", "flippedVertically",
                            "videoFadeInDuration", "presetAnimation", "volumeCurve", "crop", "placement", "markers"})
        EXPECT_TRUE(clip.contains(key)) << key;
    EXPECT_FALSE(clip.contains("futureKey"));
    EXPECT_EQ(clip["transitionAfter"], "none");

    // Reading the written form gives the same state, except what the saved form leaves out: the
    // empty companion, and the intensity of a clip whose presets are both none.
    TimelineState expected = s;
    expected.subtitleCompanion.reset();
    // This clip was read with intensity 1. Its presetAnimation is not written while both kinds are
    // none, so the second read falls back to 0.6.
    expected.mainClips.edit(1).presetAnimation.intensity = 0.6;
    EXPECT_EQ(TimelineState::fromJson(saved), expected);
}

TEST(TimelineCoding, EmptyStateWritesOnlyTheAlwaysKeys) {
    // With no keys at all the read still succeeds and equals a default state, so none of the
    // top-level keys is required.
    EXPECT_EQ(TimelineState::fromJson(Json::object()), TimelineState{});
    const Json j = TimelineState{}.toJson();
    std::vector<std::string> keys;
    for (const auto& [k, v] : j.items()) keys.push_back(k);
    // Compares the whole list, so an extra key, a missing key or a different order fails. The
    // order is that of writing, not of the alphabet.
    EXPECT_EQ(keys, (std::vector<std::string>{"mainClips", "mainHidden", "overlayTracks", "audioTracks",
                                               "subtitleHidden", "translationHidden", "shapes", "canvasRatio",
                                               "frameRate"}));
    EXPECT_TRUE(j["shapes"].is_array());
    // The flag is written only when it is set: the key list above, taken from a default state,
    // does not contain mainMagnet.
    TimelineState magnet;
    magnet.mainMagnet = true;
    EXPECT_EQ(magnet.toJson()["mainMagnet"], true);
}

TEST(TimelineCoding, RichStateRoundTripsExactly) {
    TimelineState s;
    s.mainClips = {richClip()};
    EditLane lane;
    lane.clips = {richClip()};
    lane.colorIndex = 3;
    lane.volume = 0.5;
    lane.isHidden = true;
    s.audioTracks = {lane};
    s.mainMagnet = true;
    s.mainVolume = 1.25;
    s.subtitleURL = "file:///media/subs.srt";
    s.subtitleMaxLines = 2;
    s.canvasRatio = CanvasRatio::tall3x4;
    s.frameRate = ProjectFrameRate::fps60;
    ClipMarker ruler;
    ruler.sourceTime = 9;
    s.rulerMarkers = {ruler};
    FilterClip look;
    look.preset = FilterPreset::neon;
    look.duration = 3;
    look.layer = 2;
    s.filters = {look};
    // The language and the hidden cue give the companion something worth saving. An empty one is
    // left out of the saved form, and the state read back would then differ.
    SubtitleCompanion companion;
    companion.targetLanguage = "de";
    companion.hiddenCueIDs = {platform::Uuid::random()};
    s.subtitleCompanion = companion;
    s.subtitle = SubtitleDocumentModel{};
    // The key "extra" stands for data the production model has no field for; it has to survive
    // through the raw value that the model carries along.
    s.production = StoredFilmProduction::fromJson(Json{{"revision", 4}, {"shots", Json::array({Json{{"id", 1}}})},
                                                      {"extra", "kept"}});
    // Goes through dumped text rather than handing the Json value straight over, so number
    // formatting and string escaping are part of the round trip.
    const TimelineState back = TimelineState::fromJson(Json::parse(s.toJson().dump()));
    EXPECT_EQ(back, s);
    EXPECT_EQ(back.production->raw.value()["extra"], "kept");
}

TEST(TimelineCoding, LookClipSavedForm) {
    // nlohmann's brace form turns a list of pairs that start with a string into an object, so this
    // is {"preset":"neon"} and not an array.
    const FilterClip neon = FilterClip::fromJson(Json{{"preset", "neon"}});
    // Pins the values used for absent keys: strength 1, start 0, duration 3, layer 0, shown, no
    // markers. The id is copied from the result because an absent id is replaced by a fresh one,
    // as the next check shows.
    EXPECT_EQ(neon, (FilterClip{neon.id, FilterPreset::neon, 1, 0, 3, 0, false, {}}));
    EXPECT_NE(FilterClip::fromJson(Json{{"preset", "neon"}}).id, neon.id);
    // A misspelt or future look reads as Cold Iron; a look that is no string fails.
    EXPECT_EQ(FilterClip::fromJson(Json{{"preset", "Neon"}}).preset, FilterPreset::coldIron);
    EXPECT_THROW(FilterClip::fromJson(Json{{"preset", 3}}), json::DecodingError);
    // Stored numbers are read as they are, out of range or not; only a damaged one past the
    // bounds of what can be worked out from it is held to them.
    struct NumberCase {
        const char* key;
        double saved, read;
    };
    // The value 1e308 is finite and so a valid number, yet too large to compute with. Strength is
    // then cut to 100, while start and duration fall back to 0 and 3, the same values an absent
    // key gives. Milder ones such as 1.4 or -0.5 pass unchanged; makeSafe is what brings those
    // into range.
    const NumberCase numbers[] = {
        {"strength", 1.4, 1.4},          {"strength", -0.5, -0.5},        {"strength", 1e308, 100},
        {"timelineStart", -2, -2},       {"timelineStart", 1e308, 0},     {"duration", 0.05, 0.05},
        {"duration", -1, -1},            {"duration", 0, 0},              {"duration", 1e308, 3},
    };
    for (const NumberCase& c : numbers) {
        const FilterClip read = FilterClip::fromJson(Json{{"preset", "neon"}, {c.key, c.saved}});
        // A key other than the first two is taken to mean the duration, so a row for a new field
        // needs its own branch here or it would compare the wrong number.
        const double got = std::string(c.key) == "strength"        ? read.strength
                           : std::string(c.key) == "timelineStart" ? read.timelineStart
                                                                   : read.duration;
        EXPECT_EQ(got, c.read) << c.key << " " << c.saved;
    }
    // The layer is a whole number: anything else fails the look rather than moving it.
    struct LayerCase {
        const char* name;
        Json saved;
        std::optional<int> layer;  // none: a decoding error
    };
    // The value decides, not the way it is written: 2.0 has no fraction and reads as 2, while 1.5
    // is refused instead of rounded. 4,000,000,000 is whole but beyond a 32-bit int, whose largest
    // value is 2,147,483,647, and has to fail rather than wrap.
    const LayerCase layers[] = {
        {"an integer", 2, 2},
        {"a negative integer", -1, -1},
        {"a whole number written with a point", 2.0, 2},
        {"a fraction", 1.5, std::nullopt},
        {"a fraction below zero", -0.5, std::nullopt},
        {"an integer past the range", 4'000'000'000LL, std::nullopt},
        {"a text", "2", std::nullopt},
    };
    for (const LayerCase& c : layers) {
        const Json saved{{"preset", "neon"}, {"layer", c.saved}};
        if (c.layer) EXPECT_EQ(FilterClip::fromJson(saved).layer, *c.layer) << c.name;
        else EXPECT_THROW(FilterClip::fromJson(saved), json::DecodingError) << c.name;
    }
    // A visible look without markers writes exactly these keys, in this order.
    const Json written = neon.toJson();
    std::vector<std::string> keys;
    for (auto it = written.begin(); it != written.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "preset", "strength", "timelineStart", "duration", "layer"}));
}

TEST(FilterClip, AnEditLeavesItsNumbersInRangeNotANumberIncluded) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double start, duration, strength;
        double safeStart, safeDuration, safeStrength;
    };
    // The first row is raised to start 0 and duration 0.2 and lowered to strength 1. Not-a-number
    // goes to the lower bound of each field, not to its default: 0.2 instead of 3 for the
    // duration, 0 instead of 1 for the strength. Numbers already in range, the bound 0.2 included,
    // stay as they are.
    const Case cases[] = {{-2, 0.05, 1.4, 0, 0.2, 1}, {nan, nan, nan, 0, 0.2, 0}, {3, 2, 0.5, 3, 2, 0.5}, {0, 0.2, -1, 0, 0.2, 0}};
    for (const Case& c : cases) {
        FilterClip f;
        f.timelineStart = c.start;
        f.duration = c.duration;
        f.strength = c.strength;
        f.makeSafe();
        EXPECT_EQ(f.timelineStart, c.safeStart);
        EXPECT_EQ(f.duration, c.safeDuration);
        EXPECT_EQ(f.strength, c.safeStrength);
    }
}

TEST(TimelineCoding, ClipWriteRules) {
    EditClip c;
    c.sourceURL = "file:///a.mov";
    c.presetAnimation.intensity = 0.9;  // kinds none: not written
    c.animation = ClipAnimation{};       // no keys: not written
    // A fade below zero is treated like no fade and gets no key.
    c.fadeInDuration = -1;
    const Json j = c.toJson();
    EXPECT_FALSE(j.contains("presetAnimation"));
    EXPECT_FALSE(j.contains("animation"));
    EXPECT_FALSE(j.contains("fadeInDuration"));
    EXPECT_FALSE(j.contains("isHidden"));
    EXPECT_FALSE(j.contains("volumeCurve"));
    const EditClip back = EditClip::fromJson(j);
    EXPECT_EQ(back.presetAnimation.intensity, 0.6);
    EXPECT_FALSE(back.animation);
    // Writing loses something here: the intensity 0.9 returns as 0.6, the empty animation as
    // absent, and the fade of -1 is gone. Equality with the source can't be expected for such a
    // clip.
    EXPECT_NE(back, c);

    EditClip bad = c;
    // Numbers that are not finite come back as their defaults instead of failing the write.
    bad.speed = std::numeric_limits<double>::infinity();
    EXPECT_EQ(EditClip::fromJson(bad.toJson()).speed, 1);
    // Starts again from the undamaged clip so that one field is tested at a time.
    bad = c;
    bad.videoFadeInDuration = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(EditClip::fromJson(bad.toJson()).videoFadeInDuration, 0);

    ClipMarker quiet;
    quiet.sourceTime = 1;
    EXPECT_FALSE(quiet.toJson().contains("text"));
    Keyframe linear{2, 3, KeyframeEasing::linear};
    EXPECT_FALSE(linear.toJson().contains("easing"));
    // A keyframe needs no value key: it reads as 0 with linear easing, which is also the easing
    // that is left out when writing.
    EXPECT_EQ(Keyframe::fromJson(Json{{"time", 2}}), (Keyframe{2, 0, KeyframeEasing::linear}));
    EditLane one;
    EXPECT_FALSE(one.toJson().contains("volume"));
}

TEST(TimelineCoding, ReadingFailuresNameTheKey) {
    struct Case {
        const char* json;
        const char* pathPart;
    };
    // The rows cover a required key that is absent, a wrong type, an id that can't be parsed and a
    // fraction where a whole number is needed. A transition of the wrong type fails, whereas an
    // unknown transition name reads as none. The expected text runs from the outermost key inward
    // with list indices, so nested readers have to pass their position up.
    const Case cases[] = {
        {R"({"mainClips":[{"sourceStart":1}]})", "mainClips[0].sourceURL"},
        {R"({"mainClips":[{"sourceURL":"file:///a","transitionAfter":3}]})", "mainClips[0].transitionAfter"},
        {R"({"mainClips":[{"sourceURL":"file:///a","id":"nope"}]})", "mainClips[0].id"},
        {R"({"mainClips":[{"sourceURL":"file:///a","speed":"fast"}]})", "mainClips[0].speed"},
        {R"({"audioTracks":[{"clips":[{"sourceURL":"file:///a","markers":[{"color":"red"}]}]}]})",
         "audioTracks[0].clips[0].markers[0].sourceTime"},
        {R"({"subtitleMaxLines":2.5})", "subtitleMaxLines"},
        {R"({"frameRate":"29.97"})", "frameRate"},
        {R"({"canvasRatio":16})", "canvasRatio"},
        {R"({"mainHidden":"yes"})", "mainHidden"},
        {R"({"overlayTracks":{}})", "overlayTracks"},
    };
    for (const auto& c : cases) {
        const std::string message = decodingErrorOf(Json::parse(c.json));
        EXPECT_NE(message.find(c.pathPart), std::string::npos) << c.json << " -> " << message;
    }
    // Contrast to the table: a line count of 0 has the right type and is raised to 1, and a null
    // volume does not fail the read.
    EXPECT_EQ(TimelineState::fromJson(Json::parse(R"({"subtitleMaxLines":0,"mainVolume":null})")).subtitleMaxLines, 1);
}

TEST(TimelineCoding, CropAndCanvasLenience) {
    struct Case {
        Json in;
        ClipCrop expected;
    };
    const Case cases[] = {
        {Json{{"top", 0.6}, {"bottom", 0.2}}, {0.6, 0.2, 0, 0}},
        {Json{{"top", 0.7}, {"bottom", 0.4}}, {0.45, 0.4, 0, 0}},
        {Json{{"leading", -0.1}, {"trailing", 0.5}}, {0, 0, 0, 0.45}},
    };
    // A top of 0.6 with a bottom of 0.2 stays, although 0.6 is above 0.45. With 0.7 and 0.4 too
    // little picture would be left, so the top drops to 0.45 and 0.4 stays. The leading -0.1
    // becomes 0 and its partner 0.5 becomes 0.45.
    for (const auto& c : cases) EXPECT_EQ(ClipCrop::fromJson(c.in), c.expected) << c.in.dump();
    // Sends the saved text of each listed ratio back through the lenient reader. Such a reader
    // does not fail on text it doesn't know, so a spelling mismatch would otherwise pass unnoticed
    // as another ratio.
    for (auto r : kAllCanvasRatios)
        EXPECT_EQ(json::lenientEnum<CanvasRatio>(Json(std::string(rawValue(r)))), r);
}
