#include "Tavlen/ai/project/AIJobTools.h"

#include "Tavlen/ai/bridge/AIWorkQueue.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace tavlen {

using mcpkit::JSONValue;
using mcpkit::MCPToolName;

AIJobTools::AIJobTools(AIJobs& jobs, AIWorkQueue& queue, QObject* parent) : QObject(parent), jobs_(jobs), queue_(queue) {}

void AIJobTools::install(AIToolRouter& router) {
    router.setBody(MCPToolName::getJob, [this](const AIToolRouter::Call& call, const AICallContext& context,
                                               AIToolRouter::Done done) { getJob(call, context, std::move(done)); });
    router.setBody(MCPToolName::cancelJob, [this](const AIToolRouter::Call& call, const AICallContext& context,
                                                  AIToolRouter::Done done) { cancelJob(call, context, std::move(done)); });
}

std::shared_ptr<AIJobs::Job> AIJobTools::job(const AIToolArguments& arguments) const {
    const std::string id = arguments.requiredString("job_id");
    auto found = jobs_.job(id);
    if (!found) throw AIToolError("There is no job " + id + ". Jobs are forgotten when Orvik quits.");
    return found;
}

JSONValue AIJobTools::statusJSON(const AIJobs::Job& job) const {
    return job.statusJSON([this](const std::string& id) { return queue_.position(id); });
}

AIToolResult AIJobTools::answer(const AIJobs::Job& job, bool withImages) const {
    AIToolResult result = AIToolResult::ok(statusJSON(job));
    if (withImages) result.images = job.images;
    return result;
}

void AIJobTools::getJob(const AIToolRouter::Call& call, const AICallContext& /*context*/, AIToolRouter::Done done) {
    auto found = job(call.arguments);
    // The wait is read, and counted from, once the job has been refreshed.
    auto wait = [this, found, arguments = call.arguments, done = std::move(done)]() mutable {
        std::optional<double> seconds;
        try {
            seconds = arguments.number("wait_seconds");
        } catch (const AIToolError& error) {
            return done(error);
        }
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(
                                  seconds && *seconds > 0 ? std::min(*seconds, longestWaitSeconds) : 0));
        waitFor(found, deadline, std::move(done));
    };
    if (found->refresh) return found->refresh(std::move(wait));
    wait();
}

void AIJobTools::waitFor(std::shared_ptr<AIJobs::Job> job, std::chrono::steady_clock::time_point deadline,
                         AIToolRouter::Done done) {
    if (job->status != AIJobs::Status::running || std::chrono::steady_clock::now() >= deadline)
        return done(answer(*job, true));
    // The main thread goes on between looks, so the job can progress and end meanwhile.
    QTimer::singleShot(pollMilliseconds, this, [this, job = std::move(job), deadline, done = std::move(done)]() mutable {
        waitFor(std::move(job), deadline, std::move(done));
    });
}

void AIJobTools::cancelJob(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done) {
    auto found = job(call.arguments);
    if (found->session && *found->session != context.session.value_or("anonymous"))
        throw AIToolError("Not cancelled: " + found->id +
                          " was started by another AI session, and only that session may cancel it.");
    if (found->status == AIJobs::Status::running && found->cancelAction) found->cancelAction();
    done(answer(*found, false));
}

}  // namespace tavlen
