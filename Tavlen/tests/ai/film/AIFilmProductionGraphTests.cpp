// The production graph: the whole-plan check (one row per rule, in the order the rules run),
// the revision rule authoring applies, and the small queries the reports and checks use.
#include "Tavlen/ai/film/AIFilmFingerprint.h"
#include "Tavlen/ai/film/AIFilmProductionGraph.h"
#include "Tavlen/tests/ai/film/FilmPlanFixtures.h"
#include "Tavlen/tests/cloud/film/FilmFixtures.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "model/timeline/EditClip.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace tavlen;
namespace Graph = tavlen::AIFilmProductionGraph;
using mcpkit::JSONValue;
using Plan = FilmProductionState;
using Role = FilmProductionState::Role;

namespace {

// These constants hold the full refusal texts. Several rules can reject the same plan, so the text
// is what tells the tests which rule spoke first.
const std::string productionGraphTestCount = "production: Invalid stored revision or shot count.";
const std::string productionGraphTestIDs = "production.shots: Shot ids must be unique.";
const std::string productionGraphTestClips = "production.shots: An output clip cannot belong to two shots.";
const std::string productionGraphTestOrder =
    "production.shots: Shot index/total must match the authoritative ordered list.";
const std::string productionGraphTestNeighbour =
    "production.shots: Neighbor id/render/state/sound bed must match the authoritative shot.";
const std::string productionGraphTestCut = "production.shots: Both declarations of the same cut must agree.";
const std::string productionGraphTestNewShot = "production.shot.revision: A new shot starts at revision 1.";
const std::string productionGraphTestAdvance =
    "production.shot.revision: Changed shot declarations advance by exactly one; unchanged shots keep their revision.";
const std::string productionGraphTestStory =
    "production.story: A nonempty string of at most 2000 UTF-16 characters is required.";

// Turns a check into a comparable string: empty when it accepts, the description when it refuses.
// Only PellamFilmError counts as a refusal; any other exception escapes and fails the test.
std::string productionGraphTestRefusal(const std::function<void()>& check) {
    try {
        check();
        return "";
    } catch (const PellamFilmError& error) {
        return error.description();
    }
}

// Shot i's stored film with the members at the paths changed (a missing value removes one).
void productionGraphTestEditFilm(Plan& plan, const filmplan::Story& story, std::size_t i,
                                 const filmplan::Story::FilmEdits& edits) {
    // The whole stored record is replaced by one built from `story`, so changes made earlier to
    // that shot in the plan are lost. An index past the end throws from at().
    plan.shots.at(i) = story.storedShotWith(i, edits);
}

// A render of shot i that differs from the fixture's in its prompt only.
JSONValue productionGraphTestNewRender(std::size_t i) {
    return filmtest::withMember(filmplan::render(i), "prompt", JSONValue("A new take: the valve sticks."));
}

// The clip's length on the timeline is its source duration divided by its speed, so 4 at speed 2
// takes up 2.
EditClip productionGraphTestClip(double timelineStart, double sourceDuration, double speed) {
    EditClip clip;
    clip.timelineStart = timelineStart;
    clip.sourceDuration = sourceDuration;
    clip.speed = speed;
    return clip;
}

}  // namespace

