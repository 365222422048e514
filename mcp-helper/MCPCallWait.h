#pragma once
// When the helper stops waiting for a forwarded call, and the words it then gives the AI.
// Pure policy: no input, output or state.

#include "mcp-kit/MCPBridge.h"

#include <optional>
#include <string>
#include <variant>

namespace orvikmcp::MCPCallWait {

inline constexpr double probeEvery = 15;
inline constexpr double frozenAfter = 30;
inline constexpr double stillFrozenAfter = 5;
inline constexpr double giveUpAfter = 120;

// Why a call was given up.
struct Reason {
    struct Frozen {
        double stuckSeconds = 0;
        friend bool operator==(const Frozen&, const Frozen&) = default;
    };
    struct TooLong {
        friend bool operator==(const TooLong&, const TooLong&) = default;
    };
    struct NoAnswer {
        friend bool operator==(const NoAnswer&, const NoAnswer&) = default;
    };
    std::variant<Frozen, TooLong, NoAnswer> value;

    static Reason frozen(double stuckSeconds) { return {Frozen{stuckSeconds}}; }
    static Reason tooLong() { return {TooLong{}}; }
    static Reason noAnswer() { return {NoAnswer{}}; }
    bool isFrozen() const noexcept { return std::holds_alternative<Frozen>(value); }
    bool isTooLong() const noexcept { return std::holds_alternative<TooLong>(value); }

    friend bool operator==(const Reason&, const Reason&) = default;
};

// The result of one check: give up (with a reason) or keep waiting (no reason).
struct Decision {
    std::optional<Reason> giveUp;

    static Decision keepWaiting() { return {}; }
    static Decision givingUp(Reason reason) { return {std::move(reason)}; }
    bool isKeepWaiting() const noexcept { return !giveUp.has_value(); }

    friend bool operator==(const Decision&, const Decision&) = default;
};

Decision decide(double elapsed, const std::optional<mcpkit::MCPBridge::Health>& health, double giveUpAfter);

std::string message(const Reason& reason, std::optional<mcpkit::MCPBridge::CallState> call, double waited);

std::string stillFrozenMessage(std::optional<double> stuck);

// Whole seconds as "59 s", "2 min" or "2 min 5 s".
std::string duration(double seconds);

}  // namespace orvikmcp::MCPCallWait
