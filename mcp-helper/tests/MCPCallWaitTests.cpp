/*
 * Checks how the helper waits for a call the application is slow to answer: how long it goes on,
 * when it gives up and what it then tells the client. The tests of durations, decisions and
 * messages pass plain numbers to functions of MCPCallWait, so they need no clock and no socket.
 * The CallWaiter tests cover the settings read from an environment map, then real probes, first to
 * a path where nobody listens and then to a thread that plays the application on a Unix socket.
 */
#include "mcp-helper/BridgeSocket.h"
#include "mcp-helper/CallWaiter.h"
#include "mcp-helper/MCPCallWait.h"
#include "mcp-helper/tests/StandInApp.h"
#include "mcp-kit/MCPUnixSocket.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <thread>

#include <unistd.h>

namespace orvikmcp {
namespace {

using mcpkit::MCPBridge::CallState;
using mcpkit::MCPBridge::Health;

// Rounding comes before the split into minutes: 59.5 becomes 60 and is written "1 min", not "60
// s". 125 is 2 × 60 + 5; seconds that come to zero are left out after minutes, and there are no
// hours. Negative and not-a-number input count as zero. The huge value is held at 2^53 seconds:
// 150119987579016 × 60 + 32 = 9007199254740992.
TEST(MCPCallWaitDuration, RoundsAndWritesMinutes) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "0 s"},       {59.4, "59 s"},          {59.5, "1 min"}, {120, "2 min"},
                 {125, "2 min 5 s"}, {-3, "0 s"},           {3600, "60 min"}, {std::nan(""), "0 s"},
                 {1e300, "150119987579016 min 32 s"}};
    for (const auto& c : cases) EXPECT_EQ(MCPCallWait::duration(c.seconds), c.text) << c.seconds;
}

TEST(MCPCallWaitDecide, FrozenFirstThenGiveUpTime) {
    using MCPCallWait::Decision;
    using MCPCallWait::Reason;
    // A main thread stuck for 30 s ends the wait even after 1 s of 120, while 29.9 s does not.
    EXPECT_EQ(MCPCallWait::decide(1, Health(30.0, CallState::running), 120), Decision::givingUp(Reason::frozen(30)));
    EXPECT_EQ(MCPCallWait::decide(119, Health(29.9, CallState::running), 120), Decision::keepWaiting());
    // The limit itself counts as reached: 119 s went on waiting, 120 s gives up. No health at all
    // means no answer; health without a stuck time means the application responds but took too
    // long.
    EXPECT_EQ(MCPCallWait::decide(120, std::nullopt, 120), Decision::givingUp(Reason::noAnswer()));
    EXPECT_EQ(MCPCallWait::decide(120, Health(std::nullopt, std::nullopt), 120), Decision::givingUp(Reason::tooLong()));
    // Both limits are passed here, and the frozen reason wins.
    EXPECT_EQ(MCPCallWait::decide(200, Health(31.5, std::nullopt), 120), Decision::givingUp(Reason::frozen(31.5)));
    // Reasons compare by their seconds too; without that, the expectations above would accept a
    // frozen reason with any time in it.
    EXPECT_NE(Reason::frozen(30), Reason::frozen(31));
}

