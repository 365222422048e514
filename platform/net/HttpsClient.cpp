/*
 * Runs HTTPS requests through libcurl in two ways that share one set-up. A request from get() is
 * checked, queued under the worker's mutex and driven on one thread by a multi handle, and its
 * result goes to a callback; perform() runs the same kind of transfer on its caller's thread. In
 * both, libcurl's callbacks fill a Transfer, and outcome() turns that and libcurl's code into one
 * HttpsResult and settles the part file. The worker starts with the first request. Its maps of
 * running transfers belong to its thread, while the queues and idle handles are shared under the
 * mutex.
 */
#include "platform/net/HttpsClient.h"
#include "platform/net/CurlInit.h"

#include "platform/system/WriteFully.h"
#include "platform/system/ThreadName.h"
#include "platform/text/Elided.h"

#include <curl/curl.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::net {

void initCurlOnce() {
    // Threads that race to the first call wait here until one has finished the set-up, so none
    // goes on with libcurl half initialised.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A non-2xx answer of a file GET keeps this much of its body for the caller's message.
constexpr std::size_t kErrorBodyBytes = 64 << 10;
// A long, because curl_easy_setopt is variadic and reads its numeric options as long.
constexpr long kReadBufferBytes = 256 << 10;
// POST bodies up to this size are handed to libcurl whole.
constexpr std::size_t kInlineBodyBytes = 64 << 10;
// The least gap between two progress reports of one transfer. What arrives in between is folded
// into the next report, so the last bytes may get none of their own.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

std::string shown(const std::string& url) { return "\u201C" + text::middleElided(url, 120) + "\u201D"; }

// onWrite() reads errno straight after a failure, so no call that could change it belongs here.
bool writeAll(int fd, const char* data, std::size_t size) { return platform::writeFully(fd, data, size) == 0; }

// Zero and negative durations become 0, which libcurl takes as no limit for the whole transfer and
// as its built-in default for connecting.
long millisOption(std::chrono::milliseconds value) {
    return value.count() > 0 ? static_cast<long>(value.count()) : 0L;
}

// requestProblem() enforces these four limits, and each is inclusive: a header name of 256 bytes
// passes, one of 257 is refused.
constexpr std::size_t kMaxMethodBytes = 32;
constexpr std::size_t kMaxHeaderNameBytes = 256;
constexpr std::size_t kMaxHeaderValueBytes = 16 << 10;
constexpr std::size_t kMaxHeaders = 200;
// The answer's headers kept for the caller; a server sending more is stopped.
constexpr std::size_t kMaxAnswerHeaderBytes = 256 << 10;

// ASCII only, whatever the process locale says.
char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// RFC 7230 tchar.
bool isTokenChar(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// One bad byte refuses the whole text, so a colon, a space or a line break inside a name cannot
// change how the header line is read.
bool isToken(std::string_view text) {
    if (text.empty()) return false;
    for (unsigned char c : text)
        if (c >= 0x80 || !isTokenChar(c)) return false;
    return true;
}

// A name as a message may quote it: control bytes shown as '?', elided.
std::string quotedName(std::string_view name) {
    // Elided first and cleaned after, so the loop runs over a short text however long the name
    // was. The bytes of UTF-8 letters outside ASCII are 0x80 and above and stay as they are.
    std::string clean = text::middleElided(name, 60);
    for (char& c : clean)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return "\u201C" + clean + "\u201D";
}

bool sameName(std::string_view a, std::string_view b) {
    // With equal lengths one index serves both texts; "Expect" matches "expect" but not "Expect:".
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerASCII(a[i]) != lowerASCII(b[i])) return false;
    return true;
}

// Why the request may not be sent, or nothing. Never quotes a header's value: it may be a secret.
std::optional<std::string> requestProblem(const HttpsRequest& r) {
    // A method is 1 to 32 capital letters: "GET" passes, "get" and "M-SEARCH" are refused.
    // setMethod() and what() compare methods by exact text, so a lower-case one would miss their
    // cases.
    if (r.method.empty() || r.method.size() > kMaxMethodBytes)
        return "The request method " + quotedName(r.method) + " is not a method (refused).";
    for (char c : r.method)
        if (c < 'A' || c > 'Z') return "The request method " + quotedName(r.method) + " is not a method (refused).";
    if (r.headers.size() > kMaxHeaders)
        return "The request has " + std::to_string(r.headers.size()) + " headers, more than " +
               std::to_string(kMaxHeaders) + " (refused).";
    for (const auto& [name, value] : r.headers) {
        if (name.size() > kMaxHeaderNameBytes || !isToken(name))
            return "The request header name " + quotedName(name) + " is not a valid header name (refused).";
        if (value.size() > kMaxHeaderValueBytes)
            return "The value of the request header " + quotedName(name) + " is longer than " +
                   std::to_string(kMaxHeaderValueBytes) + " bytes (refused).";
        // The explicit length 3 keeps the NUL in the set; without it the literal would end after
        // "\r\n". A line break inside a value would end the header early and turn the rest into
        // headers of its own.
        if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            return "The value of the request header " + quotedName(name) +
                   " holds a line break or a NUL byte (refused).";
    }
    // A transfer has one size to announce and one source to read. With both set, setMethod() would
    // take the size from the body and onRead() would send the body, leaving the file out
    // unnoticed.
    if (r.body && r.uploadFile) return std::string("A request has either a body or a file to send, not both (refused).");
    if (r.uploadFile && r.uploadFile->empty()) return std::string("No file was named to send (refused).");
    if (r.resumeFrom < 0) return std::string("A negative resume offset is refused.");
    return std::nullopt;
}

std::string trimmed(std::string_view text) {
    // Also drops the line end that libcurl leaves on a header: " 12\r\n" becomes "12". A text of
    // blanks alone gives an empty string, since the second loop stops at `from`.
    std::size_t from = 0, to = text.size();
    while (from < to && (text[from] == ' ' || text[from] == '\t')) ++from;
    while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t' || text[to - 1] == '\r' || text[to - 1] == '\n')) --to;
    return std::string(text.substr(from, to - from));
}

// "bytes FIRST-LAST/TOTAL" (TOTAL may be "*"): FIRST, or none.
std::optional<std::int64_t> contentRangeStart(const std::string* value) {
    if (!value) return std::nullopt;
    std::string_view v = *value;
    if (v.size() < 6 || !sameName(v.substr(0, 6), "bytes ")) return std::nullopt;
    v.remove_prefix(6);
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    std::int64_t first = 0;
    std::size_t digits = 0;
    while (digits < v.size() && v[digits] >= '0' && v[digits] <= '9' && digits < 18) {
        first = first * 10 + (v[digits] - '0');
        ++digits;
    }
    if (digits == 0 || digits >= v.size() || v[digits] != '-') return std::nullopt;
    return first;
}

}  // namespace

