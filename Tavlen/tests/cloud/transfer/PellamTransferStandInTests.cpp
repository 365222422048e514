// Uploads and downloads against the service's stand-in: an upload is judged by the sha256 of
// what the stand-in stored against openssl's of the file sent; a result by cmp against its
// file, whole or after cuts that the download resumes by range.
#include "Tavlen/cloud/api/PellamAPI.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/transfer/PellamTransferLimits.h"
#include "Tavlen/tests/cloud/StandInSuite.h"
#include "platform/net/tests/HttpsTestServer.h"
#include "Tavlen/tests/cloud/transfer/TransferTestFiles.h"

#include "platform/system/ChildProcess.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using cloudtest::PellamStandIn;
using mcpkit::JSONValue;
using tavlen::PellamAPI;
using tavlen::PellamCancelled;
using tavlen::PellamFailure;
using namespace transfertest;

constexpr const char* kKey = cloudtest::kStandInKey;
// This is 209,715,200 bytes. The failure table below cuts the answer at half of it, 104,857,600
// bytes, so the size must stay well above what one read could deliver.
constexpr std::int64_t kResultBytes = 200ll << 20;

using nettest::opensslSha256;


class PellamTransferStandIn : public cloudtest::StandInSuite {
protected:
    static void SetUpTestSuite() {
        StandInSuite::SetUpTestSuite();
        if (standIn_) writePatternFile(folder_ / "result.bin", kResultBytes, 3);
    }
    void SetUp() override {
        StandInSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ORVIK_REQUIRE_TOOL("cmp");
        // For a parameterised test the name contains a slash, as in
        // SendsNothingToTheStorage/no_upload_url, so this can be a nested path. That is why
        // create_directories is used and not create_directory.
        out = folder_ / ("out-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(out);
        client = std::make_shared<platform::net::HttpsClient>(
            platform::net::HttpsClient::Options{.caFile = s().caFile(), .poster = {}, .userAgent = "Orvik"});
        api = PellamAPI{client, s().baseURL(), "1.2.3-beta.1", std::string("machine-digest")};
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after SetUp skipped or failed, when out may still be an
        // empty path. The error_code overload reports instead of throwing, so cleaning up cannot
        // fail a test.
        std::error_code ec;
        fs::remove_all(out, ec);
    }


    // A submitted job whose result the stand-in serves from result.bin; its link.
    std::string resultLink() const {
        s().control(JSONValue::object({{"result", JSONValue::object({{"file", (folder_ / "result.bin").string()}})}}));
        const std::string body = JSONValue::object({{"kind", "text_to_video"}, {"model", "veo-fast"},
                                                    {"params", JSONValue::Object{}}, {"inputs", JSONValue::Object{}},
                                                    {"idempotency_key", "transfer-result"}})
                                     .encodedData();
        // The job is submitted by a direct call and not through PellamAPI, so a download test
        // depends on the API for the download alone.
        const PellamStandIn::Reply reply = s().call(
            "POST", s().baseURL() + "/jobs", &body,
            {{"Authorization", std::string("Bearer ") + kKey}, {"Content-Type", "application/json"}});
        const JSONValue answer = JSONValue::decode(reply.body);
        const std::string* id = answer.stringMember("job_id");
        // An answer without a job_id gives an empty link. Callers assert that the link is not
        // empty before they use it.
        return id ? s().url("/results/" + *id) : std::string();
    }

    // Selects by path alone, whatever the method, so an upload sent with POST is found as well. An
    // empty list therefore means that nothing at all reached the storage.
    std::vector<JSONValue> storagePuts() const {
        std::vector<JSONValue> puts;
        for (const JSONValue& r : s().received())
            if (const std::string* path = r.stringMember("path"); path && path->starts_with("/storage/")) puts.push_back(r);
        return puts;
    }

    // Holds both the files to send and the downloaded ones, so partFiles(out) sees what a download
    // left beside its destination.
    fs::path out;
    std::shared_ptr<platform::net::HttpsClient> client;
    PellamAPI api;
};

// ----- uploads -----

TEST_F(PellamTransferStandIn, AnUploadIsStoredAsTheFileWasAndRegisteredWithItsFacts) {
    // The space in the name is deliberate input: the registration must carry the bare file name
    // exactly as it is, without the folder.
    const fs::path file = out / "take one.mp4";
    writePatternFile(file, 32ll << 20, 11);
    ProgressSeen seen;
    const std::string link = api.upload(file, "video/mp4", "video", kKey, seen.callback());
    EXPECT_TRUE(link.starts_with(s().url("/originals/"))) << link;
    expectWholeRisingSteps(seen.values);

    const std::vector<JSONValue> registrations = s().received("POST", "/api/orvik/v1/uploads");
    // An assertion rather than an expectation, because the next statement indexes the first
    // element.
    ASSERT_EQ(registrations.size(), 1u);
    // The whole body is compared, so an additional member fails the test just as a wrong one does.
    // The expected byte count is 33,554,432.
    EXPECT_EQ(*registrations[0]["json"], JSONValue::object({{"bytes", 32ll << 20},
                                                            {"content_type", "video/mp4"},
                                                            {"filename", "take one.mp4"},
                                                            {"purpose", "video"}}));
    const std::vector<JSONValue> puts = storagePuts();
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(*puts[0].stringMember("method"), "PUT");
    EXPECT_EQ(*puts[0].stringMember("sha256"), opensslSha256(file));
    // The storage gets nothing of ours: no key, no version, no machine.
    const JSONValue* headers = puts[0]["headers"];
    ASSERT_NE(headers, nullptr);
    // Indexing by a member name yields a null pointer when the member is absent, so comparing with
    // nullptr checks absence and not an empty value.
    for (const char* ours : {"authorization", "x-orvik-version", "x-orvik-machine"})
        EXPECT_EQ((*headers)[ours], nullptr) << ours;
    // What was stored is served back under the link.
    api.download(link, out / "back.mp4", [](double) {});
    EXPECT_TRUE(sameBytes(out / "back.mp4", file));
}

TEST_F(PellamTransferStandIn, TheMethodAndStringHeadersTheAnswerGivesAreUsed) {
    // Makes the registration's answer name POST and two headers, one a string and one the number
    // 5. The upload has to send the first and drop the second without refusing the answer.
    s().control(JSONValue::object({{"upload_method", "POST"},
                                   {"upload_headers", JSONValue::object({{"x-amz-acl", "private"}, {"x-count", 5}})}}));
    const fs::path file = out / "voice.wav";
    writePatternFile(file, 100'000, 12);
    api.upload(file, "audio/wav", "audio", kKey, [](double) {});
    const std::vector<JSONValue> puts = storagePuts();
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(*puts[0].stringMember("method"), "POST");
    EXPECT_EQ(*puts[0]["headers"]->stringMember("x-amz-acl"), "private");
    EXPECT_EQ((*puts[0]["headers"])["x-count"], nullptr) << "a number is no header";
    EXPECT_EQ(*puts[0].stringMember("sha256"), opensslSha256(file));
}

// With zero bytes there is no fraction to report on the way, yet both requests must still happen.
// Skipping the transfer would leave a registered link with nothing stored behind it.
TEST_F(PellamTransferStandIn, AnEmptyFileIsRegisteredWithZeroBytesAndUploaded) {
    const fs::path file = out / "empty.bin";
    writeText(file, "");
    ProgressSeen seen;
    api.upload(file, "application/octet-stream", "data", kKey, seen.callback());
    EXPECT_EQ(seen.values, std::vector<double>{1.0}) << "nothing to send: only the final 1.0";
    const std::vector<JSONValue> registrations = s().received("POST", "/api/orvik/v1/uploads");
    ASSERT_EQ(registrations.size(), 1u);
    // The count must be present as the number 0; leaving the member out for an empty file would
    // not do.
    EXPECT_EQ(*(*registrations[0]["json"])["bytes"], JSONValue(0));
    const std::vector<JSONValue> puts = storagePuts();
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(*puts[0].stringMember("sha256"), opensslSha256(file));
}

TEST_F(PellamTransferStandIn, AFileThatCannotBeReadIsRefusedBeforeAnyRequest) {
    ::mkfifo((out / "pipe.wav").c_str(), 0600);
    fs::create_directories(out / "folder.wav");
    // The three are unreadable in different ways: absent, a pipe and a folder. Opening a pipe for
    // reading normally blocks until a writer appears, and none ever does here, so an upload that
    // simply opened the path would hang instead of failing.
    for (const char* name : {"missing.wav", "pipe.wav", "folder.wav"}) {
        try {
            api.upload(out / name, "audio/wav", "audio", kKey, [](double) {});
            ADD_FAILURE() << name << " was uploaded";
        } catch (const PellamFailure& failure) {
            // The message names only the last path component, for instance "could not read
            // pipe.wav", and not the folder it lies in.
            EXPECT_EQ(failure, PellamFailure::network(std::string("could not read ") + name));
        }
    }
    EXPECT_TRUE(s().received().empty());
}

// Registration answers that must not lead to a transfer: badAnswer(200), nothing sent.
struct RegistrationCase {
    const char* name;
    JSONValue answer;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of a dump of the struct.
void PrintTo(const RegistrationCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the fixture's.
class PellamUploadRegistrationRefused : public PellamTransferStandIn,
                                        public testing::WithParamInterface<RegistrationCase> {};

TEST_P(PellamUploadRegistrationRefused, SendsNothingToTheStorage) {
    // The fixed answer names the stand-in's own storage, so that a transfer would show.
    JSONValue::Object answer = *GetParam().answer.objectValue();
    for (auto& [key, value] : answer)
        if (const std::string* text = value.stringValue(); text && text->starts_with("https://STANDIN"))
            value = JSONValue(s().url(text->substr(std::string_view("https://STANDIN").size())));
    s().control(JSONValue::object({{"rules", JSONValue::array({JSONValue::object(
        {{"path", "uploads"}, {"status", 200}, {"body", JSONValue(std::move(answer))}})})}}));
    const fs::path file = out / "clip.mp4";
    writePatternFile(file, 10'000, 13);
    try {
        api.upload(file, "video/mp4", "video", kKey, [](double) {});
        ADD_FAILURE() << "the upload went on";
    } catch (const PellamFailure& failure) {
        // The status is 200 because the request itself succeeded; it is the content of the answer
        // that is unusable.
        EXPECT_EQ(failure, PellamFailure::badAnswer(200)) << failure.what();
    }
    EXPECT_TRUE(storagePuts().empty());
    EXPECT_EQ(s().received().size(), 1u) << "only the registration";
}

// A usable pair of links. A case that pairs one of them with a bad link is wrong in one place
// only, so the refusal can be put down to that link. The upload link lies under /storage/, where
// storagePuts() would see a mistaken transfer.
const JSONValue kFile = JSONValue("https://STANDIN/files/x");
const JSONValue kStore = JSONValue("https://STANDIN/storage/x");

// Only https links pass, for the upload and for the file alike, and plain http is refused even to
// the local host. The case not_an_object is in fact an object without either link, because the
// test can only send objects. Case names become part of test names, so they keep to letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, PellamUploadRegistrationRefused,
    ::testing::Values(
        RegistrationCase{"no_upload_url", JSONValue::object({{"file_url", kFile}})},
        RegistrationCase{"no_file_url", JSONValue::object({{"upload_url", kStore}})},
        RegistrationCase{"relative_upload_url", JSONValue::object({{"upload_url", "/storage/x"}, {"file_url", kFile}})},
        RegistrationCase{"file_upload_url", JSONValue::object({{"upload_url", "file:///tmp/x"}, {"file_url", kFile}})},
        RegistrationCase{"http_upload_url",
                         JSONValue::object({{"upload_url", "http://127.0.0.1:1/storage/x"}, {"file_url", kFile}})},
        RegistrationCase{"ftp_upload_url", JSONValue::object({{"upload_url", "ftp://127.0.0.1/x"}, {"file_url", kFile}})},
        RegistrationCase{"file_file_url", JSONValue::object({{"upload_url", kStore}, {"file_url", "file:///etc/passwd"}})},
        RegistrationCase{"http_file_url", JSONValue::object({{"upload_url", kStore}, {"file_url", "http://127.0.0.1/f"}})},
        RegistrationCase{"ftp_file_url", JSONValue::object({{"upload_url", kStore}, {"file_url", "ftp://127.0.0.1/f"}})},
        RegistrationCase{"crlf_header", JSONValue::object({{"upload_url", kStore}, {"file_url", kFile},
                                                           {"headers", JSONValue::object({{"x-a", "1\r\nx-b: 2"}})}})},
        RegistrationCase{"bad_header_name", JSONValue::object({{"upload_url", kStore}, {"file_url", kFile},
                                                               {"headers", JSONValue::object({{"x a", "1"}})}})},
        RegistrationCase{"not_an_object", JSONValue::object({{"answer", JSONValue::array({kStore, kFile})}})}),
    [](const ::testing::TestParamInfo<RegistrationCase>& info) { return std::string(info.param.name); });

// The rule matches only storage paths, so the registration succeeds and the 503 comes from the
// transfer. It surfaces as the same kind of failure as an unusable registration, told apart by the
// status.
TEST_F(PellamTransferStandIn, AStorageRefusalIsABadAnswerWithItsStatus) {
    s().control(JSONValue::object({{"rules", JSONValue::array({JSONValue::object(
        {{"path", "/storage/*"}, {"status", 503}, {"text", "busy"}})})}}));
    const fs::path file = out / "clip.mp4";
    writePatternFile(file, 10'000, 14);
    try {
        api.upload(file, "video/mp4", "video", kKey, [](double) {});
        ADD_FAILURE() << "the upload succeeded";
    } catch (const PellamFailure& failure) {
        EXPECT_EQ(failure, PellamFailure::badAnswer(503)) << failure.what();
    }
}

TEST_F(PellamTransferStandIn, ARejectedKeyEndsTheUploadAtTheRegistration) {
    const fs::path file = out / "clip.mp4";
    writePatternFile(file, 10'000, 15);
    try {
        api.upload(file, "video/mp4", "video", "pk_wrong", [](double) {});
        ADD_FAILURE() << "the upload succeeded";
    } catch (const PellamFailure& failure) {
        EXPECT_EQ(failure.kind(), PellamFailure::Kind::server);
        EXPECT_EQ(failure.serverError().code, "invalid_key");
        // The failure's text may end up before a user or in a log, so the key that was sent must
        // not appear in it.
        EXPECT_EQ(std::string(failure.what()).find("pk_wrong"), std::string::npos);
    }
    EXPECT_TRUE(storagePuts().empty());
}

TEST_F(PellamTransferStandIn, ACancelDuringTheUploadIsTheCancellation) {
    const fs::path file = out / "long.mp4";
    writePatternFile(file, 64ll << 20, 16);
    std::stop_source stop;
    // The storage holds its answer back, so the stop lands while the transfer runs.
    s().control(JSONValue::object({{"rules", JSONValue::array({JSONValue::object(
        {{"path", "/storage/*"}, {"delay_ms", 5000}})})}}));
    EXPECT_THROW(api.upload(file, "video/mp4", "video", kKey,
                            [&stop](double f) {
                                // Of 64 MiB, 0.05 is about 3.2 MiB, so the stop comes after
                                // sending has begun. Later calls ask again, which has no effect on
                                // a source already stopped.
                                if (f >= 0.05) stop.request_stop();
                            },
                            stop.get_token()),
                 PellamCancelled);
}

// ----- downloads -----

TEST_F(PellamTransferStandIn, ATwoHundredMegabyteResultEqualsItsFile) {
    const std::string link = resultLink();
    ASSERT_FALSE(link.empty());
    ProgressSeen seen;
    api.download(link, out / "result.mp4", seen.callback());
    EXPECT_TRUE(sameBytes(out / "result.mp4", folder_ / "result.bin"));
    EXPECT_TRUE(partFiles(out).empty());
    expectWholeRisingSteps(seen.values);
    // The result link is fetched without anything of ours.
    const std::vector<JSONValue> gets = s().received("GET", link.substr(s().url("").size()));
    // One GET delivers all 209,715,200 bytes; a result fetched in several ranges would fail here.
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ((*gets[0]["headers"])["authorization"], nullptr);
    EXPECT_EQ((*gets[0]["headers"])["x-orvik-version"], nullptr);
}

// Nothing is retried here: a cut answer, a busy or failing server and a refusal each end the
// download at its one GET, with the destination as it was and no part file left.
TEST_F(PellamTransferStandIn, ADownloadIsTriedOnceWhateverItsFailure) {
    const std::string link = resultLink();
    ASSERT_FALSE(link.empty());
    // s().url("") is the bare address, so cutting its length off the link leaves the path, such as
    // /results/ and the job's id, which is the form received() is asked for.
    const std::string path = link.substr(s().url("").size());
    struct FailedCase {
        const char* name;
        JSONValue rule;
        PellamFailure::Kind kind;
        int status;  // of a badAnswer
    };
    auto answering = [](int status) {
        return JSONValue::object({{"path", "/results/*"}, {"status", status}, {"text", "not now"}});
    };
    // An answer that ends early is a network failure although it began well, while a complete
    // answer with an error status is a badAnswer carrying that status. The statuses include 503,
    // 429 and 408, which clients commonly retry, to show that they are not.
    const std::vector<FailedCase> cases{
        {"cut at half", JSONValue::object({{"path", "/results/*"}, {"cut_after_bytes", kResultBytes / 2}}),
         PellamFailure::Kind::network, 0},
        {"503", answering(503), PellamFailure::Kind::badAnswer, 503},
        {"500", answering(500), PellamFailure::Kind::badAnswer, 500},
        {"429", answering(429), PellamFailure::Kind::badAnswer, 429},
        {"408", answering(408), PellamFailure::Kind::badAnswer, 408},
        {"404", answering(404), PellamFailure::Kind::badAnswer, 404},
    };
    for (const FailedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The record has to be emptied for each case, or the count of GETs below would add up over
        // the table.
        s().clearReceived();
        s().control(JSONValue::object({{"rules", JSONValue::array({c.rule})}}));
        // Written anew for each case, so an overwrite in one case cannot hide in the next.
        writeText(out / "result.mp4", "an older result");
        try {
            api.download(link, out / "result.mp4", [](double) {});
            ADD_FAILURE() << "the download succeeded";
        } catch (const PellamFailure& failure) {
            EXPECT_EQ(failure.kind(), c.kind) << failure.what();
            // Only a badAnswer has a status to compare; for the cut answer the kind is all that is
            // checked.
            if (c.kind == PellamFailure::Kind::badAnswer) {
                EXPECT_EQ(failure, PellamFailure::badAnswer(c.status));
            }
        }
        EXPECT_EQ(s().received("GET", path).size(), 1u);
        EXPECT_EQ(readAll(out / "result.mp4"), "an older result");
        EXPECT_TRUE(partFiles(out).empty());
        // Takes the rule away again so that it does not outlast its case.
        s().control(JSONValue::object({{"rules", JSONValue::array({})}}));
    }
}

TEST_F(PellamTransferStandIn, AMissingResultLeavesNoPartFileAndTheDestinationUntouched) {
    writeText(out / "result.mp4", "the file that was there");
    try {
        api.download(s().url("/results/no-such-job"), out / "result.mp4", [](double) {});
        ADD_FAILURE() << "the download succeeded";
    } catch (const PellamFailure& failure) {
        EXPECT_EQ(failure, PellamFailure::badAnswer(404));
    }
    EXPECT_TRUE(partFiles(out).empty());
    EXPECT_EQ(readAll(out / "result.mp4"), "the file that was there");
}

}  // namespace
