// The timeline keeps its stored production plan whole: a plan the strict reading refuses still
// loads with the timeline and is written back as it was (judged by jq), while the typed plan
// read from it names the failing field.
#include "model/timeline/TimelineState.h"

#include "core/coding/DecodingError.h"
#include "platform/system/tests/JqJudge.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using tavlen::FilmProductionState;
using tavlen::TimelineState;
using Json = nlohmann::ordered_json;

// A valid plan with one shot, one anchor and one cue, as the typed plan writes it.
Json validPlan() {
    FilmProductionState p;
    p.revision = 3;
    p.story = "story";
    p.shots = {FilmProductionState::Shot{
        R"({"id":"s1"})", "{}", {}, {}, {},
        {FilmProductionState::SourceAnchor{FilmProductionState::Role::first, FilmProductionState::SourceEdge::lastUsed,
                                           "s0", "file:///tmp/a.png", "{}", std::string(64, 'a')}}}};
    p.soundCues = {FilmProductionState::SoundCue{"c1", {"s1"}, FilmProductionState::Layer::music, "theme", 0, 2, {}, {},
                                                 {}, {}, {}}};
    return p.toJson();
}

TEST(StoredFilmProduction, DamagedPlansLoadAndAreWrittenBackAsTheyWere) {
    ORVIK_REQUIRE_TOOL("jq");
    struct Case {
        const char* pointer;
        Json value;
        const char* path;  // of the strict reading's refusal
    };
    const Case cases[] = {
        {"/shots/0/film", "not base64", "shots[0].film"},
        {"/shots/0/anchors/0/sourceEdge", "firstUsed", "shots[0].anchors[0].sourceEdge"},
        {"/soundCues/0/layer", "dialogue", "soundCues[0].layer"},
        {"/shots/0/outputClipID", "not-a-uuid", "shots[0].outputClipID"},
        {"/story", 12, "story"},
        {"/shots/0/review", Json::object({{"notes", "n"}}), "shots[0].review.sourceTimes"},
        // Fields of the wrong kind that the timeline itself looks at.
        {"/revision", "five", "revision"},
        {"/shots", "none", "shots"},
        {"/soundCues", Json::object(), "soundCues"},
    };
    for (const auto& c : cases) {
        Json plan = validPlan();
        plan[Json::json_pointer(c.pointer)] = c.value;
        plan["laterKey"] = Json::object({{"kept", true}});
        const TimelineState state = TimelineState::fromJson(Json{{"production", plan}});
        ASSERT_TRUE(state.production) << c.pointer;
        try {
            (void)state.production->plan();
            ADD_FAILURE() << c.pointer << " was read";
        } catch (const tavlen::coding::DecodingError& e) {
            EXPECT_EQ(e.keyPath(), c.path);
        }
        const std::string written = state.toJson().dump();
        const std::string judged = orviktest::jqOf(
            Json{{"in", plan}, {"out", Json::parse(written)["production"]}}.dump(), ".in == .out");
        EXPECT_EQ(judged, "true") << c.pointer << ": " << written;
        // Not only equal as JSON: the same bytes, key order and number forms included.
        EXPECT_EQ(Json::parse(written)["production"].dump(), plan.dump()) << c.pointer;
    }
}

TEST(StoredFilmProduction, APlanThatIsNoObjectStillLetsTheTimelineLoad) {
    for (const Json& plan : {Json("plan"), Json::array({1, 2}), Json(7)}) {
        const TimelineState state = TimelineState::fromJson(Json{{"production", plan}});
        ASSERT_TRUE(state.production) << plan.dump();
        EXPECT_THROW((void)state.production->plan(), tavlen::coding::DecodingError) << plan.dump();
        EXPECT_EQ(Json::parse(state.toJson().dump())["production"], plan);
    }
}

TEST(StoredFilmProduction, AChangedRevisionIsWrittenInPlace) {
    Json plan = validPlan();
    plan["laterKey"] = 1;
    tavlen::StoredFilmProduction stored = tavlen::StoredFilmProduction::fromJson(plan);
    stored.revision = 4;
    Json expected = plan;
    expected["revision"] = 4;
    EXPECT_EQ(stored.toJson().dump(), expected.dump());
}

TEST(StoredFilmProduction, ValidPlanReadsTypedAndAnIdenticalRewriteIsNoChange) {
    const TimelineState state = TimelineState::fromJson(Json{{"production", validPlan()}});
    ASSERT_TRUE(state.production);
    const FilmProductionState plan = state.production->plan();
    EXPECT_EQ(plan.toJson(), validPlan());
    TimelineState rewritten = state;
    rewritten.production = tavlen::StoredFilmProduction::of(plan);
    EXPECT_EQ(rewritten, state);
    FilmProductionState changed = plan;
    changed.shots[0].film.back() = ']';
    rewritten.production = tavlen::StoredFilmProduction::of(changed);
    EXPECT_NE(rewritten, state);
}

}  // namespace
