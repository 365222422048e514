/*
 * Gives the panel tests a world they control without a network by default. Manifest loads from
 * both stores land in one list of recorded requests, and a test finishes each by index with a JSON
 * body or an error text. Item and clip builders supply the data, and cached files are written
 * straight into a temporary library folder. Order matters: stored manifests, cached files and the
 * network client are set up before the panel is made, because the panel keeps plain pointers to
 * the stores and the cache and starts loading when it is shown.
 */
#pragma once
// What the audio library panel's tests share: two stores whose manifests the test answers, a
// download cache on the test's own library folder, a project without a window, and the panel
// made on them.
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/tests/editor/QuietProject.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/tests/media/MediaTestApp.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryCache.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryPanel.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryRow.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryStore.h"
#include "model/project/AudioLibraryFolder.h"
#include "platform/net/HttpsClient.h"

#include <QCoreApplication>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tavlen::testing {

namespace fs = std::filesystem;

// The stores' manifest loads, answered when the test says.
struct FakeManifestFetch {
    struct Request {
        std::string url;
        std::function<void(ManifestFetchResult)> done;
    };
    std::vector<Request> requests;

    // The returned function captures this object's address, so the fake must stay in place and
    // outlive the stores that hold the function.
    ManifestFetch seam() {
        return [this](const std::string& url, std::chrono::seconds, std::function<void(ManifestFetchResult)> done) {
            requests.push_back({url, std::move(done)});
        };
    }
    // Answered requests stay in the list, so an index means the order of asking across both stores
    // and does not shift. An index that was never requested throws from at().
    void answer(std::size_t index, std::string body) { requests.at(index).done({std::move(body), std::nullopt, 200}); }
    void error(std::size_t index, std::string text) { requests.at(index).done({std::nullopt, std::move(text), 0}); }
};

// Writes items in the shape the stores parse, keeping their order. An empty vector still gives an
// "items" array, not null, because the list starts as an explicit array.
inline std::string manifest(const std::vector<AudioLibraryItem>& items) {
    nlohmann::json list = nlohmann::json::array();
    for (const AudioLibraryItem& i : items) {
        nlohmann::json tags = nlohmann::json::array();
        for (const AudioLibraryTag& t : i.tags) tags.push_back({{"zh", t.zh}, {"en", t.en}, {"group", t.group}});
        nlohmann::json item = {{"id", i.id},
                               {"kind", std::string(AudioLibraryItem::rawValue(i.kind))},
                               {"title", i.title},
                               {"artist", i.artist},
                               {"duration", i.duration},
                               {"url", i.url},
                               {"tags", tags},
                               {"license", {{"code", i.license.code}, {"text", i.license.text}}}};
        // Left out when unset, so a test can check the fallback to the plain title.
        if (i.titleZh) item["title_zh"] = *i.titleZh;
        list.push_back(item);
    }
    return nlohmann::json{{"manifest_version", 1}, {"items", list}}.dump();
}

// Builds an item with a CC-BY-4.0 licence, which calls for credits; a test that wants a licence
// without them overwrites the code afterwards.
inline AudioLibraryItem libraryItem(std::string id, std::string title, AudioLibraryItem::Kind kind, double duration,
                                    std::vector<AudioLibraryTag> tags, std::string artist) {
    AudioLibraryItem i;
    i.id = std::move(id);
    i.kind = kind;
    i.title = std::move(title);
    i.artist = std::move(artist);
    i.duration = duration;
    i.tags = std::move(tags);
    // The parameters were moved from above, so the address and the licence text are built from the
    // item's own fields.
    i.url = "https://cdn.example.com/" + i.id + ".m4a";
    i.license = {"CC-BY-4.0", "", std::nullopt, "\u201C" + i.title + "\u201D by " + i.artist + " \u2014 CC BY 4.0"};
    return i;
}

// Its tags cover three groups and overlap with the others: Rain is shared with the storm item and
// Calm with the cafe item. The chip and filter counts in the tests depend on this.
inline AudioLibraryItem rainItem() {
    return libraryItem("rain", "Rain on Glass", AudioLibraryItem::Kind::music, 30,
                       {{"雨", "Rain", "scene"}, {"平静", "Calm", "mood"}, {"钢琴", "Piano", "instrument"},
                        {"夜晚", "Night", "scene"}},
                       "Jon Ode");
}
inline AudioLibraryItem stormItem() {
    return libraryItem("storm", "Storm Front", AudioLibraryItem::Kind::music, 185, {{"雨", "Rain", "scene"}}, "Lena Park");
}
inline AudioLibraryItem cafeItem() {
    return libraryItem("cafe", "Café Morning", AudioLibraryItem::Kind::music, 74.6, {{"平静", "Calm", "mood"}}, "");
}
inline AudioLibraryItem effectItem(std::string id, std::string title) {
    return libraryItem(std::move(id), std::move(title), AudioLibraryItem::Kind::sfx, 4, {{"冲击", "Impact", "type"}}, "");
}

