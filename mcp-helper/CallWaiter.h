#pragma once
// Waits for the answer to a forwarded call while probing the application's health over a
// second connection; gives up on a frozen, silent or slow application with worded text, and
// refuses new calls while the application still seems frozen after such a give-up.

#include "mcp-helper/HelperEnvironment.h"
#include "mcp-helper/LargeAnswerMemory.h"
#include "mcp-helper/MCPCallWait.h"
#include "mcp-kit/MCPBridge.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

namespace orvikmcp {

class CallWaiter {
public:
    // The two environment settings are taken as given, within what the loop can run: a probe
    // interval of 0 or below would spin, so it is 0.05 s at least; below 0 a give-up time is 0;
    // past a billion seconds (31 years) either would overflow the steady clock's nanosecond
    // count once added to the time now ("inf", "1e999"). NaN keeps the default.
    static constexpr double minimumProbeSeconds = 0.05;
    static constexpr double maximumProbeSeconds = 1e9;
    static constexpr double minimumGiveUpSeconds = 0;
    static constexpr double maximumGiveUpSeconds = 1e9;

    struct ProbeResult {
        enum class Kind { health, noReply, unreachable };
        Kind kind = Kind::unreachable;
        mcpkit::MCPBridge::Health health;  // for Kind::health
    };

    struct Outcome {
        enum class Kind { answer, gaveUp, closed };
        Kind kind = Kind::closed;
        std::string text;  // the give-up message
        std::optional<mcpkit::MCPBridge::Response> response;  // the answer line read as a bridge answer
    };

    CallWaiter(std::string socketPath, const Environment& environment);
    CallWaiter(const CallWaiter&) = delete;
    CallWaiter& operator=(const CallWaiter&) = delete;

    const std::string& socketPath() const noexcept { return socketPath_; }
    double probeEvery() const noexcept { return probeEvery_; }
    double giveUpAfter() const noexcept { return giveUpAfter_; }

    std::optional<std::string> stillFrozenRefusal();
    // The last large answer read, which the next answer is read with and answers are written with.
    const LargeAnswerMemory& largeAnswers() const noexcept { return largeAnswers_; }

    // Throws mcpkit::MCPUnixSocket::SocketError when reading the answer fails. A partial answer
    // line is waited for like silence (probes, give-up time); the first line is the answer.
    // The give-up time counts from `start` (a call sent again after a busy answer
    // keeps its first start); it is looked at after each probe, every probe interval.
    Outcome wait(int socket, const std::string& callID,
                 std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now());
    // `seconds` bounds the whole probe: connecting, writing and reading its answer.
    ProbeResult probe(const std::optional<std::string>& call, bool abandon,
                      double seconds = probeTimeoutSeconds) const;
    static constexpr double probeTimeoutSeconds = 5;

    // The seconds that the text gives, when it reads whole as a number; clamped as above.
    static std::optional<double> readSeconds(const std::string& text);

private:
    const std::string socketPath_;
    const double probeEvery_;
    const double giveUpAfter_;
    std::mutex lock_;
    bool lastGaveUpFrozen_ = false;
    LargeAnswerMemory largeAnswers_;
};

}  // namespace orvikmcp
