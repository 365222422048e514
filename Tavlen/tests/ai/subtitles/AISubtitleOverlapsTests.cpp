/*
 * Checks which subtitle lines are reported as lying over text already in the picture. The tests
 * build a clip and a subtitle document, pass in text marks or a band, and read the JSON object
 * that the report fills in. An object left empty means there was nothing to compare, while an
 * empty overlap list means lines were compared and stay clear. The pairwise comparison is also
 * called directly, with hand-placed boxes in fractions of the frame.
 */
#include "Tavlen/ai/subtitles/AISubtitleOverlaps.h"
#include "model/timeline/TimelineState.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using mcpkit::JSONValue;

SubtitleCue line(double start, double end, std::string text) {
    SubtitleCue c;
    c.start = start;
    c.end = end;
    c.text = std::move(text);
    return c;
}

// A clip that fills the canvas from 10 s to 20 s, and the project's lines.
struct OverlapRig {
    EditClip clip;
    TimelineState state;
    OverlapRig(std::vector<SubtitleCue> cues) {
        clip.timelineStart = 10;
        clip.sourceDuration = 10;
        clip.placement = ClipPlacement{};
        SubtitleDocumentModel document;
        document.cues = std::move(cues);
        document.reindex();
        state.subtitle = document;
    }
    // Starts from an empty object, so whatever it holds afterwards was added by the report. The
    // style is fixed to the default here; tests that need another position call the report
    // themselves.
    JSONValue::Object report(const AITextRegions::Report& text) const {
        JSONValue::Object answer;
        AISubtitleOverlaps::report(answer, text, clip, state, BurnInStyle::defaultStyle(), AIShortIDs(state), 1920, 1080);
        return answer;
    }
};

AITextRegions::Report band(double top) {
    AITextRegions::Report report;
    report.band = AITextRegions::Band{{0.1, top, 0.8, 0.1}, 0.9, 0, 10};
    return report;
}

TEST(AISubtitleOverlaps, NothingIsAddedWithoutMarksOrLines) {
    OverlapRig rig({line(12, 14, "Over the band")});
    EXPECT_TRUE(rig.report({}).empty());
    AITextRegions::Report outside;
    outside.fixed.push_back({"LOGO", {1.2, 0.1, 0.1, 0.1}, 1, {}});
    EXPECT_TRUE(rig.report(outside).empty()) << "a mark off the canvas is no mark";
    // The clip ends at 20 s, exactly where this line starts, so sharing an instant is not sharing
    // time.
    OverlapRig later({line(20, 22, "Starts as the clip ends")});
    EXPECT_TRUE(later.report(band(0.8)).empty());
    OverlapRig hidden({line(12, 14, "Hidden track")});
    hidden.state.subtitleHidden = true;
    EXPECT_TRUE(hidden.report(band(0.8)).empty());
}

