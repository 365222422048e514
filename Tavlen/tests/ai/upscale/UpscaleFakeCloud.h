#pragma once
// A cloud for the upscale tool's tests: an account that answers later on the main thread with
// what the test set, a budget in memory, and a pipeline whose jobs the test ends by hand.
#include "Tavlen/ai/upscale/AIUpscaleTool.h"
#include "Tavlen/cloud/upscale/UpscaleJobRequest.h"
#include "Tavlen/media/read/MainThread.h"
#include "core/media/FileURL.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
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
    void catalog(const std::string&, Answer<mcpkit::JSONValue> done) override {
        ++catalogs;
        later([done] { done(mcpkit::JSONValue::object({{"models", mcpkit::JSONValue::Array{}}})); });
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
    std::vector<UpscaleTier> offeredTiers(const mcpkit::JSONValue&) const override { return tiers; }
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

    const std::vector<std::shared_ptr<UpscaleJob>>& jobs() const override { return list; }
    void append(std::shared_ptr<UpscaleJob> job) override { list.push_back(std::move(job)); }
    void remove(const UpscaleJob& job) override {
        const auto it = std::find_if(list.begin(), list.end(), [&](const auto& j) { return j.get() == &job; });
        if (it == list.end()) return;
        const std::shared_ptr<UpscaleJob> kept = *it;
        list.erase(it);
        if (kept->isRunning()) {
            kept->state = UpscaleJob::Cancelled{submittedBeforeStop ? PellamStopReason::alreadyStarted
                                                                   : PellamStopReason::notStarted};
            if (kept->onEnded) kept->onEnded(*kept);
        }
    }
    void start(UpscaleJob& job) override {
        ++starts;
        if (submits) job.submitted.setID("pj-" + std::to_string(starts));
    }

    // Ends the job as the pipeline would after a success: outcome stored, done, both handlers.
    void succeed(const std::shared_ptr<UpscaleJob>& job, UpscaleOutcome outcome) {
        job->outcome = std::move(outcome);
        job->state = UpscaleJob::Done{};
        if (job->onFinished) job->onFinished(*job);
        if (job->onEnded) job->onEnded(*job);
    }
    void fail(const std::shared_ptr<UpscaleJob>& job, std::string message) {
        job->state = UpscaleJob::Failed{std::move(message)};
        if (job->onEnded) job->onEnded(*job);
    }

    std::vector<UpscaleTier> tiers{
        {"topaz-starlight", "Topaz Starlight", {UpscaleTarget::p1080, UpscaleTarget::p2160}, 30.0, 30.0, 500000000,
         {{UpscaleTarget::p1080, 1}, {UpscaleTarget::p2160, 1}}},
        {"bytedance-upscaler-pro", "ByteDance Upscaler Pro",
         {UpscaleTarget::p1080, UpscaleTarget::p1440, UpscaleTarget::p2160}, 60.0, 60.0, 500000000,
         {{UpscaleTarget::p1080, 0.5}, {UpscaleTarget::p1440, 0.5}, {UpscaleTarget::p2160, 0.5}}}};
    std::optional<UpscaleRefusal> refusal;
    bool submittedBeforeStop = false;
    bool submits = true;  // whether a started job reaches the cloud
    std::vector<std::shared_ptr<UpscaleJob>> list;
    int starts = 0;
};

}  // namespace tavlen::testing
