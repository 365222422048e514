// The helper's standard input and output with no application: framing, batches, bad input.
#include "mcp-helper/tests/HelperProcess.h"
#include "mcp-helper/tests/StandInApp.h"

#include <gtest/gtest.h>

namespace orvikmcp::testing {
namespace {

using mcpkit::JSONValue;

// Every test gets a helper process of its own. Its socket path names a file in the temporary
// folder that nothing here creates, so no application can answer. The folder is declared before
// the helper because the helper's settings are built from it; destruction runs in reverse, so the
// folder outlives the process that uses its paths.
class HelperWithoutApp : public ::testing::Test {
protected:
    TemporaryFolder folder;
    HelperProcess helper{{{"TAVLEN_MCP_NO_LAUNCH", ""},
                          {"TAVLEN_MCP_SOCKET", folder.file("absent.sock")},
                          {"TAVLEN_MCP_PROVIDERS", folder.file("providers.json")}}};

    // The exit is awaited first, so that the read after it meets the end of output instead of
    // waiting for a process that still runs. A test must therefore read each answer it causes: a
    // line left over fails here, as does any word on standard error.
    void TearDown() override {
        EXPECT_EQ(helper.waitForExit(), 0);
        EXPECT_EQ(helper.readLine(5), std::nullopt) << "nothing after the expected lines";
        EXPECT_EQ(helper.errorOutput(), "");
    }

    // Sends the line, then a ping as a marker: the lines before the marker's answer are the
    // line's own output.
    std::vector<std::string> outputOf(const std::string& line) {
        // This works because the helper answers lines in the order they came. An answer written
        // after the marker's would not be seen here, but would turn up in the next call's lines or
        // in TearDown.
        helper.send(line);
        helper.send(R"({"jsonrpc":"2.0","id":"marker","method":"ping"})");
        std::vector<std::string> lines;
        while (auto next = helper.readLine()) {
            // The comparison is by exact text, so it also fixes how answers are written: members
            // in alphabetical order, without blanks.
            if (*next == R"({"id":"marker","jsonrpc":"2.0","result":{}})") return lines;
            lines.push_back(*next);
        }
        // Reached when the output ends or stays silent for readLine's whole wait; the lines
        // gathered so far are still returned, so the caller's comparison shows them.
        ADD_FAILURE() << "no marker answer";
        return lines;
    }
};

// The id is null because this is the answer when no id could be taken from the line.
constexpr const char* parseError = R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})";

// The cases share one helper, so each one also shows that the bad lines before it did no lasting
// harm.
TEST_F(HelperWithoutApp, AnswersEachBadLineAndKeepsServing) {
    // Spliced as text into the expected answer of the last case, so the order of the versions
    // counts, newest first.
    const std::string supported = R"(["2026-07-28","2025-11-25","2025-06-18","2025-03-26","2024-11-05"])";
    const struct {
        std::string line;
        std::vector<std::string> expected;
    } cases[] = {
        {"", {}},
        {" \t ", {}},
        {"\xC2\xA0\xE2\x80\x83", {}},  // Unicode blanks only
        {"not json", {parseError}},
        {R"({"jsonrpc":"2.0","id":1,"method":"ping"} trailing)", {parseError}},
        {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\r", {R"({"id":1,"jsonrpc":"2.0","result":{}})"}},
        {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", {}},
        {"[]", {}},
        {R"([{"jsonrpc":"2.0","id":2,"method":"ping"},{"jsonrpc":"2.0","method":"n"}])",
         {R"([{"id":2,"jsonrpc":"2.0","result":{}}])"}},
        {R"([[1],"x",3])",
         {R"([{"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"},)"
          R"({"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"},)"
          R"({"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"}])"}},
        {"7", {R"({"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"})"}},
        {R"({"jsonrpc":"2.0","id":3,"method":"tools/run"})",
         {R"({"error":{"code":-32601,"message":"Method not found: tools/run"},"id":3,"jsonrpc":"2.0"})"}},
        {R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":"get_status"})",
         {R"({"error":{"code":-32602,"message":"tools/call needs a tool name"},"id":4,"jsonrpc":"2.0"})"}},
        {R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"no_such_tool"}})",
         {R"({"error":{"code":-32602,"message":"Unknown tool: no_such_tool"},"id":5,"jsonrpc":"2.0"})"}},
        {R"({"jsonrpc":"2.0","id":6,"method":"tools/list","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"1999-01-01"}}})",
         {R"({"error":{"code":-32022,"data":{"requested":"1999-01-01","supported":)" + supported +
          R"(},"message":"Unsupported protocol version"},"id":6,"jsonrpc":"2.0"})"}},
    };
    // A batch gives one line holding an array: the ping with id 2 beside a notification gives an
    // array of one, since a notification has no answer, and an empty batch gives no line at all.
    // Three bad members give three errors in one array, while a bare 7 gives one error outside any
    // array.
    for (const auto& c : cases) EXPECT_EQ(outputOf(c.line), c.expected) << c.line;
}

