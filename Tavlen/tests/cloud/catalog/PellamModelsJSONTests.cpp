// The model list for AI clients on a loader of the test's own: its members, the one model
// asked for, and every failure in words.
#include "Tavlen/cloud/catalog/PellamModelsJSON.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "CatalogTestSupport.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using namespace catalogtest;
using mcpkit::JSONValue;

// Runs the model list against a real cache whose clock, loader and delivery queue are controlled
// by the test. A request that needs a load is answered when the posted queue is run; one that the
// cache or a missing key can settle is answered inside the call. The helpers below separate these
// two paths.
class PellamModelsJSONTest : public ::testing::Test {
protected:
    PellamModelsJSONTest() : cache_(PellamCatalogCache::Options{clock_.clock(), loader_.loader(), posted_.poster()}) {
        // Captures the fixture and not the key, so a test can replace key_ and the next read sees
        // the new one.
        sources_.readKey = [this](std::function<void(PellamToolKey)> done) { done(key_); };
        sources_.api = [] { return PellamAPI{}; };
        sources_.cache = &cache_;
    }
    // Does not run the queue, so an empty result means that the answer was not given at once. The
    // callback writes to a local by reference and must not be run after this returns.
    std::optional<JSONValue> list(const std::optional<std::string>& model) {
        std::optional<JSONValue> answer;
        pellamModelsJSON(model, [&](JSONValue value) { answer = std::move(value); }, sources_);
        return answer;
    }
    std::optional<JSONValue> listLoaded(const std::optional<std::string>& model, const PellamCatalog& catalog) {
        // The outcome is handed to the loader before the list is asked for, so the load can finish
        // without a thread or a wait.
        loader_.end(catalog);
        std::optional<JSONValue> answer;
        pellamModelsJSON(model, [&](JSONValue value) { answer = std::move(value); }, sources_);
        // A loaded result arrives through the posted queue. Nothing waiting here would mean that
        // the cache answered by itself or never loaded.
        EXPECT_TRUE(posted_.runNext());
        return answer;
    }
    std::optional<JSONValue> listFailing(std::exception_ptr error) {
        loader_.fail(error);
        std::optional<JSONValue> answer;
        pellamModelsJSON(std::nullopt, [&](JSONValue value) { answer = std::move(value); }, sources_);
        EXPECT_TRUE(posted_.runNext());
        return answer;
    }

    // Order matters: members are initialised as declared, and the cache takes its options from the
    // three above it. They are also destroyed in reverse, so the cache goes before the clock,
    // loader and queue it was given, and the sources go before the cache they point to.
    ManualClock clock_;
    HeldLoader loader_;
    PostedQueue posted_;
    PellamCatalogCache cache_;
    PellamToolKey key_{"pk_test_key_123456789", ""};
    PellamModelsSources sources_;
};

// One price is a plain number and one title is missing, so the list has to show what decoding made
// of them.
const PellamCatalog kCatalog = catalog(R"({"models":[{"id":"nano2","kind":"image","price":3},
    {"id":"veo-fast","kind":"image_to_video","title":"Veo Fast"}],"billing_policy":{"refunds":"failures"}})");

TEST_F(PellamModelsJSONTest, ListsEveryModelWithTheFixedTexts) {
    const auto answer = listLoaded(std::nullopt, kCatalog);
    ASSERT_TRUE(answer);
    JSONValue::Array models;
    for (const PellamModel& model : kCatalog.models) models.push_back(model.jsonValue());
    EXPECT_EQ(*(*answer)["models"], JSONValue(models));
    // The catalogue's price 3 is not an object, so clients see an empty object and not the number.
    EXPECT_EQ(*(*(*answer)["models"]->arrayValue())[0]["price"], JSONValue(JSONValue::Object{}));
    EXPECT_EQ(*(*answer)["billing_policy"], json(R"({"refunds":"failures"})"));
    EXPECT_EQ(*answer->stringMember("price_note"),
              "Catalog prices are display only; generate_media quotes exact inputs before spending credits.");
    EXPECT_EQ(*answer->stringMember("billing_note"),
              "Provider-successful generation is not refundable for download, save or import failures. Recovery "
              "reuses the original result. Unknown outcomes keep credits reserved for review; refund only after "
              "confirmed provider failure/cancellation without known provider costs.");
    EXPECT_EQ(*answer->stringMember("selection_guidance"),
              "Images: Asian people, places or cultural scenes prefer seedream5-flash; non-Asian, mixed or unclear "
              "prefer nano2. Judge the subject, not the prompt language. Video: minimax-h3, then "
              "gemini-omni-1.1-flash, veo-fast, seedance-2-pro. Only when the user explicitly wants maximum quality "
              "without cost/time limits use highest: seedance-2-5, then veo-pro. Select lip-sync by its image/audio "
              "or video/audio inputs; use image operation=remove_background for cutouts. After failure query the "
              "original job and billing. Unknown outcomes or delivery failures must recover the original "
              "operation, never regenerate. A terminal generation failure with confirmed refund/no-charge evidence "
              "may use a new operation under the current approval mode and hard budget. Read each model's input "
              "modes and limits.");
    // The models, the billing policy and the three fixed texts are the full answer. A success has
    // no available member; in the failures below its false value marks them.
    EXPECT_EQ(answer->objectValue()->size(), 5u);
    EXPECT_EQ((*answer)["available"], nullptr);
}

