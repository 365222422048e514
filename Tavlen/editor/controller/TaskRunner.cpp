#include "Tavlen/editor/controller/TaskRunner.h"

#include "Tavlen/media/read/MediaRead.h"

namespace tavlen {

namespace {

class SerialTaskRunner final : public TaskRunner {
public:
    explicit SerialTaskRunner(std::string name) : queue_(std::move(name), 1) {}
    void run(std::function<void()> work) override { queue_.add(std::move(work)); }

private:
    OperationQueue queue_;  // its destructor finishes what is queued and joins the worker
};

}  // namespace

std::unique_ptr<TaskRunner> makeSerialTaskRunner(std::string name) {
    return std::make_unique<SerialTaskRunner>(std::move(name));
}

}  // namespace tavlen
