/*
 * Checks which reads of the key cache reach the secret store, when the user is asked, and what
 * stays cached. The fixture's tests queue answers in a scripted store, read through the cache or
 * through readPellamKey, then compare the results and the store's read counts. Test and cache
 * share one store object, so answers queued after the cache is built still reach it. Quiet and
 * interactive reads have separate queues and counters, which shows how far a read went.
 */
#include "Tavlen/cloud/key/KeychainSecretCache.h"
#include "Tavlen/cloud/key/PellamKey.h"

#include "KeyTestRun.h"
#include "platform/secret/SecretStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <thread>

using namespace tavlen;
using platform::secret::SecretRead;
using ReadResult = KeychainSecret::ReadResult;

namespace {

const std::string kKey = "pk_cachedKey0123456789abcdef";

// A secret store that answers from a script and counts what it is asked.
class ScriptedStore : public platform::secret::SecretStore {
public:
    std::deque<SecretRead> quietAnswers;        // reads without interaction, in order
    std::deque<SecretRead> interactiveAnswers;  // reads that may ask the user
    // Atomic because one test polls the interactive count from a second thread while a read is
    // still in progress.
    std::atomic<int> quietReads = 0;
    std::atomic<int> interactiveReads = 0;
    // When set, an interactive read waits for it before it answers (a user taking time).
    std::shared_future<void> userAnswers;