TEST_F(PellamModelsJSONTest, OneModelOrNoneAndNullWithoutABillingPolicy) {
    // The cache starts empty, so this first request has to load; it also leaves the catalogue
    // behind for the next one.
    const auto one = listLoaded("veo-fast", kCatalog);
    ASSERT_TRUE(one);
    ASSERT_EQ((*one)["models"]->arrayValue()->size(), 1u);
    EXPECT_EQ(*(*(*one)["models"]->arrayValue())[0].stringMember("title"), "Veo Fast");
    // Answered from the cache now, at once.
    const auto none = list("veo-pro");
    // An unknown id is not a failure: the models array is empty and the fixed texts are still
    // there.
    ASSERT_TRUE(none);
    EXPECT_EQ(*(*none)["models"], JSONValue(JSONValue::Array{}));
    EXPECT_TRUE((*none)["selection_guidance"] && (*none)["billing_note"] && (*none)["price_note"]);

    // Without this the cached catalogue would answer at once, the new one would not be loaded, and
    // the helper would find nothing in the queue.
    cache_.invalidate();
    const auto bare = listLoaded(std::nullopt, catalog(R"({"models":[]})"));
    // Checks that the member exists before it is dereferenced: a missing policy is written as an
    // explicit null, not left out.
    ASSERT_TRUE(bare && (*bare)["billing_policy"]);
    EXPECT_TRUE((*bare)["billing_policy"]->isNull());
}

TEST_F(PellamModelsJSONTest, WithoutAKeyTheKeyReadsTextIsTheAnswer) {
    // With no key, the text that came with the key read becomes the message word for word.
    key_ = {std::nullopt, "No Pellam API key is set in Orvik."};
    const auto answer = list(std::nullopt);
    ASSERT_TRUE(answer) << "answered at once, nothing loaded";
    EXPECT_EQ(*answer, JSONValue::object({{"available", false}, {"message", "No Pellam API key is set in Orvik."}}));
    // The key is settled before the cache is asked, so no load begins.
    EXPECT_EQ(loader_.started(), 0u);
}

struct FailureCase {
    const char* name;
    // A function and not a finished exception, so the error is created while its test runs.
    std::function<std::exception_ptr()> error;
    const char* message;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// Only the parameter interface is added, because the fixture already derives from Test;
// TestWithParam would bring in a second Test base.
class PellamModelsJSONFailure : public PellamModelsJSONTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PellamModelsJSONFailure, IsWordedAsTheJobRunnerWordsIt) {
    const auto answer = listFailing(GetParam().error());
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, JSONValue::object({{"available", false}, {"message", GetParam().message}}));
}

// A server failure shows the service's own message without its status or code. A network failure
// gets a leading phrase, an unusable answer names its HTTP status, and any other exception is
// passed on by its what() text.
INSTANTIATE_TEST_SUITE_P(
    Failures, PellamModelsJSONFailure,
    ::testing::Values(
        FailureCase{"server",
                    [] {
                        return std::make_exception_ptr(
                            PellamFailure::server({503, "maintenance", "Pellam is down for maintenance.", {}}));
                    },
                    "Pellam is down for maintenance."},
        FailureCase{"network",
                    [] { return std::make_exception_ptr(PellamFailure::network("Could not resolve host")); },
                    "Could not reach Pellam: Could not resolve host"},
        FailureCase{"badAnswer", [] { return std::make_exception_ptr(PellamFailure::badAnswer(200)); },
                    "Pellam's answer was not what Orvik expected (HTTP 200)."},
        FailureCase{"other", [] { return std::make_exception_ptr(std::runtime_error("disk full")); }, "disk full"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tavlen
