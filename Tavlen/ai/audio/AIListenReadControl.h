#pragma once
// Guards one bounded read of a file's sound: the blocking decode runs on the media-read
// analysis queue, and the waiting caller is answered exactly once, at the latest when the
// deadline passes or the read is failed from outside, even while the queue is still busy
// with other reads. Any thread may fail it; the owner (main thread) arms, runs and closes it.
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/audio/AIListenAudioWindow.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

namespace tavlen {

class AIListenReadControl : public std::enable_shared_from_this<AIListenReadControl> {
public:
    using Outcome = std::variant<AIListenAudioWindow::Reading, AIToolError>;
    using Body = std::function<AIListenAudioWindow::Reading(const AIListenReadControl&)>;
    static constexpr const char* timedOutText =
        "Listening to this source range timed out; no partial audio report was returned. Try a shorter range.";

    static std::shared_ptr<AIListenReadControl> make() { return std::shared_ptr<AIListenReadControl>(new AIListenReadControl); }

    // The one-shot time-out; a deadline already past fails the read at once. Main thread.
    void armTimeout(AIListenAudioWindow::Deadline until);
    // Queues the body (which should ask `failure()` between its steps) unless a failure is
    // already recorded; `done` gets the body's value, or the recorded failure in its place,
    // once, on the main thread.
    void run(Body body, std::function<void(Outcome)> done);
    // Records the first failure and answers a waiter whose body is not running; later ones
    // and those after markFinished() change nothing.
    void fail(const AIToolError& error);
    void markFinished();
    std::optional<AIToolError> failure() const;

private:
    AIListenReadControl() = default;
    void finish(Outcome outcome);

    mutable std::mutex lock_;
    std::optional<AIToolError> failure_;
    std::function<void(Outcome)> waiter_;
    bool running_ = false;
    bool finished_ = false;
    std::shared_ptr<bool> timerAlive_;
};

}  // namespace tavlen