// One request from its check to its result. libcurl's callbacks hold its address, so it must
// neither move nor die while its handle is in use. `cancelled` is atomic because other threads set
// it while the transfer runs.
struct Transfer {
    HttpsClient::TransferId id = 0;
    HttpsRequest request;
    std::function<void(HttpsResult)> done;
    // Shared, because a posted progress call keeps its own pointer and may run after the transfer
    // is gone.
    std::shared_ptr<std::function<void(std::int64_t, std::int64_t)>> onProgress;
    std::optional<HttpsResult> refusal;  // finished before reaching the network

    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    bool direct = false;  // perform(): the result goes straight to `done`, not through the poster
    fs::path partPath;
    // The part file while it is open, else -1. Whoever closes it resets it, so the destructor does
    // not close it a second time.
    int fd = -1;
    // The body being sent: from memory or from `uploadFd`, `sendSize` bytes.
    bool sending = false;
    int uploadFd = -1;
    std::int64_t sendSize = 0;
    // The offset within the current sending: onSeek() sets it back when a redirect starts the body
    // again, so it is no total over several sendings.
    std::int64_t sent = 0;
    bool uploadFailed = false;
    std::string uploadError;
    // A resumed file transfer: the part file held `resumeFrom` bytes when it started.
    bool ranged = false;
    // True once a 206 answer is being added to the part file. removePart() then cuts the file back
    // to its old length instead of deleting it, and outcome() clears the flag when the longer file
    // is to be kept.
    bool appending = false;
    bool badRange = false;
    std::vector<std::pair<std::string, std::string>> answerHeaders;
    std::size_t answerHeaderBytes = 0;
    bool headersCapped = false;
    bool decided = false;  // the answer's status is known: the body's place is chosen
    bool bodyToFile = false;
    bool capped = false;
    bool fileFailed = false;
    std::string fileError;
    std::atomic<bool> cancelled{false};
    // Body bytes of this attempt, without the bytes a resumed part file already held.
    std::int64_t received = 0;
    Clock::time_point lastProgress{};
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        if (fd >= 0) ::close(fd);
        if (uploadFd >= 0) ::close(uploadFd);
        // Null after perform() has handed its handle back for reuse. The header list is freed
        // after the handle, which refers to it without a copy.
        if (easy) curl_easy_cleanup(easy);
        curl_slist_free_all(headerList);
    }

    // What a failed transfer leaves: nothing, or for a resumed one the part file as it was.
    void removePart() {
        if (appending) {
            if (fd >= 0) {
                // A file resumed at 1000 bytes that grew to 1500 goes back to 1000, so the caller
                // can try again from the same offset.
                if (::ftruncate(fd, request.resumeFrom) != 0) {
                    // Bytes that arrived intact past the old end still continue it correctly.
                }
                ::close(fd);
                fd = -1;
            }
            return;
        }
        if (ranged && fd < 0) return;  // the part file was never touched
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
        // Empty for a request without a target file, which has nothing to remove.
        if (!partPath.empty()) {
            std::error_code ec;
            fs::remove(partPath, ec);
        }
    }

    // A stale part file (or anything planted under its name) goes before the transfer starts,
    // so that whatever ends the transfer leaves none behind; it is never followed. A part file
    // to resume stays, if it is a regular file holding exactly the bytes the caller names;
    // otherwise the transfer starts afresh.
    void preparePart() {
        // The suffix goes after the whole name: "a.zip" becomes "a.zip.part" in the same
        // directory.
        partPath = request.partFile ? *request.partFile : fs::path(request.toFile->string() + ".part");
        if (request.resumeFrom > 0) {
            struct stat st {};
            // lstat looks at a symbolic link itself, so a link fails the S_ISREG test. With
            // resumeFrom 1000, a part file of 999 or 1001 bytes also falls through to the unlink,
            // and the request then goes out without a range.
            if (::lstat(partPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == request.resumeFrom) {
                ranged = true;
                return;
            }
        }
        ::unlink(partPath.c_str());
    }

    bool openPart() {
        if (ranged) ::unlink(partPath.c_str());  // a 200 answer to a range: the whole file again
        // The name was cleared beforehand, so O_EXCL turns anything that has appeared there since
        // into an error instead of writing into it.
        return openPartWith(O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC);
    }

    bool openPartWith(int flags) {
        // O_NOFOLLOW refuses a symbolic link at the end of the path. A failure is kept in
        // `fileFailed` and `fileError`: onWrite() stops the transfer by it and outcome() reports
        // it.
        fd = ::open(partPath.c_str(), flags | O_NOFOLLOW, 0644);
        if (fd < 0) {
            fileFailed = true;
            fileError = std::strerror(errno);
            return false;
        }
        return true;
    }

    // Gives the first header of that name. The pointer leads into `answerHeaders` and is good
    // until that list changes.
    const std::string* answerHeader(std::string_view name) const {
        for (const auto& [n, v] : answerHeaders)
            if (sameName(n, name)) return &v;
        return nullptr;
    }

    // Opens the file to send: a regular file only (a FIFO or a device is refused before any
    // read could block), its size taken now.
    bool openUpload() {
        const fs::path& path = *request.uploadFile;
        uploadFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat st {};
        if (uploadFd < 0 || ::fstat(uploadFd, &st) != 0) {
            uploadError = "Could not open " + quotedName(path.string()) + " to send it: " + std::strerror(errno) + ".";
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            uploadError = "Only a regular file can be sent; " + quotedName(path.string()) + " is not one.";
            return false;
        }
        ::fcntl(uploadFd, F_SETFL, ::fcntl(uploadFd, F_GETFL) & ~O_NONBLOCK);
        // This becomes the announced length, so bytes added to the file later are not sent, and
        // onRead() notices when the file shrinks.
        sendSize = st.st_size;
        return true;
    }

    static std::size_t onRead(char* buffer, std::size_t size, std::size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const std::int64_t left = t->sendSize - t->sent;
        // With 100 bytes to send and 80 sent, a buffer of 64 gets 20. Returning 0 afterwards tells
        // libcurl that the body is complete.
        const std::size_t room = static_cast<std::size_t>(std::min<std::int64_t>(left, std::int64_t(size * count)));
        if (room == 0) return 0;
        if (t->request.body) {
            std::memcpy(buffer, t->request.body->data() + t->sent, room);
            t->sent += static_cast<std::int64_t>(room);
            return room;
        }
        ssize_t got = -1;
        do {
            got = ::read(t->uploadFd, buffer, room);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            // A file that shrinks while it is sent would leave the announced length unmet.
            t->uploadFailed = true;
            t->uploadError = got < 0 ? std::string(std::strerror(errno)) : std::string("the file became shorter");
            return CURL_READFUNC_ABORT;
        }
        // A read may give less than was asked for; libcurl then calls again and the count goes on
        // from here.
        t->sent += got;
        return static_cast<std::size_t>(got);
    }

    // A redirect (307/308) or a re-sent request starts the body again.
    static int onSeek(void* user, curl_off_t offset, int origin) {
        auto* t = static_cast<Transfer*>(user);
        // An offset equal to the size is allowed, as the next read then finds nothing left.
        // CANTSEEK lets libcurl look for another way, while FAIL ends the request.
        if (origin != SEEK_SET || offset < 0 || offset > t->sendSize) return CURL_SEEKFUNC_CANTSEEK;
        if (t->uploadFd >= 0 && ::lseek(t->uploadFd, offset, SEEK_SET) < 0) return CURL_SEEKFUNC_FAIL;
        // The file position and this count move together, since onRead() reads by the one and
        // measures by the other. A body in memory needs the count alone.
        t->sent = offset;
        return CURL_SEEKFUNC_OK;
    }

    // Only the last answer's headers are kept: a status line starts them afresh (redirects,
    // "100 Continue").
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const std::size_t length = size * count;
        const std::string_view line(data, length);
        if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") {
            t->answerHeaders.clear();
            t->answerHeaderBytes = 0;
            return length;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) return length;  // the blank end line, folded lines
        t->answerHeaderBytes += length;
        // The count covers one answer's headers, as a status line resets it. Returning less than
        // `length` makes libcurl end the transfer, and the flag tells outcome() why.
        if (t->answerHeaderBytes > kMaxAnswerHeaderBytes) {
            t->headersCapped = true;
            return 0;
        }
        std::string name(line.substr(0, colon));
        for (char& c : name) c = lowerASCII(c);
        t->answerHeaders.emplace_back(trimmed(name), trimmed(line.substr(colon + 1)));
        return length;
    }


    // Chooses once where the body goes, at its first bytes, when the status is known. outcome()
    // calls it too, so that a successful file request with an empty body still gets its empty
    // file; `decided` makes further calls do nothing.
    void decide() {
        if (decided) return;
        decided = true;
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        bodyToFile = request.toFile && status >= 200 && status <= 299;
        // With resumeFrom 1000, "bytes 1000-1999/2000" is appended. A missing or unreadable
        // Content-Range gives no value, which equals no offset, and so counts as a bad range. A
        // 200 goes to the next branch and starts the file anew.
        if (bodyToFile && ranged && status == 206) {
            // Appended only where the answer continues exactly at the part file's end.
            if (contentRangeStart(answerHeader("content-range")) == request.resumeFrom) {
                if (openPartWith(O_WRONLY | O_APPEND | O_CLOEXEC)) appending = true;
            } else {
                badRange = true;
                bodyToFile = false;
            }
        } else if (bodyToFile) {
            openPart();
        } else if (!request.toFile) {
            // One allocation for an announced body that fits the cap, instead of doublings.
            curl_off_t announced = -1;
            curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
            // The length is -1 when the server names none. Testing it against the cap first keeps
            // a huge announced length from reserving memory beyond maxBytes.
            if (announced > 0 && announced <= request.maxBytes) body.reserve(static_cast<std::size_t>(announced));
        }
    }

    static std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const std::size_t length = size * count;
        t->decide();
        // libcurl reports a stop from this callback as a plain write error, so each stop leaves a
        // flag by which outcome() tells the reasons apart.
        if (t->fileFailed || t->badRange) return CURL_WRITEFUNC_ERROR;
        const std::int64_t already = t->appending ? t->request.resumeFrom : 0;
        // Tested before the bytes are stored, and with what the part file already held: for
        // resumeFrom 900 and maxBytes 1000, a first block of 100 bytes passes and one of 101 ends
        // the transfer.
        if (already + t->received + static_cast<std::int64_t>(length) > t->request.maxBytes) {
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
            // What goes beyond the limit is dropped and the transfer goes on: with 65000 bytes
            // held, a block of 1000 adds 536.
            t->body.append(data, std::min(length, kErrorBodyBytes - t->body.size()));
        }
        return length;
    }

    std::string body;
};

