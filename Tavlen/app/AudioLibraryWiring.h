#pragma once
// The audio library as the application starts it: one HTTPS client for the manifests and the
// item files, the shared stores below the download host's address, the shared cache on that same
// client, the audition, the projects' road to library files (ProjectServices::libraryAudio) and
// the timeline drop of library items (ProjectServices::libraryDrop).
#include "Tavlen/tools/audiolibrary/AudioLibraryProjectSource.h"
#include "Tavlen/tools/audiolibrary/ManifestFetch.h"

#include <atomic>
#include <chrono>
#include <memory>

namespace platform::net {
class HttpsClient;
}

namespace tavlen {

class AudioLibraryCache;
class SettingsStore;
struct ProjectServices;

class AudioLibraryWiring {
public:
    // Names a certificate file that the library's client trusts instead of the system's. Only the
    // tests set it (their local HTTPS server has a certificate of its own); it is read once, at
    // start-up, and certificates are verified all the same.
    static constexpr const char* caFileVariable = "TAVLEN_TEST_CA_FILE";
    // How long a project's worker waits for one item file before it gives up on it.
    static constexpr std::chrono::minutes itemFetchBound{10};

    // Sets up the shared stores and the shared cache on the application's library client, on the
    // main thread, before either is used; once per process.
    explicit AudioLibraryWiring(const SettingsStore* settings);
    // Ends the waits of workers still blocked on an item file.
    ~AudioLibraryWiring();
    AudioLibraryWiring(const AudioLibraryWiring&) = delete;
    AudioLibraryWiring& operator=(const AudioLibraryWiring&) = delete;

    // Hands the library to every project made with `services`.
    void install(ProjectServices& services);

    // A store's manifest load on `client`: a GET to memory within the store's time-out, under the
    // manifest's size cap. `client` posts to the main thread and outlives the fetch.
    static ManifestFetch manifestFetch(platform::net::HttpsClient& client);
    // An item file for a worker thread: `cache` fetches it on the main thread while the worker
    // waits, at most `bound`, and no longer once the caller's flag or `closing` turns true.
    static AudioLibraryProjectSource::ItemFetch itemFetch(AudioLibraryCache& cache,
                                                          std::shared_ptr<const std::atomic<bool>> closing,
                                                          std::chrono::milliseconds bound);

private:
    std::shared_ptr<std::atomic<bool>> closing_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace tavlen
