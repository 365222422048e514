/*
 * Turns the health and timing of a forwarded call into a decision, and the decision into text for
 * the AI. decide() gives a Reason, and message() combines it with the call state the application
 * last reported, so that the advice fits whether the call ran, finished or never started. The
 * functions hold no state, so the caller supplies elapsed times and reports on every call.
 * duration() words the times in all the messages.
 */
#include "mcp-helper/MCPCallWait.h"

#include <cmath>
#include <cstdint>

namespace orvikmcp::MCPCallWait {

using mcpkit::MCPBridge::CallState;
using mcpkit::MCPBridge::Health;

namespace {

// Largest whole number of seconds written; beyond it a double no longer counts single seconds.
constexpr double largestSeconds = 9007199254740992.0;  // 2^53

enum class Group { inProgress, finished, notStarted };

// Without a report, or with an unknown state, the call counts as in progress: it may have run, so
// the text must not invite a blind repeat.
Group group(std::optional<CallState> call) {
    if (!call) return Group::inProgress;
    switch (*call) {
        case CallState::finished: return Group::finished;
        case CallState::waiting:
        case CallState::dropped: return Group::notStarted;
        case CallState::running:
        case CallState::unknown: break;
    }
    return Group::inProgress;
}

std::string stuckPiece(double seconds) {
    return "Orvik is not responding: its main thread has been stuck for " + duration(seconds) +
           " (the app is frozen; the user sees a spinning wheel).";
}

constexpr const char* tellUser =
    "Tell the user: they can wait a little, or force quit Orvik and open it again (changes since the last "
    "autosave may be lost).";
constexpr const char* checkFirst = "check with get_timeline (or get_status) before calling it again";

}  // namespace

Decision decide(double elapsed, const std::optional<Health>& health, double giveUpAfter) {
    // Checked before the elapsed time, so a long freeze ends the wait at once: stuck for 35 s
    // gives up after 0.1 s of waiting. Stuck for 29 s waits on until giveUpAfter.
    if (health && health->mainThreadStuckSeconds && *health->mainThreadStuckSeconds >= frozenAfter)
        return Decision::givingUp(Reason::frozen(*health->mainThreadStuckSeconds));
    // A missing health report is no reason by itself; it merely selects the wording once the time
    // is over.
    if (elapsed >= giveUpAfter) return Decision::givingUp(health ? Reason::tooLong() : Reason::noAnswer());
    return Decision::keepWaiting();
}

std::string message(const Reason& reason, std::optional<CallState> call, double waited) {
    const Group g = group(call);
    // A freeze is worded with the stuck time, not with `waited`.
    if (const auto* frozen = std::get_if<Reason::Frozen>(&reason.value)) {
        const std::string p = stuckPiece(frozen->stuckSeconds);
        switch (g) {
            case Group::inProgress:
                return p + " It may have been in the middle of this call: if Orvik recovers the call may still finish, " +
                       "if the user force quits it, it will not. " + tellUser + " Once Orvik answers again, " +
                       checkFirst + ".";
            case Group::finished:
                return p + " It finished this call but froze before answering. " + tellUser +
                       " Once Orvik answers again, " + checkFirst + ".";
            case Group::notStarted:
                return p + " This call was not carried out and will not run later. " + tellUser +
                       " Do not repeat edits until Orvik answers again; if it was restarted, open the project again.";
        }
    }
    const std::string w = duration(waited);
    // Handled before the groups because an application that is silent now cannot confirm any call
    // state.
    if (std::holds_alternative<Reason::NoAnswer>(reason.value))
        return "Orvik did not answer within " + w +
               " and does not answer at all now. It may be frozen: tell the user; if it shows a spinning wheel, "
               "they can force quit it and open it again. This call may or may not have been carried out: once "
               "Orvik answers again, check with get_timeline (or get_status) before calling it again.";
    switch (g) {
        case Group::inProgress:
            return "Orvik is still working on this call after " + w +
                   " (it is busy, not frozen). It may still finish: wait a little, then check with get_timeline "
                   "(or get_status) before calling it again.";
        case Group::finished:
            return "Orvik finished this call but the answer did not arrive. Check with get_timeline (or get_status) "
                   "before calling it again.";
        // Leaves the switch for the return below, so that every path gives a text.
        case Group::notStarted:
            break;
    }
    return "Orvik did not get to this call within " + w +
           " (calls before it were still running; Orvik itself responds). It was dropped and will not run: call it "
           "again.";
}

std::string stillFrozenMessage(std::optional<double> stuck) {
    const std::string d =
        stuck ? "its main thread has been stuck for " + duration(*stuck) : std::string("it does not answer at all");
    return "Not sent: Orvik is still not responding (" + d +
           "). Tell the user Orvik seems frozen: they can wait, or force quit it and open it again. Call again once "
           "it answers.";
}

std::string duration(double seconds) {
    double rounded = std::round(seconds);  // halves away from zero
    // Written as a negated comparison because NaN fails every ordering test and would slip past
    // `rounded <= 0`.
    if (!(rounded > 0)) rounded = 0;       // negative and NaN count as 0
    // Capped before the cast, since converting a double outside the range of int64 is undefined.
    if (rounded > largestSeconds) rounded = largestSeconds;
    const auto total = static_cast<std::int64_t>(rounded);
    // Tested after rounding: 59.4 gives "59 s", 59.5 gives "1 min" and 125 gives "2 min 5 s".
    if (total < 60) return std::to_string(total) + " s";
    const std::int64_t minutes = total / 60;
    const std::int64_t rest = total % 60;
    if (rest == 0) return std::to_string(minutes) + " min";
    return std::to_string(minutes) + " min " + std::to_string(rest) + " s";
}

}  // namespace orvikmcp::MCPCallWait