// Owns the thread, the multi handle and the shared pool. Other threads do not touch the multi
// handle except through curl_multi_wakeup(), which libcurl allows from any thread; their wishes
// are left in the lists under `mutex`.
struct HttpsClient::Worker {
    explicit Worker(Options o) : options(std::move(o)) {
        initCurlOnce();
        // One pool of connections, TLS sessions and names for the worker's transfers and for the
        // ones waited for on their callers' threads, so a caller's next request reuses a
        // connection whichever thread made it.
        share = curl_share_init();
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Worker::lockShare);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Worker::unlockShare);
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        multi = curl_multi_init();
        // Started last, because run() uses the multi handle and the share at once.
        thread = std::thread([this] { run(); });
    }

    ~Worker() {
        {
            std::unique_lock lock(mutex);
            stopping = true;
            // A caller still waiting in perform() is stopped, and its transfer ends before the
            // pool it uses goes.
            for (Transfer* t : direct) t->cancelled = true;
            // The wait gives up the mutex, which performHere() needs to take its transfer off the
            // set. `stopping` is already true, so no new one joins meanwhile.
            directEnded.wait(lock, [this] { return direct.empty(); });
        }
        curl_multi_wakeup(multi);
        // The thread must have left the multi handle before that is freed, and the share goes last
        // because the other handles refer to it.
        thread.join();
        curl_multi_cleanup(multi);
        for (CURL* e : idleHandles) curl_easy_cleanup(e);
        curl_share_cleanup(share);
    }

    static void lockShare(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        // Each kind of shared data has its own mutex, so a name lookup does not wait for the TLS
        // sessions. The remainder keeps the index inside the array, and unlockShare() must compute
        // it the same way.
        static_cast<Worker*>(user)->shareLocks[static_cast<std::size_t>(data) % kShareLocks].lock();
    }
    static void unlockShare(CURL*, curl_lock_data data, void* user) {
        static_cast<Worker*>(user)->shareLocks[static_cast<std::size_t>(data) % kShareLocks].unlock();
    }

    // Without a poster the function runs at once on the thread that calls this: the worker's for
    // get(), the caller's own for the progress of perform(). A slow callback then holds up the
    // transfers of that thread.
    void post(std::function<void()> fn) {
        if (options.poster) options.poster(std::move(fn));
        else fn();
    }

    static int onProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
        // The sent bytes of a body come from the read callback, which knows the whole size.
        auto* self = static_cast<std::pair<Worker*, Transfer*>*>(user);
        Transfer* t = self->second;
        // A non-zero return makes libcurl end the transfer. This is how a perform() is stopped, so
        // the stop takes effect at the next progress call and not at the moment it is asked for.
        if (t->cancelled.load()) return 1;
        if (t->sending) {
            now = t->sent;
            total = t->sendSize;
        }
        if (t->onProgress && now > 0) {
            const Clock::time_point at = Clock::now();
            if (at - t->lastProgress >= kProgressInterval) {
                t->lastProgress = at;
                // Takes copies of the numbers and of the shared pointer, not the transfer, which
                // may have ended before the poster runs this.
                self->first->post([fn = t->onProgress, now = std::int64_t(now), total = std::int64_t(total)] {
                    (*fn)(now, total);
                });
            }
        }
        return 0;
    }

    void start(std::unique_ptr<Transfer> t) {
        // Each early exit delivers a result and lets the transfer die here; otherwise ownership
        // moves into `running` at the end.
        if (t->refusal) {
            deliver(*t, std::move(*t->refusal));
            return;
        }
        // Comes before preparePart(), so a file that cannot be sent leaves an existing part file
        // untouched.
        if (t->request.uploadFile && !t->openUpload()) {
            HttpsResult r;
            r.kind = HttpsResult::Kind::file;
            r.message = t->uploadError;
            deliver(*t, std::move(r));
            return;
        }
        if (t->request.toFile) t->preparePart();
        // Entries of a std::map keep their address while others come and go, so the pointer given
        // to libcurl holds until finish() erases this one.
        progressData[t->id] = {this, t.get()};
        configure(*t, &progressData[t->id]);
        curl_multi_add_handle(multi, t->easy);
        running.emplace(t->id, std::move(t));
    }

    // Everything a transfer's handle is told, for the worker's transfers and the callers' alike.
    void configure(Transfer& transfer, std::pair<Worker*, Transfer*>* progress, CURL* reused = nullptr) {
        Transfer* t = &transfer;
        CURL* e = reused ? reused : curl_easy_init();
        t->easy = e;
        curl_easy_setopt(e, CURLOPT_SHARE, share);
        const HttpsRequest& r = t->request;
        curl_easy_setopt(e, CURLOPT_URL, r.url.c_str());
        // The flag alone does not open plain http: the address must also be a loopback one, and a
        // flagged request to an https address still gets "https".
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, r.loopbackHttp && HttpsClient::isLoopbackHttpURL(r.url) ? "http" : "https");
        // Redirects lead to https alone, even from a loopback http request. Another scheme gives
        // CURLE_UNSUPPORTED_PROTOCOL, which outcome() reports as refused.
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, r.followRedirects ? 1L : 0L);
        setMethod(*t);
        if (t->ranged) {
            const std::string range = std::to_string(r.resumeFrom) + "-";
            curl_easy_setopt(e, CURLOPT_RANGE, range.c_str());  // copied by libcurl
        }
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, t);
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
            // libcurl counts whole seconds here, so the time is rounded up: 1500 ms gives (1500 +
            // 999) / 1000 = 2. Rounded down, 500 ms would become 0 and switch the check off.
            curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>((r.stallTimeout.count() + 999) / 1000));
        }
        // Ends an answer whose announced length is too large before its body is read; onWrite()
        // covers those that announce none. A maxBytes of 0 means no limit to libcurl, and then
        // onWrite() stops at the first byte.
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.maxBytes));
        // Larger reads than libcurl's 16 KiB default, as the curl tool uses: fewer callbacks.
        curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReadBufferBytes);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::onWrite);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
        // Must be 0, or libcurl does not call onProgress() and a running perform() could not be
        // cancelled.
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Worker::onProgress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, progress);
        // run() gets the transfer back from a finished handle through this pointer.
        curl_easy_setopt(e, CURLOPT_PRIVATE, t);
    }

    // perform(): the transfer runs on the caller's thread, without a hand-off to the worker and
    // back; a stop request ends it from the progress callback.
    HttpsResult performHere(Transfer& t, std::stop_token stop) {
        {
            std::lock_guard lock(mutex);
            // The test and the insertion share one lock, so either this call sees `stopping` or
            // the destructor sees the transfer and waits for it.
            if (stopping) return cancelledResult(t);
            direct.insert(&t);
        }
        // Takes the transfer off the set on each return below. It is declared before the stop
        // callback and so destroyed after it. It notifies with the mutex held, since the waiting
        // destructor may free the condition variable once the mutex is released.
        struct Leave {
            Worker* worker;
            Transfer* t;
            ~Leave() {
                std::lock_guard lock(worker->mutex);
                worker->direct.erase(t);
                worker->directEnded.notify_all();
            }
        } leave{this, &t};
        if (t.refusal) return std::move(*t.refusal);
        if (t.request.uploadFile && !t.openUpload()) {
            HttpsResult r;
            r.kind = HttpsResult::Kind::file;
            r.message = t.uploadError;
            return r;
        }
        if (t.request.toFile) t.preparePart();
        std::pair<Worker*, Transfer*> progress{this, &t};
        configure(t, &progress, takeIdleHandle());
        // If a stop was already requested, this callback runs inside the constructor, and the next
        // line then skips the network.
        std::stop_callback onStop(stop, [&t] { t.cancelled = true; });
        const CURLcode code = t.cancelled.load() ? CURLE_ABORTED_BY_CALLBACK : curl_easy_perform(t.easy);
        HttpsResult result = outcome(t, code);
        // Comes after outcome(), which still asks the handle for the status. The exchange leaves
        // null behind, so the transfer's destructor does not free a handle that is kept.
        giveBackHandle(std::exchange(t.easy, nullptr));
        return result;
    }

    // Handles of ended caller transfers, kept for the next: a new handle per request costs more
    // than the request itself on a kept connection.
    CURL* takeIdleHandle() {
        std::lock_guard lock(mutex);
        // On null configure() makes a new handle.
        if (idleHandles.empty()) return nullptr;
        CURL* e = idleHandles.back();
        idleHandles.pop_back();
        return e;
    }
    void giveBackHandle(CURL* e) {
        if (!e) return;
        // Clears the options that point into the ended transfer before another one can take the
        // handle; libcurl keeps its connections through a reset.
        curl_easy_reset(e);
        std::lock_guard lock(mutex);
        if (idleHandles.size() < kMostIdleHandles) {
            idleHandles.push_back(e);
            return;
        }
        curl_easy_cleanup(e);
    }

    static HttpsResult cancelledResult(const Transfer& t) {
        HttpsResult r;
        r.kind = HttpsResult::Kind::cancelled;
        r.message = "The " + what(t) + " was cancelled.";
        return r;
    }

    // The method, the body and the headers. Every body has its length announced, so none is sent
    // chunked; all but a small POST body go through the read callback, so the sent bytes are known.
    static void setMethod(Transfer& t) {
        CURL* e = t.easy;
        const HttpsRequest& r = t.request;
        const bool hasBody = r.body || r.uploadFile;
        // The size of a file was set by openUpload(), which must therefore run before configure().
        if (r.body) t.sendSize = static_cast<std::int64_t>(r.body->size());
        if (r.method == "HEAD" && !hasBody) {
            // A HEAD answer may announce a length but carries no body; without this option libcurl
            // would wait for one.
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else if (r.method == "PUT") {
            // A PUT without a body goes this way too and announces a length of 0.
            t.sending = true;
            curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(t.sendSize));
        } else if (hasBody || r.method == "POST") {
            t.sending = true;
            curl_easy_setopt(e, CURLOPT_POST, 1L);
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.sendSize));
            // A PATCH or DELETE with a body is set up as a POST, and this replaces just the word
            // in the request line.
            if (r.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
        } else if (r.method != "GET") {
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str());
        }
        if (t.sending && r.body && r.method == "POST" && r.body->size() <= kInlineBodyBytes) {
            // A small body leaves with the headers in one write instead of a callback's second one;
            // the request holds it until the transfer ends.
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body->data());
            // onRead() is not used for such a body, so its bytes count as sent from the start.
            t.sent = t.sendSize;
        } else if (t.sending) {
            curl_easy_setopt(e, CURLOPT_READFUNCTION, &Transfer::onRead);
            curl_easy_setopt(e, CURLOPT_READDATA, &t);
            curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, &Transfer::onSeek);
            curl_easy_setopt(e, CURLOPT_SEEKDATA, &t);
        }
        bool namesExpect = false;
        for (const auto& [name, value] : r.headers) {
            // A caller that names Expect keeps its own header, and the empty one below is left
            // out.
            namesExpect = namesExpect || sameName(name, "Expect");
            // "Name:" alone would remove libcurl's own header of that name; "Name;" sends it empty.
            const std::string line = value.empty() ? name + ";" : name + ": " + value;
            t.headerList = curl_slist_append(t.headerList, line.c_str());
        }
        // A body is sent at once, without waiting for a "100 Continue" that may never come.
        if (t.sending && !namesExpect) t.headerList = curl_slist_append(t.headerList, "Expect:");
        // libcurl keeps the pointer to the list without copying it, so the list stays with the
        // transfer until its destructor.
        if (t.headerList) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);
    }

    static std::string what(const Transfer& t) {
        const HttpsRequest& r = t.request;
        if (r.method == "GET") return "download of " + shown(r.url);
        return r.method + " request to " + shown(r.url);
    }

    // Called once for a transfer that has ended, while its handle still exists. The flags left by
    // the callbacks are asked before libcurl's code, which is too general to tell their reasons
    // apart.
    HttpsResult outcome(Transfer& t, CURLcode code) {
        HttpsResult r;
        r.bytes = t.received;
        const std::string& url = t.request.url;
        auto detail = [&] { return t.errorBuffer[0] ? std::string(t.errorBuffer) : std::string(curl_easy_strerror(code)); };
        // A cancel wins even if the transfer had just completed, and its part file is then removed
        // or cut back below.
        if (t.cancelled.load()) {
            r.kind = HttpsResult::Kind::cancelled;
            r.message = "The " + what(t) + " was cancelled.";
        } else if (t.uploadFailed) {
            r.kind = HttpsResult::Kind::file;
            r.message = "Could not send " + quotedName(t.request.uploadFile ? t.request.uploadFile->string() : "") +
                        " to " + shown(url) + ": " + t.uploadError + ".";
        } else if (t.badRange) {
            r.kind = HttpsResult::Kind::transport;
            curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &r.status);
            r.message = "The server at " + shown(url) + " did not continue the download at byte " +
                        std::to_string(t.request.resumeFrom) + ".";
        } else if (t.headersCapped) {
            r.kind = HttpsResult::Kind::tooLarge;
            r.message = "The answer from " + shown(url) + " has more than " + std::to_string(kMaxAnswerHeaderBytes) +
                        " bytes of headers and was stopped.";
        } else if (t.capped || code == CURLE_FILESIZE_EXCEEDED) {
            r.kind = HttpsResult::Kind::tooLarge;
            r.message = "The answer from " + shown(url) + " is larger than " + std::to_string(t.request.maxBytes) +
                        " bytes and was stopped.";
        } else if (t.fileFailed) {
            r.kind = HttpsResult::Kind::file;
            r.message = "Could not write the download of " + shown(url) + ": " + t.fileError + ".";
        } else if (code == CURLE_OK) {
            // `ok` means that an answer came through, not that its status is 2xx: a 404 ends here
            // as well, with its body.
            r.kind = HttpsResult::Kind::ok;
            curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &r.status);
            t.decide();  // an empty body never reached the write callback
            // The decide() call just above may have set these flags for an empty body, after the
            // tests for them had passed.
            if (t.badRange) {
                r.kind = HttpsResult::Kind::transport;
                r.message = "The server at " + shown(url) + " did not continue the download at byte " +
                            std::to_string(t.request.resumeFrom) + ".";
            } else if (t.fileFailed) {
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
            r.message = (t.request.method == "GET" ? "Could not download " : "The " + t.request.method + " request to ") +
                        shown(url) + (t.request.method == "GET" ? ": " : " failed: ") + detail() + ".";
        }
        r.body = std::move(t.body);
        r.headers = std::move(t.answerHeaders);
        r.sent = t.sent;
        if (r.succeeded() && t.bodyToFile) {
            ::fdatasync(t.fd);
            // Closing can report a write error that the writes did not, so it comes before the
            // file is handed out. The descriptor is given up either way.
            if (::close(t.fd) != 0) {
                r.kind = HttpsResult::Kind::file;
                r.message = "Could not write the download of " + shown(url) + ": " + std::strerror(errno) + ".";
            }
            t.fd = -1;
            if (r.kind == HttpsResult::Kind::ok) {
                // The caller gets the path of the part file; nothing here moves it to `toFile`.
                r.file = t.partPath;
                r.resumed = t.appending;
                t.appending = false;  // kept as it is now
            }
        }
        // A bad range is a transport error too, but nothing was written for it, so it does not
        // count as a cut.
        const bool cut = (r.kind == HttpsResult::Kind::transport && !t.badRange) || r.kind == HttpsResult::Kind::timedOut;
        // A fresh download cut after 700 bytes hands out its part file with `bytes` 700, and a new
        // request can name 700 as its resumeFrom. One resumed at 1000 that got 500 more also
        // reports 500, though the file now holds 1500.
        if (cut && t.request.keepCutPart && t.bodyToFile && t.fd >= 0 && t.received > 0) {
            // What came intact before the cut continues correctly from its end.
            ::fdatasync(t.fd);
            ::close(t.fd);
            t.fd = -1;
            curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &r.status);
            r.file = t.partPath;
            r.resumed = t.appending;
            t.appending = false;
        }
        // An empty path means that no part file is handed out, as after an error, a cancel or an
        // answer other than 2xx.
        if (r.file.empty()) t.removePart();
        return r;
    }

    void deliver(Transfer& t, HttpsResult r) {
        if (t.direct) {
            t.done(std::move(r));
            return;
        }
        // The callback and the result move into the posted function, because the transfer is
        // destroyed soon after this call, perhaps before the poster runs it.
        post([done = std::move(t.done), r = std::move(r)]() mutable { done(std::move(r)); });
    }

    void finish(TransferId id, CURLcode code) {
        auto it = running.find(id);
        // The transfer has already ended, and there is nothing left to report.
        if (it == running.end()) return;
        std::unique_ptr<Transfer> t = std::move(it->second);
        running.erase(it);
        // An easy handle must leave the multi handle before it is freed, which happens when `t`
        // goes out of scope.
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
                // The lists are swapped out under the lock and worked through without it, so a
                // callback run from here may call get() or cancel(), which take the same mutex.
                starting.swap(pending);
                cancelling.swap(toCancel);
                everything = std::exchange(cancelEverything, false);
            }
            // Starting comes before cancelling: a request queued and cancelled within one round is
            // then in `running` when its id is looked up.
            for (auto& t : starting) start(std::move(t));
            // The ids are collected first, because finish() erases from `running` and would upset
            // a loop over it.
            if (everything)
                for (const auto& [id, t] : running) cancelling.push_back(id);
            for (TransferId id : cancelling) {
                auto it = running.find(id);
                // The transfer finished earlier, was refused, or was named twice in this round.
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
                // The result code is passed by value, as the message is no longer valid once
                // finish() removes the handle.
                if (t) finish(t->id, msg->data.result);
            }
            // Sleeps until a socket is ready, a libcurl timer is due, a wakeup comes or 1000 ms
            // have passed. A wakeup sent before the call is not lost but makes it return at once,
            // so a request queued since the swap does not wait.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        // Stopping: no callback leaves any more; what was half written goes.
        // A caller blocked in perform() is told, so it never waits for ever.
        auto stopped = [](Transfer& t) {
            if (!t.direct) return;
            HttpsResult r;
            r.kind = HttpsResult::Kind::cancelled;
            r.message = "The " + what(t) + " was cancelled.";
            t.done(std::move(r));
        };
        // These transfers do not pass through outcome(), so their handles and part files are dealt
        // with here before clear() destroys them.
        for (auto& [id, t] : running) {
            curl_multi_remove_handle(multi, t->easy);
            t->removePart();
            stopped(*t);
        }
        running.clear();
        progressData.clear();
        std::lock_guard lock(mutex);
        for (auto& t : pending) stopped(*t);
        pending.clear();
    }

    static constexpr std::size_t kShareLocks = 8;

    Options options;
    CURLM* multi = nullptr;
    CURLSH* share = nullptr;
    std::array<std::mutex, kShareLocks> shareLocks;
    // Guards the queues, the cancel requests, `stopping`, `direct` and the idle handles. It is not
    // held while a transfer runs.
    std::mutex mutex;
    // Transfers running on their callers' threads (perform), under `mutex`.
    std::set<Transfer*> direct;
    static constexpr std::size_t kMostIdleHandles = 8;
    std::vector<CURL*> idleHandles;
    std::condition_variable directEnded;
    std::deque<std::unique_ptr<Transfer>> pending;
    std::vector<TransferId> toCancel;
    bool cancelEverything = false;
    bool stopping = false;
    // Atomic, since callers take ids without the mutex. It starts at 1, so no request gets 0, the
    // default id of a Transfer.
    std::atomic<TransferId> nextId{1};
    // Worker thread only.
    std::map<TransferId, std::unique_ptr<Transfer>> running;
    std::map<TransferId, std::pair<Worker*, Transfer*>> progressData;
    std::thread thread;
};

