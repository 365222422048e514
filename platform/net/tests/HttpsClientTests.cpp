/*
 * Exercises `HttpsClient` end to end against a local HTTPS server that is started once for the
 * whole suite and serves one shared random payload. Each fixture test builds its own client, sends
 * requests through `nettest::fetchAndWait`, `get` or the blocking `perform`, then checks the
 * result, the files on disk and, where nothing may be sent, the server's request count. Content is
 * compared by SHA-256 values from openssl or byte for byte, so the client's own figures are not
 * the only evidence. The server, its folder and the payload must exist before a test body runs;
 * `SetUp` checks for them and gives the test a folder of its own.
 */
#include "platform/net/HttpsClient.h"
#include "platform/net/tests/HttpsTestServer.h"
#include "platform/system/ChildProcess.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <fstream>
#include <future>
#include <random>
#include <thread>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::net::HttpsClient;
using platform::net::HttpsRequest;
using platform::net::HttpsResult;
using Kind = HttpsResult::Kind;

// Binary mode keeps the bytes exact. A file that cannot be opened reads as an empty string, so
// callers that care check its existence or size separately.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces whatever the file held. The stream is a temporary, so it is flushed and closed when the
// statement ends, and a hash taken on the next line sees the complete file.
void writeAll(const fs::path& file, std::string_view bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

using nettest::opensslSha256;

// The static members are shared by the suite and are only read once set up, which keeps the tests
// independent of their order. Tests that need to know whether a request arrived compare request
// counts before and after, because the server's counters carry over from one test to the next.
class HttpsClientTest : public ::testing::Test {
protected:
    // Each early return leaves `server_` null. Nothing is reported here; `SetUp` turns the null
    // pointer into a failure of each test, with `startError_` as the explanation.
    static void SetUpTestSuite() {
        // `mkdtemp` writes the chosen name over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/orvik-net-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        folder_ = pattern;
        if (!nettest::HttpsTestServer::toolsAvailable()) return;
        // Ownership moves to the raw static pointer, and `TearDownTestSuite` deletes it.
        server_ = nettest::HttpsTestServer::start(folder_, &startError_).release();
        if (!server_) return;
        // The fixed seed gives the same 300,000 bytes on each run, so a failure can be repeated.
        // Random bytes also show up text-mode handling or a stop at a NUL, which plain text would
        // hide.
        std::mt19937 random(7);
        payload_.resize(300'000);
        for (char& c : payload_) c = static_cast<char>(random());
        // The temporary stream closes at the end of this statement; the hash below would otherwise
        // miss bytes still in its buffer.
        std::ofstream(server_->files() / "small.bin", std::ios::binary) << payload_;
        payloadSha_ = opensslSha256(server_->files() / "small.bin");
    }
    // The server goes first, since it works inside the folder removed afterwards. Deleting a null
    // pointer does nothing, so this also holds when the server never started, and the `error_code`
    // overload keeps a failed removal from throwing.
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    // A fatal failure here keeps the test body from running, so the tests may use `server_`
    // without checking it for null.
    void SetUp() override {
        ORVIK_REQUIRE_JUDGE(nettest::HttpsTestServer::toolsAvailable(), "python3 and openssl");
        ASSERT_NE(server_, nullptr) << startError_;
        // A SHA-256 is 32 bytes, which makes 64 hex digits. Without this check, two empty strings
        // from a failing openssl would compare as equal in later tests.
        ASSERT_EQ(payloadSha_.size(), 64u) << "openssl dgst gave no sha256";
        // The folder carries the running test's name, so tests may reuse file names such as
        // `small.bin` without meeting each other's leftovers.
        out_ = folder_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(out_);
    }

    // Trusts the test server's own authority in place of the system's. The empty poster means
    // callbacks run on the client's worker thread, so whatever they touch must stay alive until
    // the transfer ends.
    HttpsClient::Options trusting() const { return {.caFile = server_->caFile(), .poster = {}, .userAgent = "Orvik"}; }
    // The other fields keep their defaults: a GET into memory, with redirects followed.
    HttpsRequest request(std::string_view path) const {
        HttpsRequest r;
        r.url = server_->url(path);
        return r;
    }
    // No file and no ".part" file at `dest`.
    static void expectNothingAt(const fs::path& dest) {
        // Fits only requests that leave `partFile` unset, because it looks for the default ".part"
        // name.
        EXPECT_FALSE(fs::exists(dest)) << dest;
        EXPECT_FALSE(fs::exists(dest.string() + ".part")) << dest << ".part";
    }

    static inline fs::path folder_;
    static inline nettest::HttpsTestServer* server_ = nullptr;
    static inline std::string startError_;
    static inline std::string payload_;
    // Computed by openssl from the served file, not from `payload_` in memory.
    static inline std::string payloadSha_;
    // Set anew for each test, unlike the statics above, because googletest makes a fresh fixture
    // object per test.
    fs::path out_;
};

// Runs the same checks directly and through a redirect, so the redirect must leave no trace in the
// status, the body or the byte count.
TEST_F(HttpsClientTest, BodiesArriveInMemoryAndInThePartFileDirectlyOrThroughAnHttpsRedirect) {
    HttpsClient client(trusting());
    for (const char* path : {"/file/small.bin", "/redirect/small.bin"}) {
        SCOPED_TRACE(path);
        HttpsResult memory = nettest::fetchAndWait(client, request(path));
        ASSERT_TRUE(memory.succeeded()) << memory.message;
        EXPECT_EQ(memory.status, 200);
        EXPECT_EQ(memory.body, payload_);
        EXPECT_EQ(memory.bytes, static_cast<std::int64_t>(payload_.size()));

        HttpsRequest toFile = request(path);
        const fs::path dest = out_ / "small.bin";
        toFile.toFile = dest;
        HttpsResult file = nettest::fetchAndWait(client, toFile);
        ASSERT_TRUE(file.succeeded()) << file.message;
        EXPECT_EQ(file.file, fs::path(dest.string() + ".part"));
        EXPECT_TRUE(file.body.empty());
        EXPECT_EQ(readAll(file.file), payload_);
        EXPECT_FALSE(fs::exists(dest)) << "renaming is the caller's";
        // Removed so that the second path has to create its own part file; one left by the first
        // would satisfy the checks above.
        fs::remove(file.file);
    }
}

// Covers an answer outside 2xx, a cut body, a redirect that leaves https and a body past the cap.
// All of them must also clear away a part file that was there before.
TEST_F(HttpsClientTest, FailedFileTransfersLeaveNoFileAndNoPartFile) {
    struct Case {
        const char* path;
        Kind kind;
        long status;
    };
    // An HTTP error status is still `Kind::ok`, since an answer came. The other kinds expect
    // status 0, even for the truncated body whose headers did arrive; with `keepCutPart` set, the
    // same address reports 200 instead.
    const Case cases[] = {
        {"/status/404", Kind::ok, 404},
        {"/status/500", Kind::ok, 500},
        {"/truncate/small.bin", Kind::transport, 0},
        {"/redirect-http/small.bin", Kind::refused, 0},
        {"/endless", Kind::tooLarge, 0},
        {"/big/3000000", Kind::tooLarge, 0},
    };
    HttpsClient client(trusting());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const fs::path dest = out_ / "item.m4a";
        // A stale part file from an earlier run must not survive either.
        std::ofstream(dest.string() + ".part") << "stale";
        HttpsRequest r = request(c.path);
        r.toFile = dest;
        r.maxBytes = 1'000'000;
        HttpsResult result = nettest::fetchAndWait(client, r);
        EXPECT_EQ(result.kind, c.kind) << result.message;
        EXPECT_EQ(result.status, c.status);
        EXPECT_FALSE(result.succeeded());
        EXPECT_TRUE(result.file.empty());
        // Only transfers that failed as such owe a message; a 404 or 500 is described by its
        // status.
        if (c.kind != Kind::ok) {
            EXPECT_FALSE(result.message.empty());
        }
        expectNothingAt(dest);
    }
}

// `/big/N` announces its length, so it can be stopped from the Content-Length alone, while
// `/endless` has to be stopped by counting what arrives. Neither may hand back more than the cap.
TEST_F(HttpsClientTest, AMemoryBodyPastItsCapIsStoppedWhetherOrNotItsLengthIsAnnounced) {
    HttpsClient client(trusting());
    for (const char* path : {"/endless", "/big/2000000"}) {
        SCOPED_TRACE(path);
        HttpsRequest r = request(path);
        r.maxBytes = 1'000'000;
        HttpsResult result = nettest::fetchAndWait(client, r);
        EXPECT_EQ(result.kind, Kind::tooLarge) << result.message;
        EXPECT_LE(result.bytes, 1'000'000);
        EXPECT_LE(result.body.size(), 1'000'000u);
    }
    // The boundary case: 1,000,000 bytes against a cap of 1,000,000 must pass, so the check has to
    // be "more than" and not "at least".
    HttpsRequest exact = request("/big/1000000");
    exact.maxBytes = 1'000'000;
    EXPECT_TRUE(nettest::fetchAndWait(client, exact).succeeded()) << "a body of exactly the cap is whole";
}

// The request count before and after is the proof that nothing was sent; the result's kind alone
// could not show it.
TEST_F(HttpsClientTest, AddressesOtherThanHttpsAreRefusedWithoutReachingTheServer) {
    HttpsClient client(trusting());
    // The host is this machine, yet the address is refused, because `loopbackHttp` is off by
    // default.
    const std::string http = "http://127.0.0.1:" + std::to_string(server_->port()) + "/file/small.bin";
    // The padding alone is 8192 bytes, so the address passes the limit whatever the length of the
    // part before it.
    const std::string tooLong = server_->url("/file/small.bin?pad=" + std::string(HttpsClient::kMaxURLBytes, 'a'));
    const int before = server_->requestCount("/file/small.bin");
    for (const std::string& url : {http, std::string("file:///etc/passwd"), std::string("ftp://127.0.0.1/x"),
                                   std::string("https://"), std::string("https://127.0.0.1:1/a b"), tooLong,
                                   std::string()}) {
        SCOPED_TRACE(url.substr(0, 60));
        HttpsRequest r;
        r.url = url;
        r.toFile = out_ / "refused.m4a";
        HttpsResult result = nettest::fetchAndWait(client, r);
        EXPECT_EQ(result.kind, Kind::refused) << result.message;
        // With the over-long address, a message that quoted it whole would run past 8192
        // characters.
        EXPECT_LT(result.message.size(), 400u) << "the address is elided in the message";
        expectNothingAt(out_ / "refused.m4a");
    }
    EXPECT_EQ(server_->requestCount("/file/small.bin"), before);
    // The scheme is matched in any letter case.
    EXPECT_TRUE(HttpsClient::isHttpsURL("HTTPS://Example.com/a"));
}

TEST(HttpsAddress, PlainHttpIsOnlyEverThisMachine) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"http://127.0.0.1:8080/api", true},  {"http://localhost/", true},
        {"HTTP://LOCALHOST:9/x", true},       {"http://[::1]:9000/v1", true},
        {"http://127.0.0.2/api", false},      {"http://localhost.example.com/", false},
        {"http://127.0.0.1@example.com/", false}, {"http://example.com/", false},
        {"https://127.0.0.1/", false},        {"ftp://127.0.0.1/", false},
        {"http://127.0.0.1/a b", false},      {"", false},
    };
    for (const auto& [url, loopback] : cases) EXPECT_EQ(HttpsClient::isLoopbackHttpURL(url), loopback) << url;
}

