// The official job request built from a shot plan: the prepared images bound through their token
// only for the same scope and the same files, each refusal a row, and the neighbours' renders
// checked against the catalogue.
#include "Tavlen/ai/cloud/film/PellamOfficialShotPlan.h"

#include "Tavlen/ai/cloud/film/PellamOfficialSources.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "Tavlen/tests/ai/cloud/film/OfficialShotRequest.h"
#include "Tavlen/tests/cloud/film/FilmFixtures.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "model/tests/project/ProjectTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
namespace Tool = PellamOfficialGenerateTool;
using mcpkit::JSONValue;
using Clock = PellamOfficialPrepared::Clock;

// The tests never fetch this address; they only expect it back unchanged in the request's inputs.
constexpr const char* kFirstURL = "https://files.pellam.app/originals/acct/first.png";

// One model with one kind and one mode is all the plan needs. The default name is also the one
// under which the "both offered" row expects the neighbours to pass.
PellamCatalog shotCatalog(const std::string& neighbourModel = "pellam-film-1") {
    // The result is used unchecked, so the text must decode. The name is pasted in as it stands
    // and must need no JSON escaping.
    return *PellamCatalog::decode(JSONValue::decode(R"({"models":[
        {"id":")" + neighbourModel + R"(","kind":"image_to_video","params":{"mode":["frames"]}}]})"));
}

// A plan of one first-frame image and its prepared set, made for the same scope and files.
struct OfficialRequest {
    // The constructor builds a plan and an image set that agree in everything, so that a test can
    // spoil a single value and know what caused the refusal.
    OfficialRequest() {
        const fs::path image = tmp / "first.png";
        fs::copy_file(mediatest::fixtures().still, image);
        plan.generation.kind = PellamGenerationKind::imageToVideo;
        plan.generation.prompt = "A pilot turns a valve.";
        plan.generation.params = {{"mode", "frames"}};
        plan.model.id = "pellam-film-1";
        plan.references.mode = "frames";
        plan.references.files = {testing::officialshot::firstFrameReference(image)};
        // The list is derived from the files, so it has to follow them; a test that changes the
        // files must change this too.
        plan.sources = Tool::sourcesJSON(plan.references.files);
        plan.catalog = shotCatalog();
        // The key digest has only the length of a real one. It is compared as text, and a row
        // swaps its letter for another.
        plan.scope = {"acct-1", std::string(64, 'k'), (tmp / "film.orvik").string(), 3};
        plan.key = "pk_test";
        plan.folder = tmp / "Generated";
        plan.stem = "valve";
        plan.argumentsDigest = std::string(64, 'a');
        // Scope and sources are copied once the plan's own are complete, since a token is accepted
        // only if both sides are equal.
        assets.scope = plan.scope;
        assets.sources = plan.sources;
        assets.inputs = {{"image_url", kFirstURL}};
        // Frame mode sends its images as frame inputs, never as a reference list.
        assets.expiresAt = now + std::chrono::hours(1);
    }
    AIToolArguments withToken(const std::string& token) const {
        return AIToolArguments{JSONValue::object({{"prepared_references", token}})};
    }

    // The members are references, so names unpacked from this struct are the request's own
    // members: clearing plan.generation.prompt through one changes t.plan itself. They are valid
    // only while the request lives.
    struct Parts {
        Tool::Plan& plan;
        PellamOfficialPrepared::Assets& assets;
        PellamOfficialPrepared& store;
        PellamFilm& film;
        Clock::time_point& now;
    };
    Parts parts() { return {plan, assets, store, film, now}; }

    testing::TempFolder tmp;
    // The time is taken once and handed to each call, so an expiry can be set to exactly this
    // moment.
    Clock::time_point now = Clock::now();
    Tool::Plan plan;
    PellamOfficialPrepared::Assets assets;
    // Each request has a store of its own, so a token from one row is unknown in another.
    PellamOfficialPrepared store;
    // The shot in the middle has both neighbours, which the tests below change without checking
    // that they exist.
    PellamFilm film = filmtest::middleShot();
};

