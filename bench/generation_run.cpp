// links: TavlenAI PlatformNet PlatformSystem
// A generation run's delivery of a 30 s 1080p30 VP9/Opus WebM: the real PellamGenerationRun
// against the service's stand-in (Python's http.server in TLS on 127.0.0.1, serving the
// benchmark's file as every job's result), timed from the moment its worker has the finished
// job's status to the moment the main thread sees the AI job "done". That span holds the output
// names, the download through the platform's HTTPS client into a part file moved into place, the
// editing copy through PellamEditingCopy::normalizeVideo and the success answer. The reference
// is the same download by one bare libcurl easy handle into a plain file, then bare ffmpeg with
// the editing copy's very arguments, in the same process run, in rounds that take turns at going
// first; the ratio is ours over bare, the median over the rounds; the goal is at most 1.05.
//
// This build decodes VP9 and Opus itself, so a run would keep the WebM as it is and make no copy:
// the run's decoding test is forced to say "needs a copy" here (its real verdict on the file is
// printed beside the figures), so that the copy is measured as a run makes it for a video this
// build cannot play.
#include "Tavlen/ai/cloud/PellamGenerationRun.h"
#include "Tavlen/cloud/budget/PellamSpendStore.h"
#include "Tavlen/cloud/generation/PellamEditingCopy.h"
#include "Tavlen/cloud/generation/PellamGenerationActivity.h"
#include "Tavlen/cloud/generation/PellamMediaStatus.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/tests/ai/AIWorkspaceParts.h"
#include "Tavlen/tests/cloud/PellamStandIn.h"
#include "bench/ChildTimes.h"
#include "bench/InterleavedRounds.h"
#include "bench/MediaBenchFiles.h"

#include <QCoreApplication>
#include <QTimer>

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace tavlen;
using mcpkit::JSONValue;

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kKey = "pk_bench_generation_run";
const fs::path kFFmpeg = "/usr/bin/ffmpeg";
constexpr double kCredits = 100;  // above the stand-in's price of a default video job

fs::path source() {
    return bench::mediaFile("generation-copy-30s-1080p30.webm",
                            {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=30", "-f", "lavfi", "-i",
                             "sine=f=330:duration=30", "-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8",
                             "-row-mt", "1", "-b:v", "6M", "-c:a", "libopus", "-b:a", "128k", "-shortest"});
}

double seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// The processor seconds of this process and of the children it waited for (ffmpeg on both
// sides): on a shared machine the wall time swings with what else runs, this does not.
double processorSeconds() {
    struct rusage self{}, children{};
    ::getrusage(RUSAGE_SELF, &self);
    ::getrusage(RUSAGE_CHILDREN, &children);
    return bench::cpuSeconds(self) + bench::cpuSeconds(children);
}

void emptyFolder(const fs::path& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
}

// The reference's download: one easy handle, kept for every round, writing straight into a file.
class BareDownload {
public:
    explicit BareDownload(const fs::path& caFile) {
        handle_ = curl_easy_init();
        curl_easy_setopt(handle_, CURLOPT_CAINFO, caFile.c_str());
        curl_easy_setopt(handle_, CURLOPT_USERAGENT, "Orvik");
        curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &std::fwrite);
    }
    ~BareDownload() { curl_easy_cleanup(handle_); }
    BareDownload(const BareDownload&) = delete;
    BareDownload& operator=(const BareDownload&) = delete;

    bool fetch(const std::string& url, const fs::path& file) {
        std::FILE* out = std::fopen(file.c_str(), "wb");
        if (!out) return false;
        curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(handle_, CURLOPT_WRITEDATA, out);
        const CURLcode code = curl_easy_perform(handle_);
        long status = 0;
        curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
        return std::fclose(out) == 0 && code == CURLE_OK && status == 200;
    }

private:
    CURL* handle_ = nullptr;
};

// What the run stands on, as the application gives it, with a poster that notes when the worker
// handed over the finished job's status and when the main thread saw the AI job end.
struct GenerationRunRig {
    GenerationRunRig(const cloudtest::PellamStandIn& standIn, fs::path out) : folder(std::move(out)) {
        services.jobs = &jobs;
        services.workspace = &parts.workspace;
        services.grants = &parts.grants;
        services.projects = &registry;
        services.spend = &spend;
        services.activity = &activity;
        services.post = [this](std::function<void()> fn) {
            const Clock::time_point posted = Clock::now();
            MainThread::post([this, fn = std::move(fn), posted] {
                fn();
                observe(posted);
            });
        };
        services.readKey = [] { return PellamKeyRead(std::string(kKey)); };
        platform::net::HttpsClient::Options options;
        options.caFile = standIn.caFile();
        session = std::make_shared<platform::net::HttpsClient>(std::move(options));
        services.api = [this, base = standIn.baseURL()] { return PellamAPI{session, base, "1.0.0", std::nullopt}; };
        services.rechargeURL = [] { return std::optional<std::string>(); };
        services.needsNormalizing = [](const fs::path&) { return true; };  // see the top comment
        services.sleep = [](double, std::stop_token) {};
        services.clock = [] { return std::chrono::system_clock::now(); };
        projectID = registry.shortID(registry.primary());
    }

