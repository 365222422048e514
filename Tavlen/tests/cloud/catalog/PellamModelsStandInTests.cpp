// GET "models" against the service's stand-in: the catalogue it serves, answers the client
// cannot use, and callers of the cache sharing one request.
#include "Tavlen/cloud/api/PellamAPI.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/catalog/PellamCatalogCache.h"
#include "Tavlen/cloud/catalog/PellamModelsJSON.h"
#include "Tavlen/tests/cloud/StandInSuite.h"
#include "CatalogTestSupport.h"

#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using catalogtest::json;
using catalogtest::PostedQueue;
using cloudtest::PellamStandIn;
using mcpkit::JSONValue;

constexpr const char* kKey = cloudtest::kStandInKey;
constexpr const char* kModelsPath = "/api/orvik/v1/models";

// The third model has an empty id and is dropped in decoding, so three are served and two are
// read.
constexpr const char* kServed = R"({"models":[
    {"id":"nano2","kind":"image","title":"Nano 2","price":{"credits":2},"params":{"resolution":["1k","2k"]}},
    {"id":"veo-fast","kind":"image_to_video","params":{"duration_values":[5,10]},"operation":"generate"},
    {"id":"","kind":"image"}],
    "billing_policy":{"refunds":"provider failures only"}})";

class PellamModelsStandIn : public cloudtest::StandInSuite {
protected:
    void SetUp() override {
        StandInSuite::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone. Without this
        // check the code would go on to use standIn_ regardless.
        if (IsSkipped() || HasFatalFailure()) return;
        standIn_->control(JSONValue::object({{"catalogue", json(kServed)}}));
    }

    static PellamAPI api() { return standInAPI("1.2.3"); }
    // Runs the call and returns a copy of the failure it throws. Other exception types are not
    // caught here and fail the test through GoogleTest.
    static PellamFailure failureOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const PellamFailure& failure) {
            return failure;
        }
        // Marks the test as failed when nothing was thrown; the value below merely satisfies the
        // return type.
        ADD_FAILURE() << "no PellamFailure";
        return PellamFailure::network("none");
    }
    // Sends a single rule in the array form that the control call takes. It has to be set before
    // the request it should affect.
    static void rule(JSONValue rule) { standIn_->control(JSONValue::object({{"rules", JSONValue::array({rule})}})); }

};

// A large catalogue is read like any answer of the service (its answers' one bound is the
// client's).
TEST_F(PellamModelsStandIn, ALargeCatalogueIsRead) {
    JSONValue served = json(kServed);
    JSONValue::Object object = *served.objectValue();
    // 9 << 20 is 9,437,184 characters, placed in a member outside the models so that the decoded
    // list stays the same.
    object["notes"] = JSONValue(std::string(9 << 20, 'n'));
    standIn_->control(JSONValue::object({{"catalogue", JSONValue(object)}}));
    EXPECT_EQ(api().models(kKey).models.size(), 2u);
}

TEST_F(PellamModelsStandIn, FetchesTheCatalogueWithAPlainGET) {
    const PellamCatalog catalog = api().models(kKey);
    // The same text is decoded locally, so the comparison covers every field of the catalogue and
    // not just the ones checked below.
    EXPECT_EQ(catalog, *PellamCatalog::decode(json(kServed)));
    ASSERT_EQ(catalog.models.size(), 2u);
    EXPECT_EQ(catalog.models[1].title, "veo-fast");

    const std::vector<JSONValue> received = standIn_->received("GET", kModelsPath);
    ASSERT_EQ(received.size(), 1u);
    const JSONValue* headers = received[0]["headers"];
    ASSERT_TRUE(headers);
    const std::string* authorization = headers->stringMember("authorization");
    // The comparison is made inside the condition because EXPECT_EQ would print both values, and
    // with them the key, when it fails. The pointer test comes first, so a missing header fails
    // without being dereferenced.
    EXPECT_TRUE(authorization && *authorization == std::string("Bearer ") + kKey) << "the key is not printed";
    // A plain GET has no body, so it names no content type and its recorded size is zero.
    EXPECT_EQ((*headers)["content-type"], nullptr);
    EXPECT_EQ(received[0]["size"]->doubleValue(), 0.0);
}

// The refusal keeps the service's status and code, so callers can tell a bad key from an answer
// that could not be read.
TEST_F(PellamModelsStandIn, AWrongKeyIsTheServicesRefusal) {
    const PellamFailure failure = failureOf([] { api().models("pk_test_not_the_key_9"); });
    ASSERT_EQ(failure.kind(), PellamFailure::Kind::server);
    EXPECT_EQ(failure.serverError().status, 401);
    EXPECT_EQ(failure.serverError().code, "invalid_key");
}

struct UnusableCase {
    const char* name;
    const char* rule;
    int status;  // of the badAnswer
};

void PrintTo(const UnusableCase& c, std::ostream* os) { *os << c.name; }

class PellamModelsUnusable : public PellamModelsStandIn, public ::testing::WithParamInterface<UnusableCase> {};

// Whole failures are compared, so both the kind and the status must match.
TEST_P(PellamModelsUnusable, IsABadAnswer) {
    rule(json(GetParam().rule));
    const PellamFailure failure = failureOf([] { api().models(kKey); });
    EXPECT_EQ(failure, PellamFailure::badAnswer(GetParam().status)) << failure.what();
}

