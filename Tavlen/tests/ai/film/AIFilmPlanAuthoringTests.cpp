// Authoring a film production plan: one row per refusal with its field and message (the first
// failing rule only, nothing returned), the revision a changed plan gets and the stored plan an
// unchanged one gets back, the catalogue check of new renders, and how bindings, clips and
// anchors are kept, echoed or bound again.
#include "Tavlen/ai/film/AIFilmPlanAuthoring.h"

#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/film/AIFilmFingerprint.h"
#include "Tavlen/ai/film/AIFilmGraphShot.h"
#include "Tavlen/ai/film/AIFilmOutputSnapshot.h"
#include "Tavlen/ai/film/AIFilmPlanJSON.h"
#include "Tavlen/ai/film/AIFilmProductionGraph.h"
#include "Tavlen/ai/film/AIFilmSourceAnchors.h"
#include "Tavlen/tests/ai/film/AIFilmAnchorScene.h"
#include "Tavlen/tests/ai/film/AIFilmAuthoringFixture.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tavlen {
namespace {

using filmauthoring::Project;
using filmauthoring::refusal;
using filmauthoring::with;
using mcpkit::JSONValue;

const std::string story = "A pilot opens the hatch, turns the valve and looks out.";

// The agent's plan of the story, each of its first three shots bound to its clip by the short id
// get_timeline shows.
std::vector<JSONValue> boundShots(const filmplan::Story& story = filmplan::story(3)) {
    // The clip ids follow shot order: shot 0 gets the first clip, shot 1 the second, shot 2 the
    // third. A test that swaps or drops entries afterwards moves the bindings along with the
    // shots.
    std::vector<JSONValue> shots = filmauthoring::shotObjects(story);
    const char* clips[] = {Project::first, Project::second, Project::third};
    // The bound of three is the length of `clips`. A shorter story binds only the shots it has,
    // and a longer one leaves its later shots without a clip id.
    for (std::size_t i = 0; i < shots.size() && i < 3; ++i)
        shots[i] = with(shots[i], "clip_id", Project::shortID(clips[i]));
    return shots;
}

// Each emoji is two UTF-16 units and four UTF-8 bytes.
std::string emoji(std::size_t count) {
    // This tells unit counting apart from other measures: 1000 emoji are 2000 UTF-16 units,
    // exactly the story's limit, but 4000 bytes, while 1001 emoji are 2002 units and one emoji too
    // many.
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += "\U0001F680";
    return text;
}

// The accepted baseline that tests alter in one place at a time. It must stay valid as a first
// save, or the refusal rows would report a fault of the baseline instead of their own.
JSONValue threeShotPlan() { return filmauthoring::plan(story, boundShots()); }

// Only the id varies between cues. The cue names shot-1, so a plan that carries it needs a shot of
// that id.
JSONValue music(const char* id = "cue-drone") {
    return JSONValue::object({{"id", id},
                              {"shot_ids", JSONValue::array({"shot-1"})},
                              {"layer", "music"},
                              {"purpose", "Let the drone carry the opening."},
                              {"at", 0.25},
                              {"duration", 0.5}});
}

// `plan` with the member `key` of shot `index` set (or removed).
JSONValue withShot(const JSONValue& plan, std::size_t index, const std::string& key, std::optional<JSONValue> value) {
    // The array is copied, changed and put into a new plan, so the plan passed in stays usable for
    // the next case. It must already hold a `shots` list. An empty `value` removes the key,
    // whereas a JSON null keeps the key with null in it, and authoring can treat the two
    // differently: missing anchors are accepted, null anchors are refused.
    JSONValue::Array shots = *(*plan["shots"]).arrayValue();
    shots.at(index) = with(shots[index], key, std::move(value));
    return with(plan, "shots", JSONValue(std::move(shots)));
}

// GoogleTest builds a new fixture object for each test, so a test may change `project.timeline`
// without affecting the others.
class AIFilmPlanAuthoring : public ::testing::Test {
protected:
    void SetUp() override { ORVIK_REQUIRE_TOOL("ffmpeg"); }

