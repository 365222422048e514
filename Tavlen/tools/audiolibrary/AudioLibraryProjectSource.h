#pragma once
// The library as the editor's projects reach it (ProjectServices::libraryAudio): the ids of the
// items the stores have loaded, and an item's local file through the download cache.
#include "Tavlen/editor/controller/ProjectServices.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryItem.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tavlen {

class AudioLibraryStore;
class AudioLibraryWaitClock;

class AudioLibraryProjectSource final : public LibraryAudioSource {
public:
    // Downloads an item's file (or finds it cached) and gives its path; throws on failure and
    // once `cancelled` turns true. Runs on the caller's worker thread.
    using ItemFetch =
        std::function<std::filesystem::path(const AudioLibraryItem& item, const std::atomic<bool>& cancelled)>;

    // Made on the main thread; `stores` live as long as the source (the shared stores do).
    // Without `itemFetch`, fetch() fails with a message.
    AudioLibraryProjectSource(std::vector<AudioLibraryStore*> stores, std::shared_ptr<AudioLibraryWaitClock> clock,
                              ItemFetch itemFetch);

    // Waits on the main thread for the stores (at most `timeoutSeconds`, bounded to 0...60) and
    // gives the keys of their items (AudioLibraryItem::key, and a sound effect's bare id where no
    // music track holds it). On the main thread itself, which it may not block, it gives the
    // keys loaded by now.
    std::vector<std::string> loadedItemKeys(double timeoutSeconds) override;
    // The local file of an item that the last loadedItemKeys listed. Throws std::runtime_error.
    std::filesystem::path fetch(const std::string& key, const std::atomic<bool>& cancelled) override;

private:
    void remember(const std::vector<AudioLibraryItem>& items);

    std::vector<AudioLibraryStore*> stores_;
    std::shared_ptr<AudioLibraryWaitClock> clock_;
    ItemFetch itemFetch_;
    std::mutex mutex_;
    std::map<std::string, AudioLibraryItem> listed_;  // guarded by mutex_
};

}  // namespace tavlen
