/*
 * Feeds JSON-RPC messages to a server core and checks what comes back: silence, a finished reply,
 * or a tool call that the caller has to run. For a tool call, the caller later hands the tool's
 * result to toolCallResponse(), which wraps it for the client. Two ways of working are covered:
 * legacy sessions opened by "initialize", whose client name the core remembers between messages,
 * and stateless requests that carry a protocol version in their own "_meta". Stateless results are
 * mostly decorated with a result type, server details and sometimes cache hints, so many tests
 * check that legacy replies lack these members.
 */
#include "mcp-kit/MCPServerCore.h"

#include "mcp-kit/MCPCatalogSync.h"
#include "mcp-kit/MCPInstructions.h"

#include "mcp-kit/tests/JSONPrinting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

using mcpkit::JSONValue;
using mcpkit::MCPCatalogOverride;
using mcpkit::MCPServerCore;
using Kind = MCPServerCore::Outcome::Kind;

namespace {

// GoogleTest builds a new fixture for each test, so the session state and the catalogue start
// afresh and no test depends on another's messages.
class ServerCoreTest : public ::testing::Test {
protected:
    // Must stay declared above core: members are initialised in declaration order, and core's
    // initialiser reads this pointer. The test keeps its own share so that it can adopt a
    // catalogue after the core has been built.
    std::shared_ptr<MCPCatalogOverride> catalog = std::make_shared<MCPCatalogOverride>();
    // Also has to precede core, because the provider lambda increments it through the captured
    // this and may run as soon as core has it.
    std::atomic<int> providerCalls{0};
    MCPServerCore core{"1.2.3",
                       [this] {
                           ++providerCalls;
                           return mcpkit::MCPProviderSet{};
                       },
                       catalog};

    MCPServerCore::Outcome handle(std::string_view json) { return core.handle(JSONValue::decode(json)); }

    // Uses EXPECT because GoogleTest's ASSERT macros return without a value and so do not compile
    // here. A wrong kind is reported together with the message that caused it, and the test goes
    // on with whatever the outcome holds.
    JSONValue reply(std::string_view json) {
        const auto outcome = handle(json);
        EXPECT_EQ(outcome.kind, Kind::reply) << json;
        return outcome.reply;
    }

    // Looking up a member gives a pointer, null when the member is absent. An error response
    // therefore becomes a JSON null here instead of a null dereference.
    static JSONValue result(const JSONValue& response) {
        const JSONValue* r = response["result"];
        return r ? *r : JSONValue();
    }

    static std::optional<std::int64_t> errorCode(const JSONValue& response) {
        const JSONValue* error = response["error"];
        if (!error) return std::nullopt;
        return (*error)["code"]->intValue();
    }

    static std::string errorMessage(const JSONValue& response) { return *(*response["error"])["message"]->stringValue(); }
};

// Builds a params object whose "_meta" names a protocol version. The extra text lands after the
// version's closing quote, still inside "_meta", so it has to begin with a comma. The result
// closes "_meta" and params but not the message, which is why callers append one more brace.
// Nothing is escaped.
std::string metaParams(std::string_view version, std::string_view extra = "") {
    return std::string(R"({"_meta":{"io.modelcontextprotocol/protocolVersion":")") + std::string(version) + "\"" +
           std::string(extra) + "}}";
}

// The version has to match the one the fixture passes to core, since decorated replies and
// "initialize" are compared with this whole object.
const JSONValue kServerInfo = JSONValue::object({{"name", "orvik"}, {"title", "Orvik"}, {"version", "1.2.3"}});

}  // namespace

TEST_F(ServerCoreTest, MessagesThatAreNotObjectsAreInvalidRequests) {
    // An array is refused as a whole, so a JSON-RPC batch gets one error and its elements are not
    // handled one by one.
    for (std::string_view message : {"[1]", "\"text\"", "5", "null", "true"}) {
        SCOPED_TRACE(std::string(message));
        const JSONValue response = reply(message);
        EXPECT_EQ(response, MCPServerCore::error(JSONValue(), -32600, "Invalid Request"));
        // Pins the wire text as well as the value: members come out in alphabetical order without
        // spaces, and the id is written as null because no id could be read.
        EXPECT_EQ(response.encodedData(), R"({"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"})");
    }
}

