#include "platform/net/HttpsClient.h"

#include "platform/system/WriteFully.h"
#include "platform/system/ThreadName.h"
#include "platform/text/Elided.h"

#include <curl/curl.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace platform::net {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A non-2xx answer of a file GET keeps this much of its body for the caller's message.
constexpr std::size_t kErrorBodyBytes = 64 << 10;
constexpr long kReadBufferBytes = 256 << 10;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string shown(const std::string& url) { return "\u201C" + text::middleElided(url, 120) + "\u201D"; }

bool writeAll(int fd, const char* data, std::size_t size) { return platform::writeFully(fd, data, size) == 0; }

long millisOption(std::chrono::milliseconds value) {
    return value.count() > 0 ? static_cast<long>(value.count()) : 0L;
}

}  // namespace

struct Transfer {
    HttpsClient::TransferId id = 0;
    HttpsRequest request;
    std::function<void(HttpsResult)> done;
    std::shared_ptr<std::function<void(std::int64_t, std::int64_t)>> onProgress;
    std::optional<HttpsResult> refusal;  // finished before reaching the network

    CURL* easy = nullptr;
    fs::path partPath;
    int fd = -1;
    bool decided = false;  // the answer's status is known: the body's place is chosen
    bool bodyToFile = false;
    bool capped = false;
    bool fileFailed = false;
    std::string fileError;
    std::atomic<bool> cancelled{false};
    std::int64_t received = 0;
    Clock::time_point lastProgress{};
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        if (fd >= 0) ::close(fd);
        if (easy) curl_easy_cleanup(easy);
    }

    void removePart() {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
        if (!partPath.empty()) {
            std::error_code ec;
            fs::remove(partPath, ec);
        }
    }

    // A stale ".part" (or anything planted under its name) goes before the transfer starts, so
    // that whatever ends the transfer leaves none behind; it is never followed.
    void clearPart() {
        partPath = fs::path(request.toFile->string() + ".part");
        ::unlink(partPath.c_str());
    }

    bool openPart() {
        fd = ::open(partPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            fileFailed = true;
            fileError = std::strerror(errno);
            return false;
        }
        return true;
    }

    void decide() {
        if (decided) return;
        decided = true;
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        bodyToFile = request.toFile && status >= 200 && status <= 299;
        if (bodyToFile) {
            openPart();
        } else if (!request.toFile) {
            // One allocation for an announced body that fits the cap, instead of doublings.
            curl_off_t announced = -1;
            curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
            if (announced > 0 && announced <= request.maxBytes) body.reserve(static_cast<std::size_t>(announced));
        }
    }

    static std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const std::size_t length = size * count;
        t->decide();
        if (t->fileFailed) return CURL_WRITEFUNC_ERROR;
        if (t->received + static_cast<std::int64_t>(length) > t->request.maxBytes) {
            t->capped = true;
            return CURL_WRITEFUNC_ERROR;
        }
        t->received += static_cast<std::int64_t>(length);
        if (t->bodyToFile) {
            if (!writeAll(t->fd, data, length)) {
                t->fileFailed = true;
                t->fileError = std::strerror(errno);
                return CURL_WRITEFUNC_ERROR;
            }
        } else if (!t->request.toFile) {
            t->body.append(data, length);
        } else if (t->body.size() < kErrorBodyBytes) {
            t->body.append(data, std::min(length, kErrorBodyBytes - t->body.size()));
        }
        return length;
    }

    std::string body;
};

struct HttpsClient::Worker {
    explicit Worker(Options o) : options(std::move(o)) {
        initCurlOnce();
        multi = curl_multi_init();
        thread = std::thread([this] { run(); });
    }

