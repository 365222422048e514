/*
 * Checks that encoding a response can paste in the ready-made text of a value it holds, and that
 * the resulting line equals the one from ordinary encoding. This holds for a result at the top or
 * nested deeper, with awkward bytes in the id.
 */
#include "mcp-kit/MCPBridge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using mcpkit::JSONValue;
namespace bridge = mcpkit::MCPBridge;

namespace {

TEST(BridgeResponseKnownResult, TheResultsOwnTextIsCopiedInAndTheLineIsTheSame) {
    const JSONValue result = bridge::textResult("{\"clips\":[\"caf\xC3\xA9\",\"a\\\"b\"],\"note\":\"line\\n\"}", false);
    const std::string resultText = result.encodedData();
    const bridge::ProjectStamp stamp("run-2", std::string("/tmp/F.orvik"), "F", std::string("p2"));
    const std::vector<bridge::Response> responses{
        bridge::Response("c1", result),
        bridge::Response("a\x01" "b\xFF", result, stamp, bridge::Health(0.5, bridge::CallState::finished), "fp"),
        bridge::Response("", JSONValue::object({{"wrapped", result}}), stamp),
    };
    for (const bridge::Response& response : responses) {
        SCOPED_TRACE(response.id);
        EXPECT_EQ(response.encoded(result, resultText), response.encoded());
    }
    // Only the very value is replaced, not an equal copy of it.
    const bridge::Response copy("c2", JSONValue(JSONValue::Object(*result.objectValue())));
    EXPECT_EQ(copy.encoded(result, "KNOWN"), copy.encoded());
    // KNOWN isn't what the value encodes to, so seeing it in the line proves the given text was
    // used as it stands.
    const std::string marked = bridge::Response("c3", result).encoded(result, "KNOWN");
    EXPECT_EQ(marked, R"({"bridge":1,"id":"c3","result":KNOWN})");
}

}  // namespace
