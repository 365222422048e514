// The helper against a stand-in application: answers, launches, frozen and slow applications,
// catalogue updates and refused peers.
#include "mcp-helper/tests/HelperProcess.h"
#include "mcp-helper/tests/StandInApp.h"

#include "mcp-kit/MCPBridge.h"
#include "mcp-kit/MCPCatalogSync.h"
#include "mcp-kit/MCPServerCore.h"
#include "mcp-kit/MCPUnixSocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvikmcp::testing {
namespace {

using mcpkit::JSONValue;
using mcpkit::MCPServerCore;
namespace Bridge = mcpkit::MCPBridge;
using Bridge::CallState;
using Bridge::Health;

const std::string relaunchNote(Bridge::relaunchNote);

// Stops the stand-in at the end of its scope: declared after the locals that the stand-in's
// handlers use, it ends every connection before those locals go, however the test body ends.
struct StopAtScopeEnd {
    StandInApp& app;
    ~StopAtScopeEnd() { app.stop(); }
};

class HelperWithApp : public ::testing::Test {
protected:
    TemporaryFolder folder;
    std::string socket = folder.file("orvik.sock");
    StandInApp app{socket};

    std::map<std::string, std::string> settings(std::map<std::string, std::string> more = {}) const {
        // emplace leaves an existing key alone, so a value passed in by the test wins over these
        // defaults. Launching is switched off here; tests about launching build their own
        // environment instead.
        more.emplace("TAVLEN_MCP_SOCKET", socket);
        more.emplace("TAVLEN_MCP_NO_LAUNCH", "1");
        more.emplace("TAVLEN_MCP_PROVIDERS", folder.file("providers.json"));
        return more;
    }

    // Sends one call and takes the next output line as its answer, so it suits tests with no other
    // call or notification pending. A missing line is reported here and becomes a null value,
    // because a fatal assertion cannot be used in a function that returns a value.
    static JSONValue answerTo(HelperProcess& helper, int id, const std::string& tool,
                              const JSONValue& arguments = JSONValue::object({})) {
        helper.sendJSON(toolCall(id, tool, arguments));
        auto answer = helper.readJSON();
        EXPECT_TRUE(answer) << "no answer to " << tool;
        return answer.value_or(JSONValue());
    }

