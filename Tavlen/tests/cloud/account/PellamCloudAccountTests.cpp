// The account without the network: what each failure means for the key, the keyring's
// refusals, a typed text that is no key, the stored entry, overlap and the catalogue cache.
#include "AccountTestSupport.h"

#include "Tavlen/cloud/api/PellamFailure.h"
#include "platform/system/Uuid.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <future>

namespace tavlen {
namespace {

using accounttest::AccountRig;
using mcpkit::JSONValue;

// Has the form the account accepts as a key; the fetch in these tests is a lambda, so no service
// judges it.
const std::string kKey = "pk_offline_key_0123456789";

// Fixed values, so that two calls give equal answers and a stored one can be compared with a fresh
// one.
PellamMe someAnswer() {
    PellamMe me;
    me.account.id = "acct_1";
    me.credits.balance = 12;
    me.serverTime = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1};
    return me;
}

using accounttest::serverFailure;

struct ProblemCase {
    const char* name;
    PellamFailure failure;
    PellamProblem problem;
};

class ProblemOfFailure : public ::testing::TestWithParam<ProblemCase> {};

// The error code picks the kind of problem, not the HTTP status: serverFailure gives 400 every
// time, yet the rows end in three different kinds.
TEST_P(ProblemOfFailure, IsThePartsReading) {
    EXPECT_EQ(PellamProblem::fromFailure(GetParam().failure), GetParam().problem);
}

// A download link survives only as an https string; a number or a plain http link leaves the
// update problem without one. Codes are matched by exact case, so "Invalid_Key" reads as
// unreachable and does not cost the user the key.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProblemOfFailure,
    ::testing::Values(
        ProblemCase{"Network", PellamFailure::network("timed out"), PellamProblem::unreachable("Could not reach Pellam (timed out).")},
        ProblemCase{"BadAnswer", PellamFailure::badAnswer(200),
                    PellamProblem::unreachable("Pellam sent an answer Orvik does not understand (HTTP 200).")},
        ProblemCase{"InvalidKey", serverFailure("invalid_key", "Unknown key."), PellamProblem::keyRejected("Unknown key.")},
        ProblemCase{"UpgradeWithLink",
                    serverFailure("upgrade_required", "Update.", {{"download_url", JSONValue("https://get.example/o")}}),
                    PellamProblem::updateRequired("Update.", "https://get.example/o")},
        ProblemCase{"UpgradeLinkNotAString",
                    serverFailure("upgrade_required", "Update.", {{"download_url", JSONValue(3)}}),
                    PellamProblem::updateRequired("Update.", std::nullopt)},
        ProblemCase{"UpgradeLinkPlainHttp",
                    serverFailure("upgrade_required", "Update.", {{"download_url", JSONValue("http://get.example/o")}}),
                    PellamProblem::updateRequired("Update.", std::nullopt)},
        ProblemCase{"UpgradeWithoutLink", serverFailure("upgrade_required", "Update."),
                    PellamProblem::updateRequired("Update.", std::nullopt)},
        ProblemCase{"CodesCompareExactly", serverFailure("Invalid_Key", "Odd."), PellamProblem::unreachable("Odd.")},
        ProblemCase{"OtherCode", serverFailure("too_many_jobs", "Slow down."), PellamProblem::unreachable("Slow down.")}),
    [](const auto& info) { return std::string(info.param.name); });

// Replaces the service by a lambda that counts its calls, so a test can prove that no request was
// made.
class Account : public ::testing::Test {
protected:
    void SetUp() override {
        // The random part keeps test runs at the same time out of each other's folders.
        dir_ = std::filesystem::temp_directory_path() / ("orvik-account-" + platform::Uuid::random().toString());
        std::filesystem::create_directories(dir_);
        rig_ = std::make_unique<AccountRig>(dir_);
    }
    void TearDown() override {
        // The account's fetch uses members of this fixture and its marker lies in dir_, so the rig
        // goes first.
        rig_.reset();
        std::filesystem::remove_all(dir_);
    }
    // An account whose GET "me" answers `me`, or throws `failure` when one is set.
    PellamCloudAccount& make() {
        return rig_->make([this](const std::string& key, std::stop_token) {
            ++fetches_;
            lastKey_ = key;
            // Read when the fetch runs, so a test can set or clear failure_ after make() and
            // change what the next check meets.
            if (failure_) throw *failure_;
            return someAnswer();
        });
    }

