// The public CJK face offered for subtitle characters, judged by fontconfig's own fc-list.
#include "Tavlen/tests/media/MediaFixtures.h"
#include "Tavlen/media/subtitles/SubtitleFallbackFace.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace tavlen;
using namespace tavlen::SubtitleFallbackFace;

namespace {

// The families fc-list reports as drawing this code point.
std::vector<std::string> familiesWith(unsigned codePoint) {
    // fontconfig reads a charset pattern as bare hex digits, so 0x5B57 is asked for as
    // ":charset=5b57".
    std::ostringstream query;
    query << ":charset=" << std::hex << codePoint;
    const auto r = mediatest::runTool({"fc-list", query.str(), "family"});
    std::vector<std::string> out;
    std::istringstream lines(r.out);
    // One font can list several names on a line, separated by commas, so each line is split again
    // and every name counts as a family of its own.
    for (std::string line; std::getline(lines, line);) {
        std::istringstream names(line);
        for (std::string name; std::getline(names, name, ',');) out.push_back(name);
    }
    return out;
}

// The whole name must match, case included; a family that merely starts with the same words does
// not count.
bool drawn(const std::string& family, unsigned codePoint) {
    const auto families = familiesWith(codePoint);
    return std::find(families.begin(), families.end(), family) != families.end();
}

}  // namespace

TEST(SubtitleFallback, FontsWithoutAFileOrWithAHiddenFamilyArePrivate) {
    EXPECT_TRUE(isPrivateSystemFont({std::nullopt, "Noto Sans CJK SC"}));
    // An empty path counts as no file, just like an absent one.
    EXPECT_TRUE(isPrivateSystemFont({std::filesystem::path(), "Noto Sans CJK SC"}));
    EXPECT_TRUE(isPrivateSystemFont({"/usr/share/fonts/x.ttf", ".Hidden UI"}));
    // Same family as in the accepted case below, so the path alone decides here.
    EXPECT_TRUE(isPrivateSystemFont({"/System/Library/PrivateFrameworks/F.framework/x.ttf", "Noto Sans CJK SC"}));
    EXPECT_FALSE(isPrivateSystemFont({"/usr/share/fonts/x.ttf", "Noto Sans CJK SC"}));
}

TEST(SubtitleFallback, TheFirstInstalledFamilyThatDrawsTheCharacterIsChosen) {
    ORVIK_REQUIRE_TOOL("fc-list");
    // An array rather than a string literal, which would add a terminating null as a second unit.
    const char16_t han[] = {u'字'};
    std::string expected;
    // The list's order is the preference, so the search stops at the first hit.
    for (const std::string& family : publicCJKFallbackFamilies())
        if (drawn(family, 0x5B57)) {
            expected = family;
            break;
        }
    ORVIK_REQUIRE_JUDGE(!expected.empty(), "an installed CJK font (fonts-noto-cjk)");
    const auto face = publicCJKFallbackFace(han);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->family, expected);
    EXPECT_FALSE(face->postScriptName.empty());
    // PostScript names hold no spaces, which tells one from a family name such as "Noto Sans CJK
    // KR".
    EXPECT_EQ(face->postScriptName.find(' '), std::string::npos);

    // A family that is not installed is passed over although matching returns some font.
    const auto skipped = publicCJKFallbackFace(han, {"Orvik No Such Family", "Noto Sans CJK KR"});
    ASSERT_TRUE(skipped);
    EXPECT_EQ(skipped->family, "Noto Sans CJK KR");
}

TEST(SubtitleFallback, SurrogatePairsNeedTheWholeCharacter) {
    ORVIK_REQUIRE_TOOL("fc-list");
    // U+20BB7, a character outside the Basic Multilingual Plane.
    const char16_t pair[] = {0xD842, 0xDFB7};
    // Stays empty when no listed family draws the character, and then no face may be returned
    // either. The pair decodes as 0x10000 + 0x42 * 0x400 + 0x3B7 = 0x20BB7.
    std::optional<std::string> expected;
    for (const std::string& family : publicCJKFallbackFamilies())
        if (drawn(family, 0x20BB7)) {
            expected = family;
            break;
        }
    const auto face = publicCJKFallbackFace(pair);
    EXPECT_EQ(face ? std::optional(face->family) : std::nullopt, expected);

    // Half a pair names no character, so there is nothing to find a face for.
    const char16_t lone[] = {0xD842};
    EXPECT_FALSE(publicCJKFallbackFace(lone));
    EXPECT_FALSE(publicCJKFallbackFace(std::span<const char16_t>{}));
    // An emoji that no CJK family draws.
    const char16_t emoji[] = {0xD83D, 0xDE00};
    // The expectation comes from the installed fonts, and the || stops running fc-list after the
    // first hit.
    bool anyDraws = false;
    for (const std::string& family : publicCJKFallbackFamilies()) anyDraws = anyDraws || drawn(family, 0x1F600);
    EXPECT_EQ(publicCJKFallbackFace(emoji).has_value(), anyDraws);
}
