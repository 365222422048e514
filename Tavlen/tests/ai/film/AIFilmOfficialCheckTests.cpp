// The paid-generation check: what it refuses, in its order, and its production identity, which
// is the same for the same inputs and differs after every change the shot depends on.
#include "Tavlen/ai/film/AIFilmProductionCapture.h"

#include "Tavlen/ai/film/AIFilmFingerprint.h"
#include "Tavlen/cloud/catalog/PellamCatalog.h"
#include "Tavlen/tests/ai/film/AIFilmBoundPlanFixture.h"
#include "core/film/StoredFilmProduction.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace tavlen {
namespace {

using mcpkit::JSONValue;
using boundplan::Bench;
using Role = FilmProductionState::Role;
using Edge = FilmProductionState::SourceEdge;
namespace Capture = AIFilmProductionCapture;

// Offers the one model id under two kinds, so that both the plain shots and those with frame
// inputs find their entry. The result is dereferenced unchecked, so the literal has to remain a
// catalogue that decodes.
PellamCatalog offeredCatalog() {
    return *PellamCatalog::decode(JSONValue::decode(R"({"models":[
        {"id":"pellam-film-1","kind":"text_to_video","params":{"mode":["frames"]}},
        {"id":"pellam-film-1","kind":"image_to_video","params":{"mode":["frames"]}}]})"));
}

// What the cloud film tools hand over: the timeline holding the plan, the request for one shot
// as the plan declares it, the catalogue and the prepared references.
struct Request {
    // Holds the bench by reference: a change made through the request alters the test's own bench,
    // and the bench must outlive the request.
    explicit Request(Bench& b) : bench(b) {}

    Bench& bench;
    // An index into the plan, so 1 is the shot named `shot-2`, which has a neighbour on both sides
    // in plans of three or more.
    std::size_t shot = 1;
    std::uint64_t generation = 7;
    PellamCatalog catalog = offeredCatalog();
    // An empty list and not a null value: the check refuses prepared references that are no list
    // even when no anchor is in use.
    JSONValue prepared = JSONValue::array({});
    std::optional<PellamFilm> film;  // the plan's own unless set
    std::optional<PellamFilm::Render> render;
    bool withPlan = true;
    // Needs `withPlan`, since it works on the production already placed in the timeline.
    std::function<void(nlohmann::ordered_json&)> damage;  // of the stored object, before it is read

    // Puts the request together anew on each call from the bench as it stands, so a test can
    // check, change the bench and check again.
    JSONValue check() const {
        // Works on a copy, so the plan stored below never reaches the bench's own timeline and one
        // call leaves nothing behind for the next.
        TimelineState timeline = bench.timeline;
        if (withPlan) timeline.production = StoredFilmProduction::of(bench.plan);
        // The plan goes out to JSON, is altered there and is read back as a stored production.
        // This lets a test hand the check a plan that can be stored but that the strict reading
        // refuses.
        if (damage) {
            nlohmann::ordered_json stored = timeline.production->toJson();
            damage(stored);
            timeline.production = StoredFilmProduction::fromJson(stored);
        }
        // The fallback arguments are evaluated even when a film or render was set, so `shot` must
        // be a valid index in either case; `at` throws otherwise.
        const auto shots = bench.shots();
        return Capture::checkOfficialRequest(film.value_or(shots.at(shot).film), render.value_or(shots.at(shot).render),
                                             timeline, generation, catalog, bench.readable, prepared);
    }
    // "" when the check passes, else the refusal's "field: message".
    std::string refusal() const {
        // Only the refusal type is turned into text. Another exception passes through and fails
        // the test, so it cannot be mistaken for a refusal.
        try {
            check();
            return "";
        } catch (const PellamFilmError& error) {
            return error.description();
        }
    }
};

