#pragma once
// A cloud for the upscale tool's tests: an account that answers later on the main thread with
// what the test set, a budget in memory, tiers and rows the test sets, and the real upscale job
// list whose runs the test ends by hand.
#include "Tavlen/ai/upscale/AIUpscaleTool.h"
#include "Tavlen/cloud/api/PellamAPI.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/upscale/UpscaleJob.h"
#include "Tavlen/cloud/upscale/UpscaleJobList.h"
#include "Tavlen/cloud/upscale/UpscaleJobRequest.h"
#include "Tavlen/editor/workspace/UpscaleActivity.h"
#include "Tavlen/media/read/MainThread.h"
#include "core/media/FileURL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <stop_token>
#include <utility>

namespace tavlen::testing {

class FakePellamAccount : public PellamAccount {
public:
    bool hasKey() const override { return keyStored; }
    std::optional<std::string> accountID() const override { return account; }
    void readKey(bool, Answer<std::string> done) override {
        ++keyReads;
        later([this, done] {
            if (keyProblem) done(Failure{*keyProblem});
            else done(std::string("key-1"));
        });
    }
    void quote(const PellamJobRequest& request, const std::string&, Answer<PellamQuote> done) override {
        quoted.push_back(request);
        const std::string model = request.model;
        later([this, done, model] {
            if (quoteFailure) return done(Failure{*quoteFailure});
            if (failingQuotes.contains(model)) return done(Failure{"Could not reach Pellam: the price of " + model + "."});
            const auto priced = modelPrices.find(model);
            done(priced != modelPrices.end() ? priced->second : price);
        });
    }

    void models(const std::string&, Answer<PellamCatalog> done) override {
        ++catalogs;
        later([this, done] {
            if (modelsFailure) done(Failure{*modelsFailure});
            else done(catalogue);
        });
    }
    std::optional<std::string> rechargeURL() const override { return std::nullopt; }

    bool keyStored = true;
    std::optional<std::string> account = std::string("acct-7");
    std::optional<std::string> keyProblem;
    std::optional<std::string> quoteFailure;
    PellamQuote price{4.26, 150.0, {}, std::nullopt};
    // What models() answers (an empty catalogue unless a test fills it), or its failure.
    PellamCatalog catalogue;
    std::optional<std::string> modelsFailure;
    // Prices of single models (else `price`), and models whose price request fails.
    std::map<std::string, PellamQuote> modelPrices;
    std::set<std::string> failingQuotes;
    int keyReads = 0, catalogs = 0;
    std::vector<PellamJobRequest> quoted;
    // Runs once, just before the quote answers (a project changed meanwhile, say).
    std::function<void()> duringQuote;

private:
    template <typename F>
    void later(F f) {
        MainThread::post([this, f] {
            if (duringQuote && !quoted.empty()) std::exchange(duringQuote, nullptr)();
            f();
        });
    }
};

class FakePellamBudget : public PellamBudget {
public:
    double dailyLimit() const override { return limit; }
    double spent(Clock::time_point) const override { return spentToday; }
    std::optional<Overrun> overrun(double credits, Clock::time_point) const override {
        if (spentToday + credits <= limit + 0.0005) return std::nullopt;
        return Overrun{spentToday, credits, limit};
    }
    void record(double credits, Clock::time_point) override { spentToday += credits; }
    AIToolResult budgetExceededJSON(double needed) const override {
        return AIToolResult::ok(mcpkit::JSONValue::object({{"status", "blocked"},
                                                           {"code", "daily_budget_exceeded"},
                                                           {"credits_needed", needed},
                                                           {"spent_today_credits", spentToday},
                                                           {"daily_limit_credits", limit}}));
    }

    double limit = 100;
    double spentToday = 0;
};

// Tiers and rows as the test sets them; ranges by the upscale range rule.
class FakeUpscalePipeline : public UpscalePipeline {
public:
    std::vector<UpscaleTier> offeredTiers(const PellamCatalog&) const override { return tiers; }
    UpscaleTierRow row(const UpscalePanelInput& input, const UpscaleTier& tier, UpscaleRangeChoice choice,
                       UpscaleTarget target) const override {
        UpscaleTierRow result{tier, refusal, {}, {}};
        const UpscaleRange r = range(input, choice, tier);
        const MediaSize shown = input.originalInfo.displaySize;
        result.jobRequest = upscaleJobRequest(
            tier.id, target, upscaleSourceFacts(shown.width, shown.height, r.end - r.start, input.originalInfo.frameRate));
        const double scale = rawValue(target) / std::min(input.originalInfo.displaySize.width, input.originalInfo.displaySize.height);
        result.estimatedSize = {input.originalInfo.displaySize.width * scale, input.originalInfo.displaySize.height * scale};
        return result;
    }
    UpscaleRange range(const UpscalePanelInput& input, UpscaleRangeChoice choice, const UpscaleTier& tier) const override {
        return UpscaleRange::make(choice, input.clipID, input.uses, input.originalInfo.duration,
                                  input.originalInfo.frameRate, tier.maxSourceSeconds);
    }

