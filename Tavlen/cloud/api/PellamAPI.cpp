/*
 * Builds authenticated requests for the service's API and runs them over a shared HTTPS client.
 * standard() reads the environment and fills a PellamAPI value; request() turns that value into an
 * HttpsRequest, setJSONBody() can add a body, and send() maps the outcome to an Answer or an
 * exception. What outlasts a call is the client map, guarded by a mutex, and a few statics
 * computed on first use.
 */
#include "Tavlen/cloud/api/PellamAPI.h"

#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/api/PellamOrigin.h"
#include "Tavlen/cloud/key/PellamMachineID.h"
#include "platform/system/Bundle.h"

#include <QString>
#include <QUrl>

#include <cstdlib>
#include <mutex>
#include <regex>
#include <system_error>

namespace tavlen {

namespace {

using platform::net::HttpsClient;
using platform::net::HttpsRequest;
using platform::net::HttpsResult;

constexpr const char* kBaseVariable = "TAVLEN_PELLAM_API_BASE";
constexpr const char* kCAFileVariable = "TAVLEN_PELLAM_CA_FILE";
constexpr std::string_view kAPIPath = "/api/orvik/v1";
// A CA path longer than this is no developer's setting.
constexpr std::size_t kMostSettingBytes = 2048;

// Decodes the path, trims it and writes it back in the same mode, so escapes are not doubled. A
// path of "/api//" becomes "/api", and "/" becomes empty.
std::string withoutTrailingSlashes(const QUrl& parsed) {
    QUrl url = parsed;
    QString path = url.path(QUrl::FullyDecoded);
    while (path.endsWith('/')) path.chop(1);
    url.setPath(path, QUrl::DecodedMode);
    return url.toString(QUrl::FullyEncoded).toStdString();
}

// The override, when it points at this machine, over http or https.
std::optional<std::string> acceptedOverride(const std::map<std::string, std::string>& environment) {
    const auto found = environment.find(kBaseVariable);
    if (found == environment.end() || found->second.empty()) return std::nullopt;
    // Strict mode makes a malformed setting invalid instead of letting Qt repair it into some
    // other address.
    const QUrl url(QString::fromStdString(found->second), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != "https" && scheme != "http")) return std::nullopt;
    // An override naming another host is ignored, which makes baseURL() fall back to the built-in
    // base.
    if (!HttpsClient::isLoopbackHost(url.host(QUrl::FullyDecoded).toLower().toStdString())) return std::nullopt;
    return withoutTrailingSlashes(url);
}

const std::string& builtInBase() {
    static const std::string base = [] {
        // Trailing slashes go because kAPIPath starts with one; otherwise the joined base would
        // contain "//".
        std::string origin(pellamBuiltInOrigin());
        while (!origin.empty() && origin.back() == '/') origin.pop_back();
        return origin + std::string(kAPIPath);
    }();
    return base;
}

// One client per trusted certificate file: the process shares the system-trusting one; tests that
// point the client at their own server share one that trusts their certificate.
std::shared_ptr<HttpsClient> sharedClient(const std::optional<std::filesystem::path>& caFile) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<HttpsClient>> clients;
    // Held through the construction too, so two threads asking at once for the same file cannot
    // create two clients.
    const std::lock_guard lock(mutex);
    // A reference into the map: assigning to it below is what stores the new client. Having no CA
    // file is a key of its own, the empty one.
    std::shared_ptr<HttpsClient>& client = clients[caFile ? caFile->string() : std::string()];
    if (!client) {
        HttpsClient::Options options;
        options.caFile = caFile;
        client = std::make_shared<HttpsClient>(std::move(options));
    }
    return client;
}

std::map<std::string, std::string> processEnvironment() {
    std::map<std::string, std::string> environment;
    // Variables that are not set are left out of the map, so lookups must expect them to be
    // absent.
    for (const char* name : {kBaseVariable, kCAFileVariable})
        if (const char* value = std::getenv(name)) environment.emplace(name, value);
    return environment;
}

// The transport's text may quote what it refused; the key is never part of what a failure says.
std::string withoutSecret(std::string text, const std::string& secret) {
    if (secret.empty()) return text;
    // Searches on from each replacement, so repeated occurrences are masked as well.
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
        text.replace(at, secret.size(), "…");
    return text;
}

}  // namespace

PellamAPI PellamAPI::standard() {
    const auto environment = processEnvironment();
    PellamAPI api;
    api.base = baseURL(environment);
    std::optional<std::filesystem::path> caFile;
    // The CA file counts only together with an accepted override; with the built-in base the
    // setting has no effect.
    if (acceptedOverride(environment)) {
        const auto found = environment.find(kCAFileVariable);
        // Receives a file system error, so an unreadable path simply means no CA file instead of
        // an exception.
        std::error_code error;
        if (found != environment.end() && !found->second.empty() && found->second.size() <= kMostSettingBytes &&
            std::filesystem::is_regular_file(found->second, error))
            caFile = std::filesystem::path(found->second);
    }
    api.session = sharedClient(caFile);
    api.version = appVersion();
    api.machine = pellamMachineIdentifier();
    return api;
}