    // The defaults describe a first save: expected revision 0, no stored plan, and a catalogue at
    // hand. A test of a later save passes the stored plan together with the revision it expects to
    // replace.
    FilmProductionState author(const JSONValue& production, std::int64_t expectedRevision = 0,
                               const std::optional<FilmProductionState>& stored = std::nullopt,
                               bool withCatalogue = true) const {
        const PellamCatalog offered = filmauthoring::catalogue();
        // A null catalogue pointer stands for a caller that has not read the models yet. That is
        // different from a catalogue that lacks a model, and the two are refused with different
        // messages.
        return AIFilmProductionGraph::validateAuthored(production, expectedRevision, stored, project.timeline,
                                                       readable, withCatalogue ? &offered : nullptr);
    }
    std::string refused(const JSONValue& production, std::int64_t expectedRevision = 0,
                        const std::optional<FilmProductionState>& stored = std::nullopt,
                        bool withCatalogue = true) const {
        // The authored state is dropped here because only the refusal text is compared. Tests that
        // need the result call `author` directly.
        return refusal([&] { author(production, expectedRevision, stored, withCatalogue); });
    }
    // The plan as get_timeline reports it for the agent to send back.
    JSONValue reported(const FilmProductionState& plan) const {
        // Short ids come from the timeline as it is at the moment of the call. Build the echo
        // after changing the timeline if the test is about what the agent would see then.
        return AIFilmProductionGraph::planJSON(plan.story, AIFilmProductionGraph::shots(plan), plan.soundCues,
                                               AIShortIDs(project.timeline));
    }
    // The fingerprint is computed from the present timeline, so the same clip gives another value
    // once it has moved. Expected values have to be taken while the timeline is in the state being
    // tested.
    std::string currentBinding(const char* clip) const {
        return AIFilmProductionEvidence::fingerprint(
            AIFilmProductionEvidence::outputSnapshot(Project::id(clip), project.timeline, true));
    }

