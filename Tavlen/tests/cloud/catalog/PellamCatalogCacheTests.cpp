// The catalogue cache on a clock of the test's own: freshness, the one shared load, failures
// and a key change while a load runs. The test thread plays the main thread.
#include "Tavlen/cloud/catalog/PellamCatalogCache.h"
#include "CatalogTestSupport.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using namespace catalogtest;

// Drives the cache by hand. `ask` puts a question, `finishLoad` lets the held load end and then
// runs the function it posted back. Until that function runs, a caller waiting on a load has no
// answer.
class PellamCatalogCacheTest : public ::testing::Test {
protected:
    PellamCatalogCacheTest()
        : cache_(PellamCatalogCache::Options{clock_.clock(), loader_.loader(), posted_.poster()}) {}

    // Asks the cache; the answer lands in the returned slot.
    std::shared_ptr<std::optional<PellamCatalogCache::Result>> ask(int atSecond, std::string key = "key-1") {
        // Shared with the callback, because the answer may come long after `ask` has returned. An
        // empty slot means not answered yet.
        auto slot = std::make_shared<std::optional<PellamCatalogCache::Result>>();
        cache_.catalog(PellamAPI{}, key, clock_.at(atSecond),
                       [slot](const PellamCatalogCache::Result& result) { *slot = result; });
        return slot;
    }
    // Ends the next load with `answer` when the load finishes at `second`, and runs its
    // answer on this thread.
    void finishLoad(const PellamCatalog& answer, int second) {
        // The clock must be set before the load is let go, since the cache stamps the catalogue
        // with the time the load ended. The loader's lock, taken by both threads, also makes the
        // new time visible to the loading thread.
        clock_.set(clock_.at(second));
        loader_.end(answer);
        ASSERT_TRUE(posted_.runNext());
    }

    ManualClock clock_;
    HeldLoader loader_;
    PostedQueue posted_;
    // Declared after the clock, loader and queue, so it is built after them and destroyed before
    // them; a load still running uses the loader and the queue.
    PellamCatalogCache cache_;
    const PellamCatalog first_ = catalog(R"({"models":[{"id":"nano2","kind":"image"}]})");
    const PellamCatalog second_ = catalog(R"({"models":[{"id":"veo-fast","kind":"image_to_video"}]})");
};

// The load ends at 10 s, so at 609 s the catalogue is 599 s old and still served. At 610 s it is
// 600 s old and a new load begins.
TEST_F(PellamCatalogCacheTest, ACatalogueIsFreshFor599SecondsAfterItsLoadEnded) {
    auto answer = ask(0);
    EXPECT_TRUE(cache_.loading());
    // Even a finished load would not fill the slot here, because its answer waits in the queue
    // until the test runs it.
    EXPECT_FALSE(*answer);
    finishLoad(first_, 10);
    ASSERT_TRUE(*answer);
    EXPECT_EQ((*answer)->catalog, first_);
    EXPECT_FALSE(cache_.loading());

    // Stored with the time its load ended (10 s), not the time of the call.
    auto fresh = ask(609);
    ASSERT_TRUE(*fresh) << "answered at once from the store";
    EXPECT_EQ((*fresh)->catalog, first_);
    EXPECT_EQ(cache_.freshCatalog(clock_.at(609)), first_);
    EXPECT_EQ(loader_.started(), 1u);

    EXPECT_EQ(cache_.freshCatalog(clock_.at(610)), std::nullopt);
    auto stale = ask(610);
    EXPECT_FALSE(*stale) << "the old catalogue is not served while the new one loads";
    EXPECT_TRUE(loader_.waitStarted(2));
    finishLoad(second_, 611);
    ASSERT_TRUE(*stale);
    EXPECT_EQ((*stale)->catalog, second_);
}

TEST_F(PellamCatalogCacheTest, AClockThatWentBackLoadsAgain) {
    ask(0);
    finishLoad(first_, 100);
    EXPECT_EQ(cache_.freshCatalog(clock_.at(100)), first_);
    // The stored time of 100 s lies ahead of 99 s. A negative age counts as stale, not as very
    // fresh.
    EXPECT_EQ(cache_.freshCatalog(clock_.at(99)), std::nullopt);
    auto earlier = ask(99);
    EXPECT_FALSE(*earlier);
    EXPECT_TRUE(loader_.waitStarted(2));
    finishLoad(second_, 99);
    EXPECT_EQ((*earlier)->catalog, second_);
}

TEST_F(PellamCatalogCacheTest, CallersWhileALoadRunsShareIt) {
    auto one = ask(0);
    auto two = ask(1);
    // A different key still joins the running load. Keeping keys apart is the job of `invalidate`,
    // which must be called when the key changes.
    auto three = ask(2, "key-2");
    ASSERT_TRUE(loader_.waitStarted(1));
    // One ending and one posted function answer all three callers.
    finishLoad(first_, 3);
    EXPECT_EQ(loader_.started(), 1u);
    for (const auto& answer : {one, two, three}) {
        ASSERT_TRUE(*answer);
        EXPECT_EQ((*answer)->catalog, first_);
    }
}

