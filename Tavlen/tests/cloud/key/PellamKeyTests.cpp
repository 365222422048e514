/*
 * Pins down how typed text becomes a key, what each failure tells the reader, and under which
 * names the key is stored. A table of KeyCase rows drives one parameterized test of
 * normalizedPellamKey; plain tests compare the messages and the item's fields word for word. Typed
 * text and keys are masked in the table test's own failure messages, since a row may hold
 * something shaped like a key.
 */
#include "Tavlen/cloud/key/KeychainSecret.h"
#include "Tavlen/cloud/key/PellamKey.h"

#include "KeyTestRun.h"

#include <gtest/gtest.h>

using namespace tavlen;

namespace {

const std::string kBody40 = "abcdefghijABCDEFGHIJ0123456789_-abcdefgh";  // 40 characters

struct KeyCase {
    const char* name;
    std::string typed;
    // Empty when the typed text must be refused.
    std::optional<std::string> key;
};

// A case is shown by its name: what it types may be a key.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class NormalizedPellamKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(NormalizedPellamKey, CleansAndAccepts) {
    const auto& c = GetParam();
    const auto got = normalizedPellamKey(c.typed);
    // Stops here on a mismatch, so the dereference of c.key below is reached only when both sides
    // hold a key.
    ASSERT_EQ(got.has_value(), c.key.has_value()) << c.name << ": typed " << keytest::masked(c.typed);
    if (got) {
        EXPECT_TRUE(*got == *c.key) << c.name << ": gave " << keytest::masked(*got);
    }
}

// Has to follow kBody40, as globals in one source file are initialized in order of definition.
const std::string kKey = "pk_" + kBody40;
// A long paste of the service's form is a key: its length has no upper bound.
const std::string kLongPaste = "pk_" + std::string(5000, 'a');

// Quotes, white space and a leading "Bearer " come off the outside, but quotes left after "Bearer
// " make the text refused. The length limit is tested from both sides: "pk_" plus 16 characters is
// 19 and refused, one more makes 20 and is accepted.
INSTANTIATE_TEST_SUITE_P(
    Table, NormalizedPellamKey,
    ::testing::Values(
        KeyCase{"plain", kKey, kKey},
        KeyCase{"quoted", "\"" + kKey + "\"", kKey},
        KeyCase{"single quotes and backticks mixed", "`'\"" + kKey + "'`", kKey},
        KeyCase{"white space and line breaks around", " \t\n" + kKey + " \r\n", kKey},
        KeyCase{"no-break space around", "\u00a0" + kKey + "\u3000", kKey},
        KeyCase{"bearer in mixed case with spaces", "  BeArEr   " + kKey + "  ", kKey},
        KeyCase{"bearer inside quotes", "'Bearer " + kKey + "'", kKey},
        KeyCase{"bearer without its space", "Bearer" + kKey, std::nullopt},
        KeyCase{"quotes after bearer stay", "Bearer \"" + kKey + "\"", std::nullopt},
        KeyCase{"exactly 19 characters", "pk_0123456789abcdef", std::nullopt},
        KeyCase{"exactly 20 characters", "pk_0123456789abcdefg", std::string("pk_0123456789abcdefg")},
        KeyCase{"space inside", "pk_0123456789 abcdefgh", std::nullopt},
        KeyCase{"dot inside", "pk_0123456789.abcdefgh", std::nullopt},
        KeyCase{"non-ASCII letter inside", "pk_0123456789\u00e9abcdefgh", std::nullopt},
        KeyCase{"no prefix", kBody40, std::nullopt},
        KeyCase{"prefix in other case", "PK_" + kBody40, std::nullopt},
        KeyCase{"empty", "", std::nullopt},
        KeyCase{"quotes only", "\"''\"", std::nullopt},
        KeyCase{"a long key", kLongPaste, kLongPaste}),
    [](const ::testing::TestParamInfo<KeyCase>& info) {
        // GoogleTest allows only letters, digits and underscores in these names, so "no-break
        // space around" becomes "no_break_space_around". Two rows must not end up with the same
        // name after this.
        std::string name;
        for (const char c : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(PellamKeyToolMessage, SaysWhatToDoForEachReason) {
    using Kind = PellamKeyUnavailable::Kind;
    EXPECT_EQ(PellamKeyUnavailable{Kind::missing}.toolMessage(),
              "No Pellam API key is set in Orvik. Ask the user to create one in Pellam (the avatar at the top right "
              "\u2192 Orvik) and paste it in Orvik Settings \u2192 Pellam.");
    EXPECT_EQ(PellamKeyUnavailable{Kind::needsPermission}.toolMessage(),
              "Orvik needs the user's permission to read the Pellam key: ask them to open Orvik Settings \u2192 "
              "Pellam and click Allow\u2026, then try again.");
    // The status appears in the text as a signed number, so a negative one keeps its minus sign.
    EXPECT_EQ((PellamKeyUnavailable{Kind::failed, -25308}.toolMessage()),
              "The desktop keyring did not give Orvik the Pellam key (error -25308).");
}

TEST(KeychainStoreError, NamesTheStatusAndWhatItMeans) {
    EXPECT_EQ(KeychainSecret::StoreError(2).message(), "The desktop keyring refused (2: the keyring stayed locked).");
    // A status without a known meaning still shows its number, followed by "unknown error".
    EXPECT_EQ(KeychainSecret::StoreError(-25308).message(), "The desktop keyring refused (-25308: unknown error).");
    EXPECT_STREQ(KeychainSecret::StoreError(4).what(), KeychainSecret::StoreError(4).message().c_str());
}

TEST(PellamKeySecret, IsTheOneItemOfTheKey) {
    const auto& secret = pellamKeySecret();
    // The keyring tests look the item up by these same service and account strings, so a change
    // here has to be made there too.
    EXPECT_EQ(secret.service, "com.tavlen.Tavlen.pellam");
    EXPECT_EQ(secret.account, "api-key");
    EXPECT_EQ(secret.keychainName, "Orvik Pellam API key");
    EXPECT_EQ(secret.fileName, "pellam-key");
    EXPECT_EQ(&secret, &pellamKeySecret());
}

}  // namespace
