// links: TavlenCloud PlatformNet PlatformSystem
// 200 cycles of a cloud job through the job runner (PellamAPI::quote, then PellamJobRun::submit
// and PellamJobRun::wait with a zero-length pause) beside the same 600 requests (POST quote, POST
// jobs, GET jobs/ID, with the same headers and bodies) sent by one bare libcurl easy handle, in
// turn within each iteration, against the same local server: the service's stand-in (Python's
// http.server in TLS on 127.0.0.1), whose jobs are done at their first poll. The counters give
// the seconds of one cycle on each side and their ratio "ours_over_curl".
//
// A second benchmark sends the same three requests through the platform's HTTPS client alone
// (PellamAPI::request and HttpsClient::perform, no records read, no runner) beside the same bare
// handle: the floor that the client's worker thread sets, against which the runner's own share
// shows.
#include "Tavlen/cloud/api/PellamAPI.h"
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "Tavlen/cloud/jobs/PellamJobRun.h"
#include "Tavlen/cloud/jobs/PellamQuote.h"
#include "Tavlen/tests/cloud/PellamStandIn.h"
#include "bench/SideBySide.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using mcpkit::JSONValue;
constexpr const char* kKey = "pk_bench_jobs";
constexpr const char* kVersion = "1.0.0";
constexpr int kCycles = 200;

struct Rig {
    fs::path folder;
    std::unique_ptr<cloudtest::PellamStandIn> standIn;
    std::string error;
};

Rig& rig() {
    static Rig r = [] {
        Rig made;
        char pattern[] = "/tmp/orvik-jobs-bench-XXXXXX";
        if (::mkdtemp(pattern)) made.folder = pattern;
        made.standIn = cloudtest::PellamStandIn::start(made.folder / "standin", kKey, &made.error);
        return made;
    }();
    return r;
}

tavlen::PellamJobRequest jobRequest(std::string idempotencyKey) {
    tavlen::PellamJobRequest r;
    r.kind = "text_to_video";
    r.model = "veo-fast";
    r.prompt = "Rain on a tin roof at dusk";
    r.params = *JSONValue::decode(R"({"duration":6,"resolution":"720p"})").objectValue();
    r.maxCredits = 50;
    r.idempotencyKey = std::move(idempotencyKey);
    return r;
}

// The reference: one easy handle, reused for every request (so its connection stays open), with
// the client's headers.
class BareCurl {
public:
    BareCurl(const fs::path& caFile, std::string base) : base_(std::move(base)) {
        handle_ = curl_easy_init();
        const std::string auth = std::string("Authorization: Bearer ") + kKey;
        const std::string version = std::string("X-Orvik-Version: ") + kVersion;
        for (curl_slist** list : {&getHeaders_, &postHeaders_}) {
            *list = curl_slist_append(*list, auth.c_str());
            *list = curl_slist_append(*list, version.c_str());
            *list = curl_slist_append(*list, "Accept: application/json");
        }
        postHeaders_ = curl_slist_append(postHeaders_, "Content-Type: application/json");
        curl_easy_setopt(handle_, CURLOPT_CAINFO, caFile.c_str());
        curl_easy_setopt(handle_, CURLOPT_USERAGENT, "Orvik");
        curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &BareCurl::take);
        curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &body_);
    }
    ~BareCurl() {
        curl_slist_free_all(getHeaders_);
        curl_slist_free_all(postHeaders_);
        curl_easy_cleanup(handle_);
    }
    BareCurl(const BareCurl&) = delete;
    BareCurl& operator=(const BareCurl&) = delete;

    // The answer's body when it is a 2xx, else nothing.
    bool post(const std::string& path, const std::string& body) {
        curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, postHeaders_);
        curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        return perform(path);
    }
    bool get(const std::string& path) {
        curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, getHeaders_);
        curl_easy_setopt(handle_, CURLOPT_HTTPGET, 1L);
        return perform(path);
    }
    const std::string& body() const { return body_; }

private:
    static std::size_t take(char* data, std::size_t size, std::size_t count, void* sink) {
        static_cast<std::string*>(sink)->append(data, size * count);
        return size * count;
    }
    bool perform(const std::string& path) {
        body_.clear();
        const std::string url = base_ + "/" + path;
        curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
        long status = 0;
        if (curl_easy_perform(handle_) != CURLE_OK) return false;
        curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
        return status >= 200 && status <= 299;
    }

    std::string base_;
    CURL* handle_ = nullptr;
    curl_slist* getHeaders_ = nullptr;
    curl_slist* postHeaders_ = nullptr;
    std::string body_;
};

// The job id of a status answer, found as plainly as a bare client would.
std::string jobID(const std::string& answer) {
    const std::string marker = "\"job_id\": \"";
    const std::size_t at = answer.find(marker);
    if (at == std::string::npos) return {};
    const std::size_t start = at + marker.size();
    return answer.substr(start, answer.find('"', start) - start);
}

