#pragma once
// Starting the application: its executable, spawned detached from the helper, and the gate
// that lets only one launch be in flight within one helper.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace orvikmcp {

inline constexpr const char* appExecutableName = "orvik";

// Whether the folder holds the application's executable, which makes it the bundle.
bool bundleHoldsApp(const std::string& folder);

// Spawns the executable in a session of its own, with standard input, output and error on the
// null device and no other inherited descriptor; the helper does not wait for it. With
// searchPath, a bare name is looked up on PATH. Gives the system's error text on failure.
std::optional<std::string> spawnDetached(const std::string& executable, bool searchPath);

class LaunchGate {
    struct State {
        bool started = false;
        std::optional<std::string> failure;
    };

public:
    struct Attempt {
        std::shared_ptr<State> state;
        std::optional<std::string> failure;
    };

    // Runs launch unless one is already in flight; then waits until that one has started
    // (or failed) instead. Gives the launch's failure text, if any.
    Attempt join(const std::function<std::optional<std::string>()>& launch);
    // The launch has answered, or its wait has ended: a later absence launches anew.
    void finish(const Attempt& attempt);

private:
    std::mutex lock_;
    std::condition_variable started_;
    std::shared_ptr<State> current_;
};

}  // namespace orvikmcp
