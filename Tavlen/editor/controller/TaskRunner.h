#pragma once
// Where a part of a project runs its blocking work (media checks, still conversions,
// downloads, document loads). The part owns its runner: destroying the runner waits for
// the work already handed to it, so long work watches its cancel flag and ends early.

#include <functional>
#include <memory>
#include <string>

namespace tavlen {

class TaskRunner {
public:
    virtual ~TaskRunner() = default;
    // Runs `work` off the main thread; results come back through MainThread::post.
    virtual void run(std::function<void()> work) = 0;
};

// One worker thread named `name`, joined when the runner goes.
std::unique_ptr<TaskRunner> makeSerialTaskRunner(std::string name);

}  // namespace tavlen
