/*
 * Checks the memory that links one client session to the projects it has worked on. note() takes a
 * tool's name and its answer and learns from the project stamp on that answer; stamp() then marks
 * a later request with the session and the matching project. all() gives the remembered stamps in
 * order and current() the one used when a request names no project. The tests mainly pin down when
 * two stamps mean the same project and which tools may change the current one.
 */
#include "mcp-kit/MCPSessionProject.h"

#include "mcp-kit/tests/JSONPrinting.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using mcpkit::JSONValue;
using mcpkit::MCPSessionProject;
using Stamp = mcpkit::MCPBridge::ProjectStamp;
using mcpkit::MCPBridge::Request;
using mcpkit::MCPBridge::Response;

namespace {

// The path may be empty, as for a project not yet saved. The part of the token before the dash
// stands for the run: stamps with the same id count as one project within a run, but not across
// runs.
Stamp stamp(std::string token, std::optional<std::string> path, std::optional<std::string> id) {
    return Stamp(std::move(token), std::move(path), "Name", std::move(id));
}

// Attaches the stamp even to error answers, because whether a failed call is recorded depends on
// the tool.
Response answer(const Stamp& s, bool isError = false) {
    return Response("R", mcpkit::MCPBridge::textResult("x", isError), s);
}

Request request(JSONValue arguments) { return Request("Q", "get_timeline", std::move(arguments), "client"); }

Request requestFor(std::string_view project) {
    return request(JSONValue::object({{"project", project}}));
}

class SessionProjectTest : public ::testing::Test {
protected:
    MCPSessionProject memory{"SESSION-1"};
    // a and b share a run but differ in path and id, so they count as two projects.
    const Stamp a = stamp("run1-1", "/p/a.orvik", "p1");
    const Stamp b = stamp("run1-2", "/p/b.orvik", "p2");
};

}  // namespace

TEST_F(SessionProjectTest, ANewMemoryStampsTheSessionAndNoProject) {
    const Request stamped = memory.stamp(request(JSONValue(JSONValue::Object{})));
    EXPECT_EQ(stamped.session, "SESSION-1");
    EXPECT_EQ(stamped.project, std::nullopt);
    EXPECT_EQ(stamped.client, "client");
    EXPECT_EQ(stamped.tool, "get_timeline");
}

TEST_F(SessionProjectTest, AfterOpeningRequestsFindTheProjectByIdOrAsCurrent) {
    memory.note("open_project", answer(a));
    EXPECT_EQ(memory.stamp(request(JSONValue(JSONValue::Object{}))).project, a);
    EXPECT_EQ(memory.stamp(requestFor("p1")).project, a);
    // An id that is not remembered leaves the project empty instead of falling back to the current
    // one, which would send the request to a project the client did not name.
    EXPECT_EQ(memory.stamp(requestFor("p2")).project, std::nullopt);
    // A "project" that is not text is not matched against ids.
    EXPECT_EQ(memory.stamp(request(JSONValue::object({{"project", 1}}))).project, a);
    // Arguments that are an array hold no "project" member, so "p2" is not taken for an id and the
    // current project applies.
    EXPECT_EQ(memory.stamp(request(JSONValue::array({"p2"}))).project, a);
}

// A failed open or new leaves no project to remember. A failed "look" still reports which project
// it concerned, and as that project was unknown until now it also becomes the current one.
TEST_F(SessionProjectTest, ErrorAnswersOfOpenRecordNothingButOtherToolsStillRecord) {
    memory.note("open_project", answer(a, true));
    memory.note("new_project", answer(a, true));
    EXPECT_TRUE(memory.all().empty());
    memory.note("look", answer(b, true));
    EXPECT_EQ(memory.all(), std::vector<Stamp>{b});
    EXPECT_EQ(memory.current(), b);
    memory.note("look", Response("R", mcpkit::MCPBridge::textResult("x", false)));  // no stamp
    EXPECT_EQ(memory.all().size(), 1U);
}

TEST_F(SessionProjectTest, OnlyTheJsonTrueCountsAsAnError) {
    // The text "true" is not the JSON value true, so this open counts as successful.
    memory.note("open_project", Response("R", JSONValue::object({{"isError", "true"}}), a));
    EXPECT_EQ(memory.current(), a);
}

