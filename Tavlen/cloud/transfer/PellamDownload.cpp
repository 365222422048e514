// PellamAPI::download: a result link fetched into a hidden part file beside the destination,
// resumed where a cut left it, checked against the free space of its volume, and moved into
// place only once it is complete and non-empty. Every failure removes the part file and
// leaves the destination as it was.
#include "Tavlen/cloud/api/PellamAPI.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/transfer/CloudTransferDelegate.h"
#include "Tavlen/cloud/transfer/PellamTransferFailure.h"
#include "Tavlen/cloud/transfer/PellamTransferLimits.h"

#include "platform/system/VolumeCapacity.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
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
using Clock = std::chrono::steady_clock;

// Shared with the client's progress callback, which may be handed over after the transfer
// returned: it holds what the callback touches.
struct DownloadWatch {
    explicit DownloadWatch(const PellamAPI::Progress& progress) : delegate(progress) {}
    CloudTransferDelegate delegate;
    std::stop_source stop;
    std::string folder;
    std::atomic<bool> noRoom{false};
    // The bytes already in the part file when this attempt began, and the whole size when known.
    std::atomic<std::int64_t> have{0};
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

// The whole size an answer gives: a 206's "bytes N-M/T", or a 200's Content-Length.
std::optional<std::int64_t> wholeSize(const HttpsResult& result) {
    if (result.status == 206) {
        const std::string* range = result.header("content-range");
        if (!range) return std::nullopt;
        const std::size_t slash = range->rfind('/');
        if (slash == std::string::npos) return std::nullopt;
        return decimal(std::string_view(*range).substr(slash + 1));
    }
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

// Answers that say "not now" rather than "no": a time-out, too many requests, a server error.
bool downloadWorthRetrying(long status) { return status == 408 || status == 429 || (status >= 500 && status <= 599); }

// The pause before the n-th retry: n units (a second each by default), never past the
// transfer's deadline. False when the caller stopped meanwhile.
bool downloadPause(int retry, std::chrono::milliseconds unit, Clock::time_point deadline, std::stop_token stop) {
    const Clock::time_point until = std::min(deadline, Clock::now() + retry * unit);
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_until(lock, stop, until, [] { return false; });
    return !stop.stop_requested();
}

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

    const Clock::time_point deadline = Clock::now() + kPellamTransferTime;
    int resumes = 0;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) throw PellamFailure::network("the download timed out");
        const std::int64_t have = watch->have.load();
        platform::net::HttpsRequest request;
        request.url = source;
        request.timeout = left;
        // The client counts the part file's bytes against the cap when it continues one.
        request.maxBytes = kPellamMostDownloadBytes;
        request.toFile = destination;
        request.partFile = part.path;
        request.resumeFrom = have;
        request.keepCutPart = true;
        request.onProgress = [watch](std::int64_t received, std::int64_t total) {
            // A resumed answer (206) continues the part file; one that starts afresh announces
            // the whole size again.
            const std::int64_t had = watch->have.load();
            const std::int64_t whole = watch->whole.load();
            const std::int64_t base = had > 0 && (total <= 0 || whole < 0 || had + total == whole) ? had : 0;
            watch->delegate.report(base + received, total > 0 ? base + total : 0);
            if (total > received) {
                const std::optional<std::int64_t> free = platform::availableCapacity(watch->folder);
                if (free && total - received > *free) {
                    watch->noRoom = true;
                    watch->stop.request_stop();
                }
            }
        };
        const HttpsResult result = session->perform(std::move(request), watch->stop.get_token());
        if (result.kind == HttpsResult::Kind::ok && !(result.status >= 200 && result.status <= 299)) {
            // A busy or failing server: ask again after a pause, from what the part file holds.
            if (!downloadWorthRetrying(result.status) || resumes == kPellamMostResumes)
                throw PellamFailure::badAnswer(static_cast<int>(result.status));
            ++resumes;
            if (!downloadPause(resumes, downloadRetryPause, deadline, stop)) throw PellamCancelled();
            watch->have = std::max<std::int64_t>(fileSize(part.path), 0);
            continue;
        }
        if (result.kind == HttpsResult::Kind::ok) {
            // A continuation must belong to the same file: the whole size it names is the first one.
            const std::optional<std::int64_t> whole = wholeSize(result);
            if (result.resumed && watch->whole.load() >= 0 && whole != watch->whole.load())
                throw PellamFailure::network("the download changed while it was resumed");
            if (!result.resumed) watch->whole = whole.value_or(-1);
            break;
        }
        if (watch->noRoom.load()) throw PellamFailure::network("there is not enough free space for the download");
        if (stop.stop_requested()) throw PellamCancelled();
        const bool cut = result.kind == HttpsResult::Kind::transport || result.kind == HttpsResult::Kind::timedOut;
        if (!cut || resumes == kPellamMostResumes) throwTransferFailure(result, "the download");
        // Cut part-way: go on from what the part file holds at once; a connection that broke
        // before any byte came is tried again after a pause.
        if (watch->whole.load() < 0) {
            if (const std::optional<std::int64_t> whole = wholeSize(result)) watch->whole = *whole;
        }
        ++resumes;
        if (result.bytes <= 0 && !downloadPause(resumes, downloadRetryPause, deadline, stop)) throw PellamCancelled();
        watch->have = std::max<std::int64_t>(fileSize(part.path), 0);
    }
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
