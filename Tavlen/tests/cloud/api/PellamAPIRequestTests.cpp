// The cloud client's building blocks without a server: the API base it takes, the version it
// sends, the headers and address of every request and the job id guard.
#include "Tavlen/cloud/api/PellamAPI.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/api/PellamOrigin.h"
#include "platform/net/tests/HttpsTestServer.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using tavlen::PellamAPI;
using tavlen::PellamFailure;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Glues the API path onto the compiled-in origin, so the expectations follow the origin if it
// changes. The origin itself has to come without a trailing slash, or the result would hold two in
// a row.
std::string builtIn() { return std::string(tavlen::pellamBuiltInOrigin()) + "/api/orvik/v1"; }

// One row of the table. An absent value leaves the variable out of the environment, while an empty
// string sets it to nothing; both are rows of their own because a lookup can tell them apart.
struct BaseCase {
    const char* name;
    std::optional<std::string> value;
    std::optional<std::string> expected;  // none: the built-in base
};

TEST(PellamAPIBase, TakesOnlyAnOverrideOnThisMachine) {
    const std::vector<BaseCase> cases{
        {"absent", std::nullopt, std::nullopt},
        {"empty", "", std::nullopt},
        {"https on 127.0.0.1 with a path", "https://127.0.0.1:8443/api/orvik/v1", "https://127.0.0.1:8443/api/orvik/v1"},
        {"https on localhost, any port and path", "https://localhost:1/x/y", "https://localhost:1/x/y"},
        {"scheme and host in capitals", "HTTPS://LOCALHOST:9000/Base", "https://localhost:9000/Base"},
        {"IPv6 loopback", "https://[::1]:9000/v1", "https://[::1]:9000/v1"},
        {"a trailing slash is dropped", "https://127.0.0.1:9/v1/", "https://127.0.0.1:9/v1"},
        // Plain http stays on this machine: taken like https.
        {"plain http on localhost", "http://localhost:8080/v1", "http://localhost:8080/v1"},
        {"plain http on 127.0.0.1", "http://127.0.0.1/", "http://127.0.0.1"},
        {"plain http in capitals", "HTTP://LOCALHOST:9000/Base", "http://localhost:9000/Base"},
        {"plain http elsewhere", "http://example.com/api", std::nullopt},
        {"another host", "https://example.com/api", std::nullopt},
        {"another loopback address", "https://127.0.0.2/api", std::nullopt},
        {"a name that starts like localhost", "https://localhost.example.com/", std::nullopt},
        {"loopback as user name", "https://127.0.0.1@example.com/", std::nullopt},
        {"no host", "https:///api", std::nullopt},
        {"another scheme", "ftp://localhost/api", std::nullopt},
        {"not a URL", "not a url at all", std::nullopt},
        // Any path on this machine, however long, is the developer's own.
        {"a long path", "https://localhost/" + std::string(4000, 'a'), "https://localhost/" + std::string(4000, 'a')},
    };
    for (const auto& c : cases) {
        // baseURL reads the map it is given, so the process environment stays out of these cases.
        // HOME is an unrelated entry: the "absent" row is then a filled environment that lacks the
        // variable, not an empty one.
        std::map<std::string, std::string> environment{{"HOME", "/tmp"}};
        if (c.value) environment.emplace("TAVLEN_PELLAM_API_BASE", *c.value);
        EXPECT_EQ(PellamAPI::baseURL(environment), c.expected.value_or(builtIn())) << c.name;
    }
}

// A developer's stand-in of the service on this machine may speak plain http: the client's
// requests reach it with every header, as they reach an https one.
TEST(PellamAPIBase, APlainHttpOverrideOnThisMachineIsReached) {
    ORVIK_REQUIRE_JUDGE(nettest::TlsScriptProcess::toolsAvailable(), "python3 and openssl");
    // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/orvik-pellam-plain-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    std::filesystem::create_directories(folder / "files");
    std::string error;
    auto server = nettest::TlsScriptProcess::start(
        {.folder = folder,
         .script = std::filesystem::path(ORVIK_SOURCE_DIR) / "platform/net/tests/https_test_server.py",
         .arguments = {"--root", (folder / "files").string(), "--plain"},
         .input = {}},
        &error);
    ASSERT_TRUE(server) << error;
    PellamAPI api;
    api.session = std::make_shared<platform::net::HttpsClient>();
    // The port is known once the server has started, so the base is built after that. It goes
    // through baseURL as a developer's setting would, instead of being assigned directly.
    api.base = PellamAPI::baseURL({{"TAVLEN_PELLAM_API_BASE", "http://127.0.0.1:" + std::to_string(server->port())}});
    api.version = "1.2.3";
    const PellamAPI::Answer answer = api.send(api.request("echo", "GET", "the-key"));
    EXPECT_EQ(answer.status, 200);
    // The echo answer lists the headers it received as JSON pairs. The search is for exact text,
    // so it depends on the lower-case names and the single space after the comma that the script
    // prints.
    EXPECT_NE(answer.body.find(R"(["authorization", "Bearer the-key"])"), std::string::npos) << answer.body;
    EXPECT_NE(answer.body.find(R"(["x-orvik-version", "1.2.3"])"), std::string::npos) << answer.body;

    // Where no override names it, a plain address is not taken, even on this machine.
    platform::net::HttpsRequest direct;
    direct.url = "http://127.0.0.1:" + std::to_string(server->port()) + "/echo";
    // The same client has just reached this server over plain http. Being refused here shows that
    // the permission comes with what PellamAPI builds or sends, not with the client or the
    // address.
    EXPECT_EQ(api.session->perform(direct).kind, platform::net::HttpsResult::Kind::refused);
    // The handle is let go before the folder is deleted, because the server was started with its
    // root inside that folder.
    server.reset();
    std::filesystem::remove_all(folder);
}