    bool exists(const platform::secret::SecretItem&) override { return false; }
    SecretRead read(const platform::secret::SecretItem&, bool allowInteraction) override {
        auto& answers = allowInteraction ? interactiveAnswers : quietAnswers;
        // Counted before the wait below, so another thread can tell that the user is being asked
        // while this read is still blocked.
        ++(allowInteraction ? interactiveReads : quietReads);
        if (allowInteraction && userAnswers.valid()) userAnswers.wait();
        // An exhausted script answers missing, so a read the test did not plan for changes the
        // result as well as the count.
        if (answers.empty()) return SecretRead::missing();
        SecretRead answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::int32_t store(const platform::secret::SecretItem&, std::string_view) override { return 0; }
    std::int32_t remove(const platform::secret::SecretItem&) override { return 0; }
    platform::secret::SecretStorage storage() override { return platform::secret::SecretStorage::keyring; }
};

class KeyCache : public ::testing::Test {
protected:
    // Declared before the cache, whose initializer uses it; members are built in declaration
    // order.
    std::shared_ptr<ScriptedStore> store = std::make_shared<ScriptedStore>();
    KeychainSecretCache cache{KeychainSecret{"com.tavlen.Tavlen.pellam", "api-key", "Orvik Pellam API key",
                                             "pellam-key", store}};
};

// Only one answer is queued, so a second read that reached the store would come back missing
// instead of found.
TEST_F(KeyCache, ReadsAfterTheFirstComeFromTheCache) {
    store->quietAnswers = {SecretRead::found(kKey)};
    EXPECT_EQ(cache.read(), ReadResult::found(kKey));
    // The item is gone from the store now (deleted outside the application): the cache still
    // answers, without asking the store.
    EXPECT_EQ(cache.read(), ReadResult::found(kKey));
    EXPECT_EQ(cache.readWithoutPrompt(), ReadResult::found(kKey));
    EXPECT_EQ(store->quietReads.load(), 1);
    EXPECT_EQ(store->interactiveReads.load(), 0);
}

// Each read takes the next answer: failed, missing, then found. Had either of the first two been
// cached, the quiet count would stay below 3.
TEST_F(KeyCache, AFailedOrMissingReadIsNotCachedAndAsksAgain) {
    store->quietAnswers = {SecretRead::failed(1), SecretRead::missing(), SecretRead::found(kKey)};
    EXPECT_EQ(cache.read(), ReadResult::failed(1));
    EXPECT_FALSE(cache.cached());
    EXPECT_EQ(cache.read(), ReadResult::missing());
    EXPECT_EQ(cache.read(), ReadResult::found(kKey));
    EXPECT_EQ(store->quietReads.load(), 3);
}

// The cached key answers first, so the queued failure is never taken and the quiet count stays 0.
TEST_F(KeyCache, AFailedReadKeepsWhatIsCached) {
    cache.setCached(kKey);
    store->quietAnswers = {SecretRead::failed(1)};
    EXPECT_EQ(cache.read(), ReadResult::found(kKey));
    EXPECT_EQ(store->quietReads.load(), 0);
    // Comparing inside EXPECT_TRUE keeps the key's text out of a failure message, which EXPECT_EQ
    // would print.
    EXPECT_TRUE(cache.cached() == kKey);
}

// The first read goes quiet, callback, interactive, and caches the key it gets. The second is
// answered from the cache, so the prompt count and both read counts stay at 1.
TEST_F(KeyCache, PermissionIsAskedOnceAndItsKeyCached) {
    store->quietAnswers = {SecretRead::needsPermission()};
    store->interactiveAnswers = {SecretRead::found(kKey)};
    int prompts = 0;
    EXPECT_EQ(cache.read([&] { ++prompts; }), ReadResult::found(kKey));
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(cache.read([&] { ++prompts; }), ReadResult::found(kKey));
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(store->quietReads.load(), 1);
    EXPECT_EQ(store->interactiveReads.load(), 1);
}

TEST_F(KeyCache, PermissionRefusedComesBackUnchangedAndNothingIsCached) {
    // Each read takes one answer from each queue: the first gets needsPermission twice, the second
    // needsPermission and then the key.
    store->quietAnswers = {SecretRead::needsPermission(), SecretRead::needsPermission()};
    store->interactiveAnswers = {SecretRead::needsPermission(), SecretRead::found(kKey)};
    EXPECT_EQ(cache.read(), ReadResult::needsPermission());
    EXPECT_FALSE(cache.cached());
    // The next read goes through the same two steps again.
    EXPECT_EQ(cache.read(), ReadResult::found(kKey));
    EXPECT_EQ(store->quietReads.load(), 2);
    EXPECT_EQ(store->interactiveReads.load(), 2);
}

// The interactive queue holds a key, yet the fresh read stops at the quiet needsPermission and
// returns it as the reason, with neither the callback nor the interactive read used.
TEST_F(KeyCache, AFreshKeyReadNeverAsksTheUser) {
    store->quietAnswers = {SecretRead::needsPermission()};
    store->interactiveAnswers = {SecretRead::found(kKey)};
    int prompts = 0;
    const auto read = readPellamKey(cache, true, [&] { ++prompts; });
    ASSERT_TRUE(std::holds_alternative<PellamKeyUnavailable>(read));
    EXPECT_EQ(std::get<PellamKeyUnavailable>(read).kind, PellamKeyUnavailable::Kind::needsPermission);
    EXPECT_EQ(prompts, 0);
    EXPECT_EQ(store->interactiveReads.load(), 0);
}

TEST_F(KeyCache, TheKeyReadGivesTheKeyOrItsReason) {
    using Kind = PellamKeyUnavailable::Kind;
    store->quietAnswers = {SecretRead::failed(3), SecretRead::missing(), SecretRead::found(kKey)};
    // The reason carries the store's status, here 3; a missing key carries 0. The extra
    // parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(std::get<PellamKeyUnavailable>(readPellamKey(cache, true)), (PellamKeyUnavailable{Kind::failed, 3}));
    EXPECT_EQ(std::get<PellamKeyUnavailable>(readPellamKey(cache, true)), (PellamKeyUnavailable{Kind::missing, 0}));
    const auto read = readPellamKey(cache, true);
    ASSERT_TRUE(std::holds_alternative<std::string>(read));
    EXPECT_TRUE(std::get<std::string>(read) == kKey) << keytest::masked(std::get<std::string>(read));
    // Not fresh: the same cached key, and no prompt.
    EXPECT_TRUE(std::get<std::string>(readPellamKey(cache, false)) == kKey);
    EXPECT_EQ(store->quietReads.load(), 3);
}

// The first read is served by the key set by hand. After the clear, the next read must go to the
// store and takes the missing answer, which makes the single quiet read.
TEST_F(KeyCache, TheAccountSetsAndClearsTheKey) {
    store->quietAnswers = {SecretRead::missing()};
    cache.setCached(kKey);
    EXPECT_EQ(cache.read(), ReadResult::found(kKey));
    cache.clearCached();
    EXPECT_FALSE(cache.cached());
    EXPECT_EQ(cache.read(), ReadResult::missing());
    EXPECT_EQ(store->quietReads.load(), 1);
}

// One thread blocks in the interactive read until the promise is set; the other waits for that
// read to begin, then writes to and reads from the cache. The blocked read finishes last, so its
// key replaces the one stored meanwhile.
TEST_F(KeyCache, OthersGoOnWhileTheUserIsAsked) {
    std::promise<void> user;
    store->userAnswers = user.get_future().share();
    store->quietAnswers = {SecretRead::needsPermission()};
    store->interactiveAnswers = {SecretRead::found(kKey)};
    auto asking = std::async(std::launch::async, [&] { return cache.read(); });
    // While the prompt is up, another caller reaches the cache and the account can store a key.
    auto other = std::async(std::launch::async, [&] {
        while (store->interactiveReads == 0) std::this_thread::yield();
        cache.setCached("pk_storedMeanwhile0123456789");
        return cache.readWithoutPrompt();
    });
    // Measured before the user answers: if the cache were held during the prompt, answering first
    // would release it and hide the problem. The time limit turns such a hang into a failure.
    const bool otherDone = other.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // Must come before the ASSERT. A failed ASSERT returns at once, and the futures from
    // std::async wait for their threads when destroyed, which would never end with the prompt
    // unanswered.
    user.set_value();
    ASSERT_TRUE(otherDone) << "the cache stayed held while the user was asked";
    EXPECT_EQ(other.get(), ReadResult::found("pk_storedMeanwhile0123456789"));
    EXPECT_EQ(asking.get(), ReadResult::found(kKey));
    EXPECT_TRUE(cache.cached() == kKey);
}

TEST(KeyCacheShared, IsOneCacheOfTheApiKey) {
    // Comparing addresses shows that both calls give the same object, not two equal ones.
    EXPECT_EQ(&KeychainSecretCache::shared(), &KeychainSecretCache::shared());
    EXPECT_EQ(KeychainSecretCache::shared().secret().service, pellamKeySecret().service);
}

}  // namespace
