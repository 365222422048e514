#pragma once
// One orvik-mcp on stdio pipes for the AI bridge benchmarks: started beside the benchmark, with
// tool calls written as JSON-RPC lines and the answer line read back with its time.
#include "mcp-kit/JSONValue.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

using mcpkit::JSONValue;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

inline std::string helperPath() { return (fs::read_symlink("/proc/self/exe").parent_path() / "orvik-mcp").string(); }

inline std::string readLine(int fd, std::string& pending) {
    for (;;) {
        if (const auto feed = pending.find('\n'); feed != std::string::npos) {
            std::string line = pending.substr(0, feed);
            pending.erase(0, feed + 1);
            return line;
        }
        char chunk[65536];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("stream ended");
        pending.append(chunk, static_cast<std::size_t>(n));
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

inline pid_t spawn(const std::string& executable, std::vector<std::string> environment, const posix_spawn_file_actions_t* actions) {
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(executable.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, executable.c_str(), actions, nullptr, argv, envp.data()) != 0)
        throw std::runtime_error("cannot start " + executable);
    return pid;
}

// One orvik-mcp on stdio pipes, initialised, whose tool calls go to one socket.
class HelperPipe {
public:
    explicit HelperPipe(const std::string& socket) {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        pid_ = spawn(helperPath(),
                     {"TAVLEN_MCP_SOCKET=" + socket, "TAVLEN_MCP_NO_LAUNCH=1", "TAVLEN_MCP_PROVIDERS=/nonexistent/providers.json"},
                     &actions);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
        writeAll(input_, R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})"
                         "\n");
        readLine(output_, pending_);
    }
    HelperPipe(const HelperPipe&) = delete;
    HelperPipe& operator=(const HelperPipe&) = delete;
    ~HelperPipe() {
        ::close(input_);
        ::waitpid(pid_, nullptr, 0);
        ::close(output_);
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
    pid_t pid_ = -1;
    int input_ = -1, output_ = -1, id_ = 0;
    std::string pending_;
};

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace bench