TEST_F(HelperWithoutApp, ToolCallWithoutAppIsAWordedResultNotAnError) {
    helper.sendJSON(toolCall(1, "get_status", JSONValue::object({})));
    const auto answer = helper.readJSON();
    ASSERT_TRUE(answer);
    // Looking up an absent member gives a null pointer, which is how the test sees that the
    // failure travels inside the result and not as a JSON-RPC error.
    EXPECT_EQ((*answer)["error"], nullptr);
    EXPECT_EQ(*(*answer)["id"], JSONValue(1));
    EXPECT_TRUE(resultIsError(*answer));
    EXPECT_EQ(resultText(*answer), "Orvik is not running. Ask the user to open Orvik.");
}

// A lone surrogate is no character: the call that holds one is answered under its own id, in
// words, and never sent on; the other requests of the line are answered as usual.
TEST_F(HelperWithoutApp, LoneSurrogateCallIsRefusedInWordsUnderItsID) {
    const std::string refusal = "Not done: the call's arguments hold a lone UTF-16 surrogate (an escape from \\ud800 "
                                "to \\udfff without its pair), which is no character. Send the text without it.";
    // In raw strings the escapes reach the helper as written, for its JSON reader to meet. The
    // four cases are a high surrogate alone, a low one after a letter, a high one followed by the
    // escape of an ordinary letter inside a list, and one in a member's name.
    for (const char* argument : {R"("\ud800")", R"("a\udc00b")", R"(["x","\udbff\u0041"])", R"({"\ud800":1})"}) {
        SCOPED_TRACE(argument);
        std::string line = R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"add_voiceover",)";
        line.append(R"("arguments":{"text":)").append(argument).append("}}}");
        helper.send(line);
        const auto answer = helper.readJSON();
        ASSERT_TRUE(answer);
        EXPECT_EQ((*answer)["error"], nullptr);
        EXPECT_EQ(*(*answer)["id"], JSONValue(7));
        EXPECT_TRUE(resultIsError(*answer));
        EXPECT_EQ(resultText(*answer), refusal);
    }
    // The refusal belongs to tool calls; a ping with the same escape in its parameters gets its
    // usual empty result.
    EXPECT_EQ(outputOf(R"({"jsonrpc":"2.0","id":8,"method":"ping","params":{"note":"\ud800"}})"),
              std::vector<std::string>{R"({"id":8,"jsonrpc":"2.0","result":{}})"});
    // With no application, get_status would otherwise say that Orvik is not running. Getting the
    // refusal instead shows that the arguments are checked before the application is looked for.
    helper.send(R"([{"jsonrpc":"2.0","id":"a","method":"tools/call","params":{"name":"get_status","arguments":{"x":"\ud800"}}},)"
                R"({"jsonrpc":"2.0","id":"b","method":"ping"}])");
    const auto batch = helper.readJSON();
    ASSERT_TRUE(batch && batch->arrayValue());
    ASSERT_EQ(batch->arrayValue()->size(), 2u);
    EXPECT_EQ(*(*batch->arrayValue())[0]["id"], JSONValue("a"));
    EXPECT_EQ(resultText((*batch->arrayValue())[0]), refusal);
    EXPECT_EQ(*(*batch->arrayValue())[1]["id"], JSONValue("b"));
}

