#include "Tavlen/tools/audiolibrary/AudioLibraryCache.h"

#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryCacheCheck.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryItem.h"
#include "model/project/AudioLibraryFolder.h"
#include "model/project/Localized.h"
#include "platform/net/HttpsClient.h"
#include "platform/text/Elided.h"

#include <algorithm>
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

bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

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

}  // namespace

AudioLibraryCacheError AudioLibraryCache::DownloadError::http(int status) {
    std::string text = localized("Could not download this track (server said %d).");
    if (auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(status));
    return {Kind::http, status, text};
}

std::int64_t AudioLibraryCache::byteCap(std::int64_t manifestSize) {
    if (manifestSize <= 0) return kMaxItemBytes;
    const std::int64_t margin = std::max<std::int64_t>(manifestSize / 8, 256 << 10);
    return std::min(kMaxItemBytes, manifestSize + margin);
}

double AudioLibraryCache::durationTolerance(double manifestDuration) {
    return std::max(1.0, manifestDuration * 0.05);
}

namespace {

struct CacheSharedSetup {
    HttpsClient* client = nullptr;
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
        poster([alive, fn = std::move(fn)] {
            if (alive.lock()) fn();
        });
    };
    refreshCachedIDs();
    measureFolderSize();
}

AudioLibraryCache::~AudioLibraryCache() {
    alive_.reset();
    if (client_)
        for (const auto& [file, task] : tasks_) client_->cancel(task.transfer);
    work_.reset();  // waits for a running check or measure
}

fs::path AudioLibraryCache::fileURL(std::string_view id) const { return AudioLibraryFolder::fileURL(folder_, id); }

std::optional<fs::path> AudioLibraryCache::localFile(std::string_view id) const {
    const fs::path file = fileURL(id);
    std::error_code ec;
    if (fs::is_regular_file(file, ec)) return file;
    return std::nullopt;
}

void AudioLibraryCache::ensureFolder() const { fs::create_directories(folder_); }

bool AudioLibraryCache::liesInFolder(const fs::path& file, const fs::path& folder) {
    std::error_code ec;
    const fs::path parent = fs::weakly_canonical(file, ec).parent_path();
    if (ec) return false;
    const fs::path root = fs::weakly_canonical(folder, ec);
    if (ec) return false;
    return parent == root && fs::is_regular_file(file, ec);
}

void AudioLibraryCache::fetch(const Item& item, FetchDone done) {
    if (std::optional<fs::path> file = localFile(item.id)) {
        post_([done = std::move(done), file = *file] { done(file); });
        return;
    }
    const fs::path file = fileURL(item.id);
    if (auto it = tasks_.find(file); it != tasks_.end()) {
        it->second.waiters.push_back(std::move(done));
        return;
    }
    Task& task = tasks_[file];
    task.id = item.id;
    task.waiters.push_back(std::move(done));
    progress_[item.id] = 0;
    emit progressChanged();
    download(item, file);
}

bool AudioLibraryCache::isDownloading(const std::string& id) const { return tasks_.count(fileURL(id)) > 0; }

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
    request.maxBytes = byteCap(item.size);
    request.timeout = std::chrono::milliseconds(0);  // a long track on a slow line may take long
    request.stallTimeout = std::chrono::seconds(60);
    std::weak_ptr<int> alive = alive_;
    tasks_[file].transfer = client_->get(std::move(request), [this, alive, item, file](HttpsResult r) {
        if (!alive.lock()) return;  // the client's poster is the main thread too
        if (!r.succeeded()) {
            finish(file, fromTransfer(r));
            return;
        }
        // The checks read the whole file: off the main thread, back for the move.
        const fs::path part = r.file;
        work_->add([this, post = post_, item, file, part] {
            std::optional<Error> failed = AudioLibraryCacheCheck::check(part, item);
            post([this, file, part, failed] {
                if (failed) finish(file, *failed);
                else moveIntoPlace(file, part);
            });
        });
    });
}

void AudioLibraryCache::moveIntoPlace(const fs::path& file, const fs::path& part) {
    std::error_code ec;
    fs::remove(file, ec);
    fs::rename(part, file, ec);
    if (ec) finish(file, fileError(ec, file));
    else finish(file, file);
}

void AudioLibraryCache::finish(const fs::path& file, const FetchResult& result) {
    auto it = tasks_.find(file);
    if (it == tasks_.end()) return;
    const std::string id = it->second.id;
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
    for (const FetchDone& done : waiters) done(result);
}

void AudioLibraryCache::setLoadedIDs(const std::vector<std::string>& ids) {
    loadedIDs_.clear();
    for (const std::string& id : ids) {
        std::vector<std::string>& named = loadedIDs_[AudioLibraryFolder::fileStem(id)];
        if (std::find(named.begin(), named.end(), id) == named.end()) named.push_back(id);
    }
    refreshCachedIDs();
}

void AudioLibraryCache::refreshCachedIDs() {
    std::set<std::string> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!endsWith(name, AudioLibraryFolder::kItemExtension)) continue;
        const std::string stem = name.substr(0, name.size() - AudioLibraryFolder::kItemExtension.size());
        if (auto known = loadedIDs_.find(stem); known != loadedIDs_.end())
            found.insert(known->second.begin(), known->second.end());
        else
            found.insert(stem);
    }
    if (found != cachedIDs_) {
        cachedIDs_ = std::move(found);
        emit cachedIDsChanged();
    }
}

std::int64_t AudioLibraryCache::totalBytes(const fs::path& folder) {
    std::int64_t total = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sizeError;
        if (!it->is_regular_file(sizeError)) continue;
        const std::uintmax_t size = it->file_size(sizeError);
        if (!sizeError) total += static_cast<std::int64_t>(size);
    }
    return total;
}

void AudioLibraryCache::measureFolderSize() {
    if (measuring_) {
        measureAgain_ = true;
        return;
    }
    measuring_ = true;
    work_->add([this, post = post_, folder = folder_] {
        const std::int64_t bytes = totalBytes(folder);
        post([this, bytes] {
            measuring_ = false;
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
    std::vector<fs::path> entries;
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    for (const fs::path& entry : entries) {
        if (running.count(entry)) continue;
        std::error_code removeError;
        fs::remove_all(entry, removeError);
    }
    refreshCachedIDs();
    measureFolderSize();
}

}  // namespace tavlen
