#pragma once
// Asks the sound server, off the main thread, whether a microphone may be recorded, and hands
// the answer back on the main thread. Going away waits for a question already asked and drops
// its answer.
#include <QObject>

#include <functional>
#include <memory>
#include <string>

namespace tavlen {

class TaskRunner;

class MicrophoneAccessCheck {
public:
    // `check` answers for one source and may block; the default asks the sound server.
    explicit MicrophoneAccessCheck(std::function<bool(const std::string& deviceID)> check = {});
    ~MicrophoneAccessCheck();
    MicrophoneAccessCheck(const MicrophoneAccessCheck&) = delete;
    MicrophoneAccessCheck& operator=(const MicrophoneAccessCheck&) = delete;

    // `answer` runs once on the main thread, unless this check is gone by then.
    void request(const std::string& deviceID, std::function<void(bool granted)> answer);

private:
    std::function<bool(const std::string&)> check_;
    // Declared before the runner, so the runner (which waits for its work) goes first.
    std::unique_ptr<QObject> context_;
    std::unique_ptr<TaskRunner> runner_;
};

}  // namespace tavlen