    PellamGenerationRun::Inputs inputs(int round) const {
        PellamGenerationRun::Inputs in;
        in.generation.kind = PellamGenerationKind::textToVideo;
        in.generation.prompt = "Rain on a tin roof at dusk";
        in.model = *PellamModel::decode(
            JSONValue::decode(R"({"id": "veo-fast", "kind": "text_to_video", "title": "Veo Fast", "limits": {}})"));
        in.quote.credits = kCredits;
        in.quote.typicalSeconds = 60;
        in.references.mode = "images";
        in.folder = folder;
        in.stem = "rain";
        in.projectID = projectID;
        in.idempotencyKey = "bench-generation-run-" + std::to_string(::getpid()) + "-" + std::to_string(round);
        in.ffmpeg = kFFmpeg;
        return in;
    }

    // One whole run: gives the seconds from the finished status to "done", nothing when the run
    // failed (its message printed); `downloadSeconds` is the share up to the saved original.
    std::optional<double> run(int round) {
        emptyFolder(folder);
        finishedAt.reset();
        downloadedAt.reset();
        doneAt.reset();
        const auto now = std::chrono::system_clock::now();
        spend.record(kCredits, now);
        current = PellamGenerationRun::make(services, inputs(round), registry.primary(), PellamReservation{kCredits, now});
        job = current->start(std::nullopt);
        QTimer wake;  // a safety net: the loop below sleeps until something is posted
        wake.start(1000);
        const Clock::time_point limit = Clock::now() + std::chrono::minutes(10);
        while (job->status == AIJobs::Status::running && Clock::now() < limit)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const bool done = job->status == AIJobs::Status::done && finishedAt && downloadedAt && doneAt;
        if (!done) std::fprintf(stderr, "the run did not end done: %s\n", job->message.value_or("(still running)").c_str());
        if (current->record().remoteResult) resultURL = current->record().remoteResult->url;
        current.reset();
        job.reset();
        if (!done) return std::nullopt;
        downloadSeconds = seconds(*finishedAt, *downloadedAt);
        return seconds(*finishedAt, *doneAt);
    }

    // After every posted change: the first change that says the server finished was posted at
    // the finished status, the one that names the saved original right after the download; the
    // AI job's end is seen right after the change that made it.
    void observe(Clock::time_point posted) {
        if (!current) return;
        if (!finishedAt && current->record().serverFinished) finishedAt = posted;
        if (!downloadedAt && current->record().savedOriginal) downloadedAt = posted;
        if (!doneAt && job && job->status != AIJobs::Status::running) doneAt = Clock::now();
    }

    fs::path folder;
    testing::AIWorkspaceParts parts;
    AIJobs jobs;
    OpenProjects registry;
    PellamSpendStore spend{parts.store};
    PellamGenerationActivity activity;
    PellamGenerationServices services;
    std::shared_ptr<platform::net::HttpsClient> session;
    std::string projectID;
    std::shared_ptr<PellamGenerationRun> current;
    std::shared_ptr<AIJobs::Job> job;
    std::optional<Clock::time_point> finishedAt, downloadedAt, doneAt;
    double downloadSeconds = 0;
    std::string resultURL;
};

double bare(BareDownload& curl, const std::string& url, const fs::path& folder, double& downloadSeconds) {
    emptyFolder(folder);
    const fs::path original = folder / "rain.webm";
    const fs::path copy = folder / "rain.mp4";
    std::vector<std::string> words{kFFmpeg.string()};
    for (std::string& word : PellamEditingCopy::arguments(original, copy)) words.push_back(std::move(word));
    const Clock::time_point t0 = Clock::now();
    const bool fetched = curl.fetch(url, original);
    downloadSeconds = seconds(t0, Clock::now());
    const int rc = fetched ? bench::runQuietly(words) : -1;
    const double took = seconds(t0, Clock::now());
    if (!fetched) std::fprintf(stderr, "the bare download failed\n");
    if (rc != 0) std::fprintf(stderr, "bare ffmpeg failed (%d)\n", rc);
    return took;
}

