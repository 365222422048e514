/*
 * Checks how a paid job is admitted against a daily credit limit. Each test starts from a store
 * with 995 of 1000 credits counted, so a few credits decide the outcome. The gate checks the
 * budget first, then runs the caller's optional question, and counts the credits only when neither
 * stops the job. The last test reads and writes the same store through the budget adapter.
 */
#include "Tavlen/ai/cloud/PellamJobGate.h"

#include "Tavlen/ai/cloud/PellamSpendBudget.h"
#include "Tavlen/cloud/budget/PellamHeldCredits.h"
#include "Tavlen/cloud/budget/PellamSpendStore.h"
#include "model/timeline/SettingsStore.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using mcpkit::JSONValue;

// Compared word for word with the gate's answer, so a change of wording there must be made here
// too.
const char* const kBlockedNextStep =
    "Nothing started or charged. Notify the user in their conversation language that the daily hard budget is "
    "exhausted. They can raise it in Orvik Settings > Pellam, or explicitly ask you to help change it with "
    "set_settings. Do not ask for a one-off budget bypass or silently raise it. Full access obeys the same cap.";

// 995 credits already counted today against the default limit of 1000.
class JobGateTest : public ::testing::Test {
protected:
    void SetUp() override { store.record(995, PellamSpendStore::Clock::now()); }
    double spentToday() const { return store.spent(PellamSpendStore::Clock::now()); }

    InMemorySettingsStore settings;
    // Built from settings, so it must stay declared after it.
    PellamSpendStore store{settings};
};

TEST_F(JobGateTest, AJobWithinTheToleranceIsReservedAndCounted) {
    // 995 + 5.0004 is 1000.0004, slightly past the limit yet still accepted; the next test's
    // 1000.001 is not.
    const PellamJobGate::Decision decision = PellamJobGate::decide(store, 5.0004);
    ASSERT_TRUE(decision.reserved());
    EXPECT_FALSE(decision.needsConfirmation());
    EXPECT_EQ(decision.reserved()->credits, 5.0004);
    EXPECT_DOUBLE_EQ(spentToday(), 1000.0004);
    // The reservation is what a hold releases: the day is back where it was.
    PellamHeldCredits hold(*decision.reserved(), store);
    hold.release();
    EXPECT_DOUBLE_EQ(spentToday(), 995);
}

TEST_F(JobGateTest, AJobOverTheBudgetIsBlockedWithNothingCounted) {
    bool asked = false;
    // The callback stands for the tool's own question; it records whether it ran, which shows the
    // order of the checks.
    const PellamJobGate::Decision decision = PellamJobGate::decide(store, 5.001, [&] {
        asked = true;
        return std::optional<AIToolResult>();
    });
    ASSERT_TRUE(decision.needsConfirmation());
    EXPECT_FALSE(asked) << "the budget is checked before any approval";
    const AIToolResult& answer = *decision.needsConfirmation();
    // A block is an ordinary answer with a status, not a tool error.
    EXPECT_FALSE(answer.isError);
    EXPECT_FALSE(answer.changedProject);
    EXPECT_TRUE(answer.images.empty());
    EXPECT_FALSE(answer.stamp);
    // The whole object is compared, so an added or renamed key fails here. The credits needed are
    // the full price, not the 0.001 excess.
    EXPECT_EQ(answer.payload, JSONValue::object({{"status", "blocked"},
                                                 {"code", "daily_budget_exceeded"},
                                                 {"credits_needed", 5.001},
                                                 {"spent_today_credits", 995},
                                                 {"daily_limit_credits", 1000},
                                                 {"settings_section", "pellam"},
                                                 {"settings_field", "daily_ai_credit_limit"},
                                                 {"next_step", kBlockedNextStep}}));
    EXPECT_EQ(spentToday(), 995);
}

TEST_F(JobGateTest, TheToolsOwnQuestionCountsNothing) {
    const AIToolResult question = AIToolResult::ok(JSONValue::object({{"status", "needs_confirmation"}}));
    // A filled optional stops the job and is handed back as the answer; the empty one below lets
    // it go on, giving 995 + 2 = 997.
    const PellamJobGate::Decision decision = PellamJobGate::decide(store, 2, [&] { return std::optional(question); });
    ASSERT_TRUE(decision.needsConfirmation());
    EXPECT_EQ(decision.needsConfirmation()->payload, question.payload);
    EXPECT_EQ(spentToday(), 995);
    EXPECT_TRUE(PellamJobGate::decide(store, 2, [] { return std::optional<AIToolResult>(); }).reserved());
    EXPECT_EQ(spentToday(), 997);
}

// The upscale tool's budget is the same store: what one counts the other sees.
TEST_F(JobGateTest, TheUpscaleBudgetIsTheSpendStore) {
    PellamSpendBudget budget(store);
    const auto now = PellamBudget::Clock::now();
    EXPECT_EQ(budget.dailyLimit(), 1000);
    EXPECT_EQ(budget.spent(now), 995);
    budget.record(3, now);
    EXPECT_EQ(spentToday(), 998);
    // 998 + 2 lands exactly on 1000, which still fits; 2.01 makes 1000.01 and is reported.
    EXPECT_FALSE(budget.overrun(2, now));
    EXPECT_EQ(budget.overrun(2.01, now), (PellamBudget::Overrun{998, 2.01, 1000}));
    EXPECT_EQ(budget.budgetExceededJSON(4).payload, PellamJobGate::budgetExceededJSON(4, store).payload);
    // Changed after the adapter was built, to show that it reads the limit from the store and
    // keeps no copy.
    store.setDailyLimit(2000);
    EXPECT_EQ(budget.dailyLimit(), 2000);
}

}  // namespace
}  // namespace tavlen
