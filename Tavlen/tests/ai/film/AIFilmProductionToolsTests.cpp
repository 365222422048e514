// The production parts of get_timeline and save_project below the tool bodies: the report of a
// stored plan in its valid and invalid forms (members judged by jq), the source geometry of a
// bound clip, and the revision lock of the authoring step.
#include "Tavlen/ai/film/AIFilmProductionTools.h"

#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/film/AIFilmAlignmentSnapshot.h"
#include "Tavlen/ai/film/AIFilmFingerprint.h"
#include "Tavlen/ai/film/AIFilmFrameGrid.h"
#include "Tavlen/ai/film/AIFilmGraphShot.h"
#include "Tavlen/ai/film/AIFilmOutputSnapshot.h"
#include "Tavlen/ai/film/AIFilmPlanAuthoring.h"
#include "Tavlen/ai/film/AIFilmPlanJSON.h"
#include "Tavlen/ai/film/AIFilmProductionCapture.h"
#include "Tavlen/ai/film/AIFilmProductionGraph.h"
#include "Tavlen/ai/film/AIFilmReadiness.h"
#include "Tavlen/ai/film/AIFilmSeamSnapshot.h"
#include "Tavlen/ai/film/AIFilmStoredPlan.h"
#include "Tavlen/tests/ai/film/AIFilmAuthoringFixture.h"
#include "core/film/StoredFilmProduction.h"
#include "platform/system/tests/JqJudge.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tavlen {
namespace {

using filmauthoring::Project;
using filmauthoring::with;
using mcpkit::JSONValue;
using Json = nlohmann::ordered_json;

const std::string toolsStory = "A pilot opens the hatch, turns the valve and looks out.";

// Each call builds the same three-shot plan from scratch, with shot i bound to clip i by short id.
// The tests index shots and clips together and so rely on that pairing. With a cue, the plan also
// carries one music cue that names the first shot and runs from 0.25 to 0.75; without one, the cue
// list is passed on as absent rather than empty.
JSONValue toolsPlanJSON(bool withCue = true) {
    std::vector<JSONValue> shots = filmauthoring::shotObjects(filmplan::story(3));
    const char* clips[] = {Project::first, Project::second, Project::third};
    for (std::size_t i = 0; i < 3; ++i) shots[i] = with(shots[i], "clip_id", Project::shortID(clips[i]));
    std::optional<std::vector<JSONValue>> cues;
    if (withCue)
        cues = std::vector<JSONValue>{JSONValue::object({{"id", "cue-drone"},
                                                         {"shot_ids", JSONValue::array({filmplan::shotID(0)})},
                                                         {"layer", "music"},
                                                         {"purpose", "Let the drone carry the opening."},
                                                         {"at", 0.25},
                                                         {"duration", 0.5}})};
    return filmauthoring::plan(toolsStory, shots, cues);
}

// Gives each test a timeline that already holds a validated plan, with the same plan kept as a
// typed value to compare against. Tests that need another state copy the timeline and change the
// copy.
class AIFilmProductionToolParts : public ::testing::Test {
protected:
    void SetUp() override {
        ORVIK_REQUIRE_TOOL("ffmpeg");
        ORVIK_REQUIRE_TOOL("jq");
        const PellamCatalog offered = filmauthoring::catalogue();
        // Validated against revision 0 with no stored plan, so the result has revision 1. The
        // report test expects that 1, and the lock cases use it as the current revision.
        plan = AIFilmProductionGraph::validateAuthored(toolsPlanJSON(), 0, std::nullopt, project.timeline, {},
                                                       &offered);
        // The plan is stored only after validation, so the fingerprints in it were taken from a
        // timeline that had no production yet.
        project.timeline.production = StoredFilmProduction::of(plan);
    }

    // jq's answer to `filter` over the report.
    static std::string judged(const JSONValue& report, const std::string& filter) {
        // Answers are compared as text. jq sorts what its keys filter returns, so the expected key
        // lists below have to be written in alphabetical order.
        return orviktest::jqOf(report.encodedString(), filter);
    }

    // Both timelines of the capture are the same one, so no test here sees them differ. The number
    // stays 1 even for the timeline without a plan and the one at revision 5, and both are still
    // accepted at their own revisions: the lock reads the timeline, not this number.
    AIFilmProductionCapture::Capture captureOf(const TimelineState& timeline) const {
        return AIFilmProductionCapture::Capture{timeline, timeline, 1};
    }