    // Both ways out of runHelper give status 0, so any other status means that the process ended
    // some other way. Anything written to standard error fails the test as well.
    static void finish(HelperProcess& helper) {
        EXPECT_EQ(helper.waitForExit(), 0);
        EXPECT_EQ(helper.errorOutput(), "");
    }
};

TEST_F(HelperWithApp, ForwardsTheCallAndReturnsTheAppsResult) {
    app.start();
    HelperProcess helper(settings());
    helper.initialize();
    const JSONValue answer = answerTo(helper, 7, "get_status", JSONValue::object({{"screen", true}}));
    EXPECT_EQ(*answer["id"], JSONValue(7));
    EXPECT_FALSE(resultIsError(answer));
    EXPECT_EQ(resultText(answer), R"({"tool":"get_status"})");

    const auto requests = app.requests();
    // One request in all: with no freeze known and a quick answer, the helper sends no probe and
    // no catalogue request beside the call.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].tool, "get_status");
    EXPECT_EQ(requests[0].arguments, JSONValue::object({{"screen", true}}));
    EXPECT_EQ(requests[0].client, "gtest");
    EXPECT_TRUE(requests[0].session.has_value());
    // 36 characters is the length of a UUID in canonical text: 32 hexadecimal digits and 4
    // hyphens.
    EXPECT_EQ(requests[0].id.size(), 36u);
    finish(helper);
}

TEST_F(HelperWithApp, UnknownArgumentNameComesBackAsTheAppsRefusal) {
    app.start();
    HelperProcess helper(settings());
    // Argument names are matched with their case: "Screen" is not "screen", so the call is refused
    // as a whole.
    const JSONValue answer = answerTo(helper, 1, "get_status", JSONValue::object({{"Screen", true}}));
    EXPECT_TRUE(resultIsError(answer));
    EXPECT_EQ(resultText(answer),
              "get_status has no parameter \"Screen\", so nothing was done. Its parameters: film_contract, model, "
              "models, screen. Did you mean \"screen\"?");
    // The helper keeps serving.
    EXPECT_FALSE(resultIsError(answerTo(helper, 2, "get_status")));
    finish(helper);
}

TEST_F(HelperWithApp, SlowCallDoesNotHoldUpLaterRequests) {
    // Set before start(), so that no call can slip through before the hold is in place.
    app.holdCalls();
    app.onCall([&](const Bridge::Request& request) {
        // Holding back just get_timeline lets get_status overtake it on another worker.
        if (request.tool == "get_timeline") app.waitWhileHeld();
        return StandInApp::defaultAnswer(request);
    });
    app.start();
    HelperProcess helper(settings());
    helper.sendJSON(toolCall(1, "get_timeline", JSONValue::object({})));
    helper.sendJSON(toolCall(2, "get_status", JSONValue::object({})));
    auto first = helper.readJSON();
    ASSERT_TRUE(first);
    // The second call answers first, which shows that the first one does not occupy the single
    // path through the helper.
    EXPECT_EQ(*(*first)["id"], JSONValue(2));
    helper.sendJSON(mcpkit::JSONValue::object({{"jsonrpc", "2.0"}, {"id", 3}, {"method", "ping"}}));
    auto ping = helper.readJSON();
    ASSERT_TRUE(ping);
    // A ping is answered on the reading thread, so this shows that the loop still reads while a
    // worker waits.
    EXPECT_EQ(*(*ping)["id"], JSONValue(3));
    // End of input waits for the running call and writes its answer.
    helper.closeInput();
    // Released after the input is closed: the other order would let the answer out while the loop
    // still reads, and the wait in run() for unfinished calls would go untested.
    app.releaseCalls();
    auto last = helper.readJSON();
    ASSERT_TRUE(last);
    EXPECT_EQ(*(*last)["id"], JSONValue(1));
    EXPECT_EQ(resultText(*last), R"({"tool":"get_timeline"})");
    finish(helper);
}

TEST_F(HelperWithApp, HangUpWithoutAnswerIsWorded) {
    app.onCall([](const Bridge::Request&) { return JSONValue(); });
    app.start();
    HelperProcess helper(settings());
    const JSONValue answer = answerTo(helper, 1, "get_status");
    EXPECT_TRUE(resultIsError(answer));
    EXPECT_EQ(resultText(answer), "Orvik closed the connection without answering (it may have quit). Try again.");
    finish(helper);
}

TEST_F(HelperWithApp, AdoptsANewerCatalogueAndTellsTheSession) {
    // The application's catalogue: this build's tools plus one more.
    JSONValue::Array tools = *(*mcpkit::MCPCatalogSync::catalogResult()["tools"]).arrayValue();
    tools.push_back(JSONValue::object({{"name", "extra_tool"},
                                       {"description", "A tool of a newer Orvik."},
                                       {"inputSchema", JSONValue::object({{"type", "object"}})}}));
    // A fingerprint unlike the helper's own is what makes it fetch the catalogue.
    const std::string fingerprint = "00000000000000ff";
    app.setCatalog(fingerprint, JSONValue::object({{"fingerprint", fingerprint},
                                                   {"tools", JSONValue(tools)},
                                                   {"providers", JSONValue::object({})}}));
    app.start();
    HelperProcess helper(settings());
    // The session has to be opened first: announceCatalogue() sends its notification only when the
    // core has a legacy session.
    helper.initialize();
    const JSONValue answer = answerTo(helper, 1, "get_status");
    // The note comes as a content block of its own in front of the application's result, which
    // stays unchanged as block 1.
    EXPECT_EQ(resultText(answer, 0), std::string(mcpkit::MCPCatalogSync::refreshedNote));
    EXPECT_EQ(resultText(answer, 1), R"({"tool":"get_status"})");
    // For a single call the worker sends the answer first and the notification after it, so the
    // order of these two lines is fixed.
    EXPECT_EQ(helper.readLine(), R"({"jsonrpc":"2.0","method":"notifications/tools/list_changed"})");

    helper.sendJSON(request(2, "tools/list", JSONValue::object({})));
    const auto list = helper.readJSON();
    ASSERT_TRUE(list);
    const auto* listed = (*(*list)["result"])["tools"]->arrayValue();
    ASSERT_TRUE(listed);
    // The list now comes from the adopted catalogue: the same number of tools, with the added one
    // in last place.
    EXPECT_EQ(listed->size(), tools.size());
    EXPECT_EQ(*listed->back().stringMember("name"), "extra_tool");
    // The same fingerprint again: no second fetch, no second notice.
    EXPECT_EQ(resultText(answerTo(helper, 3, "extra_tool")), R"({"tool":"extra_tool"})");
    // One fetch in all, although two calls were answered under this fingerprint.
    EXPECT_EQ(app.count(Bridge::catalogTool), 1u);
    finish(helper);
}

TEST_F(HelperWithApp, BatchCallThatAdoptsACatalogueAnnouncesItBeforeTheBatchAnswer) {
    // The tools are the helper's own this time and just the fingerprint differs: the fingerprint
    // decides, not a comparison of the tools.
    const std::string fingerprint = "00000000000000fe";
    const JSONValue current = mcpkit::MCPCatalogSync::catalogResult();
    app.setCatalog(fingerprint, JSONValue::object({{"fingerprint", fingerprint},
                                                   {"tools", *current["tools"]},
                                                   {"providers", JSONValue::object({})}}));
    app.start();
    HelperProcess helper(settings());
    helper.initialize();
    helper.send(R"([{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_status"}},)"
                R"({"jsonrpc":"2.0","id":2,"method":"ping"}])");
    // The reverse of a single call's order: runBatch() announces right after the forwarded call,
    // while the batch's answers are still being collected and go out as one line at the end.
    EXPECT_EQ(helper.readLine(), R"({"jsonrpc":"2.0","method":"notifications/tools/list_changed"})");
    const auto batch = helper.readJSON();
    ASSERT_TRUE(batch && batch->arrayValue());
    // Two answers for two elements: the notification is a line of its own and takes no place in
    // the array.
    ASSERT_EQ(batch->arrayValue()->size(), 2u);
    EXPECT_EQ(resultText((*batch->arrayValue())[0], 0), std::string(mcpkit::MCPCatalogSync::refreshedNote));
    // Answers keep the order of the batch's elements, so the ping is second.
    EXPECT_EQ(*(*batch->arrayValue())[1]["id"], JSONValue(2));
    finish(helper);
}