TEST(PellamOfficialRequest, ThePreparedImagesOfTheSameScopeAndFilesAreBound) {
    OfficialRequest t;
    auto [plan, assets, store, film, now] = t.parts();
    const std::string token = store.insertAssets(assets);
    // Redeeming does not use up the token: the same one is handed in twice more below.
    const PellamJobRequest request = Tool::makeRequest(plan, t.withToken(token), film, store, now);
    EXPECT_EQ(request.kind, "image_to_video");
    EXPECT_EQ(request.model, "pellam-film-1");
    EXPECT_EQ(request.prompt, "A pilot turns a valve.");
    EXPECT_EQ(request.params, (JSONValue::Object{{"mode", "frames"}}));
    EXPECT_EQ(request.film, film);
    EXPECT_EQ(request.inputs, assets.inputs);
    EXPECT_EQ(request.references, assets.references);
    // Building the request leaves pin, seam review and credit ceiling unset, although the image
    // set was bound.
    EXPECT_FALSE(request.recipePin);
    EXPECT_FALSE(request.seamReview);
    EXPECT_FALSE(request.maxCredits);
    // The pattern is that of a random UUID: the third group starts with 4 and the fourth with 8,
    // 9, a or b.
    EXPECT_TRUE(std::regex_match(request.idempotencyKey,
                                 std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << request.idempotencyKey;
    EXPECT_NE(Tool::makeRequest(plan, t.withToken(token), film, store, now).idempotencyKey, request.idempotencyKey)
        << "each request has a key of its own";

    // The prompt is no part of what the token binds, so the token still passes after this change.
    plan.generation.prompt.clear();
    EXPECT_FALSE(Tool::makeRequest(plan, t.withToken(token), film, store, now).prompt) << "an empty prompt is none";
}

// One row per refusal: what is changed after a good token was stored, and the answer.
TEST(PellamOfficialRequest, EachMismatchOfTheTokenRefusesBeforeAnythingStarts) {
    // Images without a token get this text, whether the argument is absent or null.
    const std::string noToken = "Official quotes bind actual uploaded images. First call prepare_references=true, then "
                                "get_job for prepared_references. quote_only has not uploaded or reserved anything.";
    // An entry that was never stored and one that has expired get the same answer.
    const std::string unknown = "prepared_references is missing, expired or from an earlier App run. Prepare "
                                "original references again; no generation was started.";
    // One text covers a difference in any of the four scope members as well as in the files.
    const std::string other = "The prepared references belong to different files, roles, order, account or project. "
                              "Prepare this exact image set again; no generation was started.";
    const std::string textOnly = "Repeat the prepared image paths and roles with prepared_references; do not attach a "
                                 "token to a text-only request.";
    struct Case {
        std::string name;
        std::function<void(OfficialRequest&)> change;  // before the token is stored
        // The row receives the real token and may send it, ignore it or put something else in its
        // place.
        std::function<AIToolArguments(const OfficialRequest&, const std::string& token)> arguments;
        // "" means the request is made, and "*" a refusal whose exact words are not fixed here.
        std::string expected;
    };
    auto token = [](const OfficialRequest& t, const std::string& stored) { return t.withToken(stored); };
    auto none = [](const OfficialRequest&, const std::string&) { return AIToolArguments{JSONValue::object({})}; };
    auto nullToken = [](const OfficialRequest&, const std::string&) {
        return AIToolArguments{JSONValue::object({{"prepared_references", JSONValue()}})};
    };
    // An entry counts only while now is before its expiry: at the very same moment it is already
    // refused, as it is one second later.
    const std::vector<Case> cases = {
        {"the stored token", {}, token, ""},
        {"no token", {}, none, noToken},
        {"a null token", {}, nullToken, noToken},
        {"a token of no entry", {}, [](const OfficialRequest& t, const std::string&) {
             return t.withToken("refs-00000000-0000-4000-8000-000000000000");
         }, unknown},
        {"an entry at its expiry", [](OfficialRequest& t) { t.assets.expiresAt = t.now; }, token, unknown},
        {"an entry past its expiry", [](OfficialRequest& t) { t.assets.expiresAt = t.now - std::chrono::seconds(1); },
         token, unknown},
        {"another account", [](OfficialRequest& t) { t.assets.scope.accountID = "acct-2"; }, token, other},
        {"another key", [](OfficialRequest& t) { t.assets.scope.keyDigest = std::string(64, 'j'); }, token, other},
        {"another project", [](OfficialRequest& t) { t.assets.scope.projectPath += ".2"; }, token, other},
        {"another document generation", [](OfficialRequest& t) { t.assets.scope.projectGeneration = 4; }, token, other},
        {"other files", [](OfficialRequest& t) { t.assets.sources = JSONValue::array({}); }, token, other},
        {"a text-only shot with a token",
         [](OfficialRequest& t) {
             // The stored set still lists the image, so its sources differ as well. The answer is
             // nevertheless the text-only one, which means that this check comes before the
             // comparison.
             t.plan.references.files.clear();
             t.plan.sources = JSONValue::array({});
             t.plan.generation.kind = PellamGenerationKind::textToVideo;
         },
         token, textOnly},
        {"a text-only shot with a null token",
         [](OfficialRequest& t) {
             // Null counts as no token, so here the same text-only shot goes through.
             t.plan.references.files.clear();
             t.plan.sources = JSONValue::array({});
             t.plan.generation.kind = PellamGenerationKind::textToVideo;
         },
         nullToken, ""},
        {"a token that is no text", {}, [](const OfficialRequest&, const std::string&) {
             return AIToolArguments{JSONValue::object({{"prepared_references", JSONValue::array({})}})};
         }, "*"},
        {"a token far too long", {}, [](const OfficialRequest& t, const std::string&) {
             // The value is 100,005 characters long, which gives the size limit at the end of the
             // loop its meaning.
             return t.withToken("refs-" + std::string(100'000, 'x'));
         }, "*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OfficialRequest t;
        // The change runs before the assets are stored, so the entry behind the token already
        // carries the mismatch.
        if (c.change) c.change(t);
        const std::string stored = t.store.insertAssets(t.assets);
        std::string refusal;
        // If nothing is thrown, the refusal stays "", which is what the accepted rows expect. Both
        // error types are caught so that either one shows its text in the comparison.
        try {
            Tool::makeRequest(t.plan, c.arguments(t, stored), t.film, t.store, t.now);
        } catch (const AIToolError& error) {
            refusal = error.what();
        } catch (const PellamFilmError& error) {
            refusal = error.description();
        }
        if (c.expected == "*") {
            // The argument reader's own refusal, naming the argument.
            EXPECT_NE(refusal.find("prepared_references"), std::string::npos) << refusal;
            // With the 100,005 characters above, a refusal that quoted the value would far exceed
            // 400.
            EXPECT_LT(refusal.size(), 400u) << "the refusal does not repeat the whole value";
        } else {
            EXPECT_EQ(refusal, c.expected);
        }
    }
}

TEST(PellamOfficialRequest, TheNeighboursRendersMustBeOffered) {
    OfficialRequest t;
    auto [plan, assets, store, film, now] = t.parts();
    struct Case {
        std::string name;
        std::function<void(PellamFilm&)> change;
        std::string expected;
    };
    // The sentence is the same for both neighbours; the prefix in each row tells which one is
    // meant.
    const std::string notOffered = "Use a currently offered public model for this render kind.";
    // The previous render is checked first, as the row with both changed shows, and a neighbour
    // that is absent is not checked.
    const std::vector<Case> cases = {
        {"both offered", [](PellamFilm&) {}, ""},
        {"the previous render's model not offered",
         [](PellamFilm& f) { f.previous->render.model = "pellam-film-9"; }, "film.previous.render: " + notOffered},
        {"the next render's model not offered", [](PellamFilm& f) { f.next->render.model = "pellam-film-9"; },
         "film.next.render: " + notOffered},
        {"both not offered: the previous is named",
         [](PellamFilm& f) { f.previous->render.model = f.next->render.model = "pellam-film-9"; },
         "film.previous.render: " + notOffered},
        {"no neighbours", [](PellamFilm& f) { f.previous.reset(); f.next.reset(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row changes a copy, since one of them removes the neighbours altogether.
        PellamFilm changed = film;
        c.change(changed);
        std::string refusal;
        try {
            Tool::checkNeighbourRenders(changed, plan.catalog);
        } catch (const PellamFilmError& error) {
            refusal = error.description();
        }
        EXPECT_EQ(refusal, c.expected);
    }
    // The request refuses the same way after binding its images.
    PellamFilm changed = film;
    changed.next->render.model = "pellam-film-9";
    // The assets are unchanged and the token is good, so the next neighbour is the only thing left
    // to refuse.
    const std::string token = store.insertAssets(assets);
    EXPECT_THROW(Tool::makeRequest(plan, t.withToken(token), changed, store, now), PellamFilmError);
}

// The stem is also cleaned: the prompt "A pilot turns a valve." loses its full stop, and
// "../../etc/passwd" becomes "etc passwd", with no slash or leading dots.
TEST(PellamOfficialShotStem, TheNameElseThePromptElseTheKind) {
    struct Case {
        // No name and an empty name differ: without one the prompt is used, while "" skips the
        // prompt and gives the kind, "image".
        std::optional<std::string> name;
        std::string prompt;
        PellamGenerationKind kind;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Valve turn", "A pilot turns a valve.", PellamGenerationKind::imageToVideo, "Valve turn"},
        {std::nullopt, "A pilot turns a valve.", PellamGenerationKind::textToVideo, "A pilot turns a valve"},
        {std::nullopt, "", PellamGenerationKind::image, "image"},
        {std::nullopt, "", PellamGenerationKind::imageToVideo, "video"},
        {std::nullopt, "", PellamGenerationKind::textToVideo, "video"},
        {"", "A pilot turns a valve.", PellamGenerationKind::image, "image"},
        {"../../etc/passwd", "", PellamGenerationKind::image, "etc passwd"},
    };
    for (const Case& c : cases) {
        // A missing name is spelled out so that a failing row can be told from the one with an
        // empty name.
        SCOPED_TRACE(c.name.value_or("(no name)") + " / " + c.prompt);
        EXPECT_EQ(Tool::shotStem(c.name, c.prompt, c.kind), c.expected);
    }
}

}  // namespace
}  // namespace tavlen
