// The document, cue, style and format records and their strict saved form.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "SubtitleTestSupport.h"
#include "core/subtitles/SubtitleDecodingError.h"
#include "core/subtitles/SubtitleDocumentModel.h"

using namespace tavlen;
using subtitle_test::cue;
using Json = nlohmann::ordered_json;

// fromRaw takes only the exact lower-case raw value: "SRT" fails, and so does "text", because the
// raw value of that format is "txt".
TEST(SubtitleFormat, RawValuesAndDetection) {
    EXPECT_EQ(rawValue(SubtitleFormat::text), "txt");
    EXPECT_EQ(displayName(SubtitleFormat::vtt), "VTT");
    EXPECT_EQ(utTypeIdentifier(SubtitleFormat::vtt), "org.w3.webvtt");
    EXPECT_EQ(SubtitleFormats::fromRaw("ssa"), SubtitleFormat::ssa);
    EXPECT_EQ(SubtitleFormats::fromRaw("SRT"), std::nullopt);
    EXPECT_EQ(SubtitleFormats::fromRaw("text"), std::nullopt);

    // Detection ignores case and uses only what follows the last dot of the last path component.
    // "film.en.ass" is therefore ASS, while "/dir.srt/file" has no format because its dot belongs
    // to a folder.
    const std::vector<std::pair<std::string, std::optional<SubtitleFormat>>> names = {
        {"Movie.SRT", SubtitleFormat::srt},       {"film.en.ass", SubtitleFormat::ass},
        {"/a/b.c/notes.TXT", SubtitleFormat::text}, {"notes.text", std::nullopt},
        {"README", std::nullopt},                 {"/dir.srt/file", std::nullopt},
        {"x.vtt", SubtitleFormat::vtt},
    };
    for (const auto& [name, expected] : names) EXPECT_EQ(SubtitleFormats::detect(name), expected) << name;
}

TEST(SubtitleDocument, NewDocumentsAndDefaults) {
    SubtitleDocumentModel empty;
    ASSERT_EQ(empty.styles.size(), 1u);
    EXPECT_EQ(empty.styles[0], SubtitleStyle::defaultStyle());
    EXPECT_EQ(empty.styles[0].fontName, "Arial");
    EXPECT_EQ(empty.styles[0].fontSize, 48);
    EXPECT_EQ(empty.format, SubtitleFormat::srt);
    EXPECT_EQ(empty.title, "Untitled");

    // An empty style list given to the constructor is replaced by one default style. Reading saved
    // JSON does not do this, as the last test here shows.
    SubtitleDocumentModel noStyles({}, {});
    ASSERT_EQ(noStyles.styles.size(), 1u);
    EXPECT_EQ(noStyles.styles[0].name, "Default");

    SubtitleCue c;
    EXPECT_EQ(c.styleName, "Default");
    EXPECT_EQ(c.index, 0);
    EXPECT_FALSE(c.marginL || c.rawOverride || c.words);
    // Two cues made with no arguments already differ in id, so ids can be used to pick out cues,
    // as removeCues does.
    EXPECT_NE(SubtitleCue{}.id, SubtitleCue{}.id);
}

// A duration is never negative in these cases: a cue from 3 to 1 gives 0, not -2, and a start that
// is not a number gives 0 instead of spreading into later sums.
TEST(SubtitleDocument, Duration) {
    EXPECT_DOUBLE_EQ(cue(1, 3.5, "").duration(), 2.5);
    EXPECT_EQ(cue(3, 1, "").duration(), 0);
    EXPECT_EQ(cue(std::nan(""), 1, "").duration(), 0);
}

TEST(SubtitleDocument, AddCue) {
    SubtitleDocumentModel d;
    d.addCue();
    ASSERT_EQ(d.cues.size(), 1u);
    EXPECT_EQ(d.cues[0].start, 0);
    EXPECT_EQ(d.cues[0].end, 0);
    EXPECT_EQ(d.cues[0].index, 1);

    SubtitleDocumentModel three({cue(0, 1, "a"), cue(1, 2, "b"), cue(2, 3, "c")});
    // No position, a negative one and one past the last cue (3 of 3) all append. The new cue
    // starts and ends at the last cue's end, 3, so it has no length yet.
    for (std::optional<std::int64_t> after : {std::optional<std::int64_t>{}, std::optional<std::int64_t>{-1},
                                               std::optional<std::int64_t>{3}}) {
        auto copy = three;
        copy.addCue(after);
        ASSERT_EQ(copy.cues.size(), 4u);
        EXPECT_EQ(copy.cues[3].start, 3);
        EXPECT_EQ(copy.cues[3].end, 3);
        EXPECT_EQ(copy.cues[3].text, "");
    }
    auto copy = three;
    // Inserting after position 0 puts the new cue at position 1, with both times taken from the
    // end of "a", which is 1. "b" moves to position 2 and the indexes are renumbered from 1 to 4.
    copy.addCue(0);
    EXPECT_EQ(copy.cues[1].start, 1);
    EXPECT_EQ(copy.cues[1].end, 1);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(copy.cues[i].index, static_cast<std::int64_t>(i) + 1);
    EXPECT_EQ(copy.cues[2].text, "b");
}