// The client is built without `trusting()`. The failure has to come as a transport error, and with
// no file left behind.
TEST_F(HttpsClientTest, TheServersCertificateIsCheckedUnlessItsAuthorityIsTrusted) {
    HttpsClient client;  // the system's authorities only: the test certificate is unknown to them
    HttpsRequest r = request("/file/small.bin");
    r.toFile = out_ / "untrusted.m4a";
    HttpsResult result = nettest::fetchAndWait(client, r);
    EXPECT_EQ(result.kind, Kind::transport) << result.message;
    expectNothingAt(out_ / "untrusted.m4a");
}

// The server holds its answer for 4000 ms and the limit is 300 ms, a gap wide enough that a slow
// machine still ends at the time-out.
TEST_F(HttpsClientTest, ASlowAnswerEndsAtTheTimeOut) {
    HttpsClient client(trusting());
    HttpsRequest r = request("/file/small.bin?delay_ms=4000");
    r.timeout = std::chrono::milliseconds(300);
    r.toFile = out_ / "slow.m4a";
    HttpsResult result = nettest::fetchAndWait(client, r);
    EXPECT_EQ(result.kind, Kind::timedOut) << result.message;
    expectNothingAt(out_ / "slow.m4a");
}

// Two transfers share one client, and only the first is cancelled. The callbacks hold references
// to the local promises, so both futures are waited for before the test returns.
TEST_F(HttpsClientTest, ACancelledTransferEndsAsCancelledAndOthersGoOn) {
    HttpsClient client(trusting());
    std::promise<HttpsResult> slow, quick;
    HttpsRequest held = request("/file/small.bin?delay_ms=4000");
    held.toFile = out_ / "held.m4a";
    const auto id = client.get(held, [&](HttpsResult r) { slow.set_value(std::move(r)); });
    client.get(request("/file/small.bin"), [&](HttpsResult r) { quick.set_value(std::move(r)); });
    // The 4000 ms delay keeps this transfer unfinished when the cancel arrives.
    client.cancel(id);
    HttpsResult cancelled = slow.get_future().get();
    EXPECT_EQ(cancelled.kind, Kind::cancelled) << cancelled.message;
    expectNothingAt(out_ / "held.m4a");
    EXPECT_TRUE(quick.get_future().get().succeeded());
    client.cancel(id);  // an ended id is nothing to cancel
}