TEST(MCPCallWaitMessage, PicksTheTextByReasonAndCallState) {
    const std::string stuck =
        "Orvik is not responding: its main thread has been stuck for 35 s (the app is frozen; the user sees a "
        "spinning wheel).";
    const std::string tell =
        " Tell the user: they can wait a little, or force quit Orvik and open it again (changes since the last "
        "autosave may be lost).";
    using MCPCallWait::Reason;
    // The frozen texts give the 35 s the thread has been stuck and leave out the 40 s waited; the
    // other reasons use the last argument, as in "2 min 5 s" for 125.
    EXPECT_EQ(MCPCallWait::message(Reason::frozen(35), CallState::running, 40),
              stuck + " It may have been in the middle of this call: if Orvik recovers the call may still finish, "
                      "if the user force quits it, it will not." + tell +
                  " Once Orvik answers again, check with get_timeline (or get_status) before calling it again.");
    // A missing call state must read the same as an unknown one.
    EXPECT_EQ(MCPCallWait::message(Reason::frozen(35), std::nullopt, 40),
              MCPCallWait::message(Reason::frozen(35), CallState::unknown, 40));
    EXPECT_EQ(MCPCallWait::message(Reason::frozen(35), CallState::finished, 40),
              stuck + " It finished this call but froze before answering." + tell +
                  " Once Orvik answers again, check with get_timeline (or get_status) before calling it again.");
    // A dropped call will not run later, so this text says nothing of checking whether it took
    // effect, unlike the other frozen ones.
    EXPECT_EQ(MCPCallWait::message(Reason::frozen(35), CallState::dropped, 40),
              stuck + " This call was not carried out and will not run later." + tell +
                  " Do not repeat edits until Orvik answers again; if it was restarted, open the project again.");
    // Although the last known state is finished, the text does not claim so: with no answer at all
    // it says the call may or may not have been carried out.
    EXPECT_EQ(MCPCallWait::message(Reason::noAnswer(), CallState::finished, 125),
              "Orvik did not answer within 2 min 5 s and does not answer at all now. It may be frozen: tell the "
              "user; if it shows a spinning wheel, they can force quit it and open it again. This call may or may "
              "not have been carried out: once Orvik answers again, check with get_timeline (or get_status) before "
              "calling it again.");
    EXPECT_EQ(MCPCallWait::message(Reason::tooLong(), CallState::running, 120),
              "Orvik is still working on this call after 2 min (it is busy, not frozen). It may still finish: wait "
              "a little, then check with get_timeline (or get_status) before calling it again.");
    EXPECT_EQ(MCPCallWait::message(Reason::tooLong(), CallState::finished, 120),
              "Orvik finished this call but the answer did not arrive. Check with get_timeline (or get_status) "
              "before calling it again.");
    // Among the texts for a call that took too long, this is the one that says to call again at
    // once, because a call that was still waiting has been dropped and cannot run twice.
    EXPECT_EQ(MCPCallWait::message(Reason::tooLong(), CallState::waiting, 120),
              "Orvik did not get to this call within 2 min (calls before it were still running; Orvik itself "
              "responds). It was dropped and will not run: call it again.");
}

TEST(MCPCallWaitMessage, StillFrozenRefusal) {
    EXPECT_EQ(MCPCallWait::stillFrozenMessage(std::nullopt),
              "Not sent: Orvik is still not responding (it does not answer at all). Tell the user Orvik seems "
              "frozen: they can wait, or force quit it and open it again. Call again once it answers.");
    // The time goes through the same wording as other durations, so 65 s reads "1 min 5 s";
    // without a time the text says that there is no answer at all.
    EXPECT_EQ(MCPCallWait::stillFrozenMessage(65.0),
              "Not sent: Orvik is still not responding (its main thread has been stuck for 1 min 5 s). Tell the "
              "user Orvik seems frozen: they can wait, or force quit it and open it again. Call again once it "
              "answers.");
}

// Each text goes into both variables, so a row shows how one input fares against two defaults, 15
// and 120, and two ranges. Text that is not wholly a number, and not-a-number itself, gives the
// defaults. A number out of range is moved to the nearest bound instead: "-4" gives the least
// probe interval and a give-up time of 0, and "1e10" gives both maxima.
TEST(CallWaiterSettings, ReadWholeNumbersAsGivenWithinWhatTheClockCounts) {
    const struct {
        const char* text;  // nullptr: variable absent
        double probe;
        double giveUp;
    } cases[] = {
        {nullptr, 15, 120},
        {"30", 30, 30},
        {" 30", 15, 120},  // blanks are not part of a number
        {"30s", 15, 120},
        {"", 15, 120},
        {"+2.5", 2.5, 2.5},
        {"1e1", 10, 10},
        {"0x10", 16, 16},
        {"0", CallWaiter::minimumProbeSeconds, 0},
        {"-4", CallWaiter::minimumProbeSeconds, 0},
        {"nan", 15, 120},
        {"inf", CallWaiter::maximumProbeSeconds, CallWaiter::maximumGiveUpSeconds},
        {"1e999", CallWaiter::maximumProbeSeconds, CallWaiter::maximumGiveUpSeconds},
        {"--1", 15, 120},
        // Past a day and past a week: taken as given.
        {"100000", 100000, 100000},
        {"2000000", 2000000, 2000000},
        {"1e9", 1e9, 1e9},
        {"1e10", CallWaiter::maximumProbeSeconds, CallWaiter::maximumGiveUpSeconds},
    };
    for (const auto& c : cases) {
        // A map of its own for each row keeps the settings of the test process out of the result.
        // A null text adds no entries, which stands for absent variables.
        Environment environment;
        if (c.text) {
            environment["TAVLEN_MCP_PROBE_SECONDS"] = c.text;
            environment["TAVLEN_MCP_GIVE_UP_SECONDS"] = c.text;
        }
        const CallWaiter waiter("/nonexistent/socket", environment);
        EXPECT_EQ(waiter.probeEvery(), c.probe) << (c.text ? c.text : "(absent)");
        EXPECT_EQ(waiter.giveUpAfter(), c.giveUp) << (c.text ? c.text : "(absent)");
    }
}

