/*
 * Keeps library items as files in one folder and downloads those that are absent or no longer
 * match their list entry. A fetch is answered from disk, joins the running task for its file, or
 * starts one that passes through adoptOrDownload, download and moveIntoPlace and ends in finish,
 * which answers the waiters. Hashing, checking and measuring run on work_ and hand their results
 * back through post_, so background jobs leave the cache's members alone. configureShared has to
 * come before the first shared().
 */
#include "Tavlen/tools/audiolibrary/AudioLibraryCache.h"

#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryCacheCheck.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryItem.h"
#include "model/project/AudioLibraryFileRecord.h"
#include "model/project/AudioLibraryFolder.h"
#include "model/project/Localized.h"
#include "platform/net/HttpsClient.h"
#include "platform/system/AtomicFile.h"
#include "platform/text/Elided.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using platform::net::HttpsClient;
using platform::net::HttpsRequest;
using platform::net::HttpsResult;
using Kind = AudioLibraryCacheError::Kind;

fs::path partialOf(const fs::path& itemFile) {
    return fs::path(itemFile.string() + std::string(AudioLibraryFolder::kPartialSuffix));
}

// The size test comes first because the subtraction is unsigned and would wrap for a name shorter
// than the tail.
bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Used once succeeded() has said no, so an ok kind here is an answer with a bad status and is
// reported by that status. Time-outs and cancellations are folded into transport.
AudioLibraryCacheError fromTransfer(const HttpsResult& r) {
    switch (r.kind) {
    case HttpsResult::Kind::ok:
        return AudioLibraryCache::DownloadError::http(static_cast<int>(r.status));
    case HttpsResult::Kind::refused:
        return {Kind::refused, 0, r.message};
    case HttpsResult::Kind::tooLarge:
        return {Kind::tooLarge, 0, r.message};
    case HttpsResult::Kind::file:
        return {Kind::file, 0, r.message};
    case HttpsResult::Kind::transport:
    case HttpsResult::Kind::timedOut:
    case HttpsResult::Kind::cancelled:
        break;
    }
    return {Kind::transport, 0, r.message};
}

AudioLibraryCacheError fileError(const std::error_code& ec, const fs::path& path) {
    return {Kind::file, 0, path.filename().string() + ": " + ec.message()};
}

std::string lowerHex(std::string s) {
    // std::tolower is undefined for negative values, and a plain char above 0x7F can be negative,
    // hence the cast to unsigned char.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Whether the file a record describes is the one the item names now: by the checksum the list
// gives, else by what the list stated of the file when it was fetched.
bool namesNow(const AudioLibraryFileRecord& record, const AudioLibraryCacheItem& item) {
    // A stated checksum decides alone: a changed address or title does not make the file stale.
    // The list's hex is lowered first, so "AB12" matches a recorded "ab12".
    if (item.sha256) return lowerHex(*item.sha256) == record.sha256;
    return record.url == item.url && record.statedSize == item.size && record.statedDuration == item.duration;
}

void writeRecord(const AudioLibraryCacheItem& item, const fs::path& file, const std::string& sha256) {
    // The stamp is taken from the file as it lies on disk now, so this must run after the file is
    // in its final place; a later change to it then shows as a different stamp.
    const std::optional<AudioLibraryFileRecord::Stamp> stamp = AudioLibraryFileRecord::stampOf(file);
    if (!stamp) throw platform::FileError(file.filename().string() + ": not a regular file");
    AudioLibraryFileRecord::write(file, AudioLibraryFileRecord{.key = item.id,
                                                               .sha256 = sha256,
                                                               .url = item.url,
                                                               .statedSize = item.size,
                                                               .statedDuration = item.duration,
                                                               .bytes = stamp->bytes,
                                                               .modifiedNs = stamp->modifiedNs});
}

}  // namespace

AudioLibraryCacheError AudioLibraryCache::DownloadError::http(int status) {
    std::string text = localized("Could not download this track (server said %d).");
    // Replaces the placeholder by hand rather than through printf, so a translation without %d is
    // shown unchanged. Status 404 gives "(server said 404)".
    if (auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(status));
    return {Kind::http, status, text};
}

// Five percent, but at least one second: a 10 s track gets 1 s (5% would be 0.5), a 200 s track
// gets 10 s, and the two rules meet at 20 s. An unstated duration of 0 gives 1 s.
double AudioLibraryCache::durationTolerance(double manifestDuration) {
    return std::max(1.0, manifestDuration * 0.05);
}

namespace {

struct CacheSharedSetup {
    HttpsClient* client = nullptr;
    // Set before the shared cache is built. The cache copies the client pointer when it is made,
    // so a client handed over later would have no effect, and configureShared answers false
    // instead.
    bool made = false;
};

CacheSharedSetup& cacheSharedSetup() {
    static CacheSharedSetup setup;
    return setup;
}

}  // namespace