// The flag, the promise and the path are declared outside the inner block because they are used
// after the client is gone.
TEST_F(HttpsClientTest, DestroyingTheClientStopsItsTransfersSilentlyAndRemovesTheirParts) {
    const fs::path dest = out_ / "endless.m4a";
    std::atomic<bool> called{false};
    std::promise<void> writing;
    {
        HttpsClient client(trusting());
        HttpsRequest r = request("/endless");
        r.toFile = dest;
        // About 1.1 trillion bytes, so the cap cannot end the transfer before the destructor does.
        // The cast comes first because shifting a 32-bit int by 40 is undefined.
        r.maxBytes = std::int64_t(1) << 40;
        std::atomic<bool> once{false};
        r.onProgress = [&](std::int64_t received, std::int64_t) {
            if (received > 0 && !once.exchange(true)) writing.set_value();
        };
        client.get(r, [&](HttpsResult) { called = true; });
        // Waits until body bytes have arrived, so the destructor meets a transfer in progress with
        // its part file already on disk.
        writing.get_future().wait();
        EXPECT_TRUE(fs::exists(dest.string() + ".part"));
    }
    // Can be checked without waiting: the destructor has joined the worker, and the default poster
    // would have run the callback on that thread.
    EXPECT_FALSE(called.load());
    expectNothingAt(dest);
}