// The other tests compare against builtIn() itself and would pass with any origin. This one pins
// the scheme and the path.
TEST(PellamAPIBase, TheBuiltInBaseIsAnHttpsAddress) {
    EXPECT_TRUE(builtIn().starts_with("https://")) << builtIn();
    EXPECT_TRUE(builtIn().ends_with("/api/orvik/v1")) << builtIn();
}

// The suffix is cut when the whole text is a semantic version, not wherever a hyphen stands.
// "1.0.0-alpha+001" loses both parts, but "01.2.3-beta" keeps its "-beta" because of the leading
// zero, and "1.2.3\n" keeps its line break.
TEST(PellamAPIVersion, SendsASemanticVersionWithoutItsPreReleaseOrBuild) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"1.2.3", "1.2.3"},
        {"1.2.3-beta.1", "1.2.3"},
        {"2.0.1+build.7", "2.0.1"},
        {"3.1.0-rc.2", "3.1.0"},
        {"1.0.0-alpha+001", "1.0.0"},
        {"0.0.0", "0.0.0"},
        // Not semantic versions: sent unchanged, hyphens and all.
        {"2.0", "2.0"},
        {"1.4", "1.4"},
        {"01.2.3-beta", "01.2.3-beta"},
        {"1.02.3", "1.02.3"},
        {"2.0.1 beta", "2.0.1 beta"},
        {"v1.2.3-rc", "v1.2.3-rc"},
        {"1.2.3-", "1.2.3-"},
        {"1.2.3-a..b", "1.2.3-a..b"},
        {"1.2.3\n", "1.2.3\n"},
        {"", ""},
        // A long pre-release part is still one semantic version.
        {"1.2.3-" + std::string(300, 'a'), "1.2.3"},
    };
    for (const auto& [input, sent] : cases) EXPECT_EQ(PellamAPI::normalizedVersion(input), sent) << input;
}

// Builds a client with fixed values and sets no session, so it serves for building requests, not
// for sending them. The base is assigned as it stands, without baseURL's check. The version
// carries a pre-release part so that the header tests also show request() cutting it to "2.4.0".
PellamAPI api(std::optional<std::string> machine = std::string(64, 'c'), std::string base = "https://127.0.0.1:9/api/orvik/v1") {
    PellamAPI value;
    value.base = std::move(base);
    value.version = "2.4.0-beta.3";
    value.machine = std::move(machine);
    return value;
}

TEST(PellamAPIRequest, CarriesTheHeadersInOrderAndNeverFollowsARedirect) {
    const auto request = api().request("me", "GET", "pk_live_secret");
    EXPECT_EQ(request.url, "https://127.0.0.1:9/api/orvik/v1/me");
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.timeout, std::chrono::seconds(20));
    // The request carries the key in a header; following a redirect could hand that key to another
    // address.
    EXPECT_FALSE(request.followRedirects);
    EXPECT_FALSE(request.body);
    const Headers expected{{"Authorization", "Bearer pk_live_secret"},
                           {"X-Orvik-Version", "2.4.0"},
                           {"X-Orvik-Machine", std::string(64, 'c')},
                           {"Accept", "application/json"}};
    // Both sides are vectors of pairs, so a changed order, a repeated header or an extra one fails
    // here as well as a wrong value.
    EXPECT_EQ(request.headers, expected);
}

TEST(PellamAPIRequest, WithoutAMachineIdentifierSendsEveryOtherHeader) {
    // Without an identifier the header is left out altogether, not sent with an empty value.
    const auto request = api(std::nullopt).request("models", "GET", "k");
    const Headers expected{
        {"Authorization", "Bearer k"}, {"X-Orvik-Version", "2.4.0"}, {"Accept", "application/json"}};
    EXPECT_EQ(request.headers, expected);
}

