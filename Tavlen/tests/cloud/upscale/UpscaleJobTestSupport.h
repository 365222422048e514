#pragma once
// What the upscale job and job list tests share: a pipeline and a key read that the test
// drives step by step from the main thread, a real spend store on an in-memory settings store,
// and the main loop turned while a test waits for what the jobs post to it.
#include "Tavlen/cloud/api/PellamAPI.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/budget/PellamSpendStore.h"
#include "Tavlen/cloud/progress/CloudJobPhase.h"
#include "Tavlen/cloud/upscale/UpscaleJob.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/tests/media/MediaTestApp.h"
#include "core/media/FileURL.h"
#include "model/timeline/SettingsStore.h"

#include "Tavlen/tests/cloud/upscale/WithoutWriteOverride.h"


#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace upscaletest {

using namespace tavlen;
namespace fs = std::filesystem;

// Turns the main loop until `done`, for at most `seconds` (a bound on waiting, not a measure).
inline bool pumpUntil(const std::function<bool()>& done, double seconds = 30) {
    mediatest::app();
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (done()) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Everything posted to the main thread before this call has run when it returns.
inline void drainMain() {
    bool reached = false;
    MainThread::post([&reached] { reached = true; });
    pumpUntil([&reached] { return reached; });
}

// The pipeline as a job calls it, held at its start until the test says how it ends; the test
// reports phases and the service's job id through the job's own hooks meanwhile. A cancelled
// task that has not been told how to end throws the standard cancellation, as the real run does.
class ScriptedPipeline {
public:
    using OnSubmitted = UpscaleJobServices::OnSubmitted;
    using OnPhase = UpscaleJobServices::OnPhase;
    using BeforePost = UpscaleJobServices::BeforePost;

    UpscaleJobServices::Pipeline function() {
        return [this](const UpscaleRequest& request, const PellamAPI&, const std::string& key,
                      const std::optional<fs::path>&, const fs::path&, OnSubmitted onSubmitted, OnPhase onPhase,
                      BeforePost,
                      std::stop_token stop, std::stop_token) -> UpscaleOutcome {
            std::function<UpscaleOutcome()> finish;
            {
                std::unique_lock lock(lock_);
                ++runs_;
                keys_.push_back(key);
                originals_.push_back(request.originalURL);
                onSubmitted_ = std::move(onSubmitted);
                onPhase_ = std::move(onPhase);
                inside_ = true;
                if (!wake_.wait(lock, stop, [this] { return bool(finish_); })) {
                    inside_ = false;
                    throw PellamCancelled();
                }
                finish = std::move(finish_);
                finish_ = nullptr;
                inside_ = false;
            }
            return finish();
        };
    }

    // Turns the main loop until a run waits here.
    bool waitInside() {
        return pumpUntil([this] {
            std::lock_guard guard(lock_);
            return inside_;
        });
    }
    bool inside() const {
        std::lock_guard guard(lock_);
        return inside_;
    }
    int runs() const {
        std::lock_guard guard(lock_);
        return runs_;
    }
    std::vector<std::string> keys() const {
        std::lock_guard guard(lock_);
        return keys_;
    }

    // The job's submission hook, as the run calls it once the service named the job.
    void submit(const std::string& jobID) {
        OnSubmitted hook;
        {
            std::lock_guard guard(lock_);
            hook = onSubmitted_;
        }
        if (hook) hook(jobID);
    }
    void phase(const CloudJobPhase& phase) {
        OnPhase hook;
        {
            std::lock_guard guard(lock_);
            hook = onPhase_;
        }
        if (hook) hook(phase);
    }

    // Lets the waiting run end: it returns what `how` returns, or throws what `how` throws.
    void finish(std::function<UpscaleOutcome()> how) {
        {
            std::lock_guard guard(lock_);
            finish_ = std::move(how);
        }
        wake_.notify_all();
    }
    void succeed(UpscaleOutcome outcome) {
        finish([outcome] { return outcome; });
    }
    void fail(std::exception_ptr error) {
        finish([error]() -> UpscaleOutcome { std::rethrow_exception(error); });
    }

private:
    mutable std::mutex lock_;
    std::condition_variable_any wake_;
    std::function<UpscaleOutcome()> finish_;
    OnSubmitted onSubmitted_;
    OnPhase onPhase_;
    bool inside_ = false;
    int runs_ = 0;
    std::vector<std::string> keys_;
    std::vector<std::string> originals_;
};

// The key read as a job calls it: the answer the test sets, optionally after announcing a
// prompt and waiting until the test lets the read return.
class ScriptedKey {
public:
    std::function<PellamKeyRead(bool, const std::function<void()>&)> function() {
        return [this](bool silent, const std::function<void()>& beforePrompt) -> PellamKeyRead {
            std::unique_lock lock(lock_);
            silentReads_.push_back(silent);
            if (prompts_) {
                lock.unlock();
                if (beforePrompt) beforePrompt();
                lock.lock();
                wake_.wait(lock, [this] { return released_; });
            }
            return answer_;
        };
    }

    void setAnswer(PellamKeyRead answer) {
        std::lock_guard guard(lock_);
        answer_ = std::move(answer);
    }
    // Reads announce a prompt and wait for release().
    void setPrompts(bool prompts) {
        std::lock_guard guard(lock_);
        prompts_ = prompts;
        released_ = !prompts;
    }
    void release() {
        {
            std::lock_guard guard(lock_);
            released_ = true;
        }
        wake_.notify_all();
    }
    std::vector<bool> silentReads() const {
        std::lock_guard guard(lock_);
        return silentReads_;
    }

private:
    mutable std::mutex lock_;
    std::condition_variable wake_;
    PellamKeyRead answer_ = std::string("pk_test_scripted_key");
    bool prompts_ = false;
    bool released_ = true;
    std::vector<bool> silentReads_;
};

// The world a job lives in: a spend store (limit 1000) on in-memory settings, the scripted
// pipeline and key read, the main loop as the poster, and a clock the test moves.
struct JobWorld {
    InMemorySettingsStore settings;
    PellamSpendStore spend{settings};
    ScriptedPipeline pipeline;
    ScriptedKey key;
    std::chrono::system_clock::time_point clock = std::chrono::system_clock::now();
    UpscaleJobServices services;

    JobWorld() {
        mediatest::app();
        services.spend = &spend;
        services.post = [](std::function<void()> fn) { MainThread::post(std::move(fn)); };
        services.readKey = key.function();
        services.api = [] {
            PellamAPI api;
            api.base = "https://127.0.0.1:9/api/orvik/v1";
            return api;
        };
        services.ffmpeg = [] { return std::optional<fs::path>(); };
        services.workFolder = fs::temp_directory_path() / "TavlenUpscale";
        services.pipeline = pipeline.function();
        services.now = [this] { return clock; };
    }

    double spent() const { return spend.spent(clock); }
};

inline UpscaleTier starlight() {
    UpscaleTier tier;
    tier.id = "topaz-starlight";
    tier.title = "Topaz Starlight";
    tier.targets = {UpscaleTarget::p1080, UpscaleTarget::p1440, UpscaleTarget::p2160};
    return tier;
}

inline UpscaleRequest requestFor(const std::string& original = "/media/Holiday.mov", double credits = 5) {
    UpscaleRequest request;
    request.originalURL = FileURL::fromPath(original);
    request.originalInfo.duration = 10;
    request.originalInfo.displaySize = {1920, 1080};
    request.originalInfo.frameRate = 24;
    request.originalInfo.fileBytes = 1000;
    request.range.start = 2;
    request.range.end = 6;
    request.tier = starlight();
    request.target = UpscaleTarget::p2160;
    request.credits = credits;
    request.typicalSeconds = 90;
    return request;
}

inline CloudTaskOwner ownerOf(std::uint64_t generation) {
    return CloudTaskOwner{generation, "token-" + std::to_string(generation), "p" + std::to_string(generation),
                          "Project " + std::to_string(generation)};
}

inline UpscaleOutcome outcomeCharging(double credits, const std::string& jobID = "job-1") {
    UpscaleOutcome outcome;
    outcome.file = "/media/Holiday_3840x2160_topaz-starlight.mp4";
    outcome.info.displaySize = {3840, 2160};
    outcome.record = ClipUpscaleRecord(FileURL::fromPath("/media/Holiday.mov"));
    outcome.record.credits = credits;
    outcome.jobID = jobID;
    outcome.creditsCharged = credits;
    return outcome;
}

inline bool ended(const UpscaleJob& job) { return !job.isRunning(); }


}  // namespace upscaletest
