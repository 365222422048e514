// links: TavlenCloud PlatformNet PlatformSystem
// A 500 MB result download and a 500 MB upload through the cloud client (PellamAPI::download and
// PellamAPI::upload) beside the curl command line moving the same bytes against the same local
// server, the service's stand-in (Python's http.server in TLS on 127.0.0.1), in turn within each
// iteration. The download lands in a file of the same folder on both sides; ours also syncs it
// before the rename, as every file that moves into place is. The upload's curl PUTs the file to
// a storage address registered for it beforehand (not timed); ours registers its own, which is
// part of what it does. The counters give the times and their ratio; for the download also
// "curl_synced_s", curl's time plus that of syncing its file afterwards, and
// "ours_over_curl_synced": the same durability on both sides.
#include "Tavlen/cloud/api/PellamAPI.h"
#include "Tavlen/tests/cloud/PellamStandIn.h"
#include "Tavlen/tests/cloud/transfer/PatternFile.h"
#include "bench/SideBySide.h"
#include "platform/net/tests/HttpsTestServer.h"
#include "platform/system/ChildProcess.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using mcpkit::JSONValue;
constexpr std::int64_t kBytes = 500ll << 20;
constexpr const char* kKey = "pk_bench_transfer";

struct Rig {
    fs::path folder;
    std::unique_ptr<cloudtest::PellamStandIn> standIn;
    std::string error;
    fs::path payload;
};

Rig& rig() {
    static Rig r = [] {
        Rig made;
        char pattern[] = "/tmp/orvik-cloud-bench-XXXXXX";
        if (::mkdtemp(pattern)) made.folder = pattern;
        made.standIn = cloudtest::PellamStandIn::start(made.folder / "standin", kKey, &made.error);
        made.payload = made.folder / "payload.bin";
        transfertest::writePatternFile(made.payload, kBytes);
        return made;
    }();
    return r;
}

fs::path curlPath() {
    for (const char* candidate : {"/usr/bin/curl", "/usr/local/bin/curl"})
        if (::access(candidate, X_OK) == 0) return candidate;
    return {};
}

// The uploads the stand-in stored go after each round, so the disk holds one at a time.
void clearStorage(const Rig& r) {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(r.folder / "standin" / "root" / "storage", ec))
        fs::remove(entry.path(), ec);
}

tavlen::PellamAPI clientFor(const Rig& r) {
    auto session = std::make_shared<platform::net::HttpsClient>(
        platform::net::HttpsClient::Options{.caFile = r.standIn->caFile(), .poster = {}, .userAgent = "Orvik"});
    return tavlen::PellamAPI{session, r.standIn->baseURL(), "1.0.0", std::nullopt};
}

std::vector<std::pair<std::string, std::string>> auth() {
    return {{"Authorization", std::string("Bearer ") + kKey}, {"Content-Type", "application/json"}};
}

void BM_DownloadBesideCurl(benchmark::State& state) {
    Rig& r = rig();
    const fs::path curl = curlPath();
    if (!r.standIn || curl.empty()) {
        state.SkipWithError(r.standIn ? "curl is not installed" : r.error.c_str());
        return;
    }
    r.standIn->reset();
    r.standIn->control(JSONValue::object({{"result", JSONValue::object({{"file", r.payload.string()}})}}));
    const std::string job = JSONValue::object({{"kind", "text_to_video"}, {"model", "veo-fast"},
                                               {"idempotency_key", "bench"}})
                                .encodedData();
    const JSONValue status = JSONValue::decode(r.standIn->call("POST", r.standIn->baseURL() + "/jobs", &job, auth()).body);
    const std::string* id = status.stringMember("job_id");
    if (!id) {
        state.SkipWithError("the stand-in took no job");
        return;
    }
    const std::string link = r.standIn->url("/results/" + *id);
    const tavlen::PellamAPI api = clientFor(r);
    bench::SideBySide sides("curl");
    double syncing = 0;
    for (auto _ : state) {
        bool ok = true;
        sides.round(
            [&] {
                try {
                    api.download(link, r.folder / "ours.bin", [](double) {});
                    ok = fs::file_size(r.folder / "ours.bin") == static_cast<std::uintmax_t>(kBytes);
                } catch (const std::exception&) {
                    ok = false;
                }
            },
            [&] {
                ok = nettest::runQuietly(curl, {"-s", "-f", "-o", (r.folder / "curl.bin").string(), "--cacert",
                                r.standIn->caFile().string(), link}) &&
                     ok;
            });
        const auto start = std::chrono::steady_clock::now();
        const int fd = ::open((r.folder / "curl.bin").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::fdatasync(fd);
            ::close(fd);
        }
        syncing += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::error_code ec;
        fs::remove(r.folder / "ours.bin", ec);
        fs::remove(r.folder / "curl.bin", ec);
        if (!ok) {
            state.SkipWithError("a download failed");
            break;
        }
    }
    sides.report(state);
    if (state.iterations() > 0) {
        state.counters["curl_synced_s"] = state.counters["curl_s"] + syncing / static_cast<double>(state.iterations());
        state.counters["ours_over_curl_synced"] = state.counters["ours_s"] / state.counters["curl_synced_s"];
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_DownloadBesideCurl)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_UploadBesideCurl(benchmark::State& state) {
    Rig& r = rig();
    const fs::path curl = curlPath();
    if (!r.standIn || curl.empty()) {
        state.SkipWithError(r.standIn ? "curl is not installed" : r.error.c_str());
        return;
    }
    r.standIn->reset();
    const tavlen::PellamAPI api = clientFor(r);
    const std::string registration = JSONValue::object({{"bytes", kBytes}, {"content_type", "video/mp4"},
                                                        {"filename", "payload.bin"}, {"purpose", "video"}})
                                         .encodedData();
    bench::SideBySide sides("curl");
    for (auto _ : state) {
        state.PauseTiming();
        const JSONValue answer = JSONValue::decode(
            r.standIn->call("POST", r.standIn->baseURL() + "/uploads", &registration, auth()).body);
        const std::string* target = answer.stringMember("upload_url");
        state.ResumeTiming();
        bool ok = target != nullptr;
        sides.round(
            [&] {
                try {
                    ok = !api.upload(r.payload, "video/mp4", "video", kKey, [](double) {}).empty() && ok;
                } catch (const std::exception&) {
                    ok = false;
                }
            },
            [&] {
                ok = target && nettest::runQuietly(curl, {"-s", "-f", "-T", r.payload.string(), "-o", "/dev/null", "--cacert",
                                          r.standIn->caFile().string(), *target}) &&
                     ok;
            });
        clearStorage(r);
        r.standIn->clearReceived();
        if (!ok) {
            state.SkipWithError("an upload failed");
            break;
        }
    }
    sides.report(state);
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_UploadBesideCurl)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Rig& r = rig();
    r.standIn.reset();
    std::error_code ec;
    if (!r.folder.empty()) fs::remove_all(r.folder, ec);
    return 0;
}