    Project project;
    FilmProductionState plan;
};

TEST_F(AIFilmProductionToolParts, TheReportOfAValidPlanCarriesThePlanItsFingerprintsAndReadiness) {
    const TimelineState& t = project.timeline;
    const JSONValue report = AIFilmProductionTools::productionReport(t, {});
    // The whole key list is compared, so a member added to the report fails here until it is
    // listed.
    EXPECT_EQ(judged(report, "keys"),
              R"(["catalog_status","evidence_kind","expected_snapshots","plan","readiness","revision",)"
              R"("saving_plan_does_not_generate_media"])");
    EXPECT_EQ(judged(report, "[.revision, .evidence_kind, .saving_plan_does_not_generate_media, .catalog_status]"),
              R"([1,"caller_authored_observations",true,"not_revalidated_by_get_timeline"])");
    const std::vector<AIFilmProductionGraph::Shot> shots = AIFilmProductionGraph::shots(plan);
    // Clip ids are written short against the same timeline. The text must therefore match what an
    // agent would read and could send back.
    EXPECT_EQ(*report["plan"], AIFilmProductionGraph::planJSON(plan.story, shots, plan.soundCues, AIShortIDs(t)));
    EXPECT_EQ(*report["readiness"], AIFilmProductionEvidence::readiness(plan.soundCues, shots, t, {}));

    // Which members each shot entry has: the first has no previous side, the last no next side.
    EXPECT_EQ(judged(report, "[.expected_snapshots.shots[] | keys]"),
              R"([["next_snapshot","next_timeline_times","output_binding","shot_id","source_geometry",)"
              R"("source_snapshot"],)"
              R"(["next_snapshot","next_timeline_times","output_binding","previous_snapshot",)"
              R"("previous_timeline_times","shot_id","source_geometry","source_snapshot"],)"
              R"(["output_binding","previous_snapshot","previous_timeline_times","shot_id","source_geometry",)"
              R"("source_snapshot"]])");
    EXPECT_EQ(judged(report, "[.expected_snapshots.shots[].shot_id]"), R"(["shot-1","shot-2","shot-3"])");
    // Every fingerprint is 64 lower-case hexadecimal digits.
    EXPECT_EQ(judged(report, "[.expected_snapshots | .. | objects | to_entries[] | select(.key | test(\"snapshot|binding\"))"
                             " | .value | test(\"^[0-9a-f]{64}$\")] | all"),
              "true");

    // The values are the evidence functions' own, of the evaluated timeline.
    const char* clips[] = {Project::first, Project::second, Project::third};
    const JSONValue& entries = *(*report["expected_snapshots"])["shots"];
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const JSONValue& entry = entries.arrayValue()->at(i);
        // The names cross over in this pair: source_snapshot is the hash of outputBinding, while
        // output_binding is the hash of outputSnapshot.
        EXPECT_EQ(*entry["source_snapshot"],
                  JSONValue(AIFilmProductionEvidence::fingerprint(AIFilmProductionEvidence::outputBinding(shots[i], t))));
        EXPECT_EQ(*entry["output_binding"],
                  JSONValue(AIFilmProductionEvidence::fingerprint(
                      AIFilmProductionEvidence::outputSnapshot(Project::id(clips[i]), t, true))));
        // The fingerprint stored at validation still equals the one computed now, although the
        // timeline has gained a production since. Storing a plan must not change what its own
        // bindings hash to, or a plan would be out of date as soon as it is saved.
        EXPECT_EQ(*entry["output_binding"], JSONValue(*plan.shots[i].boundSourceFingerprint));
        EXPECT_EQ(*entry["source_geometry"], AIFilmProductionTools::sourceGeometry(*t.clip(Project::id(clips[i])), t));
        // Three shots have two seams, at i = 0 and i = 1. The last shot has no right-hand
        // neighbour to index.
        if (i + 1 < 3) {
            EXPECT_EQ(*entry["next_snapshot"], JSONValue(AIFilmProductionEvidence::fingerprint(
                                                   AIFilmProductionEvidence::seamSnapshot(shots[i], shots[i + 1], t))));
            JSONValue::Array times;
            // The rate of 24 is written out here and not read from the timeline, so it has to
            // agree with the rate the report samples at.
            for (double x : AIFilmProductionEvidence::seamSampleTimes(
                     AIFilmProductionEvidence::ClipFrameSpan::of(*t.clip(Project::id(clips[i])), 24),
                     AIFilmProductionEvidence::ClipFrameSpan::of(*t.clip(Project::id(clips[i + 1])), 24)))
                times.emplace_back(x);
            EXPECT_EQ(*entry["next_timeline_times"], JSONValue(times));
            // A seam has one fingerprint, shown from both sides: the next_snapshot of shot-1 is
            // the previous_snapshot of shot-2.
            EXPECT_EQ(*entries.arrayValue()->at(i + 1)["previous_snapshot"], *entry["next_snapshot"]);
        }
    }
    const JSONValue& cues = *(*report["expected_snapshots"])["sound_cues"];
    // Stops the test when the count is wrong, because the lines below read element 0.
    ASSERT_EQ(cues.arrayValue()->size(), 1u);
    EXPECT_EQ(*cues.arrayValue()->at(0)["id"], JSONValue("cue-drone"));
    EXPECT_EQ(*cues.arrayValue()->at(0)["snapshot"],
              JSONValue(AIFilmProductionEvidence::fingerprint(
                  AIFilmProductionEvidence::alignmentSnapshot(plan.soundCues[0], shots, t))));
}