// An application that is not there is not a frozen one. After such a probe the next call must not
// be refused as sent to a stuck application, so the refusal stays absent.
TEST(CallWaiterProbe, NobodyListeningIsUnreachableAndNeverRefuses) {
    CallWaiter waiter("/nonexistent/orvik.sock", {});
    EXPECT_EQ(waiter.probe(std::nullopt, false).kind, CallWaiter::ProbeResult::Kind::unreachable);
    EXPECT_EQ(waiter.stillFrozenRefusal(), std::nullopt);
}

TEST(CallWaiterProbe, TheAnswerLineIsTheProbesWhateverItsId) {
    testing::TemporaryFolder folder;
    const std::string socket = folder.file("orvik.sock");
    // Listening starts before the thread and the first probe, so a probe that connects early waits
    // in the queue instead of being turned away.
    const int listening = mcpkit::MCPUnixSocket::listen(socket);
    // Answers each probe once with its own id, once with another request's id, once with none.
    // Every wait is bounded, so that a probe that never comes fails the test instead of hanging
    // it in the join below.
    std::thread app([&] {
        // One pass for each of the three probes below, in the same order. A probe too few leaves
        // this loop after 30 s.
        for (const char* id : {"own", "other", ""}) {
            if (!mcpkit::MCPUnixSocket::waitReadable(listening, 30)) return;
            const auto fd = mcpkit::MCPUnixSocket::accept(listening);
            if (!fd) return;
            ScopedSocket connection(*fd);
            mcpkit::MCPUnixSocket::setTimeouts(*fd, 30);
            std::optional<std::string> line;
            // An exception that left the thread's function would end the whole test program, so a
            // socket error just ends the thread, and the probe that gets no answer fails its
            // expectation.
            try {
                line = mcpkit::MCPUnixSocket::readLine(*fd, 1 << 20, 30);
            } catch (const mcpkit::MCPUnixSocket::SocketError&) {
                return;
            }
            const auto request = line ? mcpkit::MCPBridge::Request::decode(*line) : std::nullopt;
            // The id is copied from the request when that could be decoded; an "own" pass without
            // a request falls through to the empty id.
            const std::string answerID = std::string(id) == "own" && request ? request->id
                                         : std::string(id) == "other"      ? "00000000-0000-4000-8000-000000000000"
                                                                            : "";
            try {
                mcpkit::MCPUnixSocket::writeLine(
                    *fd, mcpkit::MCPBridge::Response(answerID, mcpkit::MCPBridge::textResult("probe", false),
                                                     std::nullopt, mcpkit::MCPBridge::Health(2.0, std::nullopt))
                             .encoded());
            } catch (const mcpkit::MCPUnixSocket::SocketError&) {
                return;
            }
        }
    });
    CallWaiter waiter(socket, {});
    using Kind = CallWaiter::ProbeResult::Kind;
    // These are EXPECT and not ASSERT for a reason: an early return would skip the join, and
    // destroying a thread that was not joined ends the program.
    EXPECT_EQ(waiter.probe(std::nullopt, false).kind, Kind::health);
    // One request goes on each probe's own connection: whatever id its one answer line carries,
    // that line is the probe's answer.
    EXPECT_EQ(waiter.probe(std::nullopt, false).kind, Kind::health);
    EXPECT_EQ(waiter.probe(std::nullopt, false).kind, Kind::health);
    // The thread still uses the listening socket until it is done, so the join must come before
    // the close.
    app.join();
    ::close(listening);
}

}  // namespace
}  // namespace orvikmcp
