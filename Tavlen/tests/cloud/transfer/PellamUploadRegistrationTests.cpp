/*
 * Tests the parts of an upload's registration that need no server, and the naming of part files.
 * JSON texts are decoded and handed to PellamUploadRegistration::read, which gives either a
 * complete registration or nothing, and a table says which is due. The request body is checked
 * twice, once as exact text and once by letting jq read it back. Part file names are checked for
 * place, form and uniqueness without creating a file.
 */
#include "Tavlen/cloud/transfer/PellamUploadRegistration.h"
#include "Tavlen/cloud/transfer/PellamTransferLimits.h"

#include "platform/system/tests/JqJudge.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

namespace {

using mcpkit::JSONValue;
using tavlen::PellamUploadRegistration;

// The defaults of the last two members are what a usable answer must yield when it gives no method
// and no headers: PUT and an empty list. They play no part when usable is false.
struct AnswerCase {
    const char* name;
    std::string answer;  // JSON text
    bool usable;
    std::string method = "PUT";
    std::vector<std::pair<std::string, std::string>> headers = {};
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

// Two members without the surrounding braces, so a case can append more before closing the object:
// "{" + kGood + R"(,"method":"POST"})" is a complete answer.
const std::string kGood = R"("upload_url":"https://store.example/put/1?sig=abc","file_url":"https://files.example/f/1")";

class RegistrationAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(RegistrationAnswer, IsReadOrRefused) {
    const AnswerCase& c = GetParam();
    const std::optional<PellamUploadRegistration> read = PellamUploadRegistration::read(JSONValue::decode(c.answer));
    // A mismatch ends the test here, so what follows runs only for an answer that was rightly read
    // or rightly refused, and the return below covers the latter.
    ASSERT_EQ(read.has_value(), c.usable) << c.name << ": " << c.answer;
    if (!read) return;
    // Both links are compared with fixed texts, so a case marked usable has to be built from
    // kGood.
    EXPECT_EQ(read->uploadURL, "https://store.example/put/1?sig=abc");
    EXPECT_EQ(read->fileURL, "https://files.example/f/1");
    EXPECT_EQ(read->method, c.method);
    EXPECT_EQ(read->headers, c.headers);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RegistrationAnswer,
    ::testing::Values(
        AnswerCase{"plain", "{" + kGood + "}", true},
        AnswerCase{"other_members_ignored", "{" + kGood + R"(,"expires":12,"x":[1]})", true},
        AnswerCase{"method_post", "{" + kGood + R"(,"method":"POST"})", true, "POST"},
        AnswerCase{"method_not_a_string", "{" + kGood + R"(,"method":7})", true, "PUT"},
        AnswerCase{"method_lower_case", "{" + kGood + R"(,"method":"put"})", false},
        AnswerCase{"method_with_space", "{" + kGood + R"(,"method":"PUT X"})", false},
        AnswerCase{"method_empty", "{" + kGood + R"(,"method":""})", false},
        AnswerCase{"headers_string_and_number", "{" + kGood + R"(,"headers":{"x-amz-acl":"private","x-n":5}})", true,
                   "PUT", {{"x-amz-acl", "private"}}},
        AnswerCase{"headers_array", "{" + kGood + R"(,"headers":["a","b"]})", true},
        AnswerCase{"headers_null", "{" + kGood + R"(,"headers":null})", true},
        AnswerCase{"header_value_cr_lf", "{" + kGood + R"(,"headers":{"x-a":"ok\r\nInjected: 1"}})", false},
        AnswerCase{"header_value_lf", "{" + kGood + R"(,"headers":{"x-a":"a\nb"}})", false},
        AnswerCase{"header_value_nul", "{" + kGood + R"(,"headers":{"x-a":"a\u0000b"}})", false},
        AnswerCase{"header_name_with_colon", "{" + kGood + R"(,"headers":{"x-a: b":"c"}})", false},
        AnswerCase{"header_name_with_space", "{" + kGood + R"(,"headers":{"x a":"c"}})", false},
        AnswerCase{"header_name_empty", "{" + kGood + R"(,"headers":{"":"c"}})", false},
        AnswerCase{"header_name_newline", "{" + kGood + R"(,"headers":{"x\na":"c"}})", false},
        AnswerCase{"missing_upload_url", R"({"file_url":"https://files.example/f/1"})", false},
        AnswerCase{"missing_file_url", R"({"upload_url":"https://store.example/put/1?sig=abc"})", false},
        AnswerCase{"upload_url_number", R"({"upload_url":5,"file_url":"https://files.example/f/1"})", false},
        AnswerCase{"upload_url_relative", R"({"upload_url":"/put/1","file_url":"https://files.example/f/1"})", false},
        AnswerCase{"upload_url_file", R"({"upload_url":"file:///etc/passwd","file_url":"https://files.example/f/1"})", false},
        AnswerCase{"upload_url_http", R"({"upload_url":"http://store.example/put/1","file_url":"https://files.example/f/1"})", false},
        AnswerCase{"upload_url_ftp", R"({"upload_url":"ftp://store.example/put/1","file_url":"https://files.example/f/1"})", false},
        AnswerCase{"upload_url_no_host", R"({"upload_url":"https://","file_url":"https://files.example/f/1"})", false},
        AnswerCase{"upload_url_with_space", R"({"upload_url":"https://store.example/a b","file_url":"https://files.example/f/1"})", false},
        AnswerCase{"file_url_file", R"({"upload_url":"https://store.example/put/1?sig=abc","file_url":"file:///tmp/x"})", false},
        AnswerCase{"file_url_http", R"({"upload_url":"https://store.example/put/1?sig=abc","file_url":"http://files.example/f/1"})", false},
        AnswerCase{"file_url_ftp", R"({"upload_url":"https://store.example/put/1?sig=abc","file_url":"ftp://files.example/f/1"})", false},
        AnswerCase{"file_url_object", R"({"upload_url":"https://store.example/put/1?sig=abc","file_url":{}})", false},
        AnswerCase{"not_an_object", R"(["https://store.example/put/1"])", false},
        AnswerCase{"empty_object", "{}", false}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

TEST(RegistrationAnswerBounds, TooManyHeadersOrTooLongOnesAreRefused) {
    std::string many = "{" + kGood + R"(,"headers":{)";
    // The bound is inclusive on purpose: names x-0 up to x-kMostHeaders make one header more than
    // allowed.
    for (std::size_t i = 0; i <= PellamUploadRegistration::kMostHeaders; ++i) {
        if (i) many += ',';
        many.append("\"x-").append(std::to_string(i)).append("\":\"v\"");
    }
    many += "}}";
    EXPECT_FALSE(PellamUploadRegistration::read(JSONValue::decode(many)));
    // One byte above the limit, in an answer that is otherwise usable, so only the length can be
    // the cause.
    const std::string longValue = "{" + kGood + R"(,"headers":{"x-a":")" +
                                  std::string(PellamUploadRegistration::kMostHeaderValueBytes + 1, 'v') + "\"}}";
    EXPECT_FALSE(PellamUploadRegistration::read(JSONValue::decode(longValue)));
    // The link is 9,022 bytes long, 22 for the scheme, host and slash and 9,000 letters, and is
    // well formed apart from its length.
    const std::string longURL = R"({"upload_url":"https://store.example/)" + std::string(9000, 'a') +
                                R"(","file_url":"https://files.example/f/1"})";
    EXPECT_FALSE(PellamUploadRegistration::read(JSONValue::decode(longURL)));
}

TEST(RegistrationBody, HasTheFourMembersSortedWithSlashesAsThey) {
    // Compared as text and not as JSON, which fixes the order of the members, the absence of
    // spaces and the plain slash in video/mp4, where JSON would also permit an escaped one. A size
    // of 0 is written out.
    EXPECT_EQ(PellamUploadRegistration::requestBody(0, "video/mp4", "clip.mp4", "video"),
              R"({"bytes":0,"content_type":"video/mp4","filename":"clip.mp4","purpose":"video"})");
}

// jq reads back what a name with quotes, a backslash and non-ASCII letters became.
TEST(RegistrationBody, ReadsBackThroughJq) {
    ORVIK_REQUIRE_TOOL("jq");
    const std::string name = "my \"take\" \\ \u00e9t\u00e9.wav";
    // Five billion does not fit in 32 bits, whose unsigned maximum is 4,294,967,295, so a size
    // narrowed on its way into the body would come back different.
    const std::string body = PellamUploadRegistration::requestBody(5'000'000'000, "audio/wav", name, "audio");
    // tostring turns the byte count into text for the join, and -r prints the result without JSON
    // quoting, so the name's quotes and backslash can be compared as they were given.
    EXPECT_EQ(orviktest::jqOf(body, "[.bytes, .content_type, .filename, .purpose] | map(tostring) | join(\"|\")", "-r"),
              "5000000000|audio/wav|" + name + "|audio");
}

TEST(PartFile, IsHiddenBesideTheDestinationAndUniquePerCall) {
    const std::filesystem::path destination = "/some/folder/clip.mp4";
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        const std::filesystem::path part = tavlen::pellamPartFile(destination);
        // The same folder normally means the same file system, which a plain rename onto the
        // destination needs.
        EXPECT_EQ(part.parent_path(), destination.parent_path());
        // A matching name is .clip.mp4.part-0A1B2C3D: a leading dot hides it, the full destination
        // name follows, then eight upper-case hex digits. regex_match requires the entire name to
        // fit.
        EXPECT_TRUE(std::regex_match(part.filename().string(), std::regex(R"(\.clip\.mp4\.part-[0-9A-F]{8})")))
            << part.filename();
        names.insert(part.filename().string());
    }
    // The set drops duplicates, so a single repeated name among the 50 calls would leave 49.
    EXPECT_EQ(names.size(), 50u);
}

}  // namespace
