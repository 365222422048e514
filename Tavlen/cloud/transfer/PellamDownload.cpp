// PellamAPI::download: a result link fetched into a hidden part file beside the destination,
// checked against the free space of its volume, and moved into place only once it is complete
// and non-empty. Every failure removes the part file and
// leaves the destination as it was.
#include "Tavlen/cloud/api/PellamAPI.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/transfer/CloudTransferDelegate.h"
#include "Tavlen/cloud/transfer/PellamTransferFailure.h"
#include "Tavlen/cloud/transfer/PellamTransferLimits.h"

#include "platform/system/VolumeCapacity.h"

#include <atomic>
#include <charconv>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using platform::net::HttpsResult;

// Shared with the client's progress callback, which may be handed over after the transfer
// returned: it holds what the callback touches.
struct DownloadWatch {
    explicit DownloadWatch(const PellamAPI::Progress& progress) : delegate(progress) {}
    CloudTransferDelegate delegate;
    std::stop_source stop;
    std::string folder;
    std::atomic<bool> noRoom{false};
    // The whole size the answer names, when it names one.
    std::atomic<std::int64_t> whole{-1};
};

// Removes the part file when the download ends without moving it into place.
struct PartFileGuard {
    fs::path path;
    bool kept = false;
    ~PartFileGuard() {
        if (!kept) ::unlink(path.c_str());
    }
};

std::optional<std::int64_t> decimal(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

// The whole size an answer gives: its Content-Length.
std::optional<std::int64_t> wholeSize(const HttpsResult& result) {
    const std::string* length = result.header("content-length");
    return length ? decimal(*length) : std::nullopt;
}

std::int64_t fileSize(const fs::path& path) {
    struct stat facts {};
    if (::lstat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) return -1;
    return facts.st_size;
}

void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

const char* const kNoFile = "the download did not produce a file";

}  // namespace

void PellamAPI::download(const std::string& source, const fs::path& destination, const Progress& progress,
                         std::stop_token stop) const {
    // The service hands over the link; anything but https is no answer we can use.
    if (!platform::net::HttpsClient::isHttpsURL(source)) throw PellamFailure::badAnswer(200);
    if (stop.stop_requested()) throw PellamCancelled();
    if (!session) throw PellamFailure::network("no HTTPS client");
    const fs::path name = destination.filename();
    if (name.empty() || name == "." || name == "..") throw PellamFailure::network("the download has no file name");
    const fs::path folder = destination.parent_path().empty() ? fs::path(".") : destination.parent_path();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) throw PellamFailure::network("the download's folder does not exist");
    if (fs::is_directory(fs::symlink_status(destination, ec)))
        throw PellamFailure::network("the download's destination is a folder");

    PartFileGuard part{pellamPartFile(destination)};
    auto watch = std::make_shared<DownloadWatch>(progress);
    watch->folder = folder.string();
    std::stop_callback forward(stop, [watch] { watch->stop.request_stop(); });

    // One request: a failure of any kind ends the download (the callers decide what follows).
    platform::net::HttpsRequest request;
    request.url = source;
    request.timeout = kPellamTransferTime;
    request.maxBytes = kPellamMostDownloadBytes;
    request.toFile = destination;
    request.partFile = part.path;
    request.onProgress = [watch](std::int64_t received, std::int64_t total) {
        watch->delegate.report(received, total > 0 ? total : 0);
        if (total > received) {
            const std::optional<std::int64_t> free = platform::availableCapacity(watch->folder);
            if (free && total - received > *free) {
                watch->noRoom = true;
                watch->stop.request_stop();
            }
        }
    };
    const HttpsResult result = session->perform(std::move(request), watch->stop.get_token());
    if (result.kind == HttpsResult::Kind::ok && !(result.status >= 200 && result.status <= 299))
        throw PellamFailure::badAnswer(static_cast<int>(result.status));
    if (result.kind != HttpsResult::Kind::ok) {
        if (watch->noRoom.load()) throw PellamFailure::network("there is not enough free space for the download");
        if (stop.stop_requested()) throw PellamCancelled();
        throwTransferFailure(result, "the download");
    }
    watch->whole = wholeSize(result).value_or(-1);
    watch->delegate.close();

    const std::int64_t size = fileSize(part.path);
    if (size <= 0) throw PellamFailure::network(kNoFile);
    if (watch->whole.load() >= 0 && size != watch->whole.load())
        throw PellamFailure::network("the download ended before it was complete");
    if (::rename(part.path.c_str(), destination.c_str()) != 0)
        throw PellamFailure::network(std::strerror(errno));
    part.kept = true;
    syncFolder(folder);
    watch->delegate.finished();
}

}  // namespace tavlen