void BM_GenerationRunDeliveryAgainstCurlAndFFmpeg(benchmark::State& state) {
    char pattern[] = "/tmp/orvik-bench-generation-run-XXXXXX";
    if (!::mkdtemp(pattern)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path root = pattern;
    const fs::path input = source();
    std::string error;
    std::unique_ptr<cloudtest::PellamStandIn> standIn = cloudtest::PellamStandIn::start(root / "standin", kKey, &error);
    if (!standIn) {
        state.SkipWithError(error.c_str());
        return;
    }
    // Every job is done at its first poll and delivers the benchmark's file.
    standIn->control(JSONValue::object(
        {{"result", JSONValue::object({{"file", input.string()}, {"content_type", "video/webm"}})},
         {"job_script", JSONValue::array({JSONValue::object({{"status", "done"}})})},
         {"accepted", JSONValue::object({{"status", "queued"}})},
         {"balance", 1e9}}));
    const bool needs = PellamEditingCopy::needsNormalizing(input);
    GenerationRunRig rig(*standIn, root / "ours");
    BareDownload curl(standIn->caFile());
    // Untimed: one run of each side, which also gives the reference the result's link.
    if (!rig.run(0) || rig.resultURL.empty()) {
        state.SkipWithError("the first run failed");
        return;
    }
    double bareDownload = 0;
    bare(curl, rig.resultURL, root / "bare", bareDownload);
    int round = 0;
    bool failed = false;
    std::vector<double> ourDownloads, bareDownloads, ourProcessor, bareProcessor;
    const bench::Interleaved r = bench::interleavedRounds(
        state,
        [&] {
            const double before = processorSeconds();
            const std::optional<double> took = rig.run(++round);
            ourProcessor.push_back(processorSeconds() - before);
            failed = failed || !took;
            ourDownloads.push_back(rig.downloadSeconds);
            return took.value_or(0);
        },
        [&] {
            const double before = processorSeconds();
            const double took = bare(curl, rig.resultURL, root / "bare", bareDownload);
            bareProcessor.push_back(processorSeconds() - before);
            bareDownloads.push_back(bareDownload);
            return took;
        },
        [](double o, double b) { return o / b; },
        [&](std::size_t n, double o, double b, double ratio) {
            std::printf("  round %zu: the run %.3f s (download %.3f s, processor %.2f s), curl + bare ffmpeg %.3f s "
                        "(curl %.3f s, processor %.2f s), ratio %.4f\n",
                        n, o, ourDownloads.back(), ourProcessor.back(), b, bareDownloads.back(), bareProcessor.back(),
                        ratio);
        });
    if (failed) state.SkipWithError("a run failed");
    state.counters["run_s"] = r.oursMean;
    state.counters["curl_ffmpeg_s"] = r.referenceMean;
    state.counters["median_ratio"] = r.medianRatio;
    state.counters["run_download_s"] = bench::median(ourDownloads);
    state.counters["curl_download_s"] = bench::median(bareDownloads);
    // The whole run's processor time (its submission and polls too) over the reference's.
    std::vector<double> processorRatios;
    for (std::size_t i = 0; i < ourProcessor.size() && i < bareProcessor.size(); ++i)
        if (bareProcessor[i] > 0) processorRatios.push_back(ourProcessor[i] / bareProcessor[i]);
    state.counters["median_processor_ratio"] = bench::median(processorRatios);
    std::printf("delivery of a 30 s 1080p WebM (%.1f MB) with its editing copy: the run %.3f s, curl + bare ffmpeg "
                "%.3f s (means of %zu rounds), median ratio %.4f (goal <= 1.05), median processor-time ratio %.4f; "
                "this build's own decoding test says %s\n",
                static_cast<double>(fs::file_size(input)) / 1e6, r.oursMean, r.referenceMean, r.rounds, r.medianRatio,
                bench::median(processorRatios),
                needs ? "a copy is needed" : "it plays the file without a copy (the copy was forced)");
    standIn.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
}

}  // namespace

int main(int argc, char** argv) {
    // The children inherit this process's cores: run it as `taskset -c 12-14 bench_generation_run`,
    // off the cores other work loads.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const int rc = bench::runRoundsBenchmark(argc, argv, "BM_GenerationRunDeliveryAgainstCurlAndFFmpeg",
                                             BM_GenerationRunDeliveryAgainstCurlAndFFmpeg, bench::roundsAsked(5));
    curl_global_cleanup();
    return rc;
}
