// The AI tools' cloud account on the real pieces, against the service's stand-in: the key read
// and its problems, the account's stored answer, the catalogue, the price, a failing or
// unreachable service in the runner's words, and answers that come after the account is gone.
#include "Tavlen/ai/cloud/PellamToolCloud.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/jobs/PellamErrorText.h"
#include "Tavlen/cloud/jobs/PellamJobError.h"
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "Tavlen/cloud/key/PellamKey.h"
#include "Tavlen/tests/cloud/key/KeyProblemCases.h"
#include "Tavlen/tests/cloud/StandInSuite.h"
#include "Tavlen/tests/cloud/account/AccountTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>

namespace tavlen {
namespace {

using accounttest::AccountRig;
using catalogtest::json;
using mcpkit::JSONValue;
using Failure = PellamAccount::Failure;

constexpr const char* kKey = cloudtest::kStandInKey;
constexpr const char* kQuotePath = "/api/orvik/v1/quote";
constexpr const char* kModelsPath = "/api/orvik/v1/models";

using cloudtest::kNoKeyText;

constexpr const char* kServed = R"({"models":[
    {"id":"nano2","kind":"image","title":"Nano 2","price":{"credits":2},"params":{"resolution":["1k","2k"]},
     "note":"kept as sent"},
    {"id":"veo-fast","kind":"image_to_video","params":{"duration_values":[5,10]},"operation":"generate"},
    {"id":"","kind":"image"}],
    "billing_policy":{"refunds":"provider failures only"}})";

PellamJobRequest foxRequest() {
    PellamJobRequest request;
    request.kind = "image";
    request.model = "nano2";
    request.prompt = "a red fox in the snow";
    request.params = {{"resolution", "1k"}};
    request.idempotencyKey = "5b0f7d7e-8a53-4c55-9a3c-1d2e3f405162";
    return request;
}

