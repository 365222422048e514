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
#include <vector>

namespace nettest {

// A python TLS server script on 127.0.0.1: a certificate for that address made by openssl in
// `folder`, the script run as `script --cert CERT --key KEY arguments...`, its port read from the
// first line it prints. `input` goes to its standard input, which is then closed: the way to
// hand it a secret that must not show in a process listing. Terminated and reaped on
// destruction; it dies with the thread that started it.
class TlsScriptProcess {
public:
    struct Options {
        std::filesystem::path folder;
        std::filesystem::path script;
        std::vector<std::string> arguments;
        std::string input;
    };
    // python3 and openssl on PATH.
    static bool toolsAvailable();
    // Nothing (with `error` filled) when it cannot start.
    static std::unique_ptr<TlsScriptProcess> start(const Options& options, std::string* error = nullptr);
    ~TlsScriptProcess();
    TlsScriptProcess(const TlsScriptProcess&) = delete;
    TlsScriptProcess& operator=(const TlsScriptProcess&) = delete;

    int port() const { return port_; }
    const std::filesystem::path& caFile() const { return caFile_; }

private:
    TlsScriptProcess() = default;
    pid_t pid_ = -1;
    int port_ = 0;
    std::filesystem::path caFile_;
};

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
    std::unique_ptr<TlsScriptProcess> process_;
    int port_ = 0;
    std::filesystem::path caFile_;
    std::filesystem::path files_;
};

// Runs `tool` with `args`, its output thrown away; true when it exits with 0.
bool runQuietly(const std::filesystem::path& tool, const std::vector<std::string>& args);
// The sha256 of a file in hex, as openssl computes it; empty when openssl fails.
std::string opensslSha256(const std::filesystem::path& file);

// Runs `request` on `client` (whose poster must run callbacks on any thread) and waits for it.
platform::net::HttpsResult fetchAndWait(platform::net::HttpsClient& client, platform::net::HttpsRequest request);

}  // namespace nettest
