// The official submission's refusals up to the reservation: the quote checks before any wait,
// the waits, the decisive checks after them, the approval arguments, the price and the daily
// budget; each leaves nothing reserved, bound or written.
#include "Tavlen/tests/ai/cloud/film/OfficialSubmissionFixture.h"

#include <gtest/gtest.h>

namespace tavlen::submissiontest {
namespace {

// Before any wait: each row breaks one thing the quote checks read, and nothing is waited for,
// reserved, bound or written.
TEST_F(OfficialSubmission, TheQuoteChecksRefuseBeforeAnyWait) {
    const std::string firstObtain = Tool::submitWithoutQuoteText;
    const std::string unknown = Tool::unknownQuoteText;
    const std::string changed = Tool::changedAfterQuotingText;
    struct Case {
        std::string name;
        std::function<void(OfficialSubmission&)> arrange;
        std::string expected;
    };
    // Every row starts from a submission that would otherwise pass and breaks one thing, so the
    // expected text shows which check answered. Rows that share a text are meant to be
    // indistinguishable to the caller.
    const std::vector<Case> cases = {
        {"no quote token", [](OfficialSubmission& t) { t.arguments.erase("quote_token"); }, firstObtain},
        {"a quote token that is no text",
         [](OfficialSubmission& t) { t.arguments["quote_token"] = JSONValue::object({}); },
         "quote_token must be a string."},
        {"no seam_review member", [](OfficialSubmission& t) { t.arguments.erase("seam_review"); }, firstObtain},
        {"seam_review null", [](OfficialSubmission& t) { t.arguments["seam_review"] = JSONValue(); },
         "seam_review: A complete object is required."},
        {"an unknown token", [](OfficialSubmission& t) { t.arguments["quote_token"] = "quote-from-an-earlier-run"; },
         unknown},
        {"a stored quote without its recipe",
         [](OfficialSubmission& t) {
             // The stored entry is copied, stripped of its recipe and inserted again under a token
             // of its own. That token is known to the store, yet the refusal is the one for an
             // unknown token, so an entry without a recipe counts as no quote at all.
             PellamOfficialPrepared::Quote entry = *t.prepared.quote(t.token);
             entry.quote.officialRecipe.reset();
             t.arguments["quote_token"] = t.prepared.insertQuote(entry);
         },
         unknown},
        {"the scope changed after quoting", [](OfficialSubmission& t) { t.plan.scope.projectGeneration += 1; }, changed},
        {"the account changed after quoting", [](OfficialSubmission& t) { t.plan.scope.accountID = "acct-8"; }, changed},
        {"the request identity changed after quoting", [](OfficialSubmission& t) { t.plan.stem = "shot-2b"; },
         changed},
        {"the quote expired",
         [](OfficialSubmission& t) { t.now = t.prepared.quote(t.token)->quote.officialRecipe->expiresAt; },
         "recipe_pin: The official quote expired. Prepare a fresh quote and review its seams again."},
        {"the quote does not cover the next seam",
         [](OfficialSubmission& t) {
             // The quote is stored with the reduced review and the same review is sent as the
             // acknowledgement. The two agree with each other, so what is left to refuse is the
             // seam that neither of them covers.
             t.review.next.reset();
             t.arguments["quote_token"] = t.storeQuote(6, t.review);
             t.arguments["seam_review"] = t.review.jsonValue();
         },
         "seam_review: Review every adjacent seam from the current quote, including both sides of a middle shot at "
         "revision 1."},
        {"the acknowledgement changed",
         [](OfficialSubmission& t) {
             // The trailing space in "seam-next " is the whole difference from the stored
             // fingerprint. Acknowledgements are compared exactly, so trimming them on the way in
             // would make this row pass.
             t.arguments["seam_review"] =
                 JSONValue::object({{"previous", "seam-previous"}, {"next", "seam-next "}});
         },
         "seam_review: The acknowledgements must match this exact quote's seam fingerprints."},
    };
    // The rows change the fixture's own members. These copies, taken before the first row, are
    // what each pass goes back to, so one row's damage cannot cause the next row's refusal.
    const JSONValue::Object arguments0 = arguments;
    const Tool::Plan plan0 = plan;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        arguments = arguments0;
        plan = plan0;
        review = PellamSeamReview{std::string("seam-previous"), std::string("seam-next")};
        // The expiry row sets the clock to exactly expiresAt, so it has to be set back for the
        // rows after it. That row also fixes the boundary: a quote is already expired at the
        // instant expiresAt, not just after it.
        now = Clock::now();
        if (c.arrange) c.arrange(*this);
        // Only the "shot-2b" row changes the stem. The identity is computed again from the changed
        // plan so that the two fit together, and the remaining mismatch is with what was quoted.
        if (plan.stem != plan0.stem)
            identity = Tool::requestIdentity(request, plan.sources, authority, plan.folder, plan.stem,
                                             plan.argumentsDigest);
        EXPECT_EQ(refusal(submitNow()), c.expected);
        EXPECT_EQ(confirmationsAsked, 0) << "refused before the waits";
        expectNothingLeft();
        // The identity goes back to the one made from the untouched plan, because the loop's start
        // restores the arguments, plan, review and clock but not this member.
        identity = Tool::requestIdentity(request, plan0.sources, authority, plan0.folder, plan0.stem,
                                         plan0.argumentsDigest);
    }
}

// The waits, and what the checks after them see of changes made while they lasted.
TEST_F(OfficialSubmission, TheWaitsAndTheDecisiveChecksRefuseWhatChangedMeanwhile) {
    // This toolchain's lookup reports FFmpeg as missing. The first row points the fixture at it by
    // address, so it is declared outside the table, and the loop points back to the working engine
    // before each later row.
    MediaToolchain missing{[] { return FFmpegRuntime::Lookup{FFmpegRuntime::Missing{}}; }};
    struct Case {
        std::string name;
        std::function<void(OfficialSubmission&)> arrange;
        // The hook arrange runs before the submission starts, while duringScope is handed to
        // submitNow and runs inside it. A change made there is one the checks before the waits
        // could not have seen.
        std::function<void(OfficialSubmission&)> duringScope;
        bool scopeRefuses = false;
        std::string expected;
        int confirmations = 1;
    };
    // The file's time is read before any row runs. The touched-file row moves it forward by five
    // seconds, and the loop writes this value back so later rows see the file as it was quoted.
    const auto modified = fs::last_write_time(anchorImage);
    const std::vector<Case> cases = {
        {"the video engine is unavailable", [&](OfficialSubmission& t) { t.official.toolchain = &missing; }, {}, false,
         kPellamVideoEngineUnavailable, 0},
        {"the key, account or project changed during the waits", {}, {}, true, Tool::scopeChangedText},
        {"the production plan edited during the waits", {}, [](OfficialSubmission& t) { t.saveNewPlanRevision(); },
         false, kProductionChanged},
        {"the reference file touched during the waits", {},
         [&](OfficialSubmission& t) { fs::last_write_time(t.anchorImage, modified + std::chrono::seconds(5)); },
         false, kAnchorChanged},
        {"the quote expired during the waits", {},
         [](OfficialSubmission& t) { t.now = t.prepared.quote(t.token)->quote.officialRecipe->expiresAt; }, false,
         "recipe_pin: The official quote expired. Prepare a fresh quote and review its seams again."},
        // Last: a document set again is a new document generation, which the evidence names.
        {"the document gone during the waits", {},
         [](OfficialSubmission& t) { t.project().setDocumentURL(std::nullopt); }, false, kProductionChanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        official.toolchain = &engine;
        official.account = &account;
        now = Clock::now();
        fs::last_write_time(anchorImage, modified);
        if (c.arrange) c.arrange(*this);
        // An empty exception_ptr stands for a scope check that agrees. Only the row with
        // scopeRefuses set carries a stored AIToolError for the submission to meet.
        const std::exception_ptr scopeAnswer =
            c.scopeRefuses ? std::make_exception_ptr(AIToolError(Tool::scopeChangedText)) : std::exception_ptr{};
        // Most rows leave duringScope empty, and calling an empty std::function throws
        // std::bad_function_call, hence the test inside the lambda.
        EXPECT_EQ(refusal(submitNow([&] { if (c.duringScope) c.duringScope(*this); }, scopeAnswer)), c.expected);
        // The expected counts run 0, 1, 1, 1, 1, 1, which only fits a counter that starts over
        // with each submission. The missing engine is found before a confirmation is asked for;
        // the other refusals come after one.
        EXPECT_EQ(confirmationsAsked, c.confirmations);
        expectNothingLeft();
        // Each row starts from the project as quoted.
        VideoEditProject& p = registry.primary();
        // This undoes the row that saved a new plan revision: both the timeline and the stored
        // production go back to the bench's copies, since restoring one alone would leave the
        // project different from what was quoted.
        testing::startQuietly(p, [&](TimelineState& s) {
            s = bench.timeline;
            s.production = StoredFilmProduction::of(bench.plan);
        });
        p.setDocumentURL(bench.tmp / "Projects/film.orvik");
    }
}

// The approval arguments are read after the waits; a malformed one refuses with its reader's
// words and leaves nothing.
TEST_F(OfficialSubmission, MalformedApprovalArgumentsRefuseWithTheirReadersWords) {
    const std::vector<std::pair<std::string, JSONValue>> cases = {
        {"approval_scope", JSONValue("forever")},
        {"user_requested_overrides", JSONValue("maybe")},
    };
    // These texts are matched to the cases by index, so a case added above needs its words added
    // here at the same position.
    const std::vector<std::string> expected = {"approval_scope must be one of: once, project.",
                                               "user_requested_overrides must be true or false."};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].first);
        // The saved copy is put back at the end of the pass, so the second row carries one
        // malformed argument and not the first row's as well.
        JSONValue::Object saved = arguments;
        arguments[cases[i].first] = cases[i].second;
        EXPECT_EQ(refusal(submitNow()), expected[i]);
        EXPECT_EQ(confirmationsAsked, 1);
        expectNothingLeft();
        arguments = saved;
    }
}

