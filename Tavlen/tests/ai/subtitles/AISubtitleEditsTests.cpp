/*
 * Checks the subtitle tools from the JSON arguments a caller sends to the changed lines, the
 * report, the line boxes and the export file names. The edit tests share a fixture whose timeline
 * is built afresh for each of them: arguments are parsed against that state first, then applied to
 * its document, and a refusal arrives as a thrown AIToolError. The box tests work out what a line
 * should get from the slicing and measuring functions, then compare that with subtitleLineBoxes.
 * The export name test passes in its own check for taken names, so it does not depend on the disk.
 */
#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/ai/subtitles/AISubtitleFiles.h"
#include "Tavlen/ai/subtitles/AISubtitleEdits.h"
#include "Tavlen/ai/subtitles/AISubtitleTools.h"
#include "model/timeline/TimelineState.h"
#include "Tavlen/subtitles/transcription/SpeechTranscriptionService.h"
#include "core/subtitles/SubtitleTimeSlicing.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <thread>

namespace tavlen {
namespace {

using mcpkit::JSONValue;
using platform::Uuid;

Uuid uuid(const char* text) { return *Uuid::fromString(text); }

// The four ids differ from the first character on, so the requests below can name a line by its
// first four: "aaaa" stands for kA and "dddd" for kT.
const Uuid kA = uuid("aaaaaaaa-0000-4000-8000-000000000001");
const Uuid kB = uuid("bbbbbbbb-0000-4000-8000-000000000002");
const Uuid kC = uuid("cccccccc-0000-4000-8000-000000000003");
const Uuid kT = uuid("dddddddd-0000-4000-8000-000000000004");

SubtitleCue cue(const Uuid& id, double start, double end, std::string text) {
    SubtitleCue c;
    c.id = id;
    c.start = start;
    c.end = end;
    c.text = std::move(text);
    return c;
}

// Three original lines and one translated line.
struct SubtitledTimeline : ::testing::Test {
    TimelineState state;
    // gtest runs this before each test of the fixture, and one test calls it again to start over.
    // Both tracks are assigned whole, so a second call discards earlier edits.
    void SetUp() override {
        SubtitleDocumentModel original;
        original.cues = {cue(kA, 0, 1, "Hello, world."), cue(kB, 1, 2, "Second line"), cue(kC, 2, 3, "aaa")};
        original.reindex();
        state.subtitle = original;
        SubtitleCompanion companion;
        SubtitleDocumentModel translation;
        translation.cues = {cue(kT, 0, 1, "Hola, mundo.")};
        translation.reindex();
        companion.translation = translation;
        state.subtitleCompanion = companion;
    }
    // Runs the parser alone, so "(accepted)" means only that the arguments were taken; the edits
    // are not applied.
    std::string refusal(JSONValue arguments) {
        try {
            AISubtitleEdits::parse(AIToolArguments{std::move(arguments)}, AIShortIDs(state), state);
        } catch (const AIToolError& error) {
            return error.message();
        }
        return "(accepted)";
    }
    // Parsing resolves the short ids before anything is edited, so a request may name a line that
    // one of its own earlier edits removes.
    AISubtitleEditReport apply(JSONValue arguments) {
        const auto edits = AISubtitleEdits::parse(AIToolArguments{std::move(arguments)}, AIShortIDs(state), state);
        AISubtitleEditReport report;
        // The refusal is kept here and thrown again after the call, so it does not unwind through
        // withSubtitleDocument, which returns normally first.
        std::optional<AIToolError> stopped;
        state.withSubtitleDocument(!edits.additions.empty(), [&](SubtitleDocumentModel& o, SubtitleCompanion& c) {
            try {
                edits.apply(o, c, report);
            } catch (const AIToolError& error) {
                stopped = error;
            }
        });
        if (stopped) throw *stopped;
        return report;
    }
    std::vector<std::string> texts(bool translation) const {
        std::vector<std::string> out;
        for (const auto& c : state.subtitleCues(translation)) out.push_back(c.text);
        return out;
    }
};

TEST_F(SubtitledTimeline, RequestsAreRefusedWithTheirMessages) {
    const JSONValue o = JSONValue::object({});
    struct Case {
        JSONValue arguments;
        std::string expected;
    };
    // For a change, a missing time comes from the line itself: kA starts at 0, so an end of -1
    // alone is refused. With start -3 given as well, -1 does come after it and the pair is
    // accepted. An addition from -2 to -1 is refused all the same. Entries are checked in order:
    // in the add list of two, the empty first entry is reported, not the zero-length second.
    const Case cases[] = {
        {JSONValue::object({{"changes", JSONValue::array({JSONValue::object({{"id", "aaaa"}, {"end", -1}})})}}),
         "changes[0]: end must be after start."},
        {JSONValue::object({{"changes", JSONValue::array({JSONValue::object({{"id", "aaaa"}, {"start", -3}, {"end", -1}})})}}),
         "(accepted)"},
        {JSONValue::object({{"changes", JSONValue::array({"aaaa"})}}), "id is required."},
        {JSONValue::object({{"add", JSONValue::array({JSONValue::object({{"start", -2}, {"end", -1}})})}}),
         "add[0]: end must be after start."},
        {JSONValue::object({{"add", JSONValue::array({o, JSONValue::object({{"start", 1}, {"end", 1}})})}}),
         "start is required."},
        {JSONValue::object({{"add", JSONValue::array({JSONValue::object({{"start", 1}, {"end", 1}})})}}),
         "add[0]: end must be after start."},
        {JSONValue::object({{"merge", JSONValue::array({JSONValue::array({"aaaa", "aaaa"})})}}),
         "merge[0]: give two or more different lines."},
        {JSONValue::object({{"merge", JSONValue::array({JSONValue::array({"aaaa"})})}}),
         "merge[0]: give two or more line ids to join."},
        {JSONValue::object({{"merge", JSONValue::array({JSONValue::array({"aaaa", 3})})}}), "merge[0]: ids must be strings."},
        {JSONValue::object({{"merge", JSONValue::array({JSONValue::array({"aaaa", "dddd"})})}}),
         "merge[0]: all lines must be on the same track (original or translation)."},
        {JSONValue::object({{"replace", JSONValue::array({JSONValue::object({{"find", ""}, {"with", "x"}})})}}),
         "replace[0]: find is required."},
        {JSONValue::object({{"replace", JSONValue::array({JSONValue::object({{"find", "a"}})})}}),
         "replace[0]: with is required (an empty string removes the match)."},
        {JSONValue::object({{"replace", JSONValue::array({JSONValue::object({{"find", "("}, {"with", ""}, {"regex", true}})})}}),
         "replace[0]: find is not a valid regular expression."},
        {JSONValue::object({{"replace", JSONValue::array({JSONValue::object({{"find", "a"}, {"with", ""}})})}}), "(accepted)"},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(c.arguments), c.expected) << c.arguments.encodedString();
}

TEST_F(SubtitledTimeline, EditsRunInTheirOrderAndReportWhatHappened) {
    // Changes run before replacements, so the pattern sees "Hi, there." and makes it "there Hi.".
    // Naming no track, it covers both, and "Hola, mundo." becomes "mundo Hola.", which is exactly
    // what the second replacement then finds and blanks.
    const auto report = apply(JSONValue::object({
        {"changes", JSONValue::array({JSONValue::object({{"id", "aaaa"}, {"text", "Hi, there."}, {"start", -1}})})},
        {"merge", JSONValue::array({JSONValue::array({"bbbb", "cccc"})})},
        {"replace", JSONValue::array({JSONValue::object({{"find", "(\\w+), (\\w+)"}, {"with", "$2 $1"}, {"regex", true}}),
                                      JSONValue::object({{"find", "mundo Hola."}, {"with", " "}, {"track", "translation"}})})},
        {"delete", JSONValue::array({"cccc", "cccc"})},
    }));
    // The merge joins its two texts with a space; the result has no comma, so the pattern passes
    // it by.
    EXPECT_EQ(texts(false), (std::vector<std::string>{"there Hi.", "Second line aaa"}));
    EXPECT_EQ(texts(true), (std::vector<std::string>{" "}));
    EXPECT_EQ(report.merged, std::vector<Uuid>{kB});
    // Both replacements rewrote kT, yet it is listed once. It appears under emptied as well, since
    // one line can be in both lists.
    EXPECT_EQ(report.rewritten, (std::vector<Uuid>{kA, kT}));
    EXPECT_EQ(report.emptied, std::vector<Uuid>{kT});
    // The line the merge took is gone already; naming it for deletion still counts.
    EXPECT_EQ(report.deleted, 1);
    // The start of -1 sent for kA was raised to 0.
    EXPECT_EQ(state.subtitleCue(kA)->start, 0);
}

TEST_F(SubtitledTimeline, ALineLeftWithOnlySpaceOfAnyKindIsEmptied) {
    // The blank rows go beyond ASCII: U+00A0 is the no-break space, U+3000 the ideographic space
    // and U+2028 the line separator. The full stop in the last row is enough to keep its line from
    // counting as emptied.
    const struct {
        const char* with;
        bool emptied;
    } rows[] = {
        {"", true}, {" \t", true}, {"\u00a0", true}, {"\u3000\u2028", true}, {"\r\n", true}, {"\u00a0.", false},
    };
    for (const auto& row : rows) {
        // The previous row replaced "aaa", so without a fresh document the next search would find
        // nothing.
        SetUp();
        const auto report = apply(JSONValue::object(
            {{"replace", JSONValue::array({JSONValue::object({{"find", "aaa"}, {"with", row.with}})})}}));
        EXPECT_EQ(report.emptied, row.emptied ? std::vector<Uuid>{kC} : std::vector<Uuid>{}) << row.with;
    }
}

TEST_F(SubtitledTimeline, DeletedCountsEachLineNamedOnce) {
    // Three ids are given but they name two lines. dddd lies on the translation, so one request
    // can delete from both tracks.
    const auto report = apply(JSONValue::object({{"delete", JSONValue::array({"aaaa", "dddd", "aaaa"})}}));
    EXPECT_EQ(report.deleted, 2);
    EXPECT_EQ(texts(false), (std::vector<std::string>{"Second line", "aaa"}));
}

TEST_F(SubtitledTimeline, AdditionsCreateTheTrackTheyNeed) {
    // With the companion gone there is no translated track, so the addition has to bring it into
    // being.
    state.subtitleCompanion.reset();
    const auto report = apply(JSONValue::object(
        {{"add", JSONValue::array({JSONValue::object({{"track", "TRANSLATION"}, {"start", -2}, {"end", 1}, {"text", "Nuevo"}})})}}));
    ASSERT_EQ(report.added.size(), 1u);
    const SubtitleCue* added = state.subtitleCue(report.added[0]);
    ASSERT_TRUE(added);
    // The start of -2 is raised to 0, which leaves a line from 0 to 1. The track name was accepted
    // in capitals too.
    EXPECT_EQ(added->start, 0);
    EXPECT_EQ(texts(true), std::vector<std::string>{"Nuevo"});
}

// A pattern that backtracks without end over long lines stops at its bounds, leaves every line
// as it was and is refused, and the thread it ran on is free again soon after.
TEST_F(SubtitledTimeline, CatastrophicRegularExpressionIsStoppedAndChangesNothing) {
    // The closing exclamation mark keeps $ from matching after the letters, while (a+)+ can split
    // 3000 of them in a vast number of ways, so an unbounded backtracking search would go on
    // trying them.
    std::string line(3000, 'a');
    line.push_back('!');
    state.withSubtitleDocument(false, [&line](SubtitleDocumentModel& o, SubtitleCompanion&) {
        for (auto& c : o.cues) c.text = line;
    });
    // Copied after the long lines are in place, so the comparison at the end covers just what the
    // refused edit did.
    const TimelineState before = state;
    const std::string message = [&] {
        try {
            apply(JSONValue::object(
                {{"replace", JSONValue::array({JSONValue::object({{"find", "(a+)+$"}, {"with", "x"}, {"regex", true}})})}}));
        } catch (const AIToolError& error) {
            return error.message();
        }
        return std::string("(accepted)");
    }();
    EXPECT_NE(message.find("replace[0]: the regular expression takes too long"), std::string::npos) << message;
    EXPECT_EQ(state, before);
}

TEST(AISubtitleTools, ArgumentReadersTables) {
    struct Lines {
        JSONValue given;
        std::optional<int> expected;
        std::string refusal;
    };
    const std::string bad = "max_lines is how many lines one subtitle may take: 1 (default) or 2.";
    // A null max_lines counts as not given. 1.5 is refused for not being a whole number, although
    // it lies between the two allowed values.
    const Lines cases[] = {{nullptr, std::nullopt, ""}, {1, 1, ""},  {2, 2, ""},  {0, std::nullopt, bad},
                           {3, std::nullopt, bad},      {-1, std::nullopt, bad}, {1.5, std::nullopt, "max_lines must be a whole number."}};
    for (const Lines& c : cases) {
        const AIToolArguments arguments{JSONValue::object({{"max_lines", c.given}})};
        // An accepted row has an empty refusal, so a throw there fails on the message, and a
        // refused row that returns fails on the empty check.
        try {
            EXPECT_EQ(AISubtitleTools::maxLines(arguments), c.expected) << c.given.encodedString();
            EXPECT_TRUE(c.refusal.empty());
        } catch (const AIToolError& error) {
            EXPECT_EQ(error.message(), c.refusal);
        }
    }
    // No limit given means 300. Other numbers are pulled into 1 to 2000 rather than refused, so -5
    // gives 1 and 5000 gives 2000.
    const std::pair<std::optional<std::int64_t>, int> limits[] = {
        {std::nullopt, 300}, {0, 1}, {-5, 1}, {1, 1}, {2000, 2000}, {5000, 2000}, {350, 350}};
    for (const auto& [given, expected] : limits) EXPECT_EQ(AISubtitleTools::lineLimit(given), expected);
}

TEST(AISubtitleTools, LanguageUndetectedMessageNamesTheTool) {
    // With no error, or one of another type, the fallback text comes back unchanged. A
    // LanguageUndetectedError replaces it with advice that names the tool to call again.
    EXPECT_EQ(unknownLanguageMessage(nullptr, "as it was", "generate_subtitles"), "as it was");
    EXPECT_EQ(unknownLanguageMessage(std::make_exception_ptr(std::runtime_error("x")), "other", "generate_subtitles"),
              "other");
    EXPECT_EQ(unknownLanguageMessage(std::make_exception_ptr(LanguageUndetectedError()), "", "generate_subtitles"),
              "Couldn't tell which language is spoken: the clips may hold only music or ambient sound, or too few "
              "words. If someone speaks, call generate_subtitles again with language (for example en or zh-Hans); if "
              "nobody speaks, there is nothing to transcribe.");
}

// get_subtitles' range and limit on 350 lines, and the boxes of lines drawn as one block.
TEST(AISubtitleTools, ReadingLinesHonoursRangeLimitAndHiddenLines) {
    TimelineState state;
    SubtitleDocumentModel original;
    for (int i = 0; i < 350; ++i) original.cues.push_back(cue(Uuid::random(), i, i + 1, "Line " + std::to_string(i)));
    // The word list is present but empty: the line still counts in lines_with_word_times, while
    // its own timed_words is 0.
    original.cues[1].words = std::vector<SubtitleCueWord>{};
    original.reindex();
    state.subtitle = original;
    SubtitleCompanion companion;
    companion.hiddenCueIDs.insert(original.cues[1].id);
    state.subtitleCompanion = companion;
    auto read = [&](JSONValue arguments) {
        return AISubtitleTools::subtitlesJSON(AIToolArguments{std::move(arguments)}, state, BurnInStyle::defaultStyle());
    };
    const JSONValue all = read(JSONValue::object({}));
    const auto& track = *all.objectValue()->at("original").objectValue();
    // The default limit cuts the list at 300, while total still counts all 350 lines, so a caller
    // can tell that 50 are left.
    EXPECT_EQ(track.at("lines").arrayValue()->size(), 300u);
    EXPECT_EQ(track.at("total").doubleValue(), 350);
    EXPECT_EQ(track.at("truncated").boolValue(), true);
    EXPECT_EQ(all.objectValue()->at("lines_with_word_times").doubleValue(), 1);
    // The companion holds no translation, yet the key is there when no track is asked for; asking
    // for the original alone drops it.
    EXPECT_TRUE(all.objectValue()->count("translation"));
    const auto& hidden = *track.at("lines").arrayValue()->at(1).objectValue();
    EXPECT_EQ(hidden.at("hidden").boolValue(), true);
    EXPECT_FALSE(hidden.count("box"));
    EXPECT_EQ(hidden.at("timed_words").doubleValue(), 0);
    const auto& shown = *track.at("lines").arrayValue()->at(0).objectValue();
    ASSERT_TRUE(shown.count("box"));
    EXPECT_TRUE(all.objectValue()->count("box_note"));

    // A line ending exactly at start or starting exactly at end is left out.
    const JSONValue window = read(JSONValue::object({{"start", 10}, {"end", 12}, {"track", "ORIGINAL"}}));
    const auto& part = *window.objectValue()->at("original").objectValue();
    EXPECT_EQ(part.at("total").doubleValue(), 2);
    EXPECT_FALSE(part.count("truncated"));
    EXPECT_FALSE(window.objectValue()->count("translation"));
    // A range that ends before it starts gives an empty result, not a refusal.
    const JSONValue backwards = read(JSONValue::object({{"start", 20}, {"end", 10}, {"limit", 0}}));
    EXPECT_EQ(backwards.objectValue()->at("original").objectValue()->at("total").doubleValue(), 0);
    const JSONValue one = read(JSONValue::object({{"limit", -4}}));
    EXPECT_EQ(one.objectValue()->at("original").objectValue()->at("lines").arrayValue()->size(), 1u);
}

// Every box is the rule applied to the whole block: what all its layers show at the line's
// middle, and what the line's own layer shows, measured. Many short lines, one that lasts the
// whole film (so every middle falls inside it), lines that overlap, and times that are no
// numbers, on both tracks drawn as one block; with a window, and with only some ids asked for.
TEST(AISubtitleLineBoxes, EachBoxIsWhatTheWholeBlockShowsAtTheLinesMiddle) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    TimelineState state;
    SubtitleDocumentModel original, translation;
    for (int i = 0; i < 300; ++i)
        original.cues.push_back(cue(Uuid::random(), i * 0.5, i * 0.5 + 0.4, "Line " + std::to_string(i)));
    // Its middle is 500, long after the other lines are over; the last short one ends at 149.9.
    original.cues.push_back(cue(Uuid::random(), 0, 1000, "Over the whole film"));
    original.cues.push_back(cue(Uuid::random(), 10.1, 12.7, "Overlaps a few"));
    // A NaN start or end makes the middle NaN too, and ordering comparisons with NaN are false, so
    // sorting or searching by time cannot treat these two lines like the rest.
    original.cues.push_back(cue(Uuid::random(), nan, 3, "No start"));
    original.cues.push_back(cue(Uuid::random(), 4, nan, "No end"));
    for (int i = 0; i < 100; ++i)
        translation.cues.push_back(cue(Uuid::random(), i * 1.5 + 0.2, i * 1.5 + 1.1, "Línea " + std::to_string(i)));
    translation.cues.push_back(cue(Uuid::random(), 30, 31, ""));
    state.subtitle = original;
    SubtitleCompanion companion;
    companion.translation = translation;
    state.subtitleCompanion = companion;
    const auto blocks = state.subtitleScreenBlocks();
    ASSERT_EQ(blocks.size(), 1u);
    const SubtitleScreenBlock& block = blocks[0];
    const BurnInStyle style = BurnInStyle::defaultStyle();