inline EditClip libraryClip(std::string key, double start, double duration) {
    EditClip c;
    c.isAudioOnly = true;
    // Uses the key before it is moved into remoteKey below.
    c.sourceURL = "/media/" + key + ".m4a";
    c.timelineStart = start;
    c.sourceDuration = duration;
    c.remoteKey = std::move(key);
    return c;
}

// Turns the event loop until `done` holds or `ms` pass.
inline bool waitFor(const std::function<bool()>& done, int ms = 10000) {
    return tavlen::testing::turnEventsUntil(done, ms);
}

// Members are destroyed in reverse order of declaration, so the stores go before the fetch fake
// their functions point to.
class AudioLibraryPanelFixture : public ::testing::Test {
protected:
    void SetUp() override {
        mediatest::app();
        // A random folder name keeps runs on the same machine out of each other's files.
        std::random_device seed;
        root = fs::temp_directory_path() / ("orvik-alib-panel-" + std::to_string(seed()));
        folder = root / "AudioLibrary";
        fs::create_directories(folder);
        music = std::make_unique<AudioLibraryStore>(AudioLibrarySource::music("https://dl.example.com"), folder, fetch.seam());
        effects = std::make_unique<AudioLibraryStore>(AudioLibrarySource::soundEffects("https://dl.example.com"), folder,
                                                      fetch.seam());
        makeCache();
        project = quietProject();
    }
    void TearDown() override {
        // The panel goes first because it points to the cache and refers to the project; the cache
        // goes before the client it points to.
        panel.reset();
        cache.reset();
        client.reset();
        project.reset();
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    void makeCache() {
        // The old cache is gone before a new one opens on the same folder. The client pointer is
        // null until useNetwork has run.
        cache.reset();
        cache = std::make_unique<AudioLibraryCache>(AudioLibraryCache::Options{folder, client.get(), {}});
    }
    // Downloads go to a local HTTPS server whose certificate is `caFile`.
    void useNetwork(const fs::path& caFile) {
        client = std::make_unique<platform::net::HttpsClient>(platform::net::HttpsClient::Options{
            .caFile = caFile,
            .poster = [](std::function<void()> fn) { MainThread::post(std::move(fn)); },
            .userAgent = "Orvik"});
        // The cache has to be rebuilt to get the new client. Call useNetwork before makePanel, or
        // the panel would keep a pointer to the destroyed cache.
        makeCache();
    }
    void makePanel(int width = 300, int height = 520) {
        AudioLibraryPanel::Options options;
        options.music = music.get();
        options.effects = effects.get();
        options.cache = cache.get();
        // Reads the flag at each call, so a test can change the language after the panel is made.
        options.isChinese = [this] { return chinese; };
        panel = std::make_unique<AudioLibraryPanel>(*project, project->clock(), std::move(options));
        panel->resize(width, height);
        panel->show();
    }
    // An item file as a finished download leaves it.
    // The item's file as an earlier download left it: the file and its record.
    void placeCachedFile(const AudioLibraryItem& item, std::size_t bytes = 2048) {
        const fs::path file = AudioLibraryFolder::fileURL(folder, item.key());
        // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
        // before the folder is measured.
        std::ofstream(file, std::ios::binary) << std::string(bytes, '\0');
        AudioLibraryCache::remember(AudioLibraryCacheItem::of(item), file);
        // The cache was made in SetUp, before this file existed, so it is told to look at the
        // folder again.
        cache->refreshCachedIDs();
        cache->measureFolderSize();
    }

    fs::path root;
    fs::path folder;
    bool chinese = false;
    FakeManifestFetch fetch;
    std::unique_ptr<AudioLibraryStore> music;
    std::unique_ptr<AudioLibraryStore> effects;
    std::unique_ptr<platform::net::HttpsClient> client;
    std::unique_ptr<AudioLibraryCache> cache;
    std::unique_ptr<VideoEditProject> project;
    std::unique_ptr<AudioLibraryPanel> panel;
};

}  // namespace tavlen::testing
