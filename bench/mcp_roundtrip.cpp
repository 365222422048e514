// links: MCPHelper MCPKit
// Round trip of tools/call requests through the real orvik-mcp (spawned, stdio pipes) to a
// stand-in application on a unix socket, beside the same lines through a bare unix-socket
// echo (the floor of the socket alone) and through a bare relay to the same stand-in on the same
// socket, call for call in turn with the helper: a minimal second process that turns each stdio
// request line into one bridge request over a fresh connection and the bridge answer into the
// JSON-RPC answer line, as the helper does, so the relay's figures are the floor of the helper's
// legs (pipes, second process, connect per call, the bridge lines) that its own work is measured
// against. A second benchmark sends get_status to the real application (offscreen, temporary XDG
// folders), call for call in turn, through the helper and through the bare relay to the same
// socket, and through a second helper to a stand-in that answers with the application's own
// get_status result.
#include "bench/HelperPipe.h"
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
using bench::HelperPipe;
using bench::Server;
using bench::standInApp;
using bench::readLine;
using bench::writeAll;

constexpr int kRequests = 1000;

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

// One get_status call through the helper; the microseconds from writing the request to reading
// the whole answer.
double roundTrip(bench::HelperPipe& helper, std::string* answer = nullptr) {
    double seconds = 0;
    std::string line = helper.call("get_status", JSONValue::object({{"screen", true}}), seconds);
    benchmark::DoNotOptimize(line);
    if (answer) *answer = std::move(line);
    return seconds * 1e6;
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

// The bare relay's body (this executable run with --relay SOCKET): each JSON-RPC request line of
// standard input goes to the socket as one bridge request over a connection of its own, and the
// bridge answer that comes back goes to standard output as the JSON-RPC answer line.
int relayMain(const std::string& socket) {
    std::signal(SIGPIPE, SIG_IGN);
    std::string pending;
    std::int64_t calls = 0;
    try {
        for (;;) {
            std::string line;
            try {
                line = readLine(0, pending);
            } catch (const std::exception&) {
                return 0;  // end of input
            }
            const JSONValue message = JSONValue::decode(line);
            const JSONValue* id = message["id"];
            const JSONValue* params = message["params"];
            const std::string* tool = params ? params->stringMember("name") : nullptr;
            const JSONValue* arguments = params ? (*params)["arguments"] : nullptr;
            if (!id || !tool) return 1;
            const Bridge::Request request("relay-" + std::to_string(++calls), *tool,
                                          arguments ? *arguments : JSONValue::object({}));
            const int fd = Socket::connect(socket, 5);
            Socket::writeLine(fd, request.encoded());
            const auto answer = Socket::readLine(fd, Bridge::maximumLineBytes);
            ::close(fd);
            const auto response = answer ? Bridge::Response::decode(*answer) : std::nullopt;
            if (!response) return 1;
            writeAll(1, JSONValue::object({{"jsonrpc", "2.0"}, {"id", *id}, {"result", response->result}}).encodedData() +
                            "\n");
        }
    } catch (const std::exception&) {
        return 1;
    }
}

// One bare relay process on stdio pipes, whose calls go to one socket.
class RelayPipe {
public:
    explicit RelayPipe(const std::string& socket)
        : child_(bench::spawnPiped({std::filesystem::read_symlink("/proc/self/exe").string(), "--relay", socket}, {})) {}
    RelayPipe(const RelayPipe&) = delete;
    RelayPipe& operator=(const RelayPipe&) = delete;
    ~RelayPipe() { child_.end(); }
    // The microseconds of one get_status call, from writing the request to reading the answer.
    double roundTrip() {
        const std::string line = callLine(++id_);
        const auto start = Clock::now();
        writeAll(child_.input, line);
        const std::string answer = readLine(child_.output, pending_);
        const double micros = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        benchmark::DoNotOptimize(answer);
        if (answer.find("\"result\"") == std::string::npos) throw std::runtime_error("the relay got no result");
        lastAnswer = answer;
        return micros;
    }

    // The last answer line, to be set beside the helper's.
    std::string lastAnswer;

private:
    bench::PipedChild child_;
    std::string pending_;
    int id_ = 0;
};

struct Paired {
    std::vector<double> helper;
    std::vector<double> relay;
};

// The helper and the bare relay to one stand-in on one socket, call for call in turn.
Paired throughStandIn(const std::string& socket, int requests = kRequests) {
    const auto app = standInApp(socket, Bridge::textResult(R"({"ok":true})", false));
    HelperPipe helper(socket);
    RelayPipe relay(socket);
    Paired paired;
    for (int i = 0; i < requests; ++i) {
        paired.helper.push_back(roundTrip(helper));
        paired.relay.push_back(relay.roundTrip());
    }
    return paired;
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
        Paired paired = throughStandIn(folder + "/app.sock");
        const Spread helper = spread(std::move(paired.helper));
        const Spread relay = spread(std::move(paired.relay));
        const Spread echo = spread(throughEcho(folder + "/echo.sock"));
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
    bench::BenchApp bridgeApp("orvik-app-bench");
    if (bridgeApp.folder().empty()) return state.SkipWithError("mkdtemp failed");
    if (!bridgeApp.launch()) return state.SkipWithError("orvik did not open its bridge socket");
    const std::string& folder = bridgeApp.folder();
    const std::string& socket = bridgeApp.socket();
    constexpr int warmUp = 100;
    constexpr int requests = 1000;
    // Start-up work (the media tool probes) is let finish, and the first calls are not counted.
    HelperPipe toApp(socket);
    std::string answer;
    for (int i = 0; i < warmUp; ++i) roundTrip(toApp, &answer);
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
    for (int i = 0; i < warmUp; ++i) roundTrip(toStandIn);
    RelayPipe relayToApp(socket);
    for (int i = 0; i < warmUp; ++i) relayToApp.roundTrip();
    // Both sides must carry the same answer, or the ratio compares two kinds of work: the helper
    // adds nothing to this tool's result, so the two lines differ in their id alone.
    std::string fromHelper;
    roundTrip(toApp, &fromHelper);
    relayToApp.roundTrip();
    const auto resultOf = [](const std::string& line) {
        const JSONValue decoded = JSONValue::decode(line);
        const JSONValue* result = decoded["result"];
        return result ? result->encodedData() : std::string();
    };
    if (resultOf(fromHelper).empty() || resultOf(fromHelper) != resultOf(relayToApp.lastAnswer))
        return state.SkipWithError("the helper and the bare relay were given different answers");
    for (auto _ : state) {
        const auto start = Clock::now();
        // Alternating calls share whatever else the machine does at the time.
        std::vector<double> app;
        std::vector<double> reference;
        std::vector<double> relayed;
        for (int i = 0; i < requests; ++i) {
            app.push_back(roundTrip(toApp));
            relayed.push_back(relayToApp.roundTrip());
            reference.push_back(roundTrip(toStandIn));
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        const Spread real = spread(std::move(app));
        const Spread relay = spread(std::move(relayed));
        const Spread stand = spread(std::move(reference));
        state.counters["relay_median_us"] = relay.median;
        state.counters["relay_p99_us"] = relay.p99;
        state.counters["relay_median_ratio"] = real.median / relay.median;
        state.counters["relay_p99_ratio"] = real.p99 / relay.p99;
        state.counters["app_median_us"] = real.median;
        state.counters["app_p99_us"] = real.p99;
        state.counters["stand_in_median_us"] = stand.median;
        state.counters["stand_in_p99_us"] = stand.p99;
        state.counters["median_ratio"] = real.median / stand.median;
        state.counters["p99_ratio"] = real.p99 / stand.p99;
        state.counters["answer_bytes"] = static_cast<double>(answer.size());
        state.counters["relay_answer_bytes"] = static_cast<double>(relayToApp.lastAnswer.size());
    }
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
