#pragma once
// One orvik-mcp on stdio pipes for the AI bridge benchmarks: started beside the benchmark, with
// tool calls written as JSON-RPC lines and the answer line read back with its time.
#include "bench/Median.h"
#include "mcp-kit/JSONValue.h"

#include "mcp-kit/MCPBridge.h"
#include "mcp-kit/MCPCatalogSync.h"
#include "mcp-kit/MCPUnixSocket.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

using mcpkit::JSONValue;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

inline std::string helperPath() { return (fs::read_symlink("/proc/self/exe").parent_path() / "orvik-mcp").string(); }

// The next line; bytes read past it stay in `pending`. Each byte is looked at once, and reads are
// large, so that a long answer costs the reader no more than the bytes it carries.
inline std::string readLine(int fd, std::string& pending) {
    std::size_t scanned = 0;
    thread_local std::vector<char> chunk(1 << 20);
    for (;;) {
        if (const auto feed = pending.find('\n', scanned); feed != std::string::npos) {
            std::string line;
            if (feed + 1 == pending.size()) {
                pending.pop_back();
                line = std::move(pending);
                pending.clear();
            } else {
                line = pending.substr(0, feed);
                pending.erase(0, feed + 1);
            }
            return line;
        }
        scanned = pending.size();
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("stream ended");
        pending.append(chunk.data(), static_cast<std::size_t>(n));
    }
}

inline void writeAll(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error("write failed");
        written += static_cast<std::size_t>(n);
    }
}

// Starts `arguments` (the executable's path first) with only `environment`, its standard input
// and output the ones that `actions` give it (none: ours).
inline pid_t spawn(std::vector<std::string> arguments, std::vector<std::string> environment,
                   const posix_spawn_file_actions_t* actions) {
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) != 0)
        throw std::runtime_error("cannot start " + arguments[0]);
    return pid;
}

// A child whose standard input and output are pipes to us.
struct PipedChild {
    pid_t pid = -1;
    int input = -1;   // the child's standard input
    int output = -1;  // its standard output
    // Closes its input, waits for it to end, and closes its output.
    void end() {
        ::close(input);
        ::waitpid(pid, nullptr, 0);
        ::close(output);
    }
};

inline PipedChild spawnPiped(std::vector<std::string> arguments, std::vector<std::string> environment) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    PipedChild child;
    child.pid = spawn(std::move(arguments), std::move(environment), &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    child.input = in[1];
    child.output = out[0];
    return child;
}

// One orvik-mcp on stdio pipes, initialised, whose tool calls go to one socket.
class HelperPipe {
public:
    explicit HelperPipe(const std::string& socket)
        : child_(spawnPiped({helperPath()}, {"TAVLEN_MCP_SOCKET=" + socket, "TAVLEN_MCP_NO_LAUNCH=1",
                                             "TAVLEN_MCP_PROVIDERS=/nonexistent/providers.json"})),
          input_(child_.input),
          output_(child_.output) {
        writeAll(input_, R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})"
                         "\n");
        readLine(output_, pending_);
    }
    HelperPipe(const HelperPipe&) = delete;
    HelperPipe& operator=(const HelperPipe&) = delete;
    ~HelperPipe() {
        child_.end();
    }
    // The answer line of one tools/call, and the seconds it took.
    std::string call(const std::string& tool, JSONValue arguments, double& seconds) {
        const std::string line = JSONValue::object({{"jsonrpc", "2.0"},
                                                    {"id", ++id_},
                                                    {"method", "tools/call"},
                                                    {"params", JSONValue::object({{"name", tool}, {"arguments", std::move(arguments)}})}})
                                     .encodedData() +
                                 "\n";
        const auto start = Clock::now();
        writeAll(input_, line);
        std::string answer = readLine(output_, pending_);
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return answer;
    }

private:
    PipedChild child_;
    int input_ = -1, output_ = -1, id_ = 0;
    std::string pending_;
};