    std::vector<UpscaleTier> tiers{
        {"topaz-starlight", "Topaz Starlight", {UpscaleTarget::p1080, UpscaleTarget::p2160}, 30.0, 30.0, 500000000,
         {{UpscaleTarget::p1080, 1}, {UpscaleTarget::p2160, 1}}},
        {"bytedance-upscaler-pro", "ByteDance Upscaler Pro",
         {UpscaleTarget::p1080, UpscaleTarget::p1440, UpscaleTarget::p2160}, 60.0, 60.0, 500000000,
         {{UpscaleTarget::p1080, 0.5}, {UpscaleTarget::p1440, 0.5}, {UpscaleTarget::p2160, 0.5}}}};
    std::optional<UpscaleRefusal> refusal;
};

// The real job list and jobs on services of the test's: the key read answers at once, the
// pipeline waits on the job's worker until the test ends its run (or the job is cancelled), and
// what the workers hand to the main thread waits in a queue that the test runs, so every end is
// handled exactly where the test says.
class FakeUpscaleRuns {
public:
    using Outcome = std::variant<UpscaleOutcome, std::exception_ptr>;
    struct Run {
        std::mutex lock;
        std::condition_variable_any wake;
        std::optional<Outcome> end;
    };

    FakeUpscaleRuns() {
        services.post = [this](std::function<void()> work) {
            {
                std::lock_guard guard(lock_);
                posted_.push_back(std::move(work));
            }
            changed_.notify_all();
        };
        services.readKey = [](bool, const std::function<void()>&) { return PellamKeyRead(std::string("key-1")); };
        services.api = [] { return PellamAPI{}; };
        services.ffmpeg = [] { return std::optional<std::filesystem::path>(); };
        services.workFolder = std::filesystem::temp_directory_path() / "TavlenUpscaleTest";
        services.pipeline = [this](const UpscaleRequest&, const PellamAPI&, const std::string&,
                                   const std::optional<std::filesystem::path>&, const std::filesystem::path&,
                                   UpscaleJobServices::OnSubmitted onSubmitted, UpscaleJobServices::OnPhase,
                                   UpscaleJobServices::BeforePost,
                                   std::stop_token stop, std::stop_token) {
            auto run = std::make_shared<Run>();
            std::optional<std::string> id;
            {
                std::lock_guard guard(lock_);
                runs_.push_back(run);
                if (submits) id = "pj-" + std::to_string(runs_.size());
            }
            if (id) onSubmitted(*id);
            {
                std::lock_guard guard(lock_);
                ++entered_;
            }
            changed_.notify_all();
            std::unique_lock wait(run->lock);
            run->wake.wait(wait, stop, [&] { return run->end.has_value(); });
            if (!run->end) throw PellamCancelled();
            if (const auto* error = std::get_if<std::exception_ptr>(&*run->end)) std::rethrow_exception(*error);
            return std::get<UpscaleOutcome>(*run->end);
        };
    }

    // Runs what the workers posted until `done` holds; false when nothing came for a long while.
    bool runPostedUntil(const std::function<bool()>& done) {
        while (!done()) {
            std::function<void()> work;
            {
                std::unique_lock guard(lock_);
                if (!changed_.wait_for(guard, std::chrono::seconds(30), [&] { return !posted_.empty(); })) return false;
                work = std::move(posted_.front());
                posted_.pop_front();
            }
            work();
        }
        return true;
    }
    // Waits until `count` runs have reached the pipeline (and were submitted when `submits`).
    bool waitEntered(int count) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(30), [&] { return entered_ >= count; });
    }
    int starts() {
        std::lock_guard guard(lock_);
        return static_cast<int>(runs_.size());
    }

    // Ends run `index` (in the order the jobs started) and handles the job's end.
    void end(std::size_t index, Outcome outcome, const std::shared_ptr<UpscaleJob>& job) {
        std::shared_ptr<Run> run;
        {
            std::lock_guard guard(lock_);
            run = runs_.at(index);
        }
        {
            std::lock_guard guard(run->lock);
            run->end = std::move(outcome);
        }
        run->wake.notify_all();
        EXPECT_TRUE(runPostedUntil([&] { return !job->isRunning(); })) << "the job never ended";
    }
    // Drops every listed job (a running one is cancelled) and handles the ends that follow.
    void dismissAll() {
        const std::vector<std::shared_ptr<UpscaleJob>> listed = list.jobs();
        for (const auto& job : listed) list.remove(*job);
        EXPECT_TRUE(runPostedUntil([&] {
            return std::none_of(listed.begin(), listed.end(), [](const auto& job) { return job->isRunning(); });
        }));
    }

    std::atomic<bool> submits = true;  // whether a started run reaches the cloud (gets a job id)

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> posted_;
    std::vector<std::shared_ptr<Run>> runs_;
    int entered_ = 0;

public:
    // After the queue (the list's workers post into it until they are joined).
    UpscaleJobServices services;
    UpscaleActivity activity;
    UpscaleJobList list{activity, services};
};

}  // namespace tavlen::testing
