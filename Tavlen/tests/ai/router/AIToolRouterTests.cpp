#include "Tavlen/ai/router/AIToolRouter.h"
#include "Tavlen/ai/router/AIArgumentBounds.h"
#include "Tavlen/ai/router/AIInvalidParameter.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <vector>

namespace tavlen {
namespace {

using mcpkit::JSONValue;
using mcpkit::MCPToolName;
using mcpkit::MCPBridge::Request;

// The text of the first content entry. Nothing is checked on the way, so the result must already
// be an answer whose first entry is text.
std::string text(const JSONValue& result) {
    return *(*result["content"]->arrayValue())[0].stringMember("text");
}

// A router over projects p1 (main window) and p2, whose bodies the test holds and releases.
class AIToolRouterTest : public ::testing::Test {
protected:
    // The callbacks are given by position, so their order must follow the members of Projects:
    // first the main window's project, then the test for an open project. Only p1 and p2 are open;
    // an id such as p9 or p7 stands for a project that is not. The empty entries are callbacks
    // left unset.
    void SetUp() override {
        router.setProjects({[] { return std::optional<std::string>("p1"); },
                            [](const std::string& id) { return id == "p1" || id == "p2"; },
                            [](const std::string& id) {
                                // The last argument is the id that an answer later shows as
                                // project->id.
                                return std::optional(mcpkit::MCPBridge::ProjectStamp("run-1", {}, id, id));
                            },
                            {},
                            {},
                            {},
                            {},
                            {}});
    }

    // The body of `tool` records its start and waits until the test ends it.
    void hold(MCPToolName tool) {
        // Moving the callback into pending keeps the call running after the body returns; until
        // the test calls it, later calls on the same project stay queued.
        router.setBody(tool, [this](const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done) {
            started.push_back(call.request.id);
            contexts[call.request.id] = context;
            pending[call.request.id] = std::move(done);
        });
    }

    // The default onStart returns true and lets the call run; one that returns false drops it. The
    // request keeps its default session and client, which later tests see as "anonymous" and "AI".
    void send(const std::string& id, const std::string& tool, JSONValue arguments = JSONValue::object({}),
              std::function<bool()> onStart = [] { return true; }) {
        Request request(id, tool, std::move(arguments));
        router.handleToolCall(request, std::move(onStart), [this, id](AIToolRouter::Answer answer) {
            answers[id] = std::move(answer);
        });
    }

    void end(const std::string& id, JSONValue payload = JSONValue::object({{"ok", true}})) {
        // The callback is taken out of the map before it is called, because ending a call can
        // start the next queued one at once, and that body writes to the same map. An id that is
        // not pending makes at() throw.
        auto done = std::move(pending.at(id));
        pending.erase(id);
        done(AIToolResult::ok(std::move(payload)));
    }