TEST_F(SessionProjectTest, ReopeningTheSameFileReplacesItsStampAndMovesItLast) {
    memory.note("open_project", answer(a));
    memory.note("open_project", answer(b));
    // Only the path links this stamp to a: the token and id differ, and the "./" shows that paths
    // are normalised before they are compared. The list goes from a, b to b, again.
    const Stamp again = stamp("run1-9", "/p/./a.orvik", "p3");
    memory.note("open_project", answer(again));
    EXPECT_EQ(memory.all(), (std::vector<Stamp>{b, again}));
    EXPECT_EQ(memory.current(), again);
}

TEST_F(SessionProjectTest, ClosingMovesTheCurrentProjectBack) {
    memory.note("open_project", answer(a));
    memory.note("open_project", answer(b));
    memory.note("close_project", answer(b));
    // With b gone, the project opened before it takes over; once a is closed too, nothing is
    // current.
    EXPECT_EQ(memory.current(), a);
    memory.note("close_project", answer(a));
    EXPECT_EQ(memory.current(), std::nullopt);
    EXPECT_TRUE(memory.all().empty());
}

TEST_F(SessionProjectTest, ClosingAnotherProjectKeepsTheCurrentOne) {
    memory.note("open_project", answer(a));
    memory.note("open_project", answer(b));
    memory.note("close_project", answer(a));
    EXPECT_EQ(memory.current(), b);
    EXPECT_EQ(memory.all(), std::vector<Stamp>{b});
    memory.note("close_project", answer(b, true));  // refused: nothing changes
    EXPECT_EQ(memory.current(), b);
}

TEST_F(SessionProjectTest, SameShortIdFromANewRunIsAnotherProjectAndTheNewerWins) {
    memory.note("open_project", answer(a));
    // The same id "p1" from another run and with another path must not overwrite a. Both stay, and
    // a lookup by "p1" finds the later one.
    const Stamp newRun = stamp("run2-1", "/p/other.orvik", "p1");
    memory.note("open_project", answer(newRun));
    EXPECT_EQ(memory.all(), (std::vector<Stamp>{a, newRun}));
    EXPECT_EQ(memory.stamp(requestFor("p1")).project, newRun);
}

TEST_F(SessionProjectTest, SameShortIdInTheSameRunIsTheSameProject) {
    // Not saved yet, so there is no path to compare. The id and run link it to the saved stamp,
    // which replaces it although the token moved from run1-1 to run1-5.
    memory.note("open_project", answer(stamp("run1-1", std::nullopt, "p1")));
    const Stamp saved = stamp("run1-5", "/p/saved.orvik", "p1");
    memory.note("save_project", answer(saved));
    EXPECT_EQ(memory.all(), std::vector<Stamp>{saved});
    EXPECT_EQ(memory.current(), saved);
}

TEST_F(SessionProjectTest, WorkOnAKnownProjectRefreshesItWithoutMakingItCurrent) {
    memory.note("open_project", answer(a));
    memory.note("open_project", answer(b));
    // The path and name changed, but the run and id still match a. The entry is updated in its
    // place, ahead of b, and b stays current.
    const Stamp aMoved = Stamp("run1-1", "/p/renamed.orvik", "Renamed", "p1");
    memory.note("edit_clip", answer(aMoved));
    EXPECT_EQ(memory.all(), (std::vector<Stamp>{aMoved, b}));
    EXPECT_EQ(memory.current(), b);
    memory.note("edit_clip", answer(stamp("run1-2", "/p/b.orvik", "p2")));
    EXPECT_EQ(memory.current()->token, "run1-2");
}

// Four threads make 800 notes in total over just five ids. Whatever the interleaving, repeated
// notes must merge into five entries. Which project ends up current depends on scheduling, so the
// test asks only that there is one.
TEST_F(SessionProjectTest, ConcurrentNotesAndStampsKeepTheMemoryConsistent) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const std::string id = "p" + std::to_string(i % 5);
                memory.note("look", answer(stamp("run-" + id, "/p/" + id, id)));
                memory.stamp(requestFor(id));
                (void)t;
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(memory.all().size(), 5U);
    EXPECT_TRUE(memory.current().has_value());
}