TEST_F(HelperWithApp, FrozenAppIsGivenUpAtOnceAndLaterCallsAreRefused) {
    // Atomic because the probe handler reads it while the test body changes it between calls.
    std::atomic<double> stuck{35};
    const StopAtScopeEnd stopFirst{app};
    app.holdCalls();
    app.onProbe([&](const Bridge::Request& request) -> std::optional<Health> {
        // A probe that names a call gets its state as well; one without "call" asks about the
        // application's health alone.
        return Health(stuck.load(), request.arguments["call"] ? std::optional(CallState::running) : std::nullopt);
    });
    app.onCall([&](const Bridge::Request& request) {
        if (request.tool == "get_timeline") app.waitWhileHeld();
        return StandInApp::defaultAnswer(request);
    });
    app.start();
    // A give-up time far beyond the test: only the frozen report can end the wait.
    HelperProcess helper(settings({{"TAVLEN_MCP_PROBE_SECONDS", "0.1"}, {"TAVLEN_MCP_GIVE_UP_SECONDS", "600"}}));
    // 35 s is past frozenAfter (30), so decide() gives up at a probe, some tenths of a second into
    // the call. The state "running" selects the wording that the call may still finish.
    const JSONValue frozen = answerTo(helper, 1, "get_timeline");
    EXPECT_TRUE(resultIsError(frozen));
    EXPECT_EQ(resultText(frozen).rfind("Orvik is not responding: its main thread has been stuck for 35 s (the app "
                                       "is frozen; the user sees a spinning wheel). It may have been in the middle "
                                       "of this call",
                                       0),
              0u)
        << resultText(frozen);
    const auto requests = app.requests();
    ASSERT_FALSE(requests.empty());
    // The last thing sent for the call is the abandoning probe, which tells the application that
    // nobody waits for it any more.
    EXPECT_EQ(requests.back().tool, Bridge::probeTool);
    EXPECT_EQ(requests.back().arguments["abandon"] ? *requests.back().arguments["abandon"] : JSONValue(), JSONValue(true));

    // 6 s would not count as frozen for a call under way (30), but after a freeze the smaller
    // bound stillFrozenAfter (5) applies, so the next call is refused.
    stuck = 6;
    const JSONValue refused = answerTo(helper, 2, "get_status");
    EXPECT_EQ(resultText(refused),
              "Not sent: Orvik is still not responding (its main thread has been stuck for 6 s). Tell the user "
              "Orvik seems frozen: they can wait, or force quit it and open it again. Call again once it answers.");
    // The refusal comes before anything is sent: the application has seen probes, but no
    // get_status.
    EXPECT_EQ(app.count("get_status"), 0u);

    // Below the bound of 5 s the helper takes calls to the application again. get_status is not
    // subject to the hold, so it is this lower value that lets it through.
    stuck = 1;
    app.releaseCalls();
    EXPECT_EQ(resultText(answerTo(helper, 3, "get_status")), R"({"tool":"get_status"})");
    finish(helper);
}

TEST_F(HelperWithApp, SlowAppIsGivenUpAfterTheGiveUpTime) {
    // Each case gives the state reported while the helper waits and the one reported to the
    // abandoning probe. running stays running and is worded as still at work; waiting becomes
    // dropped and is worded as not started, with the advice to call again.
    const struct {
        CallState reported;
        CallState afterAbandon;
        std::string start;
        std::string end;
    } cases[] = {
        {CallState::running, CallState::running, "Orvik is still working on this call after ",
         " (it is busy, not frozen). It may still finish: wait a little, then check with get_timeline (or "
         "get_status) before calling it again."},
        {CallState::waiting, CallState::dropped, "Orvik did not get to this call within ",
         " (calls before it were still running; Orvik itself responds). It was dropped and will not run: call it "
         "again."},
    };
    app.holdCalls();
    // The loop below changes both states between calls while the probe handler may be reading
    // them.
    std::atomic<CallState> reported{CallState::running};
    std::atomic<CallState> afterAbandon{CallState::running};
    const StopAtScopeEnd stopFirst{app};
    app.onProbe([&](const Bridge::Request& request) -> std::optional<Health> {
        // The main thread is reported as stuck for 0 s throughout, so the freeze rule cannot fire
        // and the give-up time of 0.5 s ends each wait.
        if (!request.arguments["call"]) return Health(0.0, std::nullopt);
        return Health(0.0, request.arguments["abandon"] ? afterAbandon.load() : reported.load());
    });
    app.onCall([&](const Bridge::Request& request) {
        if (request.tool == "get_timeline") app.waitWhileHeld();
        return StandInApp::defaultAnswer(request);
    });
    app.start();
    HelperProcess helper(settings({{"TAVLEN_MCP_PROBE_SECONDS", "0.1"}, {"TAVLEN_MCP_GIVE_UP_SECONDS", "0.5"}}));
    int id = 0;
    for (const auto& c : cases) {
        reported = c.reported;
        afterAbandon = c.afterAbandon;
        // The time waited stands between start and end and depends on the machine's load, so just
        // the text around it is compared. Just over 0.5 s would read "1 s".
        const std::string text = resultText(answerTo(helper, ++id, "get_timeline"));
        EXPECT_EQ(text.rfind(c.start, 0), 0u) << text;
        EXPECT_TRUE(text.ends_with(c.end)) << text;
        // A busy application is no frozen one: the next call goes through.
        EXPECT_EQ(resultText(answerTo(helper, ++id, "get_status")), R"({"tool":"get_status"})");
    }
    // The handlers of both abandoned get_timeline calls are still held; they are let go before the
    // helper is asked to end.
    app.releaseCalls();
    finish(helper);
}

