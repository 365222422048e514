// The download host as a source of the voice model: one GET for the manifest, one per file,
// HTTPS only and HTTP 200 only.
#include "Tavlen/voice/pack/KokoroVoicePackSource.h"

#include "model/timeline/AIToolFailure.h"
#include "platform/net/HttpsClient.h"
#include "platform/text/Elided.h"

#include <optional>
#include <system_error>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using platform::net::HttpsClient;
using platform::net::HttpsRequest;
using platform::net::HttpsResult;

// The path's pieces percent-encoded, so a "?", "#" or space in a file name stays in the path.
std::string encodedPath(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Room past a file's listed size for the page of a refusal (a 404 for a file of 0 bytes).
constexpr std::int64_t kErrorPageBytes = 64 * 1024;

std::exception_ptr transferError(const HttpsResult& r) {
    if (r.kind == HttpsResult::Kind::cancelled) return std::make_exception_ptr(KokoroVoiceCancelled());
    return std::make_exception_ptr(KokoroVoiceTransportError(r.message));
}

class RemoteSource final : public KokoroVoicePackSource {
public:
    RemoteSource(std::string base, HttpsClient& client) : base_(std::move(base)), client_(client) {}
    ~RemoteSource() override { cancel(); }

    void fetchManifest(ManifestDone done) override {
        const std::string address = base_ + "manifest.json";
        if (!HttpsClient::isHttpsURL(address)) {
            refuse(address, [done = std::move(done)](std::exception_ptr e) { done({}, e); });
            return;
        }
        HttpsRequest request;
        request.url = address;
        request.maxBytes = static_cast<std::int64_t>(KokoroVoiceManifest::kMaxManifestBytes);
        current_ = client_.get(std::move(request), [done = std::move(done)](HttpsResult r) {
            if (r.kind != HttpsResult::Kind::ok) return done({}, transferError(r));
            if (r.status != kSuccessStatus) return done({}, std::make_exception_ptr(AIToolFailure(manifestStatusMessage(r.status))));
            done(std::move(r.body), nullptr);
        });
    }

    void fetchFile(const KokoroVoiceManifest::File& file, const fs::path& destination, Progress progress,
                   FileDone done) override {
        const std::string address = base_ + encodedPath(file.path);
        if (!HttpsClient::isHttpsURL(address)) {
            refuse(address, std::move(done));
            return;
        }
        HttpsRequest request;
        request.url = address;
        request.toFile = destination;
        // A file longer than its listed size is damaged: the transfer stops soon after the size,
        // late enough that a refusal's error page still arrives and is told by its status.
        request.maxBytes = file.size + kErrorPageBytes;
        request.timeout = std::chrono::milliseconds(0);  // a large model file on a slow line takes long
        request.stallTimeout = std::chrono::seconds(60);
        const double size = static_cast<double>(file.size);
        request.onProgress = [progress = std::move(progress), size](std::int64_t received, std::int64_t) {
            if (progress && size > 0) progress(static_cast<double>(received) / size);
        };
        current_ = client_.get(std::move(request), [done = std::move(done), destination, path = file.path](HttpsResult r) {
            std::error_code ec;
            if (r.kind == HttpsResult::Kind::tooLarge) return done(std::make_exception_ptr(AIToolFailure(damagedMessage(path))));
            if (r.kind != HttpsResult::Kind::ok) return done(transferError(r));
            if (r.status != kSuccessStatus || r.file.empty()) {
                if (!r.file.empty()) fs::remove(r.file, ec);
                return done(std::make_exception_ptr(AIToolFailure(fileStatusMessage(r.status))));
            }
            fs::rename(r.file, destination, ec);
            if (ec) {
                std::error_code ignored;
                fs::remove(r.file, ignored);
                return done(std::make_exception_ptr(fs::filesystem_error("could not move the downloaded voice file",
                                                                         r.file, destination, ec)));
            }
            done(nullptr);
        });
    }

    void cancel() override {
        if (current_) client_.cancel(*current_);
    }

private:
    template <typename Done>
    void refuse(const std::string& address, Done done) {
        // Through the client, so the refusal arrives later on the poster's thread like any answer.
        HttpsRequest request;
        request.url = address;
        current_ = client_.get(std::move(request), [done = std::move(done), address](HttpsResult) {
            done(std::make_exception_ptr(AIToolFailure(httpsOnlyMessage(address))));
        });
    }

    std::string base_;
    HttpsClient& client_;
    std::optional<HttpsClient::TransferId> current_;
};

}  // namespace

std::unique_ptr<KokoroVoicePackSource> KokoroVoicePackSource::remote(std::string baseAddress, HttpsClient& client) {
    if (baseAddress.empty() || baseAddress.back() != '/') baseAddress += '/';
    return std::make_unique<RemoteSource>(std::move(baseAddress), client);
}

std::string KokoroVoicePackSource::manifestStatusMessage(long status) {
    return "Orvik could not reach its voice download (HTTP " + std::to_string(status) +
           "). Check the internet connection and try again.";
}

std::string KokoroVoicePackSource::fileStatusMessage(long status) {
    return "Orvik could not download a voice file (HTTP " + std::to_string(status) + ").";
}

std::string KokoroVoicePackSource::damagedMessage(const std::string& path) {
    return "A downloaded voice file was damaged (" + path + "). Try the download again.";
}

std::string KokoroVoicePackSource::httpsOnlyMessage(const std::string& address) {
    return "Orvik downloads its voices over HTTPS only, so it did not fetch \u201C" +
           platform::text::middleElided(address, 120) + "\u201D.";
}

}  // namespace tavlen
