// links: PlatformNet PlatformSystem
// A 50 MB answer from a local HTTPS server (Python's http.server in TLS on 127.0.0.1) fetched
// through HttpsClient, beside the curl command line fetching the same address to /dev/null, in
// turn within each iteration. Arg 0 keeps our body in memory, arg 1 writes it to a ".part" file
// (synced, as every file that moves into place is). /dev/null costs curl neither the pages of
// a body nor a write, so the file case also runs curl into a file of the same folder
// ("curl_file_s", "ours_over_curl_file"). The counters give the times and their ratios.
#include "bench/SideBySide.h"
#include "platform/net/HttpsClient.h"
#include "platform/net/tests/HttpsTestServer.h"
#include "platform/system/ChildProcess.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
constexpr std::int64_t kBytes = 50ll << 20;

struct Rig {
    fs::path folder;
    std::unique_ptr<nettest::HttpsTestServer> server;
    std::string error;
};

Rig& rig() {
    static Rig r = [] {
        Rig made;
        char pattern[] = "/tmp/orvik-net-bench-XXXXXX";
        if (::mkdtemp(pattern)) made.folder = pattern;
        made.server = nettest::HttpsTestServer::start(made.folder, &made.error);
        return made;
    }();
    return r;
}

fs::path curlPath() {
    for (const char* candidate : {"/usr/bin/curl", "/usr/local/bin/curl"})
        if (::access(candidate, X_OK) == 0) return candidate;
    return {};
}

bool curlTo(const fs::path& curl, const std::string& url, const fs::path& ca, const fs::path& out) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_t pid = -1;
    const int rc = platform::spawnChild(curl, {"-s", "-f", "-o", out.string(), "--cacert", ca.string(), url},
                                        std::nullopt, null, null, pid);
    ::close(null);
    if (rc != 0) return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_FiftyMegabytesBesideCurl(benchmark::State& state) {
    Rig& r = rig();
    const fs::path curl = curlPath();
    if (!r.server || curl.empty()) {
        state.SkipWithError(r.server ? "curl is not installed" : r.error.c_str());
        return;
    }
    platform::net::HttpsClient client({.caFile = r.server->caFile(), .poster = {}, .userAgent = "Orvik"});
    const std::string url = r.server->url("/big/" + std::to_string(kBytes));
    const bool toFile = state.range(0) == 1;
    bench::SideBySide sides("curl");
    double curlFile = 0;
    for (auto _ : state) {
        bool ok = true;
        sides.round(
            [&] {
                platform::net::HttpsRequest request;
                request.url = url;
                request.maxBytes = kBytes;
                if (toFile) request.toFile = r.folder / "big.bin";
                const platform::net::HttpsResult result = nettest::fetchAndWait(client, std::move(request));
                ok = result.succeeded() && result.bytes == kBytes;
                if (!result.file.empty()) fs::remove(result.file);
            },
            [&] { ok = curlTo(curl, url, r.server->caFile(), "/dev/null") && ok; });
        if (toFile) {
            const auto start = std::chrono::steady_clock::now();
            ok = curlTo(curl, url, r.server->caFile(), r.folder / "curl.bin") && ok;
            curlFile += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            fs::remove(r.folder / "curl.bin");
        }
        if (!ok) {
            state.SkipWithError("a transfer failed");
            break;
        }
    }
    sides.report(state);
    if (toFile && curlFile > 0) {
        state.counters["curl_file_s"] = curlFile / static_cast<double>(state.iterations());
        state.counters["ours_over_curl_file"] = state.counters["ours_s"] / state.counters["curl_file_s"];
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_FiftyMegabytesBesideCurl)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Rig& r = rig();
    r.server.reset();
    std::error_code ec;
    if (!r.folder.empty()) fs::remove_all(r.folder, ec);
    return 0;
}
