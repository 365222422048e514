#include "Tavlen/app/AudioLibraryWiring.h"

#include "Tavlen/app/interface/AppLanguage.h"
#include "Tavlen/editor/controller/ProjectServices.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryAudition.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryCache.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryManifest.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryPanel.h"
#include "Tavlen/tools/audiolibrary/AudioLibrarySource.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryStore.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryTimelineDrop.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryWaitClock.h"
#include "platform/net/HttpsClient.h"
#include "platform/text/Elided.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using platform::net::HttpsClient;
using platform::net::HttpsRequest;
using platform::net::HttpsResult;

// The longest certificate path taken from the environment.
constexpr std::size_t kMaxCAPathBytes = 4096;

std::optional<fs::path> testCAFile() {
    const char* value = std::getenv(AudioLibraryWiring::caFileVariable);
    if (!value || !*value || std::strlen(value) > kMaxCAPathBytes) return std::nullopt;
    // Anything but a certificate file leaves the system's certificates in force.
    std::error_code ec;
    if (!fs::is_regular_file(value, ec)) return std::nullopt;
    return fs::path(value);
}

// The one client of the library, made once at start-up. A function-local object made before
// the shared cache, so that it is destroyed after the cache, which cancels its transfers on it.
HttpsClient& libraryClient() {
    static HttpsClient client(HttpsClient::Options{
        .caFile = testCAFile(),
        .poster = [](std::function<void()> fn) { MainThread::post(std::move(fn)); },
        .userAgent = "Orvik"});
    return client;
}

std::string quotedTitle(const AudioLibraryItem& item) {
    return "\u201C" + platform::text::middleElided(item.title.empty() ? item.id : item.title, 80) + "\u201D";
}

}  // namespace

ManifestFetch AudioLibraryWiring::manifestFetch(HttpsClient& client) {
    return [&client](const std::string& url, std::chrono::seconds timeout, std::function<void(ManifestFetchResult)> done) {
        HttpsRequest request;
        request.url = url;
        request.timeout = timeout;
        request.maxBytes = static_cast<std::int64_t>(AudioLibraryManifest::maxBytes);
        client.get(std::move(request), [done = std::move(done)](HttpsResult answer) {
            ManifestFetchResult result;
            if (answer.kind == HttpsResult::Kind::ok) {
                result.body = std::move(answer.body);
                result.httpStatus = static_cast<int>(answer.status);
            } else {
                result.error = answer.message;
            }
            done(std::move(result));
        });
    };
}

AudioLibraryProjectSource::ItemFetch AudioLibraryWiring::itemFetch(AudioLibraryCache& cache,
                                                                   std::shared_ptr<const std::atomic<bool>> closing,
                                                                   std::chrono::milliseconds bound) {
    return [&cache, closing, bound](const AudioLibraryItem& item, const std::atomic<bool>& cancelled) -> fs::path {
        struct Answer {
            std::mutex mutex;
            std::condition_variable ready;
            std::optional<AudioLibraryCache::FetchResult> result;
        };
        auto answer = std::make_shared<Answer>();
        // The cache lives on the main thread; the worker only waits for what it answers.
        MainThread::post([&cache, wanted = AudioLibraryCacheItem::of(item), answer] {
            cache.fetch(wanted, [answer](const AudioLibraryCache::FetchResult& result) {
                std::lock_guard lock(answer->mutex);
                answer->result = result;
                answer->ready.notify_all();
            });
        });
        const auto deadline = std::chrono::steady_clock::now() + bound;
        std::unique_lock lock(answer->mutex);
        while (!answer->result) {
            // A download left behind goes on in the cache; only this wait ends.
            if (cancelled.load() || closing->load())
                throw std::runtime_error("The download of " + quotedTitle(item) + " was stopped.");
            if (std::chrono::steady_clock::now() >= deadline)
                throw std::runtime_error("The download of " + quotedTitle(item) + " took too long.");
            answer->ready.wait_for(lock, std::chrono::milliseconds(100));
        }
        if (const fs::path* file = std::get_if<fs::path>(&*answer->result)) return *file;
        throw std::runtime_error(std::get<AudioLibraryCacheError>(*answer->result).description());
    };
}

AudioLibraryWiring::AudioLibraryWiring(const SettingsStore* settings) {
    HttpsClient& client = libraryClient();
    AudioLibraryStore::configureShared({.fetch = manifestFetch(client),
                                        .baseAddress = AudioLibraryHost::baseAddress(settings),
                                        .libraryFolder = {}});
    AudioLibraryCache::configureShared(&client);
    // A streamed audition trusts what the library's client trusts.
    AudioLibraryAudition::Options audition;
    audition.caFile = testCAFile();
    AudioLibraryAudition::configureShared(std::move(audition));
}

AudioLibraryWiring::~AudioLibraryWiring() { closing_->store(true); }

void AudioLibraryWiring::install(ProjectServices& services) {
    services.libraryAudio = std::make_shared<AudioLibraryProjectSource>(
        AudioLibraryStore::all(), makeMainThreadWaitClock(),
        itemFetch(AudioLibraryCache::shared(), closing_, itemFetchBound));
    // Library items dragged onto a timeline land through the shared cache.
    services.libraryDrop = std::make_shared<AudioLibraryTimelineDrop>();
    // The library column's audio page: the shared library, in the interface language in force.
    services.libraryAudioPanel = [](VideoEditProject& project, PlayerClock& clock, QWidget* parent) -> QWidget* {
        AudioLibraryPanel::Options options;
        options.isChinese = [] { return AppLanguageStore::shared().resolvedCode().starts_with("zh"); };
        return new AudioLibraryPanel(project, clock, std::move(options), parent);
    };
}

}  // namespace tavlen
