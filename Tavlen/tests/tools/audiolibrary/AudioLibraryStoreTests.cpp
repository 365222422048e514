// The library stores: loads through a fake fetch, the cached copy as a stale fallback, the newest
// load winning, and waiting for several stores on a fake clock.
#include "Tavlen/tools/audiolibrary/AudioLibraryStore.h"

#include "Tavlen/tools/audiolibrary/AudioLibraryManifest.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryWaitClock.h"
#include "model/timeline/SettingsStore.h"
#include "platform/system/AtomicFile.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <map>
#include <random>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using Case = AudioLibraryStore::State::Case;
using Kind = AudioLibraryItem::Kind;

// Every request is kept until the test answers it, in any order.
struct FakeFetch {
    // A call as the store made it: the address and timeout are kept for checking, and done is the
    // store's own callback.
    struct Request {
        std::string url;
        std::chrono::seconds timeout{};
        std::function<void(ManifestFetchResult)> done;
    };
    std::vector<Request> requests;

    // The returned function captures this, so the fake has to stay in place for as long as a store
    // may fetch through it. Several stores can share one fake, and their requests then line up in
    // the order they were made.
    ManifestFetch seam() {
        return [this](const std::string& url, std::chrono::seconds timeout, std::function<void(ManifestFetchResult)> done) {
            requests.push_back({url, timeout, std::move(done)});
        };
    }
    // Answered requests stay in the list, so an index keeps its meaning over a whole test: the
    // third load of a single store is index 2 even after 0 and 1 were answered. An index with no
    // request throws from at() instead of reading past the end.
    void answer(std::size_t index, ManifestFetchResult result) { requests.at(index).done(std::move(result)); }
    // A download that reached the server: bytes and a status, no error text. Whether the status or
    // the bytes are acceptable is left to the store.
    void body(std::size_t index, std::string bytes, int status = 200) { answer(index, {std::move(bytes), std::nullopt, status}); }
    // A download that never reached the server: error text, no body, and status 0.
    void error(std::size_t index, std::string text) { answer(index, {std::nullopt, std::move(text), 0}); }
};

// Time moves only when the test says so.
class FakeClock final : public AudioLibraryWaitClock {
public:
    std::chrono::steady_clock::time_point now() const override { return now_; }
    // The delay counts from the fake's current time. Inside a timer that advance() is firing, that
    // is the timer's due time, so a chain of polls keeps its exact spacing.
    void after(std::chrono::milliseconds delay, std::function<void()> fire) override {
        timers_.push_back({now_ + delay, std::move(fire)});
    }
    // Fires the due timers in time order, setting now_ to each due time first. A timer added by a
    // callback is picked up in the same call if it falls within the span, so one long advance can
    // run a whole chain of polls.
    void advance(std::chrono::milliseconds by) {
        const auto until = now_ + by;
        for (;;) {
            // The search is repeated in each round because callbacks may add timers. Of several
            // timers due at the same time, min_element returns the first, so they fire in the
            // order they were added.
            auto next = std::min_element(timers_.begin(), timers_.end(),
                                         [](const Timer& a, const Timer& b) { return a.due < b.due; });
            if (next == timers_.end() || next->due > until) break;
            now_ = next->due;
            // The callback is moved out and its entry erased before it runs: it may call after(),
            // which can reallocate timers_ and leave next dangling.
            auto fire = std::move(next->fire);
            timers_.erase(next);
            fire();
        }
        // Time ends at the full span even when the last timer was earlier or there was none, so
        // successive advances add up exactly.
        now_ = until;
    }
    // Lets a test check that a finished wait leaves no poll behind.
    std::size_t pending() const { return timers_.size(); }

private:
    struct Timer {
        std::chrono::steady_clock::time_point due;
        std::function<void()> fire;
    };
    // Starts an hour in, so now() differs from a default-constructed time_point, which is zero.
    std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
    std::vector<Timer> timers_;
};