// Every row changes a fresh copy of a valid three-shot plan and names the refusal it must meet.
// Rows that break two rules at once pin the order, because the expected text belongs to the rule
// that must run first. A new rule should be placed with that order in mind, or those rows change
// their answer.
TEST(AIFilmProductionGraph, WholePlanRulesInOrder) {
    const auto three = filmplan::story(3);
    struct Case {
        const char* name;
        std::function<void(Plan&)> change;
        std::string refusal;  // "" when accepted
    };
    // One id shared by the clip rows, so that two shots can be given the very same output clip.
    const auto uuid = platform::Uuid::random();
    const std::vector<Case> cases{
        {"valid", [](Plan&) {}, ""},
        {"revision 0", [](Plan& p) { p.revision = 0; }, productionGraphTestCount},
        {"revision 100000", [](Plan& p) { p.revision = 100000; }, ""},
        {"revision 100001", [](Plan& p) { p.revision = 100001; }, productionGraphTestCount},
        {"no shots", [](Plan& p) { p.shots.clear(); }, productionGraphTestCount},
        {"101 shots", [](Plan& p) { p = filmplan::story(101).plan(); }, productionGraphTestCount},
        {"the count comes before the story", [](Plan& p) { p.revision = 0; p.story = " "; }, productionGraphTestCount},
        {"story of spaces and line breaks", [](Plan& p) { p.story = "  \n\t "; }, productionGraphTestStory},
        {"story of 2000 UTF-16 units", [](Plan& p) {
             // 1000 characters of two units each make exactly 2000, the largest accepted length.
             // The same text is 4000 bytes and 1000 code points, so this row fails if the limit is
             // counted in bytes.
             p.story.clear();
             for (int i = 0; i < 1000; ++i) p.story += "\xF0\x9F\x8E\xAC";  // two units each
         },
         ""},
        {"story of 2001 UTF-16 units", [](Plan& p) {
             // The single "a" adds one unit to the 2000, giving 2001, the smallest length refused.
             p.story = "a";
             for (int i = 0; i < 1000; ++i) p.story += "\xF0\x9F\x8E\xAC";
         },
         productionGraphTestStory},
        {"the story comes before the shots", [](Plan& p) { p.story = ""; p.shots[1].film = "{}"; },
         productionGraphTestStory},
        {"a film refused by its reader",
         [&](Plan& p) { productionGraphTestEditFilm(p, three, 1, {{"footage", JSONValue("stock")}}); },
         "film: Only original_film / science_fiction / none is supported."},
        {"a render refused by its reader", [](Plan& p) { p.shots[2].render = R"({"kind":"video"})"; },
         "production.render.kind: Official shots accept image, text_to_video or image_to_video."},
        {"repeated shot id",
         [&](Plan& p) { productionGraphTestEditFilm(p, three, 2, {{"shot.id", JSONValue(filmplan::shotID(0))}}); },
         productionGraphTestIDs},
        {"one output clip for two shots", [&](Plan& p) { p.shots[0].outputClipID = uuid; p.shots[2].outputClipID = uuid; },
         productionGraphTestClips},
        {"two shots bound to two clips",
         [](Plan& p) { p.shots[0].outputClipID = platform::Uuid::random(); p.shots[1].outputClipID = platform::Uuid::random(); },
         ""},
        {"ids are checked before clips",
         [&](Plan& p) {
             // Two faults together: shots 0 and 2 share an id, and shots 0 and 1 share a clip. The
             // id refusal has to win.
             productionGraphTestEditFilm(p, three, 2, {{"shot.id", JSONValue(filmplan::shotID(0))}});
             p.shots[0].outputClipID = uuid;
             p.shots[1].outputClipID = uuid;
         },
         productionGraphTestIDs},
        {"shots out of story order", [](Plan& p) { std::swap(p.shots[0], p.shots[1]); }, productionGraphTestOrder},
        {"a total that is not the shot count", [](Plan& p) { p.shots.pop_back(); }, productionGraphTestOrder},
        {"next names another shot",
         [&](Plan& p) { productionGraphTestEditFilm(p, three, 0, {{"next.shot_id", JSONValue("shot-9")}}); },
         productionGraphTestNeighbour},
        {"previous names another shot",
         [&](Plan& p) { productionGraphTestEditFilm(p, three, 2, {{"previous.shot_id", JSONValue("shot-9")}}); },
         productionGraphTestNeighbour},
        {"next repeats an old render",
         [&](Plan& p) {
             // The new record for shot 1 comes from a story that knows the new render, so it is
             // consistent in itself. Shot 0's record stays as it was and still repeats the old
             // render as its next neighbour.
             auto changed = three;
             changed.renders[1] = productionGraphTestNewRender(1);
             p.shots[1] = changed.storedShot(1);
         },
         productionGraphTestNeighbour},
        {"previous repeats an old render",
         [&](Plan& p) {
             // The mirror case: shot 0 gets the new render, while shot 1's record still repeats
             // the old one as its previous neighbour.
             auto changed = three;
             changed.renders[0] = productionGraphTestNewRender(0);
             p.shots[0] = changed.storedShot(0);
         },
         productionGraphTestNeighbour},
        {"a neighbour's state is not the shot's boundary",
         [&](Plan& p) {
             // Shot 2 looks up throughout, so its own record is continuous, but shot 1 ends looking at the valve.
             productionGraphTestEditFilm(p, three, 1,
                                         {{"shot.entry.gaze", JSONValue("up")},
                                          {"shot.exit.gaze", JSONValue("up")},
                                          {"previous.exit.gaze", JSONValue("up")},
                                          {"next.entry.gaze", JSONValue("up")}});
             // The last shot is changed as well, so that it agrees with the middle one. The only
             // mismatch left is at the cut between the first and the middle shot.
             productionGraphTestEditFilm(p, three, 2, {{"shot.entry.gaze", JSONValue("up")},
                                                       {"shot.exit.gaze", JSONValue("up")},
                                                       {"previous.exit.gaze", JSONValue("up")}});
         },
         productionGraphTestNeighbour},
        {"a neighbour's sound bed is not the shot's",
         [&](Plan& p) {
             // The shot's own bed and the bed it gives for its previous neighbour change together,
             // which keeps this record consistent. The middle shot itself still has its old bed,
             // and that is the mismatch.
             productionGraphTestEditFilm(p, three, 2,
                                         {{"sound.bed_id", JSONValue("bed-wind")}, {"previous.sound_bed_id", JSONValue("bed-wind")}});
         },
         productionGraphTestNeighbour},
        {"the two sides of a cut disagree",
         [&](Plan& p) {
             // Only the last shot's side of the cut changes; the middle shot's `next` still
             // declares the old one. Ids, renders, states and beds all still match, so the
             // neighbour rule lets it through to the cut rule.
             productionGraphTestEditFilm(
                 p, three, 2,
                 {{"previous.cut", JSONValue::object({{"type", "time_jump"},
                                                     {"reason", "A moment later, nothing has moved."},
                                                     {"reset_fields", JSONValue(JSONValue::Array{})}})}});
         },
         productionGraphTestCut},
        {"neighbours are checked before the cut",
         [&](Plan& p) {
             // Both faults sit in the same record, a wrong previous id and a cut declared
             // differently, so the answer shows which comparison comes first.
             productionGraphTestEditFilm(
                 p, three, 1,
                 {{"previous.shot_id", JSONValue("shot-9")},
                  {"previous.cut", JSONValue::object({{"type", "time_jump"},
                                                     {"reason", "A moment later, nothing has moved."},
                                                     {"reset_fields", JSONValue(JSONValue::Array{})}})}});
         },
         productionGraphTestNeighbour},
        {"stored evidence rules run last",
         [](Plan& p) { p.shots[1].boundSourceFingerprint = filmplan::fingerprint(); },
         "production: An unbound shot has no output binding."},
        {"the order is checked before the evidence",
         [](Plan& p) { p.shots[1].boundSourceFingerprint = filmplan::fingerprint(); std::swap(p.shots[0], p.shots[2]); },
         productionGraphTestOrder},
    };
    for (const auto& c : cases) {
        // Taking a new plan for every row keeps one row's damage out of the next.
        auto plan = three.plan();
        c.change(plan);
        const auto refusal = productionGraphTestRefusal([&] { Graph::shots(plan); });
        EXPECT_EQ(refusal, c.refusal) << c.name;
    }
}