TEST_F(HelperWithApp, SilentAppIsGivenUpAndRefusedUntilItIsGone) {
    app.holdCalls();
    // No health at all stands for an application that does not answer probes. decide() then gives
    // the reason NoAnswer, but not before 0.3 s have passed.
    app.onProbe([](const Bridge::Request&) -> std::optional<Health> { return std::nullopt; });
    app.onCall([&](const Bridge::Request& request) {
        app.waitWhileHeld();
        return StandInApp::defaultAnswer(request);
    });
    app.start();
    HelperProcess helper(settings({{"TAVLEN_MCP_PROBE_SECONDS", "0.1"}, {"TAVLEN_MCP_GIVE_UP_SECONDS", "0.3"}}));
    const std::string silent = resultText(answerTo(helper, 1, "get_timeline"));
    EXPECT_EQ(silent.rfind("Orvik did not answer within ", 0), 0u) << silent;
    // With no stuck time to quote, stillFrozenMessage() uses its other wording. The second call is
    // refused without waiting for an answer to the call itself.
    EXPECT_EQ(resultText(answerTo(helper, 2, "get_status")),
              "Not sent: Orvik is still not responding (it does not answer at all). Tell the user Orvik seems "
              "frozen: they can wait, or force quit it and open it again. Call again once it answers.");
    // Once nothing listens any more, the earlier silence no longer counts: the helper finds no
    // application, and since launching is off it asks the user to open it.
    app.stop();
    EXPECT_EQ(resultText(answerTo(helper, 3, "get_status")), "Orvik is not running. Ask the user to open Orvik.");
    finish(helper);
}

TEST_F(HelperWithApp, PartialAnswersAreBoundedByTheGiveUpTime) {
    // Each call's answer stops half-way through its line; the connection's 120 s time-out must
    // not be what ends the wait, and a batch of such calls must not add those time-outs up.
    // The stall is the stand-in's own hold: it outlives this body, is bounded and ends when the
    // stand-in stops, so a handler still stalling after the body cannot hang the test.
    app.holdCalls();
    app.onRawAnswer([this](int fd, const Bridge::Request& request) {
        // Half of the line holds no line feed, so the helper has some bytes of an answer but no
        // complete line, and goes on waiting.
        const std::string line = Bridge::Response(request.id, Bridge::textResult("late", false)).encoded();
        (void)!::write(fd, line.data(), line.size() / 2);
        app.waitWhileHeld();
    });
    // The state "finished" leads to the wording that the answer did not arrive, although part of
    // it did.
    app.onProbe([](const Bridge::Request& request) -> std::optional<Health> {
        return Health(0.0, request.arguments["call"] ? std::optional(CallState::finished) : std::nullopt);
    });
    app.start();
    HelperProcess helper(settings({{"TAVLEN_MCP_PROBE_SECONDS", "0.1"}, {"TAVLEN_MCP_GIVE_UP_SECONDS", "0.5"}}));
    const auto start = std::chrono::steady_clock::now();
    // The calls of a batch run in turn, so their waits add up: two give-up times of 0.5 s come to
    // roughly one second.
    helper.send(R"([{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_status"}},)"
                R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"get_timeline"}}])");
    const auto batch = helper.readJSON();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Released before the assertions, so that a failing one does not leave the stalled handlers
    // held.
    app.releaseCalls();
    ASSERT_TRUE(batch && batch->arrayValue());
    ASSERT_EQ(batch->arrayValue()->size(), 2u);
    for (const JSONValue& answer : *batch->arrayValue()) {
        EXPECT_TRUE(resultIsError(answer));
        EXPECT_EQ(resultText(answer),
                  "Orvik finished this call but the answer did not arrive. Check with get_timeline (or get_status) "
                  "before calling it again.");
    }
    // 30 s is far above the second or so expected and far below one socket time-out of 120 s, so a
    // slow machine passes and a wait for that time-out fails.
    EXPECT_LT(took, 30.0) << "the partial answers held the calls for the socket time-out";
    finish(helper);
}

