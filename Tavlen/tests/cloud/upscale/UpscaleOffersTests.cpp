// The upscale panel's offers on the real pieces, against the service's stand-in: the tier list
// read once through the shared catalogue, a key problem in words with no request sent, a
// catalogue without upscale models, one quote per request however often it is asked, a failed
// quote kept, answers that come after the offers are gone, and what the quote key ignores.
#include "Tavlen/cloud/upscale/UpscaleOffers.h"

#include "Tavlen/cloud/catalog/PellamCatalog.h"
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "Tavlen/cloud/key/PellamKey.h"
#include "Tavlen/cloud/upscale/UpscaleJobRequest.h"
#include "Tavlen/tests/cloud/key/KeyProblemCases.h"
#include "Tavlen/tests/cloud/StandInSuite.h"
#include "Tavlen/tests/cloud/account/AccountTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace tavlen {

void PrintTo(const UpscaleOffers::Catalog& catalog, std::ostream* os) {
    switch (catalog.kind) {
        case UpscaleOffers::Catalog::Kind::loading: *os << "loading"; return;
        case UpscaleOffers::Catalog::Kind::failed: *os << "failed: " << catalog.message; return;
        case UpscaleOffers::Catalog::Kind::ready:
            *os << "ready:";
            // Only the ids are printed, so two tier lists that differ in something else can fail a
            // comparison and still look alike here.
            for (const UpscaleTier& tier : catalog.tiers) *os << " " << tier.id;
            return;
    }
}

// Both printers stand outside the unnamed namespace because GoogleTest finds PrintTo by
// argument-dependent lookup in the namespace of UpscaleOffers. Moved inside, they would be ignored
// and a failure would show raw bytes or another fallback.
void PrintTo(const UpscaleOffers::Quote& quote, std::ostream* os) {
    switch (quote.kind) {
        case UpscaleOffers::Quote::Kind::loading: *os << "loading"; return;
        case UpscaleOffers::Quote::Kind::failed: *os << "failed: " << quote.message; return;
        // The typical seconds are left out, so two ready quotes that differ only there print the
        // same text.
        case UpscaleOffers::Quote::Kind::ready: *os << "ready: " << quote.quote.credits << " credits"; return;
    }
}

namespace {

using accounttest::AccountRig;
using catalogtest::json;
using mcpkit::JSONValue;
using Catalog = UpscaleOffers::Catalog;
using Quote = UpscaleOffers::Quote;

constexpr const char* kKey = cloudtest::kStandInKey;
constexpr const char* kQuotePath = "/api/orvik/v1/quote";
constexpr const char* kModelsPath = "/api/orvik/v1/models";

using cloudtest::kNoKeyText;

// Two upscale models among others, one of them with a target the reader does not know.
constexpr const char* kUpscaleCatalogue = R"({"models":[
    {"id":"topaz-starlight","kind":"upscale","title":"Topaz Starlight",
     "price":{"credits_by_target":{"1080p":2,"4K":6}},"params":{"target":["4K","1080p"]},
     "limits":{"max_source_seconds":30,"max_source_fps":60}},
    {"id":"nano2","kind":"image","title":"Nano 2","params":{"resolution":["1k"]}},
    {"id":"bytedance-upscaler-pro","kind":"upscale","title":"ByteDance Upscaler Pro",
     "params":{"target":["2K","8K"]},"limits":{"max_upload_bytes":524288000}}]})";

// Upscale models none of which reads as a tier, and a tier-like model of another kind.
constexpr const char* kNoTierCatalogue = R"({"models":[
    {"id":"topaz-8k","kind":"upscale","title":"Topaz 8K","params":{"target":["8K","720p"]}},
    {"id":"topaz-lower","kind":"upscale","title":"Topaz lower case","params":{"target":["4k"]}},
    {"id":"topaz-nothing","kind":"upscale","title":"No targets","params":{}},
    {"id":"topaz-kind","kind":"Upscale","title":"Other kind","params":{"target":["4K"]}}]})";