TEST_F(AIFilmProductionToolParts, MembersThatCannotBeBuiltAreLeftOut) {
    struct Case {
        const char* name;
        std::function<void(TimelineState&)> change;
    };
    // Both changes hit index 1, the clip of the middle shot, as that is the shot with a seam on
    // either side. The clip list is copied out, edited and assigned back.
    const std::vector<Case> cases = {
        {"its output clip hidden",
         [](TimelineState& t) {
             auto clips = t.mainClips.get();
             clips[1].isHidden = true;
             t.mainClips = clips;
         }},
        {"its output clip deleted",
         [](TimelineState& t) {
             auto clips = t.mainClips.get();
             clips.erase(clips.begin() + 1);
             t.mainClips = clips;
         }},
    };
    // The shots come from the plan and not from the changed timeline, so the middle shot still
    // names its clip after that clip is gone.
    const std::vector<AIFilmProductionGraph::Shot> shots = AIFilmProductionGraph::shots(plan);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimelineState t = project.timeline;
        c.change(t);
        const JSONValue report = AIFilmProductionTools::productionReport(t, {});
        // No output members for the middle shot; each seam side exactly when its snapshot builds.
        std::string keys = "[";
        // Asks the evidence function itself whether the seam between shot left and the next one
        // can be built. A throw means the report must leave that side out. The expected keys thus
        // follow the function's own rule instead of repeating it here.
        const auto builds = [&](std::size_t left) {
            try {
                (void)AIFilmProductionEvidence::seamSnapshot(shots[left], shots[left + 1], t);
                return true;
            } catch (const std::exception&) {
                return false;
            }
        };
        // Seam 1 lies after the middle shot and seam 0 before it. Keys are added in alphabetical
        // order to match jq: if only seam 0 builds, the text is ["previous_snapshot","shot_id"].
        if (builds(1)) keys += R"("next_snapshot",)";
        if (builds(0)) keys += R"("previous_snapshot",)";
        keys += R"("shot_id"])";
        // The sample times are taken out first because they need not come and go with the
        // snapshots. What remains must match exactly, which also proves that output_binding,
        // source_snapshot and source_geometry are absent.
        EXPECT_EQ(judged(report, ".expected_snapshots.shots[1] | keys - [\"next_timeline_times\", "
                                 "\"previous_timeline_times\"]"),
                  keys);
        // A deleted clip leaves no times to sample; the report and its readiness are there all the same.
        if (std::string(c.name).find("deleted") != std::string::npos) {
            EXPECT_EQ(judged(report, ".expected_snapshots.shots[1] | has(\"previous_timeline_times\")"), "false");
        }
        // The damage stays with the middle shot; its neighbours keep their output members.
        EXPECT_EQ(judged(report, "[.expected_snapshots.shots[0,2] | has(\"output_binding\")]"), "[true,true]");
        EXPECT_EQ(judged(report, "has(\"readiness\")"), "true");
    }
}

