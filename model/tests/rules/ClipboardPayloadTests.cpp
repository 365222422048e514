#include "model/rules/TimelineClipboardPayload.h"
#include "model/rules/TimelineCues.h"
#include "model/tests/rules/Judges.h"
#include "model/tests/rules/RulesFixtures.h"
#include "core/coding/IsoDate.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <limits>

using namespace tavlen;
using namespace tavlen::test;
using Payload = TimelineClipboardPayload;

namespace {
bool localOnly(std::string_view url) { return url.rfind("file:///", 0) == 0; }

Payload::Decoded decode(const std::string& text) { return Payload::decode(text, localOnly); }

// A timeline with one item of every kind, a transition between the two main clips, two
// overlay lanes, an audio lane, hidden cues on both tracks.
TimelineState everyKind() {
    TimelineState s;
    std::vector<EditClip> mains = {clip(0, 0, 5, "a"), clip(5, 0, 5, "b"), clip(10, 0, 5, "c")};
    for (auto& c : mains) c.transitionAfter = ClipTransition::crossFade;
    s.mainClips = mains;
    EditClip o1 = clip(2, 0, 2, "o1");
    o1.transitionAfter = ClipTransition::wipeLeft;
    o1.stillImageURL = "file:///media/still.png";
    o1.needsStillConversion = true;
    s.overlayTracks = {lane({clip(1, 0, 2, "o0")}), lane({o1})};
    s.audioTracks = {lane({clip(0, 0, 8, "music")})};
    s.shapes = {shape(3, 2, ShapeKind::blur)};
    s.textOverlays = {text(4, 2, 1)};
    s.filters = {look(6, 1, 0)};
    addCues(s, {cue(2, 3, std::vector<std::pair<double, double>>{{0, 0.5}})});
    s.subtitleCompanion.emplace();
    s.subtitleCompanion->translation.emplace();
    s.subtitleCompanion->translation->cues = {cue(2, 3)};
    s.subtitleCompanion->hiddenCueIDs = {s.subtitle->cues[0].id, s.subtitleCompanion->translation->cues[0].id};
    return s;
}

std::set<platform::Uuid> ids(std::initializer_list<platform::Uuid> list) { return std::set<platform::Uuid>(list); }

Payload everything(const TimelineState& s) {
    std::set<platform::Uuid> clips;
    for (const auto& c : s.allClips()) clips.insert(c.id);
    auto p = Payload::make(s, clips, ids({s.shapes[0].id}), ids({s.textOverlays[0].id}),
                           ids({s.subtitle->cues[0].id, s.subtitleCompanion->translation->cues[0].id}),
                           ids({s.filters[0].id}));
    EXPECT_TRUE(p);
    return *p;
}
}  // namespace

TEST(ClipboardCopy, TransitionsSurviveOnlyIntoACopiedNeighbour) {
    const TimelineState s = everyKind();
    const auto& m = s.mainClips;
    struct Case {
        const char* name;
        std::set<platform::Uuid> chosen;
        std::vector<ClipTransition> expected;
    };
    const auto x = ClipTransition::crossFade, none = ClipTransition::none;
    const Case cases[] = {
        {"two adjacent clips: the first keeps its transition", ids({m[0].id, m[1].id}), {x, none}},
        {"all three: the last clip of the track loses it", ids({m[0].id, m[1].id, m[2].id}), {x, x, none}},
        {"a single clip always loses it", ids({m[1].id}), {none}},
        {"two clips with a gap between them", ids({m[0].id, m[2].id}), {none, none}},
    };
    for (const auto& c : cases) {
        auto p = Payload::make(s, c.chosen, {}, {}, {}, {});
        ASSERT_TRUE(p) << c.name;
        ASSERT_EQ(p->clips.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(p->clips[i].clip.transitionAfter, c.expected[i]) << c.name << " clip " << i;
            EXPECT_EQ(p->clips[i].lane, Payload::Lane::main()) << c.name;
        }
    }
}