    // The expected boxes are worked out line by line: the middle is sliced once against all layers
    // and once against the line's own, and both texts are measured. A line for which either gives
    // nothing has no expected box.
    std::unordered_map<Uuid, SubtitleLineBox> expected;
    for (std::size_t k = 0; k < block.layers.size(); ++k)
        for (const SubtitleCue& line : block.layers[k]) {
            const double t = (line.start + line.end) * 0.5;
            const auto joined = SubtitleTimeSlicing::display(t, block.layers, false);
            const auto own = SubtitleTimeSlicing::display(t, {block.layers[k]}, false);
            if (!joined || !own) continue;
            const auto whole = SubtitleLineBox::measure(joined->text, style, block.layout, 1920, 1080);
            auto part = SubtitleLineBox::measure(own->text, style, block.layout, 1920, 1080);
            if (!whole || !part) continue;
            // When other layers show text too, the line gets its share of the block: layer 0 hangs
            // from the top edge, a later layer rests on the bottom edge. If the block spans 900 to
            // 1000 and the part is 60 high, layer 0 gets 900 to 960 and the other 940 to 1000.
            // Taking the smaller height keeps the share within the block; left and width stay as
            // measured for the part alone.
            if (joined->text != own->text) {
                const double h = std::min(whole->rect.height(), part->rect.height());
                const double y = k == 0 ? whole->rect.top() : whole->rect.bottom() - h;
                part->rect = QRectF(part->rect.left(), y, part->rect.width(), h);
            }
            expected[line.id] = *part;
        }
    // 405 lines were added, two with a NaN time; this bound keeps the comparisons below from
    // passing on a nearly empty map.
    ASSERT_GT(expected.size(), 390u);
    auto same = [](const std::unordered_map<Uuid, SubtitleLineBox>& got,
                   const std::unordered_map<Uuid, SubtitleLineBox>& want) {
        // Equal sizes, with each wanted id present, rule out extra boxes, so one loop is enough.
        ASSERT_EQ(got.size(), want.size());
        for (const auto& [id, box] : want) {
            ASSERT_TRUE(got.count(id)) << id.toString();
            EXPECT_EQ(got.at(id).rect, box.rect) << id.toString();
            EXPECT_EQ(got.at(id).lineCount, box.lineCount) << id.toString();
        }
    };
    same(subtitleLineBoxes(blocks, style, std::nullopt, 1920, 1080), expected);