HttpsClient::HttpsClient(Options options) : options_(std::move(options)) {}

HttpsClient::Worker& HttpsClient::worker() {
    // Competing first callers wait until the worker exists. The options are moved into it and are
    // spent afterwards. The release store lets cancel() and cancelAll(), which must not start a
    // worker, see a fully built one through their acquire load.
    std::call_once(started_, [this] {
        worker_ = std::make_unique<Worker>(std::move(options_));
        running_.store(worker_.get(), std::memory_order_release);
    });
    return *worker_;
}
HttpsClient::HttpsClient() : HttpsClient(Options{}) {}
// Defaulted here, where Worker is a complete type that `worker_` can delete.
HttpsClient::~HttpsClient() = default;

const std::string* HttpsResult::header(std::string_view name) const {
    // Of several headers with one name the first is returned; the pointer lives as long as the
    // result's list is unchanged.
    for (const auto& [n, v] : headers)
        if (sameName(n, name)) return &v;
    return nullptr;
}

HttpsClient::TransferId HttpsClient::get(HttpsRequest request, std::function<void(HttpsResult)> done) {
    // A refused request also gets an id, and its refusal comes through `done` like another result,
    // not from within this call.
    return submit(std::move(request), std::move(done), false);
}

std::unique_ptr<Transfer> prepareTransfer(HttpsClient::TransferId id, HttpsRequest request,
                                          std::function<void(HttpsResult)> done, bool direct);