TEST(AIFilmProductionGraph, ShotsComeBackDecodedInStoredOrder) {
    // 100 is the largest count accepted, as 101 is refused above. With 1, the same shot is both
    // first and last, so it has neither neighbour.
    for (const std::size_t n : {1u, 2u, 3u, 100u}) {
        auto plan = filmplan::story(n).plan();
        // A binding on the last shot gives the records something beyond the fixture's
        // declarations, so the comparison below also shows that it is carried through.
        plan.shots.back().outputClipID = platform::Uuid::random();
        const auto shots = Graph::shots(plan);
        ASSERT_EQ(shots.size(), n);
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_EQ(shots[i].record, plan.shots[i]);
            EXPECT_EQ(shots[i].film.shot.id, filmplan::shotID(i));
            // The prompt is compared with the fixture's render, which shows that each shot is
            // decoded from its own stored render and not from a neighbour's.
            EXPECT_EQ(shots[i].render.prompt, *filmplan::render(i).stringMember("prompt"));
        }
        EXPECT_EQ(shots.front().film.previous.has_value(), false);
        EXPECT_EQ(shots.back().film.next.has_value(), false);
    }
}

// Each row authors a new plan from a copy of the stored story, whose shots are all at revision 1,
// and checks it against the stored shots. A shot's declaration includes what it repeats of its
// neighbours and the total, so one change can oblige other shots to advance too.
TEST(AIFilmProductionGraph, RevisionRule) {
    const auto stored = filmplan::story(3);
    struct Case {
        const char* name;
        // Applied to the story before the plan is made from it, so neighbour records and totals
        // follow the change by themselves.
        std::function<void(filmplan::Story&)> declare;  // what the new plan declares
        // Applied to the finished plan, so it can set fields that are no part of the declarations.
        std::function<void(Plan&)> observe;             // what it records beside the declarations
        std::string refusal;
    };
    const auto nothing = [](Plan&) {};
    const std::vector<Case> cases{
        {"unchanged shots keep their revisions", [](auto&) {}, nothing, ""},
        {"an unchanged shot raised", [](auto& s) { s.revisions[0] = 2; }, nothing, productionGraphTestAdvance},
        {"shot 3's render changed, it and shot 2 advance",
         [](auto& s) {
             // The render at index 2 is repeated in shot 1's `next`, so both records change and
             // both go from 1 to 2. Shot 0 is not next to it and stays at 1.
             s.renders[2] = productionGraphTestNewRender(2);
             s.revisions[2] = 2;
             s.revisions[1] = 2;  // its next neighbour repeats the new render
         },
         nothing, ""},
        {"shot 3's render changed, only it advances",
         [](auto& s) {
             // Shot 1 stays at revision 1 although its `next` now holds the new render, and that
             // alone is refused.
             s.renders[2] = productionGraphTestNewRender(2);
             s.revisions[2] = 2;
         },
         nothing, productionGraphTestAdvance},
        {"shot 3's render changed, nothing advances", [](auto& s) { s.renders[2] = productionGraphTestNewRender(2); },
         nothing, productionGraphTestAdvance},
        {"a changed shot advances by two",
         [](auto& s) {
             // Shot 1 advances correctly here, so the refusal can come only from shot 2 jumping
             // from 1 to 3.
             s.renders[2] = productionGraphTestNewRender(2);
             s.revisions[2] = 3;
             s.revisions[1] = 2;
         },
         nothing, productionGraphTestAdvance},
        {"the binding, review and anchors play no part", [](auto&) {},
         [](Plan& p) {
             // The clip id is set together with the fingerprint because Graph::shots, which reads
             // this plan first, refuses a fingerprint on an unbound shot. All revisions stay at 1.
             p.shots[0].outputClipID = platform::Uuid::random();
             p.shots[0].boundSourceFingerprint = filmplan::fingerprint();
             p.shots[0].review = filmplan::review(0);
             p.shots[1].anchors = {filmplan::anchor(Role::first)};
         },
         ""},
        {"a new fourth shot at revision 1",
         [](auto& s) {
             // The total goes from 3 to 4 in every stored shot, and the third also gains a next
             // neighbour, so all three must go from 1 to 2 while the added shot begins at 1.
             s.renders.push_back(filmplan::render(3));
             s.revisions = {2, 2, 2, 1};  // the stored three changed their total
         },
         nothing, ""},
        {"a new fourth shot at revision 2",
         [](auto& s) {
             // The stored three advance correctly again, so only the new shot's starting revision
             // is at fault.
             s.renders.push_back(filmplan::render(3));
             s.revisions = {2, 2, 2, 2};
         },
         nothing, productionGraphTestNewShot},
        {"a stored shot left out is dropped",
         [](auto& s) {
             // Both remaining shots see their total fall from 3 to 2, so both advance. The missing
             // third shot raises no refusal of its own.
             s.renders.pop_back();
             s.revisions = {2, 2};
         },
         nothing, ""},
    };
    const auto storedShots = Graph::shots(stored.plan());
    for (const auto& c : cases) {
        auto story = stored;
        c.declare(story);
        auto authored = story.plan();
        c.observe(authored);
        // The authored plan is read inside the guarded call, so a plan broken by its row shows up
        // as a refusal text instead of ending the test.
        const auto refusal = productionGraphTestRefusal([&] { Graph::checkRevisions(Graph::shots(authored), storedShots); });
        EXPECT_EQ(refusal, c.refusal) << c.name;
    }
}