    // A window picks lines by strict overlap, not by their middles: the line over the whole film
    // is kept for 20 to 40 though its middle is at 500, and its box is still the one for that
    // middle.
    const std::pair<double, double> window{20, 40};
    std::unordered_map<Uuid, SubtitleLineBox> inWindow;
    for (const auto& layer : block.layers)
        for (const SubtitleCue& line : layer)
            if (window.first < line.end && line.start < window.second && expected.count(line.id))
                inWindow[line.id] = expected.at(line.id);
    same(subtitleLineBoxes(blocks, style, window, 1920, 1080), inWindow);

    // Index 300 is the line over the whole film, added right after the 300 short ones.
    const std::unordered_set<Uuid> asked{original.cues[7].id, original.cues[300].id, translation.cues[3].id};
    std::unordered_map<Uuid, SubtitleLineBox> some;
    for (const Uuid& id : asked) some[id] = expected.at(id);
    same(subtitleLineBoxes(blocks, style, std::nullopt, 1920, 1080, &asked), some);
}

TEST(AISubtitleLineBoxes, BothTracksShareOneBlock) {
    TimelineState state;
    SubtitleDocumentModel original;
    original.cues = {cue(kA, 0, 2, "Good morning everyone")};
    state.subtitle = original;
    SubtitleCompanion companion;
    SubtitleDocumentModel translation;
    translation.cues = {cue(kT, 0, 2, "Buenos días a todos")};
    companion.translation = translation;
    state.subtitleCompanion = companion;
    const auto blocks = state.subtitleScreenBlocks();
    const auto boxes = subtitleLineBoxes(blocks, BurnInStyle::defaultStyle(), std::nullopt, 1920, 1080);
    ASSERT_TRUE(boxes.count(kA) && boxes.count(kT));
    // The block is the original's text above the translation's, measured as one. The original's
    // box must share its top edge and the translation's its bottom edge.
    const auto whole = SubtitleLineBox::measure("Good morning everyone\nBuenos días a todos", BurnInStyle::defaultStyle(),
                                                std::nullopt, 1920, 1080);
    ASSERT_TRUE(whole);
    EXPECT_DOUBLE_EQ(boxes.at(kA).rect.top(), whole->rect.top());
    EXPECT_DOUBLE_EQ(boxes.at(kT).rect.bottom(), whole->rect.bottom());
    EXPECT_LE(boxes.at(kA).rect.height(), whole->rect.height());
    // A window that ends where the lines start gives no box.
    EXPECT_TRUE(subtitleLineBoxes(blocks, BurnInStyle::defaultStyle(), std::make_pair(-1.0, 0.0), 1920, 1080).empty());
}

}  // namespace
}  // namespace tavlen