HttpsResult HttpsClient::perform(HttpsRequest request, std::stop_token stop) {
    Worker& w = worker();
    if (std::this_thread::get_id() == w.thread.get_id()) {
        // A callback of this client waiting for its own worker would wait for ever.
        HttpsResult r;
        r.kind = HttpsResult::Kind::transport;
        r.message = "A transfer cannot be waited for on the HTTPS client's own thread.";
        return r;
    }
    // `done` stays empty, as performHere() returns the result instead of calling it.
    std::unique_ptr<Transfer> t = prepareTransfer(w.nextId++, std::move(request), {}, true);
    return w.performHere(*t, stop);
}

HttpsClient::TransferId HttpsClient::submit(HttpsRequest request, std::function<void(HttpsResult)> done, bool direct) {
    Worker& w = worker();
    std::unique_ptr<Transfer> t = prepareTransfer(w.nextId++, std::move(request), std::move(done), direct);
    // Read before the push: afterwards the worker may already have finished and freed the
    // transfer.
    const TransferId id = t->id;
    {
        std::lock_guard lock(w.mutex);
        w.pending.push_back(std::move(t));
    }
    curl_multi_wakeup(w.multi);
    return id;
}

// A transfer with its request checked: a refusal is kept to be answered without the network.
std::unique_ptr<Transfer> prepareTransfer(HttpsClient::TransferId id, HttpsRequest request,
                                          std::function<void(HttpsResult)> done, bool direct) {
    auto t = std::make_unique<Transfer>();
    t->direct = direct;
    t->id = id;
    // Taken out before the request moves into the transfer. The checks below still read the
    // request, so that move comes after them.
    if (request.onProgress)
        t->onProgress = std::make_shared<std::function<void(std::int64_t, std::int64_t)>>(std::move(request.onProgress));
    if (!HttpsClient::isHttpsURL(request.url) &&
        !(request.loopbackHttp && HttpsClient::isLoopbackHttpURL(request.url))) {
        HttpsResult r;
        r.kind = HttpsResult::Kind::refused;
        r.message = "Only https:// addresses are downloaded; " + shown(request.url) + " is refused.";
        t->refusal = std::move(r);
    } else if (request.toFile && request.toFile->empty()) {
        HttpsResult r;
        r.kind = HttpsResult::Kind::file;
        r.message = "No file was named for the download of " + shown(request.url) + ".";
        t->refusal = std::move(r);
    } else if (request.partFile && (!request.toFile || request.partFile->empty())) {
        HttpsResult r;
        r.kind = HttpsResult::Kind::file;
        r.message = "A part file needs the file it becomes, for the download of " + shown(request.url) + ".";
        t->refusal = std::move(r);
    } else if (std::optional<std::string> problem = requestProblem(request)) {
        HttpsResult r;
        r.kind = HttpsResult::Kind::refused;
        r.message = std::move(*problem);
        t->refusal = std::move(r);
    }
    // A body kept in memory has no file to continue. This follows the checks, so a negative offset
    // is refused even there.
    if (!request.toFile) request.resumeFrom = 0;
    // A negative limit becomes 0, under which an empty answer still passes.
    if (request.maxBytes < 0) request.maxBytes = 0;
    t->request = std::move(request);
    t->done = std::move(done);
    return t;
}

void HttpsClient::cancel(TransferId id) {
    // Before the first transfer there is nothing to end.
    Worker* w = running_.load(std::memory_order_acquire);
    if (!w) return;
    {
        std::lock_guard lock(w->mutex);
        // An id that has already ended does no harm, as run() finds no such transfer. Otherwise
        // the result arrives through `done` as cancelled, unless the transfer completes first.
        w->toCancel.push_back(id);
    }
    curl_multi_wakeup(w->multi);
}

void HttpsClient::cancelAll() {
    Worker* w = running_.load(std::memory_order_acquire);
    if (!w) return;
    {
        std::lock_guard lock(w->mutex);
        w->cancelEverything = true;
        // Queued and running transfers are ended by the worker in its next round, while those on
        // callers' threads see this flag at their next progress call.
        for (Transfer* t : w->direct) t->cancelled = true;
    }
    curl_multi_wakeup(w->multi);
}

}  // namespace platform::net
