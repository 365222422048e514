#pragma once
// Where an install reads the voice model from: the download host over HTTPS, or a folder on
// disk that holds the same layout (the pack in the resources). Both hand their bytes to the
// same staging, verification and swap of KokoroVoicePack. Qt-free.
#include "Tavlen/voice/pack/KokoroVoiceManifest.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace platform::net {
class HttpsClient;
}

namespace tavlen {

// An install or one of its transfers was stopped.
class KokoroVoiceCancelled : public std::runtime_error {
public:
    KokoroVoiceCancelled() : std::runtime_error("The voice download was stopped.") {}
};

// No connection, a time-out, a certificate refused, a cut or oversized transfer: the network
// layer's own words.
class KokoroVoiceTransportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class KokoroVoicePackSource {
public:
    using Poster = std::function<void(std::function<void()>)>;
    // Bytes, or the error that ended the fetch (null on success).
    using ManifestDone = std::function<void(std::string bytes, std::exception_ptr error)>;
    using FileDone = std::function<void(std::exception_ptr error)>;
    using Progress = std::function<void(double fraction)>;

    virtual ~KokoroVoicePackSource() = default;

    // Calls `done` once, later, on the poster's thread.
    virtual void fetchManifest(ManifestDone done) = 0;
    // Brings `file` to `destination` (which does not exist yet); on failure nothing is left
    // there. `progress` gets the fraction of this file. Calls `done` once, later.
    virtual void fetchFile(const KokoroVoiceManifest::File& file, const std::filesystem::path& destination,
                           Progress progress, FileDone done) = 0;
    // Ends the running fetch with KokoroVoiceCancelled (or the network's cancellation).
    virtual void cancel() = 0;

    // The manifest and files below `baseAddress` ("…/v1/"), fetched through `client`, whose
    // poster runs the callbacks. Anything but an https:// base is refused before the network.
    static std::unique_ptr<KokoroVoicePackSource> remote(std::string baseAddress, platform::net::HttpsClient& client);
    // The manifest and files of `folder`, copied on a worker the source owns; callbacks go
    // through `poster`.
    static std::unique_ptr<KokoroVoicePackSource> folder(std::filesystem::path folder, Poster poster);

    // The one status a fetch accepts; every other one, 2xx or not, is a failure.
    static constexpr long kSuccessStatus = 200;
    static std::string manifestStatusMessage(long status);  // "Orvik could not reach its voice download (HTTP …"
    static std::string fileStatusMessage(long status);      // "Orvik could not download a voice file (HTTP …)."
    static std::string damagedMessage(const std::string& path);
    static std::string httpsOnlyMessage(const std::string& address);
};

}  // namespace tavlen
