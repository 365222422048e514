// generate_media after the price: the draft-policy reasons, the quote-only answer, the budget
// before every question, the user's confirmation token (needed for every paid start in ask
// mode, good once, bound to the request, price and scope), project approvals, the AI's
// override flag that never stands in for the user, full access, and the started answer.
#include "Tavlen/tests/ai/cloud/GenerateMediaToolTest.h"

#include "Tavlen/cloud/catalog/PellamCatalog.h"
#include "Tavlen/cloud/catalog/PellamDraftLimits.h"

#include <QImage>

#include <cmath>
#include <limits>

namespace tavlen {
namespace {

using mcpkit::JSONValue;

// Helpers for the two-step exchange: a call that gets a question, then the same arguments sent
// again with the token from that question. Money is checked through spentToday(), starts through
// the fixture's list of started runs.
class AIGenerateMediaApproval : public testing::GenerateMediaToolTest {
protected:
    // The arguments of one request under its own key.
    JSONValue::Object request(JSONValue::Object arguments) {
        // Each call to this helper makes a new key, so a new request is never answered with an
        // earlier one's stored result. A test that wants to repeat a call keeps the returned
        // object and sends it again, key included.
        arguments["idempotency_key"] = "key-" + std::to_string(++keys_);
        // Defaults fill only what the test left out, so a video or sound request passes through
        // with its own kind.
        if (!arguments.contains("kind")) arguments["kind"] = "image";
        // Every model here needs a prompt.
        if (!arguments.contains("prompt")) arguments["prompt"] = "a kite";
        return arguments;
    }
    // A request that goes beyond the low-cost drafts, so that ask mode has a reason to ask.
    JSONValue::Object beyondDrafts(JSONValue::Object arguments) {
        // Overwrites a quality the test may have passed. The highest quality is a reason by
        // itself, whatever the price or model, which is why most questions here are raised this
        // way.
        arguments["quality"] = "highest";
        return request(std::move(arguments));
    }
    JSONValue ask(JSONValue::Object arguments) {
        const JSONValue answer = answered(std::move(arguments));
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot stand in a
        // function that returns one. A wrong status is reported and the test goes on with the
        // answer it got.
        EXPECT_EQ(status(answer), "needs_confirmation") << answer.encodedString();
        return answer;
    }
    std::string token(const JSONValue& question) {
        // An answer without a token gives an empty string, so callers need no null check of their
        // own.
        const std::string* text = question.stringMember("confirm_token");
        return text ? *text : "";
    }
    // The action key of the last started run.
    std::string lastActionKey() {
        // Rebuilds the key from kind, model and parameters alone. Prompt, price and scope are not
        // set, so an approval found under this key holds for other prompts too. At least one run
        // must have started, as back() on an empty list is undefined.
        PellamJobRequest selected;
        selected.kind = std::string(PellamGenerationKinds::wireName(started.back().inputs.generation.kind));
        selected.model = started.back().inputs.model.id;
        selected.params = started.back().inputs.generation.params;
        return generationActionKey(selected);
    }

private:
    // GoogleTest builds a new fixture for each test, so the count starts again at key-1 in each of
    // them.
    int keys_ = 0;
};

// Without a reason to ask, a paid start goes on in ask mode; with one, the user's token answers.
TEST_F(AIGenerateMediaApproval, AskModeAsksOnlyWithAReasonAndTheUsersTokenAnswers) {
    const JSONValue plain = answered(request({{"prompt", "a red kite"}}));
    ASSERT_EQ(status(plain), "started") << plain.encodedString();
    EXPECT_TRUE(texts(plain["approval_reasons"]).empty());
    // Dropped so that the counts further down cover only the starts made with a token.
    started.clear();
    // The plain start has already reserved its credits, so the checks below compare with this
    // figure and not with 0.
    const double before = spentToday();

    // One object with one idempotency key serves the question, its repeat and the confirmed call.
    // A question must therefore leave the key usable, or the confirmed call could not go through.
    const JSONValue::Object arguments = beyondDrafts({{"prompt", "a red kite"}});
    const JSONValue first = ask(arguments);
    const std::string question = *first.stringMember("question");
    // The price is 4.26: the question shows it to one decimal as 4.3, while the reservation
    // further down holds the exact 4.26.
    EXPECT_TRUE(question.starts_with("Pellam · ")) << question;
    EXPECT_TRUE(question.ends_with(std::string(" — 4.3 credits. ") + AIGenerateMediaTool::highestQualityReason +
                                   " Approve this task?"))
        << question;
    EXPECT_EQ(*first.stringMember("approval_scope"), "once");
    // The answer is the question with its scope and reasons; the override flag is not echoed.
    EXPECT_FALSE(first["user_requested_overrides"]);
    EXPECT_EQ(texts(first["approval_reasons"]), std::vector<std::string>{AIGenerateMediaTool::highestQualityReason});
    EXPECT_EQ(first["valid_for_minutes"]->doubleValue(), 30);
    EXPECT_TRUE(first.stringMember("next_step")->starts_with("Ask in the conversation language before proceeding"));
    // No token was sent, so none was refused. The member appears only further down, when a used
    // token comes back.
    EXPECT_FALSE(first["confirm_token_refused"]);
    // A question reserves nothing; the credits are taken when the confirmed call starts.
    EXPECT_EQ(spentToday(), before);

    // Asked again before the user answered: the same code.
    EXPECT_EQ(token(ask(arguments)), token(first));

    JSONValue::Object confirmed = arguments;
    // The token is the only thing added. It is no part of what the request is compared by, so the
    // token issued for the call without it still fits.
    confirmed["confirm_token"] = token(first);
    const JSONValue start = answered(confirmed);
    ASSERT_EQ(status(start), "started") << start.encodedString();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].reservation.credits, 4.26);
    EXPECT_EQ(spentToday(), before + 4.26);