// Builds a small manifest with one item per id, in the given order; no ids give an empty items
// array. The ids go in unescaped, so they must not contain quotes or backslashes. A version of 2
// makes a list that these tests expect to be refused as too new.
std::string manifestOf(std::initializer_list<const char*> ids, int version = 1) {
    std::string out = R"({"manifest_version":)" + std::to_string(version) + R"(,"items":[)";
    bool first = true;
    for (const char* id : ids) {
        if (!first) out += ",";
        first = false;
        out += R"({"id":")" + std::string(id) + R"(","url":"https://cdn.example.com/)" + id +
               R"(.m4a","duration":3,"license":{"code":"CC0"}})";
    }
    return out + "]}";
}

// Keeps the order of the items, so comparing the result checks the order of the list as well as
// its content.
std::vector<std::string> idsOf(const std::vector<AudioLibraryItem>& items) {
    std::vector<std::string> ids;
    for (const AudioLibraryItem& item : items) ids.push_back(item.id);
    return ids;
}

// Binary mode keeps line ends as they are, which the byte-for-byte comparisons need. A missing
// file reads as an empty string, so tests of absence ask fs::exists instead.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each test its own cache folder and a fetch that the test answers by hand. Stores made
// inside a test body are gone before the fixture's fetch, which their seam points to.
class AudioLibraryStoreTest : public ::testing::Test {
protected:
    // The random number in the name keeps tests that run at the same time out of each other's
    // cached files.
    void SetUp() override {
        std::random_device seed;
        folder = fs::temp_directory_path() / ("alib-store-" + std::to_string(seed()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::unique_ptr<AudioLibraryStore> makeStore(Kind kind = Kind::music) {
        return std::make_unique<AudioLibraryStore>(AudioLibrarySource::forKind(kind, "https://dl.example.com"), folder,
                                                   fetch.seam());
    }
    // Plants a cached copy without going through a store. The name has to match the one the store
    // reads, such as manifest-music.json, or the fallback would not find it.
    void cache(Kind kind, const std::string& bytes) {
        platform::AtomicFile::write(folder / ("manifest-" + std::string(AudioLibraryItem::rawValue(kind)) + ".json"), bytes);
    }

    fs::path folder;
    FakeFetch fetch;
};

TEST_F(AudioLibraryStoreTest, ADownloadedManifestIsShownAndCachedByteForByte) {
    auto store = makeStore(Kind::sfx);
    EXPECT_EQ(store->state().which, Case::idle);
    std::vector<std::string> changes;
    // Both signals are connected before load(), so the change to loading is recorded too.
    QObject::connect(store.get(), &AudioLibraryStore::stateChanged, [&] { changes.push_back("state"); });
    QObject::connect(store.get(), &AudioLibraryStore::isStaleChanged, [&] { changes.push_back("stale"); });
    store->load();
    EXPECT_EQ(store->state().which, Case::loading);
    ASSERT_EQ(fetch.requests.size(), 1u);
    EXPECT_EQ(fetch.requests[0].url, "https://dl.example.com/Audio/SoundEffects/manifest.json");
    EXPECT_EQ(fetch.requests[0].timeout, std::chrono::seconds(60));
    // The trailing line break and spaces mean nothing in JSON, but they would be lost if the store
    // wrote the parsed list back instead of the bytes it received.
    const std::string body = manifestOf({"boom", "whoosh"}) + "\n  ";
    fetch.body(0, body);
    EXPECT_EQ(store->state().which, Case::loaded);
    EXPECT_EQ(idsOf(store->state().items), (std::vector<std::string>{"boom", "whoosh"}));
    EXPECT_FALSE(store->isStale());
    EXPECT_FALSE(store->isLoadRunning());
    EXPECT_EQ(store->cachedManifestURL(), folder / "manifest-sfx.json");
    EXPECT_EQ(readFile(folder / "manifest-sfx.json"), body);
    // Two state changes, idle to loading and loading to loaded. The stale mark was false before
    // and after, so it sends no signal.
    EXPECT_EQ(changes, (std::vector<std::string>{"state", "state"}));
}

TEST_F(AudioLibraryStoreTest, FailedLoadsFallBackToTheCachedCopyUnlessTheListIsTooNew) {
    const std::string cached = manifestOf({"old1", "old2"});
    // One failed answer, with or without a cached copy, and what the store should show for it.
    struct Scenario {
        const char* name;
        ManifestFetchResult answer;
        bool withCache;
        Case expected;
        std::string message;  // failed
    };
    // With a cached copy, a network error, a bad status and a damaged list all end in loaded. The
    // version 2 row is the exception: it fails although a readable copy exists, so the user is
    // told to update instead of seeing an old list.
    const Scenario scenarios[] = {
        {"offline, cache", {std::nullopt, "The Internet connection appears to be offline.", 0}, true, Case::loaded, ""},
        {"offline, no cache", {std::nullopt, "The Internet connection appears to be offline.", 0}, false, Case::failed,
         "The Internet connection appears to be offline."},
        {"404, no cache", {std::string("Not Found"), std::nullopt, 404}, false, Case::failed,
         "Could not download this track (server said 404)."},
        {"404, cache", {std::string("Not Found"), std::nullopt, 404}, true, Case::loaded, ""},
        {"503 without a body, cache", {std::nullopt, std::nullopt, 503}, true, Case::loaded, ""},
        {"not JSON, cache", {std::string("<html>oops</html>"), std::nullopt, 200}, true, Case::loaded, ""},
        {"not JSON, no cache", {std::string("<html>oops</html>"), std::nullopt, 200}, false, Case::failed,
         "The audio library list is damaged."},
        {"no items, cache", {std::string(R"({"manifest_version":1})"), std::nullopt, 200}, true, Case::loaded, ""},
        {"version 2, cache", {manifestOf({"new"}, 2), std::nullopt, 200}, true, Case::failed,
         "This audio library needs a newer version of the app (list format v2, this app reads up to v1)."},
        {"over the size cap, no cache", {std::string(AudioLibraryManifest::maxBytes + 1, ' '), std::nullopt, 200}, false,
         Case::failed, "The audio library list is damaged."},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        // The rows share one folder, so a copy left by an earlier row would turn a row without a
        // cache into a fallback.
        fs::remove(folder / "manifest-music.json");
        if (s.withCache) cache(Kind::music, cached);
        // Clearing the requests makes this row's load index 0 again, and the new store below
        // starts idle and not stale.
        fetch.requests.clear();
        auto store = makeStore();
        store->load();
        fetch.answer(0, s.answer);
        EXPECT_EQ(store->state().which, s.expected);
        if (s.expected == Case::loaded) {
            // The ids are those of the cached copy, which proves that the list did not come from
            // the refused answer.
            EXPECT_EQ(idsOf(store->state().items), (std::vector<std::string>{"old1", "old2"}));
            EXPECT_TRUE(store->isStale());
        } else {
            EXPECT_EQ(store->state().message, s.message);
            EXPECT_FALSE(store->isStale());
        }
        // A failed load never writes the cached copy.
        if (s.withCache) {
            EXPECT_EQ(readFile(folder / "manifest-music.json"), cached);
        } else {
            EXPECT_FALSE(fs::exists(folder / "manifest-music.json"));
        }
    }
}

// One store goes through four loads, answered as requests 0 to 3: failed with a copy, good, failed
// with the newer copy, and failed with no copy.
TEST_F(AudioLibraryStoreTest, AStaleListTurnsFreshWithTheNextGoodLoad) {
    cache(Kind::music, manifestOf({"old"}));
    auto store = makeStore();
    store->load();
    fetch.error(0, "offline");
    ASSERT_TRUE(store->isStale());
    store->load();
    EXPECT_EQ(store->state().which, Case::loading);
    EXPECT_TRUE(store->isStale());  // a new load leaves the mark alone
    const std::string fresh = manifestOf({"new"});
    fetch.body(1, fresh);
    EXPECT_FALSE(store->isStale());
    EXPECT_EQ(idsOf(store->state().items), std::vector<std::string>{"new"});
    // The good load replaced the planted copy, so the next fallback shows the new list and not the
    // old one.
    EXPECT_EQ(readFile(store->cachedManifestURL()), fresh);
    // Offline again: the copy the good load wrote is what comes back.
    store->load();
    fetch.error(2, "offline");
    EXPECT_TRUE(store->isStale());
    EXPECT_EQ(idsOf(store->state().items), std::vector<std::string>{"new"});
    // A failure with no usable copy keeps the mark as it was.
    fs::remove(store->cachedManifestURL());
    // With the file removed there is nothing to fall back to. The state turns to failed, while the
    // mark is still true from the load before.
    store->load();
    fetch.error(3, "offline");
    EXPECT_EQ(store->state().which, Case::failed);
    EXPECT_TRUE(store->isStale());
}

// When the fallback fails as well, the message must be about the network, which is what the user
// can act on, and not about the copy.
TEST_F(AudioLibraryStoreTest, AnUnusableCachedCopyReportsTheNetworkError) {
    struct Copy {
        const char* name;
        std::function<void(const fs::path&)> make;
    };
    // Three ways for a copy to be useless: it does not parse, its version is too high, or the path
    // is a folder and cannot be read as a file.
    const Copy copies[] = {
        {"damaged", [](const fs::path& p) { platform::AtomicFile::write(p, "{not json"); }},
        {"too new", [](const fs::path& p) { platform::AtomicFile::write(p, manifestOf({"x"}, 2)); }},
        {"a folder", [](const fs::path& p) { fs::create_directories(p); }},
    };
    for (const Copy& c : copies) {
        SCOPED_TRACE(c.name);
        // Each row needs a free path: create_directories could not make a folder where the row
        // before left a file.
        fs::remove_all(folder / "manifest-music.json");
        c.make(folder / "manifest-music.json");
        fetch.requests.clear();
        auto store = makeStore();
        store->load();
        fetch.error(0, "Could not resolve host: dl.example.com");
        // Compares the whole state, so the case and the message must both match.
        EXPECT_EQ(store->state(), AudioLibraryStore::State::failed("Could not resolve host: dl.example.com"));
    }
}

// Requests are numbered across the whole test: 0 and 1 are the first pair of loads, 2 and 3 the
// second pair, and 4 is the cancelled one.
TEST_F(AudioLibraryStoreTest, OnlyTheNewestLoadChangesStateAndCache) {
    cache(Kind::music, manifestOf({"cached"}));
    auto store = makeStore();
    store->load();
    store->load();
    ASSERT_EQ(fetch.requests.size(), 2u);
    // The second answers first; the first, answered later, writes neither state nor copy.
    const std::string second = manifestOf({"second"});
    fetch.body(1, second);
    // This answer is a valid list, so it is dropped for its age alone. Accepting it would put the
    // older list over the newer one, both on screen and on disk.
    fetch.body(0, manifestOf({"first"}));
    EXPECT_EQ(idsOf(store->state().items), std::vector<std::string>{"second"});
    EXPECT_EQ(readFile(store->cachedManifestURL()), second);

    // A replaced load that fails does not fall back either.
    store->load();
    store->load();
    fetch.body(3, manifestOf({"fourth"}));
    // Falling back here would replace the fresh fourth list with a cached one and mark it stale.
    fetch.error(2, "offline");
    EXPECT_EQ(idsOf(store->state().items), std::vector<std::string>{"fourth"});
    EXPECT_FALSE(store->isStale());

    // A cancelled load changes nothing when its answer comes.
    store->load();
    store->cancelLoad();
    fetch.body(4, manifestOf({"late"}));
    // Cancelling drops the answer but does not restore the earlier state, so the store stays at
    // loading until another load is started.
    EXPECT_EQ(store->state().which, Case::loading);
    EXPECT_EQ(readFile(store->cachedManifestURL()), manifestOf({"fourth"}));
}

// The fake still holds the callback after the store is destroyed. The callback has to notice this
// and do nothing: no access to the dead store, and no cached file written for it.
TEST_F(AudioLibraryStoreTest, AnAnswerAfterTheStoreIsGoneIsDropped) {
    auto store = makeStore();
    store->load();
    store.reset();
    fetch.body(0, manifestOf({"a"}));
    EXPECT_FALSE(fs::exists(folder / "manifest-music.json"));
}

TEST_F(AudioLibraryStoreTest, ACacheThatCannotBeWrittenDoesNotStopTheList) {
    // A plain file stands where a parent folder is needed, so the cache folder below it cannot be
    // created.
    const fs::path blocked = folder / "not-a-folder";
    platform::AtomicFile::write(blocked, "x");
    AudioLibraryStore store(AudioLibrarySource::music("https://dl.example.com"), blocked / "AudioLibrary", fetch.seam());
    // Called directly, the write reports its failure by throwing. The load further down meets the
    // same failure and still ends in loaded.
    EXPECT_THROW(store.writeCachedManifest("{}"), platform::FileError);
    store.load();
    fetch.body(0, manifestOf({"a"}));
    EXPECT_EQ(store.state().which, Case::loaded);
    EXPECT_EQ(idsOf(store.state().items), std::vector<std::string>{"a"});
}

// Neither a nor b exists beforehand, so the write has to create more than one level.
TEST_F(AudioLibraryStoreTest, WritingTheCachedCopyMakesTheFolder) {
    AudioLibraryStore store(AudioLibrarySource::music("https://dl.example.com"), folder / "a" / "b", fetch.seam());
    store.writeCachedManifest("bytes");
    EXPECT_EQ(readFile(folder / "a" / "b" / "manifest-music.json"), "bytes");
}

// A missing address and a missing fetch function both end in failed. The planted copy is not used
// for the first: this is a setup problem, which an old list would hide.
TEST_F(AudioLibraryStoreTest, ALibraryWithoutAnAddressFailsWithoutAsking) {
    cache(Kind::music, manifestOf({"cached"}));
    AudioLibraryStore store(AudioLibrarySource::music(std::nullopt), folder, fetch.seam());
    store.load();
    EXPECT_TRUE(fetch.requests.empty());
    EXPECT_EQ(store.state(), AudioLibraryStore::State::failed(AudioLibraryStore::notSetUpMessage()));
    AudioLibraryStore noClient(AudioLibrarySource::music("https://dl.example.com"), folder, nullptr);
    noClient.load();
    EXPECT_EQ(noClient.state().which, Case::failed);
}

// Adds a music and an effects store, a fake clock, and a wait() that records what the callback
// delivers.
class AudioLibraryWaitTest : public AudioLibraryStoreTest {
protected:
    void SetUp() override {
        // The base has to run first, because makeStore() needs the folder it creates.
        AudioLibraryStoreTest::SetUp();
        music = makeStore(Kind::music);
        effects = makeStore(Kind::sfx);
    }
    // Starts the wait and returns; the result arrives through the callback, either during this
    // call or on a later clock->advance(). The list order, music before effects, is also the order
    // of the items in the result.
    void wait(std::chrono::milliseconds limit = std::chrono::seconds(15)) {
        AudioLibraryStore::loadedItems({music.get(), effects.get()}, limit, clock, [this](AudioLibraryStore::LoadedItems r) {
            result = std::move(r);
            ++calls;
        });
    }
    std::unique_ptr<AudioLibraryStore> music, effects;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::optional<AudioLibraryStore::LoadedItems> result;
    // Counted instead of kept as a flag, so that a second callback for the same wait would show.
    int calls = 0;
};

TEST_F(AudioLibraryWaitTest, AStoreStillLoadingAfterTheLimitIsNamed) {
    wait();
    ASSERT_EQ(fetch.requests.size(), 2u);  // both idle stores were started
    fetch.body(0, manifestOf({"m1", "m2"}));
    // One millisecond short of the 15 s limit: the music list is ready, but the wait still holds
    // out for the effects.
    clock->advance(std::chrono::milliseconds(14'999));
    EXPECT_EQ(calls, 0);
    // Brings the clock to 15,150 ms, past the limit. The wait then ends with what it has: the
    // music items, plus a problem line for the effects store.
    clock->advance(std::chrono::milliseconds(151));
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(idsOf(result->items), (std::vector<std::string>{"m1", "m2"}));
    EXPECT_EQ(result->problems,
              std::vector<std::string>{"Orvik's sound-effect library is still loading. Try again in a moment."});
    EXPECT_FALSE(result->isStale);
    EXPECT_EQ(clock->pending(), 0u);
}

TEST_F(AudioLibraryWaitTest, TheWaitEndsAtTheFirstPollAfterTheLastAnswer) {
    wait();
    clock->advance(std::chrono::milliseconds(400));
    // The copy is written after the load has started and is still found, so the store looks for it
    // late, not when load() is called.
    cache(Kind::sfx, manifestOf({"e-old"}));
    fetch.error(1, "offline");
    fetch.body(0, manifestOf({"m"}));
    // Both stores are settled by now, but the answers do not end the wait themselves; a timer has
    // to run first.
    EXPECT_EQ(calls, 0);
    clock->advance(std::chrono::milliseconds(50));  // the poll at 450 ms
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(idsOf(result->items), (std::vector<std::string>{"m", "e-old"}));
    EXPECT_TRUE(result->problems.empty());
    // One stale list is enough to mark the combined result, although the music list is fresh.
    EXPECT_TRUE(result->isStale);
}

// The effects are loaded first on purpose: the result still begins with music, so its order
// follows the list passed in and not the order of loading.
TEST_F(AudioLibraryWaitTest, LoadedStoresAnswerAtOnceMusicFirst) {
    effects->load();
    fetch.body(0, manifestOf({"e"}));
    music->load();
    fetch.body(1, manifestOf({"m"}));
    wait();
    // No advance() came before this, so the callback ran inside wait() itself.
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(idsOf(result->items), (std::vector<std::string>{"m", "e"}));
    EXPECT_EQ(fetch.requests.size(), 2u);  // loaded stores are not reloaded
    EXPECT_EQ(clock->pending(), 0u);
}

// Request 0 is the failed music load, 1 the effects, and 2 the music load that wait() starts
// again. The effects store is already loaded and gets no new request.
TEST_F(AudioLibraryWaitTest, AFailedStoreIsRestartedAndItsFailureReported) {
    music->load();
    fetch.error(0, "offline");
    ASSERT_EQ(music->state().which, Case::failed);
    effects->load();
    fetch.body(1, manifestOf({"e"}));
    wait();
    ASSERT_EQ(fetch.requests.size(), 3u);
    EXPECT_EQ(music->state().which, Case::loading);
    fetch.error(2, "still offline");
    clock->advance(std::chrono::milliseconds(150));
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(idsOf(result->items), std::vector<std::string>{"e"});
    // The text comes from the second failure; the earlier "offline" is no longer reported. The
    // effects still arrive beside it.
    EXPECT_EQ(result->problems, std::vector<std::string>{"Orvik's music library could not be loaded: still offline"});
}

TEST(AudioLibraryHostTest, TheBaseAddressComesFromTheBuildOrTheSettings) {
    // Without an override the build's own address counts (none unless the build names one).
    const std::optional<std::string> built = AudioLibraryHost::normalized(AudioLibraryHost::buildSetting());
    // Also fails for a build whose address is set but malformed, since normalized() would then
    // return nothing for a text that is not empty.
    EXPECT_EQ(built.has_value(), !AudioLibraryHost::buildSetting().empty());
    EXPECT_EQ(AudioLibraryHost::baseAddress(nullptr), built);
    InMemorySettingsStore settings;
    EXPECT_EQ(AudioLibraryHost::baseAddress(&settings), built);
    struct Case {
        std::string text;
        std::optional<std::string> base;
    };
    // Accepted addresses are https with a host, and lose their trailing slashes so that a path can
    // be appended. Another scheme, no scheme, a query, a fragment, an empty host or too great a
    // length gives no address. The last row is longer than kMaxBytes because the host comes on top
    // of the filler.
    const Case cases[] = {
        {"https://dl.example.com", "https://dl.example.com"},
        {"https://dl.example.com/", "https://dl.example.com"},
        {"https://dl.example.com:8443/mirror//", "https://dl.example.com:8443/mirror"},
        {"http://dl.example.com", std::nullopt},
        {"ftp://dl.example.com", std::nullopt},
        {"dl.example.com", std::nullopt},
        {"https://dl.example.com/?a=1", std::nullopt},
        {"https://dl.example.com/#x", std::nullopt},
        {"https://", std::nullopt},
        {"https://dl.example.com/" + std::string(AudioLibraryHost::kMaxBytes, 'a'), std::nullopt},
    };
    for (const Case& c : cases) {
        // Cuts the trace text, since the last row is longer than kMaxBytes.
        SCOPED_TRACE(c.text.substr(0, 60));
        settings.setString(AudioLibraryHost::overrideKey, c.text);
        // A malformed override yields no address, even where the build has one; it does not
        // quietly fall back to the build's.
        EXPECT_EQ(AudioLibraryHost::baseAddress(&settings), c.base);
    }
    settings.setString(AudioLibraryHost::overrideKey, "");
    EXPECT_EQ(AudioLibraryHost::baseAddress(&settings), built);  // an empty override is none
    // Saved settings are looked up by this text, so changing it would orphan an override that is
    // already stored.
    EXPECT_EQ(std::string(AudioLibraryHost::overrideKey), "audioLibraryBaseURL");
    EXPECT_EQ(AudioLibrarySource::music("https://h").manifestURL, "https://h/Audio/Music/manifest.json");
    EXPECT_EQ(AudioLibrarySource::soundEffects("https://h").manifestURL, "https://h/Audio/SoundEffects/manifest.json");
    EXPECT_FALSE(AudioLibrarySource::music(std::nullopt).isSetUp());
}

// The shared stores belong to the whole process and take their setup once. This test therefore
// needs to be the first in its process to touch them, or configureShared returns false.
TEST(AudioLibrarySharedStores, AllLoadedItemsStartsTheIdleStoresWithoutWaiting) {
    FakeFetch fetch;
    const fs::path folder = fs::temp_directory_path() / ("alib-shared-" + std::to_string(std::random_device{}()));
    ASSERT_TRUE(AudioLibraryStore::configureShared({fetch.seam(), "https://dl.example.com", folder}));
    // The call starts both loads and returns what is loaded at that moment, which is nothing yet.
    EXPECT_TRUE(AudioLibraryStore::allLoadedItems().empty());
    ASSERT_EQ(fetch.requests.size(), 2u);
    EXPECT_EQ(fetch.requests[0].url, "https://dl.example.com/Audio/Music/manifest.json");
    EXPECT_EQ(fetch.requests[1].url, "https://dl.example.com/Audio/SoundEffects/manifest.json");
    EXPECT_FALSE(AudioLibraryStore::configureShared({}));  // the stores exist: too late
    EXPECT_EQ(AudioLibraryStore::all(), (std::vector<AudioLibraryStore*>{&AudioLibraryStore::music(), &AudioLibraryStore::effects()}));
    fetch.body(1, manifestOf({"e"}));
    // A store that is still loading adds nothing and does not hold back the items of the other
    // one.
    EXPECT_EQ(idsOf(AudioLibraryStore::allLoadedItems()), std::vector<std::string>{"e"});
    EXPECT_EQ(fetch.requests.size(), 2u);  // a loading store is not started again
    fetch.body(0, manifestOf({"m"}));
    // Music comes first although its answer came last.
    EXPECT_EQ(idsOf(AudioLibraryStore::allLoadedItems()), (std::vector<std::string>{"m", "e"}));
    EXPECT_EQ(AudioLibraryStore::music().cachedManifestURL(), folder / "manifest-music.json");
    fs::remove_all(folder);
}

// Pins the last two parts of the path, Tavlen/AudioLibrary, and leaves open what lies above them.
TEST(AudioLibrarySharedStores, TheLibraryFolderIsTheOneOfTheItemFiles) {
    EXPECT_EQ(AudioLibraryStore::defaultLibraryFolder().filename(), "AudioLibrary");
    EXPECT_EQ(AudioLibraryStore::defaultLibraryFolder().parent_path().filename(), "Tavlen");
}

}  // namespace
}  // namespace tavlen