TEST_F(ServerCoreTest, MessagesWithoutMethodOrIdGetNoReplyAndChangeNothing) {
    // Has an id but no method, the shape of a response, so answering it would be wrong.
    EXPECT_EQ(handle(R"({"jsonrpc":"2.0","id":1,"result":{}})").kind, Kind::none);
    // A method that is not text counts as no method, so even with an id this gets silence instead
    // of an error.
    EXPECT_EQ(handle(R"({"jsonrpc":"2.0","id":1,"method":5})").kind, Kind::none);
    EXPECT_EQ(handle(R"({"jsonrpc":"2.0","method":"notifications/initialized"})").kind, Kind::none);
    // Without an id this is a notification, so "initialize" must neither answer nor open a
    // session, as the check below confirms.
    EXPECT_EQ(handle(R"({"method":"initialize","params":{"clientInfo":{"name":"x"}}})").kind, Kind::none);
    EXPECT_FALSE(core.hasLegacySession());
}

TEST_F(ServerCoreTest, IdsAreEchoedWhateverTheirType) {
    // An explicit null still counts as an id: the message is a request and gets a reply, unlike
    // one with no id member. Arrays, objects and fractions come back unchanged too.
    for (std::string_view id : {"7", "\"abc\"", "null", "[1]", "{\"k\":1}", "2.5"}) {
        SCOPED_TRACE(std::string(id));
        // The request leaves out "jsonrpc", yet it is answered and the reply carries "2.0".
        const JSONValue response = reply(std::string(R"({"method":"ping","id":)") + std::string(id) + "}");
        EXPECT_EQ(*response["id"], JSONValue::decode(id));
        EXPECT_EQ(*response["jsonrpc"]->stringValue(), "2.0");
    }
}

TEST_F(ServerCoreTest, InitializeAgreesOnALegacyVersionAndRecordsTheClient) {
    struct Case {
        std::string params;
        std::string_view version;
    };
    // The first four versions are echoed. Anything else falls back to 2025-11-25, including
    // 2026-07-28, which server/discover lists as supported but "initialize" does not agree to. A
    // number such as 20250326 is not read as a date, and missing or textual params are treated
    // like an absent version.
    const Case cases[] = {
        {R"({"protocolVersion":"2025-03-26"})", "2025-03-26"},
        {R"({"protocolVersion":"2024-11-05"})", "2024-11-05"},
        {R"({"protocolVersion":"2025-06-18"})", "2025-06-18"},
        {R"({"protocolVersion":"2025-11-25"})", "2025-11-25"},
        {R"({"protocolVersion":"2026-07-28"})", "2025-11-25"},
        {R"({"protocolVersion":"1999-01-01"})", "2025-11-25"},
        {R"({"protocolVersion":20250326})", "2025-11-25"},
        {R"({})", "2025-11-25"},
        {R"("params as text")", "2025-11-25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        const JSONValue r = result(reply(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":)" + c.params + "}"));
        EXPECT_EQ(*r["protocolVersion"]->stringValue(), c.version);
        EXPECT_EQ(*r["capabilities"], JSONValue::decode(R"({"tools":{"listChanged":true}})"));
        EXPECT_EQ(*r["serverInfo"], kServerInfo);
        EXPECT_EQ(*r["instructions"]->stringValue(), mcpkit::MCPInstructions::text());
        // Exactly four members, so a decoration that slipped into this legacy reply would fail
        // here even though no line names it.
        EXPECT_EQ(r.objectValue()->size(), 4U);
    }
}

TEST_F(ServerCoreTest, EveryInitializeReplacesTheClientNameAndTheSessionStays) {
    EXPECT_FALSE(core.hasLegacySession());
    reply(R"({"id":1,"method":"initialize","params":{"clientInfo":{"name":"Claude"}}})");
    EXPECT_EQ(core.legacyClientName(), "Claude");
    EXPECT_TRUE(core.hasLegacySession());
    // No clientInfo this time: the earlier name is cleared, not kept, while the session flag stays
    // set.
    reply(R"({"id":2,"method":"initialize","params":{}})");
    EXPECT_EQ(core.legacyClientName(), std::nullopt);
    EXPECT_TRUE(core.hasLegacySession());
}

// A supported version in "_meta" makes other requests stateless, but "initialize" belongs to the
// legacy handshake, so its result stays plain and the session is still recorded.
TEST_F(ServerCoreTest, InitializeWithSupportedMetaVersionIsNeverDecoratedButStillSetsTheSession) {
    const JSONValue r = result(reply(R"({"id":1,"method":"initialize","params":)" +
                                     metaParams("2026-07-28") + "}"));
    EXPECT_EQ(r["resultType"], nullptr);
    EXPECT_EQ(r["_meta"], nullptr);
    EXPECT_TRUE(core.hasLegacySession());
}