    ~Worker() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        curl_multi_wakeup(multi);
        thread.join();
        curl_multi_cleanup(multi);
    }

    void post(std::function<void()> fn) {
        if (options.poster) options.poster(std::move(fn));
        else fn();
    }

    static int onProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
        auto* self = static_cast<std::pair<Worker*, Transfer*>*>(user);
        Transfer* t = self->second;
        if (t->cancelled.load()) return 1;
        if (t->onProgress && now > 0) {
            const Clock::time_point at = Clock::now();
            if (at - t->lastProgress >= kProgressInterval) {
                t->lastProgress = at;
                self->first->post([fn = t->onProgress, now = std::int64_t(now), total = std::int64_t(total)] {
                    (*fn)(now, total);
                });
            }
        }
        return 0;
    }

    void start(std::unique_ptr<Transfer> t) {
        if (t->refusal) {
            deliver(*t, std::move(*t->refusal));
            return;
        }
        if (t->request.toFile) t->clearPart();
        CURL* e = curl_easy_init();
        t->easy = e;
        const HttpsRequest& r = t->request;
        curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        if (options.caFile) curl_easy_setopt(e, CURLOPT_CAINFO, options.caFile->c_str());
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_USERAGENT, options.userAgent.c_str());
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, millisOption(r.timeout));
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, millisOption(r.connectTimeout));
        if (r.stallTimeout.count() > 0) {
            curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>((r.stallTimeout.count() + 999) / 1000));
        }
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.maxBytes));
        // Larger reads than libcurl's 16 KiB default, as the curl tool uses: fewer callbacks.
        curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReadBufferBytes);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::onWrite);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
        progressData[t->id] = {this, t.get()};
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Worker::onProgress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, &progressData[t->id]);
        curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
        curl_multi_add_handle(multi, e);
        running.emplace(t->id, std::move(t));
    }

    HttpsResult outcome(Transfer& t, CURLcode code) {
        HttpsResult r;
        r.bytes = t.received;
        const std::string& url = t.request.url;
        auto detail = [&] { return t.errorBuffer[0] ? std::string(t.errorBuffer) : std::string(curl_easy_strerror(code)); };
        if (t.cancelled.load()) {
            r.kind = HttpsResult::Kind::cancelled;
            r.message = "The download of " + shown(url) + " was cancelled.";
        } else if (t.capped || code == CURLE_FILESIZE_EXCEEDED) {
            r.kind = HttpsResult::Kind::tooLarge;
            r.message = "The answer from " + shown(url) + " is larger than " + std::to_string(t.request.maxBytes) +
                        " bytes and was stopped.";
        } else if (t.fileFailed) {
            r.kind = HttpsResult::Kind::file;
            r.message = "Could not write the download of " + shown(url) + ": " + t.fileError + ".";
        } else if (code == CURLE_OK) {
            r.kind = HttpsResult::Kind::ok;
            curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &r.status);
            t.decide();  // an empty body never reached the write callback
            if (t.fileFailed) {
                r.kind = HttpsResult::Kind::file;
                r.message = "Could not write the download of " + shown(url) + ": " + t.fileError + ".";
            }
        } else if (code == CURLE_UNSUPPORTED_PROTOCOL) {
            r.kind = HttpsResult::Kind::refused;
            r.message = "The server sent " + shown(url) + " to an address that is not https:// (refused).";
        } else if (code == CURLE_OPERATION_TIMEDOUT) {
            r.kind = HttpsResult::Kind::timedOut;
            r.message = "The server at " + shown(url) + " took too long to answer.";
        } else {
            r.kind = HttpsResult::Kind::transport;
            r.message = "Could not download " + shown(url) + ": " + detail() + ".";
        }
        r.body = std::move(t.body);
        if (r.succeeded() && t.bodyToFile) {
            ::fdatasync(t.fd);
            if (::close(t.fd) != 0) {
                r.kind = HttpsResult::Kind::file;
                r.message = "Could not write the download of " + shown(url) + ": " + std::strerror(errno) + ".";
            }
            t.fd = -1;
            if (r.kind == HttpsResult::Kind::ok) r.file = t.partPath;
        }
        if (r.file.empty()) t.removePart();
        return r;
    }

    void deliver(Transfer& t, HttpsResult r) {
        post([done = std::move(t.done), r = std::move(r)]() mutable { done(std::move(r)); });
    }

    void finish(TransferId id, CURLcode code) {
        auto it = running.find(id);
        if (it == running.end()) return;
        std::unique_ptr<Transfer> t = std::move(it->second);
        running.erase(it);
        curl_multi_remove_handle(multi, t->easy);
        progressData.erase(id);
        HttpsResult r = outcome(*t, code);
        deliver(*t, std::move(r));
    }

    void run() {
        nameCurrentThread("Tavlen.HttpsClient");
        for (;;) {
            std::deque<std::unique_ptr<Transfer>> starting;
            std::vector<TransferId> cancelling;
            bool everything = false;
            {
                std::lock_guard lock(mutex);
                if (stopping) break;
                starting.swap(pending);
                cancelling.swap(toCancel);
                everything = std::exchange(cancelEverything, false);
            }
            for (auto& t : starting) start(std::move(t));
            if (everything)
                for (const auto& [id, t] : running) cancelling.push_back(id);
            for (TransferId id : cancelling) {
                auto it = running.find(id);
                if (it == running.end()) continue;
                it->second->cancelled = true;
                finish(id, CURLE_ABORTED_BY_CALLBACK);
            }
            int still = 0;
            curl_multi_perform(multi, &still);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                Transfer* t = nullptr;
                curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
                if (t) finish(t->id, msg->data.result);
            }
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        // Stopping: no callback leaves any more; what was half written goes.
        for (auto& [id, t] : running) {
            curl_multi_remove_handle(multi, t->easy);
            t->removePart();
        }
        running.clear();
        progressData.clear();
        std::lock_guard lock(mutex);
        pending.clear();
    }

    Options options;
    CURLM* multi = nullptr;
    std::mutex mutex;
    std::deque<std::unique_ptr<Transfer>> pending;
    std::vector<TransferId> toCancel;
    bool cancelEverything = false;
    bool stopping = false;
    std::atomic<TransferId> nextId{1};
    // Worker thread only.
    std::map<TransferId, std::unique_ptr<Transfer>> running;
    std::map<TransferId, std::pair<Worker*, Transfer*>> progressData;
    std::thread thread;
};