TEST(AISubtitleOverlaps, LinesOverTheBandAreListedUpToForty) {
    std::vector<SubtitleCue> cues;
    // Lines start 0.2 s apart and last 0.15 s. The 45th runs from 18.8 to 18.95 s, so they all
    // fall inside the clip.
    for (int i = 0; i < 45; ++i) cues.push_back(line(10 + i * 0.2, 10.15 + i * 0.2, std::string(120, 'w')));
    OverlapRig rig(cues);
    const JSONValue::Object answer = rig.report(band(0.8));
    EXPECT_EQ(answer.at("subtitles_checked").doubleValue(), 45);
    ASSERT_EQ(answer.at("subtitle_overlaps").arrayValue()->size(), 40u);
    EXPECT_EQ(answer.at("subtitle_overlaps_truncated").doubleValue(), 5);
    const auto& first = *answer.at("subtitle_overlaps").arrayValue()->at(0).objectValue();
    EXPECT_EQ(first.at("text").stringValue()->size(), 80u);
    EXPECT_EQ(*first.at("track").stringValue(), "original");
    EXPECT_EQ(*first.at("overlaps").arrayValue()->at(0).stringValue(), "burned-in subtitles");
    EXPECT_NE(answer.at("subtitle_overlaps_hint").stringValue()->find("drawn over text"), std::string::npos);

    // Characters as a reader counts them: a letter with its accent is one.
    std::string accented;
    for (int i = 0; i < 120; ++i) accented += "e\u0301";
    OverlapRig marked({line(12, 14, accented)});
    const JSONValue::Object accents = marked.report(band(0.8));
    const auto& shown = *accents.at("subtitle_overlaps").arrayValue()->at(0).objectValue();
    // The accented letter takes 3 bytes in UTF-8 (1 for e, 2 for the accent), so 80 characters are
    // 240 bytes. Cutting by bytes or code points would keep fewer letters.
    EXPECT_EQ(*shown.at("text").stringValue(), accented.substr(0, 80 * 3));

    // Moved to the top, the same lines stay clear of the band.
    OverlapRig top(cues);
    BurnInStyle style = BurnInStyle::defaultStyle();
    style.position = SubtitlePosition::topCenter;
    top.state.projectSubtitleStyle = style;
    JSONValue::Object clear;
    AISubtitleOverlaps::report(clear, band(0.8), top.clip, top.state, style, AIShortIDs(top.state), 1920, 1080);
    EXPECT_TRUE(clear.at("subtitle_overlaps").arrayValue()->empty());
    EXPECT_FALSE(clear.count("subtitle_overlaps_truncated"));
    EXPECT_NE(clear.at("subtitle_overlaps_hint").stringValue()->find("stay clear"), std::string::npos);
}

TEST(AISubtitleOverlaps, ASliverIsNoOverlapAndAMarkCountsOnce) {
    const SubtitleCue cue = line(0, 1, "x");
    // The line's box covers x 0.4 to 0.6 and y 0.8 to 0.9. It is found by cue id, so the same cue
    // has to be passed in below.
    const std::unordered_map<platform::Uuid, SubtitleLineBox> boxes{{cue.id, {QRectF(0.4, 0.8, 0.2, 0.1), 1}}};
    auto names = [&](std::vector<AISubtitleOverlaps::Mark> marks) {
        const auto found = AISubtitleOverlaps::overlaps(marks, boxes, {{cue, SubtitleTrack::original}});
        return found.empty() ? std::vector<std::string>{} : found[0].marks;
    };
    EXPECT_TRUE(names({{"thin", {{0.596, 0.7, 0.2, 0.2}}}}).empty());  // 0.004 wide
    EXPECT_TRUE(names({{"flat", {{0.3, 0.896, 0.4, 0.2}}}}).empty());  // 0.004 tall
    // Shares 0.006 in both directions and counts, so the smallest overlap that matters lies
    // between 0.004 and 0.006.
    EXPECT_EQ(names({{"mark", {{0.594, 0.894, 0.2, 0.2}}}}), std::vector<std::string>{"mark"});
    // Both rectangles of the first mark reach into the box, yet its name is listed once.
    EXPECT_EQ(names({{"twice", {{0.3, 0.85, 0.2, 0.2}, {0.5, 0.85, 0.2, 0.2}}}, {"other", {{0, 0, 0.1, 0.1}}}}),
              std::vector<std::string>{"twice"});
}

TEST(AISubtitleOverlaps, TheBandRectangleRunsFromJustAboveItToTheBottom) {
    OverlapRig rig({line(12, 14, "A line at the top")});
    BurnInStyle style = BurnInStyle::defaultStyle();
    style.position = SubtitlePosition::topCenter;
    JSONValue::Object answer;
    AISubtitleOverlaps::report(answer, band(0.005), rig.clip, rig.state, style, AIShortIDs(rig.state), 1920, 1080);
    EXPECT_EQ(answer.at("subtitle_overlaps").arrayValue()->size(), 1u) << "a band at the top covers the whole picture";
}

}  // namespace
}  // namespace tavlen
