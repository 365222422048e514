#pragma once
// `openssl s_server -WWW` serving the files of a folder over TLS on 127.0.0.1: a second,
// independent server for the downloads (HTTP/1.0, no length, no ranges).
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace transfertest {

class OpenSSLWebServer {
public:
    // Serves `folder` with the certificate and key given; nothing (with `error` filled) when it
    // does not start within 20 s. Start it on a thread that outlives it.
    static std::unique_ptr<OpenSSLWebServer> start(const std::filesystem::path& folder, const std::filesystem::path& cert,
                                                   const std::filesystem::path& key, std::string* error = nullptr);
    ~OpenSSLWebServer();
    std::string url(std::string_view name) const;  // "https://127.0.0.1:PORT/" + name

private:
    OpenSSLWebServer() = default;
    pid_t pid_ = -1;
    int port_ = 0;
    std::filesystem::path log_;
};

}  // namespace transfertest