// The stand-in set for the cycles: the POST's answer says queued, the first poll finds the job
// done. False (with the benchmark skipped) when there is no stand-in.
bool prepare(benchmark::State& state, Rig& r) {
    if (!r.standIn) {
        state.SkipWithError(r.error.c_str());
        return false;
    }
    r.standIn->reset();
    r.standIn->control(JSONValue::object({{"job_script", JSONValue::array({JSONValue::object({{"status", "done"}})})},
                                          {"accepted", JSONValue::object({{"status", "queued"}})},
                                          {"balance", 1e9}}));
    return true;
}

std::shared_ptr<platform::net::HttpsClient> sessionFor(const Rig& r) {
    return std::make_shared<platform::net::HttpsClient>(
        platform::net::HttpsClient::Options{.caFile = r.standIn->caFile(), .poster = {}, .userAgent = "Orvik"});
}

// The reference's cycle: quote, submit, poll.
bool bareCycle(BareCurl& curl, const std::string& idempotencyKey) {
    const tavlen::PellamJobRequest request = jobRequest(idempotencyKey);
    if (!curl.post("quote", request.jsonValue().encodedData()) ||
        !curl.post("jobs", request.submissionValue().encodedData()))
        return false;
    const std::string id = jobID(curl.body());
    return !id.empty() && curl.get("jobs/" + id) && curl.body().find("\"status\": \"done\"") != std::string::npos;
}

void BM_JobCyclesBesideBareCurl(benchmark::State& state) {
    Rig& r = rig();
    if (!prepare(state, r)) return;
    auto session = sessionFor(r);
    tavlen::PellamJobRun run;
    run.api = tavlen::PellamAPI{session, r.standIn->baseURL(), kVersion, std::nullopt};
    run.key = kKey;
    run.sleep = [](double, std::stop_token) {};
    BareCurl curl(r.standIn->caFile(), r.standIn->baseURL());

    bench::SideBySide sides("curl");
    int cycle = 0;
    bool ok = true;
    for (auto _ : state) {
        ++cycle;
        sides.round(
            [&] {
                try {
                    const tavlen::PellamJobRequest request = jobRequest("ours-" + std::to_string(cycle));
                    const auto deadline = std::chrono::system_clock::now() + std::chrono::hours(5);
                    const tavlen::PellamQuote quote = run.api.quote(request, kKey);
                    const tavlen::PellamJobStatus accepted = run.submit(request, deadline, {}, {});
                    const tavlen::PellamJobStatus done = run.wait(accepted, deadline, {}, {});
                    ok = ok && quote.credits > 0 && done.result.has_value();
                } catch (const std::exception&) {
                    ok = false;
                }
            },
            [&] { ok = bareCycle(curl, "curl-" + std::to_string(cycle)) && ok; });
        if (!ok) {
            state.SkipWithError("a cycle failed");
            break;
        }
    }
    sides.report(state);
    state.counters["requests_per_side"] = 3.0 * static_cast<double>(state.iterations());
    if (r.standIn->received().size() != 6u * static_cast<std::size_t>(state.iterations()))
        state.SkipWithError("the two sides did not send three requests a cycle each");
}
BENCHMARK(BM_JobCyclesBesideBareCurl)->Unit(benchmark::kMillisecond)->Iterations(kCycles);

void BM_ClientRequestsBesideBareCurl(benchmark::State& state) {
    Rig& r = rig();
    if (!prepare(state, r)) return;
    auto session = sessionFor(r);
    const tavlen::PellamAPI api{session, r.standIn->baseURL(), kVersion, std::nullopt};
    BareCurl curl(r.standIn->caFile(), r.standIn->baseURL());
    const auto send = [&](platform::net::HttpsRequest request) {
        const platform::net::HttpsResult result = session->perform(std::move(request));
        return result.succeeded() ? result.body : std::string();
    };
    bench::SideBySide sides("curl");
    int cycle = 0;
    bool ok = true;
    for (auto _ : state) {
        ++cycle;
        sides.round(
            [&] {
                const tavlen::PellamJobRequest request = jobRequest("client-" + std::to_string(cycle));
                auto quote = api.request("quote", "POST", kKey);
                tavlen::PellamAPI::setJSONBody(quote, request.jsonValue().encodedData());
                auto submit = api.request("jobs", "POST", kKey);
                tavlen::PellamAPI::setJSONBody(submit, request.submissionValue().encodedData());
                ok = !send(std::move(quote)).empty() && ok;
                const std::string id = jobID(send(std::move(submit)));
                ok = !id.empty() && !send(api.request("jobs/" + id, "GET", kKey)).empty() && ok;
            },
            [&] { ok = bareCycle(curl, "curl-" + std::to_string(cycle)) && ok; });
        if (!ok) {
            state.SkipWithError("a cycle failed");
            break;
        }
    }
    sides.report(state);
}
BENCHMARK(BM_ClientRequestsBesideBareCurl)->Unit(benchmark::kMillisecond)->Iterations(kCycles);

}  // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Rig& r = rig();
    r.standIn.reset();
    std::error_code ec;
    if (!r.folder.empty()) fs::remove_all(r.folder, ec);
    curl_global_cleanup();
    return 0;
}