    // The token served its call: the same request under a new key is asked again.
    JSONValue::Object reused = beyondDrafts({{"prompt", "a red kite"}});
    // The new key matters here: under the old one the stored answer of the first start would come
    // back, and the spent token would never be looked at.
    reused["confirm_token"] = token(first);
    const JSONValue again = ask(reused);
    EXPECT_TRUE(again["confirm_token_refused"]);
    // The refused token is replaced by a fresh one in the same answer, so the user can be asked
    // again without another call.
    EXPECT_NE(token(again), token(first));
    EXPECT_EQ(started.size(), 1u);
}

TEST_F(AIGenerateMediaApproval, ATokenUnlocksOnlyTheRequestPriceAndScopeItWasIssuedFor) {
    struct Case {
        const char* name;
        JSONValue::Object change;
        double price;
    };
    // The question is asked with the once scope, the price 4.26, a red kite and no name. Each row
    // then changes one of these and leaves the rest, so a failing row points at the part that the
    // token no longer covers.
    const Case cases[] = {
        {"another scope", {{"approval_scope", "project"}}, 4.26},
        {"another price", {}, 5},
        {"another name", {{"name", "Kite"}}, 4.26},
        {"another prompt", {{"prompt", "a blue kite"}}, 4.26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The price row leaves 5 behind, so each row starts again from 4.26.
        account.price = PellamQuote{4.26, 20.0, {}, std::nullopt};
        JSONValue::Object arguments = beyondDrafts({{"prompt", "a red kite"}});
        const std::string issued = token(ask(arguments));
        // The changes go in after the token was issued and under the same idempotency key. That
        // works because a question holds no claim on the key; after a start, other arguments under
        // the same key would be refused.
        for (const auto& [key, value] : c.change) arguments[key] = value;
        arguments["confirm_token"] = issued;
        // Set between the two calls: in the price row the question was asked at 4.26 and the token
        // comes back at 5.
        account.price.credits = c.price;
        // A token that does not fit leads to a new question, not to an error, and nothing has
        // started by then.
        const JSONValue refusedToken = ask(arguments);
        EXPECT_TRUE(refusedToken["confirm_token_refused"]);
        EXPECT_TRUE(started.empty());
    }
}

TEST_F(AIGenerateMediaApproval, ATokenCoversTheVeryFilesTheUserWasAskedAbout) {
    const std::filesystem::path picture = std::filesystem::path(folder.path().toStdString()) / "kite.png";
    // Writes a square picture of the given side to the same path each time, so the argument text
    // stays equal and only the file's contents differ.
    auto paint = [&](int side) {
        QImage image(side, side, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(QString::fromStdString(picture.string()), "PNG"));
    };
    paint(8);
    // The path is an ordinary string in the arguments. A token bound to the arguments alone would
    // still fit after the file was painted over, which is the case tested here.
    JSONValue::Object arguments = beyondDrafts({{"image", picture.string()}});
    const JSONValue question = ask(arguments);
    EXPECT_TRUE(account.quoted.back().inputs.empty()) << "the price is asked without the file";

    // The picture changed after the user was asked: the token does not cover it.
    paint(16);
    arguments["confirm_token"] = token(question);
    const JSONValue again = ask(arguments);
    EXPECT_TRUE(again["confirm_token_refused"]);
    // The second question was asked about the 16 pixel picture, which has not changed since, so
    // its token is good.
    arguments["confirm_token"] = token(again);
    const JSONValue start = answered(arguments);
    ASSERT_EQ(status(start), "started") << start.encodedString();
    EXPECT_EQ(start["reference_files"]->doubleValue(), 1);
    ASSERT_EQ(started.size(), 1u);
    ASSERT_EQ(started[0].inputs.references.files.size(), 1u);
    EXPECT_EQ(started[0].inputs.references.files[0].file, picture);
    // 16 and not 8: the run carries the picture as it was when the user answered, not the one read
    // for the first question.
    EXPECT_EQ(started[0].inputs.references.files[0].width, 16);
}

TEST_F(AIGenerateMediaApproval, AProjectApprovalCoversItsSpecificationUpToItsPrice) {
    // 40 becomes the ceiling of the approval given below; the later steps move around it with 30,
    // 41 and again 40.
    account.price.credits = 40;
    JSONValue::Object arguments = beyondDrafts({{"prompt", "a kite"}, {"approval_scope", "project"}});
    const JSONValue question = ask(arguments);
    // The project scope changes the wording, since the user agrees to later tasks as well and not
    // just to this one.
    EXPECT_TRUE(question.stringMember("question")->ends_with(
        " Approve this model/specification for this project up to this price per task?"));
    arguments["confirm_token"] = token(question);
    ASSERT_EQ(status(answered(arguments)), "started");
    // The scope text ends with the document generation. Raising the generation further down makes
    // the lookup use another text, so the old approval is no longer found.
    const std::string scope = "acct-7:unsaved:" + std::to_string(project().documentGeneration());
    EXPECT_TRUE(access.isApproved(scope, lastActionKey(), 40));

    // The same specification at the approved price or less starts without asking, in any scope.
    EXPECT_EQ(status(answered(beyondDrafts({{"prompt", "another kite"}}))), "started");
    // The ceiling is inclusive: 40 has just started without a question, 30 does so too, and 41
    // asks again.
    account.price.credits = 30;
    EXPECT_EQ(status(answered(beyondDrafts({{"prompt", "a third kite"}}))), "started");
    EXPECT_EQ(started.size(), 3u);
    account.price.credits = 41;
    ask(beyondDrafts({{"prompt", "a kite"}}));

    // A new document is another project: its approvals start empty.
    account.price.credits = 40;
    // The price is back at the approved 40, so the question that follows can come only from the
    // new generation.
    project().startNewDocumentGeneration();
    ask(beyondDrafts({{"prompt", "a kite"}}));
    EXPECT_EQ(started.size(), 3u);
}

// Without draft reasons, a price above the project's approved one for the same specification is
// the reason to ask, and the question says so.
TEST_F(AIGenerateMediaApproval, APriceAboveTheApprovedOneIsTheReasonToAsk) {
    account.price.credits = 40;
    // No token is used in this test: the override flag with the project scope is what records 40
    // as the approved price, although this plain request had no reason to ask.
    ASSERT_EQ(status(answered(request({{"prompt", "a kite"}, {"approval_scope", "project"}, {"user_requested_overrides", true}}))),
              "started");
    EXPECT_EQ(status(answered(request({{"prompt", "another kite"}}))), "started");
    // One credit over is enough. The same plain request started a moment ago at 40, so the price
    // is the only thing that can raise the question.
    account.price.credits = 41;
    const JSONValue over = ask(request({{"prompt", "a kite"}}));
    EXPECT_NE(over.stringMember("question")->find(
                  " — 41 credits. The quote exceeds this project's approved per-task price of 40 credits. Approve"),
              std::string::npos)
        << *over.stringMember("question");
    // The two starts at 40; the question at 41 added none.
    EXPECT_EQ(started.size(), 2u);
}

// "user_requested_overrides": true starts a request that has reasons without a question, in ask
// mode and in full access; with the project scope it records the approval, so the same request
// at the same price then starts in ask mode without the flag.
TEST_F(AIGenerateMediaApproval, TheOverrideFlagStartsWithoutAQuestionAndTheProjectScopeRecordsIt) {
    // Shared by both parts of the test; the scope is left out here, so the first start uses the
    // once scope.
    const JSONValue::Object flagged{{"prompt", "a kite"}, {"user_requested_overrides", true}};
    const JSONValue start = answered(beyondDrafts(flagged));
    ASSERT_EQ(status(start), "started") << start.encodedString();
    // The answer does not repeat the flag, so it cannot be read as something the user said.
    EXPECT_FALSE(start["user_requested_overrides"]);
    EXPECT_FALSE(access.approvedValue("acct-7:unsaved:" + std::to_string(project().documentGeneration()),
                                      lastActionKey()))
        << "the once scope records nothing";

    // Full access would start this anyway; what counts is that the approval is recorded, which the
    // next step in ask mode relies on.
    access.setMode(AIAccessMode::full);
    JSONValue::Object forProject = flagged;
    forProject["approval_scope"] = "project";
    ASSERT_EQ(status(answered(beyondDrafts(forProject))), "started");
    EXPECT_TRUE(access.approvedValue("acct-7:unsaved:" + std::to_string(project().documentGeneration()),
                                     lastActionKey()));
    // Without the flag and with the highest quality this request would be asked about. That it
    // starts shows that the approval recorded under full access holds in ask mode.
    access.setMode(AIAccessMode::ask);
    EXPECT_EQ(status(answered(beyondDrafts({{"prompt", "a kite"}}))), "started");
    // The flagged start, the one with the project scope and the one without the flag.
    EXPECT_EQ(started.size(), 3u);
}

TEST_F(AIGenerateMediaApproval, FullAccessStartsAndOnlyReportsTheReasons) {
    access.setMode(AIAccessMode::full);
    // Prices per model, so that the selected model and the preferred draft can differ: 12 against
    // 3 gives the third reason below.
    account.modelPrices["veo-pro"] = PellamQuote{12, 120.0, {}, std::nullopt};
    account.modelPrices["minimax-h3"] = PellamQuote{3, 60.0, {}, std::nullopt};
    const JSONValue start = answered(request({{"kind", "text_to_video"}, {"quality", "highest"}, {"duration", 10}}));
    ASSERT_EQ(status(start), "started") << start.encodedString();
    EXPECT_EQ(*start.stringMember("model_id"), "veo-pro");
    EXPECT_EQ(*start.stringMember("ai_access_mode"), "full_access");
    // Compared as a list, so the order counts too: duration, then quality, then price.
    EXPECT_EQ(texts(start["approval_reasons"]),
              (std::vector<std::string>{"Duration 10.0s exceeds the default 6.0s.",
                                        AIGenerateMediaTool::highestQualityReason,
                                        "Selected model costs 12 credits; preferred draft MiniMax H3 costs 3."}));
    // Only the selected model's 12 credits are reserved. The draft was priced for comparison and
    // its 3 credits appear nowhere in the spending.
    EXPECT_EQ(spentToday(), 12);
}

TEST_F(AIGenerateMediaApproval, DraftPriceReasons) {
    struct Case {
        const char* name;
        const char* catalogue;  // text_to_video models
        std::map<std::string, double> prices;
        std::set<std::string> failing;
        std::vector<std::string> reasons;
        // Price requests expected: one for the selected model and a second when the preferred
        // draft is another model.
        std::size_t quotes;
    };
    const std::string highest = AIGenerateMediaTool::highestQualityReason;
    // The price reason needs a draft that is cheaper than the selected model: 5 against 5 and 5
    // against 7.25 add nothing, 12.5 against 3.26 does and is shown as 3.3. When the draft cannot
    // be priced, that is itself a reason and the quote still succeeds. The quality reason is in
    // each row because the request asks for the highest quality.
    const Case cases[] = {
        {"the draft model is the selected one", R"([{"id":"veo-pro","kind":"text_to_video"}])", {{"veo-pro", 12}}, {},
         {highest}, 1},
        {"a draft of the same price", R"([{"id":"veo-pro","kind":"text_to_video"},
            {"id":"minimax-h3","kind":"text_to_video","title":"MiniMax H3"}])",
         {{"veo-pro", 5}, {"minimax-h3", 5}}, {}, {highest}, 2},
        {"a dearer draft", R"([{"id":"veo-pro","kind":"text_to_video"},
            {"id":"minimax-h3","kind":"text_to_video","title":"MiniMax H3"}])",
         {{"veo-pro", 5}, {"minimax-h3", 7.25}}, {}, {highest}, 2},
        {"a cheaper draft, one decimal", R"([{"id":"veo-pro","kind":"text_to_video"},
            {"id":"minimax-h3","kind":"text_to_video","title":"MiniMax H3"}])",
         {{"veo-pro", 12.5}, {"minimax-h3", 3.26}}, {},
         {highest, "Selected model costs 12.5 credits; preferred draft MiniMax H3 costs 3.3."}, 2},
        {"the draft price fails", R"([{"id":"veo-pro","kind":"text_to_video"},
            {"id":"minimax-h3","kind":"text_to_video","title":"MiniMax H3"}])",
         {{"veo-pro", 12}}, {"minimax-h3"}, {highest, AIGenerateMediaTool::draftUnverifiedReason}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new account drops the prices, failures and recorded quotes of the row before, so that
        // quoted.size() counts this row alone.
        account = {};
        account.catalogue = *PellamCatalog::decode(JSONValue::decode(std::string(R"({"models":)") + c.catalogue + "}"));
        for (const auto& [model, credits] : c.prices) account.modelPrices[model] = PellamQuote{credits, 60.0, {}, std::nullopt};
        account.failingQuotes = c.failing;
        // Quote-only runs the whole comparison and returns its reasons without a start, so the
        // rows need no token and leave nothing to undo.
        const JSONValue quoted = answered(request({{"kind", "text_to_video"}, {"quality", "highest"}, {"quote_only", true}}));
        EXPECT_EQ(status(quoted), "quoted");
        EXPECT_EQ(*quoted.stringMember("next_step"),
                  "No generation, upload or reservation was started. Present the specification and quote in the "
                  "conversation language; submitting requires quote_only=false and follows permissions and hard "
                  "budgets.");
        EXPECT_EQ(texts(quoted["approval_reasons"]), c.reasons);
        EXPECT_EQ(account.quoted.size(), c.quotes);
        if (c.quotes == 2) {
            // The draft's price is a request of its own and must not share the first one's key.
            EXPECT_NE(account.quoted[1].idempotencyKey, account.quoted[0].idempotencyKey);
        }
    }
}