TEST(ClipboardCopy, EntriesKeepLanesFlagsAndOrder) {
    const TimelineState s = everyKind();
    const Payload p = everything(s);
    ASSERT_EQ(p.clips.size(), 6u);
    EXPECT_EQ(p.clips[3].lane, Payload::Lane::overlay(s.overlayTracks[0].id, 0));
    EXPECT_EQ(p.clips[4].lane, Payload::Lane::overlay(s.overlayTracks[1].id, 1));
    EXPECT_EQ(p.clips[5].lane, Payload::Lane::audio(s.audioTracks[0].id, 0));
    EXPECT_EQ(p.clips[4].clip.transitionAfter, ClipTransition::wipeLeft);  // lane clips keep theirs
    EXPECT_TRUE(p.clips[4].needsStillConversion);
    EXPECT_FALSE(p.clips[4].clip.needsStillConversion);
    ASSERT_EQ(p.cues.size(), 2u);
    EXPECT_FALSE(p.cues[0].isTranslation);
    EXPECT_TRUE(p.cues[1].isTranslation);
    EXPECT_TRUE(p.cues[0].isHidden && p.cues[1].isHidden);
    EXPECT_EQ(p.version, 1);
}

TEST(ClipboardCopy, NothingNamedGivesNoPayload) {
    TimelineState s = everyKind();
    EXPECT_FALSE(Payload::make(s, {}, {}, {}, {}, {}));
    EXPECT_FALSE(Payload::make(s, ids({platform::Uuid::random()}), {}, {}, {}, {}));
    EXPECT_FALSE(Payload::make(s, ids({s.shapes[0].id}), {}, {}, {}, {}));  // a shape id in the clip set
    s.subtitleCompanion.reset();
    auto p = Payload::make(s, {}, {}, {}, ids({s.subtitle->cues[0].id}), {});
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->cues[0].isHidden);
}

TEST(ClipboardPayload, SpanCountsEveryItem) {
    Payload p;
    p.clips.push_back({clip(10, 0, 4, "a", 2), Payload::Lane::main(), false});
    EXPECT_EQ(p.earliestStart(), 10);
    EXPECT_EQ(p.latestEnd(), 12);
    p.clips[0].clip.speed = 0;
    p.clips[0].clip.sourceDuration = 1;
    EXPECT_EQ(p.latestEnd(), 30);  // speed 0 counts as 0.05
    p.shapes.push_back(shape(0, 100, ShapeKind::blur));
    EXPECT_EQ(p.earliestStart(), 0);
    EXPECT_EQ(p.latestEnd(), 100);
    Payload cuesOnly;
    cuesOnly.cues.push_back({cue(3, 5), false, false});
    EXPECT_EQ(cuesOnly.earliestStart(), 3);
    EXPECT_EQ(cuesOnly.latestEnd(), 5);
    EXPECT_FALSE(Payload{}.earliestStart());
    EXPECT_FALSE(Payload{}.latestEnd());
}

TEST(ClipboardPayload, WrittenFormReadsBackEqual) {
    TimelineState s = everyKind();
    // The date as the project file holds it.
    s.mainClips.edit(0).upscale = ClipUpscaleRecord{"file:///media/original.mov"};
    s.mainClips.edit(0).upscale.edit().madeAt = *coding::parseIsoDate("2025-12-09T19:06:40Z");
    const Payload p = everything(s);
    const auto text = p.encoded();
    ASSERT_TRUE(text);
    const auto back = decode(*text);
    ASSERT_TRUE(back.payload);
    EXPECT_EQ(back.droppedClips, 0);
    EXPECT_EQ(*back.payload, p);
    EXPECT_TRUE(back.payload->clips[4].needsStillConversion);
}

