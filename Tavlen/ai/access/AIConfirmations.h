#pragma once
// Single-use confirmation tokens: a risky action is done only when the AI passes back the token
// issued for exactly that action after asking the user. Main thread only.
#include "Tavlen/ai/router/AIToolResult.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace tavlen {

class AIConfirmations {
public:
    using Clock = std::chrono::system_clock;
    enum class Outcome { accepted, missing, unknown, expired, used, mismatch };

    static constexpr int lifetimeMinutes = 30;
    static constexpr std::string_view alphabet = "abcdefghjkmnpqrstuvwxyz23456789";

    explicit AIConfirmations(std::function<Clock::time_point()> now = [] { return Clock::now(); })
        : now_(std::move(now)) {}

    // Accepting marks the token used; every other outcome changes nothing.
    Outcome verify(const std::optional<std::string>& token, const std::string& action);
    // The answer that asks for the user's consent, with the pending token of the same action or
    // a new one; `refused` is the outcome of the check that came before, if it refused a token.
    AIToolResult token(const std::string& action, const std::string& question, std::optional<Outcome> refused);

    static std::optional<std::string> refusalText(Outcome outcome);

private:
    struct Issued {
        std::string action;
        Clock::time_point expires;
        std::optional<Clock::time_point> usedAt;
    };
    std::string draw() const;

    std::function<Clock::time_point()> now_;
    std::map<std::string, Issued> issued_;
};

}  // namespace tavlen
