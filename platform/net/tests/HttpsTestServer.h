#pragma once
// A local HTTPS server for the download tests and benchmarks: Python's http.server in TLS on
// 127.0.0.1, with a certificate for that address made by openssl at start, serving the files
// of a folder and answering errors, cut transfers, redirects and delays on request (see
// https_test_server.py for its paths). It counts the requests of every path.
#include "platform/net/HttpsClient.h"

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace nettest {

class HttpsTestServer {
public:
    // python3 and openssl on PATH.
    static bool toolsAvailable();
    // Makes the certificate in `folder`, serves `folder`/files; nothing (with `error` filled)
    // when it cannot start. Start it on a thread that outlives it: the server dies with that thread.
    static std::unique_ptr<HttpsTestServer> start(const std::filesystem::path& folder, std::string* error = nullptr);
    ~HttpsTestServer();

    std::string url(std::string_view path) const;  // "https://127.0.0.1:PORT" + path
    int port() const { return port_; }
    const std::filesystem::path& caFile() const { return caFile_; }
    const std::filesystem::path& files() const { return files_; }
    // The requests `path` has had so far.
    int requestCount(std::string_view path) const;

private:
    HttpsTestServer() = default;
    pid_t pid_ = -1;
    int port_ = 0;
    std::filesystem::path caFile_;
    std::filesystem::path files_;
};

// Runs `request` on `client` (whose poster must run callbacks on any thread) and waits for it.
platform::net::HttpsResult fetchAndWait(platform::net::HttpsClient& client, platform::net::HttpsRequest request);

}  // namespace nettest
