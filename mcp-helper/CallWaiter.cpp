/*
 * Waits for a call's answer on its socket and, each time the probe interval runs out, asks the
 * application over a separate connection how it is. wait() reads until a probe is due, hands the
 * health and the time waited to MCPCallWait, and ends with an answer, a closed connection or a
 * give-up text. lastGaveUpFrozen_ carries the result over to later calls: a give-up for any reason
 * but a too long wait sets it, and stillFrozenRefusal() acts on it. lock_ guards that flag and is
 * not held during socket work.
 */
#include "mcp-helper/CallWaiter.h"

#include "mcp-helper/AnswerLines.h"
#include "mcp-helper/BridgeSocket.h"
#include "mcp-kit/MCPUnixSocket.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>

namespace orvikmcp {

using mcpkit::JSONValue;
namespace Bridge = mcpkit::MCPBridge;
namespace Socket = mcpkit::MCPUnixSocket;

namespace {

// The shortest time-out a probe is given: enough to connect, write and read on a live socket.
constexpr double shortestProbeSeconds = 0.05;

// Gives the fallback for an unset, unreadable or NaN value and pulls others into the range: a
// probe interval of "0" becomes 0.05. NaN is caught first because std::clamp would let it through.
double setting(const Environment& environment, const char* name, double fallback, double lowest, double highest) {
    const auto text = environmentValue(environment, name);
    if (!text) return fallback;
    const auto value = CallWaiter::readSeconds(*text);
    if (!value || std::isnan(*value)) return fallback;
    return std::clamp(*value, lowest, highest);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// Takes one optional sign, then a decimal or 0x number without spaces around it: "-0x10" gives
// -16.
std::optional<double> CallWaiter::readSeconds(const std::string& text) {
    std::string_view rest(text);
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    // from_chars accepts a minus itself, so "--5" would otherwise read as 5.
    if (rest.empty() || rest.front() == '+' || rest.front() == '-') return std::nullopt;
    auto format = std::chars_format::general;
    // from_chars wants hex digits without the prefix. A bare "0x" stays decimal, stops at the x
    // and fails the check for leftover text.
    if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        format = std::chars_format::hex;
        rest.remove_prefix(2);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value, format);
    if (error == std::errc::result_out_of_range) {
        // Overflow reads as infinity, as the platform's reader does; underflow as zero.
        const bool tiny = rest.find_first_of("eEpP") != std::string_view::npos &&
                          rest.find('-', rest.find_first_of("eEpP")) != std::string_view::npos;
        // from_chars leaves the value untouched when it does not fit, so the exponent's sign
        // decides: "1e-999" gives 0, "1e999" infinity.
        value = tiny ? 0.0 : HUGE_VAL;
    } else if (error != std::errc()) {
        return std::nullopt;
    }
    if (end != rest.data() + rest.size()) return std::nullopt;
    return negative ? -value : value;
}

CallWaiter::CallWaiter(std::string socketPath, const Environment& environment)
    : socketPath_(std::move(socketPath)),
      probeEvery_(setting(environment, "TAVLEN_MCP_PROBE_SECONDS", MCPCallWait::probeEvery, minimumProbeSeconds,
                          maximumProbeSeconds)),
      giveUpAfter_(setting(environment, "TAVLEN_MCP_GIVE_UP_SECONDS", MCPCallWait::giveUpAfter,
                           minimumGiveUpSeconds, maximumGiveUpSeconds)) {}

CallWaiter::ProbeResult CallWaiter::probe(const std::optional<std::string>& call, bool abandon, double seconds) const {
    // NaN becomes the full 5 seconds; anything else is held between 0.05 and 5.
    seconds = std::clamp(std::isnan(seconds) ? probeTimeoutSeconds : seconds, shortestProbeSeconds, probeTimeoutSeconds);
    const auto start = std::chrono::steady_clock::now();
    int fd = -1;
    try {
        fd = connectToApp(socketPath_, seconds);
    } catch (const Socket::ConnectTimeout&) {
        return {ProbeResult::Kind::noReply, {}};  // it listens, but is too busy to accept
    } catch (const std::exception&) {
        // A listener of another user is no Orvik of ours: as good as nobody listening.
        return {ProbeResult::Kind::unreachable, {}};
    }
    ScopedSocket socket(fd);
    // This takes whole seconds, so 0.05 is rounded up to 1 instead of being cut to 0. The tighter
    // bound is the remaining time given to readLine.
    Socket::setTimeouts(fd, static_cast<int>(std::ceil(seconds)));
    JSONValue::Members arguments;
    if (call) arguments.emplace_back("call", *call);
    if (abandon) arguments.emplace_back("abandon", true);
    const Bridge::Request request(randomUUIDText(), std::string(Bridge::probeTool), JSONValue::object(arguments));
    try {
        Socket::writeLine(fd, request.encoded());
        // The time-outs bound each read; the probe as a whole gets no more either.
        const auto line = Socket::readLine(fd, Bridge::maximumLineBytes, seconds - secondsSince(start));
        if (!line) return {ProbeResult::Kind::noReply, {}};
        const auto response = Bridge::Response::decode(*line);
        if (!response) return {ProbeResult::Kind::noReply, {}};
        // A decoded answer without health still shows that the application replied, so it counts
        // as health with default fields.
        return {ProbeResult::Kind::health, response->health.value_or(Bridge::Health{})};
    } catch (const std::exception&) {
        return {ProbeResult::Kind::noReply, {}};
    }
}

// Probes only after a frozen give-up. Silence, or a main thread stuck for at least
// stillFrozenAfter, refuses the call and keeps the flag for the next one; any other result clears
// it.
std::optional<std::string> CallWaiter::stillFrozenRefusal() {
    {
        std::lock_guard guard(lock_);
        if (!lastGaveUpFrozen_) return std::nullopt;
    }
    const ProbeResult result = probe(std::nullopt, false);
    switch (result.kind) {
        case ProbeResult::Kind::noReply: return MCPCallWait::stillFrozenMessage(std::nullopt);
        case ProbeResult::Kind::unreachable: break;
        case ProbeResult::Kind::health: {
            const auto stuck = result.health.mainThreadStuckSeconds;
            if (stuck && *stuck >= MCPCallWait::stillFrozenAfter) return MCPCallWait::stillFrozenMessage(stuck);
            break;
        }
    }
    std::lock_guard guard(lock_);
    lastGaveUpFrozen_ = false;
    return std::nullopt;
}

CallWaiter::Outcome CallWaiter::wait(int socket, const std::string& callID, std::chrono::steady_clock::time_point start) {
    using Clock = std::chrono::steady_clock;
    const auto every = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(probeEvery_));
    // A start in the past brings the first probe forward: with a 10 s interval and a start 25 s
    // ago it is already due, and the loop probes before it reads.
    auto nextProbe = std::min(Clock::now(), start) + every;
    // Bytes of the answer that have arrived so far: a partial line does not stop the probes, so
    // an answer that trickles in is given up like silence.
    AnswerLines lines;
    for (;;) {
        const double untilProbe = std::chrono::duration<double>(nextProbe - Clock::now()).count();
        if (untilProbe > 0 && Socket::waitReadable(socket, untilProbe)) {
            switch (lines.readAvailable(socket, Bridge::maximumLineBytes)) {
                case Socket::LineProgress::partial: continue;
                case Socket::LineProgress::ended: return {Outcome::Kind::closed, {}, std::nullopt};
                case Socket::LineProgress::complete: {
                    const std::string_view line = lines.line();
                    const auto kept = largeAnswers_.current();
                    auto response = kept ? Bridge::Response::decode(line, kept->value, kept->text)
                                         : Bridge::Response::decode(line);
                    if (response && line.size() >= LargeAnswerMemory::smallestKeptBytes)
                        largeAnswers_.keep(response->result);
                    {
                        // Any complete line shows that the application is alive, even one that
                        // does not decode; the outcome then has no response.
                        std::lock_guard guard(lock_);
                        lastGaveUpFrozen_ = false;
                    }
                    return {Outcome::Kind::answer, {}, std::move(response)};
                }
            }
        }
        // The wait may end a little early, so the clock decides whether the probe is due.
        if (Clock::now() < nextProbe) continue;
        // Every probeEvery of silence: a probe that names the call, and the decision on its health.
        const double waited = secondsSince(start);
        std::optional<Bridge::Health> health;
        const ProbeResult checked = probe(callID, false);
        // No reply and unreachable both leave the health empty for decide().
        if (checked.kind == ProbeResult::Kind::health) health = checked.health;
        const MCPCallWait::Decision decision = MCPCallWait::decide(waited, health, giveUpAfter_);
        if (decision.isKeepWaiting()) {
            // Counted from now, so that a probe that took 5 seconds is not followed at once by
            // another.
            nextProbe = Clock::now() + every;
            continue;
        }
        const MCPCallWait::Reason& reason = *decision.giveUp;
        // Names the call as abandoned. If this probe fails, the decision to give up stands.
        const ProbeResult abandoned = probe(callID, true);
        {
            std::lock_guard guard(lock_);
            lastGaveUpFrozen_ = !reason.isTooLong();
        }
        std::optional<Bridge::CallState> state;
        if (abandoned.kind == ProbeResult::Kind::health) state = abandoned.health.call;
        // The newer probe's call state wins; the earlier one fills in when it is missing.
        if (!state && health) state = health->call;
        return {Outcome::Kind::gaveUp, MCPCallWait::message(reason, state, waited), std::nullopt};
    }
}

}  // namespace orvikmcp
