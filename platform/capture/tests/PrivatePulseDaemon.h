#pragma once
// A PulseAudio daemon of the test's own, in a temporary folder of its own (runtime, home and
// configuration), so that no test hears or disturbs the user's sound server. Its sink is a null
// sink with a 440 Hz tone playing into it; its microphone is a 1000 Hz sine source.
#include "platform/capture/tests/ScopedEnvironment.h"
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orviktest {

class PrivatePulseDaemon {
public:
    static constexpr const char* sinkName = "orvik_out";
    static constexpr const char* microphoneName = "orvik_mic";
    static constexpr int sinkToneHz = 440;
    static constexpr int microphoneToneHz = 1000;

    // Points this process's PulseAudio clients at an empty folder of its own: no server answers
    // there until `start`.
    PrivatePulseDaemon();
    ~PrivatePulseDaemon();  // ends the daemon, gives the environment back, removes the folder
    PrivatePulseDaemon(const PrivatePulseDaemon&) = delete;
    PrivatePulseDaemon& operator=(const PrivatePulseDaemon&) = delete;

    // Starts the daemon and waits until it answers; false (with the daemon's log in `error`)
    // when it does not.
    bool start(std::string& error);
    // SIGKILL: the server goes away without a word.
    void kill();

    const std::filesystem::path& folder() const { return folder_; }

    // Runs a tool to its end with this daemon's environment; its standard output and error are
    // returned in `output`. Gives the exit status, or -1.
    static int run(const std::string& tool, const std::vector<std::string>& arguments, std::string& output);

private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
    platform::capture::testing::ScopedEnvironment environment_;
};

}  // namespace orviktest
