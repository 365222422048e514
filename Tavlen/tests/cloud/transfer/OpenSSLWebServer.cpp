/*
 * Runs openssl's small web server as a child process that lives as long as one object. start()
 * spawns it, then polls its log for the line naming the port; url() builds links on that port, and
 * the destructor stops the child and removes the log.
 */
#include "Tavlen/tests/cloud/transfer/OpenSSLWebServer.h"

#include "Tavlen/tests/cloud/transfer/TransferTestFiles.h"
#include "platform/system/ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <regex>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace transfertest {

namespace fs = std::filesystem;

std::unique_ptr<OpenSSLWebServer> OpenSSLWebServer::start(const fs::path& folder, const fs::path& cert, const fs::path& key,
                                                          std::string* error) {
    std::unique_ptr<OpenSSLWebServer> server(new OpenSSLWebServer());
    // Its words go to a file: a pipe left unread would stop it once full.
    server->log_ = folder.parent_path() / ("s_server-" + std::to_string(::getpid()) + ".log");
    const int out = ::open(server->log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        if (error) *error = "no log file for openssl s_server";
        return nullptr;
    }
    // Port 0 lets the system pick a free one, so parallel runs do not collide.
    const int rc = platform::spawnChild("/usr/bin/openssl",
                                        {"s_server", "-WWW", "-accept", "127.0.0.1:0", "-cert", cert.string(), "-key",
                                         key.string()},
                                        folder, out, out, server->pid_);
    ::close(out);
    if (rc != 0) {
        if (error) *error = "openssl s_server did not start";
        return nullptr;
    }
    const std::regex accept(R"(ACCEPT 127\.0\.0\.1:([0-9]+))");
    // 200 tries with 100 ms between them make the 20 s limit.
    for (int i = 0; i < 200 && server->port_ == 0; ++i) {
        std::smatch found;
        const std::string said = readAll(server->log_);
        if (std::regex_search(said, found, accept)) server->port_ = std::stoi(found[1]);
        else std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Returning here destroys the object, which also stops the child already running.
    if (server->port_ == 0) {
        if (error) *error = "openssl s_server gave no port";
        return nullptr;
    }
    return server;
}

OpenSSLWebServer::~OpenSSLWebServer() {
    // Without a child pid_ is still -1, and kill(-1) would signal every process the user may
    // signal.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        // Waits so that no zombie is left, and again when a signal interrupts the wait.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    std::error_code ec;
    if (!log_.empty()) fs::remove(log_, ec);
}

std::string OpenSSLWebServer::url(std::string_view name) const {
    return "https://127.0.0.1:" + std::to_string(port_) + "/" + std::string(name);
}

}  // namespace transfertest
