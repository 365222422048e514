#include "platform/net/HttpsClient.h"
#include "platform/net/tests/HttpsTestServer.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <random>

#include <stdlib.h>

namespace {

namespace fs = std::filesystem;
using platform::net::HttpsClient;
using platform::net::HttpsRequest;
using platform::net::HttpsResult;
using Kind = HttpsResult::Kind;

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class HttpsClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/orvik-net-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        folder_ = pattern;
        if (!nettest::HttpsTestServer::toolsAvailable()) return;
        server_ = nettest::HttpsTestServer::start(folder_, &startError_).release();
        if (!server_) return;
        std::mt19937 random(7);
        payload_.resize(300'000);
        for (char& c : payload_) c = static_cast<char>(random());
        std::ofstream(server_->files() / "small.bin", std::ios::binary) << payload_;
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    void SetUp() override {
        ORVIK_REQUIRE_JUDGE(nettest::HttpsTestServer::toolsAvailable(), "python3 and openssl");
        ASSERT_NE(server_, nullptr) << startError_;
        out_ = folder_ / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(out_);
    }

    HttpsClient::Options trusting() const { return {.caFile = server_->caFile(), .poster = {}, .userAgent = "Orvik"}; }
    HttpsRequest request(std::string_view path) const {
        HttpsRequest r;
        r.url = server_->url(path);
        return r;
    }
    // No file and no ".part" file at `dest`.
    static void expectNothingAt(const fs::path& dest) {
        EXPECT_FALSE(fs::exists(dest)) << dest;
        EXPECT_FALSE(fs::exists(dest.string() + ".part")) << dest << ".part";
    }

    static inline fs::path folder_;
    static inline nettest::HttpsTestServer* server_ = nullptr;
    static inline std::string startError_;
    static inline std::string payload_;
    fs::path out_;
};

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
        fs::remove(file.file);
    }
}

TEST_F(HttpsClientTest, FailedFileTransfersLeaveNoFileAndNoPartFile) {
    struct Case {
        const char* path;
        Kind kind;
        long status;
    };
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
        if (c.kind != Kind::ok) {
            EXPECT_FALSE(result.message.empty());
        }
        expectNothingAt(dest);
    }
}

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
    HttpsRequest exact = request("/big/1000000");
    exact.maxBytes = 1'000'000;
    EXPECT_TRUE(nettest::fetchAndWait(client, exact).succeeded()) << "a body of exactly the cap is whole";
}

TEST_F(HttpsClientTest, AddressesOtherThanHttpsAreRefusedWithoutReachingTheServer) {
    HttpsClient client(trusting());
    const std::string http = "http://127.0.0.1:" + std::to_string(server_->port()) + "/file/small.bin";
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
        EXPECT_LT(result.message.size(), 400u) << "the address is elided in the message";
        expectNothingAt(out_ / "refused.m4a");
    }
    EXPECT_EQ(server_->requestCount("/file/small.bin"), before);
    EXPECT_TRUE(HttpsClient::isHttpsURL("HTTPS://Example.com/a"));
}

TEST_F(HttpsClientTest, TheServersCertificateIsCheckedUnlessItsAuthorityIsTrusted) {
    HttpsClient client;  // the system's authorities only: the test certificate is unknown to them
    HttpsRequest r = request("/file/small.bin");
    r.toFile = out_ / "untrusted.m4a";
    HttpsResult result = nettest::fetchAndWait(client, r);
    EXPECT_EQ(result.kind, Kind::transport) << result.message;
    expectNothingAt(out_ / "untrusted.m4a");
}

TEST_F(HttpsClientTest, ASlowAnswerEndsAtTheTimeOut) {
    HttpsClient client(trusting());
    HttpsRequest r = request("/file/small.bin?delay_ms=4000");
    r.timeout = std::chrono::milliseconds(300);
    r.toFile = out_ / "slow.m4a";
    HttpsResult result = nettest::fetchAndWait(client, r);
    EXPECT_EQ(result.kind, Kind::timedOut) << result.message;
    expectNothingAt(out_ / "slow.m4a");
}

TEST_F(HttpsClientTest, ACancelledTransferEndsAsCancelledAndOthersGoOn) {
    HttpsClient client(trusting());
    std::promise<HttpsResult> slow, quick;
    HttpsRequest held = request("/file/small.bin?delay_ms=4000");
    held.toFile = out_ / "held.m4a";
    const auto id = client.get(held, [&](HttpsResult r) { slow.set_value(std::move(r)); });
    client.get(request("/file/small.bin"), [&](HttpsResult r) { quick.set_value(std::move(r)); });
    client.cancel(id);
    HttpsResult cancelled = slow.get_future().get();
    EXPECT_EQ(cancelled.kind, Kind::cancelled) << cancelled.message;
    expectNothingAt(out_ / "held.m4a");
    EXPECT_TRUE(quick.get_future().get().succeeded());
    client.cancel(id);  // an ended id is nothing to cancel
}

TEST_F(HttpsClientTest, DestroyingTheClientStopsItsTransfersSilentlyAndRemovesTheirParts) {
    const fs::path dest = out_ / "endless.m4a";
    std::atomic<bool> called{false};
    std::promise<void> writing;
    {
        HttpsClient client(trusting());
        HttpsRequest r = request("/endless");
        r.toFile = dest;
        r.maxBytes = std::int64_t(1) << 40;
        std::atomic<bool> once{false};
        r.onProgress = [&](std::int64_t received, std::int64_t) {
            if (received > 0 && !once.exchange(true)) writing.set_value();
        };
        client.get(r, [&](HttpsResult) { called = true; });
        writing.get_future().wait();
        EXPECT_TRUE(fs::exists(dest.string() + ".part"));
    }
    EXPECT_FALSE(called.load());
    expectNothingAt(dest);
}

TEST_F(HttpsClientTest, ProgressReportsTheAnnouncedTotalThroughThePoster) {
    std::atomic<int> posted{0};
    HttpsClient::Options options = trusting();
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
    EXPECT_GE(posted.load(), 2) << "progress and the end both go through the poster";
}

}  // namespace
