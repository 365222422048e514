// The account against the service's stand-in: saving keys the service accepts, rejects or
// cannot be asked about, the refresh triggers on a clock the test sets, and the provider marker.
#include "AccountTestSupport.h"

#include "Tavlen/tests/cloud/StandInSuite.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using accounttest::AccountRig;
using mcpkit::JSONValue;
using std::chrono::seconds;

constexpr const char* kGoodKey = cloudtest::kStandInKey;
constexpr const char* kMePath = "/api/orvik/v1/me";
const mcpkit::MCPProviderSet kCloud{mcpkit::MCPProvider::pellam};

// Every test gets its own folder and rig, while the server behind them is shared by the suite.
// Rules given to the server therefore outlast a test's rig and are left to the reset in the base
// SetUp.
class AccountStandIn : public cloudtest::StandInSuite {
protected:
    void SetUp() override {
        StandInSuite::SetUp();
        // A skip or a fatal failure in the base SetUp returns from that function alone. Without
        // this check the rig would be built with no server to talk to.
        if (IsSkipped() || HasFatalFailure()) return;
        dir_ = ownFolder();
        rig_ = std::make_unique<AccountRig>(dir_);
    }
    void TearDown() override {
        // The account goes before the folder that holds its marker file.
        rig_.reset();
        // dir_ stays empty when SetUp stopped early.
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    static PellamCloudAccount::Fetch standInFetch() {
        // Captures nothing and builds a client for each fetch, so the server's address is looked
        // up when the request is made.
        return [](const std::string& key, std::stop_token stop) { return standInAPI().me(key, stop); };
    }
    PellamCloudAccount& make() { return rig_->make(standInFetch()); }
    // The rule has to be a JSON object, since objectValue() is dereferenced unchecked; the path is
    // added here so that callers state just the answer.
    static void answerMeWith(JSONValue rule) {
        JSONValue::Object object = *rule.objectValue();
        object.emplace("path", "me");
        standIn_->control(JSONValue::object({{"rules", JSONValue::array({JSONValue(std::move(object))})}}));
    }
    static void answerMeNormally() { standIn_->control(JSONValue::object({{"rules", JSONValue::array({})}})); }
    // Saving a key already sends a request, so tests compare this with an earlier count, not with
    // zero.
    static std::size_t meRequests() { return standIn_->received("GET", kMePath).size(); }

    // A good key saved and its answer in, at the clock's start.
    PellamCloudAccount& withGoodAnswer() {
        // The clock is not moved here, so the answer is dated at(0) and a later clock.at(n) makes
        // it n seconds old. EXPECT is used because ASSERT cannot return from a function that
        // yields a reference.
        PellamCloudAccount& account = make();
        account.saveKey(kGoodKey);
        EXPECT_TRUE(rig_->finish());
        EXPECT_TRUE(account.stored().has_value());
        return account;
    }

    std::filesystem::path dir_;
    std::unique_ptr<AccountRig> rig_;
};

TEST_F(AccountStandIn, AnAcceptedKeyIsKeptWithItsAnswer) {
    PellamCloudAccount& account = make();
    account.saveKey(std::string("  Bearer ") + kGoodKey + "\n");
    // The result waits in the rig's queue until finish() runs it, so this holds however fast the
    // server answers.
    EXPECT_TRUE(account.checking());
    ASSERT_TRUE(rig_->finish());
    EXPECT_FALSE(account.checking());
    EXPECT_TRUE(account.hasKey());
    EXPECT_EQ(rig_->keys->secret(), std::optional<std::string>(kGoodKey)) << "stored normalized";
    EXPECT_EQ(account.problem(), std::nullopt);
    ASSERT_TRUE(account.stored());
    EXPECT_EQ(account.stored()->me.account.id, "acct_standin");
    EXPECT_EQ(account.stored()->receivedAt, rig_->clock.at(0));
    EXPECT_EQ(PellamCloudAccount::loadStored(rig_->defaults), account.stored()) << "the settings hold what stored holds";
    EXPECT_EQ(rig_->marker(), kCloud);
}

TEST_F(AccountStandIn, ARejectedKeyIsDeletedAgain) {
    PellamCloudAccount& account = make();
    // It has the prefix of a key, so it gets past the local test of the text and the service has
    // to reject it.
    account.saveKey("pk_test_not_the_key_9");
    ASSERT_TRUE(rig_->finish());
    EXPECT_FALSE(account.hasKey());
    EXPECT_EQ(rig_->keys->secret(), std::nullopt);
    // The cache keeps its own copy of the key, so an empty store alone would not show that the key
    // is gone.
    EXPECT_EQ(rig_->cache.cached(), std::nullopt);
    EXPECT_EQ(account.stored(), std::nullopt);
    ASSERT_TRUE(account.problem());
    EXPECT_EQ(account.problem()->kind, PellamProblem::Kind::keyRejected);
    EXPECT_FALSE(account.problem()->message.empty());
    EXPECT_TRUE(rig_->marker().empty());
}

TEST_F(AccountStandIn, AnUnreachableServiceKeepsTheKey) {
    // A dropped request says nothing about the key, so the account reports the problem and keeps
    // the key, unlike after a rejection.
    answerMeWith(JSONValue::object({{"drop", true}}));
    PellamCloudAccount& account = make();
    account.saveKey(kGoodKey);
    ASSERT_TRUE(rig_->finish());
    EXPECT_TRUE(account.hasKey());
    EXPECT_EQ(rig_->keys->secret(), std::optional<std::string>(kGoodKey));
    EXPECT_EQ(account.stored(), std::nullopt);
    ASSERT_TRUE(account.problem());
    EXPECT_EQ(account.problem()->kind, PellamProblem::Kind::unreachable);
    // rfind with position 0 can match at the start only, so this tests the prefix. The reason in
    // the brackets comes from the transport and is left open.
    EXPECT_EQ(account.problem()->message.rfind("Could not reach Pellam (", 0), 0u) << account.problem()->message;
    EXPECT_EQ(rig_->marker(), kCloud);
}

TEST_F(AccountStandIn, UpgradeRequiredKeepsItsDownloadLinkAndTheStoredAnswer) {
    PellamCloudAccount& account = withGoodAnswer();
    // A copy, so the comparison after the check is with the answer as it was before.
    const auto answer = account.stored();
    answerMeWith(JSONValue::object(
        {{"status", 426},
         {"body", JSONValue::object({{"error", JSONValue::object({{"code", "upgrade_required"},
                                                                  {"message", "Update Orvik."},
                                                                  {"download_url", "https://pellam.example/get"}})}})}}));
    account.check(true);
    ASSERT_TRUE(rig_->finish());
    EXPECT_EQ(account.problem(), PellamProblem::updateRequired("Update Orvik.", "https://pellam.example/get"));
    EXPECT_EQ(account.stored(), answer);
    EXPECT_TRUE(account.hasKey());
}

// The same rejection has two outcomes: while a key is being saved it deletes the key, on a later
// check it drops the answer and leaves the key in the store.
TEST_F(AccountStandIn, InvalidKeyOnALaterCheckDropsTheAnswerButKeepsTheKey) {
    PellamCloudAccount& account = withGoodAnswer();
    answerMeWith(JSONValue::object(
        {{"status", 401},
         {"body", JSONValue::object({{"error", JSONValue::object({{"code", "invalid_key"}, {"message", "Key revoked."}})}})}}));
    account.check(true);
    ASSERT_TRUE(rig_->finish());
    EXPECT_EQ(account.problem(), PellamProblem::keyRejected("Key revoked."));
    EXPECT_EQ(account.stored(), std::nullopt);
    EXPECT_EQ(PellamCloudAccount::loadStored(rig_->defaults), std::nullopt);
    EXPECT_TRUE(account.hasKey());
    EXPECT_TRUE(rig_->keys->secret().has_value());
}

// Each row: where the clock stands after the good answer, the trigger, whether it checks.
struct TriggerCase {
    const char* name;
    int secondsAfterAnswer;
    // True fires hourlyTick(), false applicationBecameActive().
    bool hourly;
    bool checks;
};

class AccountTriggers : public AccountStandIn, public ::testing::WithParamInterface<TriggerCase> {};

TEST_P(AccountTriggers, CheckOnlyOnceTheAnswerIsOldEnough) {
    const TriggerCase& c = GetParam();
    PellamCloudAccount& account = withGoodAnswer();
    const std::size_t before = meRequests();
    rig_->clock.set(rig_->clock.at(c.secondsAfterAnswer));
    c.hourly ? account.hourlyTick() : account.applicationBecameActive();
    // Read before finish(), while a check that was started still has its result in the queue.
    EXPECT_EQ(account.checking(), c.checks);
    if (c.checks) {
        ASSERT_TRUE(rig_->finish());
        EXPECT_EQ(meRequests(), before + 1);
        EXPECT_EQ(account.stored()->receivedAt, rig_->clock.at(c.secondsAfterAnswer));
    }
    // Nothing is left in either case: a due check was run by finish() above, and one not due
    // posted nothing.
    EXPECT_EQ(rig_->mainThread.waiting(), 0u);
    EXPECT_EQ(meRequests(), before + (c.checks ? 1 : 0));
}

// The rows sit on both sides of each limit: an activation checks from 1800 s on, the hourly tick
// from 21600 s. Hourly1800 shows that the tick does not use the shorter limit.
INSTANTIATE_TEST_SUITE_P(Ages, AccountTriggers,
                         ::testing::Values(TriggerCase{"Activation1799", 1799, false, false},
                                           TriggerCase{"Activation1800", 1800, false, true},
                                           TriggerCase{"Hourly1800", 1800, true, false},
                                           TriggerCase{"Hourly21599", 21599, true, false},
                                           TriggerCase{"Hourly21600", 21600, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccountStandIn, AFailedCheckHoldsAutomaticChecksOffFor300Seconds) {
    PellamCloudAccount& account = withGoodAnswer();
    answerMeWith(JSONValue::object({{"drop", true}}));
    // Past the 1800 s limit, so the activation does check, and its failure is dated 2000.
    rig_->clock.set(rig_->clock.at(2000));
    account.applicationBecameActive();
    ASSERT_TRUE(rig_->finish());
    ASSERT_TRUE(account.problem());
    EXPECT_EQ(account.problem()->kind, PellamProblem::Kind::unreachable);
    // The service answers again, so a missing request below comes from the hold-off and not from
    // the drop rule.
    answerMeNormally();
    const std::size_t afterFailure = meRequests();

    // The good answer is 2299 s old, old enough for an activation, but the failure is 299 s old,
    // one short of 300.
    rig_->clock.set(rig_->clock.at(2000 + 299));
    account.applicationBecameActive();
    account.hourlyTick();
    EXPECT_FALSE(account.checking()) << "held off";
    EXPECT_EQ(meRequests(), afterFailure);

    // The user's own check is never held off.
    account.check(true);
    EXPECT_TRUE(account.checking());
    ASSERT_TRUE(rig_->finish());
    EXPECT_EQ(account.problem(), std::nullopt);
    EXPECT_EQ(meRequests(), afterFailure + 1);
}

TEST_F(AccountStandIn, TheHoldOffEndsAt300SecondsAndIgnoresAFailureInTheFuture) {
    PellamCloudAccount& account = withGoodAnswer();
    // The rule stays for the whole test, so each check fails and moves the time of the last
    // failure.
    answerMeWith(JSONValue::object({{"drop", true}}));
    rig_->clock.set(rig_->clock.at(2000));
    account.applicationBecameActive();
    ASSERT_TRUE(rig_->finish());

    // 2300 - 2000 is exactly 300, which already counts as over.
    rig_->clock.set(rig_->clock.at(2300));
    account.applicationBecameActive();
    EXPECT_TRUE(account.checking()) << "300 s after the failure";
    ASSERT_TRUE(rig_->finish());  // fails again: the failure is now at 2300

    // The clock set back before the failure: it holds nothing off.
    rig_->clock.set(rig_->clock.at(1900));
    // The last failure now lies 400 s ahead, at 2300. The good answer is 1900 s old, still past
    // 1800, so the activation is due unless the hold-off stops it.
    account.applicationBecameActive();
    EXPECT_TRUE(account.checking());
    ASSERT_TRUE(rig_->finish());
}

TEST_F(AccountStandIn, TheMarkerListsTheCloudExactlyWhileAKeyIsStored) {
    PellamCloudAccount& account = make();
    account.start();
    EXPECT_TRUE(rig_->marker().empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(rig_->markerPath)) << "written at launch";
    EXPECT_EQ(meRequests(), 0u) << "no key, no check";

    account.saveKey(kGoodKey);
    // The marker follows the stored key and not the answer: it is written before finish() delivers
    // the result.
    EXPECT_EQ(rig_->marker(), kCloud);
    ASSERT_TRUE(rig_->finish());
    EXPECT_EQ(rig_->marker(), kCloud);

    account.removeKey();
    EXPECT_TRUE(rig_->marker().empty());
    EXPECT_FALSE(account.hasKey());
    EXPECT_EQ(account.stored(), std::nullopt);
    EXPECT_EQ(rig_->keys->secret(), std::nullopt);
    EXPECT_EQ(rig_->cache.cached(), std::nullopt);
}

TEST_F(AccountStandIn, LaunchChecksAStoredKeyAndRewritesAStaleMarker) {
    // A marker from a run that had a key; the key's item vanished since.
    mcpkit::MCPProviderMarker::write(kCloud, rig_->markerPath);
    // Each make() destroys the rig's previous account, so this reference must not be used after
    // the next make() below.
    PellamCloudAccount& gone = make();
    gone.start();
    EXPECT_TRUE(rig_->marker().empty());
    EXPECT_FALSE(gone.checking());

    // Put into the store behind the account's back, like a key kept from an earlier run; the new
    // account knows of it before start().
    rig_->keys->put(kGoodKey);
    PellamCloudAccount& account = make();
    EXPECT_TRUE(account.hasKey());
    account.start();
    EXPECT_EQ(rig_->marker(), kCloud);
    EXPECT_TRUE(account.checking()) << "no stored answer: the launch checks";
    ASSERT_TRUE(rig_->finish());
    EXPECT_TRUE(account.stored());
    account.start();
    EXPECT_FALSE(account.checking()) << "a second start does nothing";
}

TEST_F(AccountStandIn, LaunchWithAFreshStoredAnswerSendsNothing) {
    {
        PellamCloudAccount& first = withGoodAnswer();
        (void)first;
    }
    const std::size_t before = meRequests();
    // One second short of the 1800 s at which an activation would check.
    rig_->clock.set(rig_->clock.at(1799));
    PellamCloudAccount& account = make();
    ASSERT_TRUE(account.stored()) << "read back from the settings";
    account.start();
    EXPECT_FALSE(account.checking());
    EXPECT_EQ(meRequests(), before);
}

}  // namespace
}  // namespace tavlen