// With no stored shots every authored shot is new, so revision 1 passes and revision 2 is refused.
// The second half stores a shot at revision 2 and changes nothing but that number.
TEST(AIFilmProductionGraph, RevisionRuleAgainstNoStoredPlanAndAfterARevisionOnly) {
    auto story = filmplan::story(2);
    EXPECT_EQ(productionGraphTestRefusal([&] { Graph::checkRevisions(Graph::shots(story.plan()), {}); }), "");
    story.revisions[1] = 2;
    EXPECT_EQ(productionGraphTestRefusal([&] { Graph::checkRevisions(Graph::shots(story.plan()), {}); }),
              productionGraphTestNewShot);
    // Stored at revision 2, authored with only that number changed back: the declaration is the
    // same, so the revision must stay 2.
    const auto stored = Graph::shots(story.plan());
    auto same = story;
    same.revisions[1] = 1;
    EXPECT_EQ(productionGraphTestRefusal([&] { Graph::checkRevisions(Graph::shots(same.plan()), stored); }),
              productionGraphTestAdvance);
    // 3 is exactly one more than the stored 2, yet it is refused, because only a changed
    // declaration may advance.
    same.revisions[1] = 3;
    EXPECT_EQ(productionGraphTestRefusal([&] { Graph::checkRevisions(Graph::shots(same.plan()), stored); }),
              productionGraphTestAdvance);
    EXPECT_EQ(productionGraphTestRefusal([&] { Graph::checkRevisions(stored, stored); }), "");
}