TEST(SubtitleDocument, RemoveCuesRenumbersEvenWhenNothingMatches) {
    SubtitleDocumentModel d({cue(0, 1, "a"), cue(1, 2, "b"), cue(2, 3, "c")});
    // The indexes are set to 5, 6 and 7 so that renumbering shows. Removing a random id matches no
    // cue, yet the indexes come back as 1 to 3.
    for (std::size_t i = 0; i < 3; ++i) d.cues[i].index = static_cast<std::int64_t>(i) + 5;
    d.removeCues({platform::Uuid::random()});
    EXPECT_EQ(d.cues[0].index, 1);
    EXPECT_EQ(d.cues[2].index, 3);
    d.removeCues({d.cues[1].id});
    ASSERT_EQ(d.cues.size(), 2u);
    EXPECT_EQ(d.cues[1].text, "c");
    EXPECT_EQ(d.cues[1].index, 2);
}

// A cue covers its start but not its end, so 2 finds "b" and no longer "a". Where cues overlap,
// the earlier one in the list wins: 3.5 lies in both "b" and "overlap" and gives "b". A cue from 6
// to 6 covers no time and is not found even at 6.
TEST(SubtitleDocument, CueAt) {
    SubtitleDocumentModel d({cue(0, 2, "a"), cue(2, 4, "b"), cue(3, 5, "overlap"), cue(6, 6, "zero")});
    // A null text means that no cue is expected at that time.
    struct Case { double t; const char* text; };
    for (auto [t, text] : std::vector<Case>{{0, "a"}, {1.99, "a"}, {2, "b"}, {3.5, "b"},
                                            {4, "overlap"}, {5, nullptr}, {6, nullptr},
                                            {std::nan(""), nullptr}, {-1, nullptr}}) {
        const SubtitleCue* found = d.cueAt(t);
        if (!text) EXPECT_EQ(found, nullptr) << t;
        else {
            ASSERT_NE(found, nullptr) << t;
            EXPECT_EQ(found->text, text);
        }
    }
}

TEST(SubtitleDocumentJson, RoundTripAndKeys) {
    SubtitleCue plain = cue(1, 2, "Hi");
    Json j = plain.toJson();
    // Nine keys are the members that must be present; optional ones without a value are left out.
    // The ordered JSON type keeps keys in the order they were added, which is why the first key
    // can be checked.
    EXPECT_EQ(j.size(), 9u);
    EXPECT_EQ(j.begin().key(), "id");
    EXPECT_EQ(j["id"].get<std::string>(), plain.id.toString());

    SubtitleCue full = cue(1.25, 2.5, "Hello\nworld");
    full.marginL = 7;
    full.marginV = -3;
    full.rawOverride = "{\\b1}";
    // Location and length point into the cue's text. In "Hello\nworld", 0 and 5 mark "Hello", and
    // 6 and 5 mark "world", because the line break takes position 5.
    full.words = std::vector<SubtitleCueWord>{{0, 5, 0.0, 0.4}, {6, 5, 0.5, 1.0}};
    SubtitleStyle style;
    style.name = "Top";
    style.fontSize = 52.5;
    style.bold = true;
    SubtitleDocumentModel d({plain, full}, {SubtitleStyle{}, style}, SubtitleFormat::ass, "t",
                            {{"PlayResX", "1920"}}, kStandardEventsFormat, kStandardStylesFormat,
                            std::string("/movies/a.mov"));
    d.reindex();
    Json saved = d.toJson();
    // Going through dumped text, not just the JSON object, also tests how numbers and line breaks
    // are written and read back.
    auto back = SubtitleDocumentModel::fromJson(Json::parse(saved.dump()));
    EXPECT_EQ(back, d);
    // Equal documents must give equal hashes, or unordered containers would not find them.
    EXPECT_EQ(std::hash<SubtitleDocumentModel>{}(back), std::hash<SubtitleDocumentModel>{}(d));
    EXPECT_EQ(saved["format"], "ass");
    EXPECT_EQ(saved["cues"][1]["words"][0].begin().key(), "location");
    EXPECT_EQ(saved["styles"][0].size(), 23u);

    // An optional path without a value is saved as a missing key, not as null.
    d.associatedVideoPath.reset();
    EXPECT_FALSE(d.toJson().contains("associatedVideoPath"));
}

