// links: MCPHelper MCPKit
// Round trip of tools/call requests through the real orvik-mcp (spawned, stdio pipes) to a
// stand-in application on a unix socket, beside the same lines through a bare unix-socket
// echo (the floor of the socket alone) and through a bare relay: a minimal second process that
// passes each stdio line to a bare echo over a fresh connection, as the helper does, so the
// relay's figures are the floor of the helper's legs (pipes, second process, connect per call)
// that its own work is measured against. A second benchmark sends
// get_status through the helper to the real application (offscreen, temporary XDG folders)
// and, call for call in turn, through a second helper to a stand-in that answers with the
// application's own get_status result.
#include "mcp-kit/JSONValue.h"
#include "mcp-kit/MCPBridge.h"
#include "mcp-kit/MCPCatalogSync.h"
#include "mcp-kit/MCPUnixSocket.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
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

extern char** environ;

namespace {

using mcpkit::JSONValue;
namespace Bridge = mcpkit::MCPBridge;
namespace Socket = mcpkit::MCPUnixSocket;
using Clock = std::chrono::steady_clock;

constexpr int kRequests = 1000;

// Accepts connections one after the other; answer(fd) serves one.
class Server {
public:
    template <class Serve>
    Server(const std::string& path, Serve serve) : path_(path), listening_(Socket::listen(path)) {
        thread_ = std::thread([this, serve] {
            while (!stopping_) {
                const auto fd = Socket::accept(listening_);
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

std::string helperPath() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "orvik-mcp").string();
}

std::string readLine(int fd, std::string& pending) {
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

void writeAll(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error("write failed");
        written += static_cast<std::size_t>(n);
    }
}

std::string callLine(int id) {
    return JSONValue::object({{"jsonrpc", "2.0"},
                              {"id", id},
                              {"method", "tools/call"},
                              {"params", JSONValue::object({{"name", "get_status"},
                                                            {"arguments", JSONValue::object({{"screen", true}})}})}})
               .encodedData() +
           "\n";
}

struct Spread {
    double median = 0;
    double p99 = 0;
};

Spread spread(std::vector<double> micros) {
    std::sort(micros.begin(), micros.end());
    return {micros[micros.size() / 2], micros[std::min(micros.size() - 1, micros.size() * 99 / 100)]};
}

pid_t spawn(const std::string& executable, const std::vector<std::string>& environment,
            const posix_spawn_file_actions_t* actions) {
    std::vector<char*> envp;
    std::vector<std::string> copy = environment;
    for (auto& entry : copy) envp.push_back(entry.data());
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
        const std::vector<std::string> environment{"TAVLEN_MCP_SOCKET=" + socket, "TAVLEN_MCP_NO_LAUNCH=1",
                                                   "TAVLEN_MCP_PROVIDERS=/nonexistent/providers.json"};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        pid_ = spawn(helperPath(), environment, &actions);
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

    // One get_status call; the answer line, and the microseconds from writing the request to
    // reading the whole answer.
    std::string call(double& micros) {
        const std::string line = callLine(++id_);
        const auto start = Clock::now();
        writeAll(input_, line);
        std::string answer = readLine(output_, pending_);
        micros = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        return answer;
    }
    double roundTrip() {
        double micros = 0;
        benchmark::DoNotOptimize(call(micros));
        return micros;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int id_ = 0;
    std::string pending_;
};

// An application that answers every tool call with `result`, as the real one does: one request
// per connection, the peer's user checked, the answer written as one bridge line.
std::unique_ptr<Server> standInApp(const std::string& socket, JSONValue result) {
    return std::make_unique<Server>(socket, [result = std::move(result)](int fd) {
        if (!Socket::peerIsSameUser(fd)) return;
        const auto line = Socket::readLine(fd, Bridge::maximumLineBytes);
        const auto request = line ? Bridge::Request::decode(*line) : std::nullopt;
        if (!request) return;
        Socket::writeLine(fd, Bridge::Response(request->id, result, std::nullopt, std::nullopt,
                                               mcpkit::MCPCatalogSync::fingerprint())
                                  .encoded());
    });
}

std::vector<double> throughStandIn(const std::string& socket, int requests = kRequests) {
    const auto app = standInApp(socket, Bridge::textResult(R"({"ok":true})", false));
    HelperPipe helper(socket);
    std::vector<double> micros;
    for (int i = 0; i < requests; ++i) micros.push_back(helper.roundTrip());
    return micros;
}

std::vector<double> throughEcho(const std::string& socket) {
    Server echo(socket, [](int fd) {
        std::string pending;
        try {
            for (;;) writeAll(fd, readLine(fd, pending) + "\n");
        } catch (const std::exception&) {
        }
    });
    const int fd = Socket::connect(socket, 5);
    std::string pending;
    std::vector<double> micros;
    for (int id = 1; id <= kRequests; ++id) {
        const std::string line = callLine(id);
        const auto start = Clock::now();
        writeAll(fd, line);
        const std::string answer = readLine(fd, pending);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        benchmark::DoNotOptimize(answer);
    }
    ::close(fd);
    return micros;
}

// The bare relay's body (this executable run with --relay SOCKET): each line of standard input
// goes to the socket over a connection of its own, and the one line that comes back goes to
// standard output.
int relayMain(const std::string& socket) {
    std::signal(SIGPIPE, SIG_IGN);
    std::string pending;
    try {
        for (;;) {
            std::string line;
            try {
                line = readLine(0, pending);
            } catch (const std::exception&) {
                return 0;  // end of input
            }
            const int fd = Socket::connect(socket, 5);
            Socket::writeLine(fd, line);
            const auto answer = Socket::readLine(fd, Bridge::maximumLineBytes);
            ::close(fd);
            writeAll(1, answer.value_or("") + "\n");
        }
    } catch (const std::exception&) {
        return 1;
    }
}

// One bare relay process on stdio pipes, to an echo that answers one line per connection.
std::vector<double> throughRelay(const std::string& socket) {
    Server echo(socket, [](int fd) {
        if (const auto line = Socket::readLine(fd, Bridge::maximumLineBytes)) Socket::writeLine(fd, *line);
    });
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string flag = "--relay";
    std::string where = socket;
    char* argv[] = {const_cast<char*>(self.c_str()), flag.data(), where.data(), nullptr};
    pid_t pid = -1;
    char* envp[] = {nullptr};
    if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp) != 0) throw std::runtime_error("cannot start relay");
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    std::string pending;
    std::vector<double> micros;
    for (int id = 1; id <= kRequests; ++id) {
        const std::string line = callLine(id);
        const auto start = Clock::now();
        writeAll(in[1], line);
        const std::string answer = readLine(out[0], pending);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        benchmark::DoNotOptimize(answer);
    }
    ::close(in[1]);
    ::waitpid(pid, nullptr, 0);
    ::close(out[0]);
    return micros;
}

void BM_ToolCallRoundTrip(benchmark::State& state) {
    std::signal(SIGPIPE, SIG_IGN);
    char pattern[] = "/tmp/orvik-mcp-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const std::string folder = pattern;
    for (auto _ : state) {
        const auto start = Clock::now();
        const Spread helper = spread(throughStandIn(folder + "/app.sock"));
        const Spread echo = spread(throughEcho(folder + "/echo.sock"));
        const Spread relay = spread(throughRelay(folder + "/relay.sock"));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        state.counters["helper_median_us"] = helper.median;
        state.counters["helper_p99_us"] = helper.p99;
        state.counters["echo_median_us"] = echo.median;
        state.counters["echo_p99_us"] = echo.p99;
        state.counters["median_ratio"] = helper.median / echo.median;
        state.counters["p99_ratio"] = helper.p99 / echo.p99;
        state.counters["relay_median_us"] = relay.median;
        state.counters["relay_p99_us"] = relay.p99;
        state.counters["relay_median_ratio"] = helper.median / relay.median;
        state.counters["relay_p99_ratio"] = helper.p99 / relay.p99;
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ToolCallRoundTrip)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The real application, started offscreen with its own XDG folders; its socket is found by the
// same path rule the helper uses.
void BM_GetStatusThroughApp(benchmark::State& state) {
    std::signal(SIGPIPE, SIG_IGN);
    char pattern[] = "/tmp/orvik-app-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const std::string folder = pattern;
    for (const char* name : {"run", "config", "data", "state", "cache"})
        std::filesystem::create_directories(folder + "/" + name);
    std::filesystem::permissions(folder + "/run", std::filesystem::perms::owner_all);
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : folder;
    const std::vector<std::string> environment{
        "PATH=/usr/bin:/bin", "HOME=" + home, "QT_QPA_PLATFORM=offscreen", "TAVLEN_STALL_LOG=0",
        "XDG_RUNTIME_DIR=" + folder + "/run", "XDG_CONFIG_HOME=" + folder + "/config",
        "XDG_DATA_HOME=" + folder + "/data", "XDG_STATE_HOME=" + folder + "/state",
        "XDG_CACHE_HOME=" + folder + "/cache"};
    const std::string app = (std::filesystem::path(helperPath()).parent_path() / "orvik").string();
    const pid_t pid = spawn(app, environment, nullptr);
    ::setenv("XDG_RUNTIME_DIR", (folder + "/run").c_str(), 1);
    const std::string socket = Bridge::socketPath("com.tavlen.Tavlen", Bridge::realHomeDirectory());
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(socket) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!std::filesystem::exists(socket)) {
        state.SkipWithError("orvik did not open its bridge socket");
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        std::filesystem::remove_all(folder);
        return;
    }
    constexpr int warmUp = 100;
    constexpr int requests = 1000;
    // Start-up work (the media tool probes) is let finish, and the first calls are not counted.
    HelperPipe toApp(socket);
    double ignored = 0;
    std::string answer;
    for (int i = 0; i < warmUp; ++i) answer = toApp.call(ignored);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    // The stand-in answers with the application's own get_status result, so that both sides
    // write, read and decode answers of the same size.
    // The helper's own members are taken off again: it adds them to every answer.
    const JSONValue decoded = JSONValue::decode(answer);
    JSONValue::Object result;
    if (const JSONValue* member = decoded["result"]; member && member->objectValue())
        result = *member->objectValue();
    result.erase("resultType");
    result.erase("_meta");
    const auto standIn = standInApp(folder + "/stand-in.sock", JSONValue(std::move(result)));
    HelperPipe toStandIn(folder + "/stand-in.sock");
    for (int i = 0; i < warmUp; ++i) toStandIn.roundTrip();
    for (auto _ : state) {
        const auto start = Clock::now();
        // Alternating calls share whatever else the machine does at the time.
        std::vector<double> app;
        std::vector<double> reference;
        for (int i = 0; i < requests; ++i) {
            app.push_back(toApp.roundTrip());
            reference.push_back(toStandIn.roundTrip());
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        const Spread real = spread(std::move(app));
        const Spread stand = spread(std::move(reference));
        state.counters["app_median_us"] = real.median;
        state.counters["app_p99_us"] = real.p99;
        state.counters["stand_in_median_us"] = stand.median;
        state.counters["stand_in_p99_us"] = stand.p99;
        state.counters["median_ratio"] = real.median / stand.median;
        state.counters["p99_ratio"] = real.p99 / stand.p99;
        state.counters["answer_bytes"] = static_cast<double>(answer.size());
    }
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_GetStatusThroughApp)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--relay") return relayMain(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