class PellamToolCloudStandIn : public cloudtest::StandInSuite {
protected:
    void SetUp() override {
        StandInSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        dir_ = ownFolder();
        freshRig();
    }
    void TearDown() override {
        cloud_.reset();  // before what it reads
        rig_.reset();
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    void freshRig() {
        cloud_.reset();
        rig_ = std::make_unique<AccountRig>(dir_);
    }

    // The account (made now, so it sees the key store as the test left it) and the tools' view
    // of it, both answering on the test's queue.
    PellamToolCloud& make(std::function<PellamAPI()> api = {}) {
        rig_->make([](const std::string& key, std::stop_token stop) { return standInAPI().me(key, stop); });
        PellamToolCloud::Options options;
        options.account = rig_->account.get();
        options.catalogCache = &rig_->catalogCache;
        options.keyCache = &rig_->cache;
        options.api = api ? std::move(api) : [] { return standInAPI(); };
        options.poster = rig_->mainThread.poster();
        cloud_ = std::make_unique<PellamToolCloud>(std::move(options));
        return *cloud_;
    }

    // Starts a call and plays the main thread until it is answered (once).
    template <typename T>
    std::variant<T, Failure> await(const std::function<void(PellamAccount::Answer<T>)>& call) {
        std::optional<std::variant<T, Failure>> answer;
        int answers = 0;
        call([&](std::variant<T, Failure> given) {
            ++answers;
            answer = std::move(given);
        });
        EXPECT_FALSE(answer) << "answered at once, not later";
        for (int hop = 0; hop < 8 && !answer; ++hop)
            if (!rig_->mainThread.runNext()) break;
        EXPECT_EQ(answers, 1);
        if (!answer) {
            ADD_FAILURE() << "no answer";
            return Failure{"<no answer>"};
        }
        return std::move(*answer);
    }
    std::variant<std::string, Failure> readKey(bool fresh = true) {
        return await<std::string>([&](auto done) { cloud_->readKey(fresh, std::move(done)); });
    }
    std::variant<PellamQuote, Failure> quote(const PellamJobRequest& request = foxRequest()) {
        return await<PellamQuote>([&](auto done) { cloud_->quote(request, kKey, std::move(done)); });
    }
    std::variant<PellamCatalog, Failure> models() {
        return await<PellamCatalog>([&](auto done) { cloud_->models(kKey, std::move(done)); });
    }

    static void rule(const std::string& text) {
        standIn_->control(JSONValue::object({{"rules", JSONValue::array({json(text)})}}));
    }
    // The main thread's queue gets something within a minute.
    bool somethingPosted() {
        for (int i = 0; i < 6000 && rig_->mainThread.waiting() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return rig_->mainThread.waiting() > 0;
    }

    std::filesystem::path dir_;
    std::unique_ptr<AccountRig> rig_;
    std::unique_ptr<PellamToolCloud> cloud_;
};

template <typename T>
std::string failureText(const std::variant<T, Failure>& answer) {
    const Failure* failure = std::get_if<Failure>(&answer);
    return failure ? failure->message : std::string("<no failure>");
}

TEST_F(PellamToolCloudStandIn, AKeyProblemIsTheKeysToolText) {
    for (const cloudtest::KeyProblemCase& c : cloudtest::keyProblemCases()) {
        SCOPED_TRACE(c.name);
        freshRig();
        rig_->keys->put(c.stored);
        rig_->keys->readStatus = c.readStatus;
        make();
        EXPECT_EQ(cloud_->hasKey(), c.stored.has_value());
        EXPECT_EQ(failureText(readKey(true)), c.text);
        EXPECT_EQ(failureText(readKey(false)), c.text);
    }
    EXPECT_TRUE(standIn_->received().empty()) << "a key problem asks the service nothing";
}

TEST_F(PellamToolCloudStandIn, TheStoredKeyAndTheAccountsAnswer) {
    rig_->keys->put(std::string(kKey));
    PellamToolCloud& cloud = make();
    EXPECT_TRUE(cloud.hasKey());
    EXPECT_EQ(cloud.accountID(), std::nullopt) << "no answer yet";
    EXPECT_EQ(cloud.rechargeURL(), std::nullopt);
    const auto key = readKey(true);
    ASSERT_TRUE(std::holds_alternative<std::string>(key)) << failureText(key);
    EXPECT_TRUE(std::get<std::string>(key) == kKey) << "the key is not printed";

    rig_->account->check(true);
    ASSERT_TRUE(rig_->finish());
    EXPECT_EQ(cloud.accountID(), std::optional<std::string>("acct_standin"));
    EXPECT_EQ(cloud.rechargeURL(), std::optional<std::string>(standIn_->url("/recharge")));
}

TEST_F(PellamToolCloudStandIn, TheRechargeLinkIsOnlyASafeLink) {
    struct Row {
        const char* name;
        JSONValue sent;  // the answer's "recharge_url"
        std::optional<std::string> link;
    };
    const std::vector<Row> rows{
        {"https", "https://pellam.example/top-up?from=orvik", std::string("https://pellam.example/top-up?from=orvik")},
        {"plainHTTPElsewhere", "http://pellam.example/top-up", std::nullopt},
        {"script", "javascript:alert(1)", std::nullopt},
        {"noHost", "https:///top-up", std::nullopt},
        {"null", JSONValue(), std::nullopt},
    };
    rig_->keys->put(std::string(kKey));
    PellamToolCloud& cloud = make();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        standIn_->control(JSONValue::object(
            {{"me", JSONValue::object({{"account", JSONValue::object({{"id", "acct_9"}, {"email", "a@example.com"}})},
                                       {"credits", JSONValue::object({{"balance", 12}})},
                                       {"orvik", JSONValue::object({{"recharge_url", row.sent}})},
                                       {"server_time", "2026-03-01T10:00:00Z"}})}}));
        rig_->account->check(true);
        ASSERT_TRUE(rig_->finish());
        ASSERT_TRUE(rig_->account->stored()) << "the answer was taken";
        EXPECT_EQ(cloud.accountID(), std::optional<std::string>("acct_9"));
        EXPECT_EQ(cloud.rechargeURL(), row.link);
    }
}

TEST_F(PellamToolCloudStandIn, TheCatalogueIsParsedAndPassedOn) {
    standIn_->control(JSONValue::object({{"catalogue", json(kServed)}}));
    make();
    const auto read = models();
    ASSERT_TRUE(std::holds_alternative<PellamCatalog>(read)) << failureText(read);
    EXPECT_EQ(std::get<PellamCatalog>(read), *PellamCatalog::decode(json(kServed)));

    EXPECT_TRUE(std::holds_alternative<PellamCatalog>(models())) << "a second call";
    EXPECT_EQ(standIn_->received("GET", kModelsPath).size(), 1u) << "the one cache served the second call";
}

TEST_F(PellamToolCloudStandIn, TheQuoteIsTheStandInsPrice) {
    standIn_->control(JSONValue::object({{"quote", JSONValue::object({{"credits", 7.5}, {"typical_seconds", 42}})}}));
    make();
    const auto price = quote();
    ASSERT_TRUE(std::holds_alternative<PellamQuote>(price)) << failureText(price);
    EXPECT_EQ(std::get<PellamQuote>(price).credits, 7.5);
    EXPECT_EQ(std::get<PellamQuote>(price).typicalSeconds, std::optional<double>(42));

    const std::vector<JSONValue> received = standIn_->received("POST", kQuotePath);
    ASSERT_EQ(received.size(), 1u);
    ASSERT_TRUE(received[0]["json"]);
    EXPECT_EQ(*received[0]["json"], foxRequest().jsonValue());
}

// A price the tools cannot reckon with is no failure of the request: it reaches them as the
// service named it (a number past a double's range as infinite), for each paid tool to refuse
// in its own sentence.
TEST_F(PellamToolCloudStandIn, AnUnusablePriceReachesTheToolsAsNamed) {
    const struct {
        const char* rule;
        double credits;
    } cases[] = {
        {R"({"path":"quote","status":200,"body":{"credits":-1}})", -1},
        {R"({"path":"quote","status":200,"body":{"credits":-0.5}})", -0.5},
        {R"({"path":"quote","status":200,"text":"{\"credits\":1e999}"})", std::numeric_limits<double>::infinity()},
        {R"({"path":"quote","status":200,"text":"{\"credits\":-1e999,\"typical_seconds\":1e999}"})",
         -std::numeric_limits<double>::infinity()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        rule(c.rule);
        make();
        const auto price = quote();
        ASSERT_TRUE(std::holds_alternative<PellamQuote>(price)) << failureText(price);
        EXPECT_EQ(std::get<PellamQuote>(price).credits, c.credits);
        EXPECT_EQ(std::get<PellamQuote>(price).typicalSeconds, std::nullopt) << "no usable typical time";
    }
}

// Each row: the stand-in's answer rule, the call, and the text the AI gets (whole, or its start).
struct FailureCase {
    const char* name;
    const char* rule;
    const char* call;  // "quote" or "models"
    std::string text;
    bool prefix = false;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class PellamToolCloudFailures : public PellamToolCloudStandIn, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PellamToolCloudFailures, AreTheRunnersRequestFailureText) {
    const FailureCase& c = GetParam();
    rule(c.rule);
    make();
    const std::string call = c.call;
    const std::string text = call == "quote" ? failureText(quote()) : failureText(models());
    if (c.prefix) {
        EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
        EXPECT_GT(text.size(), c.text.size()) << "the transport's own words follow";
    } else {
        EXPECT_EQ(text, c.text);
    }
    EXPECT_EQ(text.find(kKey), std::string::npos) << "the key is never in a text";
}

INSTANTIATE_TEST_SUITE_P(
    Service, PellamToolCloudFailures,
    ::testing::Values(
        FailureCase{"quoteServiceError", R"({"path":"quote",)" "\"status\":503,\"body\":{\"error\":{\"code\":\"maintenance\",\"message\":\"Pellam is down for maintenance.\"}}}",
                    "quote", "Pellam is down for maintenance."},
        FailureCase{"quoteServerErrorWithoutErrorObject", R"({"path":"quote","status":500,"text":"oops"})", "quote",
                    "Pellam's answer was not what Orvik expected (HTTP 500)."},
        FailureCase{"quoteDropped", R"({"path":"quote","drop":true})", "quote", "Could not reach Pellam: ", true},
        FailureCase{"quoteNoCredits", R"({"path":"quote","status":200,"body":{"typical_seconds":3}})", "quote",
                    "Pellam's answer was not what Orvik expected (HTTP 200)."},
        FailureCase{"modelsBadGateway", R"({"path":"models","status":502,"text":"<html>bad gateway</html>"})",
                    "models", "Pellam's answer was not what Orvik expected (HTTP 502)."},
        FailureCase{"modelsCut", R"({"path":"models","cut_after_bytes":5})", "models", "Could not reach Pellam: ",
                    true},
        FailureCase{"modelsServiceError", R"({"path":"models",)" "\"status\":503,\"body\":{\"error\":{\"code\":\"maintenance\",\"message\":\"Pellam is down for maintenance.\"}}}",
                    "models", "Pellam is down for maintenance."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PellamToolCloudStandIn, AnUnreachableServiceIsTheRequestFailureText) {
    // A port nothing listens on: the connection is refused.
    make([] {
        PellamAPI api = standInAPI();
        api.base = "https://127.0.0.1:1/api/orvik/v1";
        return api;
    });
    for (const std::string& text : {failureText(quote()), failureText(models())}) {
        EXPECT_EQ(text.rfind("Could not reach Pellam: ", 0), 0u) << text;
        EXPECT_EQ(text.find(kKey), std::string::npos);
    }
}

TEST_F(PellamToolCloudStandIn, AnAnswerAfterTheAccountIsGoneIsDropped) {
    make();
    bool answered = false;
    cloud_->quote(foxRequest(), kKey, [&](auto) { answered = true; });
    ASSERT_TRUE(somethingPosted()) << "the price came back";
    cloud_.reset();
    while (rig_->mainThread.waiting() > 0) rig_->mainThread.runNext();
    EXPECT_FALSE(answered);

    // The shared cache answers later still; its answer finds nobody to give it to.
    make();
    cloud_->models(kKey, [&](auto) { answered = true; });
    cloud_->readKey(true, [&](auto) { answered = true; });
    cloud_.reset();
    ASSERT_TRUE(somethingPosted());
    for (int hop = 0; hop < 4 && rig_->mainThread.runNext(); ++hop)
        if (rig_->mainThread.waiting() == 0 && !rig_->catalogCache.loading()) break;
    EXPECT_FALSE(answered);
    EXPECT_EQ(rig_->mainThread.waiting(), 0u);
}

TEST_F(PellamToolCloudStandIn, GoingAwayStopsAPriceStillAwaited) {
    // An answer that would come long after the test: the worker is stopped, not waited out.
    rule(R"({"path":"quote","delay_ms":120000,"times":1})");
    make();
    bool answered = false;
    cloud_->quote(foxRequest(), kKey, [&](auto) { answered = true; });
    for (int i = 0; i < 6000 && standIn_->received("POST", kQuotePath).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(standIn_->received("POST", kQuotePath).size(), 1u);
    cloud_.reset();
    EXPECT_FALSE(answered);
    EXPECT_EQ(rig_->mainThread.waiting(), 0u) << "a stopped worker posts nothing";
}

// The price reaches the paid tools as the service named it, for each to refuse an unusable one
// in its own sentence; typical seconds that say nothing of a duration are dropped.
TEST(PellamToolCloudQuote, ThePriceAsNamedAndOnlyTypicalSecondsThatTellADuration) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double credits : {-0.5, -1.0, inf, -inf, 0.0, 4.5}) {
        SCOPED_TRACE(credits);
        EXPECT_EQ(PellamToolCloud::readableQuote(PellamQuote{credits, 30.0, {}, {}}).credits, credits);
    }
    EXPECT_TRUE(std::isnan(PellamToolCloud::readableQuote(PellamQuote{nan, 30.0, {}, {}}).credits));
    for (const double seconds : {-1.0, nan, inf}) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(PellamToolCloud::readableQuote(PellamQuote{4.5, seconds, {}, {}}).typicalSeconds, std::nullopt);
    }
    EXPECT_EQ(PellamToolCloud::readableQuote(PellamQuote{4.5, 0.0, {}, {}}).typicalSeconds, std::optional<double>(0.0));
}

TEST(PellamErrorText, AServiceFailureInTheRunnersWordsAnythingElseItsOwn) {
    PellamServerError server;
    server.status = 409;
    server.code = "price_changed";
    server.message = "The price changed.";
    const struct {
        const char* name;
        std::exception_ptr error;
        std::string text;
    } rows[] = {
        {"server", std::make_exception_ptr(PellamFailure::server(server)), "The price changed."},
        {"network", std::make_exception_ptr(PellamFailure::network("Connection refused")),
         "Could not reach Pellam: Connection refused"},
        {"badAnswer", std::make_exception_ptr(PellamFailure::badAnswer(502)),
         "Pellam's answer was not what Orvik expected (HTTP 502)."},
        {"jobError", std::make_exception_ptr(PellamJobError::timedOut()), PellamJobError::timedOut().message()},
        {"toolError", std::make_exception_ptr(AIToolError("Pick a model first.")), "Pick a model first."},
        {"other", std::make_exception_ptr(std::runtime_error("disk full")), "disk full"},
        {"notAnException", std::make_exception_ptr(7), "An unknown error stopped the Pellam request."},
        {"none", nullptr, "An unknown error stopped the Pellam request."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(pellamErrorText(row.error), row.text);
    }
    // The same words as the runner's own request failure.
    const PellamFailure failure = PellamFailure::network("timed out");
    EXPECT_EQ(pellamErrorText(std::make_exception_ptr(failure)), PellamJobError::request(failure).message());
}

}  // namespace
}  // namespace tavlen