AudioLibraryCacheItem AudioLibraryCacheItem::of(const AudioLibraryItem& item) {
    return {.id = item.key(), .title = item.title, .url = item.url, .size = item.size, .duration = item.duration, .sha256 = item.sha256};
}

bool AudioLibraryCache::configureShared(HttpsClient* client) {
    CacheSharedSetup& setup = cacheSharedSetup();
    if (setup.made) return false;
    setup.client = client;
    return true;
}

std::string AudioLibraryCache::notSetUpMessage() {
    return localized("The audio library cannot download files in this build of Orvik.");
}

AudioLibraryCache& AudioLibraryCache::shared() {
    // Made on first use on the main thread and kept for the process, on the application's one
    // library client (the stores load their manifests through it too).
    cacheSharedSetup().made = true;
    static AudioLibraryCache cache(Options{.folder = AudioLibraryFolder::folder(),
                                           .client = cacheSharedSetup().client,
                                           .poster = [](std::function<void()> fn) { MainThread::post(std::move(fn)); }});
    return cache;
}

AudioLibraryCache::AudioLibraryCache(Options options, QObject* parent)
    : QObject(parent),
      folder_(std::move(options.folder)),
      client_(options.client),
      poster_(std::move(options.poster)),
      alive_(std::make_shared<int>(0)),
      work_(std::make_unique<OperationQueue>("Tavlen.AudioLibrary.files", 1)) {
    if (!poster_) poster_ = [](std::function<void()> fn) { MainThread::post(std::move(fn)); };
    // A copy that the background work may hold: it reads no member of the cache.
    post_ = [poster = poster_, alive = std::weak_ptr<int>(alive_)](std::function<void()> fn) {
        // The token is tested when fn runs, not when it is posted, so work still queued at
        // destruction does nothing. This holds only if the cache is destroyed on the thread the
        // poster runs on.
        poster([alive, fn = std::move(fn)] {
            if (alive.lock()) fn();
        });
    };
    // Both calls come last because the measure needs post_ and work_ to exist.
    refreshCachedIDs();
    measureFolderSize();
}

AudioLibraryCache::~AudioLibraryCache() {
    // Dropped first, so that whatever the cancellations or the last background job still post
    // finds the token gone and never reaches a half-destroyed cache.
    alive_.reset();
    if (client_)
        for (const auto& [file, task] : tasks_) client_->cancel(task.transfer);
    work_.reset();  // waits for a running check or measure
}

fs::path AudioLibraryCache::fileURL(std::string_view id) const { return AudioLibraryFolder::fileURL(folder_, id); }

std::optional<fs::path> AudioLibraryCache::localFile(std::string_view id) const {
    const fs::path file = fileURL(id);
    if (AudioLibraryFileRecord::ofItemFile(file, id)) return file;
    return std::nullopt;
}

std::optional<fs::path> AudioLibraryCache::localFile(const Item& item) const {
    const fs::path file = fileURL(item.id);
    const std::optional<AudioLibraryFileRecord> record = AudioLibraryFileRecord::ofItemFile(file, item.id);
    if (record && namesNow(*record, item)) return file;
    return std::nullopt;
}

void AudioLibraryCache::remember(const Item& item, const fs::path& file) {
    const std::optional<std::string> sha = AudioLibraryCacheCheck::sha256Hex(file);
    if (!sha) throw platform::FileError(file.filename().string() + ": could not be read");
    writeRecord(item, file, *sha);
}

void AudioLibraryCache::ensureFolder() const { fs::create_directories(folder_); }

bool AudioLibraryCache::liesInFolder(const fs::path& file, const fs::path& folder) {
    std::error_code ec;
    // Canonical paths resolve ".." and symbolic links on both sides, so a link inside the folder
    // that points elsewhere is rejected, and so is a file in a subfolder, whose parent is not the
    // root.
    const fs::path parent = fs::weakly_canonical(file, ec).parent_path();
    if (ec) return false;
    const fs::path root = fs::weakly_canonical(folder, ec);
    if (ec) return false;
    return parent == root && fs::is_regular_file(file, ec);
}

void AudioLibraryCache::fetch(const Item& item, FetchDone done) {
    if (std::optional<fs::path> file = localFile(item)) {
        // Posted even though the file is at hand, so a caller never sees done run before fetch has
        // returned.
        post_([done = std::move(done), file = *file] { done(file); });
        return;
    }
    const fs::path file = fileURL(item.id);
    // Tasks are found by target file. A later caller only adds its callback; the address and
    // checksum of the item that started the task stay in force.
    if (auto it = tasks_.find(file); it != tasks_.end()) {
        it->second.waiters.push_back(std::move(done));
        return;
    }
    Task& task = tasks_[file];
    task.id = item.id;
    task.waiters.push_back(std::move(done));
    progress_[item.id] = 0;
    emit progressChanged();
    adoptOrDownload(item, file);
}