    std::filesystem::path dir_;
    std::unique_ptr<AccountRig> rig_;
    std::optional<PellamFailure> failure_;
    // Atomic because the fetch runs on another thread than the test.
    std::atomic<int> fetches_ = 0;
    // Not guarded: read it only after finish(), when the fetch that wrote it is over.
    std::string lastKey_;
};

TEST_F(Account, TextThatIsNoKeyStoresNothing) {
    PellamCloudAccount& account = make();
    // Nothing, blanks, a wrong prefix, and a right prefix with spaces inside the text.
    for (const char* text : {"", "   ", "sk_live_123456", "pk_bad key with spaces"}) {
        SCOPED_TRACE(text);
        account.saveKey(text);
        EXPECT_EQ(account.problem(), PellamProblem::notAKey());
        EXPECT_FALSE(account.hasKey());
        EXPECT_FALSE(account.checking());
        EXPECT_EQ(rig_->keys->secret(), std::nullopt);
        // A refused text does not count as a key save, so the catalogue cache is left alone.
        EXPECT_EQ(rig_->catalogCache.invalidation(), 0);
    }
    EXPECT_EQ(fetches_, 0);
}

TEST_F(Account, AKeyringThatRefusesToStoreKeepsNoKey) {
    // The key is stored before the service is asked, so a refusal here ends the save with no
    // fetch.
    rig_->keys->storeStatus = platform::secret::kStatusLocked;
    PellamCloudAccount& account = make();
    account.saveKey(kKey);
    ASSERT_TRUE(account.problem());
    EXPECT_EQ(account.problem()->kind, PellamProblem::Kind::keychain);
    EXPECT_EQ(account.problem()->message, KeychainSecret::StoreError(platform::secret::kStatusLocked).message());
    EXPECT_FALSE(account.hasKey());
    EXPECT_FALSE(account.checking());
    EXPECT_EQ(fetches_, 0);
}

TEST_F(Account, AKeyringThatRefusesToDeleteKeepsTheKey) {
    // Stored before make(), so the account starts out with a key.
    rig_->keys->put(kKey);
    PellamCloudAccount& account = make();
    rig_->keys->removeStatus = platform::secret::kStatusServiceError;
    account.removeKey();
    ASSERT_TRUE(account.problem());
    EXPECT_EQ(account.problem()->kind, PellamProblem::Kind::keychain);
    EXPECT_TRUE(account.hasKey());
    EXPECT_TRUE(rig_->keys->secret().has_value());
}

TEST_F(Account, RemovingAKeyThatIsGoneSucceeds) {
    rig_->keys->put(kKey);
    PellamCloudAccount& account = make();
    // The item vanishes without the account being told. Removing it then still has to clear what
    // the account holds, and reports no problem.
    rig_->keys->put(std::nullopt);
    account.removeKey();
    EXPECT_FALSE(account.hasKey());
    EXPECT_EQ(account.stored(), std::nullopt);
    EXPECT_EQ(account.problem(), std::nullopt);
}

TEST_F(Account, AKeyringReadFailureSendsNoRequestAndHoldsNothingOff) {
    rig_->keys->put(kKey);
    PellamCloudAccount& account = make();
    rig_->keys->readStatus = platform::secret::kStatusFileUnreadable;
    account.check(false);
    // The failed read still ends through the queue, so finish() is needed although no request goes
    // out.
    ASSERT_TRUE(rig_->finish());
    ASSERT_TRUE(account.problem());
    EXPECT_EQ(account.problem()->kind, PellamProblem::Kind::keychain);
    EXPECT_EQ(fetches_, 0);
    rig_->keys->readStatus = 0;
    // The clock has not moved since the failure. After a network failure this activation would be
    // held off for 300 s.
    account.applicationBecameActive();
    EXPECT_TRUE(account.checking()) << "a keyring failure does not hold checks off";
    ASSERT_TRUE(rig_->finish());
    EXPECT_EQ(fetches_, 1);
    EXPECT_EQ(lastKey_, kKey);
}

