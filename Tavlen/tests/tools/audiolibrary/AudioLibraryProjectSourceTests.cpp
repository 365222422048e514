// The library as a project reaches it: a worker thread waits for the stores on the main thread,
// then fetches the files of the items listed.
#include "Tavlen/tools/audiolibrary/AudioLibraryProjectSource.h"

#include "Tavlen/tests/media/MediaTestApp.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryStore.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryWaitClock.h"

#include <QEventLoop>

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

namespace tavlen {
namespace {

namespace fs = std::filesystem;

// Answers every manifest request at once with the items named in the URL's kind.
ManifestFetch instantFetch() {
    // The callback runs inside the request itself, on the caller's thread, so a store has its
    // answer without an event loop turning.
    return [](const std::string& url, std::chrono::seconds, std::function<void(ManifestFetchResult)> done) {
        const std::string id = url.find("SoundEffects") != std::string::npos ? "boom" : "song";
        done({R"({"items":[{"id":")" + id + R"(","url":"https://cdn.example.com/)" + id +
                  R"(.m4a","duration":2,"license":{"code":"CC0"}}]})",
              std::nullopt, 200});
    };
}

// Gives each test a music store and a sound-effects store over one temporary folder, plus a way to
// run code off the main thread. The main thread must keep turning its event loop meanwhile,
// because the worker's wait for the stores is served there.
class AudioLibraryProjectSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        mediatest::app();
        // The random suffix keeps test runs from sharing a folder.
        folder = fs::temp_directory_path() / ("alib-source-" + std::to_string(std::random_device{}()));
        music = std::make_unique<AudioLibraryStore>(AudioLibrarySource::music("https://dl.example.com"), folder, instantFetch());
        effects = std::make_unique<AudioLibraryStore>(AudioLibrarySource::soundEffects("https://dl.example.com"), folder,
                                                      instantFetch());
    }
    // GoogleTest calls this before the fixture's members are destroyed, so the stores still exist
    // while their folder is removed.
    void TearDown() override { fs::remove_all(folder); }

    // Runs `work` on a worker thread while the main thread's event loop turns, then joins it.
    void onWorker(const std::function<void()>& work) {
        std::atomic<bool> finished = false;
        QEventLoop loop;
        std::thread worker([&] {
            work();
            finished = true;
            // The quit is queued, not called directly: a quit that arrives before exec() starts
            // would be lost, while a queued one waits until the loop runs.
            QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
        });
        // If the worker is already done, the loop is skipped. If it finishes just after this
        // check, its queued quit still ends exec().
        if (!finished) loop.exec();
        // The worker holds locals of this function by reference, so it must end before they go out
        // of scope.
        worker.join();
    }

    fs::path folder;
    std::unique_ptr<AudioLibraryStore> music, effects;
};

TEST_F(AudioLibraryProjectSourceTest, AWorkerWaitsForTheStoresThenFetchesListedItems) {
    std::vector<std::string> fetched;
    AudioLibraryProjectSource source({music.get(), effects.get()}, makeMainThreadWaitClock(),
                                     [&](const AudioLibraryItem& item, const std::atomic<bool>&) {
                                         // Filled on the worker and read only after onWorker has
                                         // joined it, so no lock is needed.
                                         fetched.push_back(item.url);
                                         return folder / (item.id + ".m4a");
                                     });
    std::vector<std::string> keys;
    fs::path file;
    std::string refusal;
    const std::atomic<bool> running{false};
    onWorker([&] {
        keys = source.loadedItemKeys(15);
        file = source.fetch("boom", running);
        try {
            source.fetch("unlisted", running);
        } catch (const std::runtime_error& e) {
            refusal = e.what();
        }
    });
    // Keys follow the order in which the stores were given, music first.
    EXPECT_EQ(keys, (std::vector<std::string>{"song", "boom"}));
    EXPECT_EQ(file, folder / "boom.m4a");
    // Only one URL: the unlisted id is refused before the file callback is reached.
    EXPECT_EQ(fetched, std::vector<std::string>{"https://cdn.example.com/boom.m4a"});
    EXPECT_EQ(refusal, "“unlisted” is not in the audio library.");
}

TEST_F(AudioLibraryProjectSourceTest, OnTheMainThreadItGivesWhatIsLoadedWithoutBlocking) {
    AudioLibraryProjectSource source({music.get(), effects.get()}, makeMainThreadWaitClock(), nullptr);
    EXPECT_EQ(source.loadedItemKeys(15), (std::vector<std::string>{"song", "boom"}));
    const std::atomic<bool> running{false};
    // The song is listed, so the refusal comes from the null callback and not from the lookup.
    EXPECT_THROW(source.fetch("song", running), std::runtime_error);  // no download cache connected
}

}  // namespace
}  // namespace tavlen