    Project project;
    // Nothing in this fixture fills the set. The anchor test passes its scene's own set instead.
    std::set<std::filesystem::path> readable;
};

TEST_F(AIFilmPlanAuthoring, EachRuleRefusesWithItsFieldAndOnlyTheFirstFailure) {
    // Indexes in messages count from 0 while shot ids count from 1, so `shots[1]` is the shot
    // called shot-2. The rows alter the middle shot so that a wrong index in a message would show.
    const std::string S = "production.shots[1]";
    const std::string bounded80 = "A nonempty string of at most 80 UTF-16 characters is required.";
    // A value that is not a list and a list that is too long share this one message, so three rows
    // use it.
    const std::string anchors = "production.anchors: Expected at most one first and one last anchor.";
    const JSONValue good = threeShotPlan();
    std::vector<JSONValue> swapped = boundShots();
    // Each film carries its own index and total. Swapping the entries without rewriting those
    // numbers leaves shot 2 of 3 in first place, which is what the ordering rule catches.
    std::swap(swapped[0], swapped[1]);
    // None of these shots has a clip, so when one row adds a binding to the middle shot, that
    // binding is the only thing wrong with the plan.
    std::vector<JSONValue> unbound = filmauthoring::shotObjects(filmplan::story(3));
    filmplan::Story unoffered = filmplan::story(1);
    // The model name is changed before the shot objects are built, so film and render agree and
    // the catalogue check is the rule that answers.
    unoffered.renders[0] = with(unoffered.renders[0], "model", "dalle");
    filmplan::Story revised = filmplan::story(1);
    // With no stored plan there is no revision 1 for this shot to advance from, so 2 is refused.
    revised.revisions[0] = 2;
    // The ids differ only by surrounding blanks. They collide because uniqueness is judged on the
    // trimmed text.
    const JSONValue twoDrones = with(good, "sound_cues", JSONValue::array({music(), music(" cue-drone ")}));
    // A catalogue is supplied unless a row says otherwise, so only the row about the missing
    // catalogue sets the last member.
    struct Case {
        const char* name;
        JSONValue production;
        std::string refusal;
        bool withCatalogue = true;
    };
    // Several rows break more than one rule on purpose, to pin the order of the checks. The 101
    // shots are copies that also share one clip and one index, yet the list bound answers. The 401
    // cues all have the same id, yet the count answers before uniqueness. The three anchors are
    // plain numbers, yet their count is refused before any of them is read. Moving a check in the
    // authoring code can therefore change the message of a row whose own rule is untouched.
    const std::vector<Case> cases = {
        {"a plan that is a list", JSONValue::array({}), "production: A complete object is required."},
        {"an unknown key before a missing story", with(with(good, "notes", "x"), "story", std::nullopt),
         "production: Unknown fields: notes."},
        {"no story", with(good, "story", std::nullopt),
         "production.story: A nonempty string of at most 2000 UTF-16 characters is required."},
        {"a story of blanks", with(good, "story", " \n\t"),
         "production.story: A nonempty string of at most 2000 UTF-16 characters is required."},
        {"a story of 2001 units", with(good, "story", std::string(2001, 's')),
         "production.story: A nonempty string of at most 2000 UTF-16 characters is required."},
        {"a story of 1001 emoji, 2002 units", with(good, "story", emoji(1001)),
         "production.story: A nonempty string of at most 2000 UTF-16 characters is required."},
        {"no shots", with(good, "shots", std::nullopt), "production.shots: Expected a bounded list (max 100)."},
        {"101 shots", with(good, "shots", JSONValue(JSONValue::Array(101, boundShots()[0]))),
         "production.shots: Expected a bounded list (max 100)."},
        {"an empty list of shots", with(good, "shots", JSONValue::array({})),
         "production.shots: A story needs at least one shot."},
        {"a shot that is text", with(good, "shots", JSONValue::array({boundShots()[0], "s2"})),
         S + ": A complete object is required."},
        {"a shot with a title", withShot(good, 1, "title", "Valve"), S + ": Unknown fields: title."},
        {"a shot without film", withShot(good, 1, "film", std::nullopt), "film: A complete object is required."},
        {"a film of another intent", withShot(good, 1, "film", with(*(*good["shots"]).arrayValue()->at(1)["film"],
                                                                     "intent", "documentary")),
         "film: Only original_film / science_fiction / none is supported."},
        {"a shot without render", withShot(good, 1, "render", std::nullopt), S + ".render: A complete object is required."},
        {"a render of another kind", withShot(good, 1, "render", with(filmplan::render(1), "kind", "audio")),
         S + ".render.kind: Official shots accept image, text_to_video or image_to_video."},
        {"a clip id that is a number", withShot(good, 1, "clip_id", 7), S + ".clip_id: " + bounded80},
        {"a clip id of 81 units", withShot(good, 1, "clip_id", std::string(81, 'b')), S + ".clip_id: " + bounded80},
        {"a clip id of no item", withShot(good, 1, "clip_id", "ffff0000"),
         "tool: Nothing in the project has id \"ffff0000\". Call get_timeline (or get_subtitles) for the current ids."},
        {"shots out of story order", with(good, "shots", JSONValue(JSONValue::Array(swapped))),
         "production.shots: Shot index/total must match the authoritative ordered list."},
        {"two shots on one clip", withShot(good, 1, "clip_id", Project::shortID(Project::first)),
         "production.shots: An output clip cannot belong to two shots."},
        {"a new shot at revision 2", filmauthoring::plan(story, boundShots(revised)),
         "production.shot.revision: A new shot starts at revision 1."},
        {"a new render without a catalogue", good,
         "production.render: Read get_status models=true or prepare_references before writing new render "
         "specifications; saving never fetches a catalog silently.",
         false},
        {"a render of a model the catalogue lacks",
         filmauthoring::plan(story, filmauthoring::shotObjects(unoffered)),
         "production.render: Use a currently offered public model for this render kind."},
        {"a binding that is a number", withShot(good, 1, "output_binding", 1),
         "production.output_binding: A nonempty string of at most 64 UTF-16 characters is required."},
        {"a binding in capitals", withShot(good, 1, "output_binding", std::string(64, 'F')),
         "production: Snapshot fingerprints must be exactly 64 lower-case hexadecimal characters."},
        {"a binding on an unbound shot",
         with(good, "shots", JSONValue::array({unbound[0], with(unbound[1], "output_binding", std::string(64, 'a')),
                                               unbound[2]})),
         "production.output_binding: An unbound shot has no output binding."},
        {"a binding that is not the new clip's",
         withShot(good, 1, "output_binding", std::string(64, 'a')),
         "production.output_binding: Echo expected_snapshots.output_binding to rebind this changed output, or clear "
         "the old binding when choosing a different clip_id."},
        {"a shot shown by an audio-only clip", withShot(good, 1, "clip_id", Project::shortID(Project::voice)),
         "production.clip_id: Bind a visible current clip with valid used source geometry."},
        {"a review that is text", withShot(good, 1, "output_review", "looked fine"),
         S + ".output_review: A complete object is required."},
        {"null anchors", withShot(good, 1, "anchors", nullptr), anchors},
        {"anchors that are an object", withShot(good, 1, "anchors", JSONValue::object({})), anchors},
        {"three anchors", withShot(good, 1, "anchors", JSONValue::array({1, 2, 3})), anchors},
        {"an anchor that is a number", withShot(good, 1, "anchors", JSONValue::array({1})),
         "production.anchors: A complete object is required."},
        {"null cues", with(good, "sound_cues", nullptr), "production.sound_cues: Expected a bounded list (max 400)."},
        {"401 cues", with(good, "sound_cues", JSONValue(JSONValue::Array(401, music()))),
         "production.sound_cues: Expected a bounded list (max 400)."},
        {"a broken second cue", with(good, "sound_cues", JSONValue::array({music("a"), with(music("b"), "at", "1")})),
         "production.sound_cues[1].at: Expected finite seconds in 0...86400."},
        {"two cues of one trimmed id", twoDrones, "production.sound_cues: Cue ids must be unique."},
    };
    // Every row runs as a first save with expected revision 0 and no stored plan. The name is
    // printed on a mismatch, since many rows share the same message.
    for (const auto& c : cases) EXPECT_EQ(refused(c.production, 0, std::nullopt, c.withCatalogue), c.refusal) << c.name;

    // A stored plan that breaks its own rules stops authoring before the new plan is read.
    FilmProductionState damaged = author(good);
    // The blank story is put straight into the stored state, because authoring would refuse to
    // produce it.
    damaged.story = " ";
    // The outer shape of the new plan is still checked first: a list is refused as such even
    // though the stored plan is broken too.
    EXPECT_EQ(refused(JSONValue::array({}), 1, damaged), "production: A complete object is required.");
    // The new plan's own story is fine here, so this message can only come from checking the
    // stored plan.
    EXPECT_EQ(refused(good, 1, damaged),
              "production.story: A nonempty string of at most 2000 UTF-16 characters is required.");
}

TEST_F(AIFilmPlanAuthoring, TheFirstPlanIsRevisionOneWithItsClipsBoundAsTheyAreNow) {
    // Blank lines and spaces around the story are trimmed before storing, while the text inside is
    // kept as written.
    const FilmProductionState plan =
        author(with(threeShotPlan(), "story", "\n\n  " + story + "\n"));
    EXPECT_EQ(plan.revision, 1);
    EXPECT_EQ(plan.story, story);
    ASSERT_EQ(plan.shots.size(), 3u);
    const filmplan::Story films = filmplan::story(3);
    const char* clips[] = {Project::first, Project::second, Project::third};
    for (std::size_t i = 0; i < 3; ++i) {
        const FilmProductionState::Shot& shot = plan.shots[i];
        // The declarations are stored as their sorted compact JSON text.
        EXPECT_EQ(shot.film, PellamFilm::decode(films.film(i)).jsonValue().encodedData()) << i;
        // Decoding and encoding again must give the same bytes. If the stored text were not
        // already in that form, an unchanged shot could look changed when compared.
        EXPECT_EQ(JSONValue::decode(shot.film).encodedData(), shot.film) << i;
        EXPECT_EQ(shot.render, PellamFilm::Render::decode(&films.renders[i], "r").jsonValue().encodedData()) << i;
        EXPECT_EQ(shot.outputClipID, Project::id(clips[i])) << i;
        // The plan sent no `output_binding`. For a newly bound clip authoring takes the
        // fingerprint itself, and the timeline has not changed since, so computing it again here
        // gives the same value.
        EXPECT_EQ(shot.boundSourceFingerprint, currentBinding(clips[i])) << i;
        EXPECT_FALSE(shot.review) << i;
        EXPECT_TRUE(shot.anchors.empty()) << i;
    }
    EXPECT_TRUE(plan.soundCues.empty());
    // The story's bound counts UTF-16 units.
    EXPECT_EQ(author(with(threeShotPlan(), "story", emoji(1000))).story, emoji(1000));
    // Without a stored plan an expected revision other than 0 still advances by one.
    EXPECT_EQ(author(threeShotPlan(), 4).revision, 5);

    // A shot without clip stays unbound; its cue is read against the new plan.
    std::vector<JSONValue> shots = boundShots();
    // A null clip id means no clip and is accepted, unlike null anchors or null cues, which are
    // refused.
    shots[2] = with(shots[2], "clip_id", nullptr);
    const FilmProductionState partly = author(filmauthoring::plan(story, shots, std::vector<JSONValue>{music()}));
    // Clip and binding go together: a shot without a clip must not keep a fingerprint, or there
    // would be a binding with no output behind it.
    EXPECT_FALSE(partly.shots[2].outputClipID);
    EXPECT_FALSE(partly.shots[2].boundSourceFingerprint);
    ASSERT_EQ(partly.soundCues.size(), 1u);
    EXPECT_EQ(partly.soundCues[0].id, "cue-drone");
}

TEST_F(AIFilmPlanAuthoring, AnUnchangedPlanComesBackAsStoredAndAChangedOneAdvancesByOne) {
    // The cue is included so that the comparisons of whole plans below also cover sound cues.
    const FilmProductionState stored = author(filmauthoring::plan(story, boundShots(), std::vector<JSONValue>{music()}));
    const JSONValue echo = reported(stored);

    // Exactly as reported, and with only blank lines around the story changed: nothing changed,
    // and the unchanged renders need no catalogue.
    EXPECT_EQ(author(echo, 1, stored, false), stored);
    EXPECT_EQ(author(with(echo, "story", story + "\n\n"), 1, stored, false), stored);
    // The clips moved since: the kept bindings are stale but stay as stored.
    const TimelineState before = project.timeline;
    // The clips are copied, shifted by half a second and assigned back as a whole list, which
    // leaves the saved `before` state as it was.
    std::vector<EditClip> main;
    for (EditClip clip : project.timeline.mainClips) {
        clip.timelineStart += 0.5;
        main.push_back(clip);
    }
    project.timeline.mainClips = main;
    // This guards the next expectation. If moving a clip did not alter its fingerprint, getting
    // the stored plan back would prove nothing about stale bindings.
    ASSERT_NE(currentBinding(Project::first), stored.shots[0].boundSourceFingerprint);
    EXPECT_EQ(author(echo, 1, stored, false), stored);
    // The clips go back to where they were when the plan was bound, so the cases below differ from
    // the stored plan only in what they change themselves.
    project.timeline = before;

    // A changed story is a new revision of the same shots.
    const FilmProductionState retold = author(with(echo, "story", "A pilot looks out."), 1, stored, false);
    // The plan and its shots have separate revisions. New story text takes the plan from 1 to 2,
    // while the shots keep their own revision because their declarations are the same.
    EXPECT_EQ(retold.revision, 2);
    EXPECT_EQ(retold.story, "A pilot looks out.");
    EXPECT_EQ(retold.shots, stored.shots);
    EXPECT_EQ(retold.soundCues, stored.soundCues);

    // A new render for the last shot also changes the middle shot's record of its neighbour:
    // both must rise by one, and the new render needs the catalogue.
    filmplan::Story changed = filmplan::story(3);
    changed.renders[2] = with(changed.renders[2], "prompt", "The stars wheel past the window.");
    // The third shot has its new prompt but still claims its old revision, which is refused.
    const JSONValue sameRevisions = filmauthoring::plan(story, boundShots(changed));
    EXPECT_EQ(refused(sameRevisions, 1, stored),
              "production.shot.revision: Changed shot declarations advance by exactly one; unchanged shots keep "
              "their revision.");
    // The third shot is now right, but the middle one still claims revision 1 although its record
    // of the next shot has changed, so the same message returns.
    changed.revisions[2] = 2;
    EXPECT_EQ(refused(filmauthoring::plan(story, boundShots(changed)), 1, stored),
              "production.shot.revision: Changed shot declarations advance by exactly one; unchanged shots keep "
              "their revision.");
    // The revisions are now 1, 2, 2. The first shot stays at 1 because its only neighbour, the
    // middle shot, has the same render as before.
    changed.revisions[1] = 2;
    const JSONValue advanced = filmauthoring::plan(story, boundShots(changed));
    // With the revisions in order, the missing catalogue becomes the first failing rule. This is
    // the same plan that is accepted with a catalogue just below.
    EXPECT_EQ(refused(advanced, 1, stored, false),
              "production.render: Read get_status models=true or prepare_references before writing new render "
              "specifications; saving never fetches a catalog silently.");
    const FilmProductionState next = author(advanced, 1, stored);
    // Two shots advanced, but the plan rises by one for each save and not for each changed shot.
    EXPECT_EQ(next.revision, 2);
    EXPECT_EQ(AIFilmProductionGraph::shots(next)[2].render.prompt, "The stars wheel past the window.");
    // Leaving the cues out drops them.
    EXPECT_TRUE(next.soundCues.empty());
    // Dropping a shot changes the totals of the others, so each of them advances.
    filmplan::Story two = filmplan::story(2);
    // This is compared with `stored`, where the shots are at revision 1, and not with `next`. Both
    // remaining shots still claim 1 although their total went from 3 to 2.
    const JSONValue shorter = filmauthoring::plan(story, boundShots(two));
    EXPECT_EQ(refused(shorter, 1, stored),
              "production.shot.revision: Changed shot declarations advance by exactly one; unchanged shots keep "
              "their revision.");
    // Both shots move from 1 to 2. Their renders are the stored ones, so this save passes without
    // a catalogue.
    two.revisions = {2, 2};
    EXPECT_EQ(author(filmauthoring::plan(story, boundShots(two)), 1, stored, false).shots.size(), 2u);
}

TEST_F(AIFilmPlanAuthoring, APlanAtTheHighestRevisionCanBeSentBackButNotChanged) {
    FilmProductionState stored = author(threeShotPlan());
    // The revision is written directly into the state, since reaching it through authoring would
    // take 100000 saves.
    stored.revision = 100000;
    const JSONValue echo = reported(stored);
    // An unchanged plan returns the stored one without counting up, so the limit does not matter
    // here.
    EXPECT_EQ(author(echo, 100000, stored), stored);
    // The change would need revision 100001, which is past the limit, so the save is refused
    // instead of wrapping or staying at the old number.
    EXPECT_EQ(refused(with(echo, "story", "Another story."), 100000, stored),
              "production: Invalid stored revision or shot count.");
    // The limit itself is allowed: 99999 may still advance to 100000. The echo can be reused
    // because it is built from the story, shots and cues, without the plan's revision.
    stored.revision = 99999;
    EXPECT_EQ(author(with(echo, "story", "Another story."), 99999, stored).revision, 100000);
}

TEST_F(AIFilmPlanAuthoring, BindingsAreKeptEchoedOrBoundAgain) {
    FilmProductionState stored = author(threeShotPlan());
    // Sixty-four lower-case hexadecimal characters pass the format check, so the cases below test
    // how a binding is matched and not how it is written.
    const std::string staleBinding(64, 'a');
    stored.shots[0].boundSourceFingerprint = staleBinding;  // the first clip changed since
    const JSONValue echo = reported(stored);
    // None of the three shots uses the spare clip, so binding it to the first shot does not break
    // the rule of one shot per clip.
    const std::string spare = currentBinding(Project::spare);
    const std::string echoMessage = "production.output_binding: Echo expected_snapshots.output_binding to rebind this "
                                    "changed output, or clear the old binding when choosing a different clip_id.";
    struct Case {
        const char* name;
        std::optional<JSONValue> clip;  // none: as reported
        // None removes the key from the reported shot, while a null pointer sends JSON null. The
        // clip member differs here: none leaves the reported clip id in place.
        std::optional<JSONValue> binding;
        std::string result;  // the stored binding, or the refusal
    };
    // While the clip stays the same, the stored binding survives when it is echoed, omitted or
    // null, even if it is stale. It is replaced only when the clip's current fingerprint is sent.
    // With another clip, an omitted binding takes that clip's current fingerprint, and sending the
    // old one is refused, since it describes a different output.
    const std::vector<Case> cases = {
        {"the stale binding echoed", std::nullopt, staleBinding, staleBinding},
        {"the binding left out", std::nullopt, std::nullopt, staleBinding},
        {"the binding null", std::nullopt, nullptr, staleBinding},
        {"the current fingerprint to rebind", std::nullopt, currentBinding(Project::first), currentBinding(Project::first)},
        {"some other fingerprint", std::nullopt, std::string(64, 'b'), echoMessage},
        {"another clip, binding left out", Project::shortID(Project::spare), std::nullopt, spare},
        {"another clip with its current fingerprint", Project::shortID(Project::spare), spare, spare},
        {"another clip with the old binding", Project::shortID(Project::spare), staleBinding, echoMessage},
        {"no clip and the old binding", nullptr, staleBinding,
         "production.output_binding: An unbound shot has no output binding."},
    };
    for (const auto& c : cases) {
        // Each row starts from a new copy of the echo, so one row's clip or binding cannot leak
        // into the next.
        JSONValue plan = echo;
        if (c.clip) plan = withShot(plan, 0, "clip_id", *c.clip);
        // This runs for every row, so whatever binding the echo reported is overwritten or
        // removed.
        plan = withShot(plan, 0, "output_binding", c.binding);
        // One string takes either the stored binding or the refusal, which lets a single table
        // cover both outcomes. The placeholder for a missing binding matches no expected value, so
        // an unexpectedly unbound shot fails its row.
        std::string result;
        try {
            const FilmProductionState authored = author(plan, 1, stored);
            result = authored.shots[0].boundSourceFingerprint.value_or("(none)");
        } catch (const PellamFilmError& error) {
            result = error.description();
        }
        EXPECT_EQ(result, c.result) << c.name;
    }
    // Leaving the clip out unbinds the shot.
    EXPECT_FALSE(author(withShot(withShot(echo, 0, "clip_id", std::nullopt), 0, "output_binding", std::nullopt), 1,
                        stored)
                     .shots[0]
                     .boundSourceFingerprint);
}

TEST_F(AIFilmPlanAuthoring, TheStoredClipStaysBoundByItsFullIdAfterItWasDeleted) {
    const FilmProductionState stored = author(threeShotPlan());
    // The other two clips keep their places, so only the first shot's binding points at something
    // the timeline no longer has.
    project.timeline.mainClips = std::vector<EditClip>{project.timeline.mainClips.at(1),
                                                       project.timeline.mainClips.at(2)};  // the first is gone
    // The echo has to be built after the deletion. Built earlier, it would carry the short id,
    // which can no longer be resolved.
    const JSONValue echo = reported(stored);
    // get_timeline writes the deleted clip in full, lower case; the agent may send it either way.
    EXPECT_EQ(*(*(*echo["shots"]).arrayValue()->at(0)["clip_id"]).stringValue(), "a1000000-0000-4000-8000-000000000001");
    EXPECT_EQ(author(echo, 1, stored), stored);
    EXPECT_EQ(author(withShot(echo, 0, "clip_id", Project::first), 1, stored), stored);
    // The short id is the first eight characters of the full one and is looked up among the
    // project's current items. The deleted clip is not there, so only its full id still identifies
    // it.
    EXPECT_EQ(refused(withShot(echo, 0, "clip_id", Project::shortID(Project::first)), 1, stored),
              "tool: Nothing in the project has id \"a1000000\". Call get_timeline (or get_subtitles) for the current "
              "ids.");
}

TEST_F(AIFilmPlanAuthoring, AnchorsSentBackAsReportedStayAndChangedOnesAreRead) {
    const FilmProductionState stored = author(threeShotPlan());
    const JSONValue echo = reported(stored);
    // The stored shot has no anchors, so an empty list and a missing key both count as unchanged
    // and the revision stays at 1.
    EXPECT_EQ(author(withShot(echo, 1, "anchors", JSONValue::array({})), 1, stored), stored);
    EXPECT_EQ(author(withShot(echo, 1, "anchors", std::nullopt), 1, stored), stored);
    EXPECT_EQ(refused(withShot(echo, 1, "anchors", JSONValue::array({1, 2, 3})), 1, stored),
              "production.anchors: Expected at most one first and one last anchor.");
    // A changed list is read anchor by anchor, the first fault refusing.
    EXPECT_EQ(refused(withShot(echo, 1, "anchors", JSONValue::array({JSONValue::object({{"role", "first"}, {"x", 1}})})),
                      1, stored),
              "production.anchors: Unknown fields: x.");
}

TEST_F(AIFilmPlanAuthoring, StoredReviewsAndAlignmentsReachTheirReadersAndStayWhenSentBack) {
    FilmProductionState stored = author(filmauthoring::plan(story, boundShots(), std::vector<JSONValue>{music()}));
    // Evidence recorded against an earlier state of the project: well formed, no longer current.
    FilmProductionState::OutputReview review;
    review.sourceTimes = {0.5};
    review.notes = "The valve turns cleanly.";
    // The fingerprint has the right form but does not belong to the current output, so the review
    // can be kept only by being recognised as the stored one.
    review.sourceFingerprint = std::string(64, 'c');
    stored.shots[2].review = review;
    stored.soundCues[0].alignment = FilmProductionState::Alignment{std::string(64, 'd'), "Peak at 0.25 s.", std::nullopt};
    // The echo is taken after the evidence was added, so it carries the review and the alignment
    // just as the agent would receive them.
    const JSONValue echo = reported(stored);

    // Neither piece of evidence is checked against the current project as long as it comes back
    // unchanged. Otherwise any later edit would stop the agent from sending its own plan back.
    EXPECT_EQ(author(echo, 1, stored, false), stored);
    // A null review deletes the stored one. That counts as a change, so the plan advances although
    // no shot declaration did.
    const FilmProductionState withoutReview = author(withShot(echo, 2, "output_review", nullptr), 1, stored, false);
    EXPECT_EQ(withoutReview.revision, 2);
    EXPECT_FALSE(withoutReview.shots[2].review);
    // A changed note makes the review new evidence, judged against the output as it is now.
    const JSONValue renoted =
        with(*(*echo["shots"]).arrayValue()->at(2)["output_review"], "notes", "The valve sticks.");
    EXPECT_EQ(refused(withShot(echo, 2, "output_review", renoted), 1, stored, false),
              "production.shots[2].output_review: Use the current source_snapshot and actually inspect the required "
              "early/tail used-source samples.");
    // The same review on another shot is new there.
    EXPECT_NE(refused(withShot(echo, 1, "output_review", *(*echo["shots"]).arrayValue()->at(2)["output_review"]), 1,
                      stored, false),
              "accepted");
    // The cue's stored alignment is found by its id.
    JSONValue::Array cues = *(*echo["sound_cues"]).arrayValue();
    // Under the new id there is no stored alignment to compare with, so the old evidence is
    // treated as newly given and its fingerprint has to match the current state.
    cues[0] = with(cues[0], "id", "cue-renamed");
    EXPECT_EQ(refused(with(echo, "sound_cues", JSONValue(cues)), 1, stored, false),
              "production.sound_cues[0].alignment: Use the current expected snapshot after actually "
              "realigning/listening; the old evidence is stale.");
}

TEST_F(AIFilmPlanAuthoring, TheStoredDeclarationsAreTheirSortedCompactJSON) {
    // jq serves as an independent writer of JSON: `-S` sorts the keys and `-c` leaves out the
    // spacing. Agreement therefore does not rest on the project's own encoder.
    ORVIK_REQUIRE_TOOL("jq");
    const FilmProductionState plan = author(threeShotPlan());
    const std::filesystem::path file = mediatest::fixtures().folder / "authored-declaration.json";
    for (const FilmProductionState::Shot& shot : plan.shots)
        for (const std::string& bytes : {shot.film, shot.render}) {
            // The stream is a temporary that is destroyed at the end of this statement, so the
            // file is flushed and closed before jq opens it. Truncating matters because the same
            // file is reused and a shorter declaration would otherwise leave the tail of a longer
            // one. Binary mode keeps the bytes exactly as stored.
            std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
            // jq ends its output with a newline that the stored text does not have, so one is
            // added to the expected side.
            EXPECT_EQ(mediatest::runTool({"jq", "-cS", ".", file.string()}).out, bytes + "\n");
        }
    std::filesystem::remove(file);
}

TEST_F(AIFilmPlanAuthoring, AnAnchorIsReadWhenNewKeptWhenSentBackAndEachRoleHasOne) {
    anchortest::AnchorScene scene;
    // The middle shot starts from a frame image; its neighbours declare that render too.
    filmplan::Story frames = filmplan::story(3);
    // Kind and inputs change in the story before the shot objects are made, so the records the
    // neighbours keep of this render match it. Changing only the finished middle shot would leave
    // them out of step.
    frames.renders[1] = with(with(frames.renders[1], "kind", "image_to_video"), "inputs",
                             JSONValue::object({{"image_url", anchortest::kFirstURL}}));
    std::vector<JSONValue> shots = filmauthoring::shotObjects(frames);
    for (std::size_t i = 0; i < shots.size(); ++i)
        shots[i] = with(shots[i], "clip_id", scene.shot(static_cast<int>(i)).record.outputClipID->toString());
    // This anchor and the next fill the same role with the same image URL, but one takes the last
    // used frame of shot-1 and the other the first used frame of shot-2. Either is accepted alone,
    // and together they break the rule of one anchor per role.
    const JSONValue fromPrevious = anchortest::AnchorScene::anchorObject("first", "last_used", "shot-1",
                                                                         anchortest::kFirstURL,
                                                                         scene.extract(0, 880.0 / 600));
    const JSONValue fromItself = anchortest::AnchorScene::anchorObject("first", "first_used", "shot-2",
                                                                       anchortest::kFirstURL, scene.extract(1, 0));
    const PellamCatalog offered = filmauthoring::catalogue();
    // The scene is captured by reference, so calls made after a clip is replaced see the new
    // timeline. It takes the place of the fixture's `author`, which would use the wrong project.
    const auto inScene = [&](const JSONValue& production, std::int64_t revision,
                             const std::optional<FilmProductionState>& stored) {
        return AIFilmProductionGraph::validateAuthored(production, revision, stored, scene.timeline, scene.readable,
                                                       &offered);
    };
    const JSONValue plan = filmauthoring::plan(story, shots);
    // Every plan built here keeps the shots at the same revisions. The later saves are still
    // accepted, because an anchor is not part of the declarations that a shot's revision counts.
    const auto anchored = [&](std::initializer_list<JSONValue> anchors) {
        return withShot(plan, 1, "anchors", JSONValue(JSONValue::Array(anchors)));
    };

    const FilmProductionState stored = inScene(anchored({fromPrevious}), 0, std::nullopt);
    ASSERT_EQ(stored.shots[1].anchors.size(), 1u);
    // Writing the stored anchor out again gives exactly what was sent. That is what allows an
    // echoed anchor to be recognised as unchanged.
    EXPECT_EQ(AIFilmProductionCapture::anchorJSON(stored.shots[1].anchors[0]), fromPrevious);
    EXPECT_EQ(stored.shots[1].anchors[0].fingerprint.size(), 64u);
    EXPECT_EQ(refusal([&] { inScene(anchored({fromPrevious, fromItself}), 1, stored); }),
              "production.anchors: Each input role has at most one source anchor.");
    // The new list replaces the old one as a whole and is not merged with it, so only the anchor
    // from shot-2 remains, and the plan advances to 2.
    const FilmProductionState replaced = inScene(anchored({fromItself}), 1, stored);
    EXPECT_EQ(replaced.revision, 2);
    ASSERT_EQ(replaced.shots[1].anchors.size(), 1u);
    EXPECT_EQ(replaced.shots[1].anchors[0].fromShotID, "shot-2");

    // The source shot's clip is trimmed: the stored anchor no longer fits it, yet sent back as
    // reported it stays; sent with a new neighbour it is read again and refused.
    const JSONValue echo = AIFilmProductionGraph::planJSON(stored.story, AIFilmProductionGraph::shots(stored),
                                                           stored.soundCues, AIShortIDs(scene.timeline));
    EditClip trimmed = scene.clipOf(0);
    trimmed.sourceDuration = 0.8;
    // From here on the scene's timeline differs from the one the anchor was read against, while
    // `stored` and `echo` still describe the earlier state.
    scene.replaceClip(trimmed);
    EXPECT_EQ(inScene(echo, 1, stored), stored);
    // A hand-built plan with the same single anchor is kept as well, so what counts is the content
    // of the list and not that the whole plan came from the report.
    EXPECT_EQ(inScene(anchored({fromPrevious}), 1, stored), stored);
    // The list differs from the stored one, so even the anchor it shares with it loses its
    // protection. Both anchors also claim the same role, but the outdated source is found first,
    // while the second one is being read.
    EXPECT_EQ(refusal([&] { inScene(anchored({fromItself, fromPrevious}), 1, stored); }),
              "production.anchors.source_frame: The source file identity and used window must match the current "
              "bound output of from_shot_id.");
}

}  // namespace
}  // namespace tavlen
