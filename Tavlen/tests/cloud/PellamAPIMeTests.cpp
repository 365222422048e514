// GET "me" against the service's stand-in: the answer read, the request as sent, and every way
// the account relies on it failing.
#include "Tavlen/cloud/account/PellamLinks.h"
#include "Tavlen/cloud/account/PellamMe.h"
#include "Tavlen/cloud/api/PellamAPI.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/api/PellamOrigin.h"
#include "Tavlen/tests/cloud/StandInSuite.h"

#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

namespace fs = std::filesystem;
using cloudtest::PellamStandIn;
using mcpkit::JSONValue;
using tavlen::PellamAPI;
using tavlen::PellamFailure;

constexpr const char* kKey = cloudtest::kStandInKey;

class PellamAPIMeTest : public cloudtest::StandInSuite {
protected:
    void SetUp() override {
        StandInSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The version carries a build suffix on purpose of the header check below: "2.0.1+build.7"
        // has to arrive at the service as "2.0.1".
        api_ = standInAPI("2.0.1+build.7", "machine-digest");
    }
    // The failure of me() with `key`; a test failure when it succeeds.
    PellamFailure failureOf(const std::string& key = kKey) const {
        try {
            // An exception of another type is not caught here; it leaves the helper and gtest
            // reports it as the test's failure.
            api_.me(key);
        } catch (const PellamFailure& failure) {
            return failure;
        }
        ADD_FAILURE() << "me() succeeded";
        // ADD_FAILURE records the failure and carries on, so a value must still be returned.
        // Status -1 matches none of the statuses the tests compare with (200 and 503).
        return PellamFailure::badAnswer(-1);
    }
    void answerMeWith(JSONValue rule) const {
        JSONValue::Object object = *rule.objectValue();
        object.emplace("path", "me");
        standIn_->control(JSONValue::object({{"rules", JSONValue::array({JSONValue(std::move(object))})}}));
    }

    PellamAPI api_;
};

TEST_F(PellamAPIMeTest, ReadsTheAnswerOfAGoodKey) {
    const tavlen::PellamMe me = api_.me(kKey);
    EXPECT_EQ(me.account.id, "acct_standin");
    EXPECT_EQ(me.account.email, "standin@example.com");
    EXPECT_EQ(me.credits.balance, 100.0);
    EXPECT_EQ(me.orvik.maxRunningJobs, 3);
    EXPECT_EQ(tavlen::rechargeURL(me.orvik.rechargeUrl), standIn_->url("/recharge"));

    // Records hold the full request path, whereas a rule names the path as plain "me".
    const std::vector<JSONValue> sent = standIn_->received("GET", "/api/orvik/v1/me");
    ASSERT_EQ(sent.size(), 1u);
    const JSONValue& headers = *sent[0]["headers"];
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings on a mismatch, and
    // with them the key.
    EXPECT_TRUE(*headers.stringMember("authorization") == std::string("Bearer ") + kKey);
    EXPECT_EQ(*headers.stringMember("x-orvik-version"), "2.0.1");
    EXPECT_EQ(*headers.stringMember("x-orvik-machine"), "machine-digest");
    EXPECT_EQ(*headers.stringMember("accept"), "application/json");
    // A GET has no body, so no content type may be announced; a missing member reads as a null
    // pointer.
    EXPECT_EQ(headers["content-type"], nullptr);
    EXPECT_EQ(sent[0]["size"]->intValue(), 0);
}

TEST_F(PellamAPIMeTest, AWrongKeyIsTheServicesInvalidKey) {
    const PellamFailure failure = failureOf("pk_someone_elses");
    ASSERT_EQ(failure.kind(), PellamFailure::Kind::server);
    EXPECT_EQ(failure.serverError().status, 401);
    EXPECT_EQ(failure.serverError().code, "invalid_key");
    // The text of a failure may end up in logs or on screen, so the refused key must not appear in
    // it.
    EXPECT_EQ(std::string(failure.what()).find("pk_someone_elses"), std::string::npos);
}