TEST(PellamAPIRequest, ABodyAddsItsContentTypeLast) {
    auto request = api().request("quote", "POST", "k");
    // The body is added to a finished request and changes it in place, which is why the request is
    // not const here.
    PellamAPI::setJSONBody(request, R"({"kind":"image"})");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, R"({"kind":"image"})");
    // Four headers come from request() and the fifth from setJSONBody. The size is asserted first
    // because back() on an empty vector is undefined.
    ASSERT_EQ(request.headers.size(), 5u);
    EXPECT_EQ(request.headers.back(), (std::pair<std::string, std::string>{"Content-Type", "application/json"}));
}

TEST(PellamAPIRequest, PathsAreAppendedAsComponents) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {"https://127.0.0.1:9/api/orvik/v1", "jobs/abc/cancel", "https://127.0.0.1:9/api/orvik/v1/jobs/abc/cancel"},
        {"https://127.0.0.1:9/api/", "me", "https://127.0.0.1:9/api/me"},
        {"https://127.0.0.1:9", "me", "https://127.0.0.1:9/me"},
        // A space or a percent sign in an id is sent escaped, never read as an escape.
        {"https://127.0.0.1:9/v1", "jobs/a b%2F", "https://127.0.0.1:9/v1/jobs/a%20b%252F"},
    };
    // The {} is an absent machine identifier, as only the address counts here. Slashes in the path
    // stay separators, while the percent sign of "%2F" becomes "%25", giving "%252F": decoded
    // once, it is the id's own text again and not a slash.
    for (const auto& [base, path, url] : cases) EXPECT_EQ(api({}, base).request(path, "GET", "k").url, url) << path;
}

TEST(PellamAPIJobPath, RefusesAnIdThatCouldLeaveTheJobsPath) {
    // A slash would add a path component, ".." could climb out of jobs, and "?" or "#" would end
    // the path; an empty id names no job.
    for (const std::string& id : std::vector<std::string>{"", "a/b", "/", "..", "a..b", "../me", "a?b", "a#b"}) {
        try {
            PellamAPI::jobPath(id);
            ADD_FAILURE() << "accepted " << id;
        } catch (const PellamFailure& failure) {
            // A refused id is reported as an unusable answer with status 200. A failure of another
            // type would not be caught here and would fail the test.
            EXPECT_EQ(failure, PellamFailure::badAnswer(200)) << id;
        }
    }
    EXPECT_EQ(PellamAPI::jobPath("job_01HZX.v2"), "jobs/job_01HZX.v2");
    EXPECT_EQ(PellamAPI::jobPath("a.b-c"), "jobs/a.b-c");
    // The id's only conditions are the ones above: a long one goes into the path unchanged.
    EXPECT_EQ(PellamAPI::jobPath(std::string(300, 'j')), "jobs/" + std::string(300, 'j'));
}

// Sets the variables for one case and puts back what was there.
class Environment {
public:
    void set(const char* name, const std::optional<std::string>& value) {
        // Only the first change of a name saves its value. A second set() would otherwise record
        // the test's own value as the one to restore.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            // The old value is copied at once, since the setenv below may invalidate the pointer
            // from getenv.
            saved_.emplace(name, old ? std::optional<std::string>(old) : std::nullopt);
        }
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    // Runs on an early return from a failed ASSERT too, so later tests in this process see the
    // former environment.
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }

private:
    // An empty optional means that the variable was not set before and must be unset again, not
    // set to an empty string.
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(PellamAPIStandard, TrustsTheTestCertificateOnlyWithAnAcceptedOverride) {
    Environment environment;
    const std::string ca = "/proc/self/exe";  // any regular file: the client reads it only when it connects
    // Both variables are cleared first, so settings in the developer's own shell cannot change the
    // result.
    environment.set("TAVLEN_PELLAM_API_BASE", std::nullopt);
    environment.set("TAVLEN_PELLAM_CA_FILE", std::nullopt);
    const PellamAPI plain = PellamAPI::standard();
    EXPECT_EQ(plain.base, builtIn());
    ASSERT_TRUE(plain.session);
    EXPECT_EQ(plain.version, PellamAPI::appVersion());

    environment.set("TAVLEN_PELLAM_CA_FILE", ca);
    // Comparing the session pointers shows which client was chosen without connecting: the same
    // pointer means that the certificate file made no difference.
    EXPECT_EQ(PellamAPI::standard().session, plain.session) << "the certificate was taken without an override";
    environment.set("TAVLEN_PELLAM_API_BASE", "https://evil.example.com/v1");
    EXPECT_EQ(PellamAPI::standard().session, plain.session) << "the certificate was taken with a refused override";

    environment.set("TAVLEN_PELLAM_API_BASE", "https://127.0.0.1:4443/v1");
    const PellamAPI local = PellamAPI::standard();
    EXPECT_EQ(local.base, "https://127.0.0.1:4443/v1");
    EXPECT_NE(local.session, plain.session);
    // A repeated call under the same settings must return the very same client, not an equal one
    // built anew.
    EXPECT_EQ(PellamAPI::standard().session, local.session) << "the client is shared";
}

}  // namespace