TEST_F(PellamCatalogCacheTest, AFailedLoadReachesEveryWaiterAndStoresNothing) {
    auto one = ask(0);
    auto two = ask(0);
    // Done by hand because `finishLoad` can only end a load with a catalogue.
    clock_.set(clock_.at(1));
    loader_.fail(std::make_exception_ptr(PellamFailure::network("no route to host")));
    ASSERT_TRUE(posted_.runNext());
    for (const auto& answer : {one, two}) {
        ASSERT_TRUE(*answer);
        EXPECT_FALSE((*answer)->catalog);
        // `value` throws the load's error again, while `catalog` is merely empty.
        EXPECT_THROW((*answer)->value(), PellamFailure);
    }
    EXPECT_FALSE(cache_.loading());
    EXPECT_EQ(cache_.freshCatalog(clock_.at(1)), std::nullopt);
    auto again = ask(1);
    EXPECT_TRUE(loader_.waitStarted(2)) << "a failed load is followed by a new request at once";
    finishLoad(first_, 2);
    EXPECT_EQ((*again)->value(), first_);
}

TEST_F(PellamCatalogCacheTest, AKeyChangeDuringALoadKeepsItsResultFromTheStore) {
    auto before = ask(0, "old-key");
    ASSERT_TRUE(loader_.waitStarted(1));
    cache_.invalidate();
    EXPECT_EQ(cache_.invalidation(), 1);
    // The old load is still held, but it no longer counts as the shared one, so the next caller
    // would start its own.
    EXPECT_FALSE(cache_.loading());
    finishLoad(first_, 1);
    ASSERT_TRUE(*before) << "the load's callers still get its catalogue";
    EXPECT_EQ((*before)->catalog, first_);
    EXPECT_EQ(cache_.freshCatalog(clock_.at(1)), std::nullopt);
    auto after = ask(2, "new-key");
    EXPECT_TRUE(loader_.waitStarted(2));
    finishLoad(second_, 3);
    EXPECT_EQ((*after)->catalog, second_);
    EXPECT_EQ(cache_.freshCatalog(clock_.at(3)), second_);
}

TEST_F(PellamCatalogCacheTest, ALoadStartedAfterTheKeyChangeIsNotUndoneByTheOldOne) {
    auto before = ask(0, "old-key");
    // Endings are matched to loads by the order in which the loads started, so the old load must
    // be in place before the new one is asked for.
    ASSERT_TRUE(loader_.waitStarted(1));  // so the test's first ending is the old load's
    cache_.invalidate();
    auto after = ask(1, "new-key");
    ASSERT_TRUE(loader_.waitStarted(2));
    // The old load ends first: its result goes to its own callers only.
    finishLoad(first_, 2);
    EXPECT_EQ((*before)->catalog, first_);
    EXPECT_FALSE(*after);
    EXPECT_TRUE(cache_.loading()) << "the new load is still the shared one";
    // Shows that the old load's end did not clear the new one: this caller joins it, and no third
    // load starts.
    auto joining = ask(2, "new-key");
    EXPECT_EQ(loader_.started(), 2u);
    finishLoad(second_, 3);
    EXPECT_EQ((*after)->catalog, second_);
    EXPECT_EQ((*joining)->catalog, second_);
    EXPECT_EQ(cache_.freshCatalog(clock_.at(3)), second_);
}

TEST_F(PellamCatalogCacheTest, AKeyChangeEmptiesTheStore) {
    ask(0);
    finishLoad(first_, 0);
    EXPECT_EQ(cache_.freshCatalog(clock_.at(5)), first_);
    cache_.invalidate();
    cache_.invalidate();
    // The second call found nothing to empty and still counts.
    EXPECT_EQ(cache_.invalidation(), 2);
    EXPECT_EQ(cache_.freshCatalog(clock_.at(5)), std::nullopt);
}

TEST(PellamCatalogCacheLifetime, ACacheGoingAwayStopsItsLoadAndAnswersNobody) {
    HeldLoader loader;
    PostedQueue posted;
    bool answered = false;
    {
        // The cache dies with this block while the loader and the queue live on. Its stop token
        // wakes the held load, which then throws `PellamCancelled` because no ending was given.
        // Neither a posted function nor an answer may remain.
        ManualClock clock;
        PellamCatalogCache cache(PellamCatalogCache::Options{clock.clock(), loader.loader(), posted.poster()});
        cache.catalog(PellamAPI{}, "key", clock.at(0), [&](const PellamCatalogCache::Result&) { answered = true; });
        ASSERT_TRUE(loader.waitStarted(1));
    }
    EXPECT_EQ(posted.waiting(), 0u);
    EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace tavlen