void AudioLibraryCache::adoptOrDownload(const Item& item, const fs::path& file) {
    // A file the record does not vouch for (one an older version left without a record, or one
    // whose record names an older file) is still the item's when its bytes have the checksum the list gives.
    std::error_code ec;
    // Without a checksum from the list nothing can prove an unrecorded file, so it is downloaded
    // anew.
    if (!item.sha256 || !fs::is_regular_file(file, ec)) return download(item, file);
    work_->add([this, post = post_, item, file] {
        // Stamped before hashing and compared again back on the cache's thread. If the file is
        // changed or removed in between, for instance by clearAll, the stamps differ and the hash
        // is not relied on.
        const std::optional<AudioLibraryFileRecord::Stamp> hashed = AudioLibraryFileRecord::stampOf(file);
        const std::optional<std::string> sha = AudioLibraryCacheCheck::sha256Hex(file);
        post([this, item, file, hashed, sha] {
            const bool same = hashed && sha && *sha == lowerHex(*item.sha256) &&
                              AudioLibraryFileRecord::stampOf(file) == hashed;
            if (!same) return download(item, file);
            try {
                writeRecord(item, file, *sha);
            } catch (const std::exception&) {
                return download(item, file);
            }
            finish(file, file);
        });
    });
}

// Also true while a file already on disk is being hashed for adoption, since the task exists from
// the start of the fetch.
bool AudioLibraryCache::isDownloading(const std::string& id) const { return tasks_.count(fileURL(id)) > 0; }

// Expects a task for the file to exist already. The early failures post finish instead of calling
// it, because fetch may still be on the stack and its callbacks must come later.
void AudioLibraryCache::download(const Item& item, const fs::path& file) {
    const std::string id = item.id;
    // Library items are fetched over https alone; anything else is refused before any file work.
    if (!HttpsClient::isHttpsURL(item.url)) {
        const Error e{Kind::refused, 0,
                      localizedFormat("The library lists no https:// address for %@, so it is not downloaded.",
                                      "\u201C" + platform::text::middleElided(item.shownName(), 80) + "\u201D")};
        post_([this, file, e] { finish(file, e); });
        return;
    }
    if (!client_) {
        const Error e{Kind::transport, 0, notSetUpMessage()};
        post_([this, file, e] { finish(file, e); });
        return;
    }
    try {
        ensureFolder();
    } catch (const fs::filesystem_error& error) {
        const Error e = fileError(error.code(), folder_);
        post_([this, file, e] { finish(file, e); });
        return;
    }
    HttpsRequest request;
    request.url = item.url;
    request.toFile = file;
    request.maxBytes = kMaxItemBytes;
    request.timeout = std::chrono::milliseconds(0);  // a long track on a slow line may take long
    // The total time is left open, so this limit is what ends a transfer that has stopped moving.
    request.stallTimeout = std::chrono::seconds(60);
    std::weak_ptr<int> alive = alive_;
    // The transfer number is kept so that the destructor can cancel it.
    tasks_[file].transfer = client_->get(std::move(request), [this, alive, item, file](HttpsResult r) {
        if (!alive.lock()) return;  // the client's poster is the main thread too
        if (!r.succeeded()) {
            finish(file, fromTransfer(r));
            return;
        }
        // The checks read the whole file: off the main thread, back for the move.
        const fs::path part = r.file;
        work_->add([this, post = post_, item, file, part] {
            // The checks run on the partial file, so nothing gets the item's final name before it
            // has passed. The hash is taken even when the list gives no checksum, because the
            // record needs it.
            std::optional<Error> failed = AudioLibraryCacheCheck::check(part, item);
            std::string sha;
            if (!failed) {
                if (std::optional<std::string> hex = AudioLibraryCacheCheck::sha256Hex(part)) sha = *hex;
                else failed = fileError(std::make_error_code(std::errc::io_error), part);
            }
            post([this, item, file, part, failed, sha] {
                if (failed) finish(file, *failed);
                else moveIntoPlace(item, file, part, sha);
            });
        });
    });
}

void AudioLibraryCache::moveIntoPlace(const Item& item, const fs::path& file, const fs::path& part,
                                      const std::string& sha256) {
    // The old record goes first: whatever happens next, no record vouches for the wrong file.
    AudioLibraryFileRecord::remove(file);
    std::error_code ec;
    // An error here is overwritten by the rename, which alone decides whether the move worked. If
    // the process stops between these steps, at worst a file without a record remains, and a later
    // fetch adopts or replaces it.
    fs::remove(file, ec);
    fs::rename(part, file, ec);
    if (ec) return finish(file, fileError(ec, file));
    try {
        writeRecord(item, file, sha256);
    } catch (const std::exception&) {
        // The file is the right one; without its record the next use checks it again.
    }
    finish(file, file);
}