// The 4,000,000-byte body stays under the default cap of 16 << 20, that is 16,777,216 bytes, so
// the request needs no `maxBytes` of its own.
TEST_F(HttpsClientTest, ProgressReportsTheAnnouncedTotalThroughThePoster) {
    std::atomic<int> posted{0};
    HttpsClient::Options options = trusting();
    // Runs each callback at once on the thread that posted it and counts it, hence the atomic
    // counter.
    options.poster = [&](std::function<void()> fn) {
        ++posted;
        fn();
    };
    HttpsClient client(options);
    std::int64_t lastTotal = 0;
    HttpsRequest r = request("/big/4000000");
    r.onProgress = [&](std::int64_t, std::int64_t total) { lastTotal = total; };
    HttpsResult result = nettest::fetchAndWait(client, r);
    EXPECT_TRUE(result.succeeded()) << result.message;
    EXPECT_EQ(lastTotal, 4'000'000);
    // Two is the least possible: one progress report and the final result. The exact number
    // depends on timing, as reports are limited in rate.
    EXPECT_GE(posted.load(), 2) << "progress and the end both go through the poster";
}

// What the echo saw of a request.
struct Echo {
    std::string method;
    std::vector<std::pair<std::string, std::string>> headers;
    // Stays -1 when the answer could not be parsed, which keeps that apart from a body of length
    // 0.
    std::int64_t bodyLength = -1;
    std::string bodySha;

    // Parsing is told not to throw, so an answer that is no JSON object yields a default `Echo`,
    // and the test then fails on its expectations instead of on an exception.
    static Echo of(const HttpsResult& r) {
        Echo e;
        const nlohmann::json j = nlohmann::json::parse(r.body, nullptr, false);
        if (!j.is_object()) return e;
        e.method = j.value("method", "");
        for (const auto& h : j.value("headers", nlohmann::json::array()))
            e.headers.emplace_back(h.at(0).get<std::string>(), h.at(1).get<std::string>());
        e.bodyLength = j.value("body_length", std::int64_t(-1));
        e.bodySha = j.value("body_sha256", "");
        return e;
    }
    // Compares exactly, so callers pass lower-case names. The pointer refers into this object and
    // is valid only as long as the `Echo` lives.
    const std::string* header(std::string_view name) const {
        for (const auto& [n, v] : headers)
            if (n == name) return &v;
        return nullptr;
    }
};

