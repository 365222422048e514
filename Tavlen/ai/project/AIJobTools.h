#pragma once
// get_job and cancel_job over the AI job registry: a job's status (its place in line while it
// waits for its lane), waiting up to 30 seconds for it to end without blocking the main thread,
// and cancelling by the session that started it. Main thread only.
#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/ai/router/AIToolRouter.h"

#include <QObject>

#include <memory>

namespace tavlen {

class AIWorkQueue;

class AIJobTools : public QObject {
    Q_OBJECT

public:
    static constexpr double longestWaitSeconds = 30;
    static constexpr int pollMilliseconds = 250;

    AIJobTools(AIJobs& jobs, AIWorkQueue& queue, QObject* parent = nullptr);
    void install(AIToolRouter& router);

    std::shared_ptr<AIJobs::Job> job(const AIToolArguments& arguments) const;
    mcpkit::JSONValue statusJSON(const AIJobs::Job& job) const;

private:
    void getJob(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done);
    void cancelJob(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done);
    void waitFor(std::shared_ptr<AIJobs::Job> job, std::chrono::steady_clock::time_point deadline, AIToolRouter::Done done);
    AIToolResult answer(const AIJobs::Job& job, bool withImages) const;

    AIJobs& jobs_;
    AIWorkQueue& queue_;
};

}  // namespace tavlen
