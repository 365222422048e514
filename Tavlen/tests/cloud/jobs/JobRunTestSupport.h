#pragma once
// What the runner's tests share: a fake clock with a fake pause (every pause is recorded and
// moves the clock on at once, so no test waits for real), a recorder of updates, and a fixture
// on the service's stand-in.
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "Tavlen/cloud/jobs/PellamJobRun.h"
#include "Tavlen/cloud/jobs/PellamSubmission.h"
#include "Tavlen/tests/cloud/StandInSuite.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace jobruntest {

using mcpkit::JSONValue;
using tavlen::PellamJobError;
using tavlen::PellamJobRun;
using tavlen::PellamJobStatus;
using Clock = std::chrono::system_clock;

// A clock that only moves when the runner pauses. Shared by the runner's copies (follow-ups).
class FakeTime {
public:
    // Called at each pause with its number (0 first) before the clock moves; it may stop the
    // owner, change the stand-in's switches or throw.
    std::function<void(std::size_t index, double seconds)> onPause;

    Clock::time_point now() const {
        std::lock_guard guard(mutex_);
        return now_;
    }
    std::vector<double> pauses() const {
        std::lock_guard guard(mutex_);
        return pauses_;
    }
    PellamJobRun::Clock clock() const {
        return [self = shared()] { return self->now(); };
    }
    PellamJobRun::Sleep sleep() const {
        return [self = shared()](double seconds, std::stop_token stop) { self->pause(seconds, stop); };
    }
    static std::shared_ptr<FakeTime> make() {
        auto made = std::shared_ptr<FakeTime>(new FakeTime);
        made->self_ = made;
        return made;
    }

private:
    FakeTime() = default;
    std::shared_ptr<FakeTime> shared() const { return self_.lock(); }
    void pause(double seconds, std::stop_token stop) {
        if (stop.stop_requested()) throw tavlen::PellamCancelled();
        std::size_t index;
        {
            std::lock_guard guard(mutex_);
            index = pauses_.size();
            pauses_.push_back(seconds);
        }
        if (onPause) onPause(index, seconds);
        if (stop.stop_requested()) throw tavlen::PellamCancelled();
        std::lock_guard guard(mutex_);
        now_ += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }

    mutable std::mutex mutex_;
    Clock::time_point now_ = Clock::time_point(std::chrono::hours(24 * 20000));
    std::vector<double> pauses_;
    std::weak_ptr<FakeTime> self_;
};

// The updates a run reported, and the job id as an owner's handler keeps it.
struct Updates {
    std::vector<PellamJobRun::Update> list;
    tavlen::PellamSubmission submission;
    PellamJobRun::OnUpdate handler() {
        return [this](const PellamJobRun::Update& update) {
            list.push_back(update);
            if (const auto* status = std::get_if<PellamJobStatus>(&update)) submission.setID(status->jobID);
        };
    }
    std::vector<PellamJobStatus> statuses() const {
        std::vector<PellamJobStatus> out;
        for (const auto& update : list)
            if (const auto* status = std::get_if<PellamJobStatus>(&update)) out.push_back(*status);
        return out;
    }
};

template <class F>
std::optional<PellamJobError> jobErrorOf(F&& operation) {
    try {
        operation();
    } catch (const PellamJobError& error) {
        return error;
    }
    return std::nullopt;
}

class JobRunStandIn : public cloudtest::StandInSuite {
protected:
    void SetUp() override {
        StandInSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        api_ = standInAPI();
        time = FakeTime::make();
    }

    PellamJobRun makeRun() const {
        PellamJobRun run;
        run.api = api_;
        run.key = cloudtest::kStandInKey;
        run.sleep = time->sleep();
        run.clock = time->clock();
        return run;
    }
    static tavlen::PellamJobRequest request(std::string idempotencyKey = "key-1") {
        tavlen::PellamJobRequest r;
        r.kind = "text_to_video";
        r.model = "veo-fast";
        r.prompt = "Gulls over a harbour";
        r.params = *JSONValue::decode(R"({"duration":6})").objectValue();
        r.idempotencyKey = std::move(idempotencyKey);
        r.maxCredits = 50;
        return r;
    }
    Clock::time_point later(double seconds) const {
        return time->now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }
    static void control(const JSONValue& switches) { s().control(switches); }
    static void rules(std::initializer_list<JSONValue> list) { control(JSONValue::object({{"rules", JSONValue::array(list)}})); }
    static JSONValue script(std::initializer_list<const char*> states) {
        JSONValue::Array steps;
        for (const char* state : states) steps.push_back(JSONValue::object({{"status", state}}));
        return JSONValue(std::move(steps));
    }
    static std::size_t count(std::string_view method, std::string_view relative) {
        return s().received(method, "/api/orvik/v1/" + std::string(relative)).size();
    }
    // The methods and relative paths received, in order.
    static std::vector<std::string> calls() {
        std::vector<std::string> out;
        for (const JSONValue& entry : s().received()) {
            std::string path = *entry.stringMember("path");
            const std::string base = "/api/orvik/v1/";
            if (path.starts_with(base)) path = path.substr(base.size());
            out.push_back(*entry.stringMember("method") + " " + path);
        }
        return out;
    }

    std::shared_ptr<FakeTime> time;
    tavlen::PellamAPI api_;
};

}  // namespace jobruntest