TEST_F(HttpsClientTest, MethodsHeadersAndBodiesReachTheServerAsGiven) {
    struct Case {
        const char* method;
        bool withBody;
    };
    // POST appears with and without a body because a POST without one must still announce a length
    // of 0.
    const Case cases[] = {{"POST", true}, {"PUT", true}, {"PATCH", true}, {"DELETE", false},
                          {"POST", false}, {"GET", false}};
    HttpsClient client(trusting());
    // Hashes an empty file with openssl instead of writing the well-known digest into the test.
    const std::string emptySha = [&] {
        writeAll(out_ / "empty", "");
        return opensslSha256(out_ / "empty");
    }();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + (c.withBody ? " with a body" : " without one"));
        HttpsRequest r = request("/echo");
        r.method = c.method;
        // `X-Empty` is there because libcurl takes "Name:" with nothing after it as an order to
        // drop that header; an empty value needs the form "Name;".
        r.headers = {{"X-First", "one"}, {"Content-Type", "application/octet-stream"}, {"X-Empty", ""}};
        if (c.withBody) r.body = payload_;
        const HttpsResult result = client.perform(r);
        ASSERT_TRUE(result.succeeded()) << result.message;
        const Echo echo = Echo::of(result);
        EXPECT_EQ(echo.method, c.method);
        ASSERT_NE(echo.header("x-first"), nullptr);
        EXPECT_EQ(*echo.header("x-first"), "one");
        ASSERT_NE(echo.header("x-empty"), nullptr) << "an empty value is sent, not dropped";
        EXPECT_EQ(*echo.header("x-empty"), "");
        // libcurl may add `Expect: 100-continue` to larger uploads by itself and then pause for
        // the server's go-ahead.
        EXPECT_EQ(echo.header("expect"), nullptr) << "no 100-continue wait";
        const std::size_t length = c.withBody ? payload_.size() : 0;
        EXPECT_EQ(echo.bodyLength, static_cast<std::int64_t>(length));
        EXPECT_EQ(echo.bodySha, c.withBody ? payloadSha_ : emptySha) << "python's sha256 against openssl's";
        EXPECT_EQ(result.sent, static_cast<std::int64_t>(length));
        // GET and DELETE without a body need no Content-Length, so the header is demanded only in
        // the cases where it has to be there.
        if (c.withBody || std::string_view(c.method) == "POST") {
            ASSERT_NE(echo.header("content-length"), nullptr);
            EXPECT_EQ(*echo.header("content-length"), std::to_string(length));
        }
        ASSERT_NE(result.header("x-echo"), nullptr);
        EXPECT_EQ(*result.header("X-Echo"), "1") << "names are matched in any case";
        ASSERT_NE(result.header("content-type"), nullptr);
        EXPECT_EQ(*result.header("content-type"), "application/json");
    }
}

// Checks the upload three ways: the server's digest in the answer, openssl's digest of the stored
// file, and the count of bytes sent.
TEST_F(HttpsClientTest, AFileIsStreamedAsThePutBodyWithItsProgress) {
    const fs::path source = out_ / "upload.bin";
    std::string big;
    // Ten copies of the 300,000-byte payload give exactly 3,000,000 bytes, where the loop below
    // stops.
    big.reserve(3'000'000);
    while (big.size() < 3'000'000) big += payload_;
    writeAll(source, big);
    const std::string sourceSha = opensslSha256(source);
    ASSERT_EQ(sourceSha.size(), 64u);

    HttpsClient client(trusting());
    HttpsRequest r = request("/store/stored.bin");
    r.method = "PUT";
    r.uploadFile = source;
    std::int64_t lastSent = 0, lastTotal = 0;
    int reports = 0;
    // For a request with a body, the two numbers are bytes sent and body size, not bytes received.
    r.onProgress = [&](std::int64_t sent, std::int64_t total) {
        EXPECT_GE(sent, lastSent) << "progress only grows";
        lastSent = sent;
        lastTotal = total;
        ++reports;
    };
    const HttpsResult result = client.perform(r);
    ASSERT_TRUE(result.succeeded()) << result.message;
    EXPECT_EQ(result.status, 201);
    EXPECT_EQ(result.body, sourceSha) << "the server's sha256 of what it got";
    EXPECT_EQ(opensslSha256(server_->files() / "stored.bin"), sourceSha);
    EXPECT_EQ(result.sent, static_cast<std::int64_t>(big.size()));
    EXPECT_GE(reports, 1);
    EXPECT_EQ(lastTotal, static_cast<std::int64_t>(big.size())) << "the total is the file's size";
    // Only an upper bound: reports are limited in rate, so the last one may come before the final
    // bytes. `result.sent` above is what proves the whole file went out.
    EXPECT_LE(lastSent, lastTotal);
}