HttpsClient::HttpsClient(Options options) : worker_(std::make_unique<Worker>(std::move(options))) {}
HttpsClient::HttpsClient() : HttpsClient(Options{}) {}
HttpsClient::~HttpsClient() = default;

bool HttpsClient::isHttpsURL(const std::string& url) {
    if (url.empty() || url.size() > kMaxURLBytes) return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false;
    initCurlOnce();
    CURLU* h = curl_url();
    bool ok = false;
    if (curl_url_set(h, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        if (curl_url_get(h, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(h, CURLUPART_HOST, &host, 0) == CURLUE_OK)
            ok = std::string_view(scheme) == "https" && host[0] != '\0';
        curl_free(scheme);
        curl_free(host);
    }
    curl_url_cleanup(h);
    return ok;
}

HttpsClient::TransferId HttpsClient::get(HttpsRequest request, std::function<void(HttpsResult)> done) {
    auto t = std::make_unique<Transfer>();
    t->id = worker_->nextId++;
    if (request.onProgress)
        t->onProgress = std::make_shared<std::function<void(std::int64_t, std::int64_t)>>(std::move(request.onProgress));
    if (!isHttpsURL(request.url)) {
        HttpsResult r;
        r.kind = HttpsResult::Kind::refused;
        r.message = "Only https:// addresses are downloaded; " + shown(request.url) + " is refused.";
        t->refusal = std::move(r);
    } else if (request.toFile && request.toFile->empty()) {
        HttpsResult r;
        r.kind = HttpsResult::Kind::file;
        r.message = "No file was named for the download of " + shown(request.url) + ".";
        t->refusal = std::move(r);
    }
    if (request.maxBytes < 0) request.maxBytes = 0;
    t->request = std::move(request);
    t->done = std::move(done);
    const TransferId id = t->id;
    {
        std::lock_guard lock(worker_->mutex);
        worker_->pending.push_back(std::move(t));
    }
    curl_multi_wakeup(worker_->multi);
    return id;
}

void HttpsClient::cancel(TransferId id) {
    {
        std::lock_guard lock(worker_->mutex);
        worker_->toCancel.push_back(id);
    }
    curl_multi_wakeup(worker_->multi);
}

void HttpsClient::cancelAll() {
    {
        std::lock_guard lock(worker_->mutex);
        worker_->cancelEverything = true;
    }
    curl_multi_wakeup(worker_->multi);
}

}  // namespace platform::net