// An application that sends half an answer and then stalls: the call is looked at only every
// probe interval, so with an interval longer than the give-up time it is given up at the first
// probe, and that probe (naming the call, not abandoning it) comes before the abandoning one.
TEST_F(HelperWithApp, AStalledAppIsGivenUpAtTheFirstProbeAtOrAfterTheGiveUpTime) {
    // The silent case has to come last: after a silent give-up the helper checks on the
    // application before the next call and may refuse it, which would change that case's probes.
    const struct {
        std::string name;
        bool probesAnswer;
        std::string start;
    } cases[] = {
        {"busy", true, "Orvik is still working on this call after "},
        {"silent", false, "Orvik did not answer within "},
    };
    std::atomic<bool> probesAnswer{true};
    app.holdCalls();
    app.onRawAnswer([this](int fd, const Bridge::Request& request) {
        const std::string line = Bridge::Response(request.id, Bridge::textResult("late", false)).encoded();
        (void)!::write(fd, line.data(), line.size() / 2);
        app.waitWhileHeld();
    });
    app.onProbe([&](const Bridge::Request& request) -> std::optional<Health> {
        // Read on each probe, so one handler serves both cases: no answer makes the reason
        // NoAnswer, an answer with 0 s stuck makes it TooLong.
        if (!probesAnswer) return std::nullopt;
        return Health(0.0, request.arguments["call"] ? std::optional(CallState::running) : std::nullopt);
    });
    const StopAtScopeEnd stopFirst{app};
    app.start();
    // The first look at the call comes at 1.6 s, already past the give-up time of 0.5 s, so no
    // second ordinary probe is due.
    HelperProcess helper(settings({{"TAVLEN_MCP_PROBE_SECONDS", "1.6"}, {"TAVLEN_MCP_GIVE_UP_SECONDS", "0.5"}}));
    int id = 0;
    for (const auto& c : cases) {
        probesAnswer = c.probesAnswer;
        const std::size_t before = app.requests().size();
        const std::string text = resultText(answerTo(helper, ++id, "get_timeline"));
        EXPECT_EQ(text.rfind(c.start, 0), 0u) << c.name << ": " << text;
        std::vector<std::string> probes;
        const auto requests = app.requests();
        for (std::size_t i = before; i < requests.size(); ++i) {
            const auto& r = requests[i];
            if (r.tool != Bridge::probeTool) continue;
            // "abandon" is tested first because an abandoning probe may name its call too and
            // would then be taken for an ordinary one.
            probes.push_back(r.arguments["abandon"] ? "abandon" : r.arguments["call"] ? "call" : "health");
        }
        // Equality also rules out a further probe: one look at the call, then the abandoning one.
        EXPECT_EQ(probes, (std::vector<std::string>{"call", "abandon"})) << c.name;
    }
    app.releaseCalls();
    finish(helper);
}

// A busy answer never started the call: the helper sends it again within its give-up time and
// passes the busy answer on only once that time is over.
TEST_F(HelperWithApp, BusyAnswersAreSentAgainWithinTheGiveUpTime) {
    // Three busy answers, then the real one. The decrement yields 3, 2 and 1 for the busy ones and
    // 0 for the fourth request, which is answered.
    std::atomic<int> busyLeft{3};
    app.onCall([&](const Bridge::Request& request) {
        // get_timeline is tested first, so its requests are busy without end and do not use up the
        // counter.
        if (request.tool == "get_timeline" || busyLeft-- > 0) return Bridge::textResult(Bridge::busyText, true);
        return StandInApp::defaultAnswer(request);
    });
    const StopAtScopeEnd stopFirst{app};
    app.start();
    HelperProcess helper(settings({{"TAVLEN_MCP_GIVE_UP_SECONDS", "1"}}));
    EXPECT_EQ(resultText(answerTo(helper, 1, "get_status")), R"({"tool":"get_status"})");
    // Four requests for one call: three busy answers and the one that was carried out. The client
    // saw a single answer.
    EXPECT_EQ(app.count("get_status"), 4u);
    const JSONValue busy = answerTo(helper, 2, "get_timeline");
    EXPECT_TRUE(resultIsError(busy));
    EXPECT_EQ(resultText(busy), Bridge::busyText);
    // How many times the call fits into one second depends on timing, so the test asks for no more
    // than proof that it was sent again.
    EXPECT_GT(app.count("get_timeline"), 1u);
    finish(helper);
}

// The answer's id is not compared with the call's: the first line on the call's connection is
// its answer, and what follows it is dropped.
TEST_F(HelperWithApp, TheFirstAnswerLineIsTheCallsAnswerWhateverItsId) {
    const struct {
        std::string name;
        std::vector<std::string> lines;  // "<id>" stands for the call's own id
        std::string expected;
    } cases[] = {
        {"another id, then the call's own id",
         {R"({"bridge":1,"id":"00000000-0000-4000-8000-000000000000","result":{"content":[{"type":"text","text":"other"}],"isError":false}})",
          R"({"bridge":1,"id":"<id>","result":{"content":[{"type":"text","text":"mine"}],"isError":false}})"},
         "other"},
        {"another id only, then the hang-up",
         {R"({"bridge":1,"id":"00000000-0000-4000-8000-000000000000","result":{"content":[{"type":"text","text":"other"}],"isError":false}})"},
         "other"},
        {"the empty id of a request the application could not read",
         {R"({"bridge":1,"id":"","result":{"content":[{"type":"text","text":"unreadable"}],"isError":true}})"},
         "unreadable"},
    };
    // The handler looks its case up here; the test sets it before each call, and no call is
    // pending then.
    std::atomic<std::size_t> current{0};
    const StopAtScopeEnd stopFirst{app};
    app.onRawAnswer([&](int fd, const Bridge::Request& request) {
        // Each line is copied, because the call's own id is written into it and the table has to
        // stay as it is.
        for (std::string line : cases[current].lines) {
            // 4 is the length of "<id>". Lines without the marker go out unchanged.
            if (const auto at = line.find("<id>"); at != std::string::npos) line.replace(at, 4, request.id);
            mcpkit::MCPUnixSocket::writeLine(fd, line);
        }
    });
    app.start();
    HelperProcess helper(settings());
    int id = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        current = i;
        // In the first case "mine" carries the matching id but comes second, so "other" is the
        // answer. The next call is not disturbed by the line left over, as each call has its own
        // connection.
        EXPECT_EQ(resultText(answerTo(helper, ++id, "get_status")), cases[i].expected) << cases[i].name;
    }
    finish(helper);
}