TEST_F(Account, ACheckThatFindsTheItemGoneForgetsTheKey) {
    rig_->keys->put(kKey);
    PellamCloudAccount& account = make();
    account.check(false);
    ASSERT_TRUE(rig_->finish());
    ASSERT_TRUE(account.stored());
    rig_->keys->put(std::nullopt);
    // The first check left the key in the cache; unless it is cleared, the next check could take
    // the key from there and miss that the item is gone.
    rig_->cache.clearCached();
    account.check(false);
    ASSERT_TRUE(rig_->finish());
    EXPECT_FALSE(account.hasKey());
    EXPECT_EQ(account.stored(), std::nullopt);
    EXPECT_EQ(account.problem(), std::nullopt);
    EXPECT_TRUE(rig_->marker().empty());
}

TEST_F(Account, SavingWhileACheckRunsDoesNothing) {
    rig_->keys->put(kKey);
    PellamCloudAccount& account = make();
    account.check(true);
    ASSERT_TRUE(account.checking());
    // A well-formed key, so it is the running check that makes the account ignore it and not its
    // text.
    account.saveKey("pk_another_key_987654321");
    EXPECT_EQ(rig_->keys->secret(), std::optional<std::string>(kKey));
    EXPECT_EQ(account.problem(), std::nullopt);
    ASSERT_TRUE(rig_->finish());
    EXPECT_EQ(fetches_, 1);
    EXPECT_EQ(lastKey_, kKey);
}

TEST_F(Account, WithoutAKeyNothingChecks) {
    PellamCloudAccount& account = make();
    account.start();
    account.applicationBecameActive();
    account.hourlyTick();
    // Even the user's own check needs a key.
    account.check(true);
    EXPECT_FALSE(account.checking());
    EXPECT_EQ(rig_->mainThread.waiting(), 0u);
    EXPECT_EQ(fetches_, 0);
}

TEST_F(Account, ACheckDoesNotBlockTheCallerAndACancelledOneChangesNothing) {
    rig_->keys->put(kKey);
    // Holds the fetch until set_value() below. If check() ran the fetch on the caller's thread,
    // the test would wait here for ever.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The shared future stays ready once released, so the second check at the end runs through
    // this lambda without waiting.
    rig_->make([released](const std::string&, std::stop_token) -> PellamMe {
        released.wait();
        throw PellamCancelled();
    });
    PellamCloudAccount& account = *rig_->account;
    account.check(true);
    EXPECT_TRUE(account.checking()) << "returned while GET me still waits";
    release.set_value();
    ASSERT_TRUE(rig_->finish());
    EXPECT_FALSE(account.checking());
    EXPECT_EQ(account.problem(), std::nullopt);
    EXPECT_EQ(account.stored(), std::nullopt);
    account.applicationBecameActive();
    EXPECT_TRUE(account.checking()) << "a cancellation holds nothing off";
    ASSERT_TRUE(rig_->finish());
}

TEST_F(Account, EveryKeySaveAndPresenceChangeEmptiesTheCatalogueCache) {
    PellamCloudAccount& account = make();
    account.saveKey(kKey);
    const std::int64_t afterFirst = rig_->catalogCache.invalidation();
    // At least one, since a save may empty the cache more than once; the comparisons below ask
    // only that the count grows.
    EXPECT_GE(afterFirst, 1);
    ASSERT_TRUE(rig_->finish());
    account.saveKey(kKey);  // the key stays: still the cache is emptied
    EXPECT_GT(rig_->catalogCache.invalidation(), afterFirst);
    ASSERT_TRUE(rig_->finish());
    // Taken after the save has ended, so that the growth below belongs to the removal.
    const std::int64_t beforeRemoval = rig_->catalogCache.invalidation();
    account.removeKey();
    EXPECT_GT(rig_->catalogCache.invalidation(), beforeRemoval);
}