TEST_F(ServerCoreTest, UnsupportedMetaVersionIsRefusedBeforeTheMethodIsLookedAt) {
    // Each method would end differently if dispatch came first: the unknown one with -32601, the
    // nameless tools/call with -32602, and "initialize" with a session. Getting the same -32022
    // for all four shows that the version check precedes them.
    for (std::string_view method : {"tools/list", "initialize", "no/such/method", "tools/call"}) {
        SCOPED_TRACE(std::string(method));
        const JSONValue response =
            reply(std::string(R"({"id":"r","method":")") + std::string(method) + R"(","params":)" +
                  metaParams("2030-01-01") + "}");
        // The error data lists the supported versions newest first and repeats the requested one,
        // so a client can choose another and retry. The JSON is decoded before the comparison, so
        // the line breaks in the literal do not matter.
        EXPECT_EQ(response, MCPServerCore::error("r", -32022, "Unsupported protocol version",
                                                 JSONValue::decode(R"({"supported":["2026-07-28","2025-11-25",
                                                     "2025-06-18","2025-03-26","2024-11-05"],"requested":"2030-01-01"})")));
    }
    // The refused "initialize" in the loop must leave no trace.
    EXPECT_FALSE(core.hasLegacySession());
}

// A malformed version is treated as absent, not as unsupported, so the request is served in the
// legacy way without decoration.
TEST_F(ServerCoreTest, AProtocolVersionThatIsNotTextIsIgnored) {
    const JSONValue r = result(
        reply(R"({"id":1,"method":"tools/list","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":20260728}}})"));
    EXPECT_EQ(r["resultType"], nullptr);
    EXPECT_EQ(r["ttlMs"], nullptr);
    // Here "_meta" itself is text. Its content would be refused as a version, but it is not looked
    // at as one.
    const JSONValue r2 = result(reply(R"({"id":1,"method":"tools/list","params":{"_meta":"2030-01-01"}})"));
    EXPECT_EQ(r2["resultType"], nullptr);
}

// Comparing with an empty object catches any added member, so these two methods stay undecorated
// even for a stateless request.
TEST_F(ServerCoreTest, PingAndLoggingAnswerAnEmptyObjectEvenWhenStateless) {
    for (std::string_view method : {"ping", "logging/setLevel"}) {
        SCOPED_TRACE(std::string(method));
        EXPECT_EQ(result(reply(std::string(R"({"id":1,"method":")") + std::string(method) + R"("})")),
                  JSONValue(JSONValue::Object{}));
        EXPECT_EQ(result(reply(std::string(R"({"id":1,"method":")") + std::string(method) + R"(","params":)" +
                               metaParams("2026-07-28") + "}")),
                  JSONValue(JSONValue::Object{}));
    }
}

TEST_F(ServerCoreTest, EmptyListsDecoratedOnlyWhenStateless) {
    struct Case {
        std::string_view method;
        // Kept beside the method because it cannot be derived from it: "resources/templates/list"
        // answers under "resourceTemplates".
        std::string_view member;
    };
    for (const Case c : {Case{"resources/list", "resources"}, Case{"resources/templates/list", "resourceTemplates"},
                         Case{"prompts/list", "prompts"}}) {
        SCOPED_TRACE(std::string(c.method));
        // Left without its closing brace so that the same start serves the request without params
        // and the one with "_meta".
        const std::string base = std::string(R"({"id":1,"method":")") + std::string(c.method) + "\"";
        const JSONValue legacy = result(reply(base + "}"));
        // Equality with the whole object proves that the legacy answer holds the empty array and
        // nothing else.
        EXPECT_EQ(legacy, JSONValue::object({{std::string(c.member), JSONValue(JSONValue::Array{})}}));
        const JSONValue modern = result(reply(base + R"(,"params":)" + metaParams("2026-07-28") + "}"));
        EXPECT_EQ(*modern["resultType"]->stringValue(), "complete");
        // 3600000 ms is one hour, compared with one minute for tools/list.
        EXPECT_EQ(modern["ttlMs"]->intValue(), 3600000);
        EXPECT_EQ(*modern["cacheScope"]->stringValue(), "private");
        EXPECT_EQ(*(*modern["_meta"])["io.modelcontextprotocol/serverInfo"], kServerInfo);
    }
}

// This request carries no "_meta", yet the answer is decorated, unlike the lists above. Asking
// does not open a session.
TEST_F(ServerCoreTest, ServerDiscoverIsAlwaysDecoratedWithTheLongTimeToLive) {
    const JSONValue r = result(reply(R"({"id":1,"method":"server/discover"})"));
    EXPECT_EQ(*r["supportedVersions"],
              JSONValue::decode(R"(["2026-07-28","2025-11-25","2025-06-18","2025-03-26","2024-11-05"])"));
    // No listChanged here, whereas "initialize" announces it.
    EXPECT_EQ(*r["capabilities"], JSONValue::decode(R"({"tools":{}})"));
    EXPECT_EQ(*r["instructions"]->stringValue(), mcpkit::MCPInstructions::text());
    EXPECT_EQ(*r["resultType"]->stringValue(), "complete");
    EXPECT_EQ(r["ttlMs"]->intValue(), 3600000);
    EXPECT_EQ(*r["cacheScope"]->stringValue(), "private");
    EXPECT_EQ(*(*r["_meta"])["io.modelcontextprotocol/serverInfo"], kServerInfo);
    EXPECT_FALSE(core.hasLegacySession());
}

// It is the presence of a supported version that makes a request stateless, not which one:
// 2025-06-18 is a legacy version and still brings the decoration.
TEST_F(ServerCoreTest, ToolsListWithAnyMetaVersionIsStatelessAndCachedForAMinute) {
    const JSONValue r = result(reply(R"({"id":1,"method":"tools/list","params":)" + metaParams("2025-06-18") + "}"));
    EXPECT_EQ(*r["resultType"]->stringValue(), "complete");
    EXPECT_EQ(r["ttlMs"]->intValue(), 60000);
    EXPECT_EQ(*r["cacheScope"]->stringValue(), "private");
    ASSERT_NE(r["tools"]->arrayValue(), nullptr);
}

TEST_F(ServerCoreTest, ToolsListServesAnAdoptedCatalogueAndAcceptsItsTools) {
    // Sampled first so that the check does not depend on how often the provider ran while the core
    // was being built.
    const int before = providerCalls;
    const JSONValue legacy = result(reply(R"({"id":1,"method":"tools/list"})"));
    EXPECT_GT(providerCalls, before);
    EXPECT_EQ(legacy.objectValue()->size(), 1U);

    // The names are out of alphabetical order and one entry has an extra member, so equality below
    // shows that the adopted list is served as it is, neither sorted nor trimmed.
    const JSONValue held = JSONValue::decode(R"([{"name":"zeta_tool","x":1},{"name":"alpha_tool"}])");
    ASSERT_TRUE(catalog->adopt(JSONValue::object({{"fingerprint", "abc"}, {"tools", held}})));
    EXPECT_EQ(*result(reply(R"({"id":2,"method":"tools/list"})"))["tools"], held);

    // The name check has to follow the adopted list as well, otherwise a client could be offered a
    // tool and then refused it.
    const auto call = handle(R"({"id":3,"method":"tools/call","params":{"name":"zeta_tool"}})");
    EXPECT_EQ(call.kind, Kind::callTool);
    EXPECT_EQ(call.call.name, "zeta_tool");
}

TEST_F(ServerCoreTest, ToolsCallRefusals) {
    struct Case {
        std::string_view params;
        std::string_view message;
    };
    // The first three have no usable name and share one message; the last two have a name that is
    // not known. Matching is case-sensitive: "Get_Status" is refused while "get_status" is
    // accepted in later tests.
    const Case cases[] = {
        {R"("get_status")", "tools/call needs a tool name"},
        {R"({})", "tools/call needs a tool name"},
        {R"({"name":7})", "tools/call needs a tool name"},
        {R"({"name":"no_such_tool"})", "Unknown tool: no_such_tool"},
        {R"({"name":"Get_Status"})", "Unknown tool: Get_Status"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.params));
        const JSONValue response =
            reply(std::string(R"({"id":9,"method":"tools/call","params":)") + std::string(c.params) + "}");
        EXPECT_EQ(response, MCPServerCore::error(9, -32602, c.message));
    }
    // Kept out of the table because the loop writes a params member into each message, and here
    // there is none.
    EXPECT_EQ(reply(R"({"id":9,"method":"tools/call"})"), MCPServerCore::error(9, -32602, "tools/call needs a tool name"));
}

TEST_F(ServerCoreTest, UnknownMethodsNameTheMethod) {
    EXPECT_EQ(reply(R"({"id":4,"method":"Ping"})"), MCPServerCore::error(4, -32601, "Method not found: Ping"));
    // An empty method is still text, so it gets an error reply, whereas the numeric method tested
    // earlier gets silence.
    EXPECT_EQ(reply(R"({"id":4,"method":""})"), MCPServerCore::error(4, -32601, "Method not found: "));
}

TEST_F(ServerCoreTest, ToolsCallForwardsArgumentsAsReceived) {
    // The arguments are an array, not the usual object. The core passes them on unchecked, leaving
    // their validation to whoever runs the tool.
    auto outcome = handle(R"({"id":"a","method":"tools/call","params":{"name":"get_status","arguments":[1,2]}})");
    ASSERT_EQ(outcome.kind, Kind::callTool);
    EXPECT_EQ(outcome.call.id, JSONValue("a"));
    EXPECT_EQ(outcome.call.arguments, JSONValue::array({1, 2}));
    EXPECT_FALSE(outcome.call.modern);
    EXPECT_EQ(outcome.call.client, std::nullopt);

    // Missing arguments become an empty object, so the code that runs the tool need not handle
    // their absence.
    outcome = handle(R"({"id":1,"method":"tools/call","params":{"name":"seek"}})");
    EXPECT_EQ(outcome.call.arguments, JSONValue(JSONValue::Object{}));
}

TEST_F(ServerCoreTest, ToolCallClientComesFromTheSessionOrFromTheStatelessMeta) {
    reply(R"({"id":1,"method":"initialize","params":{"clientInfo":{"name":"Legacy App"}}})");
    auto legacy = handle(R"({"id":2,"method":"tools/call","params":{"name":"get_status"}})");
    EXPECT_EQ(legacy.call.client, "Legacy App");

    // The session opened above already has a client name, but a stateless request must not inherit
    // it: without its own clientInfo the client stays empty.
    auto statelessWithout =
        handle(R"({"id":3,"method":"tools/call","params":{"name":"get_status",)"
               R"("_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}}})");
    EXPECT_TRUE(statelessWithout.call.modern);
    EXPECT_EQ(statelessWithout.call.client, std::nullopt);

    auto statelessWith = handle(R"({"id":4,"method":"tools/call","params":{"name":"get_status",)"
                                R"("_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28",)"
                                R"("io.modelcontextprotocol/clientInfo":{"name":"Modern App"}}}})");
    EXPECT_EQ(statelessWith.call.client, "Modern App");
}