// A request nested too deep to read whole is still answered under its id, wherever the id stands
// and however deep it goes: a tool call with a refusal in words, another method with a parse
// error; without an id it is the parse error of no id.
TEST_F(HelperWithoutApp, TooDeepRequestIsAnsweredUnderItsID) {
    const std::string refusal = "Not done: the call's arguments nest lists or objects more than 512 levels deep, "
                                "which Orvik does not read. Send them with fewer levels.";
    auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    // 510 lists lie inside the arguments object, the params object and the message itself: 510 + 3
    // = 513 levels, one more than 512. The million shows that finding the id does not depend on a
    // depth the stack could hold.
    for (std::size_t levels : {510u, 1000u, 1000000u}) {
        SCOPED_TRACE(levels);
        const std::string arguments = R"({"x":)" + nested(levels) + "}";
        // The SDK client writes the id last, after the arguments.
        helper.send(R"({"method":"tools/call","params":{"name":"get_status","arguments":)" + arguments +
                    R"(},"jsonrpc":"2.0","id":41})");
        auto answer = helper.readJSON();
        ASSERT_TRUE(answer);
        EXPECT_EQ((*answer)["error"], nullptr);
        EXPECT_EQ(*(*answer)["id"], JSONValue(41));
        EXPECT_TRUE(resultIsError(*answer));
        EXPECT_EQ(resultText(*answer), refusal);

        // Here the id comes before the arguments and holds escaped quotes, and a string argument
        // holds closing brackets and a quote. A search that counted brackets inside strings, or
        // ended a string at an escaped quote, would lose its place.
        helper.send(R"({"jsonrpc":"2.0","id":"deep \"one\"","method":"tools/call","params":{"name":"look",)"
                    R"("arguments":{"a":"]}\"","b":)" + nested(levels) + "}}}");
        answer = helper.readJSON();
        ASSERT_TRUE(answer);
        EXPECT_EQ(*(*answer)["id"], JSONValue("deep \"one\""));
        EXPECT_EQ(resultText(*answer), refusal);
    }
    EXPECT_EQ(outputOf(R"({"jsonrpc":"2.0","id":9,"method":"ping","params":{"x":)" + nested(600) + "}}"),
              std::vector<std::string>{R"({"error":{"code":-32700,"message":"Parse error"},"id":9,"jsonrpc":"2.0"})"});
    // A notification within the limit gets no answer, but one too deep to read gets the parse
    // error with a null id.
    EXPECT_EQ(outputOf(R"({"jsonrpc":"2.0","method":"notifications/x","params":)" + nested(600) + "}"),
              std::vector<std::string>{parseError});
    EXPECT_EQ(outputOf(nested(600)), std::vector<std::string>{parseError});
}

// The first call leaves out its arguments and is still carried as far as looking for the
// application, so a missing member is no error. Both answers come in one array, in the order of
// the requests.
TEST_F(HelperWithoutApp, BatchRunsItsCallsInOrder) {
    helper.send(R"([{"jsonrpc":"2.0","id":"a","method":"tools/call","params":{"name":"get_status"}},)"
                R"({"jsonrpc":"2.0","id":"b","method":"ping"}])");
    const auto answer = helper.readJSON();
    ASSERT_TRUE(answer && answer->arrayValue());
    ASSERT_EQ(answer->arrayValue()->size(), 2u);
    EXPECT_EQ(*(*answer->arrayValue())[0]["id"], JSONValue("a"));
    EXPECT_EQ(resultText((*answer->arrayValue())[0]), "Orvik is not running. Ask the user to open Orvik.");
    EXPECT_EQ(*(*answer->arrayValue())[1]["id"], JSONValue("b"));
}

TEST_F(HelperWithoutApp, OversizedLineIsAParseErrorAndTheNextLineIsServed) {
    std::string huge = R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"pad":")";
    // The padding alone is 64 MiB, 67108864 bytes, before the rest of the message is added. The
    // JSON is well formed, so its length is what makes it a parse error, and the id 1 in it is not
    // reported. The marker ping then shows that the remainder was not taken for further lines.
    huge.append(64 * 1024 * 1024, 'x');
    huge += "\"}}";
    EXPECT_EQ(outputOf(huge), std::vector<std::string>{parseError});
}

TEST_F(HelperWithoutApp, LastLineWithoutLineFeedIsServed) {
    // sendRaw adds no line feed, so the end of input is what completes this line. outputOf cannot
    // be used here, because its marker would need the input still open.
    helper.sendRaw(R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
    helper.closeInput();
    EXPECT_EQ(helper.readLine(), R"({"id":1,"jsonrpc":"2.0","result":{}})");
}

}  // namespace
}  // namespace orvikmcp::testing