TEST(SubtitleDocumentJson, ReadingIsStrictAndNamesTheKeyPath) {
    SubtitleDocumentModel d({cue(1, 2, "a")});
    const Json good = d.toJson();
    struct Case {
        const char* what;
        std::function<void(Json&)> change;
        const char* path;  // empty: must succeed
    };
    // Each case makes one change to a good document. Required keys must be present and of the
    // exact type, with no conversion: 1 is not a bool, and "1" is not a number. Optional keys may
    // be missing or null, and unknown keys are ignored. 18446744073709551615 does not fit in a
    // signed 64-bit integer and is refused, not wrapped to -1. The path counts array items from 0.
    const std::vector<Case> cases = {
        {"cue without effect", [](Json& j) { j["cues"][0].erase("effect"); }, "/cues/0/effect"},
        {"cue without marginL", [](Json& j) { j["cues"][0].erase("marginL"); }, ""},
        {"null rawOverride", [](Json& j) { j["cues"][0]["rawOverride"] = nullptr; }, ""},
        {"bad id", [](Json& j) { j["cues"][0]["id"] = "nope"; }, "/cues/0/id"},
        {"start as text", [](Json& j) { j["cues"][0]["start"] = "1"; }, "/cues/0/start"},
        {"fractional index", [](Json& j) { j["cues"][0]["index"] = 1.5; }, "/cues/0/index"},
        {"unknown format", [](Json& j) { j["format"] = "sub"; }, "/format"},
        {"format case", [](Json& j) { j["format"] = "SRT"; }, "/format"},
        {"style without encoding", [](Json& j) { j["styles"][0].erase("encoding"); }, "/styles/0/encoding"},
        {"bold as number", [](Json& j) { j["styles"][0]["bold"] = 1; }, "/styles/0/bold"},
        {"script info value", [](Json& j) { j["scriptInfo"]["X"] = 3; }, "/scriptInfo/X"},
        {"word without end", [](Json& j) { j["cues"][0]["words"] = Json::array({{{"location", 0}, {"length", 1}, {"start", 0}}}); }, "/cues/0/words/0/end"},
        {"word location as float", [](Json& j) { j["cues"][0]["words"] = Json::array({{{"location", 0.5}, {"length", 1}, {"start", 0}, {"end", 1}}}); }, "/cues/0/words/0/location"},
        {"missing title", [](Json& j) { j.erase("title"); }, "/title"},
        {"unknown key", [](Json& j) { j["extra"] = true; }, ""},
        {"huge integer", [](Json& j) { j["cues"][0]["layer"] = Json::parse("18446744073709551615"); }, "/cues/0/layer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case keeps the changes from adding up.
        Json j = good;
        c.change(j);
        if (std::string(c.path).empty()) {
            EXPECT_NO_THROW(SubtitleDocumentModel::fromJson(j));
            continue;
        }
        try {
            SubtitleDocumentModel::fromJson(j);
            // Reached only if nothing was thrown. An exception of another type is not caught below
            // and fails the test as well.
            ADD_FAILURE() << "read without error";
        } catch (const SubtitleDecodingError& e) {
            EXPECT_EQ(e.keyPath(), c.path);
        }
    }
}

TEST(SubtitleDocumentJson, SavedEmptyStylesStayEmptyAndIndexesStayAsSaved) {
    SubtitleDocumentModel d({cue(0, 1, "a")});
    // Renumbering would turn this 9 into 1, so finding 9 after reading shows that fromJson keeps
    // what was saved.
    d.cues[0].index = 9;
    Json j = d.toJson();
    // Loading keeps the empty list, where the constructor would have added a default style.
    j["styles"] = Json::array();
    auto back = SubtitleDocumentModel::fromJson(j);
    EXPECT_TRUE(back.styles.empty());
    EXPECT_EQ(back.cues[0].index, 9);
}
