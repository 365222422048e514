#pragma once
// What the cloud task views read and act on: the task activity, the two lists that own the
// tasks (for Dismiss; the upscale list also knows the compare target), the open projects (for
// the cards) and the clock of the phase texts. The application fills one record; tests fill their own.
#include <chrono>
#include <functional>

namespace tavlen {

class CloudTasksActivity;
class OpenProjects;
class PellamGenerationActivity;
class UpscaleJobList;

struct CloudTaskViewServices {
    using Clock = std::chrono::system_clock;

    CloudTasksActivity* activity = nullptr;
    PellamGenerationActivity* generations = nullptr;
    UpscaleJobList* upscales = nullptr;
    OpenProjects* projects = nullptr;
    // The system clock unless a test hands in its own.
    std::function<Clock::time_point()> now;

    Clock::time_point currentTime() const { return now ? now() : Clock::now(); }
    bool isComplete() const { return activity && generations && upscales && projects; }
};

}  // namespace tavlen