// Goes through the small queries one by one, mostly at their edges: empty lists, exact limits, and
// values that are not finite.
TEST(AIFilmProductionGraph, Queries) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const auto shots = Graph::shots(filmplan::story(2).plan());

    // An empty list of ids is satisfied by any plan, and the order of the ids does not matter. One
    // unknown id is enough to fail the whole list.
    EXPECT_TRUE(Graph::allShotsExist({}, shots));
    EXPECT_TRUE(Graph::allShotsExist({"shot-2", "shot-1"}, shots));
    EXPECT_FALSE(Graph::allShotsExist({"shot-1", "shot-3"}, shots));
    EXPECT_FALSE(Graph::allShotsExist({"shot-1"}, {}));

    struct Times {
        std::vector<double> times;
        bool inside;
    };
    // The window starts at 2 and is 3 long, so it runs from 2 up to but not including 5. One time
    // outside it, or one NaN, fails the whole list even when the others fit.
    for (const auto& c : std::vector<Times>{{{}, true}, {{2}, true}, {{2, 4.999}, true}, {{5}, false},
                                            {{1.999}, false}, {{nan}, false}, {{inf}, false}, {{3, nan}, false}})
        EXPECT_EQ(Graph::allTimes(c.times, 2, 3), c.inside) << ::testing::PrintToString(c.times);

    struct Between {
        double time;
        EditClip first, second;
        bool inside;
    };
    const auto a = productionGraphTestClip(2, 4, 1);   // 2 to 6
    const auto b = productionGraphTestClip(6, 4, 2);   // 6 to 8
    // The clip ends at 6 + 1 / 0.05 = 26. Dividing by the raw 0.01 would put the end at 106, and
    // the row for time 26 would wrongly count as inside.
    const auto slow = productionGraphTestClip(6, 1, 0.01);  // its speed counts as 0.05: 6 to 26
    // The span runs from the first clip's start, included, to the second clip's end, excluded. For
    // `a` and `b` that is 2 to 8, so 7.999 is inside and 8 is not.
    for (const auto& c : std::vector<Between>{{2, a, b, true},
                                              {1.999, a, b, false},
                                              {7.999, a, b, true},
                                              {8, a, b, false},
                                              {25.9, a, slow, true},
                                              {26, a, slow, false},
                                              {nan, a, b, false}})
        EXPECT_EQ(Graph::time(c.time, c.first, c.second), c.inside) << c.time;

    struct Cover {
        std::vector<double> requested, recorded;
        double tolerance;
        bool covered;
    };
    // Each requested time needs a recorded one within the tolerance, in whatever order they come.
    // The rows at 1.02 and 0.98 lie right on the limit: in doubles their distance from 1.0 comes
    // out slightly above 0.02, so a bare comparison of the difference with the tolerance would
    // refuse them. A NaN on either side matches nothing.
    for (const auto& c : std::vector<Cover>{{{1.0}, {1.02}, 0.02, true},
                                            {{1.0}, {0.98}, 0.02, true},
                                            {{1.0}, {1.03}, 0.02, false},
                                            {{1.0}, {}, 0.02, false},
                                            {{}, {}, 0.02, true},
                                            {{1.0, 2.0}, {2.01, 0.99}, 0.02, true},
                                            {{1.0, 2.0}, {1.0}, 0.02, false},
                                            {{1.0}, {nan, inf}, 0.02, false},
                                            {{nan}, {1.0}, 0.02, false}})
        EXPECT_EQ(Graph::covers(c.requested, c.recorded, c.tolerance), c.covered)
            << ::testing::PrintToString(c.requested) << " by " << ::testing::PrintToString(c.recorded);

    // The required roles must all be present, whatever their order, and an empty requirement is
    // met even without anchors.
    const std::vector<FilmProductionState::SourceAnchor> firstOnly{filmplan::anchor(Role::first)};
    EXPECT_TRUE(Graph::hasAnchors({}, {}));
    EXPECT_TRUE(Graph::hasAnchors({Role::first}, firstOnly));
    EXPECT_FALSE(Graph::hasAnchors({Role::first, Role::last}, firstOnly));
    EXPECT_TRUE(Graph::hasAnchors({Role::last, Role::first},
                                  {filmplan::anchor(Role::first), filmplan::anchor(Role::last)}));
}

