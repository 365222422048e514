#pragma once
// The store of one library kind: loads the kind's manifest, keeps its items, falls back to the
// last downloaded copy on disk when the network load fails, and says when it did. Main thread.
#include "Tavlen/tools/audiolibrary/AudioLibraryItem.h"
#include "Tavlen/tools/audiolibrary/AudioLibrarySource.h"
#include "Tavlen/tools/audiolibrary/ManifestFetch.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

class AudioLibraryWaitClock;

class AudioLibraryStore final : public QObject {
    Q_OBJECT
public:
    struct State {
        enum class Case { idle, loading, loaded, failed };
        Case which = Case::idle;
        std::vector<AudioLibraryItem> items;  // loaded
        std::string message;                  // failed: why, for the user

        static State idle() { return {}; }
        static State loading() { return {Case::loading, {}, {}}; }
        static State loaded(std::vector<AudioLibraryItem> items) { return {Case::loaded, std::move(items), {}}; }
        static State failed(std::string message) { return {Case::failed, {}, std::move(message)}; }
        bool operator==(const State&) const = default;
    };

    // What waiting for several stores found.
    struct LoadedItems {
        std::vector<AudioLibraryItem> items;
        std::vector<std::string> problems;
        bool isStale = false;
    };

    // How long a load waits for the manifest.
    static constexpr std::chrono::seconds manifestTimeout{60};
    // How often loadedItems looks at the stores again.
    static constexpr std::chrono::milliseconds pollInterval{150};

    // `libraryFolder` holds the cached manifest; `fetch` answers the loads (none: every load
    // fails as if the library were not set up).
    AudioLibraryStore(AudioLibrarySource source, std::filesystem::path libraryFolder, ManifestFetch fetch,
                      QObject* parent = nullptr);

    const State& state() const { return state_; }
    bool isStale() const { return isStale_; }
    const AudioLibrarySource& source() const { return source_; }
    // Whether a load is running (started and neither finished nor replaced).
    bool isLoadRunning() const { return running_; }

    // Cancels the running load, if any, and starts a new one; returns at once.
    void load();
    // Cancels the running load: its answer, when it comes, changes nothing.
    void cancelLoad();

    // "manifest-<kind>.json" in the library folder.
    std::filesystem::path cachedManifestURL() const;
    // Writes `bytes` as the cached copy atomically, making the folder first. Throws platform::FileError.
    void writeCachedManifest(std::string_view bytes) const;

    // "music" or "sound-effect", as messages name a kind.
    static std::string_view label(AudioLibraryItem::Kind kind);
    // The text the load fails with when the library has no address to load from.
    static std::string notSetUpMessage();
    // The text of a manifest answered with an HTTP status outside 200 to 299.
    static std::string httpStatusMessage(int status);

    // Waits (polling every 150 ms on `clock`) until none of `stores` is idle or loading, or
    // `limit` has passed, after starting a load on each idle or failed store; then hands `done`
    // the loaded items in the stores' order, a problem per failed or unfinished store and
    // whether any loaded store holds its cached copy. `done` runs at once when nothing is pending.
    static void loadedItems(std::vector<AudioLibraryStore*> stores, std::chrono::milliseconds limit,
                            std::shared_ptr<AudioLibraryWaitClock> clock, std::function<void(LoadedItems)> done);

    // The shared stores, made on first use from the setup given at start-up.
    struct SharedSetup {
        ManifestFetch fetch;
        std::optional<std::string> baseAddress;  // see AudioLibraryHost::baseAddress
        std::filesystem::path libraryFolder;     // empty: the library folder of this user
    };
    // Called once at start-up, before the first use of a shared store; returns false (and
    // changes nothing) once the shared stores exist.
    static bool configureShared(SharedSetup setup);
    static AudioLibraryStore& music();
    static AudioLibraryStore& effects();
    // Music, then sound effects.
    static std::vector<AudioLibraryStore*> all();
    // The items of every loaded shared store now; starts the load of every idle one first.
    static std::vector<AudioLibraryItem> allLoadedItems();
    // $XDG_CACHE_HOME/Tavlen/AudioLibrary, beside the item files.
    static std::filesystem::path defaultLibraryFolder();

signals:
    void stateChanged();
    void isStaleChanged();

private:
    void performLoad(std::uint64_t generation);
    void finishLoad(std::uint64_t generation, ManifestFetchResult result);
    void failLoad(std::string message, bool useCachedCopy);
    void setState(State state);
    void setStale(bool stale);

    AudioLibrarySource source_;
    std::filesystem::path folder_;
    ManifestFetch fetch_;
    State state_;
    bool isStale_ = false;
    bool running_ = false;
    // Each load carries the generation it started in; a newer load or a cancel moves it on.
    std::uint64_t generation_ = 0;
};

}  // namespace tavlen
