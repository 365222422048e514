/*
 * Starts a Python TLS server script as a child process for tests and talks to it over pipes and
 * HTTPS. TlsScriptProcess makes a throwaway certificate, spawns the script, feeds its standard
 * input and reads the port back; it owns the child and ends it on destruction. HttpsTestServer
 * wraps one such process, adds a folder of files to serve, and asks the running server for its
 * request counts. The free functions run openssl for checks and turn the client's callback into a
 * blocking call.
 */
#include "platform/net/tests/HttpsTestServer.h"

#include "platform/system/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <future>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nettest {
namespace {

namespace fs = std::filesystem;

fs::path onPath(std::string_view tool) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        // With "/usr/bin:/bin" the first pass takes "/usr/bin" and leaves "/bin"; the second finds
        // no colon, so the rest becomes empty and the loop ends.
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        if (folder.empty()) continue;
        const fs::path candidate = fs::path(std::string(folder)) / std::string(tool);
        std::error_code ec;
        // Directories usually carry the execute bit too, so the access check alone would accept a
        // folder named like the tool.
        if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}


// Callers may pass a null `error` when they don't want the reason.
void fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

bool runQuietly(const fs::path& tool, const std::vector<std::string>& args) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_t pid = -1;
    const int rc = platform::spawnChild(tool, args, std::nullopt, null, null, pid);
    ::close(null);
    if (rc != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A tool killed by a signal counts as failed, since it has no exit code.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string opensslSha256(const std::filesystem::path& file) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    pid_t pid = -1;
    // The parent must close its copy of the write end after the spawn, or the read loop below
    // would never see end of file.
    const int rc = platform::spawnChild("/usr/bin/openssl", {"dgst", "-sha256", "-r", file.string()}, std::nullopt,
                                        fds[1], STDERR_FILENO, pid);
    ::close(fds[1]);
    std::string out;
    char buffer[512];
    ssize_t got = 0;
    while (rc == 0 && (got = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(got));
    ::close(fds[0]);
    int status = 0;
    if (rc == 0)
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    // Output is trusted only after a normal exit with 0, so a partial digest is never returned.
    if (rc != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    // With -r, openssl prints the digest, a space, then the file name; the cut keeps the digest.
    return out.substr(0, out.find(' '));
}

bool TlsScriptProcess::toolsAvailable() { return !onPath("python3").empty() && !onPath("openssl").empty(); }

std::unique_ptr<TlsScriptProcess> TlsScriptProcess::start(const Options& options, std::string* error) {
    const fs::path python = onPath("python3");
    const fs::path openssl = onPath("openssl");
    if (python.empty() || openssl.empty()) {
        fail(error, "python3 or openssl is not on PATH");
        return nullptr;
    }
    std::error_code ec;
    fs::create_directories(options.folder, ec);
    const fs::path cert = options.folder / "cert.pem";
    const fs::path key = options.folder / "key.pem";
    // The certificate is self-signed, so the same file serves as the client's CA file. The address
    // stands in subjectAltName because clients match an IP address there, and -nodes leaves the
    // key without a passphrase that the script would have to ask for.
    if (!runQuietly(openssl, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                              "-keyout", key.string(), "-out", cert.string(), "-days", "2", "-subj", "/CN=127.0.0.1",
                              "-addext", "subjectAltName=IP:127.0.0.1"})) {
        fail(error, "openssl could not make the test certificate");
        return nullptr;
    }
    int outFds[2];
    int inFds[2];
    if (::pipe2(outFds, O_CLOEXEC) != 0) {
        fail(error, "no pipe");
        return nullptr;
    }
    if (::pipe2(inFds, O_CLOEXEC) != 0) {
        ::close(outFds[0]);
        ::close(outFds[1]);
        fail(error, "no pipe");
        return nullptr;
    }
    std::vector<std::string> args{options.script.string(), "--cert", cert.string(), "--key", key.string()};
    args.insert(args.end(), options.arguments.begin(), options.arguments.end());
    // Created before the spawn so that the child's pid has an owner at once: each later failure
    // return destroys it, which also stops and reaps the child.
    std::unique_ptr<TlsScriptProcess> process(new TlsScriptProcess());
    const int rc = platform::spawnChild(python, args, std::nullopt, outFds[1], STDERR_FILENO, process->pid_, inFds[0]);
    ::close(outFds[1]);
    ::close(inFds[0]);
    if (rc != 0) {
        ::close(outFds[0]);
        ::close(inFds[1]);
        // Keeps the destructor from signalling or waiting for a child that never started.
        process->pid_ = -1;
        fail(error, "python3 did not start");
        return nullptr;
    }
    // A small input fits the pipe, so this never waits on the child.
    std::string_view input = options.input;
    while (!input.empty()) {
        const ssize_t n = ::write(inFds[1], input.data(), input.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // A write may take only part of the input; the loop goes on with what remains.
        input.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(inFds[1]);
    // The first line is the port; a server that says nothing within 30 s is given up.
    std::string line;
    char c = 0;
    while (line.size() < 16) {
        pollfd p{outFds[0], POLLIN, 0};
        // The timeout starts anew for each character, not once for the line.
        if (::poll(&p, 1, 30'000) <= 0) break;
        if (::read(outFds[0], &c, 1) != 1 || c == '\n') break;
        line += c;
    }
    ::close(outFds[0]);
    process->port_ = std::atoi(line.c_str());
    // atoi gives 0 for an empty or non-numeric line, so silence, an early exit and an error text
    // all end here; "8443" gives 8443.
    if (process->port_ <= 0) {
        fail(error, "the test server gave no port");
        return nullptr;
    }
    process->caFile_ = cert;
    return process;
}

TlsScriptProcess::~TlsScriptProcess() {
    // The guard matters: kill with -1 would signal every process this user may signal.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

bool HttpsTestServer::toolsAvailable() { return TlsScriptProcess::toolsAvailable(); }

std::unique_ptr<HttpsTestServer> HttpsTestServer::start(const fs::path& folder, std::string* error) {
    std::error_code ec;
    fs::create_directories(folder / "files", ec);
    const fs::path script = fs::path(ORVIK_SOURCE_DIR) / "platform/net/tests/https_test_server.py";
    // The certificate and key land in `folder` itself, outside the "files" subfolder that is the
    // server's root.
    std::unique_ptr<TlsScriptProcess> process =
        TlsScriptProcess::start({.folder = folder, .script = script, .arguments = {"--root", (folder / "files").string()},
                                 .input = {}},
                                error);
    if (!process) return nullptr;
    std::unique_ptr<HttpsTestServer> server(new HttpsTestServer());
    server->port_ = process->port();
    server->caFile_ = process->caFile();
    server->files_ = folder / "files";
    // From here the server owns the child, so destroying the server stops the script.
    server->process_ = std::move(process);
    return server;
}

HttpsTestServer::~HttpsTestServer() = default;

std::string HttpsTestServer::url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// Asks the server itself through its /count path, with a client that accepts its certificate; -1
// means the request failed, as opposed to a count of 0.
int HttpsTestServer::requestCount(std::string_view path) const {
    platform::net::HttpsClient client({.caFile = caFile_, .poster = {}, .userAgent = "Orvik"});
    platform::net::HttpsRequest request;
    request.url = url("/count?path=" + std::string(path));
    const platform::net::HttpsResult r = fetchAndWait(client, std::move(request));
    return r.succeeded() ? std::atoi(r.body.c_str()) : -1;
}

platform::net::HttpsResult fetchAndWait(platform::net::HttpsClient& client, platform::net::HttpsRequest request) {
    std::promise<platform::net::HttpsResult> done;
    std::future<platform::net::HttpsResult> result = done.get_future();
    // The callback holds `done` by reference, which works because get() below blocks until the
    // value is set. It must run exactly once: a second set_value would throw, and without a first
    // this call never returns.
    client.get(std::move(request), [&done](platform::net::HttpsResult r) { done.set_value(std::move(r)); });
    return result.get();
}

}  // namespace nettest