// The quoted price: not a number or below zero is refused; zero and negative zero pass.
TEST_F(OfficialSubmission, ThePriceMustBeAFiniteNumberNotBelowZero) {
    struct Case {
        std::string name;
        double credits;
        bool starts;
    };
    // NaN compares false with everything, so a plain "below zero" test would let it through, and
    // infinity is not below zero either. Negative zero compares equal to zero and therefore
    // passes.
    const std::vector<Case> cases = {
        {"not a number", std::numeric_limits<double>::quiet_NaN(), false},
        {"infinite", std::numeric_limits<double>::infinity(), false},
        {"negative", -1, false},
        {"zero", 0, true},
        {"negative zero", -0.0, true},
    };
    int started = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        token = storeQuote(c.credits);
        arguments["quote_token"] = token;
        if (c.starts) {
            // Each starting row gets a key of its own, "price-0" and then "price-1", so the second
            // start does not repeat the key of the first.
            key = "price-" + std::to_string(started);
            const Tool::Outcome outcome = submitNow();
            EXPECT_EQ(statusOf(outcome), "started");
            EXPECT_EQ(*payload(outcome)["credits"], JSONValue(c.credits));
            ++started;
        } else {
            EXPECT_EQ(refusal(submitNow()), "Pellam returned an invalid price; nothing was started.");
            EXPECT_FALSE(boundKey());
            EXPECT_FALSE(fs::exists(receiptFile()));
        }
        EXPECT_NEAR(spentToday(), 0, 1e-9);
        // A started row leaves a running job behind. It is pumped to its end here so that the next
        // row begins with none; after a refusal the list is empty.
        for (const auto& job : jobs.runningJobs()) pumpUntilEnded(job);
    }
    EXPECT_EQ(started, 2);
}