TEST_F(HttpsClientTest, AFileToSendMustBeARegularFileThatExists) {
    const fs::path fifo = out_ / "fifo";
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here,
    // so a client that simply opened the path would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(out_ / "folder");
    HttpsClient client(trusting());
    const int before = server_->requestCount("/store/never.bin");
    for (const fs::path& path : {fifo, out_ / "folder", out_ / "missing.bin"}) {
        SCOPED_TRACE(path.string());
        HttpsRequest r = request("/store/never.bin");
        r.method = "PUT";
        r.uploadFile = path;
        const HttpsResult result = client.perform(r);
        EXPECT_EQ(result.kind, Kind::file) << result.message;
        // The message has to name the file, so that a caller can tell which upload failed.
        EXPECT_NE(result.message.find(path.filename().string()), std::string::npos) << result.message;
    }
    EXPECT_EQ(server_->requestCount("/store/never.bin"), before);
}

TEST_F(HttpsClientTest, RequestsBreakingTheHeaderRulesAreRefusedBeforeAnythingIsSent) {
    // A marker that is easy to search for: it stands in the rejected header values, and no message
    // may contain it.
    const std::string secret = "s3cr3t-value";
    struct Case {
        const char* what;
        std::string method;
        std::string name;
        std::string value;
        std::string quoted;  // what the message must name; empty: nothing particular
    };
    const Case cases[] = {
        {"space in the name", "GET", "Bad Name", secret, "Bad Name"},
        {"colon in the name", "GET", "X:Injected", secret, "X:Injected"},
        {"empty name", "GET", "", secret, ""},
        {"non-ASCII name", "GET", "X-\xC3\xA9", secret, ""},
        {"CR LF in the name", "GET", "X-A\r\nX-B", secret, "X-A??X-B"},
        {"CR LF in the value", "GET", "X-Token", secret + "\r\nX-Evil: 1", "X-Token"},
        {"LF in the value", "GET", "X-Token", secret + "\nrest", "X-Token"},
        {"CR in the value", "GET", "X-Token", secret + "\rrest", "X-Token"},
        {"NUL in the value", "GET", "X-Token", secret + std::string(1, '\0') + "rest", "X-Token"},
        {"a value past its bound", "GET", "X-Token", secret + std::string(20'000, 'v'), "X-Token"},
        {"a long name", "GET", std::string(300, 'N'), secret, "NNNN"},
        {"lower-case method", "get", "X-Ok", "fine", "get"},
        {"method with a space", "GE T", "X-Ok", "fine", "GE T"},
        {"empty method", "", "X-Ok", "fine", ""},
    };
    HttpsClient client(trusting());
    const int before = server_->requestCount("/echo");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpsRequest r = request("/echo");
        r.method = c.method;
        // A valid header comes first, so a check that looked only at the first entry would be
        // caught.
        r.headers = {{"X-Fine", "yes"}, {c.name, c.value}};
        const HttpsResult result = client.perform(r);
        EXPECT_EQ(result.kind, Kind::refused);
        EXPECT_EQ(result.message.find(secret), std::string::npos) << "a header's value is never quoted";
        EXPECT_LT(result.message.size(), 300u) << "the name is elided";
        if (!c.quoted.empty()) {
            EXPECT_NE(result.message.find(c.quoted), std::string::npos) << result.message;
        }
    }
    // Each field is valid by itself; only the combination is refused.
    HttpsRequest both = request("/echo");
    both.method = "PUT";
    both.body = "x";
    both.uploadFile = server_->files() / "small.bin";
    EXPECT_EQ(client.perform(both).kind, Kind::refused) << "a body or a file, not both";
    EXPECT_EQ(server_->requestCount("/echo"), before);
}

// Looks at one redirect twice, followed and not followed, and then at how the status code decides
// what the second request carries.
TEST_F(HttpsClientTest, OnlyTheLastAnswersHeadersAreKeptAndRedirectsAreFollowedOnlyWhenAsked) {
    HttpsClient client(trusting());
    HttpsResult followed = client.perform(request("/redirect/small.bin"));
    ASSERT_TRUE(followed.succeeded()) << followed.message;
    EXPECT_EQ(followed.header("location"), nullptr) << "the redirect's own headers are gone";
    ASSERT_NE(followed.header("content-type"), nullptr);
    EXPECT_EQ(*followed.header("content-type"), "audio/mp4");
    for (const auto& [name, value] : followed.headers) {
        for (char c : name) EXPECT_FALSE(c >= 'A' && c <= 'Z') << name;
    }

    HttpsRequest held = request("/redirect/small.bin");
    held.followRedirects = false;
    const HttpsResult notFollowed = client.perform(held);
    // With following turned off, a 302 is an ordinary answer: the transfer succeeded, though
    // `succeeded()` would be false because the status is not 2xx.
    EXPECT_EQ(notFollowed.kind, Kind::ok) << notFollowed.message;
    EXPECT_EQ(notFollowed.status, 302);
    ASSERT_NE(notFollowed.header("location"), nullptr);
    EXPECT_EQ(*notFollowed.header("location"), server_->url("/file/small.bin"));

    // A 307 keeps the method and sends the body again; a 303 turns the request into a GET.
    struct Case {
        const char* path;
        const char* method;
        bool bodyAgain;
    };
    // After the 307 the client has to send all 300,000 bytes a second time, so the body must still
    // be available from its start once the first hop has used it.
    for (const Case& c : {Case{"/echo-redirect/307", "POST", true}, Case{"/echo-redirect/303", "GET", false}}) {
        SCOPED_TRACE(c.path);
        HttpsRequest post = request(c.path);
        post.method = "POST";
        post.body = payload_;
        const HttpsResult result = client.perform(post);
        ASSERT_TRUE(result.succeeded()) << result.message;
        const Echo echo = Echo::of(result);
        EXPECT_EQ(echo.method, c.method);
        if (c.bodyAgain) {
            EXPECT_EQ(echo.bodySha, payloadSha_);
        }
        EXPECT_EQ(result.header("x-hop"), nullptr);
        EXPECT_NE(result.header("x-echo"), nullptr);
    }
}

// Each case prepares a part file, asks to resume, and then expects either the whole payload or the
// very bytes that were there before.
TEST_F(HttpsClientTest, AResumedDownloadAppendsOnlyWhereTheAnswerContinuesThePartFile) {
    constexpr std::int64_t kHeld = 100'000;
    const std::string head = payload_.substr(0, kHeld);
    struct Case {
        const char* path;
        std::string partHolds;    // what the part file holds before the request
        std::int64_t resumeFrom;
        Kind kind;
        long status;
        bool whole;               // the part file ends as the whole payload; else as it was
        bool resumed;
    };
    // In the first case 100,000 bytes are held, the 206 brings the other 200,000, and the file
    // ends at 300,000. Resuming from 300,000 asks for bytes past the end, hence 416, which counts
    // as an answer but not as a body to store. In the last case the file holds 100,001 bytes while
    // the caller claims 100,000, so the client fetches everything again with a 200.
    const Case cases[] = {
        {"/range/small.bin", head, kHeld, Kind::ok, 206, true, true},
        {"/norange/small.bin", head, kHeld, Kind::ok, 200, true, false},
        {"/badrange/small.bin", head, kHeld, Kind::transport, 206, false, false},
        {"/range/small.bin", payload_, static_cast<std::int64_t>(payload_.size()), Kind::ok, 416, false, false},
        {"/status/500", head, kHeld, Kind::ok, 500, false, false},
        // A part file that does not hold what the caller says is not trusted: the whole again.
        {"/range/small.bin", head + "x", kHeld, Kind::ok, 200, true, false},
    };
    HttpsClient client(trusting());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " from " + std::to_string(c.resumeFrom) + " over " +
                     std::to_string(c.partHolds.size()));
        const fs::path dest = out_ / "resumed.bin";
        const fs::path part = out_ / "resumed.download";
        writeAll(part, c.partHolds);
        // Taken before the request, as the reference for the cases that must not touch the part
        // file.
        const std::string before = opensslSha256(part);
        HttpsRequest r = request(c.path);
        r.toFile = dest;
        r.partFile = part;
        r.resumeFrom = c.resumeFrom;
        const HttpsResult result = client.perform(r);
        EXPECT_EQ(result.kind, c.kind) << result.message;
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.resumed, c.resumed);
        EXPECT_FALSE(fs::exists(dest));
        EXPECT_FALSE(fs::exists(dest.string() + ".part")) << "the named part file is used instead";
        ASSERT_TRUE(fs::exists(part));
        if (c.whole) {
            EXPECT_EQ(result.file, part);
            EXPECT_EQ(opensslSha256(part), payloadSha_);
        } else {
            EXPECT_TRUE(result.file.empty());
            EXPECT_EQ(opensslSha256(part), before) << "the part file is left as it was";
        }
    }
}

