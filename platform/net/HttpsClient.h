#pragma once
// HTTPS requests on libcurl, run on one worker thread the client owns: answers to memory under a byte
// cap, or to a ".part" file that the caller renames. Only https:// is ever spoken, for the
// request and for every redirect; certificates are always verified.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::net {

// Hands a callback to the thread that should run it (the application passes its main-thread
// poster). The default runs it at once on the client's worker thread.
using Poster = std::function<void(std::function<void()>)>;

struct HttpsRequest {
    std::string url;
    // The whole transfer, connection and redirects included; zero means no limit.
    std::chrono::milliseconds timeout{60'000};
    std::chrono::milliseconds connectTimeout{15'000};
    // A transfer that stays below 1 byte per second for this long is stopped; zero: never.
    std::chrono::milliseconds stallTimeout{60'000};
    // The body may not grow past this many bytes (the Content-Length is checked first).
    std::int64_t maxBytes = 16 << 20;
    // When set, a 2xx body goes to `toFile` + ".part" (created afresh); other answers write
    // nothing there. The caller renames the ".part" file; every failure removes it.
    std::optional<std::filesystem::path> toFile;
    // Bytes received so far and the announced total (0 when unknown), through the poster,
    // at most about ten times a second. For a request with a body: the bytes sent and the
    // body's size instead.
    std::function<void(std::int64_t received, std::int64_t total)> onProgress;

    // "GET", "POST", "PUT", ... (upper-case token letters only).
    std::string method = "GET";
    // Sent as given, in this order. Names must be header tokens and values free of CR, LF and
    // NUL: a request breaking that is refused before anything is sent.
    std::vector<std::pair<std::string, std::string>> headers;
    // The request's body, sent with its Content-Length; or the file streamed from disk as the
    // body (a regular file; its size read when the transfer starts). At most one of the two.
    std::optional<std::string> body;
    std::optional<std::filesystem::path> uploadFile;
    // Redirects are followed only where the caller says so (never with credentials in headers).
    bool followRedirects = true;
    // Plain http:// is taken too when the address's host is this machine (127.0.0.1, localhost,
    // ::1): a developer's stand-in of a service. Redirects still go to https:// only.
    bool loopbackHttp = false;
    // With `toFile`: write the 2xx body to exactly this file instead of `toFile` + ".part".
    std::optional<std::filesystem::path> partFile;
    // With `toFile`: the part file already holds this many bytes of the same address. The
    // request asks for "Range: bytes=N-"; a 206 answer whose Content-Range starts at N is
    // appended, a 200 answer starts the part file afresh, any other 206 fails (Kind::transport)
    // and leaves the part file as it was. 0: no range.
    std::int64_t resumeFrom = 0;
    // With `toFile`: a 2xx body cut part-way (Kind::transport or Kind::timedOut once body bytes
    // came) keeps what arrived in the part file, appended bytes included, and `file` names it,
    // so that the caller can resume from it; the caller then removes it. Off: every failure
    // leaves the part file as the rules above say.
    bool keepCutPart = false;
};

struct HttpsResult {
    enum class Kind {
        ok,          // an answer came: see `status` (any status, 2xx or not)
        refused,     // the address is no https:// address, or a redirect left https
        transport,   // no connection, TLS or certificate failure, a cut transfer
        timedOut,    // the time-out or the stall time-out passed
        tooLarge,    // the body ran past maxBytes
        cancelled,   // cancel() was called
        file,        // the ".part" file could not be created or written
    };
    Kind kind = Kind::transport;
    long status = 0;
    std::string body;              // a memory GET's body (and a file GET's non-2xx body, bounded)
    std::filesystem::path file;    // the ".part" file of a 2xx file GET; empty otherwise
    std::int64_t bytes = 0;        // body bytes received
    std::string message;           // what went wrong, readable; the address in it is elided
    // The final answer's headers, names in lower case, in the order they came.
    std::vector<std::pair<std::string, std::string>> headers;
    // Body bytes sent (requests with a body).
    std::int64_t sent = 0;
    // With `resumeFrom`: true when the answer continued the part file (206), false when it
    // started it afresh. Also set for a part file kept by `keepCutPart`.
    bool resumed = false;

    // The first header of that name (lower case), none without one.
    const std::string* header(std::string_view name) const;

    bool succeeded() const { return kind == Kind::ok && status >= 200 && status <= 299; }
};

class HttpsClient {
public:
    using TransferId = std::uint64_t;

    struct Options {
        // The certificates to trust instead of the system's. Only tests set it.
        std::optional<std::filesystem::path> caFile;
        Poster poster;
        std::string userAgent = "Orvik";
    };

    explicit HttpsClient(Options options);
    HttpsClient();
    // Stops every transfer, removes their ".part" files and joins the worker; no callback of
    // this client runs after it returns, apart from ones already handed to the poster.
    ~HttpsClient();
    HttpsClient(const HttpsClient&) = delete;
    HttpsClient& operator=(const HttpsClient&) = delete;

    // Starts the transfer (any method, despite the name); `done` runs once, through the poster.
    // An address that is not https:// (or too long), or a header that breaks the rules above,
    // is refused without touching the network.
    TransferId get(HttpsRequest request, std::function<void(HttpsResult)> done);
    // The same transfer, waited for on the calling thread: its result does not pass through
    // the poster (progress still does). A stop request cancels it (Kind::cancelled).
    HttpsResult perform(HttpsRequest request, std::stop_token stop = {});
    // Ends a running transfer with Kind::cancelled; nothing for an id that has ended.
    void cancel(TransferId id);
    void cancelAll();

    // The longest address a request may hold.
    static constexpr std::size_t kMaxURLBytes = 8192;
    // True for an https:// address that a request accepts.
    static bool isHttpsURL(const std::string& url);
    // True for an http:// address whose host is this machine, which a request with
    // `loopbackHttp` accepts as well.
    static bool isLoopbackHttpURL(const std::string& url);
    // True for a host that names this machine, given lower-cased as a URL parser hands it (an
    // IPv6 literal with or without its brackets).
    static bool isLoopbackHost(std::string_view host);

private:
    TransferId submit(HttpsRequest request, std::function<void(HttpsResult)> done, bool direct);
    struct Worker;
    // The worker (libcurl, its thread) starts with the first transfer: a client made at start-up
    // costs nothing until it is used.
    Worker& worker();
    Options options_;
    std::once_flag started_;
    std::atomic<Worker*> running_{nullptr};
    std::unique_ptr<Worker> worker_;
};

}  // namespace platform::net