// A four-shot story (so that one shot lies outside the middle shot's context), all bound, with
// a first-frame input on shot 2 anchored on shot 1's last frame.
struct AnchoredBench : Bench {
    // The anchor is taken after all shots are bound, for index 1 from the last used frame of index
    // 0. Tests that want the check to pass must also hand over the matching prepared source, which
    // is not set up here.
    AnchoredBench() : Bench(story()) {
        bindAll();
        plan.shots[1].anchors = {extractAnchor(1, Role::first, 0, Edge::lastUsed)};
    }
    static filmplan::Story story() {
        // A static function, because the story is needed to build the base before this object
        // exists. The render at index 1 is given a first frame and no last one, so one anchor is
        // enough.
        filmplan::Story s = filmplan::story(4);
        s.renders[1] = boundplan::frameRender(1, true, false);
        return s;
    }
};

TEST(AIFilmOfficialCheck, TheIdentityNamesTheShotAndFingerprintsEverythingItDependsOn) {
    AnchoredBench bench;
    Request request{bench};
    // Without the prepared counterpart of the anchor the check would refuse, and there would be no
    // identity to look at.
    request.prepared = JSONValue::array({Bench::preparedSource(bench.plan.shots[1].anchors[0])});
    const JSONValue identity = request.check();
    ASSERT_TRUE(identity.isObject());
    // Exactly the four members named below, so a member added to the identity has to be added here
    // too.
    EXPECT_EQ(identity.objectValue()->size(), 4u);
    EXPECT_EQ(*identity["production_revision"], JSONValue(1));
    EXPECT_EQ(*identity["shot_id"], JSONValue("shot-2"));
    EXPECT_EQ(*identity["shot_revision"], JSONValue(1));
    ASSERT_TRUE(identity.stringMember("identity"));
    EXPECT_TRUE(AIFilmProductionEvidence::isFingerprint(*identity.stringMember("identity")));
    EXPECT_EQ(request.check(), identity) << "the same inputs give a JSON-equal identity";
    // The identity must survive being written as JSON and read back, with its numbers and strings
    // equal to the ones it started with.
    EXPECT_EQ(JSONValue::decode(identity.encodedData()), identity);
}