TEST_F(AIGenerateMediaApproval, TheBudgetBlocksBeforeAnyQuestion) {
    spend.setDailyLimit(10);
    // 8 of 10 are spent, so 2 are left for a price of 4.26: 8 + 4.26 is 12.26 and over the limit.
    spend.record(8, PellamSpendStore::Clock::now());
    // Full access skips the questions but not the budget, so both modes must give the same answer.
    for (AIAccessMode mode : {AIAccessMode::ask, AIAccessMode::full}) {
        access.setMode(mode);
        const JSONValue blocked = answered(request({{"prompt", "a kite"}}));
        EXPECT_EQ(status(blocked), "blocked") << blocked.encodedString();
        EXPECT_FALSE(blocked["confirm_token"]);
        EXPECT_EQ(*blocked.stringMember("code"), "daily_budget_exceeded");
        EXPECT_EQ(spentToday(), 8);
        // A blocked call keeps no claim on its key, so it can be sent again once the limit allows
        // it.
        EXPECT_EQ(requests.size(), 0u);
    }
    EXPECT_TRUE(started.empty());
}

TEST_F(AIGenerateMediaApproval, QuoteOnlyAnswersTheUnroundedPriceWhateverElseHolds) {
    struct Case {
        const char* name;
        std::function<void(AIGenerateMediaApproval&)> arrange;
        double credits;
    };
    // Each row holds something that stops a paid call, apart from the first. A quote spends
    // nothing, so it goes through and reports the price as received, even -1.
    const Case cases[] = {
        {"a plain price", {}, 4.26},
        {"an invalid price", [](auto& t) { t.account.price.credits = -1; }, -1},
        {"over the budget", [](auto& t) { t.spend.setDailyLimit(1); }, 4.26},
        {"the project changed meanwhile",
         [](auto& t) { t.account.duringQuote = [&t] { t.project().startNewDocumentGeneration(); }; }, 4.26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Price and limit are put back because the rows change them: the limit of 1 must not reach
        // the row after it.
        account.price = PellamQuote{4.26, 20.0, {}, std::nullopt};
        spend.setDailyLimit(1000);
        // The plain row has an empty function, and calling an empty std::function throws.
        if (c.arrange) c.arrange(*this);
        const JSONValue quoted = answered(request({{"quote_only", true}}));
        const JSONValue::Object* members = quoted.objectValue();
        ASSERT_TRUE(members);
        // Pins the whole answer: a member added to or taken from the quote has to be counted here.
        EXPECT_EQ(members->size(), 8u) << quoted.encodedString();
        EXPECT_EQ(status(quoted), "quoted");
        // Exact, unlike the started answer, which shows 4.26 as 4.3.
        EXPECT_EQ(quoted["credits"]->doubleValue(), c.credits);
        EXPECT_EQ(*quoted.stringMember("model_id"), "nano2");
        EXPECT_EQ(quoted["charged"]->boolValue(), false);
        EXPECT_EQ(*quoted.stringMember("ai_access_mode"), "ask_for_approval");
        EXPECT_TRUE(quoted["params"]->objectValue());
        EXPECT_TRUE(quoted.stringMember("next_step")->starts_with("No generation, upload or reservation was started."));
        EXPECT_EQ(spentToday(), 0);
        EXPECT_EQ(requests.size(), 0u);
    }
    EXPECT_TRUE(started.empty());
}

TEST_F(AIGenerateMediaApproval, PaidCallsRefuseAChangedProjectAndAnInvalidPrice) {
    struct Case {
        const char* name;
        std::function<void(AIGenerateMediaApproval&)> arrange;
        std::string message;
    };
    // The first row changes the project while the price is being fetched, so the check has to come
    // after the price arrives; one made only at the start of the call would miss it.
    const Case cases[] = {
        {"the project changed during the price",
         [](auto& t) { t.account.duringQuote = [&t] { t.project().startNewDocumentGeneration(); }; },
         AIGenerateMediaTool::projectChangedText},
        {"a negative price", [](auto& t) { t.account.price.credits = -0.5; }, AIGenerateMediaTool::invalidPriceText},
        {"a price that is no number",
         [](auto& t) { t.account.price.credits = std::numeric_limits<double>::infinity(); },
         AIGenerateMediaTool::invalidPriceText},
    };
    // These refusals do not depend on the access mode, so no row may turn into a question in ask
    // mode or into a start in full access.
    for (AIAccessMode mode : {AIAccessMode::ask, AIAccessMode::full})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            access.setMode(mode);
            account.price = PellamQuote{4.26, 20.0, {}, std::nullopt};
            c.arrange(*this);
            EXPECT_EQ(refused(request({})), c.message);
            EXPECT_EQ(spentToday(), 0);
            EXPECT_EQ(requests.size(), 0u);
        }
    EXPECT_TRUE(started.empty());
    // A price of nothing is a price: it starts.
    access.setMode(AIAccessMode::full);
    // The lower edge of a valid price: -0.5 is refused above, 0 goes through.
    account.price = PellamQuote{0, 20.0, {}, std::nullopt};
    EXPECT_EQ(status(answered(request({}))), "started");
}