TEST_F(AIFilmProductionToolParts, AStoredPlanThatNoLongerReadsIsReportedInTheInvalidForm) {
    struct Case {
        const char* name;
        std::function<void(Json&)> damage;
        // Only the start of the message is fixed. A case that ends after the field path leaves the
        // rest of the wording open.
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no story", [](Json& j) { j.erase("story"); }, "production.story: missing"},
        {"an anchor role of another spelling",
         [](Json& j) {
             j["shots"][0]["anchors"] = Json::array({Json{{"role", "firstUsed"},
                                                          {"sourceEdge", "lastUsed"},
                                                          {"fromShotID", "s0"},
                                                          {"assetURL", "file:///tmp/a.png"},
                                                          {"sourceFrame", "e30="},
                                                          {"fingerprint", std::string(64, 'a')}}});
         },
         "production.shots[0].anchors[0].role: "},
        {"shot ids no longer unique",
         [](Json& j) { j["shots"][2]["film"] = j["shots"][0]["film"]; }, "production.shots: Shot ids must be unique."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json stored = plan.toJson();
        // Unlike the plan's own revision of 1, the 7 can only reach the report from the stored
        // JSON. It shows that the revision is still found when the rest no longer reads.
        stored["revision"] = 7;
        c.damage(stored);
        TimelineState t = project.timeline;
        // Wrapping damaged JSON does not throw; the strict reading happens inside the report,
        // which must turn the failure into a status.
        t.production = StoredFilmProduction::fromJson(stored);
        const JSONValue report = AIFilmProductionTools::productionReport(t, {});
        // The invalid form has just these four members: no plan, readiness or expected snapshots
        // that an agent could act on.
        EXPECT_EQ(judged(report, "keys"), R"(["message","official_generation_allowed","revision","status"])");
        EXPECT_EQ(judged(report, "[.revision, .status, .official_generation_allowed]"),
                  R"([7,"invalid_stored_production",false])");
        const std::string message = *report["message"]->stringValue();
        EXPECT_EQ(message.substr(0, c.message.size()), c.message) << message;
    }
}

TEST_F(AIFilmProductionToolParts, SourceGeometryNamesTheSpanAndItsUsedFramesOrNullForAStill) {
    TimelineState t = project.timeline;
    t.frameRate = ProjectFrameRate::fps30;
    EditClip moving = *t.clip(Project::id(Project::second));
    // The reported path is decoded and normalised: "./" goes, "takes/.." cancels out and %20
    // becomes a space, which leaves /var/film/take 1.mov.
    moving.sourceURL = "file:///var/film/./takes/../take%201.mov";
    moving.sourceStart = 0.5;
    // The span is measured in source seconds, so source_out is 0.5 + 2 = 2.5 and the speed of 2
    // does not enter into it.
    moving.sourceDuration = 2;
    moving.speed = 2;
    moving.timelineStart = 4;
    const auto used = AIFilmProductionEvidence::usedFrameBounds(AIFilmProductionEvidence::ClipFrameSpan::of(moving, 30));
    // The bounds are optional and are dereferenced below, so the test cannot go on without them.
    ASSERT_TRUE(used);
    EXPECT_EQ(AIFilmProductionTools::sourceGeometry(moving, t),
              JSONValue::object({{"source_file", "/var/film/take 1.mov"},
                                 {"source_in", 0.5},
                                 {"source_out", 2.5},
                                 {"source_duration", 2.0},
                                 {"speed", 2.0},
                                 {"timeline_start", 4.0},
                                 {"fps", 30.0},
                                 {"first_project_time", used->first},
                                 {"last_project_time", used->second}}));

    EditClip empty = moving;
    // With no duration there are no used frames, so both project times are null. The object itself
    // remains, and source_out falls back on source_in: 0.5 + 0 = 0.5.
    empty.sourceDuration = 0;
    const JSONValue none = AIFilmProductionTools::sourceGeometry(empty, t);
    EXPECT_EQ(judged(none, "[.first_project_time, .last_project_time, .source_out]"), "[null,null,0.5]");

    // Either mark is enough by itself to make a still: an image URL, or a conversion that is yet
    // to be done. The whole geometry is then null, not an object with null members.
    EditClip still = moving;
    still.stillImageURL = "file:///var/film/still.png";
    EditClip converting = moving;
    converting.needsStillConversion = true;
    for (const EditClip& c : {still, converting}) EXPECT_TRUE(AIFilmProductionTools::sourceGeometry(c, t).isNull());
}

TEST_F(AIFilmProductionToolParts, TheAuthoringStepHoldsTheRevisionLockAndReplacesAPlanThatNoLongerReads) {
    const std::string stale = "tool: Production changed; read get_timeline again before authoring.";
    // A timeline without a plan counts as revision 0, so a first plan has to be sent with 0.
    TimelineState none = project.timeline;
    none.production.reset();
    Json damagedJson = plan.toJson();
    // The revision stays readable while the missing story makes the plan unreadable, so the lock
    // still has a number to hold the caller to.
    damagedJson["revision"] = 5;
    damagedJson.erase("story");
    TimelineState damaged = project.timeline;
    damaged.production = StoredFilmProduction::fromJson(damagedJson);
    const PellamCatalog offered = filmauthoring::catalogue();
    struct Case {
        const char* name;
        const TimelineState* timeline;
        std::int64_t expected;
        JSONValue production;
        std::string outcome;  // the refusal, "removed" or the revision of the plan to install
    };
    // An accepted plan gets the expected revision plus one: 0 gives 1 and 5 gives 6. Null removes
    // the plan but is held to the same lock, and removing where there is none succeeds. Damage
    // does not open the lock: the unreadable plan at 5 still refuses 0.
    const std::vector<Case> cases = {
        {"a first plan", &none, 0, toolsPlanJSON(), "1"},
        {"a first plan against revision 1", &none, 1, toolsPlanJSON(), stale},
        {"the stored plan against revision 0", &project.timeline, 0, toolsPlanJSON(), stale},
        {"the stored plan against revision 2", &project.timeline, 2, toolsPlanJSON(), stale},
        {"null with the current revision", &project.timeline, 1, JSONValue(), "removed"},
        {"null with an old revision", &project.timeline, 0, JSONValue(), stale},
        {"null without a plan", &none, 0, JSONValue(), "removed"},
        {"a plan over one that no longer reads", &damaged, 5, toolsPlanJSON(), "6"},
        {"a plan over one that no longer reads, revision 0", &damaged, 0, toolsPlanJSON(), stale},
        {"null over one that no longer reads", &damaged, 5, JSONValue(), "removed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Success is thrown as well, so that both outcomes come back from refusal as text: an
        // installed revision 6 reads "tool: 6", a removal "tool: removed".
        const std::string outcome = filmauthoring::refusal([&] {
            const auto authored = AIFilmProductionTools::authoredProduction(c.production, c.expected,
                                                                             captureOf(*c.timeline), {}, &offered);
            throw AIToolError(authored ? std::to_string(authored->revision) : "removed");
        });
        // The stale message already carries the "tool: " prefix; the short outcomes get it here.
        EXPECT_EQ(outcome, c.outcome.rfind("tool: ", 0) == 0 ? c.outcome : "tool: " + c.outcome);
    }
    // The same plan sent back with its revision comes back as stored.
    const JSONValue reported = *AIFilmProductionTools::productionReport(project.timeline, {})["plan"];
    EXPECT_EQ(AIFilmProductionTools::authoredProduction(reported, 1, captureOf(project.timeline), {}, &offered), plan);
}

TEST_F(AIFilmProductionToolParts, TheStrictReadingOfAStoredPlanNamesTheFieldUnderProduction) {
    struct Case {
        Json stored;
        std::string refusal;
    };
    // In turn: a value that is no object, so there is no field to name; a missing story; and a
    // revision of the wrong type. Unlike the refusals of the authoring step, these start with the
    // field path and carry no "tool: " prefix.
    const std::vector<Case> cases = {
        {Json("plan"), "production: "},
        {Json{{"revision", 1}, {"shots", Json::array()}, {"soundCues", Json::array()}}, "production.story: "},
        {Json{{"revision", "one"}, {"story", "s"}, {"shots", Json::array()}, {"soundCues", Json::array()}},
         "production.revision: "},
    };
    for (const Case& c : cases) {
        const std::string refused = filmauthoring::refusal(
            [&] { (void)AIFilmProductionGraph::storedPlan(StoredFilmProduction::fromJson(c.stored)); });
        EXPECT_EQ(refused.substr(0, c.refusal.size()), c.refusal) << c.stored.dump() << " → " << refused;
    }
    TimelineState t;
    // No stored plan is an empty result and not a refusal; only a plan that is there and does not
    // read throws.
    EXPECT_FALSE(AIFilmProductionGraph::storedPlan(t));
    // Storing the plan and reading it back strictly must give an equal value.
    EXPECT_EQ(AIFilmProductionGraph::storedPlan(project.timeline), plan);
}

}  // namespace
}  // namespace tavlen