// The daily budget: a price exactly at what is left passes; one above it is the budget block,
// an answer, with nothing reserved.
TEST_F(OfficialSubmission, TheDailyBudgetBlocksAPriceAboveWhatIsLeft) {
    // With 4.0001 of 10 spent, 5.9999 is left. A price of 6.01 is 0.0101 too much and is blocked.
    // A price of 6.0003 makes 10.0004, which is 0.0004 over the limit and still starts, so the two
    // prices bracket the tolerance.
    spend.setDailyLimit(10);
    spend.record(4.0001, Clock::now());
    const double before = spentToday();
    token = storeQuote(6.01);
    arguments["quote_token"] = token;
    const Tool::Outcome blocked = submitNow();
    ASSERT_EQ(statusOf(blocked), "blocked");
    EXPECT_EQ(*payload(blocked).stringMember("code"), "daily_budget_exceeded");
    EXPECT_EQ(*payload(blocked)["credits_needed"], JSONValue(6.01));
    // Exact equality is right here: nothing may be added to the total, so it must be the very same
    // double. The sum after the start below is compared with a margin because it has been through
    // an addition.
    EXPECT_EQ(spentToday(), before) << "nothing reserved";
    EXPECT_FALSE(boundKey());
    EXPECT_FALSE(fs::exists(receiptFile()));

    token = storeQuote(6.0003);
    arguments["quote_token"] = token;
    const Tool::Outcome started = submitNow();
    EXPECT_EQ(statusOf(started), "started") << "at the limit, within the store's tolerance";
    EXPECT_NEAR(spentToday(), 10.0004, 1e-9);
}

}  // namespace
}  // namespace tavlen::submissiontest