TEST_F(Account, AStoredEntryThatDoesNotDecodeReadsAsNone) {
    // Empty, no JSON, an object whose "me" has the wrong type, and JSON that is no object.
    for (const char* bytes : {"", "not json", "{\"me\": 3}", "[]"}) {
        SCOPED_TRACE(bytes);
        rig_->defaults.setString(std::string(PellamStoredAnswer::kDefaultsKey), bytes);
        EXPECT_EQ(PellamCloudAccount::loadStored(rig_->defaults), std::nullopt);
        EXPECT_EQ(make().stored(), std::nullopt);
        // Neither loadStored nor making an account erases an entry it cannot read.
        EXPECT_EQ(rig_->defaults.stringValue(std::string(PellamStoredAnswer::kDefaultsKey)), bytes) << "left untouched";
    }
    // The round trip: an entry written by encodedData() comes back equal, with its time.
    const PellamStoredAnswer good{someAnswer(), rig_->clock.at(5)};
    rig_->defaults.setString(std::string(PellamStoredAnswer::kDefaultsKey), good.encodedData());
    EXPECT_EQ(make().stored(), good);
}

// Each way the stored answer goes removes its entry from the settings; none leaves an empty one.
TEST_F(Account, AnAnswerThatGoesTakesItsSettingsEntryWithIt) {
    const std::string entry(PellamStoredAnswer::kDefaultsKey);
    const struct {
        const char* name;
        std::function<void(PellamCloudAccount&)> drop;
    } ways[] = {
        {"removed key", [](PellamCloudAccount& account) { account.removeKey(); }},
        {"rejected on a check", [this](PellamCloudAccount& account) {
             failure_ = serverFailure("invalid_key", "Unknown key.");
             account.check(true);
             ASSERT_TRUE(rig_->finish());
         }},
        {"a new key saved", [this](PellamCloudAccount& account) {
             // The new key must bring no answer of its own. A successful fetch would write a new
             // entry and hide whether the old one was dropped.
             failure_ = PellamFailure::network("timed out");
             account.saveKey("pk_another_key_987654321");
             ASSERT_TRUE(rig_->finish());
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // Undoes the way before: one may have left a failure set, another removed the key.
        failure_.reset();
        rig_->keys->put(kKey);
        PellamCloudAccount& account = make();
        account.check(true);
        ASSERT_TRUE(rig_->finish());
        // The entry has to be there first, or its absence below would prove nothing.
        ASSERT_TRUE(rig_->defaults.stringValue(entry).has_value());
        way.drop(account);
        EXPECT_EQ(account.stored(), std::nullopt);
        EXPECT_EQ(rig_->defaults.stringValue(entry), std::nullopt);
    }
}

TEST_F(Account, AMarkerThatCannotBeWrittenLeavesTheAccountGoing) {
    // The marker's folder is a file: the write fails.
    const auto blocker = dir_ / "blocked";
    { std::ofstream(blocker) << "x"; }
    // Set before make(), which copies the path into the account's options.
    rig_->markerPath = (blocker / "mcp-providers.json").string();
    PellamCloudAccount& account = make();
    ::testing::internal::CaptureStderr();
    // Both start() and saveKey() try to write the marker while stderr is captured; the test asks
    // for the message at least once, not for a count.
    account.start();
    account.saveKey(kKey);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Orvik: could not update provider marker.\n"), std::string::npos);
    EXPECT_TRUE(account.hasKey());
    ASSERT_TRUE(rig_->finish());
    EXPECT_TRUE(account.stored());
}

}  // namespace
}  // namespace tavlen