// Accepts connections one after the other; answer(fd) serves one.
class Server {
public:
    template <class Serve>
    Server(const std::string& path, Serve serve) : path_(path), listening_(mcpkit::MCPUnixSocket::listen(path)) {
        thread_ = std::thread([this, serve] {
            while (!stopping_) {
                const auto fd = mcpkit::MCPUnixSocket::accept(listening_);
                if (!fd) continue;
                serve(*fd);
                ::close(*fd);
            }
        });
    }
    ~Server() {
        stopping_ = true;
        ::shutdown(listening_, SHUT_RDWR);
        thread_.join();
        ::close(listening_);
        ::unlink(path_.c_str());
    }

private:
    std::string path_;
    int listening_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// An application that answers every tool call with `result`, as the real one does: one request
// per connection, the peer's user checked, the answer written as one bridge line.
inline std::unique_ptr<Server> standInApp(const std::string& socket, JSONValue result) {
    return std::make_unique<Server>(socket, [result = std::move(result)](int fd) {
        if (!mcpkit::MCPUnixSocket::peerIsSameUser(fd)) return;
        const auto line = mcpkit::MCPUnixSocket::readLine(fd, mcpkit::MCPBridge::maximumLineBytes);
        const auto request = line ? mcpkit::MCPBridge::Request::decode(*line) : std::nullopt;
        if (!request) return;
        mcpkit::MCPUnixSocket::writeLine(fd, mcpkit::MCPBridge::Response(request->id, result, std::nullopt, std::nullopt,
                                               mcpkit::MCPCatalogSync::fingerprint())
                                  .encoded());
    });
}

// The real application, started offscreen with XDG folders of its own in a fresh temporary
// folder (which also holds a "media" folder for the benchmark's files); its socket is found by the
// same path rule the helper uses. Stopped, and the folder removed, when this ends.
class BenchApp {
public:
    explicit BenchApp(const std::string& prefix) {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) return;
        folder_ = pattern;
        for (const char* name : {"run", "config", "data", "state", "cache", "media"}) fs::create_directories(folder_ + "/" + name);
        fs::permissions(folder_ + "/run", fs::perms::owner_all);
    }
    BenchApp(const BenchApp&) = delete;
    BenchApp& operator=(const BenchApp&) = delete;
    ~BenchApp() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (!folder_.empty()) fs::remove_all(folder_);
    }
    // Empty when the temporary folder could not be made.
    const std::string& folder() const { return folder_; }
    std::string media() const { return folder_ + "/media"; }
    const std::string& socket() const { return socket_; }

    // Starts the application and waits up to 30 s for its bridge socket; false when it did not
    // open one. `more` adds entries ("NAME=value") to its environment.
    bool launch(const std::vector<std::string>& more = {}) {
        const std::string home = std::getenv("HOME") ? std::getenv("HOME") : folder_;
        std::vector<std::string> environment{
            "PATH=/usr/bin:/bin", "HOME=" + home, "QT_QPA_PLATFORM=offscreen", "TAVLEN_STALL_LOG=0",
            "XDG_RUNTIME_DIR=" + folder_ + "/run", "XDG_CONFIG_HOME=" + folder_ + "/config",
            "XDG_DATA_HOME=" + folder_ + "/data", "XDG_STATE_HOME=" + folder_ + "/state",
            "XDG_CACHE_HOME=" + folder_ + "/cache"};
        environment.insert(environment.end(), more.begin(), more.end());
        pid_ = spawn({(fs::path(helperPath()).parent_path() / "orvik").string()}, std::move(environment), nullptr);
        ::setenv("XDG_RUNTIME_DIR", (folder_ + "/run").c_str(), 1);
        socket_ = mcpkit::MCPBridge::socketPath("com.tavlen.Tavlen", mcpkit::MCPBridge::realHomeDirectory());
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (!fs::exists(socket_) && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return fs::exists(socket_);
    }

private:
    std::string folder_;
    std::string socket_;
    pid_t pid_ = -1;
};

}  // namespace bench