// Each call builds a new request with its own idempotency key, so two calls with equal arguments
// are equal only in what is priced. The length is rounded on the way: 12.3461 and 12.349 must end
// in the same quote key, while 12.345 and 12.36 must not.
PellamJobRequest starlightRequest(UpscaleTarget target = UpscaleTarget::p2160, double seconds = 12.345) {
    return upscaleJobRequest("topaz-starlight", target, upscaleSourceFacts(1920, 1080, seconds, 29.97));
}

class UpscaleOffersStandIn : public cloudtest::StandInSuite {
protected:
    void SetUp() override {
        StandInSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        dir_ = ownFolder();
        rig_ = std::make_unique<AccountRig>(dir_);
        // A usable key and a catalogue with two tiers are the starting point; tests about other
        // cases replace the rig or the catalogue themselves.
        rig_->keys->put(std::string(kKey));
        catalogue(kUpscaleCatalogue);
    }
    void TearDown() override {
        offers_.reset();  // before what it reads
        rig_.reset();
        // The folder is still empty-named when SetUp returned early, because TearDown runs even
        // then. It goes last, after the rig that was given it.
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    static void catalogue(const char* text) { standIn_->control(JSONValue::object({{"catalogue", json(text)}})); }
    // Takes one rule and sends it as a list of one. Sending an empty list, as the failed-quote
    // test does, makes the service answer normally again.
    static void rule(const std::string& text) {
        standIn_->control(JSONValue::object({{"rules", JSONValue::array({json(text)})}}));
    }

    // Offers on the rig's key store and catalogue cache, answering on the test's queue, with
    // counters of their two signals.
    UpscaleOffers& make() {
        UpscaleOffers::Options options;
        KeychainSecretCache* cache = &rig_->cache;
        // The lambda holds a bare pointer into the rig, as does the catalogue cache option below,
        // so the offers must not be used once their rig is gone.
        options.readKey = [cache] { return readPellamKey(*cache, true); };
        options.catalogCache = &rig_->catalogCache;
        options.poster = rig_->mainThread.poster();
        // The assignment destroys the previous offers, so a reference from an earlier make() is
        // dead after this line.
        offers_ = std::make_unique<UpscaleOffers>(standInAPI(), std::move(options));
        // Zeroed before the signals are connected, so the counts belong to the new object alone.
        catalogChanges_ = 0;
        quoteChanges_ = 0;
        QObject::connect(offers_.get(), &UpscaleOffers::catalogChanged, [this] { ++catalogChanges_; });
        QObject::connect(offers_.get(), &UpscaleOffers::quotesChanged, [this] { ++quoteChanges_; });
        return *offers_;
    }

    // Plays the main thread until `done` holds; false when nothing more came.
    bool playUntil(const std::function<bool()>& done) {
        // The condition is tested before each hop, so nothing is played when it already holds. The
        // limit of 16 hops ends the loop if posts keep coming without ever meeting it.
        for (int hop = 0; hop < 16 && !done(); ++hop)
            if (!rig_->mainThread.runNext()) return false;
        // Asked once more because the sixteenth hop may be the one that met the condition.
        return done();
    }
    // True means only that loading has ended, so a failed catalogue counts as loaded and the
    // caller must check the kind. It calls load() itself, which is harmless after an earlier call.
    bool loaded() {
        offers_->load();
        return playUntil([this] { return offers_->catalog().kind != Catalog::Kind::loading; });
    }
    // Asks for `request` and plays the main thread until its answer is stored.
    Quote answered(const PellamJobRequest& request) {
        // The wait looks the answer up by quote key, which leaves out the idempotency key, so any
        // request priced alike finds the same entry.
        const std::string key = UpscaleOffers::quoteKey(request);
        offers_->quote(request);
        playUntil([&] {
            const auto found = offers_->quotes().find(key);
            return found != offers_->quotes().end() && found->second.kind != Quote::Kind::loading;
        });
        // Reads the stored answer. If the wait gave up, this is still loading, and the caller's
        // check on the kind fails.
        return offers_->quote(request);
    }
    // The main thread's queue gets something within a minute.
    bool somethingPosted() {
        // Only counts what is waiting and runs none of it, so the test can destroy the offers
        // while the answer is still queued. 6000 rounds of 10 ms make the minute.
        for (int i = 0; i < 6000 && rig_->mainThread.waiting() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return rig_->mainThread.waiting() > 0;
    }
    // Waits for the requests to arrive, not for their answers, so it also works with a delayed
    // answer. It stops at `count` or more but accepts only the exact number: two posts when one
    // was expected give false.
    static bool waitForQuotePosts(std::size_t count) {
        for (int i = 0; i < 6000 && standIn_->received("POST", kQuotePath).size() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return standIn_->received("POST", kQuotePath).size() == count;
    }

    std::filesystem::path dir_;
    // Declared before the offers, so even without TearDown the members would be destroyed in the
    // right order, offers first.
    std::unique_ptr<AccountRig> rig_;
    std::unique_ptr<UpscaleOffers> offers_;
    int catalogChanges_ = 0;
    int quoteChanges_ = 0;
};

TEST_F(UpscaleOffersStandIn, TheTiersAreTheCataloguesUpscaleModelsReadOnce) {
    UpscaleOffers& offers = make();
    EXPECT_EQ(offers.catalog(), Catalog::loading());
    EXPECT_FALSE(offers.started());
    EXPECT_TRUE(standIn_->received().empty()) << "nothing is fetched before the load";

    // Two panels sharing the object, or one calling twice.
    offers.load();
    offers.load();
    ASSERT_TRUE(loaded());
    // The fourth call on this object, counting the one inside loaded(), so the single key read and
    // single request below show that repeats are ignored.
    offers.load();
    EXPECT_EQ(rig_->mainThread.waiting(), 0u) << "a later load starts nothing";

    const Catalog expected = Catalog::ready(UpscaleTier::tiers(*PellamCatalog::decode(json(kUpscaleCatalogue))));
    EXPECT_EQ(offers.catalog(), expected);
    // The expected list comes from the same decoding code, so the size and ids are also written
    // out here. Three models give two tiers in catalogue order: the image model is dropped, and
    // the second upscale model stays because 2K is known although 8K is not.
    ASSERT_EQ(offers.catalog().tiers.size(), 2u);
    EXPECT_EQ(offers.catalog().tiers[0].id, "topaz-starlight");
    EXPECT_EQ(offers.catalog().tiers[1].id, "bytedance-upscaler-pro");
    EXPECT_EQ(catalogChanges_, 1);
    EXPECT_EQ(rig_->keys->reads.load(), 1) << "one key read";
    EXPECT_EQ(standIn_->received("GET", kModelsPath).size(), 1u) << "one catalogue request";
    // Counts requests of every kind, so loading the tiers has not asked for a price either.
    EXPECT_EQ(standIn_->received().size(), 1u);
    EXPECT_TRUE(offers.hasKey());

    // A new panel's offers within the cache's 600 s take the same catalogue without a request.
    UpscaleOffers& again = make();
    again.load();
    ASSERT_TRUE(playUntil([&] { return again.catalog().kind != Catalog::Kind::loading; }));
    EXPECT_EQ(again.catalog(), expected);
    EXPECT_EQ(standIn_->received("GET", kModelsPath).size(), 1u);
}

TEST_F(UpscaleOffersStandIn, WithoutAKeyTheOffersSaySoAndNothingIsSent) {
    // Each case gets a new rig, so neither a cached key nor a cached catalogue carries over from
    // the one before.
    for (const cloudtest::KeyProblemCase& c : cloudtest::keyProblemCases()) {
        SCOPED_TRACE(c.name);
        rig_ = std::make_unique<AccountRig>(dir_);
        rig_->keys->put(c.stored);
        rig_->keys->readStatus = c.readStatus;
        UpscaleOffers& offers = make();
        // Loading is also the answer when no fetch has begun, so the return value alone proves
        // nothing. That is why the stored quotes, the signal count and the queue are checked
        // further down.
        EXPECT_EQ(offers.quote(starlightRequest()), Quote::loading()) << "before the load";
        ASSERT_TRUE(loaded());
        EXPECT_EQ(offers.catalog(), Catalog::failed(c.text));
        EXPECT_FALSE(offers.hasKey());
        for (const UpscaleTarget target : allUpscaleTargets)
            EXPECT_EQ(offers.quote(starlightRequest(target)), Quote::loading());
        EXPECT_TRUE(offers.quotes().empty()) << "nothing stored, so no price and no job";
        EXPECT_EQ(quoteChanges_, 0);
        EXPECT_EQ(rig_->mainThread.waiting(), 0u) << "no quote started";
        // The offers go before the next turn replaces the rig they point into.
        offers_.reset();
    }
    EXPECT_TRUE(standIn_->received().empty()) << "a key problem asks the service nothing";
}

TEST_F(UpscaleOffersStandIn, ACatalogueWithoutAKnownTargetOffersNoModel) {
    // The first catalogue shows that matching is exact: "4k" is not "4K" and "Upscale" is not
    // "upscale". The second has no upscale model at all, and both end in the same text.
    for (const char* served : {kNoTierCatalogue, R"({"models":[{"id":"nano2","kind":"image"}]})"}) {
        SCOPED_TRACE(served);
        rig_ = std::make_unique<AccountRig>(dir_);  // a cache of its own
        rig_->keys->put(std::string(kKey));
        catalogue(served);
        make();
        ASSERT_TRUE(loaded());
        EXPECT_EQ(offers_->catalog(), Catalog::failed("Pellam offers no upscale model right now."));
    }
}

// Each row: the stand-in's answer rule for the catalogue, and the text the panel shows (whole,
// or its start).
struct CatalogueFailureCase {
    const char* name;
    const char* rule;
    std::string text;
    // Set when the rest of the text comes from the transport and cannot be written down in the
    // row.
    bool prefix = false;
};

TEST_F(UpscaleOffersStandIn, ACatalogueThatFailsIsTheRunnersRequestFailureText) {
    // A body that reads as a service error supplies its own message, as with the 503. Otherwise
    // the text is a fixed sentence with the HTTP status, even when that is 200 and only the body
    // is bad. With no answer at all there is no status to name.
    const std::vector<CatalogueFailureCase> cases{
        {"serviceError",
         R"({"path":"models","status":503,"body":{"error":{"code":"maintenance","message":"Pellam is down for maintenance."}}})",
         "Pellam is down for maintenance."},
        {"badGateway", R"({"path":"models","status":502,"text":"<html>bad gateway</html>"})",
         "Pellam's answer was not what Orvik expected (HTTP 502)."},
        {"notJSON", R"({"path":"models","bad_body":"not_json"})",
         "Pellam's answer was not what Orvik expected (HTTP 200)."},
        {"dropped", R"({"path":"models","drop":true})", "Could not reach Pellam: ", true},
    };
    for (const CatalogueFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig brings an empty catalogue cache, so each case has to send its request and meet
        // its rule.
        rig_ = std::make_unique<AccountRig>(dir_);
        rig_->keys->put(std::string(kKey));
        rule(c.rule);
        make();
        ASSERT_TRUE(loaded());
        const Catalog& got = offers_->catalog();
        ASSERT_EQ(got.kind, Catalog::Kind::failed);
        if (c.prefix) {
            // rfind with position 0 can match only at the start, which makes it a starts-with
            // test.
            EXPECT_EQ(got.message.rfind(c.text, 0), 0u) << got.message;
            EXPECT_GT(got.message.size(), c.text.size()) << "the transport's own words follow";
        } else {
            EXPECT_EQ(got.message, c.text);
        }
        EXPECT_EQ(got.message.find(kKey), std::string::npos) << "the key is never in a text";
        // No retry: the list stays failed for this object.
        offers_->load();
        EXPECT_EQ(rig_->mainThread.waiting(), 0u);
    }
}

TEST_F(UpscaleOffersStandIn, OneQuoteRequestPerRequestHoweverOftenAsked) {
    // 12.5 has an exact binary form, so the price can be compared below without a tolerance.
    standIn_->control(JSONValue::object({{"quote", JSONValue::object({{"credits", 12.5}, {"typical_seconds", 40}})}}));
    UpscaleOffers& offers = make();
    ASSERT_TRUE(loaded());

    // The panel redraws its rows: a fresh request, with a new idempotency key, every time.
    EXPECT_EQ(offers.quote(starlightRequest()), Quote::loading());
    EXPECT_EQ(offers.quote(starlightRequest()), Quote::loading());
    // The first ask stores loading and signals; the second finds that entry and does neither. The
    // answer brings the count to 2, and the further asks inside answered() add nothing.
    EXPECT_EQ(quoteChanges_, 1) << "loading stored once";
    const Quote price = answered(starlightRequest());
    ASSERT_EQ(price.kind, Quote::Kind::ready) << price.message;
    EXPECT_EQ(price.quote.credits, 12.5);
    EXPECT_EQ(price.quote.typicalSeconds, std::optional<double>(40));
    EXPECT_EQ(quoteChanges_, 2);
    EXPECT_EQ(offers.quote(starlightRequest()), price) << "kept";

    const std::vector<JSONValue> posted = standIn_->received("POST", kQuotePath);
    ASSERT_EQ(posted.size(), 1u) << "one quote request";
    ASSERT_TRUE(posted[0]["json"]);
    // The posted request and this new one have different idempotency keys, so they can be equal
    // only while jsonValue() leaves that key out.
    EXPECT_EQ(*posted[0]["json"], starlightRequest().jsonValue()) << "the request priced as it is built";

    // Another target, or another length of the range, is a request of its own.
    EXPECT_EQ(answered(starlightRequest(UpscaleTarget::p1080)).kind, Quote::Kind::ready);
    EXPECT_EQ(answered(starlightRequest(UpscaleTarget::p2160, 8.0)).kind, Quote::Kind::ready);
    EXPECT_EQ(standIn_->received("POST", kQuotePath).size(), 3u);
    // One entry for each of 4K-size at 12.345 s, p1080 at 12.345 s and p2160 at 8 s.
    EXPECT_EQ(offers.quotes().size(), 3u);
}

TEST_F(UpscaleOffersStandIn, AQuoteAskedBeforeTheKeyIsKnownIsFetchedWhenAskedAgain) {
    UpscaleOffers& offers = make();
    EXPECT_EQ(offers.quote(starlightRequest()), Quote::loading());
    offers.load();
    // Nothing has been played from the queue since load(), so the key cannot have reached the
    // offers yet.
    EXPECT_EQ(offers.quote(starlightRequest()), Quote::loading()) << "the key is still being read";
    // An early ask must leave no entry. A stored loading would look like a fetch under way, and
    // later asks would wait for an answer nobody requested.
    EXPECT_TRUE(offers.quotes().empty());
    ASSERT_TRUE(playUntil([&] { return offers.catalog().kind != Catalog::Kind::loading; }));
    // The end of the load does not send earlier asks by itself; the caller has to ask again, as it
    // does on a redraw.
    EXPECT_TRUE(standIn_->received("POST", kQuotePath).empty());

    EXPECT_EQ(answered(starlightRequest()).kind, Quote::Kind::ready);
    EXPECT_EQ(standIn_->received("POST", kQuotePath).size(), 1u);
}

// Each row: the stand-in's answer rule for the quotes, and the text the panel shows
// (whole, or its start).
struct QuoteFailureCase {
    const char* name;
    const char* rule;
    std::string text;
    bool prefix = false;
};

TEST_F(UpscaleOffersStandIn, AFailedQuoteStaysFailedUntilNewOffers) {
    // The last two rows answer with status 200: a price that is missing or below zero is refused
    // as an unexpected answer and never shown as a quote.
    const std::vector<QuoteFailureCase> cases{
        {"networkError", R"({"path":"quote","drop":true})", "Could not reach Pellam: ", true},
        {"serviceError",
         R"({"path":"quote","status":422,"body":{"error":{"code":"unsupported_source","message":"This source cannot be upscaled."}}})",
         "This source cannot be upscaled."},
        {"noCredits", R"({"path":"quote","status":200,"body":{"typical_seconds":3}})",
         "Pellam's answer was not what Orvik expected (HTTP 200)."},
        {"negativeCredits", R"({"path":"quote","status":200,"body":{"credits":-1}})",
         "Pellam's answer was not what Orvik expected (HTTP 200)."},
    };
    for (const QuoteFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset comes before the catalogue and the rule, so that this case's settings are the
        // ones in force.
        standIn_->reset();
        catalogue(kUpscaleCatalogue);
        rule(c.rule);
        rig_ = std::make_unique<AccountRig>(dir_);
        rig_->keys->put(std::string(kKey));
        make();
        ASSERT_TRUE(loaded());
        const Quote failed = answered(starlightRequest());
        ASSERT_EQ(failed.kind, Quote::Kind::failed);
        if (c.prefix)
            EXPECT_EQ(failed.message.rfind(c.text, 0), 0u) << failed.message;
        else
            EXPECT_EQ(failed.message, c.text);
        EXPECT_EQ(failed.message.find(kKey), std::string::npos) << "the key is never in a text";

        // The service answers again, but this object keeps its answer.
        standIn_->control(JSONValue::object({{"rules", JSONValue::array({})}}));
        // Taken as a count instead of assumed to be 1, so the checks below compare with whatever
        // this case really sent.
        const std::size_t asked = standIn_->received("POST", kQuotePath).size();
        EXPECT_EQ(offers_->quote(starlightRequest()), failed);
        EXPECT_EQ(rig_->mainThread.waiting(), 0u);
        EXPECT_EQ(standIn_->received("POST", kQuotePath).size(), asked);

        // A new panel's offers ask again.
        make();
        ASSERT_TRUE(loaded());
        EXPECT_EQ(answered(starlightRequest()).kind, Quote::Kind::ready);
        EXPECT_EQ(standIn_->received("POST", kQuotePath).size(), asked + 1);
    }
}

TEST_F(UpscaleOffersStandIn, AnAnswerAfterTheOffersAreGoneIsDropped) {
    // The answer is already on the main thread's queue when the panel closes.
    make();
    ASSERT_TRUE(loaded());
    offers_->quote(starlightRequest());
    ASSERT_TRUE(somethingPosted()) << "the price came back";
    // Destroyed with the answer still queued. Playing the queue afterwards must not reach the dead
    // object.
    offers_.reset();
    while (rig_->mainThread.waiting() > 0) rig_->mainThread.runNext();

    // The shared cache's answer comes after the offers are gone.
    rig_ = std::make_unique<AccountRig>(dir_);
    rig_->keys->put(std::string(kKey));
    rule(R"({"path":"models","delay_ms":300,"times":1})");
    make();
    offers_->load();
    // The first post delivers the key, and handling it starts the cache's load. Destroying the
    // offers before this step would leave no load to outlive them.
    ASSERT_TRUE(rig_->mainThread.runNext()) << "the key was read";
    ASSERT_TRUE(rig_->catalogCache.loading());
    offers_.reset();
    ASSERT_TRUE(rig_->mainThread.runNext()) << "the cache's load ended";
    EXPECT_EQ(rig_->mainThread.waiting(), 0u);
    // The catalogue is stored by the cache itself, so it survives although the offers that asked
    // for it are gone.
    EXPECT_TRUE(rig_->catalogCache.freshCatalog(rig_->catalogCache.now())) << "kept for the next panel";
}

TEST_F(UpscaleOffersStandIn, ClosingThePanelStopsAQuoteStillOnItsWay) {
    // An answer that would come long after the test: the worker is stopped, not waited out.
    rule(R"({"path":"quote","delay_ms":120000,"times":1})");
    make();
    ASSERT_TRUE(loaded());
    EXPECT_EQ(offers_->quote(starlightRequest()), Quote::loading());
    // Makes sure the request has reached the service, so the offers are closed with an answer
    // truly outstanding and not before anything was sent.
    ASSERT_TRUE(waitForQuotePosts(1));
    offers_.reset();
    EXPECT_EQ(rig_->mainThread.waiting(), 0u) << "a stopped worker posts nothing";
}

// Needs no fixture, because the quote key is computed from the request alone.
TEST(UpscaleOffersQuoteKey, IgnoresTheIdempotencyKeyTheMostCreditsAndTheInputs) {
    const PellamJobRequest base = starlightRequest();
    PellamJobRequest submitted = starlightRequest();
    // If both requests had the same idempotency key, the equality below would say nothing about
    // whether it is ignored.
    ASSERT_NE(submitted.idempotencyKey, base.idempotencyKey);
    submitted.maxCredits = 9.5;
    submitted.inputs = {{"video_url", "https://127.0.0.1:1/files/abc"}};
    EXPECT_EQ(UpscaleOffers::quoteKey(submitted), UpscaleOffers::quoteKey(base));
    // The key is the model id, a bar and then a JSON object.
    EXPECT_EQ(UpscaleOffers::quoteKey(base).rfind("topaz-starlight|{", 0), 0u) << UpscaleOffers::quoteKey(base);

    // Each row changes one thing that is priced.
    struct Row {
        const char* name;
        PellamJobRequest request;
    };
    // Copied from the base so that only the model differs. The target and seconds rows are built
    // anew and differ in the idempotency key too, which was just shown not to count.
    PellamJobRequest otherModel = base;
    otherModel.model = "bytedance-upscaler-pro";
    PellamJobRequest prompted = base;
    prompted.prompt = "sharper";
    const std::vector<Row> rows{
        {"target", starlightRequest(UpscaleTarget::p1440)},
        {"seconds", starlightRequest(UpscaleTarget::p2160, 12.36)},
        {"model", otherModel},
        {"prompt", prompted},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(UpscaleOffers::quoteKey(row.request), UpscaleOffers::quoteKey(base));
    }
    // Source facts rounded alike are the same request.
    EXPECT_EQ(UpscaleOffers::quoteKey(starlightRequest(UpscaleTarget::p2160, 12.3461)),
              UpscaleOffers::quoteKey(starlightRequest(UpscaleTarget::p2160, 12.349)));
}

TEST_F(UpscaleOffersStandIn, RequestsThatDifferOnlyInWhatIsNotPricedShareOneQuote) {
    make();
    ASSERT_TRUE(loaded());
    ASSERT_EQ(answered(starlightRequest()).kind, Quote::Kind::ready);
    PellamJobRequest submitted = starlightRequest();
    submitted.maxCredits = 5;
    submitted.inputs = {{"video_url", standIn_->url("/files/abc")}};
    // Ready at once, with no queue played in between, so the price comes from the entry the first
    // request left.
    EXPECT_EQ(offers_->quote(submitted).kind, Quote::Kind::ready);
    EXPECT_EQ(standIn_->received("POST", kQuotePath).size(), 1u);
    EXPECT_EQ(offers_->quotes().size(), 1u);
}

}  // namespace
}  // namespace tavlen