TEST_F(AIGenerateMediaApproval, TheStartedAnswer) {
    access.setMode(AIAccessMode::full);
    // Spent before the call, so that the day's total is not just this call's price: 1.5 + 4.26 is
    // 5.76, shown as 5.8.
    spend.record(1.5, PellamSpendStore::Clock::now());
    account.catalogue.billingPolicy = JSONValue("refund on provider failure");
    // The quote names no duration, so the minutes are taken from the kind, which gives 1 for a
    // sound effect.
    account.price = PellamQuote{4.26, std::nullopt, {}, std::nullopt};
    const JSONValue start = answered(request({{"kind", "sound_effect"}, {"prompt", "A door creaks!"}}));
    ASSERT_EQ(status(start), "started") << start.encodedString();
    // Pins the number of members, so that an addition to the answer is noticed here.
    EXPECT_EQ(start.objectValue()->size(), 18u) << start.encodedString();
    EXPECT_EQ(*start.stringMember("job_id"), started.back().jobID);
    EXPECT_TRUE(start.stringMember("job_id")->starts_with("generate-"));
    EXPECT_EQ(*start.stringMember("kind"), "sound_effect");
    EXPECT_EQ(*start.stringMember("model"), "Effects One");
    EXPECT_EQ(*start.stringMember("model_id"), "sfx-1");
    // Rounded for display only; the quote and the reservation checked further down still hold
    // 4.26.
    EXPECT_EQ(start["credits"]->doubleValue(), 4.3);
    EXPECT_EQ(start["typical_minutes"]->doubleValue(), 1) << "10 s round to 0, raised to 1";
    EXPECT_EQ(start["reference_files"]->doubleValue(), 0);
    EXPECT_EQ(start["daily_limit_credits"]->doubleValue(), 1000);
    EXPECT_EQ(start["spent_today_credits"]->doubleValue(), 5.8) << "this call's reservation included";
    EXPECT_EQ(*start.stringMember("billing_policy"), "refund on provider failure");
    EXPECT_EQ(*start.stringMember("next_step"),
              "Tell the user the reservation is 4.3 Pellam credits. Explain billing_note before waiting. Wait with "
              "get_job (usually about 1 min); when it is done, put the file on the timeline with add_clips (track "
              "new_audio).");
    EXPECT_FALSE(start["notes"]);
    // Stored under the key: the answer of a repeat.
    const PellamGenerationRequests::Entry* entry = requests.entry(*start.stringMember("idempotency_key"), "");
    // Both are checked first, since the next line reads through the entry and its result.
    ASSERT_TRUE(entry && entry->result);
    EXPECT_EQ(entry->result->payload, start);

    const PellamGenerationRun::Inputs& inputs = started.back().inputs;
    // Punctuation is dropped from the stem: the exclamation mark here and the colon of "Poster:
    // final" below. "!!!" leaves nothing, hence the kind's label there.
    EXPECT_EQ(inputs.stem, "A door creaks");
    // Normalised because paths are compared piece by piece, so a leftover "." or ".." would make
    // two names of the same folder differ.
    EXPECT_EQ(inputs.folder, workspace.outputFolder(AIWorkspace::OutputKind::generated, &project(),
                                                    AICallContext{std::string("A"), "AI", std::nullopt, std::nullopt})
                                 .lexically_normal());
    EXPECT_EQ(inputs.projectID, registry.shortID(project()));
    EXPECT_EQ(inputs.idempotencyKey, *start.stringMember("idempotency_key"));
    EXPECT_EQ(inputs.quote.credits, 4.26);
    EXPECT_EQ(started.back().reservation.credits, 4.26);
    EXPECT_FALSE(inputs.ffmpeg) << "audio waits for no engine";

    // 90 s are 2 minutes; a picture's next step ends with a full stop; a name gives the stem.
    account.price = PellamQuote{2, 90.0, {}, std::nullopt};
    const JSONValue image = answered(request({{"prompt", "a kite"}, {"name", "Poster: final"}}));
    EXPECT_EQ(image["typical_minutes"]->doubleValue(), 2);
    EXPECT_TRUE(image.stringMember("next_step")->ends_with("(usually about 2 min); when it is done, put the file on "
                                                           "the timeline with add_clips."));
    EXPECT_EQ(started.back().inputs.stem, "Poster final");
    // Neither name nor a prompt that makes a stem: the kind's label.
    answered(request({{"kind", "music"}, {"prompt", "!!!"}}));
    EXPECT_EQ(started.back().inputs.stem, "Music");
}

