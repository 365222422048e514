// The helper's last large answer: what it keeps, and that the kept member is the very value the
// answer line holds, so that its text is copied there.
#include "mcp-helper/LargeAnswerMemory.h"

#include "mcp-kit/MCPBridge.h"
#include "mcp-kit/MCPCatalogSync.h"
#include "mcp-kit/MCPServerCore.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace orvikmcp::testing {
namespace {

using mcpkit::JSONValue;
using mcpkit::MCPServerCore;
namespace Bridge = mcpkit::MCPBridge;

// A tool result whose text is at least `bytes` long and full of what JSON escapes.
JSONValue resultOf(std::size_t bytes, char mark) {
    std::string text;
    while (text.size() < bytes) {
        text += "{\"shot\":\"";
        text += mark;
        text += "\\\u00e9\"}\n";
    }
    return Bridge::textResult(std::move(text), false);
}

TEST(HelperLargeAnswerMemory, KeepsTheLargestMemberOfALargeResultUntilAnotherComes) {
    LargeAnswerMemory memory;
    memory.keep(resultOf(LargeAnswerMemory::smallestKeptBytes / 2, 'a'));
    EXPECT_EQ(memory.current(), nullptr) << "a short answer is not kept";

    const JSONValue first = resultOf(2 * LargeAnswerMemory::smallestKeptBytes, 'b');
    memory.keep(first);
    const auto kept = memory.current();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->text, (*first["content"]).encodedData());
    EXPECT_EQ(first.encodedData(kept->value, "KNOWN"), R"({"content":KNOWN,"isError":false})");

    // The same result again, a short one, and one that is no object leave it as it is.
    memory.keep(first);
    memory.keep(resultOf(10, 'c'));
    memory.keep(JSONValue::array({*first["content"]}));
    EXPECT_EQ(memory.current(), kept);

    // An equal result read apart is another value: kept in its place, its text the same.
    const JSONValue equal = JSONValue::decode(first.encodedData());
    memory.keep(equal);
    ASSERT_NE(memory.current(), kept);
    EXPECT_EQ(memory.current()->text, kept->text);
    EXPECT_EQ(equal.encodedData(memory.current()->value, "KNOWN"), R"({"content":KNOWN,"isError":false})");

    // Of two large members the larger is kept.
    const std::size_t least = LargeAnswerMemory::smallestKeptBytes;
    const JSONValue two = JSONValue::object({{"content", *resultOf(least, 'd')["content"]},
                                             {"structuredContent", resultOf(3 * least, 'e')}});
    memory.keep(two);
    ASSERT_NE(memory.current(), nullptr);
    EXPECT_EQ(memory.current()->text, (*two["structuredContent"]).encodedData());
}

// The answer line holds the kept member itself in the plain and the decorated shape, so its text
// is copied there; a note makes another list, written as usual. Either way the bytes are those of
// plain writing.
TEST(HelperLargeAnswerMemory, TheKeptMemberIsTheOneInTheAnswerLine) {
    MCPServerCore core("1.2.3", [] { return mcpkit::MCPProviderSet{}; },
                       std::make_shared<mcpkit::MCPCatalogOverride>());
    const JSONValue result = resultOf(LargeAnswerMemory::smallestKeptBytes + 1, 'f');
    LargeAnswerMemory memory;
    memory.keep(result);
    const auto kept = memory.current();
    ASSERT_NE(kept, nullptr);
    struct Case {
        std::string name;
        bool modern;
        JSONValue result;
        bool copied;
    };
    const Case cases[] = {
        {"plain", false, result, true},
        {"decorated", true, result, true},
        {"with a note", false, Bridge::addingNote(Bridge::relaunchNote, result), false},
        {"decorated with a note", true, Bridge::addingNote(mcpkit::MCPCatalogSync::refreshedNote, result), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MCPServerCore::ToolCall call;
        call.id = 7;
        call.name = "get_timeline";
        call.modern = c.modern;
        const JSONValue answer = core.toolCallResponse(call, c.result);
        EXPECT_EQ(answer.encodedData(kept->value, "KNOWN").find("KNOWN") != std::string::npos, c.copied);
        EXPECT_EQ(answer.encodedData(kept->value, kept->text), answer.encodedData());
    }
}

}  // namespace
}  // namespace orvikmcp::testing
