#include "Tavlen/tests/cloud/PellamStandIn.h"

#include "platform/net/tests/HttpsTestServer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <stdexcept>

namespace cloudtest {
namespace {

namespace fs = std::filesystem;
using mcpkit::JSONValue;

// libcurl takes a return value other than the number of bytes offered as an error and aborts the
// transfer, so the full size is returned.
std::size_t collectBody(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// libcurl calls this once per complete header line, and the data is not null-terminated, hence the
// view with an explicit length.
std::size_t collectHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* headers = static_cast<std::vector<std::pair<std::string, std::string>>*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        headers->clear();  // a 100 Continue comes before the answer's own headers
        return size * count;
    }
    const std::size_t colon = line.find(':');
    // The blank line that ends the headers has no colon; it is skipped but still reported as
    // consumed, or the transfer would stop.
    if (colon == std::string_view::npos) return size * count;
    std::string name(line.substr(0, colon));
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 may have.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.remove_suffix(1);
    // Repeated headers stay separate entries in the order received; header() gives the first of
    // them.
    headers->emplace_back(std::move(name), std::string(value));
    return size * count;
}

void curlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

bool PellamStandIn::toolsAvailable() { return nettest::TlsScriptProcess::toolsAvailable(); }

std::unique_ptr<PellamStandIn> PellamStandIn::start(const fs::path& folder, const std::string& key,
                                                    std::string* error) {
    // The key is passed on as one line of input ended by a newline, so a newline inside it would
    // cut it short.
    if (key.empty() || key.find('\n') != std::string::npos) {
        if (error) *error = "the stand-in takes one non-empty line as its key";
        return nullptr;
    }
    std::error_code ec;
    fs::create_directories(folder / "root", ec);
    const fs::path script = fs::path(ORVIK_SOURCE_DIR) / "Tavlen/tests/cloud/pellam_standin.py";
    std::unique_ptr<nettest::TlsScriptProcess> process = nettest::TlsScriptProcess::start(
        {.folder = folder, .script = script, .arguments = {"--root", (folder / "root").string()}, .input = key + "\n"},
        error);
    if (!process) return nullptr;
    curlOnce();
    // The constructor is private, which std::make_unique could not call.
    std::unique_ptr<PellamStandIn> standIn(new PellamStandIn());
    standIn->process_ = std::move(process);
    return standIn;
}

// Defined here because the header only forward-declares TlsScriptProcess, and destroying the
// unique_ptr needs the complete type.
PellamStandIn::~PellamStandIn() = default;

int PellamStandIn::port() const { return process_->port(); }
const fs::path& PellamStandIn::caFile() const { return process_->caFile(); }

std::string PellamStandIn::url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(port()) + std::string(path);
}

std::string PellamStandIn::baseURL() const { return url("/api/orvik/v1"); }

std::map<std::string, std::string> PellamStandIn::environment() const {
    return {{"TAVLEN_PELLAM_API_BASE", baseURL()}, {"TAVLEN_PELLAM_CA_FILE", caFile().string()}};
}

// The comparison is exact and stored names are lower-case, so ask for "content-type". The pointer
// refers into this Reply and is valid no longer than it.
const std::string* PellamStandIn::Reply::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (key == name) return &value;
    }
    return nullptr;
}