namespace tavlen {
namespace {

TEST(AISubtitleFiles, ExportFilesAreNamedByLanguageAndNeverTaken) {
    namespace fs = std::filesystem;
    using Names = std::vector<std::string>;
    constexpr SubtitleTrack O = SubtitleTrack::original, T = SubtitleTrack::translation;
    // Gives back file names without their folder. The predicate answers from the taken set, so
    // each case states for itself which files exist.
    auto names = [](const std::vector<SubtitleTrack>& tracks, std::optional<std::string> source,
                    std::optional<std::string> target, bool vtt, std::set<std::string> taken = {}, std::string stem = "Talk") {
        Names out;
        for (const AISubtitleFiles::Target& t :
             AISubtitleFiles::targets("/x", stem, tracks, source, target, vtt,
                                      [&](const fs::path& p) { return taken.count(p.filename().string()) > 0; }))
            out.push_back(t.url.filename().string());
        return out;
    };
    EXPECT_EQ(names({O, T}, "en", "zh-Hans", false), (Names{"Talk.en.srt", "Talk.zh-Hans.srt"}));
    // Equal language codes would give both tracks the same name, so the translation is tagged with
    // the word translation instead.
    EXPECT_EQ(names({O, T}, "en", "en", false), (Names{"Talk.en.srt", "Talk.translation.srt"}));
    EXPECT_EQ(names({O, T}, std::nullopt, std::nullopt, true), (Names{"Talk.vtt", "Talk.translation.vtt"}));
    EXPECT_EQ(names({T}, "en", std::nullopt, false), (Names{"Talk.srt"}));
    // One taken name moves the whole export to the next number, so its files keep a common stem.
    // In the next case number 2 fails on the zh-Hans file alone, and both files go to 3.
    EXPECT_EQ(names({O, T}, "en", "zh-Hans", false, {"Talk.en.srt"}), (Names{"Talk 2.en.srt", "Talk 2.zh-Hans.srt"}));
    EXPECT_EQ(names({O, T}, "en", "zh-Hans", false, {"Talk.en.srt", "Talk 2.zh-Hans.srt"}),
              (Names{"Talk 3.en.srt", "Talk 3.zh-Hans.srt"}));
    // The numbering has no upper bound.
    std::set<std::string> thousand{"Talk.en.srt"};
    // Together with the plain name this takes 2 to 1200, so 1201 is the first free number.
    for (int n = 2; n <= 1200; ++n) thousand.insert("Talk " + std::to_string(n) + ".en.srt");
    EXPECT_EQ(names({O}, "en", std::nullopt, false, thousand), (Names{"Talk 1201.en.srt"}));
}

TEST(AISubtitleFiles, TracksAreTheAskedOnesThatHaveLines) {
    constexpr SubtitleTrack O = SubtitleTrack::original, T = SubtitleTrack::translation;
    using Tracks = std::vector<SubtitleTrack>;
    // Asking for both means whichever tracks have lines, and the original comes first in the
    // result.
    EXPECT_EQ(AISubtitleFiles::tracks("both", {T, O}), (Tracks{O, T}));
    EXPECT_EQ(AISubtitleFiles::tracks("both", {T}), (Tracks{T}));
    EXPECT_EQ(AISubtitleFiles::tracks("original", {O, T}), (Tracks{O}));
    EXPECT_EQ(AISubtitleFiles::tracks("translation", {O, T}), (Tracks{T}));
    const struct {
        const char* track;
        std::set<SubtitleTrack> available;
        const char* refusal;
    } refused[] = {
        {"original", {T}, "The project has no subtitles yet."},
        {"both", {}, "The project has no subtitles yet."},
        {"translation", {O}, "The project has no translated subtitles."},
    };
    for (const auto& c : refused) {
        try {
            AISubtitleFiles::tracks(c.track, c.available);
            ADD_FAILURE() << c.track << " is refused";
        } catch (const AIToolError& e) {
            // Finding the text at position 0 tests how the message begins, so more words may
            // follow it.
            EXPECT_EQ(std::string(e.what()).rfind(c.refusal, 0), 0u) << e.what();
        }
    }
}

}  // namespace
}  // namespace tavlen

