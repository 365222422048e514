// The addresses a request may hold: https://, and plain http:// to this machine where asked.
#include "platform/net/CurlInit.h"
#include "platform/net/HttpsClient.h"

#include <curl/curl.h>

#include <cctype>
#include <optional>
#include <string>
#include <utility>

namespace platform::net {

namespace {

// The scheme and host of an address that a request may hold, lower-cased; nothing otherwise.
std::optional<std::pair<std::string, std::string>> schemeAndHost(const std::string& url) {
    if (url.empty() || url.size() > HttpsClient::kMaxURLBytes) return std::nullopt;
    // Spaces, control bytes and DEL refuse the address before libcurl sees it; bytes from 0x80 up
    // pass this test.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return std::nullopt;
    initCurlOnce();
    CURLU* h = curl_url();
    std::optional<std::pair<std::string, std::string>> found;
    // With no flags set the parser guesses no scheme, so "example.com/x" yields nothing. It is the
    // parser of the library that makes the transfer, so the check and the request read an address
    // alike.
    if (curl_url_set(h, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        if (curl_url_get(h, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(h, CURLUPART_HOST, &host, 0) == CURLUE_OK && host[0] != '\0') {
            std::string s(scheme), n(host);
            for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            found.emplace(std::move(s), std::move(n));
        }
        // Both pointers start as null and curl_free accepts null, so this holds when either get
        // failed.
        curl_free(scheme);
        curl_free(host);
    }
    curl_url_cleanup(h);
    return found;
}

}  // namespace

bool HttpsClient::isHttpsURL(const std::string& url) {
    const auto parts = schemeAndHost(url);
    return parts && parts->first == "https";
}

bool HttpsClient::isLoopbackHttpURL(const std::string& url) {
    const auto parts = schemeAndHost(url);
    if (!parts || parts->first != "http") return false;
    return isLoopbackHost(parts->second);
}

bool HttpsClient::isLoopbackHost(std::string_view host) {
    // Compared exactly: "LOCALHOST" handed in directly does not match, nor does 127.0.0.2.
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]" || host == "::1";
}

}  // namespace platform::net