PellamStandIn::Reply PellamStandIn::call(std::string_view method, std::string_view address, const std::string* body,
                                         const std::vector<std::pair<std::string, std::string>>& headers) const {
    Reply reply;
    CURL* curl = curl_easy_init();
    if (!curl) {
        reply.error = "no curl handle";
        return reply;
    }
    // Copies, because libcurl wants null-terminated text and a string_view does not promise that.
    const std::string target(address);
    const std::string verb(method);
    const std::string ca = caFile().string();
    curl_easy_setopt(curl, CURLOPT_URL, target.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, verb.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    // Keeps libcurl from using signals for its timeouts, which would be a hazard in a process with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headers);
    // CUSTOMREQUEST changes just the verb's text; without NOBODY libcurl would wait for a body
    // that an answer to HEAD never has.
    if (verb == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    if (body) {
        // libcurl keeps this pointer and does not copy the data, so the body must live until the
        // transfer ends. The explicit size lets it contain zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    }
    curl_slist* list = nullptr;
    for (const auto& [name, value] : headers) list = curl_slist_append(list, (name + ": " + value).c_str());
    // An empty value removes the header libcurl may add to larger uploads, and with it the wait
    // for a 100 Continue.
    if (body) list = curl_slist_append(list, "Expect:");
    if (list) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    const CURLcode rc = curl_easy_perform(curl);
    if (rc == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    } else {
        // The status stays 0 here even if part of an answer came in, so body and headers may hold
        // fragments: check status first.
        reply.error = curl_easy_strerror(rc);
    }
    // The list must outlive the transfer, so it is freed after it; freeing a null list does
    // nothing.
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    return reply;
}

JSONValue PellamStandIn::control(const JSONValue& switches) const {
    const std::string body = switches.encodedData();
    const Reply reply = call("POST", url("/_control"), &body, {{"Content-Type", "application/json"}});
    if (reply.status != 200) {
        // With an answer, the message quotes up to 300 characters of its body; with status 0 it
        // gives the transport's text.
        throw std::runtime_error("the stand-in refused its switches (" + std::to_string(reply.status) + "): " +
                                 (reply.status ? reply.body.substr(0, 300) : reply.error));
    }
    return JSONValue::decode(reply.body);
}

void PellamStandIn::reset() const { control(JSONValue::object({{"reset", true}})); }

void PellamStandIn::clearReceived() const { control(JSONValue::object({{"clear_received", true}})); }

std::size_t PellamStandIn::submissions(std::string_view idempotencyKey) const {
    CURL* curl = curl_easy_init();
    if (!curl) throw std::runtime_error("no curl handle");
    // Escaped so that characters such as "&" or a blank in the key cannot change the query. The
    // result belongs to libcurl and goes back through curl_free, after it was copied.
    char* escaped = curl_easy_escape(curl, idempotencyKey.data(), static_cast<int>(idempotencyKey.size()));
    const std::string key = escaped ? escaped : "";
    curl_free(escaped);
    curl_easy_cleanup(curl);
    const Reply reply = call("GET", url("/_received?method=POST&path=/api/orvik/v1/jobs&idempotency_key=" + key));
    if (reply.status != 200) throw std::runtime_error("the stand-in gave no records: " + reply.error);
    const JSONValue all = JSONValue::decode(reply.body);
    if (!all.arrayValue()) throw std::runtime_error("the stand-in's records are no array");
    return all.arrayValue()->size();
}

void PellamStandIn::useGeneration(const std::vector<JSONValue>& billing) const {
    JSONValue::Object switches{{"generation", true}};
    // Left out when empty, so that an empty list is not sent as a script without entries.
    if (!billing.empty()) switches.emplace("billing_script", JSONValue(JSONValue::Array(billing.begin(), billing.end())));
    control(JSONValue(std::move(switches)));
}

void PellamStandIn::useVoiceScenarios(const std::vector<std::string>& scenarios) const {
    JSONValue::Array words;
    for (const std::string& word : scenarios) words.emplace_back(word);
    control(JSONValue::object({{"voice_scenarios", JSONValue(std::move(words))}}));
}

void PellamStandIn::watchFile(const std::filesystem::path& file) const {
    control(JSONValue::object({{"watch_file", file.string()}}));
}

std::vector<JSONValue> PellamStandIn::received() const {
    const Reply reply = call("GET", url("/_received"));
    if (reply.status != 200) throw std::runtime_error("the stand-in gave no records: " + reply.error);
    const JSONValue all = JSONValue::decode(reply.body);
    if (!all.arrayValue()) throw std::runtime_error("the stand-in's records are no array");
    return *all.arrayValue();
}

std::vector<JSONValue> PellamStandIn::received(std::string_view method, std::string_view path) const {
    std::vector<JSONValue> matching;
    // received() returns a fresh vector that the loop keeps alive, so its entries can be moved out
    // instead of copied.
    for (JSONValue& entry : received()) {
        const std::string* m = entry.stringMember("method");
        const std::string* p = entry.stringMember("path");
        // Entries without a method or path are passed over. The path must match in full, as
        // "/api/orvik/v1/me". Both pointers look into the entry, so they are read before it is
        // moved.
        if (m && p && *m == method && *p == path) matching.push_back(std::move(entry));
    }
    return matching;
}

}  // namespace cloudtest
