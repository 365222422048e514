/*
 * Checks how a tool catalogue is fingerprinted and how an override takes over a catalogue with
 * another fingerprint. The fingerprint tests tie the hash to the encoded tool list of the build.
 * The override tests then follow one path: needsRefresh compares fingerprints, adopt accepts or
 * refuses a catalogue, and toolsJSON, knows and takeRefreshNotice show what is held afterwards.
 * State lives in the override object, so the order of calls within a test matters.
 */
#include "mcp-kit/MCPCatalogSync.h"

#include "mcp-kit/FNV1a.h"
#include "mcp-kit/MCPCatalog.h"
#include "mcp-kit/tests/JSONPrinting.h"

#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <thread>
#include <vector>

using mcpkit::JSONValue;
using mcpkit::MCPCatalogOverride;
namespace catalogSync = mcpkit::MCPCatalogSync;

namespace {

JSONValue catalogue(std::string_view fingerprint, std::string_view toolsJson) {
    return JSONValue::object({{"fingerprint", fingerprint}, {"tools", JSONValue::decode(toolsJson)}});
}

}  // namespace

TEST(CatalogFingerprint, IsFnv1aOfTheEncodedTextInShortLowerCaseHex) {
    // Empty input gives the FNV-1a 64-bit offset basis itself, because no byte has been mixed in
    // yet.
    EXPECT_EQ(catalogSync::fingerprint(""), "cbf29ce484222325");
    EXPECT_EQ(catalogSync::fingerprint("a"), "af63dc4c8601ec8c");
    // No leading zeros: find a text whose hash has a high zero nibble and check the length.
    for (int i = 0; i < 10000; ++i) {
        const std::string text = std::to_string(i);
        // Only a hash below 2^60 has a zero first digit, so other texts are skipped. Roughly one
        // number in sixteen qualifies, and the loop stops at the first.
        if ((mcpkit::fnv1a64(text) >> 60) != 0) continue;
        const std::string print = catalogSync::fingerprint(text);
        EXPECT_LT(print.size(), 16U);
        EXPECT_NE(print.front(), '0');
        std::uint64_t back = 0;
        // Parsing the short text back as base 16 shows that only leading zeros were dropped, not
        // digits that carry value.
        std::from_chars(print.data(), print.data() + print.size(), back, 16);
        EXPECT_EQ(back, mcpkit::fnv1a64(text));
        break;
    }
}

TEST(CatalogFingerprint, OfThisBuildIsDeterministicAndSensitiveToEveryCharacter) {
    const std::string text = mcpkit::MCPCatalog::listJSON().encodedString();
    EXPECT_EQ(catalogSync::fingerprint(), catalogSync::fingerprint(text));
    EXPECT_EQ(catalogSync::fingerprint(mcpkit::MCPCatalog::listJSON().encodedString()), catalogSync::fingerprint());

    // The array is copied out within this statement, because the list it points into is a
    // temporary that ends with it.
    JSONValue::Array tools = *mcpkit::MCPCatalog::listJSON().arrayValue();
    JSONValue::Object first = *tools[0].objectValue();
    // One added full stop in one description is the smallest edit, and it must already change the
    // fingerprint.
    first["description"] = *first["description"].stringValue() + ".";
    tools[0] = JSONValue(first);
    EXPECT_NE(catalogSync::fingerprint(JSONValue(tools).encodedString()), catalogSync::fingerprint());

    const JSONValue result = catalogSync::catalogResult();
    EXPECT_EQ(*result["fingerprint"]->stringValue(), catalogSync::fingerprint());
    EXPECT_EQ(*result["tools"], mcpkit::MCPCatalog::listJSON());
    EXPECT_EQ(*result["providers"], JSONValue(JSONValue::Object{}));
    // The encoded text is compared whole, so key order and the absence of spaces count as well as
    // the values.
    EXPECT_EQ(catalogSync::statusJSON().encodedData(), R"({"fingerprint":")" + catalogSync::fingerprint() + R"(","tool_count":55})");
}