TEST_F(PellamAPIMeTest, AnUpgradeDemandCarriesItsDownloadLink) {
    answerMeWith(JSONValue::object(
        {{"status", 426},
         {"body", JSONValue::object({{"error", JSONValue::object({{"code", "upgrade_required"},
                                                                  {"message", "Update Orvik."},
                                                                  {"download_url", "https://pellam.example/get"}})}})}}));
    const PellamFailure failure = failureOf();
    ASSERT_EQ(failure.kind(), PellamFailure::Kind::server);
    EXPECT_EQ(failure.serverError().status, 426);
    EXPECT_EQ(failure.serverError().code, "upgrade_required");
    EXPECT_EQ(failure.serverError().message, "Update Orvik.");
    // The link has no member of its own in the server error: it is looked up in fields under the
    // name the service sent, snake_case included.
    const auto link = failure.serverError().fields.find("download_url");
    ASSERT_NE(link, failure.serverError().fields.end());
    EXPECT_EQ(tavlen::rechargeURL(*link->second.stringValue()), "https://pellam.example/get");
}

TEST_F(PellamAPIMeTest, AnAnswerThatDoesNotReadIsABadAnswerOf200) {
    const JSONValue withoutOrvik = JSONValue::object({{"account", JSONValue::object({{"id", "a"}})},
                                                      {"credits", JSONValue::object({{"balance", 1}})},
                                                      {"server_time", "2024-01-01T00:00:00Z"}});
    // All required members are present here, so the blank in place of the "T" in server_time is
    // the one thing that can make the reading fail.
    const JSONValue badDate = JSONValue::object({{"account", JSONValue::object({{"id", "a"}})},
                                                 {"credits", JSONValue::object({{"balance", 1}})},
                                                 {"orvik", JSONValue::Object{}},
                                                 {"server_time", "2024-01-01 00:00:00Z"}});
    // The answers differ in status (204, 200 and 201 are set explicitly) and in what is wrong with
    // them: no JSON, wrong types, an empty text, a missing required member, a malformed date.
    const JSONValue rules[] = {
        JSONValue::object({{"bad_body", "not_json"}}),
        JSONValue::object({{"bad_body", "wrong_types"}}),
        JSONValue::object({{"status", 204}, {"text", ""}}),
        JSONValue::object({{"status", 200}, {"body", withoutOrvik}}),
        JSONValue::object({{"status", 201}, {"body", badDate}}),
    };
    for (const JSONValue& rule : rules) {
        // Names the rule in each failure message of this pass; without it the five passes would
        // look alike.
        SCOPED_TRACE(rule.encodedString());
        answerMeWith(rule);
        const PellamFailure failure = failureOf();
        EXPECT_EQ(failure.kind(), PellamFailure::Kind::badAnswer);
        // The status is 200 even for the rules that answer 204 or 201: a success that does not
        // read is reported under one number, not under the one received.
        EXPECT_EQ(failure.status(), 200);
    }
}

TEST_F(PellamAPIMeTest, AnErrorWithoutAnErrorObjectIsABadAnswerOfItsStatus) {
    // Unlike an unreadable success, an unreadable error keeps the status it came with, here 503,
    // so the caller can still tell the two apart.
    answerMeWith(JSONValue::object({{"status", 503}, {"text", "<html>down</html>"}}));
    const PellamFailure failure = failureOf();
    EXPECT_EQ(failure.kind(), PellamFailure::Kind::badAnswer);
    EXPECT_EQ(failure.status(), 503);
}

TEST_F(PellamAPIMeTest, ACutConnectionIsANetworkFailure) {
    // The connection ends before the answer is complete, which must count as a transport failure
    // and not as an answer that does not read.
    answerMeWith(JSONValue::object({{"cut_after_bytes", 20}}));
    EXPECT_EQ(failureOf().kind(), PellamFailure::Kind::network);
}

TEST(PellamAppPage, IsTheBuiltInOriginsAppPage) {
    EXPECT_EQ(tavlen::pellamAppPageURL(), std::string(tavlen::pellamBuiltInOrigin()) + "/app?orvik=1");
    EXPECT_TRUE(tavlen::pellamAppPageURL().starts_with("https://"));
}

}  // namespace