TEST(AIGenerateMediaFigures, TypicalMinutes) {
    using K = PellamGenerationKind;
    struct Case {
        std::optional<double> seconds;
        K kind;
        std::int64_t minutes;
    };
    // Seconds are rounded to the nearest minute with halves going up, and the result is at least
    // 1: 150 s are 2.5 and give 3, 149 s give 2, 0 s give 1. A missing, negative or NaN time falls
    // back to the kind, with 3 for video and lipsync. 1e300 stops at the largest integer, as
    // converting a double out of range is undefined.
    const Case cases[] = {
        {10, K::soundEffect, 1},     {90, K::image, 2},          {150, K::image, 3},   {149, K::image, 2},
        {0, K::image, 1},            {std::nullopt, K::soundEffect, 1}, {std::nullopt, K::textToVideo, 3},
        {std::nullopt, K::music, 1}, {std::nullopt, K::image, 1}, {-5, K::lipsync, 3},
        {std::numeric_limits<double>::quiet_NaN(), K::music, 1},
        {1e300, K::image, std::numeric_limits<std::int64_t>::max()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AIGenerateMediaTool::typicalMinutes(c.seconds, c.kind), c.minutes)
            << (c.seconds ? *c.seconds : -1) << " " << static_cast<int>(c.kind);
}

}  // namespace
}  // namespace tavlen
