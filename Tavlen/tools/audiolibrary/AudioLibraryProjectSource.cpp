#include "Tavlen/tools/audiolibrary/AudioLibraryProjectSource.h"

#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryStore.h"
#include "platform/text/Elided.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <optional>
#include <stdexcept>

namespace tavlen {

AudioLibraryProjectSource::AudioLibraryProjectSource(std::vector<AudioLibraryStore*> stores,
                                                     std::shared_ptr<AudioLibraryWaitClock> clock, ItemFetch itemFetch)
    : stores_(std::move(stores)), clock_(std::move(clock)), itemFetch_(std::move(itemFetch)) {}

void AudioLibraryProjectSource::remember(const std::vector<AudioLibraryItem>& items) {
    std::lock_guard lock(mutex_);
    listed_.clear();
    // By key: a music track and a sound effect of one id are two items. The first of two items
    // with one key is the one a project finds, as in the panel's list.
    for (const AudioLibraryItem& item : items) listed_.emplace(item.key(), item);
    // A sound effect placed before the kinds were kept apart is remembered by its bare id; it
    // is found there unless a music track holds that id.
    for (const AudioLibraryItem& item : items)
        if (item.kind == AudioLibraryItem::Kind::sfx) listed_.emplace(item.id, item);
}

std::vector<std::string> AudioLibraryProjectSource::loadedItemKeys(double timeoutSeconds) {
    const double seconds = std::isfinite(timeoutSeconds) ? std::clamp(timeoutSeconds, 0.0, 60.0) : 0.0;
    const auto limit = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    std::vector<AudioLibraryItem> items;
    if (MainThread::isCurrent()) {
        for (AudioLibraryStore* store : stores_) {
            if (store->state().which == AudioLibraryStore::State::Case::idle) store->load();
            if (store->state().which == AudioLibraryStore::State::Case::loaded)
                items.insert(items.end(), store->state().items.begin(), store->state().items.end());
        }
    } else {
        auto answer = std::make_shared<std::promise<std::vector<AudioLibraryItem>>>();
        std::future<std::vector<AudioLibraryItem>> future = answer->get_future();
        MainThread::post([stores = stores_, clock = clock_, limit, answer] {
            AudioLibraryStore::loadedItems(stores, limit, clock, [answer](AudioLibraryStore::LoadedItems found) {
                answer->set_value(std::move(found.items));
            });
        });
        // The main thread answers by the limit, later only while its loop is busy. A loop that
        // has stopped (shutting down) never answers: without an end to this wait the worker
        // would hold the quit that waits for it, so it goes on with nothing.
        if (future.wait_for(limit + std::chrono::seconds(5)) != std::future_status::ready) return {};
        items = future.get();
    }
    remember(items);
    std::lock_guard lock(mutex_);
    std::vector<std::string> keys;
    keys.reserve(items.size());
    for (const AudioLibraryItem& item : items) keys.push_back(item.key());
    for (const AudioLibraryItem& item : items)
        if (item.kind == AudioLibraryItem::Kind::sfx && listed_.at(item.id) == item &&
            std::find(keys.begin(), keys.end(), item.id) == keys.end())
            keys.push_back(item.id);
    return keys;
}

std::filesystem::path AudioLibraryProjectSource::fetch(const std::string& key, const std::atomic<bool>& cancelled) {
    std::optional<AudioLibraryItem> item;
    {
        std::lock_guard lock(mutex_);
        if (auto it = listed_.find(key); it != listed_.end()) item = it->second;
    }
    if (!item) throw std::runtime_error("“" + platform::text::middleElided(key, 80) + "” is not in the audio library.");
    if (!itemFetch_) throw std::runtime_error("The audio library cannot download files in this build of Orvik.");
    return itemFetch_(*item, cancelled);
}

}  // namespace tavlen