std::string PellamAPI::baseURL(const std::map<std::string, std::string>& environment) {
    if (auto override = acceptedOverride(environment)) return *override;
    return builtInBase();
}

const std::string& PellamAPI::appVersion() {
    static const std::string version = [] {
        std::string shortVersion = platform::Bundle::shortVersion();
        return shortVersion.empty() ? std::string("0.0.0") : shortVersion;
    }();
    return version;
}

std::string PellamAPI::normalizedVersion(std::string_view version) {
    // Semantic versioning's own pattern; regex_match holds it to the whole text.
    static const std::regex semantic(
        R"((?:0|[1-9][0-9]*)\.(?:0|[1-9][0-9]*)\.(?:0|[1-9][0-9]*))"
        R"((?:-[0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*)?(?:\+[0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*)?)");
    // "1.4.0-beta.2+7" comes back as "1.4.0". Text that does not match, such as "1.4" or "01.2.3",
    // is returned unchanged.
    if (!std::regex_match(version.begin(), version.end(), semantic)) return std::string(version);
    return std::string(version.substr(0, version.find_first_of("-+")));
}

HttpsRequest PellamAPI::request(std::string_view path, std::string_view method, const std::string& key) const {
    // With a base path of "/api/orvik/v1", the path "jobs/a b" is sent as
    // "/api/orvik/v1/jobs/a%20b". The path must come without a leading slash, since one is added.
    QUrl url(QString::fromStdString(base), QUrl::StrictMode);
    QString fullPath = url.path(QUrl::FullyDecoded);
    while (fullPath.endsWith('/')) fullPath.chop(1);
    // Decoded mode: a "%" or a space in a component is sent escaped, never read as an escape.
    fullPath += '/' + QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
    url.setPath(fullPath, QUrl::DecodedMode);

    HttpsRequest request;
    request.url = url.toString(QUrl::FullyEncoded).toStdString();
    request.method = std::string(method);
    request.timeout = std::chrono::seconds(20);
    // The bearer key must never follow a redirect to another host.
    request.followRedirects = false;
    // The base is plain http only when a developer's override names this machine.
    request.loopbackHttp = true;
    request.headers.emplace_back("Authorization", "Bearer " + key);
    request.headers.emplace_back("X-Orvik-Version", normalizedVersion(version));
    // Without a machine identifier the header is left out, not sent empty.
    if (machine) request.headers.emplace_back("X-Orvik-Machine", *machine);
    request.headers.emplace_back("Accept", "application/json");
    return request;
}

void PellamAPI::setJSONBody(HttpsRequest& request, std::string body) {
    request.body = std::move(body);
    // Appends without looking for an earlier header, so call it once per request.
    request.headers.emplace_back("Content-Type", "application/json");
}

PellamAPI::Answer PellamAPI::send(HttpsRequest request, std::stop_token stop) const {
    if (stop.stop_requested()) throw PellamCancelled();
    if (!session) throw PellamFailure::network("no HTTPS client");
    // Copied out before the request is moved into perform(), because the failure text is masked
    // afterwards. Without a bearer header it stays empty and the text passes unchanged.
    std::string secret;
    for (const auto& [name, value] : request.headers)
        if (name == "Authorization" && value.starts_with("Bearer ")) secret = value.substr(7);

    HttpsResult result = session->perform(std::move(request), stop);
    switch (result.kind) {
        case HttpsResult::Kind::ok:
            if (result.status >= 200 && result.status <= 299)
                return Answer{static_cast<int>(result.status), std::move(result.body), std::move(result.headers)};
            // Redirects are not followed, so a 302 ends here like a 404 or 503, and the body
            // decides which failure it becomes.
            throw PellamFailure::from(static_cast<int>(result.status), result.body);
        case HttpsResult::Kind::cancelled: throw PellamCancelled();
        default:
            // A stop can surface as a transport error; checking the token again reports it as a
            // cancellation, not as a network failure.
            if (stop.stop_requested()) throw PellamCancelled();
            throw PellamFailure::network(withoutSecret(std::move(result.message), secret));
    }
}

std::string PellamAPI::jobPath(std::string_view id) {
    // The id must remain a single path component: "a/b" would add a level, and ".." could lead out
    // of "jobs/".
    if (id.empty() || id.find_first_of("/?#") != std::string_view::npos ||
        id.find("..") != std::string_view::npos)
        throw PellamFailure::badAnswer(200);
    return "jobs/" + std::string(id);
}

}  // namespace tavlen