    AIToolRouter router;
    // The ids in the order their bodies began, which can differ from the order in which they were
    // sent.
    std::vector<std::string> started;
    std::map<std::string, AICallContext> contexts;
    std::map<std::string, AIToolRouter::Done> pending;
    // Indexing with an id that has no answer adds an empty one, so contains() is the way to ask
    // whether a call was answered.
    std::map<std::string, AIToolRouter::Answer> answers;
};

TEST_F(AIToolRouterTest, ChecksComeFirstAndNeverStartTheCall) {
    bool startCalled = false;
    // The assignment yields true, so this both records that it was asked and would let the call
    // run.
    auto onStart = [&] { return startCalled = true; };
    Request old("v", "get_status", JSONValue::object({}));
    // A request from another bridge version is refused even for a tool that exists and has valid
    // arguments.
    old.bridge = 2;
    router.handleToolCall(old, onStart, [this](AIToolRouter::Answer a) { answers["v"] = a; });
    send("u", "make_coffee", JSONValue::object({}), onStart);
    send("a", "seek", JSONValue::object({{"colour", "red"}}), onStart);

    EXPECT_EQ(text(answers["v"].result),
              "This Orvik and its AI helper come from different versions. Ask the user to restart the AI app.");
    EXPECT_EQ(text(answers["u"].result), "This Orvik does not have the tool make_coffee. Ask the user to update Orvik.");
    EXPECT_NE(text(answers["a"].result).find("colour"), std::string::npos);
    for (auto& [id, answer] : answers) EXPECT_EQ(answer.result["isError"]->boolValue(), true) << id;
    EXPECT_FALSE(startCalled);
}

// Bounds are kept before the call is ordered, its project looked up or its body run; what a body
// repeats of a long argument comes back shortened, and a tool name is never repeated whole.
TEST_F(AIToolRouterTest, ArgumentsOutOfBoundsNeverReachTheBodyAndLongOnesAreQuotedShort) {
    // With a body in place, a seek that slipped past the checks would show up in started.
    hold(MCPToolName::seek);
    bool startCalled = false;
    auto onStart = [&] { return startCalled = true; };
    // Two things are wrong here, the start time and the project p9, which is not open. The answer
    // names start, which shows that the bounds are checked before the project is looked up.
    send("far", "edit_clip", JSONValue::object({{"clip_id", "c1"}, {"start", 1e15}, {"project", "p9"}}), onStart);
    // 1 << 20 is 1048576 bytes, the count the refusal gives against the limit of 40000.
    send("long", "seek", JSONValue::object({{"project", std::string(1 << 20, 'p')}}), onStart);
    send("tool", std::string(1 << 20, 't'), JSONValue::object({}), onStart);
    EXPECT_TRUE(started.empty());
    EXPECT_FALSE(startCalled);
    const JSONValue far = JSONValue::decode(text(answers["far"].result));
    EXPECT_EQ(*far.stringMember("status"), "invalid_parameter");
    EXPECT_EQ(*far.stringMember("parameter"), "start");
    EXPECT_EQ(text(answers["long"].result), "project is too long (1048576 bytes; at most 40000). Nothing was done.");
    EXPECT_LT(text(answers["tool"].result).size(), 300u);

    // The path is 7 + 3000 + 4 = 3011 bytes long. It is short enough to reach the body, but the
    // body's message repeats it whole and the answer must hold the shortened form.
    const std::string file = "/media/" + std::string(3000, 'f') + ".mp4";
    router.setBody(MCPToolName::look, [file](const AIToolRouter::Call&, const AICallContext&, AIToolRouter::Done done) {
        done(AIToolError(file + " does not exist."));
    });
    send("look", "look", JSONValue::object({{"file", file}}));
    EXPECT_EQ(text(answers["look"].result), AIArgumentBounds::quotedArgument(file) + " does not exist.");
}

// A time past the bound that its tool answers itself reaches the body held to the bound, written as a
// number or as text; what the body says of it names the time that was asked.
TEST_F(AIToolRouterTest, ATimePastTheBoundReachesItsToolHeldToTheBound) {
    // Collects the times as the body sees them, to compare with what the answers say.
    std::vector<double> read;
    router.setBody(MCPToolName::seek, [&read](const AIToolRouter::Call& call, const AICallContext&, AIToolRouter::Done done) {
        const double time = *call.arguments.number("time");
        read.push_back(time);
        // The body knows only the held time, here -360000, and reports that as the requested one;
        // the answer must still say -399999.
        if (time < 0) return done(invalidParameterError("time", 0, 10, time));
        done(AIToolResult::ok(JSONValue::object(
            {{"playhead", 10.0},
             {"adjustments", JSONValue(JSONValue::Array{JSONValue::object({{"parameter", "time"}, {"requested", time}})})}})));
    });
    send("far", "seek", JSONValue::object({{"time", 1e15}}));
    send("text", "seek", JSONValue::object({{"time", "1e300"}}));
    send("before", "seek", JSONValue::object({{"time", -399'999.0}}));
    // Times are held to 360000 on either side of zero: 1e15 and the text "1e300" both become
    // 360000, and -399999 becomes -360000.
    EXPECT_EQ(read, (std::vector<double>{360'000, 360'000, -360'000}));
    const JSONValue far = JSONValue::decode(text(answers["far"].result));
    // The body wrote 360000 as "requested", so the 1e15 found here was put back after the body
    // ended.
    EXPECT_EQ((*far["adjustments"]->arrayValue())[0]["requested"]->doubleValue(), 1e15) << text(answers["far"].result);
    const JSONValue asText = JSONValue::decode(text(answers["text"].result));
    EXPECT_EQ((*asText["adjustments"]->arrayValue())[0]["requested"]->doubleValue(), 1e300);
    EXPECT_EQ(answers["before"].result["isError"]->boolValue(), true);
    // rfind with position 0 can match only at the start, so this checks how the message begins and
    // leaves its end open.
    EXPECT_EQ(JSONValue::decode(text(answers["before"].result)).stringMember("error")->rfind(
                  "time must be 0.0 to 10.0; requested -399999.0. Use 0.0.", 0),
              0u)
        << text(answers["before"].result);
}

// The router does not count a list: a list over its tool's count whose entries carry an unknown
// field gets the name check's words, and one of plain entries reaches the tool's body, which
// counts it after the project is found.
TEST_F(AIToolRouterTest, AListOverItsCountIsNamesCheckedAndThenLeftToItsBody) {
    // Gives a list of count copies of one entry. The parentheses matter: braces could be read as a
    // list of the two values.
    auto entriesOf = [](std::size_t count, const JSONValue& entry) {
        JSONValue::Array list(count, entry);
        return JSONValue(std::move(list));
    };
    // Each row holds the tool, the name of its list, the largest count the tool takes and one
    // entry with valid fields. The test sends one entry more than that, for example 101 texts.
    const std::vector<std::tuple<MCPToolName, std::string, std::size_t, JSONValue>> rows{
        {MCPToolName::setTexts, "texts", 100, JSONValue::object({{"text", "Hi"}})},
        {MCPToolName::setShapes, "shapes", 100, JSONValue::object({{"kind", "blur"}})},
        {MCPToolName::editClips, "clips", 100, JSONValue::object({{"clip_id", "c1"}})},
        {MCPToolName::syncVoiceover, "paragraphs", 100, JSONValue::object({{"voiceover_id", "v1"}})},
        {MCPToolName::addClips, "clips", 200, JSONValue::object({{"file", "a.mp4"}})},
        {MCPToolName::addVoiceover, "lines", 50, JSONValue::object({{"text", "Hi"}})},
        {MCPToolName::burnSubtitles, "items", 50, JSONValue::object({{"video", "a.mp4"}})},
        {MCPToolName::look, "files", 24, JSONValue("a.mp4")},
        {MCPToolName::compressVideos, "files", 50, JSONValue("a.mp4")},
        {MCPToolName::convertSubtitles, "files", 200, JSONValue("a.srt")},
    };
    for (const auto& [tool, key, most, entry] : rows) {
        const std::string name(mcpkit::rawValue(tool));
        hold(tool);
        // Lists of plain file names have no fields to misspell, so the name check is tried only on
        // entries that are objects.
        if (entry.isObject()) {
            JSONValue::Object unknown = *entry.objectValue();
            unknown["colour"] = "red";
            // The unknown field is in every entry, and the refusal points to the first one, index
            // 0. The list is also too long, but the answer speaks of the field.
            send(name + "-named", name, JSONValue::object({{key, entriesOf(most + 1, JSONValue(unknown))}}));
            const std::string said = text(answers[name + "-named"].result);
            EXPECT_NE(said.find(" has no field \"colour\" in " + key + "[0]"), std::string::npos) << name << ": " << said;
        }
        send(name + "-over", name, JSONValue::object({{key, entriesOf(most + 1, entry)}}));
        // No answer yet means the call was not refused: it is in the held body.
        EXPECT_FALSE(answers.contains(name + "-over")) << name << ": " << text(answers[name + "-over"].result);
        EXPECT_EQ(started.back(), name + "-over");
        // Ends the call before the next row, since an unfinished one could keep a later row's call
        // on the same project in the queue.
        end(name + "-over");
    }
    // One start for each row: the calls with the unknown field did not reach a body.
    EXPECT_EQ(started.size(), rows.size());
}

TEST_F(AIToolRouterTest, ToolsOfLaterPartsAnswerThatNothingWasDone) {
    // No body is set for this tool, and the router itself answers, without a project.
    send("g", "generate_media", JSONValue::object({}));
    ASSERT_TRUE(answers.contains("g"));
    EXPECT_EQ(answers["g"].result["isError"]->boolValue(), true);
    EXPECT_NE(text(answers["g"].result).find("generate_media is not available in this build"), std::string::npos);
    EXPECT_FALSE(answers["g"].project);
}

// Without bodies and arguments no tool can do anything: each answers once, as an error that says so.
TEST_F(AIToolRouterTest, EveryToolIsAnsweredOnce) {
    for (std::size_t i = 0; i < mcpkit::kToolCount; ++i) {
        // The cast relies on the tool values running from 0 to kToolCount - 1 without a gap.
        const std::string name(mcpkit::rawValue(static_cast<MCPToolName>(i)));
        int replies = 0;
        // The callback refers to the local counter, so each answer must come before this step of
        // the loop ends. The ASSERT inside leaves only the callback, and the count after it is
        // still checked.
        router.handleToolCall(Request("all-" + name, name, JSONValue::object({})), [] { return true; },
                              [&](AIToolRouter::Answer answer) {
                                  ++replies;
                                  const JSONValue* isError = answer.result["isError"];
                                  ASSERT_NE(isError, nullptr) << name;
                                  EXPECT_EQ(isError->boolValue(), true) << name;
                                  EXPECT_FALSE(text(answer.result).empty()) << name;
                              });
        EXPECT_EQ(replies, 1) << name;
    }
}

TEST_F(AIToolRouterTest, CallsOnOneProjectRunInOrderWhileStatusAndJobsAnswerAtOnce) {
    hold(MCPToolName::editClip);
    hold(MCPToolName::getStatus);
    hold(MCPToolName::getJob);
    send("e1", "edit_clip", JSONValue::object({{"project", "p1"}}));
    send("e2", "edit_clip", JSONValue::object({{"project", "p1"}}));
    send("other", "edit_clip", JSONValue::object({{"project", "p2"}}));
    send("s", "get_status");
    send("j", "get_job", JSONValue::object({{"job_id", "x"}}));
    // e2 is missing because e1 still holds p1. The call on p2 has a queue of its own, and the
    // status and job calls do not queue at all.
    EXPECT_EQ(started, (std::vector<std::string>{"e1", "other", "s", "j"}));

    end("s");
    end("j");
    EXPECT_TRUE(answers.contains("s") && answers.contains("j"));
    EXPECT_FALSE(answers.contains("e2"));

    // A failed call completes its tail like a successful one.
    auto done = std::move(pending.at("e1"));
    // Called by hand because end() can only report success. The next call on p1 starts inside this
    // very call, so e2 is already in started afterwards.
    done(AIToolError("Broke."));
    EXPECT_EQ(text(answers["e1"].result), "Broke.");
    EXPECT_FALSE(answers["e1"].project);
    EXPECT_EQ(started.back(), "e2");
    end("e2");
    // The body's payload held only "ok", so the project id in the text was added by the router.
    EXPECT_EQ(*JSONValue::decode(text(answers["e2"].result)).stringMember("project"), "p1");
    EXPECT_EQ(answers["e2"].project->id, "p1");
    EXPECT_EQ(contexts["e2"].projectID, "p1");
}

TEST_F(AIToolRouterTest, ADroppedCallDoesNotRunAndTheNextOneDoes) {
    hold(MCPToolName::seek);
    send("first", "seek", JSONValue::object({{"project", "p1"}}));
    // The call is accepted and queued, but its onStart says no, as when nobody waits for the
    // answer any more. It is answered with droppedText and the queue moves on to the next call.
    send("gone", "seek", JSONValue::object({{"project", "p1"}}), [] { return false; });
    send("next", "seek", JSONValue::object({{"project", "p1"}}));
    end("first");
    EXPECT_EQ(text(answers["gone"].result), AIToolRouter::droppedText);
    EXPECT_EQ(started, (std::vector<std::string>{"first", "next"}));
}

TEST_F(AIToolRouterTest, ACallWithoutProjectWaitsForTheSessionsSwitch) {
    router.setBody(MCPToolName::openProject, [this](const AIToolRouter::Call&, const AICallContext&, AIToolRouter::Done done) {
        // What end("open") will run: it records p2 as opened by the session first and answers
        // second. The order matters, because the answer lets the waiting edit start, and that edit
        // must find p2. The payload that end() passes is ignored.
        pending["open"] = [this, done](AIToolRouter::BodyEnd) {
            router.ownership().markOpened("anonymous", "p2");
            AIToolResult result = AIToolResult::ok(JSONValue::object({{"opened", true}}));
            // The call opens a project and so brings its own stamp, from which the answer's
            // project p2 is taken.
            result.stamp = mcpkit::MCPBridge::ProjectStamp("run-2", {}, "B", "p2");
            done(result);
        };
    });
    hold(MCPToolName::editClip);
    send("open", "open_project", JSONValue::object({{"path", "/tmp/b.orvik"}}));
    send("edit", "edit_clip");
    // The opening body does not record itself in started, so an empty list means the edit is still
    // waiting.
    EXPECT_TRUE(started.empty());
    end("open");
    ASSERT_EQ(started, std::vector<std::string>{"edit"});
    // The edit named no project and was sent while p1 was the only candidate; it got p2 because
    // the project is chosen when the call starts.
    EXPECT_EQ(contexts["edit"].projectID, "p2");
    EXPECT_EQ(contexts["edit"].session, "anonymous");
    EXPECT_EQ(contexts["edit"].client, "AI");
    EXPECT_EQ(answers["open"].project->id, "p2");
}

TEST_F(AIToolRouterTest, ACallWithoutProjectWorksOnTheSessionsLatestProjectAndStopsWithTheMainWindowsProject) {
    std::map<std::string, std::optional<std::string>> contextProjects;
    router.setBody(MCPToolName::getStatus, [&](const AIToolRouter::Call& call, const AICallContext& context,
                                               AIToolRouter::Done done) {
        // Three projects are kept apart here: contextProject is the one the body works on,
        // projectID stays empty for this call, and stopProjectID decides whose Stop ends what the
        // call begins.
        contextProjects[call.request.id] = call.contextProject;
        contexts[call.request.id] = context;
        done(AIToolResult::ok(JSONValue::object({})));
    });
    send("before", "get_status");
    router.ownership().markOpened("anonymous", "p2");
    send("after", "get_status");

    EXPECT_EQ(contextProjects["before"], "p1");
    EXPECT_EQ(contextProjects["after"], "p2");
    EXPECT_FALSE(contexts["after"].projectID);
    // What a call without a project starts stops with the main window's project, also when its
    // body works on the session's own project.
    EXPECT_EQ(contexts["before"].stopProjectID, "p1");
    EXPECT_EQ(contexts["after"].stopProjectID, "p1");
}

TEST_F(AIToolRouterTest, BodiesThatThrowAreAnswered) {
    // The steps argument is text that is no number, so the reader throws AIToolError from within
    // the body, and its message is answered unchanged.
    router.setBody(MCPToolName::undo, [](const AIToolRouter::Call& call, const AICallContext&, AIToolRouter::Done) {
        call.arguments.integer("steps");
    });
    router.setBody(MCPToolName::seek, [](const AIToolRouter::Call&, const AICallContext&, AIToolRouter::Done) {
        // The text of a standard exception is kept, but behind words that say the call failed.
        throw std::runtime_error("disk full");
    });
    router.setBody(MCPToolName::getTimeline, [](const AIToolRouter::Call&, const AICallContext&, AIToolRouter::Done) {
        // Not derived from std::exception and so without a message to quote, which leads to the
        // general wording.
        throw 42;
    });
    // A refusal from the layers below the tools is answered as its message, like a tool's own.
    router.setBody(MCPToolName::splitClip, [](const AIToolRouter::Call&, const AICallContext&, AIToolRouter::Done) {
        throw AIToolFailure("clip.mov has no sound.");
    });
    send("u", "undo", JSONValue::object({{"steps", "many"}}));
    send("s", "seek", JSONValue::object({{"time", 1}}));
    send("t", "get_timeline");
    send("f", "split_clip");
    EXPECT_EQ(text(answers["f"].result), "clip.mov has no sound.");
    EXPECT_EQ(answers["f"].result["isError"]->boolValue(), true);
    EXPECT_EQ(text(answers["u"].result), "steps must be a number.");
    EXPECT_EQ(text(answers["s"].result), "Orvik could not do that: disk full");
    EXPECT_EQ(text(answers["t"].result), "Orvik could not do that: an unknown error occurred.");
    EXPECT_EQ(answers["t"].result["isError"]->boolValue(), true);
    // Refused because p9 is not open; the throwing body set for seek is not reached, or the answer
    // would speak of the disk.
    send("gone", "seek", JSONValue::object({{"project", "p9"}}));
    EXPECT_EQ(text(answers["gone"].result), "Not done: project p9 is not open in Orvik. Nothing was changed.");
}

// A call that names no project works on the latest of the session's projects that is still
// open, not on the main window's project because the very latest one was closed.
TEST_F(AIToolRouterTest, ACallWithoutProjectWorksOnTheSessionsLatestOpenProject) {
    hold(MCPToolName::getJob);
    router.ownership().markOpened("s1", "p2");
    // p7 was opened last but is not among the open projects of the fixture, so the latest one
    // still open is p2.
    router.ownership().markOpened("s1", "p7");
    Request request("j", "get_job", JSONValue::object({{"job_id", "x"}}));
    // Set by hand because send() leaves the default session, which has opened nothing in this
    // test.
    request.session = "s1";
    router.handleToolCall(request, [] { return true; }, [this](AIToolRouter::Answer a) { answers["j"] = a; });
    ASSERT_TRUE(contexts.contains("j"));
    EXPECT_EQ(contexts["j"].stopProjectID, "p1");
    EXPECT_FALSE(contexts["j"].projectID);
    // The same tool from the default session, which has no projects of its own and falls back to
    // the main window's p1.
    send("k", "get_job", JSONValue::object({{"job_id", "x"}}));
    EXPECT_EQ(contexts["k"].stopProjectID, "p1");
}

// Taking a project over is recorded before the Stop refusal, which then answers the call.
TEST_F(AIToolRouterTest, ATakeoverStandsWhenStopRefusesTheCall) {
    std::vector<std::string> claims;
    AIToolRouter::Projects projects;
    projects.mainProjectID = [] { return std::optional<std::string>("p1"); };
    projects.isOpen = [](const std::string& id) { return id == "p1" || id == "p2"; };
    // Reports p2 as open but without an owner, which is the case where the calling session takes
    // the project over.
    projects.resolve = [](const std::optional<std::string>&, const std::optional<mcpkit::MCPBridge::ProjectStamp>&,
                          const std::string&) { return AIProjectResolution::unowned("p2"); };
    projects.claim = [&](const std::string& id, const std::string& session, const std::string&) {
        claims.push_back(session + ":" + id);
    };
    router.setProjects(projects);
    hold(MCPToolName::seek);
    // Stop is pressed before the call is sent, so the call meets a round that has already been
    // stopped.
    router.rounds().round("p2").stop();
    send("s", "seek", JSONValue::object({{"project", "p2"}}));
    // The claim is there although the call was refused and its body did not start.
    EXPECT_EQ(claims, std::vector<std::string>{"anonymous:p2"});
    EXPECT_NE(text(answers["s"].result).find("The user pressed Stop on project p2"), std::string::npos);
    EXPECT_TRUE(started.empty());
}

TEST(AIToolRouterNames, ClientNamesAndPolicies) {
    // Different spellings of a known client lead to one display name, without regard to letter
    // case or additions; an unknown id such as "zed" is shown as it is.
    const std::vector<std::pair<std::string, std::string>> clients{
        {"claude-code", "Claude Code"}, {"Claude Desktop", "Claude"}, {"codex-cli", "Codex"},
        {"Cursor", "Cursor"},           {"openai-mcp", "ChatGPT"},    {"zed", "zed"}};
    for (const auto& [id, name] : clients) EXPECT_EQ(AIToolRouter::clientDisplayName(id), name);

    // These two are not serialized, which is why they can answer while an edit on the same project
    // is still running.
    EXPECT_FALSE(AIToolRouter::Policy::of(MCPToolName::getStatus).serialized);
    EXPECT_FALSE(AIToolRouter::Policy::of(MCPToolName::getJob).serialized);
    EXPECT_TRUE(AIToolRouter::Policy::of(MCPToolName::openProject).serialized);
    EXPECT_TRUE(AIToolRouter::Policy::of(MCPToolName::seek).presentsEditor);
    EXPECT_FALSE(AIToolRouter::Policy::of(MCPToolName::seek).startsRound);
    EXPECT_TRUE(AIToolRouter::Policy::of(MCPToolName::recordScreen).startsRound);

    // Without a file, look needs the project; with one, it works on that file alone.
    EXPECT_TRUE(AIToolRouter::callUsesProject(MCPToolName::look, JSONValue::object({})));
    EXPECT_FALSE(AIToolRouter::callUsesProject(MCPToolName::look, JSONValue::object({{"file", "a.mp4"}})));
    // The action is compared without regard to letter case. A recording that is not added to the
    // timeline, as in the next check, uses no project.
    EXPECT_TRUE(AIToolRouter::callUsesProject(MCPToolName::recordScreen, JSONValue::object({{"action", "START"}})));
    EXPECT_FALSE(AIToolRouter::callUsesProject(MCPToolName::recordScreen,
                                               JSONValue::object({{"action", "start"}, {"add_to_timeline", false}})));
    // A project given as null does not count as naming one.
    EXPECT_FALSE(AIToolRouter::callUsesProject(MCPToolName::setView, JSONValue::object({{"project", nullptr}})));
}

}  // namespace
}  // namespace tavlen