// The expected digest comes from an outside tool, so the test does not judge the hashing code by
// itself. The tool must see the text without a trailing line break, since one more byte would give
// a different digest.
TEST(AIFilmProductionGraph, AlignmentIsCurrentWhenTheCueHoldsTheValuesSHA256) {
    ORVIK_REQUIRE_TOOL("sha256sum");
    const auto expected = JSONValue::object({{"cue", "music"}, {"at", 1.5}, {"segments", JSONValue::array({1, 2})}});
    // coreutils computes the digest of the value's compact sorted text.
    const auto judged = mediatest::runTool({"/bin/sh", "-c", "printf '%s' \"$1\" | sha256sum", "sh", expected.encodedString()});
    ASSERT_GE(judged.out.size(), 64u);
    // The tool prints the 64 hexadecimal digits first and then the input's name, so only the first
    // 64 characters are the digest.
    const std::string digest = judged.out.substr(0, 64);

    auto cue = filmplan::cue("music", {0});
    // A cue that has no alignment yet is not current.
    EXPECT_FALSE(Graph::alignmentIsCurrent(expected, cue));
    cue.alignment = FilmProductionState::Alignment{digest, std::nullopt, std::nullopt};
    EXPECT_TRUE(Graph::alignmentIsCurrent(expected, cue));
    // The cue still holds the digest of the first value, so any other expected value must make it
    // out of date.
    EXPECT_FALSE(Graph::alignmentIsCurrent(JSONValue::object({{"cue", "music"}}), cue));
    // Now the value stays and the stored digest is replaced by a different one, which covers the
    // mismatch from the cue's side.
    cue.alignment->fingerprint = filmplan::fingerprint();
    EXPECT_FALSE(Graph::alignmentIsCurrent(expected, cue));
}