// Asked to, a cut transfer keeps what came in its part file, and a ranged request continues it.
TEST_F(HttpsClientTest, ACutPartFileKeptOnRequestIsResumedToTheWholeFile) {
    // Two requests share one part file: the first is cut by the server and the second asks for the
    // remainder. The final digest shows that the seam has neither a gap nor a repeated byte.
    HttpsClient client(trusting());
    const fs::path dest = out_ / "cut.bin";
    const fs::path part = out_ / "cut.download";
    HttpsRequest first = request("/truncate/small.bin");
    first.toFile = dest;
    first.partFile = part;
    first.keepCutPart = true;
    const HttpsResult cut = client.perform(first);
    EXPECT_EQ(cut.kind, Kind::transport) << cut.message;
    // A kept part file comes with the status of the answer it belongs to, whereas the same cut
    // without `keepCutPart` reports 0.
    EXPECT_EQ(cut.status, 200);
    EXPECT_EQ(cut.file, part);
    ASSERT_TRUE(fs::exists(part));
    const std::string held = readAll(part);
    EXPECT_EQ(held.size(), static_cast<std::size_t>(cut.bytes));
    EXPECT_EQ(held, payload_.substr(0, held.size()));
    // Has to be fatal: with nothing held, `resumeFrom` would be 0, which means no range at all,
    // and the second half would test an ordinary download.
    ASSERT_GT(held.size(), 0u);

    HttpsRequest rest = request("/range/small.bin");
    rest.toFile = dest;
    rest.partFile = part;
    rest.resumeFrom = static_cast<std::int64_t>(held.size());
    const HttpsResult whole = client.perform(rest);
    EXPECT_EQ(whole.kind, Kind::ok) << whole.message;
    EXPECT_EQ(whole.status, 206);
    EXPECT_TRUE(whole.resumed);
    EXPECT_EQ(opensslSha256(part), payloadSha_);
    EXPECT_FALSE(fs::exists(dest));
}

