// The official quote against the service's stand-in, after the real production re-check: what is
// stored under the token and what the AI reads (jq judges the answer), one token per quote, and
// every refusal, each before a token exists.
#include "Tavlen/tests/ai/cloud/film/OfficialStandInFixture.h"

#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/jobs/PellamErrorText.h"
#include "Tavlen/ai/cloud/AIGenerateMediaTool.h"
#include "Tavlen/tests/ai/film/PlanJSONTestSupport.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace tavlen::testing {
namespace {

using mcpkit::JSONValue;
using Clock = std::chrono::system_clock;

// The transfer library's refusal names how long the failed connect took ("after 0 ms"), which
// differs between the refusal and the request that foretells it.
std::string withoutConnectTime(const std::string& text) {
    return std::regex_replace(text, std::regex("after [0-9]+ ms"), "after N ms");
}

constexpr const char* kQuotePath = "/api/orvik/v1/quote";
constexpr const char* kFailedPrefix = "Official quote failed: ";
constexpr const char* kFailedSuffix =
    " No generation, upload or credit reservation was started by this quote; no ordinary-generation fallback was "
    "used.";
constexpr const char* kScopeChanged =
    "The Pellam account/key or project changed during preparation. Nothing new was submitted; read the current "
    "project and quote again.";
constexpr const char* kProductionChanged =
    "production: Production plan, actual source, anchors or sound changed; obtain and review a new quote before "
    "submission.";
constexpr const char* kNotOfficial =
    "Pellam did not return an official quote. No generation or credit reservation was started; this does not prove "
    "production recipes are enabled.";
constexpr const char* kExpired = "recipe_pin: The official quote expired. Prepare a fresh quote and review its seams again.";
constexpr const char* kSeamsNotCovered =
    "seam_review: Review every adjacent seam from the current quote, including both sides of a middle shot at "
    "revision 1.";
constexpr const char* kNextStep =
    "Review the declared current shot, both adjacent states/renders/cuts and sound bed. Submit the unchanged request "
    "with quote_only=false, quote_token and these exact seam_review fingerprints. Preflight is not proof of generated "
    "picture or sound continuity. Do not mechanically reuse an old review after any change.";

class PellamOfficialQuote : public OfficialStandIn {
public:
    std::size_t quotesReceived() const { return s().received("POST", kQuotePath).size(); }
    // What the cloud client itself says when this request fails against the service as it is
    // now: the words the refusal must carry.
    std::string clientFailure() const {
        try {
            api().quote(request, cloudtest::kStandInKey);
        } catch (...) {
            return pellamErrorText(std::current_exception());
        }
        return "<the client did not fail>";
    }
    void rule(const std::string& text) const {
        s().control(JSONValue::object({{"rules", JSONValue::array({JSONValue::decode(text)})}}));
    }
};

// A middle shot quotes both seams, a one-shot film none (and has no references, so its sources
// are the empty array at planning and at the quote). The deviations are listed for the approval
// to come, and still nothing was charged or uploaded.
TEST_F(PellamOfficialQuote, StoresTheQuoteUnderANewTokenAndAnswersWhatTheAIReviews) {
    ORVIK_REQUIRE_TOOL("jq");
    struct Case {
        std::string name;
        bool middle;
        std::vector<std::string> deviations;
    };
    const std::vector<Case> cases = {
        {"a middle shot", true, {}},
        {"a one-shot film with deviations", false, {"model: veo-pro is not the draft model", "duration: 10 s"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s().reset();
        if (c.middle) useMiddleShot();
        else useOneShot();
        plan.deviations = c.deviations;
        if (!c.middle) {
            EXPECT_EQ(plan.sources, JSONValue::array({}));
        }
        const Tool::Outcome outcome = quote();
        ASSERT_EQ(refusal(outcome), "");
        const JSONValue answer = payload(outcome);
        EXPECT_FALSE(std::get<AIToolResult>(outcome).isError);

        const std::string token = *answer.stringMember("quote_token");
        EXPECT_TRUE(std::regex_match(token, std::regex("quote-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
            << token;
        const PellamOfficialPrepared::Quote* stored = prepared.quote(token);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->scope, plan.scope);
        EXPECT_EQ(stored->identity, lastIdentity);
        EXPECT_EQ(stored->request, request) << "the request exactly as it was sent";
        EXPECT_FALSE(stored->submittedKey);
        ASSERT_TRUE(stored->quote.officialRecipe);
        const PellamOfficialRecipeQuote& recipe = *stored->quote.officialRecipe;
        EXPECT_EQ(quotesReceived(), 1u);
        EXPECT_EQ(*s().received("POST", kQuotePath).at(0)["json"], request.jsonValue());

        // The fingerprints as the service gave them: both sides of a middle shot, none of a
        // one-shot film.
        if (c.middle) {
            ASSERT_TRUE(recipe.seamReview.previous && recipe.seamReview.next);
            EXPECT_TRUE(recipe.seamReview.previous->starts_with("seam-previous-"));
            EXPECT_TRUE(recipe.seamReview.next->starts_with("seam-next-"));
        } else {
            EXPECT_EQ(*answer["seam_review"], JSONValue::object({{"previous", JSONValue()}, {"next", JSONValue()}}));
        }
        EXPECT_EQ(*answer["seam_review"], recipe.seamReview.jsonValue());

        // jq reads the expiry as an ISO 8601 date-time without a fraction, at the stored
        // expiry's whole second.
        const auto expirySeconds =
            std::chrono::duration_cast<std::chrono::seconds>(recipe.expiresAt.time_since_epoch()).count();
        EXPECT_EQ(planjsontest::jq(answer, ".official_recipe.expires_at | fromdateiso8601"),
                  std::to_string(expirySeconds));
        EXPECT_EQ(planjsontest::jq(answer, ".official_recipe.expires_at | test(\"^[0-9-]{10}T[0-9:]{8}Z$\")"), "true");
        EXPECT_EQ(planjsontest::jq(answer, "[.status, .official_recipe.preflight_only, .charged, .uploaded, .model_id]"),
                  R"(["quoted",true,false,false,"pellam-film-1"])");
        EXPECT_EQ(planjsontest::jq(answer, "keys"),
                  R"(["approval_reasons","charged","credits","model_id","next_step","official_recipe","params","quote_token","seam_review","status","uploaded"])");
        EXPECT_EQ(planjsontest::jq(answer, ".credits"), "5");
        EXPECT_EQ(*answer["credits"], JSONValue(stored->quote.credits));
        EXPECT_EQ(*answer["params"], JSONValue(plan.generation.params));
        EXPECT_EQ(*answer.stringMember("next_step"), kNextStep);
        JSONValue::Array reasons;
        for (const std::string& reason : c.deviations) reasons.emplace_back(reason);
        EXPECT_EQ(*answer["approval_reasons"], JSONValue(reasons));
        // The pin stays in the store.
        EXPECT_EQ(answer.encodedString().find(recipe.recipePin), std::string::npos);
        EXPECT_EQ(planjsontest::jq(answer, "[.. | objects | has(\"recipe_pin\")] | any"), "false");
    }
}

// Quoting the same request again makes a second token beside the first; each answer shows the
// price of its own service answer, and both quotes stay in the store.
TEST_F(PellamOfficialQuote, TwoQuotesOfOneRequestGiveTwoTokensWithTheirOwnPrices) {
    useMiddleShot();
    std::vector<std::string> tokens;
    for (const double credits : {5.0, 7.25}) {
        s().control(JSONValue::object({{"quote", JSONValue::object({{"credits", credits}, {"typical_seconds", 40.0}})}}));
        const Tool::Outcome outcome = quote();
        ASSERT_EQ(refusal(outcome), "");
        const JSONValue answer = payload(outcome);
        EXPECT_EQ(*answer["credits"], JSONValue(credits));
        tokens.push_back(*answer.stringMember("quote_token"));
    }
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_NE(tokens[0], tokens[1]);
    ASSERT_TRUE(prepared.quote(tokens[0]) && prepared.quote(tokens[1]));
    EXPECT_EQ(prepared.quote(tokens[0])->quote.credits, 5.0);
    EXPECT_EQ(prepared.quote(tokens[1])->quote.credits, 7.25);
    EXPECT_EQ(prepared.quote(tokens[0])->identity, prepared.quote(tokens[1])->identity);
    EXPECT_EQ(quotesReceived(), 2u);
}

// A price below zero is the submission's to refuse: the quote shows it as the service named it.
TEST_F(PellamOfficialQuote, APriceBelowZeroIsShownAsTheServiceNamedIt) {
    useMiddleShot();
    s().control(JSONValue::object({{"quote", JSONValue::object({{"credits", -1.0}, {"typical_seconds", 40.0}})}}));
    const Tool::Outcome outcome = quote();
    ASSERT_EQ(refusal(outcome), "");
    const JSONValue answer = payload(outcome);
    EXPECT_EQ(*answer["credits"], JSONValue(-1.0));
    ASSERT_TRUE(prepared.quote(*answer.stringMember("quote_token")));
    EXPECT_EQ(prepared.quote(*answer.stringMember("quote_token"))->quote.credits, -1.0);
}

// Each refusal ends the quote before a token exists, in the words of the step that saw it. What
// happens while the service answers happens after it priced the request.
TEST_F(PellamOfficialQuote, EachRefusalComesBeforeAnyToken) {
    struct Case {
        std::string name;
        std::function<void(PellamOfficialQuote&)> arrange;  // before the call (the re-check passes)
        std::function<void(PellamOfficialQuote&)> meanwhile;  // while the service answers
        std::function<std::string(PellamOfficialQuote&)> expected;
        std::size_t quotesSent = 1;
    };
    auto fixed = [](std::string text) { return [text](PellamOfficialQuote&) { return text; }; };
    auto wrapped = [](PellamOfficialQuote& t) { return kFailedPrefix + t.clientFailure() + kFailedSuffix; };
    const Clock::time_point moment = Clock::now() + std::chrono::minutes(3);
    const std::vector<Case> cases = {
        {"the service cannot be reached", [](PellamOfficialQuote& t) { t.unreachable = true; }, {}, wrapped, 0},
        {"the service answers with an error",
         [](PellamOfficialQuote& t) {
             t.rule(R"({"path": "quote", "status": 503, "body": {"error": {"code": "maintenance", "message": "Back soon."}}})");
         },
         {}, wrapped},
        {"the service answers unreadably", [](PellamOfficialQuote& t) { t.rule(R"({"path": "quote", "bad_body": "not_json"})"); },
         {}, wrapped},
        {"the key changed", {}, [](PellamOfficialQuote& t) { t.account.key = "pk_test_another_key_2"; }, fixed(kScopeChanged)},
        {"the account changed", {}, [](PellamOfficialQuote& t) { t.account.id = "acct-other"; }, fixed(kScopeChanged)},
        {"the document replaced", {}, [](PellamOfficialQuote& t) { t.project->startNewDocumentGeneration(); },
         fixed(kScopeChanged)},
        {"the project saved under another name", {},
         [](PellamOfficialQuote& t) { t.project->setDocumentURL(t.bench->tmp / "Projects/renamed.orvik"); },
         fixed(kScopeChanged)},
        {"the production plan edited", {}, [](PellamOfficialQuote& t) { t.saveNewPlanRevision(); },
         fixed(kProductionChanged)},
        {"the reference image touched", {},
         [](PellamOfficialQuote& t) {
             const auto file = t.anchorImage();
             std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
         },
         fixed("production.anchors.source_frame: The source or extracted PNG changed or is no longer a nonempty "
               "regular file; extract and prepare a fresh anchor.")},
        // JSON has no spelling for it, and no submission could take it.
        {"a price past what a number holds",
         [](PellamOfficialQuote& t) {
             t.account.alterQuote = [](PellamQuote& q) { q.credits = std::numeric_limits<double>::infinity(); };
         },
         {}, fixed(AIGenerateMediaTool::invalidPriceText)},
        {"no official recipe in the quote",
         [](PellamOfficialQuote& t) { t.account.alterQuote = [](PellamQuote& q) { q.officialRecipe.reset(); }; }, {},
         fixed(kNotOfficial)},
        {"a recipe already expired",
         [](PellamOfficialQuote& t) {
             t.s().control(JSONValue::decode(R"({"official_recipe": {"recipe_pin": "pin-old",
                 "expires_at": "2020-01-01T00:00:00.500Z",
                 "seam_review": {"previous": "seam-previous-old", "next": "seam-next-old"}}})"));
         },
         {}, fixed(kExpired)},
        {"a recipe expiring at this very moment",
         [moment](PellamOfficialQuote& t) {
             t.services.now = [moment] { return moment; };
             t.account.alterQuote = [moment](PellamQuote& q) { q.officialRecipe->expiresAt = moment; };
         },
         {}, fixed(kExpired)},
        {"a recipe missing the next seam",
         [](PellamOfficialQuote& t) {
             t.account.alterQuote = [](PellamQuote& q) { q.officialRecipe->seamReview.next.reset(); };
         },
         {}, fixed(kSeamsNotCovered)},
        // The cloud client checks the fingerprints against the film itself as the answer
        // arrives; its refusal is no failed request and reaches the AI as it is.
        {"a recipe missing the next seam as the service sent it",
         [](PellamOfficialQuote& t) {
             t.s().control(JSONValue::decode(R"({"official_recipe": {"recipe_pin": "pin-x",
                 "expires_at": "2099-01-01T00:00:00Z", "seam_review": {"previous": "seam-previous-x", "next": null}}})"));
         },
         {}, fixed(kSeamsNotCovered)},
        {"a request the quote call refuses before sending",
         [](PellamOfficialQuote& t) { t.beforeQuote = [&t] { t.request.seamReview = PellamSeamReview{}; t.request.film.reset(); }; },
         {},
         fixed("film: Recipe pins and seam reviews require an official film declaration."), 0},
        {"no Pellam key", [](PellamOfficialQuote& t) { t.beforeQuote = [&t] { t.services.account = nullptr; }; }, {},
         fixed(AIGenerateMediaTool::noKeyText), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s().reset();
        unreachable = false;
        services.now = nullptr;
        services.account = &account;
        account.key = cloudtest::kStandInKey;
        account.id = "acct-standin";
        account.alterQuote = nullptr;
        useMiddleShot();
        if (c.arrange) c.arrange(*this);
        account.duringQuote = [this, &c] { if (c.meanwhile) c.meanwhile(*this); };
        const Tool::Outcome outcome = quote();
        EXPECT_EQ(quotesReceived(), c.quotesSent);
        EXPECT_EQ(withoutConnectTime(refusal(outcome)), withoutConnectTime(c.expected(*this)));
        EXPECT_EQ(refusal(outcome).find("quote-"), std::string::npos);
        unreachable = false;
        EXPECT_TRUE(s().received("POST", "/api/orvik/v1/uploads").empty()) << "a quote never uploads";
        EXPECT_TRUE(s().received("POST", "/api/orvik/v1/jobs").empty()) << "a quote never submits";
    }
}

}  // namespace
}  // namespace tavlen::testing