// The one place where a task ends, for success and failure alike. A call for a file without a task
// does nothing, so waiters are answered once.
void AudioLibraryCache::finish(const fs::path& file, const FetchResult& result) {
    auto it = tasks_.find(file);
    if (it == tasks_.end()) return;
    const std::string id = it->second.id;
    // The id and the callbacks are taken out before the erase destroys the task. The task has to
    // be gone before the callbacks run: one that fetches the same item again then starts a new
    // task instead of joining a finished one.
    std::vector<FetchDone> waiters = std::move(it->second.waiters);
    tasks_.erase(it);
    progress_.erase(id);
    if (std::holds_alternative<fs::path>(result)) {
        if (cachedIDs_.insert(id).second) emit cachedIDsChanged();
    } else {
        std::error_code ec;
        fs::remove(partialOf(file), ec);
    }
    emit progressChanged();
    measureFolderSize();
    // Runs last, in the order the callers joined, when the maps, the id set and the signals
    // already show the outcome.
    for (const FetchDone& done : waiters) done(result);
}

void AudioLibraryCache::setLoadedItems(const std::vector<Item>& items) {
    loadedItems_.clear();
    for (const Item& item : items) loadedItems_.emplace(item.id, item);  // the first of a key, as listed
    refreshCachedIDs();
}

void AudioLibraryCache::refreshCachedIDs() {
    std::set<std::string> found;
    std::error_code ec;
    // The error_code forms keep a missing or unreadable folder from throwing; the scan then ends
    // and the set holds what was found so far, which may be nothing.
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!endsWith(name, AudioLibraryFolder::kItemExtension)) continue;
        // The record names the key the file was fetched for; a file without one, or no longer
        // the one its listed item names, is not counted as downloaded.
        const fs::path file = it->path();
        const std::optional<AudioLibraryFileRecord> record = AudioLibraryFileRecord::read(file);
        // The last test drops a file that lies under another name than its recorded key gives,
        // such as a copy, which localFile would not find by that key.
        if (!record || !AudioLibraryFileRecord::stampOf(file) || fileURL(record->key) != file) continue;
        if (auto known = loadedItems_.find(record->key); known != loadedItems_.end() && !namesNow(*record, known->second))
            continue;
        found.insert(record->key);
    }
    // The new set is built aside and compared, so listeners hear only of real changes.
    if (found != cachedIDs_) {
        cachedIDs_ = std::move(found);
        emit cachedIDsChanged();
    }
}

std::int64_t AudioLibraryCache::totalBytes(const fs::path& folder) {
    std::int64_t total = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec, so a file that vanishes during the scan is skipped without ending
        // the loop. Only direct entries are counted, partial files included.
        std::error_code sizeError;
        if (!it->is_regular_file(sizeError)) continue;
        const std::uintmax_t size = it->file_size(sizeError);
        if (!sizeError) total += static_cast<std::int64_t>(size);
    }
    return total;
}

void AudioLibraryCache::measureFolderSize() {
    // At most one measure runs at a time. Calls made meanwhile merge into a single repeat: three
    // calls during one measure lead to one more, which sees the folder after the last of them.
    if (measuring_) {
        measureAgain_ = true;
        return;
    }
    measuring_ = true;
    work_->add([this, post = post_, folder = folder_] {
        const std::int64_t bytes = totalBytes(folder);
        post([this, bytes] {
            // Has to be cleared before the repeat below, or that call would only set measureAgain_
            // and start nothing.
            measuring_ = false;
            // An empty optional differs from every number, so the first measure emits the signal
            // even for 0 bytes.
            const bool changed = folderBytes_ != bytes;
            folderBytes_ = bytes;
            if (changed) emit folderBytesChanged();
            if (std::exchange(measureAgain_, false)) measureFolderSize();
        });
    });
}

void AudioLibraryCache::clearAll() {
    // The partial files of running downloads stay: those downloads still move their files into place.
    std::set<fs::path> running;
    for (const auto& [file, task] : tasks_) running.insert(partialOf(file));
    // Entries are collected before the first removal, because whether a directory iterator still
    // sees entries deleted during the walk is unspecified.
    std::vector<fs::path> entries;
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    for (const fs::path& entry : entries) {
        if (running.count(entry)) continue;
        // Not looked at: an entry that cannot be removed does not stop the others, and the rescan
        // and measure below report what is really left.
        std::error_code removeError;
        fs::remove_all(entry, removeError);
    }
    refreshCachedIDs();
    measureFolderSize();
}

}  // namespace tavlen