TEST(CatalogOverride, NeedsRefreshOnlyForAnotherFingerprint) {
    MCPCatalogOverride override;
    EXPECT_FALSE(override.needsRefresh(std::nullopt));
    EXPECT_FALSE(override.needsRefresh(catalogSync::fingerprint()));
    EXPECT_TRUE(override.needsRefresh("1234"));
    // Adoption moves the reference point: "1234" needed a refresh before this call and does not
    // after it, while "5678" still does.
    ASSERT_TRUE(override.adopt(catalogue("1234", R"([{"name":"get_status"}])")));
    EXPECT_FALSE(override.needsRefresh("1234"));
    EXPECT_TRUE(override.needsRefresh("5678"));
    EXPECT_FALSE(override.needsRefresh(std::nullopt));
    // The build's own fingerprint asks for no refresh even while a different catalogue is held.
    EXPECT_FALSE(override.needsRefresh(catalogSync::fingerprint()));
}

TEST(CatalogOverride, MalformedCataloguesAreRefusedAndKeepWhatWasHeld) {
    MCPCatalogOverride override;
    ASSERT_TRUE(override.adopt(catalogue("old", R"([{"name":"b_tool"},{"name":"a_tool","x":1}])")));
    // Takes the notice of the good adoption, so that the check after the loop can only see a
    // notice raised by a refused catalogue.
    EXPECT_TRUE(override.takeRefreshNotice());
    const JSONValue malformed[] = {
        catalogue("new", "[]"),
        catalogue("new", R"([{"name":"ok"},{"title":"no name"}])"),
        catalogue("new", R"([{"name":5}])"),
        catalogue("new", R"({"name":"x"})"),
        JSONValue::object({{"fingerprint", 3}, {"tools", JSONValue::decode(R"([{"name":"x"}])")}}),
        JSONValue::object({{"tools", JSONValue::decode(R"([{"name":"x"}])")}}),
        JSONValue::decode(R"([{"name":"x"}])"),
    };
    // The cases cover an empty list, a nameless entry beside a good one, a numeric name, tools as
    // an object, a numeric or absent fingerprint, and a bare array. One bad entry refuses the
    // whole catalogue.
    for (const JSONValue& bad : malformed) {
        SCOPED_TRACE(bad.encodedString());
        EXPECT_FALSE(override.adopt(bad));
    }
    EXPECT_FALSE(override.takeRefreshNotice());
    EXPECT_TRUE(override.isActive());
    EXPECT_EQ(override.toolsJSON({}), JSONValue::decode(R"([{"name":"b_tool"},{"name":"a_tool","x":1}])"));
    EXPECT_TRUE(override.knows("a_tool"));
    EXPECT_FALSE(override.knows("A_tool"));
}

TEST(CatalogOverride, EmptyUntilAdoptionThenServesTheHeldOrderAndNotifiesOnce) {
    MCPCatalogOverride override;
    EXPECT_FALSE(override.isActive());
    EXPECT_EQ(override.toolsJSON({}), std::nullopt);
    EXPECT_FALSE(override.knows("get_status"));
    EXPECT_FALSE(override.takeRefreshNotice());

    ASSERT_TRUE(override.adopt(catalogue("f1", R"([{"name":"zz_new"},{"name":"aa_new"}])")));
    EXPECT_TRUE(override.takeRefreshNotice());
    EXPECT_FALSE(override.takeRefreshNotice());
    // The held list comes back in the order received, not sorted, and unchanged by the provider
    // set passed in.
    EXPECT_EQ(override.toolsJSON({mcpkit::MCPProvider::pellam}), JSONValue::decode(R"([{"name":"zz_new"},{"name":"aa_new"}])"));
    EXPECT_TRUE(override.knows("zz_new"));

    ASSERT_TRUE(override.adopt(catalogue("f2", R"([{"name":"other"}])")));
    EXPECT_TRUE(override.takeRefreshNotice());
    // A second adoption replaces the first list instead of merging with it.
    EXPECT_FALSE(override.knows("zz_new"));
}

TEST(CatalogOverride, ConcurrentUseIsSafe) {
    MCPCatalogOverride override;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // The threads adopt different fingerprints but the same tool, so the last check
                // holds whichever thread adopts last.
                override.adopt(catalogue("f" + std::to_string(t), R"([{"name":"x"}])"));
                override.needsRefresh("g");
                override.toolsJSON({});
                override.knows("x");
                override.takeRefreshNotice();
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_TRUE(override.knows("x"));
}