// The payload carries an upscale date as seconds since 2001-01-01 00:00:00 UTC, never as the
// project file's text, and a paste gives the clip its date back in the project's form.
TEST(ClipboardPayload, TheUpscaleDateTravelsAsSecondsSince2001) {
    ORVIK_REQUIRE_TOOL("jq");
    struct Case {
        const char* name;
        std::string held;                // as the clip holds it, ISO 8601
        std::chrono::milliseconds more;  // and a fraction of a second
        const char* written;             // jq's view of the payload's number
        std::string readBack;            // as the pasted clip holds it
    };
    const Case cases[] = {
        {"a recent date", "2025-12-09T19:06:40Z", {}, "787000000", "2025-12-09T19:06:40Z"},
        {"the reference date", "2001-01-01T00:00:00Z", {}, "0", "2001-01-01T00:00:00Z"},
        {"before the reference", "1970-01-01T00:00:00Z", {}, "-978307200", "1970-01-01T00:00:00Z"},
        {"a leap day", "2024-02-29T23:59:59Z", {}, "730943999", "2024-02-29T23:59:59Z"},
        {"a fraction of a second", "2024-02-29T23:59:59Z", std::chrono::milliseconds(750), "730943999",
         "2024-02-29T23:59:59Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineState s = everyKind();
        ClipUpscaleRecord record{"file:///media/original.mov"};
        record.madeAt = *coding::parseIsoDate(c.held) + c.more;
        s.mainClips.edit(0).upscale = record;
        const auto text = everything(s).encoded();
        ASSERT_TRUE(text);
        const auto file =
            std::filesystem::temp_directory_path() / ("orvik-payload-" + platform::Uuid::random().toString());
        std::ofstream(file) << *text;
        const std::string program = std::string("(.clips[0].clip.upscale.madeAt | type) == \"number\" and "
                                                ".clips[0].clip.upscale.madeAt == ") + c.written;
        const auto [out, status] = runCommand("jq -e '" + program + "' " + file.string());
        std::filesystem::remove(file);
        EXPECT_EQ(status, 0) << out;
        const auto back = decode(*text);
        ASSERT_TRUE(back.payload);
        ASSERT_TRUE(back.payload->clips[0].clip.upscale);
        EXPECT_EQ(coding::formatIsoDate(back.payload->clips[0].clip.upscale->madeAt), c.readBack);
    }
}

TEST(ClipboardPayload, JqFindsEveryKeyOfTheWrittenForm) {
    ORVIK_REQUIRE_TOOL("jq");
    const TimelineState s = everyKind();
    const auto text = everything(s).encoded();
    ASSERT_TRUE(text);
    const auto file = std::filesystem::temp_directory_path() / ("orvik-payload-" + platform::Uuid::random().toString());
    std::ofstream(file) << *text;
    const std::string program =
        "(keys | sort) == [\"clips\",\"cues\",\"filters\",\"shapes\",\"texts\",\"version\"]"
        " and .version == 1"
        " and (.clips | length) == 6"
        " and (.clips | all(has(\"clip\") and has(\"lane\") and has(\"needsStillConversion\")))"
        " and (.clips | all(.lane | keys | length == 1))"
        " and .clips[0].lane.main == {}"
        " and .clips[4].lane.overlay.index == 1"
        " and .clips[4].lane.overlay.id == \"" + s.overlayTracks[1].id.toString() + "\""
        " and .clips[5].lane.audio.index == 0"
        " and .clips[4].needsStillConversion == true"
        " and (.clips | all(.clip | has(\"id\")))"
        " and (.cues | all(has(\"cue\") and has(\"isTranslation\") and has(\"isHidden\")))"
        " and .cues[1].isTranslation == true and .cues[0].isHidden == true"
        " and (.shapes[0] | has(\"id\")) and (.texts[0] | has(\"id\")) and (.filters[0] | has(\"id\"))";
    const auto [out, status] = runCommand("jq -e '" + program + "' " + file.string());
    std::filesystem::remove(file);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(text->find('\n'), std::string::npos);  // compact
}

TEST(ClipboardPayload, ReadingIsStrictAtThePayloadsOwnLevel) {
    const TimelineState s = everyKind();
    const auto written = everything(s).encoded();
    ASSERT_TRUE(written);
    const nlohmann::ordered_json good = nlohmann::ordered_json::parse(*written);
    struct Case {
        const char* name;
        std::function<void(nlohmann::ordered_json&)> change;
        bool reads;
    };
    const std::string laneID = s.overlayTracks[0].id.toString();
    const Case cases[] = {
        {"unchanged", [](auto&) {}, true},
        {"without \"cues\"", [](auto& j) { j.erase("cues"); }, false},
        {"\"version\" 2", [](auto& j) { j["version"] = 2; }, false},
        {"\"version\" 0", [](auto& j) { j["version"] = 0; }, true},
        {"\"version\" as text", [](auto& j) { j["version"] = "1"; }, false},
        {"null \"shapes\"", [](auto& j) { j["shapes"] = nullptr; }, false},
        {"an unknown top-level key", [](auto& j) { j["extra"] = 1; }, true},
        {"five empty lists", [](auto& j) { for (auto k : {"clips", "shapes", "texts", "filters", "cues"}) j[k] = nlohmann::ordered_json::array(); }, false},
        {"a lane with main and overlay", [&](auto& j) { j["clips"][0]["lane"]["overlay"] = {{"id", laneID}, {"index", 0}}; }, false},
        {"a lane with none of the three keys", [](auto& j) { j["clips"][0]["lane"] = {{"side", {}}}; }, false},
        {"a lane with main and an unknown key", [](auto& j) { j["clips"][0]["lane"]["note"] = 1; }, true},
        {"main that is not an object", [](auto& j) { j["clips"][0]["lane"]["main"] = 1; }, false},
        {"an overlay lane without index", [](auto& j) { j["clips"][3]["lane"]["overlay"].erase("index"); }, false},
        {"an overlay lane id that is no UUID", [](auto& j) { j["clips"][3]["lane"]["overlay"]["id"] = "lane-1"; }, false},
        {"a clip entry without needsStillConversion", [](auto& j) { j["clips"][0].erase("needsStillConversion"); }, false},
        {"a cue entry with isHidden as a number", [](auto& j) { j["cues"][0]["isHidden"] = 1; }, false},
        {"an embedded cue that does not decode", [](auto& j) { j["cues"][0]["cue"]["start"] = "soon"; }, false},
        {"keys matched with their case", [](auto& j) { j["Clips"] = j["clips"]; j.erase("clips"); }, false},
    };
    for (const auto& c : cases) {
        auto j = good;
        c.change(j);
        EXPECT_EQ(decode(j.dump()).payload.has_value(), c.reads) << c.name;
    }
}

TEST(ClipboardPayload, ForeignTruncatedAndHostileDataIsNoPayload) {
    const auto written = everything(everyKind()).encoded();
    ASSERT_TRUE(written);
    std::vector<std::string> inputs = {"", "hello", "[]", "null", "{\"version\":1}", "\xff\xfe{", "{\"a\":"};
    for (std::size_t n : {std::size_t(1), written->size() / 3, written->size() - 1}) inputs.push_back(written->substr(0, n));
    inputs.push_back(std::string(100000, '[') + std::string(100000, ']'));
    inputs.push_back("{\"version\":1,\"clips\":[],\"shapes\":[],\"texts\":[],\"filters\":[],\"cues\":" +
                     std::string(5000, '[') + std::string(5000, ']') + "}");
    for (const auto& in : inputs) EXPECT_FALSE(decode(in).payload) << in.substr(0, 40);
}

TEST(ClipboardPayload, ClipsNamingFilesThatAreNotLocalAreLeftOut) {
    TimelineState s = everyKind();
    s.mainClips.edit(1).sourceURL = "https://example.invalid/b.mov";
    s.overlayTracks.edit(0).clips.edit(0).stillImageURL = "smb://share/still.png";
    s.mainClips.edit(2).upscale = ClipUpscaleRecord{"ftp://host/original.mov"};
    const auto back = decode(*everything(s).encoded());
    ASSERT_TRUE(back.payload);
    EXPECT_EQ(back.droppedClips, 3);
    ASSERT_EQ(back.payload->clips.size(), 3u);
    for (const auto& c : back.payload->clips) EXPECT_TRUE(localOnly(c.clip.sourceURL));
    EXPECT_EQ(back.payload->shapes.size(), 1u);

    Payload onlyRemote;
    onlyRemote.clips.push_back({clip(0, 0, 1, "x"), Payload::Lane::main(), false});
    onlyRemote.clips[0].clip.sourceURL = "http://host/x.mov";
    const auto none = decode(*onlyRemote.encoded());
    EXPECT_FALSE(none.payload);
    EXPECT_EQ(none.droppedClips, 1);
}

TEST(ClipboardPayload, AValueThatCannotBeWrittenGivesNoText) {
    Payload p;
    p.texts.push_back(text(0, 1));
    // A number that is not finite is written as its field's default, as in every saved record.
    p.texts[0].timelineStart = std::numeric_limits<double>::quiet_NaN();
    const std::optional<std::string> written = p.encoded();
    ASSERT_TRUE(written);
    EXPECT_EQ(written->find("NaN"), std::string::npos);
    p.texts[0].timelineStart = 0;
    p.texts[0].text = "bad \xff UTF-8";
    EXPECT_FALSE(p.encoded());
}
