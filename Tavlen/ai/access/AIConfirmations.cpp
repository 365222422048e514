/*
 * Issues short random tokens tied to an action text and checks them when they come back. A caller
 * runs verify first and, unless it accepts, passes the outcome to token, which builds the next
 * question. Both work on the issued_ map, where used and expired entries stay for a while so that
 * a late token can be refused with the right reason.
 */
#include "Tavlen/ai/access/AIConfirmations.h"

#include <sys/random.h>

#include <cstdint>
#include <stdexcept>

namespace tavlen {

namespace {

constexpr auto kLifetime = std::chrono::minutes(AIConfirmations::lifetimeMinutes);

std::uint8_t randomByte() {
    std::uint8_t byte = 0;
    // getrandom can return without a byte, for example when a signal interrupts it, so the call is
    // repeated until one arrives.
    while (::getrandom(&byte, 1, 0) != 1) {
    }
    return byte;
}

}  // namespace

AIConfirmations::Outcome AIConfirmations::verify(const std::optional<std::string>& token, const std::string& action) {
    if (!token) return Outcome::missing;
    auto it = issued_.find(*token);
    if (it == issued_.end()) return Outcome::unknown;
    // Checked before the action, so a spent token is reported as used even when it comes with
    // another request. A mismatch returns before anything is marked, which leaves the token good
    // for its own action.
    if (it->second.usedAt) return Outcome::used;
    if (it->second.action != action) return Outcome::mismatch;
    const auto now = now_();
    if (it->second.expires <= now) return Outcome::expired;
    it->second.usedAt = now;
    return Outcome::accepted;
}

std::string AIConfirmations::draw() const {
    // Bytes at or above 248 (8 * 31) are drawn again, so every letter is equally likely.
    std::string token;
    while (token.size() < 6) {
        const std::uint8_t byte = randomByte();
        if (byte >= 248) continue;
        // The highest accepted byte, 247, gives index 30, the last of the 31 letters.
        token.push_back(alphabet[byte % alphabet.size()]);
    }
    return token;
}

AIToolResult AIConfirmations::token(const std::string& action, const std::string& question,
                                    std::optional<Outcome> refused) {
    const auto now = now_();
    // An entry is dropped 30 minutes after its use, or after its expiry if unused. A token issued
    // at 12:00 and left alone expires at 12:30 and is forgotten from 13:00.
    std::erase_if(issued_, [&](const auto& entry) {
        return entry.second.usedAt.value_or(entry.second.expires) <= now - kLifetime;
    });
    std::optional<std::string> chosen;
    for (auto& [token, issued] : issued_)
        if (issued.action == action && !issued.usedAt && issued.expires > now) chosen = token;
    if (!chosen) {
        // Drawing again on a collision keeps another action's entry from being overwritten.
        do {
            chosen = draw();
        } while (issued_.contains(*chosen));
    }
    // This also renews a reused token: asked again at 12:20, it lasts until 12:50.
    issued_[*chosen] = {action, now + kLifetime, std::nullopt};
    return AIToolResult::needsConfirmation(question, *chosen, lifetimeMinutes,
                                           refused ? refusalText(*refused) : std::nullopt);
}

std::optional<std::string> AIConfirmations::refusalText(Outcome outcome) {
    switch (outcome) {
    case Outcome::unknown:
        return "The confirm_token you passed is not one Orvik issued, or it was issued too long ago. Ask the user again "
               "and use the new one below.";
    case Outcome::expired:
        return "The confirm_token you passed expired (each lasts 30 minutes). Ask the user again and use the new one "
               "below.";
    case Outcome::used:
        return "The confirm_token you passed was already used; each is good for a single call. Ask the user again and "
               "use the new one below.";
    case Outcome::mismatch:
        return "The confirm_token you passed belongs to a different request (other files or another question) and was "
               "left untouched. Use the one below for this request.";
    case Outcome::accepted:
    case Outcome::missing: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace tavlen
