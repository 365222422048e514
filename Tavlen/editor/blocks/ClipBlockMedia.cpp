/*
 * Keeps a waveform stream with its latest peaks, and a decoded still, per file, in maps keyed by
 * standardized path. The first ask for a file starts its load and returns null unless the data is
 * already there. Results are posted to the main thread, stored in the entry if it still exists,
 * and announced: the generation goes up and the attached timelines repaint and ask again. Each ask
 * stamps its entry from a shared counter, which decides what goes when a map outgrows its limit.
 */
#include "Tavlen/editor/blocks/ClipBlockMedia.h"

#include "Tavlen/editor/timelineview/TimelineViewHost.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/media/read/MediaFileIdentity.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/media/thumbnails/ClipThumbnailCache.h"
#include "Tavlen/media/thumbnails/ThumbnailTileCache.h"
#include "Tavlen/media/waveform/WaveformDetailCache.h"
#include "Tavlen/media/waveform/WaveformStore.h"
#include "core/media/FileURL.h"

#include <QWidget>

#include <algorithm>

namespace tavlen {

namespace {

// Files whose peaks or stills stay at hand; the least recently drawn go first.
constexpr std::size_t keptFiles = 96;

OperationQueue& stillQueue() {
    static auto* queue = new OperationQueue("Tavlen.ClipBlockStills", 1);
    return *queue;
}

// Standardizing lets different spellings of one path share an entry, and matches the paths given
// to forgetFilesOtherThan().
std::optional<std::filesystem::path> localFile(std::string_view url) {
    std::optional<std::filesystem::path> path = FileURL::toPath(url);
    if (!path) return std::nullopt;
    return standardizedPath(*path);
}

}  // namespace

// The instance is never deleted, so callbacks that captured `this` keep a valid pointer.
ClipBlockMedia& ClipBlockMedia::shared() {
    static auto* media = new ClipBlockMedia();
    return *media;
}

ClipBlockMedia::ClipBlockMedia() {
    // Thumbnail frames and waveform detail tiles of any file: the blocks that show that file
    // draw them on the next paint.
    connect(&ThumbnailTileCache::shared().announcer(), &MediaLoadAnnouncer::didLoad, this, [this] { announce(); });
    connect(&WaveformDetailCache::shared().announcer(), &MediaLoadAnnouncer::didLoad, this, [this] { announce(); });
}

// The property marks the widget as connected; without it a second attach would double the updates
// of each arrival.
void ClipBlockMedia::attach(TimelineViewHost& host) {
    QWidget* widget = host.widget();
    if (!widget || widget->property("tavlen.clipBlockMedia").toBool()) return;
    widget->setProperty("tavlen.clipBlockMedia", true);
    TimelineViewHost* target = &host;
    // The widget is the connection's context: the host goes with it.
    connect(this, &ClipBlockMedia::arrived, widget, [target] { target->update(); });
}

// The count goes up before the signal, so a slot that reads generation() already sees the new
// value.
void ClipBlockMedia::announce() {
    ++generation_;
    emit arrived();
}

template <class Map>
void ClipBlockMedia::trim(Map& map) {
    // The smallest stamp goes first, so a new entry must be stamped before this runs: with its
    // initial 0 it would be the one erased.
    while (map.size() > keptFiles) {
        auto oldest = std::min_element(map.begin(), map.end(),
                                       [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
        map.erase(oldest);
    }
}

void ClipBlockMedia::forgetFilesOtherThan(const std::set<std::filesystem::path>& kept) {
    const auto unused = [&kept](const auto& entry) { return kept.count(entry.first) == 0; };
    std::erase_if(waves_, unused);
    std::erase_if(stills_, unused);
}

const WaveformPeaks* ClipBlockMedia::peaks(const EditClip& clip) {
    const std::optional<std::filesystem::path> file = localFile(clip.sourceURL);
    if (!file) return nullptr;
    auto it = waves_.find(*file);
    if (it == waves_.end()) {
        it = waves_.emplace(*file, Wave{}).first;
        it->second.stream = WaveformStore::shared().peaks(*file);
        // The callback is handed to the stream itself; a shared pointer in it could keep the
        // stream alive after its entry is gone.
        std::weak_ptr<WaveformStream> weak = it->second.stream;
        const std::filesystem::path key = *file;
        it->second.stream->setWake([this, weak, key] {
            MainThread::post(this, [this, weak, key] {
                auto found = waves_.find(key);
                // A file forgotten and asked for again may have a new stream under the same key; a
                // late wake of the old one is dropped here.
                if (found != waves_.end() && weak.lock() == found->second.stream) takeSnapshot(key);
            });
        });
        it->second.used = ++clock_;
        trim(waves_);
        // Trimming may erase entries, so the iterator is looked up afresh.
        it = waves_.find(*file);
        if (it == waves_.end()) return nullptr;
    }
    it->second.used = ++clock_;
    return it->second.peaks ? &*it->second.peaks : nullptr;
}

void ClipBlockMedia::takeSnapshot(const std::filesystem::path& file) {
    auto it = waves_.find(file);
    if (it == waves_.end() || !it->second.stream) return;
    if (auto snapshot = it->second.stream->take()) {
        it->second.peaks = std::move(*snapshot);
        announce();
    }
}

const QImage* ClipBlockMedia::still(const EditClip& clip) {
    if (!clip.stillImageURL) return nullptr;
    const std::optional<std::filesystem::path> file = localFile(*clip.stillImageURL);
    if (!file) return nullptr;
    Still& entry = stills_[*file];
    entry.used = ++clock_;
    // `loading` stays set after the load, so a file that gave no picture is not queued again on
    // each paint while its entry lives.
    if (entry.image.isNull() && !entry.loading) {
        entry.loading = true;
        const std::filesystem::path key = *file;
        stillQueue().add([this, key] {
            QImage image = ClipThumbnailCache::shared().still(key);
            MainThread::post(this, [this, key, image] {
                auto found = stills_.find(key);
                if (found == stills_.end()) return;
                found->second.image = image;
                announce();
            });
        });
        trim(stills_);
    }
    // Looked up again because `entry` would dangle if trimming had erased it.
    auto found = stills_.find(*file);
    return found != stills_.end() && !found->second.image.isNull() ? &found->second.image : nullptr;
}

}  // namespace tavlen