// A success status does not make an answer usable: broken JSON, a missing models member and models
// that are not an array are all refused. The 204 with no text is reported with status 200. A 500
// without an error object has no service error to pass on, so it is a bad answer too and keeps its
// own status.
INSTANTIATE_TEST_SUITE_P(
    Answers, PellamModelsUnusable,
    ::testing::Values(UnusableCase{"notJSON", R"({"path":"models","bad_body":"not_json"})", 200},
                      UnusableCase{"wrongTypes", R"({"path":"models","bad_body":"wrong_types"})", 200},
                      UnusableCase{"noModels", R"({"path":"models","status":200,"body":{"billing_policy":{}}})", 200},
                      UnusableCase{"modelsNotAnArray", R"({"path":"models","status":200,"body":{"models":{}}})", 200},
                      UnusableCase{"emptyNoContent", R"({"path":"models","status":204,"text":""})", 200},
                      UnusableCase{"serverErrorWithoutErrorObject", R"({"path":"models","status":500,"text":"oops"})",
                                   500}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PellamModelsStandIn, CallersOfTheCacheShareOneRequest) {
    // Slow enough that the second caller comes while the first load runs.
    rule(json(R"({"path":"models","delay_ms":300,"times":1})"));
    PostedQueue posted;
    PellamCatalogCache cache(PellamCatalogCache::Options{{}, {}, posted.poster()});
    std::vector<PellamCatalog> answers;
    const auto keep = [&](const PellamCatalogCache::Result& result) { answers.push_back(result.value()); };
    cache.catalog(api(), kKey, cache.now(), keep);
    cache.catalog(api(), kKey, cache.now(), keep);
    // Runs the queue once, and both callers have their answer: the shared result is delivered as
    // one posted task.
    ASSERT_TRUE(posted.runNext());
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], answers[1]);
    EXPECT_EQ(answers[0].models.size(), 2u);
    // Fresh now: a third caller is answered without a request.
    cache.catalog(api(), kKey, cache.now(), keep);
    // The queue was not run again, so the third answer came inside the call itself.
    EXPECT_EQ(answers.size(), 3u);
    EXPECT_EQ(standIn_->received("GET", kModelsPath).size(), 1u);
}

TEST_F(PellamModelsStandIn, ACacheGoingAwayCancelsItsRequest) {
    // An answer that would come long after the test: the cache must not wait for it.
    rule(json(R"({"path":"models","delay_ms":120000,"times":1})"));
    PostedQueue posted;
    // Declared outside the block, so the callback's reference stays valid while the cache is being
    // destroyed.
    bool answered = false;
    {
        PellamCatalogCache cache(PellamCatalogCache::Options{{}, {}, posted.poster()});
        cache.catalog(api(), kKey, cache.now(), [&](const PellamCatalogCache::Result&) { answered = true; });
        for (int i = 0; i < 600 && standIn_->received("GET", kModelsPath).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(standIn_->received("GET", kModelsPath).size(), 1u);
    }
    // The block's end has destroyed the cache. The caller is dropped without an answer, and no
    // task is left in the queue that could reach the dead cache later.
    EXPECT_FALSE(answered);
    EXPECT_EQ(posted.waiting(), 0u);
}

TEST_F(PellamModelsStandIn, TheModelListForAIClients) {
    PostedQueue posted;
    PellamCatalogCache cache(PellamCatalogCache::Options{{}, {}, posted.poster()});
    PellamModelsSources sources;
    // Answers inside the call, so the list moves on to the cache without waiting for a key.
    sources.readKey = [](std::function<void(PellamToolKey)> done) { done(PellamToolKey{kKey, ""}); };
    sources.api = [] { return api(); };
    sources.cache = &cache;
    std::optional<JSONValue> listed;
    pellamModelsJSON("veo-fast", [&](JSONValue answer) { listed = std::move(answer); }, sources);
    // The delivery runs on this thread, so the answer can be read directly afterwards without a
    // lock.
    ASSERT_TRUE(posted.runNext());
    ASSERT_TRUE(listed);
    const JSONValue* models = (*listed)["models"];
    ASSERT_TRUE(models && models->arrayValue());
    ASSERT_EQ(models->arrayValue()->size(), 1u);
    EXPECT_EQ(*(*models->arrayValue())[0].stringMember("title"), "veo-fast");
    // The policy belongs to the whole catalogue and is present even when one model is asked for.
    EXPECT_EQ(*(*listed)["billing_policy"], json(R"({"refunds":"provider failures only"})"));

    // A failure of the service is words, the key not among them.
    cache.invalidate();
    // Takes effect because the cache was emptied just before; a fresh catalogue would have
    // answered without reaching the service.
    rule(json(R"({"path":"models","status":503,"body":{"error":{"code":"maintenance","message":"Back soon."}}})"));
    // Clears the first answer so that it cannot be mistaken for the second.
    listed.reset();
    pellamModelsJSON(std::nullopt, [&](JSONValue answer) { listed = std::move(answer); }, sources);
    ASSERT_TRUE(posted.runNext());
    EXPECT_EQ(*listed, JSONValue::object({{"available", false}, {"message", "Back soon."}}));
}

}  // namespace
}  // namespace tavlen