// `perform` blocks its caller, so it runs on a second thread while this one requests the stop.
TEST_F(HttpsClientTest, AStopRequestCancelsABlockingTransferWhileTheAnswerWaits) {
    HttpsClient client(trusting());
    // Read before the thread starts; read later, it could already include the request, and the
    // loop below would never end.
    const int before = server_->requestCount("/file/small.bin");
    std::stop_source stop;
    std::future<HttpsResult> waiting = std::async(std::launch::async, [&] {
        HttpsRequest r = request("/file/small.bin?delay_ms=20000");
        r.toFile = out_ / "waiting.m4a";
        return client.perform(r, stop.get_token());
    });
    // Stopped once the server holds the request, so the cancel meets a running transfer.
    while (server_->requestCount("/file/small.bin") == before) std::this_thread::yield();
    stop.request_stop();
    const HttpsResult result = waiting.get();
    EXPECT_EQ(result.kind, Kind::cancelled) << result.message;
    expectNothingAt(out_ / "waiting.m4a");

    // A token that was stopped before the call must give the same result as one stopped during the
    // transfer.
    std::stop_source already;
    already.request_stop();
    EXPECT_EQ(client.perform(request("/file/small.bin"), already.get_token()).kind, Kind::cancelled);
}

TEST_F(HttpsClientTest, BlockingTransfersRunFromManyThreadsAtOnceWithoutThePoster) {
    std::atomic<int> posted{0};
    HttpsClient::Options options = trusting();
    options.poster = [&](std::function<void()> fn) {
        ++posted;
        fn();
    };
    HttpsClient client(options);
    // Declared after the client, so it is destroyed first. Futures from `std::async` wait for
    // their threads on destruction, so even an early return from a failed assertion cannot leave a
    // thread using a destroyed client.
    std::vector<std::future<HttpsResult>> results;
    for (int i = 0; i < 6; ++i)
        results.push_back(std::async(std::launch::async, [&, i] {
            // Each request has its own index and body length, from 1000 to 6000 bytes, so an
            // answer handed to the wrong caller would show. `i` is captured by value because the
            // loop goes on changing it while the threads run.
            HttpsRequest r = request("/echo");
            r.method = "POST";
            r.body = payload_.substr(0, static_cast<std::size_t>(1000 * (i + 1)));
            r.headers = {{"X-Index", std::to_string(i)}};
            return client.perform(r);
        }));
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const HttpsResult result = results[static_cast<std::size_t>(i)].get();
        ASSERT_TRUE(result.succeeded()) << result.message;
        const Echo echo = Echo::of(result);
        ASSERT_NE(echo.header("x-index"), nullptr);
        EXPECT_EQ(*echo.header("x-index"), std::to_string(i));
        EXPECT_EQ(echo.bodyLength, 1000 * (i + 1));
    }
    // Zero is exact here because the requests set no `onProgress`, and progress would still go
    // through the poster.
    EXPECT_EQ(posted.load(), 0) << "a blocking result does not go through the poster";
}

}  // namespace