// A large answer given again and again, then changed, short, spelled apart and given again: every
// line the helper writes is the plain writing of its response, in the plain and the decorated shape.
TEST_F(HelperWithApp, RepeatedLargeAnswersAreWrittenAsPlainWritingWritesThem) {
    // Quotes, a backslash, a control character, line breaks and tabs all need escaping in JSON,
    // and the accented letter takes more than one byte in UTF-8. At 300000 bytes or more the text
    // is well over smallestKeptBytes (65536), so its content array qualifies to be kept.
    std::string large;
    for (int i = 0; large.size() < 300000; ++i)
        large += "{\"shot\":" + std::to_string(i) + ",\"take\":\"caf\u00e9 \\ \x01\"}\n\t";
    std::string changed = large;
    // The change sits in the middle, so a comparison of the beginning, the end or just the first
    // block would miss it.
    changed.replace(changed.size() / 2, 1, "\u00e9");
    const std::map<std::string, std::string> texts = {{"large", large}, {"changed", changed}, {"short", "short"}};
    const StopAtScopeEnd stopFirst{app};
    app.onRawAnswer([&](int fd, const Bridge::Request& request) {
        // The tool's "project" argument tells the handler which text to send; without it the short
        // one is used.
        const std::string* name = request.arguments.stringMember("project");
        const std::string wanted = name ? *name : "short";
        if (wanted == "spelled apart") {
            // The same answer with its members in another order: nothing to take, read as usual.
            const std::string text = JSONValue(large).encodedData();
            // Put together by hand because the order of the members is the point: the result comes
            // first and the bridge and id last.
            mcpkit::MCPUnixSocket::writeLine(fd, R"({"result":{"isError":false,"content":[{"type":"text","text":)" +
                                                     text + R"(}]},"id":")" + request.id + R"(","bridge":1})");
            return;
        }
        const Bridge::Response response(request.id, Bridge::textResult(texts.at(wanted), false));
        mcpkit::MCPUnixSocket::writeLine(fd, response.encoded());
    });
    app.start();
    HelperProcess helper(settings());
    helper.initialize();
    // The first call meets an empty memory and the next two repeat its answer. "changed" then
    // replaces what is kept, "short" is too small to do so, and "changed" returns after it. The
    // last two give the value of "large" in another layout and then in the usual one.
    const std::pair<std::string, std::string> calls[] = {
        {"large", large}, {"large", large},         {"large", large},   {"changed", changed},
        {"short", "short"}, {"changed", changed},   {"spelled apart", large}, {"large", large},
    };
    int id = 0;
    // The second round runs on the same helper, so it starts with what the first one left in
    // memory.
    for (const bool modern : {false, true}) {
        for (const auto& [name, text] : calls) {
            SCOPED_TRACE((modern ? "decorated, " : "plain, ") + name);
            JSONValue::Members params{{"name", "get_timeline"}, {"arguments", JSONValue::object({{"project", name}})}};
            // Naming a protocol version in the call's own "_meta" makes the core decorate the
            // result, so the kept content is written with other members beside it.
            if (modern)
                params.emplace_back("_meta",
                                    JSONValue::object({{"io.modelcontextprotocol/protocolVersion", "2025-11-25"}}));
            helper.sendJSON(request(++id, "tools/call", JSONValue::object(params)));
            const auto line = helper.readLine();
            ASSERT_TRUE(line);
            const JSONValue answer = JSONValue::decode(*line);
            // Decoding the line and encoding it again gives the same bytes, so a line put together
            // from kept pieces cannot be told from one written in full.
            EXPECT_EQ(*line, answer.encodedData());
            // Compared as a condition, so that a failure does not print hundreds of kilobytes.
            EXPECT_TRUE(resultText(answer) == text) << "the text differs";
            EXPECT_EQ(answer["result"]->objectValue()->count("_meta"), modern ? 1u : 0u);
            if (!modern) {
                // In the plain shape the whole expected response is known, so the line is also
                // compared with one built independently of the helper.
                EXPECT_TRUE(*line == MCPServerCore::success(id, Bridge::textResult(text, false)).encodedData());
            }
        }
    }
    finish(helper);
}

// A fake application executable: it notes each launch in a file; the stand-in starts listening
// once it sees the note.
void writeFakeApp(const std::string& folder, const std::string& marker) {
    // The script lists its open descriptors before it notes the launch, so that list is there once
    // the note is seen. The list is overwritten by each launch, while the note gains one line per
    // launch, which is what lineCount() counts.
    const std::string path = folder + "/orvik";
    std::ofstream(path) << "#!/bin/sh\n"
                        << "ls /proc/self/fd > '" << marker << ".fds'\n"
                        << "echo launched >> '" << marker << "'\n";
    ::chmod(path.c_str(), 0755);
}

// A file that does not exist yet gives 0, which the callers read as "not launched so far".
std::size_t lineCount(const std::string& path) {
    std::ifstream file(path);
    std::size_t n = 0;
    for (std::string line; std::getline(file, line);) ++n;
    return n;
}

void startWhenLaunched(StandInApp& app, const std::string& marker) {
    // Bounded: a helper that never launches fails the test on its answers instead of hanging it here.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (lineCount(marker) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Later than the helper's first retry, so that concurrent calls really wait together.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    app.start();
}