// One change per row, made to the inputs of a check that passed: the identity is the same only
// where nothing the requested shot depends on changed.
TEST(AIFilmOfficialCheck, EveryListedChangeGivesAnotherIdentity) {
    // `same` says whether the identity after the change must equal the one before it.
    struct Case {
        std::string name;
        std::function<void(Request&)> change;
        bool same;
    };
    // The requested shot is index 1, so its context is the indices 0 to 2 and index 3 lies
    // outside. A change at index 3 alone keeps the identity; a cue on 2 and 3 changes it, since it
    // touches the context with one of its shots.
    const std::vector<Case> cases = {
        {"nothing", [](Request&) {}, true},
        {"a sound cue on the shot outside the context only",
         [](Request& r) { r.bench.plan.soundCues.push_back(filmplan::cue("cue-far", {3})); }, true},
        {"a sound cue on the fourth shot made longer",
         [](Request& r) {
             // The cue is both added and lengthened within the row, so it differs from the row
             // above by its duration and must still leave the identity alone.
             r.bench.plan.soundCues.push_back(filmplan::cue("cue-far", {3}));
             r.bench.plan.soundCues.back().duration = 3;
         },
         true},
        {"the plan's revision", [](Request& r) { r.bench.plan.revision = 2; }, false},
        {"the document generation", [](Request& r) { r.generation = 8; }, false},
        {"the previous shot's film (its revision)",
         [](Request& r) {
             // The plan stores film text, not the story it was made from, so the raised revision
             // reaches the check only once the film is encoded again.
             r.bench.story.revisions[0] = 2;
             r.bench.plan.shots[0].film = r.bench.story.film(0).encodedString();
         },
         false},
        {"the next shot's render (its prompt, which the request's film repeats)",
         [](Request& r) {
             // Edits a copy of the render's members and puts it back into the story, because both
             // the films and the stored render are written from the story below.
             JSONValue::Object render = *r.bench.story.renders[2].objectValue();
             render["prompt"] = "Shot 3: the valve sticks.";
             r.bench.story.renders[2] = JSONValue(render);
             // The films at 1 to 3 are encoded again from the changed story. The requested film
             // repeats the next shot's prompt, so rewriting the render alone would leave the two
             // at odds.
             for (std::size_t i : {1, 2, 3}) r.bench.plan.shots[i].film = r.bench.story.film(i).encodedString();
             r.bench.plan.shots[2].render = r.bench.story.renders[2].encodedString();
         },
         false},
        {"the next shot's output moved and bound again",
         [](Request& r) {
             // Moving the clip without binding it again would be refused as a changed bound
             // output. Binding again makes the new output the accepted one, and the identity has
             // to show the difference.
             r.bench.editableClip(2).sourceStart = 0.125;
             r.bench.bind(2);
         },
         false},
        {"the fourth shot's binding fingerprint dropped",
         [](Request& r) { r.bench.plan.shots[3].boundSourceFingerprint.reset(); }, true},
        {"a title over the cut to the next shot",
         [](Request& r) {
             // The title runs from 1.9 to 2.4 s and so lies on both sides of the cut. The clips
             // themselves are untouched: what changes is how the cut is composed.
             TextOverlay title;
             title.text = "Later";
             title.timelineStart = 1.9;
             title.duration = 0.5;
             r.bench.timeline.textOverlays.push_back(title);
         },
         false},
        {"a sound cue on the previous shot", [](Request& r) { r.bench.plan.soundCues.push_back(filmplan::cue("c", {0})); },
         false},
        {"a sound cue on the next and the fourth shot",
         [](Request& r) { r.bench.plan.soundCues.push_back(filmplan::cue("c", {2, 3})); }, false},
        {"the shot's anchor extracted again to another PNG",
         [](Request& r) {
             // The new anchor needs its own prepared source. With the old one left in place the
             // check would refuse the mismatch instead of giving another identity.
             r.bench.plan.shots[1].anchors = {r.bench.extractAnchor(1, Role::first, 0, Edge::lastUsed)};
             r.prepared = JSONValue::array({Bench::preparedSource(r.bench.plan.shots[1].anchors[0])});
         },
         false},
        {"another saved anchor not in use",
         [](Request& r) { r.bench.plan.shots[1].anchors.push_back(filmplan::anchor(Role::last, 2)); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, since the changes go into the bench and would otherwise pile
        // up.
        AnchoredBench bench;
        Request request{bench};
        request.prepared = JSONValue::array({Bench::preparedSource(bench.plan.shots[1].anchors[0])});
        const JSONValue before = request.check();
        c.change(request);
        // The request goes back to the plan's own film and render, so it asks for the shot as the
        // changed plan declares it and not for an earlier version, which would be refused.
        request.film.reset();
        request.render.reset();
        JSONValue after;
        // `after` is declared outside because the assertion runs its statement in a block of its
        // own. A refusal here ends the test, as there would be nothing to compare.
        ASSERT_NO_THROW(after = request.check());
        // Compares the whole object, revisions and shot id included, and not just the fingerprint
        // in it.
        EXPECT_EQ(after == before, c.same) << before.encodedString() << "\n" << after.encodedString();
    }
}

// The refusals, each the first rule the request breaks.
TEST(AIFilmOfficialCheck, TheFirstBrokenRuleRefusesTheRequest) {
    // These wordings are shared by several rows or are too long for the table. They are compared
    // in full, so rewording a refusal means changing it here as well.
    const std::string exact =
        "production: The exact film and prepared render must match the current authoritative production shot.";
    const std::string rebind = "production: A bound output changed; explicitly rebind its current clip/source before "
                               "quoting. Saved reviews stay stale.";
    const std::string firstFrame =
        "production: The actual first frame needs a valid source anchor for its bound source shot.";
    const std::string lastFrame = "production: The actual last frame needs a valid source anchor for its bound source shot.";
    const std::string prepared = "production.anchors: Actual prepared reference sources are required.";
    // The story is a function so that each row builds its own plan. `bound` lists the indices to
    // bind before the change runs. An empty `expected` means the check passes, and one that ends
    // in a colon stands for the start of the refusal.
    struct Case {
        std::string name;
        std::function<filmplan::Story()> story;
        std::vector<std::size_t> bound;
        std::function<void(Request&)> change;
        std::string expected;
    };
    auto story = [](std::size_t n) { return [n] { return filmplan::story(n); }; };
    // Captures by value, because the returned function runs long after the arguments of this call
    // are gone.
    auto withFrames = [](std::size_t shot, bool first, bool last) {
        return [=] {
            filmplan::Story s = filmplan::story(3);
            s.renders[shot] = boundplan::frameRender(shot, first, last);
            return s;
        };
    };
    // Rows with an empty expectation show where a rule stops: an unbound next shot, a dropped
    // fingerprint outside the context and a stale anchor that no frame input uses are all
    // accepted. A frame needs an anchor only when the shot it is taken from is bound: with just
    // the next shot bound, a first frame passes and a last frame is refused.
    const std::vector<Case> cases = {
        {"a plan of three, all bound", story(3), {0, 1, 2}, [](Request&) {}, ""},
        {"a plan of one shot", story(1), {0}, [](Request& r) { r.shot = 0; }, ""},
        {"the first shot of the plan", story(3), {0, 1}, [](Request& r) { r.shot = 0; }, ""},
        {"nothing bound", story(3), {}, [](Request&) {}, ""},
        {"the next shot unbound: its seam is left out", story(3), {0, 1}, [](Request&) {}, ""},
        {"no plan", story(3), {}, [](Request& r) { r.withPlan = false; },
         "production: Author save_project.production with the prepared_render and explicit film state/sound before an "
         "official quote."},
        {"a stored plan the strict reading refuses", story(3), {},
         [](Request& r) { r.damage = [](nlohmann::ordered_json& stored) { stored["shots"][0].erase("film"); }; },
         "production.shots[0].film:"},
        {"a shot id the plan lacks", story(3), {},
         [](Request& r) {
             // The film is otherwise the plan's own, so the id is the one thing that finds no
             // match.
             PellamFilm film = r.bench.shots()[1].film;
             film.shot.id = "shot-9";
             r.film = film;
         },
         exact},
        {"a film that differs", story(3), {},
         [](Request& r) {
             // One member deep inside the film is enough, since the request must equal the stored
             // declaration and not merely name the same shot.
             PellamFilm film = r.bench.shots()[1].film;
             film.sound.music = "a brass fanfare";
             r.film = film;
         },
         exact},
        {"a render that differs only in a parameter value", story(3), {},
         [](Request& r) {
             // Model, kind and prompt stay as in the plan; a different value under `mode` already
             // makes it another render.
             PellamFilm::Render render = r.bench.shots()[1].render;
             render.params = JSONValue::object({{"mode", "other"}});
             r.render = render;
         },
         exact},
        {"the next shot's model no longer offered", story(3), {},
         [](Request& r) {
             // The model id is still listed, but for image to video only. A match on the id
             // without the kind would let this request through.
             r.catalog = *PellamCatalog::decode(JSONValue::decode(
                 R"({"models":[{"id":"pellam-film-1","kind":"image_to_video","params":{"mode":["frames"]}}]})"));
         },
         "production.render: Use a currently offered public model for this render kind."},
        {"a bound neighbour without its binding fingerprint", story(3), {0, 1, 2},
         [](Request& r) { r.bench.plan.shots[2].boundSourceFingerprint.reset(); }, rebind},
        {"a bound neighbour whose clip moved", story(3), {0, 1, 2},
         [](Request& r) { r.bench.editableClip(0).timelineStart = 0.5; }, rebind},
        {"a bound shot outside the context may change", story(4), {0, 1, 2, 3},
         [](Request& r) { r.bench.plan.shots[3].boundSourceFingerprint.reset(); }, ""},
        {"a first frame from the bound previous shot, no anchor", withFrames(1, true, false), {0}, [](Request&) {},
         firstFrame},
        {"a first frame, only the next shot bound", withFrames(1, true, false), {2}, [](Request&) {}, ""},
        {"both frames, only the next shot bound, no anchor", withFrames(1, true, true), {2}, [](Request&) {},
         lastFrame},
        {"a first frame of the first shot, the shot itself bound", withFrames(0, true, false), {0},
         [](Request& r) { r.shot = 0; }, firstFrame},
        {"prepared sources that are no list, with no anchor in use", story(3), {}, [](Request& r) { r.prepared = JSONValue(); },
         prepared},
        {"a saved anchor in use that is stale", withFrames(1, true, false), {0},
         [](Request& r) { r.bench.plan.shots[1].anchors = {filmplan::anchor(Role::first)}; },
         "production.anchors:"},
        {"a saved anchor not in use is not revalidated", story(3), {0},
         [](Request& r) { r.bench.plan.shots[1].anchors = {filmplan::anchor(Role::first)}; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench(c.story());
        // Binding comes before the change, so a row that moves a clip leaves a binding that no
        // longer fits. In the other order the moved clip would simply be bound as it is.
        for (const auto i : c.bound) bench.bind(i);
        Request request{bench};
        c.change(request);
        // A refusal another rule words is named by its field alone ("field:").
        const std::string refusal = request.refusal();
        // The emptiness test must come first, as `back` on an empty string is undefined. For
        // `production.anchors:` only the beginning has to agree; without the closing colon the
        // full text is compared.
        if (!c.expected.empty() && c.expected.back() == ':')
            EXPECT_EQ(refusal.rfind(c.expected, 0), 0u) << refusal;
        else
            EXPECT_EQ(refusal, c.expected);
    }
}

// The anchor in use must match the reference the workflow prepared for this generation, and is
// revalidated against the timeline as it is.
TEST(AIFilmOfficialCheck, AnAnchorInUseMustStillHoldAndMatchItsPreparedReference) {
    const std::string mismatch = "production.anchors: The native anchor PNG must be the exact current first_frame "
                                 "reference file prepared for this generation.";
    // All rows start from a request that passes, which the first row confirms, and then break one
    // link between anchor, source clip and prepared reference.
    struct Case {
        std::string name;
        std::function<void(Request&)> change;
        std::string expected;  // "" passes; a bare field: any refusal under it
    };
    const std::vector<Case> cases = {
        {"as prepared", [](Request&) {}, ""},
        {"no prepared reference", [](Request& r) { r.prepared = JSONValue::array({}); }, mismatch},
        {"the reference prepared for the other role",
         [](Request& r) {
             // Copies the prepared source and changes its role alone, so the same file offered for
             // the other end of the shot is shown not to count.
             JSONValue::Object source = *r.prepared.arrayValue()->at(0).objectValue();
             source["role"] = "last_frame";
             r.prepared = JSONValue::array({JSONValue(source)});
         },
         mismatch},
        {"the anchor's source clip trimmed", [](Request& r) { r.bench.editableClip(0).sourceDuration = 0.75; },
         "production.anchors"},
        {"the anchor removed", [](Request& r) { r.bench.plan.shots[1].anchors.clear(); },
         "production: The actual first frame needs a valid source anchor for its bound source shot."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnchoredBench bench;
        Request request{bench};
        request.prepared = JSONValue::array({Bench::preparedSource(bench.plan.shots[1].anchors[0])});
        c.change(request);
        // Trimming the clip also makes its binding stale, and that refusal would come first.
        // Binding again clears it, so the check gets as far as the anchor, which was taken from
        // the untrimmed clip. The step hangs on the row's name, so the two must be renamed
        // together.
        if (c.name == "the anchor's source clip trimmed") bench.bind(0);
        const std::string refusal = request.refusal();
        // `production.anchors` holds no colon and is matched as a prefix, while the mismatch text
        // has one and is compared in full. An empty expectation also holds no colon, so it is kept
        // out here to demand an empty refusal.
        if (c.expected.find(':') == std::string::npos && !c.expected.empty())
            EXPECT_EQ(refusal.rfind(c.expected, 0), 0u) << refusal;
        else
            EXPECT_EQ(refusal, c.expected);
    }
}

}  // namespace
}  // namespace tavlen
