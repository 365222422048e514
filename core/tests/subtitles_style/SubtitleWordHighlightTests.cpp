#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/subtitles/SubtitleDecodingError.h"
#include "core/subtitles/SubtitleTextRange.h"
#include "core/subtitles/SubtitleWordHighlight.h"

using namespace tavlen;
using Json = nlohmann::ordered_json;

TEST(SubtitleWordHighlight, TagsTable) {
    struct Case {
        SubtitleColor color;
        double scale;
        const char* tags;
    };
    const Case cases[] = {
        {SubtitleColor(1, 0.8, 0, 1), 1.1, "\\1c&H00CCFF&\\1a&H00&\\fscx110\\fscy110"},
        {SubtitleColor(0, 0, 0, 0.5), 1.0, "\\1c&H000000&\\1a&H80&"},
        {SubtitleColor(0, 0, 0, 0), 1.0, "\\1c&H000000&\\1a&HFF&"},
        {SubtitleColor::white, 1.004, "\\1c&HFFFFFF&\\1a&H00&"},
        {SubtitleColor::white, 1.3, "\\1c&HFFFFFF&\\1a&H00&\\fscx130\\fscy130"},
        // Saved highlights are not clamped: bytes are, and a huge scale is capped.
        {SubtitleColor::unclamped(2, -1, 0, 1), 1e300, "\\1c&H0000FF&\\1a&H00&\\fscx1000000\\fscy1000000"},
    };
    for (const auto& c : cases) {
        SubtitleWordHighlight h;
        h.color = c.color;
        h.scale = c.scale;
        EXPECT_EQ(h.assTags(), c.tags);
    }
    EXPECT_EQ(SubtitleWordHighlight(SubtitleColor::white, 0.5).scale, 1.0);
    EXPECT_EQ(SubtitleWordHighlight(SubtitleColor::white, 2).scale, 1.3);
}

TEST(SubtitleWordHighlight, AssTextTable) {
    const SubtitleWordHighlight h(SubtitleColor::white, 1.0);
    const std::string on = "{\\1c&HFFFFFF&\\1a&H00&}";
    struct Case {
        std::string text;
        std::vector<SubtitleTextRange> ranges;
        std::string expected;
    };
    const Case cases[] = {
        {"I love you", {{2, 4}}, "I " + on + "love{\\r} you"},
        {"I love you", {{7, 3}, {0, 1}}, on + "I{\\r} love " + on + "you{\\r}"},  // text order
        {"I love you", {{2, 4}, {3, 2}}, "I " + on + "love{\\r} you"},           // overlap skipped, not trimmed
        {"I love you", {{7, 4}}, "I love you"},                                 // past the end
        {"I love you", {{-1, 2}, {0, 0}}, "I love you"},
        {"a\nb\nc", {{2, 1}}, "a\\N" + on + "b{\\r}\\Nc"},
        {"a\nb", {}, "a\\Nb"},
        // A vertical tab and a form feed stay as they are (libass draws them as a space); a CR, CR LF,
        // NEL, U+2028 and U+2029 would end the event's line, show a stray glyph or run the lines
        // together there, so each is a break.
        {"a\vb\fc", {{2, 1}}, "a\v" + on + "b{\\r}\fc"},
        {"a\vb", {}, "a\vb"},
        {"a\rb\r\nc", {{2, 1}}, "a\\N" + on + "b{\\r}\\Nc"},
        {"a\u0085b\u2028c\u2029d", {}, "a\\Nb\\Nc\\Nd"},
        {"你好 world", {{0, 2}}, on + "你好{\\r} world"},  // UTF-16 units
    };
    for (const auto& c : cases) EXPECT_EQ(h.assText(c.text, c.ranges), c.expected) << c.text;
}

TEST(SubtitleWordHighlight, JsonStrict) {
    SubtitleWordHighlight h(SubtitleColor(1, 0.8, 0, 1), 1.2);
    const Json j = h.toJson();
    EXPECT_EQ(j.dump(), R"({"color":{"red":1.0,"green":0.8,"blue":0.0,"opacity":1.0},"scale":1.2})");
    EXPECT_EQ(SubtitleWordHighlight::fromJson(j), h);
    Json stored = j;
    // A saved scale is read as stored, past the constructor's range too; only one no picture
    // could draw is brought back within 0 to 10.
    const struct {
        double saved, read;
    } scales[] = {{2.0, 2.0}, {9, 9}, {0.5, 0.5}, {1.3, 1.3}, {10, 10}, {1e308, 10}, {-2, 0}, {-1e308, 0}};
    for (const auto& c : scales) {
        stored["scale"] = c.saved;
        EXPECT_EQ(SubtitleWordHighlight::fromJson(stored).scale, c.read) << c.saved;
    }
    for (const char* key : {"color", "scale"}) {
        Json k = j;
        k.erase(key);
        EXPECT_THROW(SubtitleWordHighlight::fromJson(k), SubtitleDecodingError);
    }
    Json typed = j;
    typed["scale"] = "1.1";
    EXPECT_THROW(SubtitleWordHighlight::fromJson(typed), SubtitleDecodingError);
}
