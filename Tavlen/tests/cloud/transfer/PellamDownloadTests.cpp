// Downloads from two local HTTPS servers (the network tests' Python server and openssl's own
// web server), judged by cmp against the served file; failures leave no part file and an
// existing destination as it was.
#include "Tavlen/cloud/api/PellamAPI.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/transfer/PellamTransferLimits.h"
#include "Tavlen/tests/cloud/transfer/OpenSSLWebServer.h"
#include "Tavlen/tests/cloud/transfer/TransferTestFiles.h"

#include "platform/net/tests/HttpsTestServer.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using tavlen::PellamAPI;
using tavlen::PellamCancelled;
using tavlen::PellamFailure;
using namespace transfertest;

// 200 MiB, or 209,715,200 bytes.
constexpr std::int64_t kBigBytes = 200ll << 20;

// Shared by the cases of a suite, because starting two servers and writing the big file for each
// case would be slow.
struct Servers {
    fs::path folder;
    std::unique_ptr<nettest::HttpsTestServer> python;
    std::unique_ptr<OpenSSLWebServer> openssl;
    std::string error;
};

Servers* servers = nullptr;

class PellamDownload : public ::testing::Test {
protected:
    // A failed step returns early and leaves the later servers null. SetUp() then fails each case
    // with the stored error, so nothing here needs to assert.
    static void SetUpTestSuite() {
        servers = new Servers();
        char pattern[] = "/tmp/orvik-cloud-download-XXXXXX";
        if (!::mkdtemp(pattern)) return;
        servers->folder = pattern;
        // Must come before the other server, which serves this one's files folder and takes its
        // certificate and key from the folder above it.
        servers->python = nettest::HttpsTestServer::start(servers->folder, &servers->error);
        if (!servers->python) return;
        const fs::path files = servers->python->files();
        writePatternFile(files / "big.bin", kBigBytes);
        // Different seeds give different bytes, so a mix-up between the two files of equal size
        // would show in the comparison.
        writePatternFile(files / "small.bin", 100'000, 7);
        writePatternFile(files / "cut.bin", 100'000, 9);
        servers->openssl = OpenSSLWebServer::start(files, servers->folder / "cert.pem", servers->folder / "key.pem",
                                                   &servers->error);
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        // Both servers stop before their folder is removed, since they serve files from it.
        servers->openssl.reset();
        servers->python.reset();
        if (!servers->folder.empty()) fs::remove_all(servers->folder, ec);
        delete servers;
        servers = nullptr;
    }

    void SetUp() override {
        // The tools are checked before the servers, so a missing tool is reported as such and not
        // as a server that failed to start.
        ORVIK_REQUIRE_JUDGE(nettest::HttpsTestServer::toolsAvailable(), "python3 and openssl");
        ORVIK_REQUIRE_TOOL("cmp");
        ASSERT_TRUE(servers->python && servers->openssl) << servers->error;
        // Each case gets its own folder, which lets it check for leftovers by looking at the whole
        // folder. Names of table cases contain a slash, so create_directories() has to make two
        // levels for them.
        out = servers->folder / ("out-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(out);
        // The servers' certificate is given as the CA file, so their TLS connections can be
        // verified without the system's certificates.
        client = std::make_shared<platform::net::HttpsClient>(
            platform::net::HttpsClient::Options{.caFile = servers->folder / "cert.pem", .poster = {}, .userAgent = "Orvik"});
        // The base address is not where the files are: the cases hand download() complete links to
        // the two servers.
        api = PellamAPI{client, "https://127.0.0.1:9/api", "1.0.0", std::nullopt};
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(out, ec);
    }

    const nettest::HttpsTestServer& python() const { return *servers->python; }
    fs::path served(const char* name) const { return servers->python->files() / name; }


    fs::path out;
    std::shared_ptr<platform::net::HttpsClient> client;
    PellamAPI api;
};

TEST_F(PellamDownload, TwoHundredMegabytesFromThePythonServerEqualTheFile) {
    ProgressSeen seen;
    // The link and the destination are independent, so the file name in the one need not match the
    // other.
    api.download(python().url("/tree/big.bin"), out / "big.bin", seen.callback());
    EXPECT_TRUE(sameBytes(out / "big.bin", served("big.bin")));
    EXPECT_TRUE(partFiles(out).empty());
    expectWholeRisingSteps(seen.values);
    EXPECT_GT(seen.values.size(), 2u) << "a 200 MB transfer with a length reports steps on the way";
}

TEST_F(PellamDownload, TwoHundredMegabytesFromOpenSSLsWebServerEqualTheFile) {
    ProgressSeen seen;
    api.download(servers->openssl->url("big.bin"), out / "big.bin", seen.callback());
    EXPECT_TRUE(sameBytes(out / "big.bin", served("big.bin")));
    EXPECT_TRUE(partFiles(out).empty());
    // No length is announced: no steps, only the final 1.0.
    EXPECT_EQ(seen.values, std::vector<double>{1.0});
}

TEST_F(PellamDownload, ReplacesAnExistingDestination) {
    writeText(out / "small.bin", "an older file");
    api.download(python().url("/tree/small.bin"), out / "small.bin", [](double) {});
    EXPECT_TRUE(sameBytes(out / "small.bin", served("small.bin")));
}

// Each failure: what it throws, no part file, and the destination as it was.
struct FailureCase {
    // Becomes part of the test's name, so only letters, digits and underscores fit.
    const char* name;
    std::string path;  // on the Python server
    PellamFailure::Kind kind;
    // Compared only when the kind is badAnswer. An empty text likewise means that the network text
    // is not compared.
    int status = 0;
    std::string text = {};
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// A suite of its own for GoogleTest, so the inherited suite setup runs again and starts its own
// pair of servers.
class PellamDownloadFailure : public PellamDownload, public testing::WithParamInterface<FailureCase> {};

TEST_P(PellamDownloadFailure, LeavesNoPartFileAndTheDestinationUntouched) {
    const FailureCase& c = GetParam();
    // The old content stands in the destination beforehand, so a download that opened or emptied
    // it too early would be noticed.
    writeText(out / "result.mp4", "the file that was there");
    try {
        api.download(python().url(c.path), out / "result.mp4", [](double) {});
        // Reached only when nothing was thrown. An exception of another type passes the catch and
        // fails the case as well.
        ADD_FAILURE() << "the download succeeded";
    } catch (const PellamFailure& failure) {
        EXPECT_EQ(failure.kind(), c.kind) << failure.what();
        if (c.kind == PellamFailure::Kind::badAnswer) {
            EXPECT_EQ(failure.status(), c.status);
        }
        if (!c.text.empty()) {
            EXPECT_EQ(failure.networkText(), c.text);
        }
    }
    EXPECT_TRUE(partFiles(out).empty());
    EXPECT_EQ(readAll(out / "result.mp4"), "the file that was there");
}

// A 204 and an empty 200 are successful answers without a file, so they count as network failures,
// not as bad answers. The cap is passed by a single byte, the smallest size that must be refused.
INSTANTIATE_TEST_SUITE_P(
    Table, PellamDownloadFailure,
    ::testing::Values(FailureCase{"not_found", "/file/nothere.bin", PellamFailure::Kind::badAnswer, 404},
                    FailureCase{"server_error", "/status/500", PellamFailure::Kind::badAnswer, 500},
                    FailureCase{"empty_body", "/big/0", PellamFailure::Kind::network, 0, "the download did not produce a file"},
                    FailureCase{"no_content", "/status/204", PellamFailure::Kind::network, 0,
                                "the download did not produce a file"},
                    FailureCase{"redirect_to_http", "/redirect-http/small.bin", PellamFailure::Kind::network},
                    FailureCase{"past_the_byte_cap", "/big/" + std::to_string(tavlen::kPellamMostDownloadBytes + 1),
                                PellamFailure::Kind::network},
                    // Cut at half: a failure at once.
                    FailureCase{"cut_every_time", "/truncate/small.bin", PellamFailure::Kind::network}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Nothing is retried here: a cut answer is the download's failure, asked for once.
TEST_F(PellamDownload, ACutDownloadIsNotAskedForAgain) {
    // No other case asks for cut.bin, so a count of 1 belongs to this download alone.
    EXPECT_THROW(api.download(python().url("/truncate/cut.bin"), out / "cut.bin", [](double) {}), PellamFailure);
    EXPECT_EQ(python().requestCount("/truncate/cut.bin"), 1);
    EXPECT_TRUE(fs::is_empty(out));
}

// Links the service must never hand over: refused before anything is sent or written.
TEST_F(PellamDownload, RefusesLinksThatAreNotHttps) {
    const std::string plain = "http://127.0.0.1:" + std::to_string(python().port()) + "/file/refused.bin";
    // The file link names a file that exists, so its refusal cannot come from a missing file. The
    // last link is https and is refused too, with 9000 characters in its path.
    for (const std::string& link : {std::string("file://") + served("small.bin").string(), plain,
                                    std::string("ftp://127.0.0.1/small.bin"), std::string("/tree/small.bin"),
                                    std::string(), "https://127.0.0.1/" + std::string(9000, 'a')}) {
        try {
            api.download(link, out / "small.bin", [](double) {});
            ADD_FAILURE() << link << " was downloaded";
        } catch (const PellamFailure& failure) {
            // Compares the whole failure and not only its kind: all six links must end in the same
            // one.
            EXPECT_EQ(failure, PellamFailure::badAnswer(200)) << link;
        }
        EXPECT_TRUE(fs::is_empty(out)) << link;
    }
    EXPECT_EQ(python().requestCount("/file/refused.bin"), 0);
}

TEST_F(PellamDownload, ADestinationThatIsAFolderIsRefusedBeforeTheTransfer) {
    fs::create_directories(out / "clip.mp4");
    EXPECT_THROW(api.download(python().url("/tree/small.bin"), out / "clip.mp4", [](double) {}), PellamFailure);
    // The folder must survive as a folder, not be replaced by the downloaded file.
    EXPECT_TRUE(fs::is_directory(out / "clip.mp4"));
    EXPECT_TRUE(partFiles(out).empty());
}

// Stopped while the server holds the second half back: the cancellation, not a network failure,
// and nothing left.
TEST_F(PellamDownload, ACancelLeavesNothing) {
    std::stop_source stop;
    // The stop comes from inside the progress callback, at a tenth of the file, about 20 MiB. As
    // the second half is held back, the transfer cannot finish before the stop is seen.
    EXPECT_THROW(api.download(python().url("/hold/big.bin/big.bin"), out / "big.bin",
                              [&stop](double f) {
                                  if (f >= 0.1) stop.request_stop();
                              },
                              stop.get_token()),
                 PellamCancelled);
    EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(PellamDownload, AStopBeforeTheStartSendsNothing) {
    std::stop_source stop;
    // The token is stopped before download() gets it, so the request count at the end must stay at
    // 0.
    stop.request_stop();
    EXPECT_THROW(api.download(python().url("/file/stopped.bin"), out / "small.bin", [](double) {}, stop.get_token()),
                 PellamCancelled);
    EXPECT_TRUE(fs::is_empty(out));
    EXPECT_EQ(python().requestCount("/file/stopped.bin"), 0);
}

// Two downloads to one destination at once, each through its own part file, both whole.
TEST_F(PellamDownload, TwoAtOnceToOneDestinationUseTheirOwnPartFiles) {
    // One slot for each thread, so they need no lock. An exception leaving a thread would end the
    // whole process, so its text is stored here and compared after the join.
    std::vector<std::string> errors(2);
    std::vector<std::thread> both;
    for (int i = 0; i < 2; ++i)
        both.emplace_back([&, i] {
            try {
                api.download(python().url("/slow/small.bin/400/small.bin"), out / "small.bin", [](double) {});
            } catch (const std::exception& e) {
                errors[i] = e.what();
            }
        });
    for (std::thread& t : both) t.join();
    // Two empty strings mean that neither download threw.
    EXPECT_EQ(errors, std::vector<std::string>(2));
    // Whichever finishes last, the destination must be one whole file and not a mixture.
    EXPECT_TRUE(sameBytes(out / "small.bin", served("small.bin")));
    EXPECT_TRUE(partFiles(out).empty());
}

}  // namespace
