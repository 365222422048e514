// Event text with font runs and the spoken-word highlight.
#include <gtest/gtest.h>

#include "core/subtitles/SubtitleASSText.h"
#include "core/subtitles/SubtitleWordHighlight.h"

using namespace tavlen;

namespace {

// Location and length count UTF-16 units, not bytes or characters: "世界" is 2 units long, and one
// emoji takes 2.
SubtitleFontOverride run(std::int64_t location, std::int64_t length, std::string family) {
    return SubtitleFontOverride{SubtitleTextRange{location, length}, std::move(family)};
}

}  // namespace

TEST(SubtitleASSText, FontRuns) {
    const std::string mixed = "Hello 世界";
    struct Case {
        const char* what;
        std::string text;
        std::vector<SubtitleFontOverride> fonts;
        std::string expected;
    };
    // A run opens with \r\fn and closes with a bare \r, which is left out when the run reaches the
    // end of the text. In the invalid case the text has 3 units, so a run of 5 from 1 goes past
    // the end. In the emoji case the run ends after "a" and half a pair, and each half becomes
    // U+FFFD. The final "b" is a separate literal because b is a hex digit and would otherwise
    // extend the \xBD escape.
    const std::vector<Case> cases = {
        {"run at the end", mixed, {run(6, 2, "PingFang SC")}, "Hello {\\r\\fnPingFang SC}世界"},
        {"run at the start", mixed, {run(0, 5, "PingFang SC")}, "{\\r\\fnPingFang SC}Hello{\\r} 世界"},
        {"adjacent runs of one family", mixed, {run(0, 3, "F"), run(3, 2, "F")}, "{\\r\\fnF}Hello{\\r} 世界"},
        {"overlap: the earlier run wins", mixed, {run(0, 8, "A"), run(6, 2, "B")}, "{\\r\\fnA}Hello 世界"},
        {"invalid runs are ignored", "A\nB", {run(1, 5, "X"), run(0, 0, "X"), run(-1, 2, "X")}, "A\\NB"},
        {"multi-line text", "A\nB", {run(0, 3, "X")}, "{\\r\\fnX}A\\NB"},
        {"empty text", "", {run(0, 1, "X")}, ""},
        {"existing blocks copied", "{\\b1}x", {run(0, 6, "X")}, "{\\r\\fnX}{\\b1}x"},
        {"run splitting an emoji pair", "a😀b", {run(0, 2, "X")}, "{\\r\\fnX}a\xEF\xBF\xBD{\\r}\xEF\xBF\xBD" "b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SubtitleASSText::text(c.text, std::nullopt, {}, c.fonts), c.expected) << c.what;
}

TEST(SubtitleASSText, Highlight) {
    SubtitleWordHighlight highlight(SubtitleColor::yellow, 1.1);
    // Taken from the highlight itself, so the expectations below do not depend on how its colour
    // and scale are spelled.
    const std::string tags = highlight.assTags();
    const std::string text = "Hello 世界";
    // No font runs: the highlight writes the text itself.
    EXPECT_EQ(SubtitleASSText::text(text, highlight, {{0, 5}}, {}),
              highlight.assText(text, {{0, 5}}));
    // A highlight without lit ranges, or lit ranges without a highlight: plain text.
    EXPECT_EQ(SubtitleASSText::text("a\nb", highlight, {}, {}), "a\\Nb");
    EXPECT_EQ(SubtitleASSText::text("a\nb", std::nullopt, {{0, 1}}, {}), "a\\Nb");
    EXPECT_EQ(SubtitleASSText::text(text, std::nullopt, {{0, 5}}, {run(6, 2, "F")}),
              "Hello {\\r\\fnF}世界");
    // Font runs and a spoken word together.
    EXPECT_EQ(SubtitleASSText::text(text, highlight, {{0, 5}}, {run(6, 2, "F")}),
              "{\\r" + tags + "}Hello{\\r} {\\r\\fnF}世界");
    // The lit range covers only the first half of the font run, so the run is split in two. The
    // second block repeats the font because \r resets it along with the highlight.
    EXPECT_EQ(SubtitleASSText::text(text, highlight, {{6, 1}}, {run(6, 2, "F")}),
              "Hello {\\r\\fnF" + tags + "}世{\\r\\fnF}界");
}
