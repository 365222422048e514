#pragma once
// The registry of long AI jobs (exports, transcriptions, generations…): ids, live status for
// get_job and get_status, and Stop. Ended jobs stay readable until Orvik quits. Main thread only.
#include "Tavlen/ai/router/AICallContext.h"
#include "mcp-kit/JSONValue.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

class AIJobs {
public:
    using Clock = std::chrono::steady_clock;
    enum class Kind { exportVideo, subtitles, translation, compress, transcript, shots, voices, generate, upscale,
                      voiceover, burnIn, screenRecording, inspection };
    // needsConfirmation: ended, waiting for the user's consent; a new call with its token goes on.
    enum class Status { running, done, failed, cancelled, needsConfirmation };

    static std::string_view rawValue(Kind kind);
    static std::string_view rawValue(Status status);
    static std::optional<Kind> kindFromRaw(std::string_view raw);
    static std::optional<Status> statusFromRaw(std::string_view raw);

    struct Job {
        std::string id;
        Kind kind{};
        Clock::time_point startedAt;
        std::function<std::optional<double>()> progress = [] { return std::nullopt; };
        std::function<mcpkit::JSONValue::Object()> liveDetail = [] { return mcpkit::JSONValue::Object{}; };
        std::function<std::optional<std::string>()> waitingForUser = [] { return std::nullopt; };
        std::function<void()> cancelAction;
        // Work the job tools run before they report the job (may finish later); absent for most jobs.
        std::function<void(std::function<void()> done)> refresh;
        std::optional<std::string> project, session, stopsWith;

        Status status = Status::running;
        std::optional<std::string> message;
        std::optional<mcpkit::JSONValue> detail;
        std::optional<Clock::time_point> finishedAt;
        std::vector<std::string> images;
        // What lives exactly as long as the job's record (a running inspection's folder):
        // released when Orvik quits.
        std::shared_ptr<const void> keeps;

        // Ends the job (once); its owner calls it.
        void end(Status status, std::optional<std::string> message = {}, std::optional<mcpkit::JSONValue> detail = {});
        // A failed job runs again under its id (an upscale fetching the result it paid for):
        // running, with no message, detail or end.
        void reopen();
        // The get_job answer; a number in it that is not finite is answered as null.
        mcpkit::JSONValue statusJSON(const std::function<std::optional<int>(const std::string&)>& queuePosition = {}) const;
    };

    explicit AIJobs(std::function<Clock::time_point()> now = [] { return Clock::now(); }) : now_(std::move(now)) {}

    // The job takes the call's project, session and stop project.
    std::shared_ptr<Job> registerJob(Kind kind, const std::optional<AICallContext>& context, std::function<void()> cancel);
    std::shared_ptr<Job> job(const std::string& id) const;
    std::vector<std::shared_ptr<Job>> runningJobs() const;
    std::vector<std::string> cancelJobs(const std::string& stoppingWith);

private:
    std::function<Clock::time_point()> now_;
    std::map<std::string, std::shared_ptr<Job>> jobs_;
    std::vector<std::string> order_;
    int counter_ = 0;
};

}  // namespace tavlen