// Calls that arrive together while nothing listens each start the application and wait on their
// own (of launches at one moment, the real one lets the first serve and the others hand over).
TEST_F(HelperWithApp, EveryConcurrentCallThatFindsNothingLaunchesAndNotesIt) {
    TemporaryFolder bundle;
    const std::string marker = folder.file("launches");
    writeFakeApp(bundle.path(), marker);
    // Built by hand, since settings() would switch launching off. TAVLEN_MCP_APP names the folder
    // that holds the executable.
    std::map<std::string, std::string> env{{"TAVLEN_MCP_SOCKET", socket},
                                           {"TAVLEN_MCP_APP", bundle.path()},
                                           {"TAVLEN_MCP_PROVIDERS", folder.file("providers.json")}};
    HelperProcess helper(env);
    helper.initialize();
    std::thread starter([&] { startWhenLaunched(app, marker); });
    for (int id = 1; id <= 3; ++id) helper.sendJSON(toolCall(id, "get_status", JSONValue::object({})));
    // The three answers may come in any order, so their ids are not compared.
    for (int n = 0; n < 3; ++n) {
        const auto answer = helper.readJSON();
        ASSERT_TRUE(answer);
        EXPECT_FALSE(resultIsError(*answer));
        // The note is block 0 and the result block 1, in each of the three answers: every call
        // that launched says so, not just the first.
        EXPECT_EQ(resultText(*answer, 0), relaunchNote);
        EXPECT_EQ(resultText(*answer, 1), R"({"tool":"get_status"})");
    }
    starter.join();
    // One line per launch: three calls that found nothing made three launches.
    EXPECT_EQ(lineCount(marker), 3u);
    // The application inherits nothing but its three standard descriptors (and the shell's own).
    std::ifstream fds(marker + ".fds");
    std::vector<std::string> open;
    for (std::string fd; std::getline(fds, fd);) open.push_back(fd);
    // Four at most: 0, 1 and 2, and the one that ls itself opens to read the folder.
    EXPECT_LE(open.size(), 4u) << "descriptors leaked into the application";
    // Once it answers, later calls carry no note.
    EXPECT_EQ(resultText(answerTo(helper, 4, "get_status")), R"({"tool":"get_status"})");
    finish(helper);
}

TEST_F(HelperWithApp, AListenerThatNeverAcceptsIsGivenUpWithinTheGiveUpTime) {
    // A listener with room for one waiting connection, and that one taken.
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure starts zeroed, so the copied path is terminated as long as it is shorter than
    // sun_path.
    std::memcpy(address.sun_path, socket.data(), socket.size());
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // With a backlog of 0 Linux still queues one connection, which the connect below takes up. The
    // helper's connection then finds no room and has to wait.
    ASSERT_EQ(::listen(listening, 0), 0);
    const int queued = mcpkit::MCPUnixSocket::connect(socket, 5);

    HelperProcess helper(settings({{"TAVLEN_MCP_GIVE_UP_SECONDS", "1"}}));
    const JSONValue answer = answerTo(helper, 1, "get_status");
    EXPECT_TRUE(resultIsError(answer));
    // The error names the connect step: nothing was sent, so there is no call state to report and
    // no probe wording.
    EXPECT_EQ(resultText(answer), "Could not talk to Orvik: connect(" + socket + "): timed out");
    finish(helper);
    ::close(queued);
    ::close(listening);
}

// The call's connection has send and receive time-outs of 120 s whatever the give-up time: a
// request that an application does not read waits in its write until the application goes.
TEST_F(HelperWithApp, ARequestTheApplicationDoesNotReadWaitsForTheCallsTimeOut) {
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket.data(), socket.size());
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listening, 4), 0);
    HelperProcess helper(settings({{"TAVLEN_MCP_GIVE_UP_SECONDS", "1"}, {"TAVLEN_MCP_PROBE_SECONDS", "0.5"}}));
    // 8 MiB is far more than a socket buffers, so the write fills the buffer and then blocks, as
    // nobody accepts or reads.
    helper.sendJSON(toolCall(1, "get_status", JSONValue::object({{"text", std::string(8 << 20, 'x')}})));
    // Long past the give-up time the application goes; the write was still waiting for it.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ::close(listening);
    const auto answer = helper.readJSON();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(resultIsError(*answer));
    // Just the beginning is compared, because the system's own error text follows it.
    EXPECT_EQ(resultText(*answer).rfind("Could not talk to Orvik: ", 0), 0u) << resultText(*answer);
    // A socket time-out shows up as EAGAIN. Its text must be absent: the wait ended because the
    // listener was closed, not because 120 s had passed.
    EXPECT_EQ(resultText(*answer).find(std::strerror(EAGAIN)), std::string::npos) << resultText(*answer);
    finish(helper);
}