namespace tavlen {
namespace {

// Lines found through the start index get the boxes the whole track's slicing gives: a long
// line under many short ones, lines out of time order, touching and overlapping lines.
TEST(AISubtitleLineBoxes, IndexedLookupAgreesWithTheWholeTrack) {
    TimelineState state;
    SubtitleDocumentModel original;
    original.cues.push_back(cue(Uuid::random(), 0, 30, "A long line under the others"));
    for (int i = 0; i < 40; ++i) {
        // 7 and 40 share no factor, so the remainder takes each slot from 0 to 39 once but out of
        // order: i = 1 starts at 5.25 and i = 6 at 1.5.
        const double start = (i * 7) % 40 * 0.75;
        // Durations cycle through 0.75, 1.25 and 1.75 while the slots are 0.75 apart, so a line
        // either ends exactly where the next slot begins or runs over it.
        original.cues.push_back(cue(Uuid::random(), start, start + 0.75 + (i % 3) * 0.5, "Short line " + std::to_string(i)));
    }
    state.subtitle = original;
    const auto blocks = state.subtitleScreenBlocks();
    const BurnInStyle style = BurnInStyle::defaultStyle();
    const auto boxes = subtitleLineBoxes(blocks, style, std::nullopt, 1920, 1080);
    ASSERT_EQ(blocks.size(), 1u);
    int compared = 0;
    for (const SubtitleCue& c : blocks[0].layers[0]) {
        // The lines come from one track, so the expected box is that of the whole text shown, with
        // no share to cut out.
        const auto shown = SubtitleTimeSlicing::display((c.start + c.end) * 0.5, blocks[0].layers, false);
        const auto expected = shown ? SubtitleLineBox::measure(shown->text, style, std::nullopt, 1920, 1080) : std::nullopt;
        ASSERT_EQ(boxes.count(c.id) > 0, expected.has_value()) << c.text;
        if (expected) {
            EXPECT_EQ(boxes.at(c.id), *expected) << c.text;
            ++compared;
        }
    }
    // 41 lines went in; the count keeps the test from passing when hardly any of them got a box.
    EXPECT_GT(compared, 30);
}

}  // namespace
}  // namespace tavlen