TEST_F(ServerCoreTest, ToolCallResponseDecoratesOnlyStatelessObjectResultsWithoutCaching) {
    // The result brings its own "_meta" with one foreign member and a stale server entry, to show
    // below that decoration merges into it: "keep" survives and the server entry is overwritten.
    const JSONValue toolResult = JSONValue::decode(
        R"({"content":[{"type":"text","text":"ok"}],"isError":false,"_meta":{"keep":1,"io.modelcontextprotocol/serverInfo":"old"}})");
    MCPServerCore::ToolCall call;
    call.id = 5;
    call.name = "get_status";

    // modern is false by default, so the result is passed through untouched, including the "old"
    // server entry.
    EXPECT_EQ(core.toolCallResponse(call, toolResult), MCPServerCore::success(5, toolResult));

    call.modern = true;
    const JSONValue r = result(core.toolCallResponse(call, toolResult));
    EXPECT_EQ(*r["content"], *toolResult["content"]);
    EXPECT_EQ(*r["isError"], JSONValue(false));
    EXPECT_EQ(*r["resultType"]->stringValue(), "complete");
    // Unlike the lists, a tool result gets no cache hints even when it is decorated.
    EXPECT_EQ(r["ttlMs"], nullptr);
    EXPECT_EQ(r["cacheScope"], nullptr);
    EXPECT_EQ(*r["_meta"], JSONValue::object({{"keep", 1}, {"io.modelcontextprotocol/serverInfo", kServerInfo}}));

    // A result that is not an object has no place for extra members, so it goes out as it is
    // although the call is modern.
    EXPECT_EQ(result(core.toolCallResponse(call, JSONValue("plain"))), JSONValue("plain"));
}

TEST(ServerCoreShapes, ResponsesAndTheNotification) {
    EXPECT_EQ(MCPServerCore::success(1, true).encodedData(), R"({"id":1,"jsonrpc":"2.0","result":true})");
    EXPECT_EQ(MCPServerCore::error(JSONValue(), -32700, "Parse error").encodedData(),
              R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})");
    // Data that was given is written even when it is an empty array; the error above, without
    // data, has no such member.
    EXPECT_EQ(MCPServerCore::error("x", 1, "m", JSONValue::array({})).encodedData(),
              R"({"error":{"code":1,"data":[],"message":"m"},"id":"x","jsonrpc":"2.0"})");
    // Carries no id, which in JSON-RPC marks a message that expects no answer.
    EXPECT_EQ(MCPServerCore::toolListChangedNotification().encodedData(),
              R"({"jsonrpc":"2.0","method":"notifications/tools/list_changed"})");
}