// Calls run side by side: a later call connects and writes while an earlier one still waits in
// its write (an application that does not read that request), not once the earlier is written.
TEST_F(HelperWithApp, ALaterCallGoesOutWhileAnEarlierOneWaitsInItsWrite) {
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socket.data(), socket.size());
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listening, 4), 0);
    HelperProcess helper(settings());
    helper.sendJSON(toolCall(1, "get_status", JSONValue::object({{"text", std::string(8 << 20, 'x')}})));
    // Waits for a connection for a bounded time and gives -1 when none comes, so a missing one
    // fails an expectation instead of blocking in accept.
    auto accepted = [&](int milliseconds) {
        pollfd ready{listening, POLLIN, 0};
        return ::poll(&ready, 1, milliseconds) == 1 ? ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    };
    // Accepted but not read from: the first request stays stuck in its write for as long as this
    // descriptor is open.
    const int first = accepted(10'000);
    ASSERT_GE(first, 0);
    // Sent after the first connection has been seen, so there is no doubt which call is the
    // earlier one.
    helper.sendJSON(toolCall(2, "get_status", JSONValue::object({})));
    // The earlier call's request is never read; the later one's connection comes all the same.
    const int second = accepted(2'000);
    EXPECT_GE(second, 0) << "the later call waited for the earlier one's write";
    if (second >= 0) ::close(second);
    ::close(first);
    ::close(listening);
    // Closing the connections ends both calls, and each still gets its answer line; what the line
    // says is not the point here.
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(helper.readJSON());
    finish(helper);
}

TEST_F(HelperWithApp, LaunchFailureIsWorded) {
    // The folder named for the application does not exist, so the launch itself fails, and the
    // system's text for that error is passed on.
    HelperProcess helper({{"TAVLEN_MCP_SOCKET", socket}, {"TAVLEN_MCP_APP", folder.file("no-bundle")}});
    EXPECT_EQ(resultText(answerTo(helper, 1, "get_status")), "Could not start Orvik: No such file or directory");
    finish(helper);
}

TEST_F(HelperWithApp, BundleBesideTheHelperGivesTheVersionAndIsLaunched) {
    // The helper copied into a folder with an orvik executable: that folder is its bundle.
    TemporaryFolder bundle;
    // The note is written outside the bundle, in the fixture's folder, so the bundle holds just
    // the application and the helper.
    const std::string marker = folder.file("launches");
    writeFakeApp(bundle.path(), marker);
    std::filesystem::copy_file(std::string(ORVIK_BINARY_DIR) + "/orvik-mcp", bundle.file("orvik-mcp"));
    // A second copy with no orvik executable beside it serves as the counterpart.
    TemporaryFolder alone;
    std::filesystem::copy_file(std::string(ORVIK_BINARY_DIR) + "/orvik-mcp", alone.file("orvik-mcp"));

    HelperProcess outside({{"TAVLEN_MCP_SOCKET", socket}, {"TAVLEN_MCP_NO_LAUNCH", ""}}, alone.file("orvik-mcp"));
    // Without a bundle the helper has no application version to report and gives "dev".
    EXPECT_EQ(*(*(*outside.initialize()["result"])["serverInfo"])["version"], JSONValue("dev"));
    finish(outside);

    // TAVLEN_MCP_APP is not set, so the version and the launch below can come from nothing but the
    // helper's own folder.
    HelperProcess inside({{"TAVLEN_MCP_SOCKET", socket}}, bundle.file("orvik-mcp"));
    EXPECT_EQ(*(*(*inside.initialize()["result"])["serverInfo"])["version"], JSONValue(ORVIK_TEST_VERSION));
    std::thread starter([&] { startWhenLaunched(app, marker); });
    // The relaunch note in block 0 shows that this call started the executable found beside the
    // helper.
    EXPECT_EQ(resultText(answerTo(inside, 1, "get_status")), relaunchNote);
    starter.join();
    finish(inside);
}

TEST_F(HelperWithApp, ListenerOfAnotherUserIsNeverTalkedTo) {
    // Taking on another user's identity in the child needs root, so an ordinary run skips this
    // test.
    if (::getuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
    ::chmod(folder.path().c_str(), 0777);
    // The child writes one byte into this pipe when its socket is ready, so the helper is not
    // started before there is something to connect to.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    // The group is given up before the user: once the user is no longer root, the process may not
    // change its group.
    if (child == 0) {
        // As user nobody: listen, and answer every connection with a well-formed answer.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
        const int fd = mcpkit::MCPUnixSocket::listen(socket);
        ::chmod(socket.c_str(), 0777);
        (void)!::write(ready[1], "x", 1);
        // The child has no way out of this loop of its own; the test kills it at the end and
        // collects it with waitpid.
        for (;;) {
            const auto connection = mcpkit::MCPUnixSocket::accept(fd);
            if (!connection) continue;
            // The helper may hang up without reading, which makes this write fail. The child has
            // to survive that and go on serving.
            try {
                mcpkit::MCPUnixSocket::writeLine(
                    *connection, Bridge::Response("", Bridge::textResult("from another user", false)).encoded());
            } catch (...) {
            }
            ::close(*connection);
        }
    }
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    {
        // The application folder does not exist: had the helper treated the socket as free and
        // tried to launch, the answer would be "Could not start Orvik" instead.
        HelperProcess helper({{"TAVLEN_MCP_SOCKET", socket}, {"TAVLEN_MCP_APP", folder.file("none")}});
        const JSONValue answer = answerTo(helper, 1, "get_status");
        EXPECT_TRUE(resultIsError(answer));
        // The text "from another user" does not appear: the helper refuses by the owner of the
        // listening process, however well-formed the answer waiting there is.
        EXPECT_EQ(resultText(answer),
                  "Orvik is not running as this user: a process of another user holds its socket, so nothing was "
                  "sent. Ask the user to quit that process and open Orvik.");
        finish(helper);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

}  // namespace
}  // namespace orvikmcp::testing
