/*
 * Tests the codes that confirm an action, from issue to use or expiry. The fixture supplies the
 * clock, so time passes only through advance().
 */
#include "Tavlen/ai/access/AIConfirmations.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using Outcome = AIConfirmations::Outcome;

class AIConfirmationsTest : public ::testing::Test {
protected:
    // Keeps the whole answer in `last`, so a test can also look at the other fields of the
    // payload.
    std::string issue(const std::string& action, std::optional<Outcome> refused = {}) {
        last = confirmations.token(action, "Delete the files?", refused);
        return *last.payload.stringMember("confirm_token");
    }
    void advance(std::chrono::minutes minutes) { now += minutes; }

    AIConfirmations::Clock::time_point now{};
    AIConfirmations confirmations{[this] { return now; }};
    AIToolResult last;
};

TEST_F(AIConfirmationsTest, ATokenIsGoodOnceForItsOwnAction) {
    const std::string token = issue("delete a.mp4");
    ASSERT_EQ(token.size(), 6u);
    for (char c : token) EXPECT_NE(AIConfirmations::alphabet.find(c), std::string_view::npos);
    EXPECT_EQ(issue("delete a.mp4"), token);  // asking again gives the same code

    EXPECT_EQ(confirmations.verify(std::nullopt, "delete a.mp4"), Outcome::missing);
    EXPECT_EQ(confirmations.verify("zzzzzz", "delete a.mp4"), Outcome::unknown);
    // A try for the wrong action does not use the code up: the right action is still accepted on
    // the next line.
    EXPECT_EQ(confirmations.verify(token, "delete b.mp4"), Outcome::mismatch);
    EXPECT_EQ(confirmations.verify(token, "delete a.mp4"), Outcome::accepted);
    EXPECT_EQ(confirmations.verify(token, "delete a.mp4"), Outcome::used);
    // A used code is not handed out again, even for the same action.
    EXPECT_NE(issue("delete a.mp4"), token);
}

TEST_F(AIConfirmationsTest, TokensExpireAndAreForgottenLater) {
    const std::string token = issue("raise budget to 20");
    advance(std::chrono::minutes(30));
    // Exactly 30 minutes is already too late.
    EXPECT_EQ(confirmations.verify(token, "raise budget to 20"), Outcome::expired);
    const std::string fresh = issue("raise budget to 20", Outcome::expired);
    EXPECT_NE(fresh, token);
    EXPECT_EQ(*last.payload.stringMember("confirm_token_refused"),
              *AIConfirmations::refusalText(Outcome::expired));
    // The first code is now 61 minutes old. After another issue it is no longer known as expired
    // but as unknown.
    advance(std::chrono::minutes(31));
    issue("something else");
    EXPECT_EQ(confirmations.verify(token, "raise budget to 20"), Outcome::unknown);
    EXPECT_FALSE(last.payload["confirm_token_refused"]);
}

}  // namespace
}  // namespace tavlen
