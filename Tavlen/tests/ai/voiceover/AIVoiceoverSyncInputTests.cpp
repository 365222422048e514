// The reading of sync_voiceover's arguments against a small timeline: what an accepted call
// becomes, and each refusal in the order the reading meets it.
#include "Tavlen/ai/voiceover/AIVoiceoverSyncInput.h"

#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "mcp-kit/MCPArgumentCheck.h"
#include "model/timeline/TimelineState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavlen {
namespace {

using mcpkit::JSONValue;
using platform::Uuid;
using Fit = AIVoiceoverSyncInput::Fit;

// Ids that differ in their first eight characters, so that those eight are the short ids.
Uuid fixed(const char* shortID) { return *Uuid::fromString(std::string(shortID) + "-0000-4000-8000-000000000000"); }

// The clip covers start to start + length on the timeline as long as its speed stays at the
// default; fast in SetUp is the one that changes it. Apart from the intro video and the photo, the
// clips share one source file, so a test can tell them apart by id only.
EditClip clip(const char* shortID, double start, double length, bool audio, const char* file = "file:///media/a.mov") {
    EditClip c;
    c.id = fixed(shortID);
    c.sourceURL = std::string(file);
    c.isAudioOnly = audio;
    c.timelineStart = start;
    c.sourceDuration = length;
    return c;
}

// Hiding the lane leaves the clip's own isHidden alone, so b4000001 is refused because of its
// track and b2000006 because of itself.
EditLane lane(std::vector<EditClip> clips, bool hidden = false) {
    EditLane l;
    l.clips = std::move(clips);
    l.isHidden = hidden;
    return l;
}

SubtitleCue cue(const char* shortID, double start, double end) {
    SubtitleCue c;
    c.id = fixed(shortID);
    c.start = start;
    c.end = end;
    c.text = "A line";
    return c;
}

// Two old paragraphs, 0–4 s and 4–9 s, narrated by b1000001 and b1000002; the new takes
// b2000001 and b2000002 wait further on, with narrations that cannot be used beside them.
//   V1  a1000001 video 0–4, a1000002 video 4–9 linked to its sound b3000001 on A3
//   V2  a2000001 still awaiting conversion 1–2, a2000002 video from 0.0000005 s before 4 to 6,
//       a2000003 video 6–9.01
//   A1  b1000001 0–4, b1000002 4–9;  A2 the new takes and the unusable ones;  A4 hidden
//   titles d1000001 1–3, d1000002 3–5; shape e1000001 1–2; cues f1000001 0.5–2, f1000002 3–4.5,
//   translation f2000001 0.5–2
class AIVoiceoverSyncInputTest : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture object for each test, so this timeline is built afresh and no
    // test sees another's changes. The refusal tests depend on the exact times below; moving an
    // item can change which refusal its case meets.
    void SetUp() override {
        EditClip linkedVideo = clip("a1000002", 4, 5, false), linkedSound = clip("b3000001", 4, 5, true);
        // The shared link group makes picture and sound partners: mapping a1000002 is accepted
        // only when b3000001 is mapped in the same call too.
        linkedVideo.linkGroup = linkedSound.linkGroup = fixed("99999999");
        timeline.mainClips = {clip("a1000001", 0, 4, false, "file:///media/intro.mov"), linkedVideo};

        // Lies at 1–2, well inside the first paragraph, so its refusal can come only from the
        // pending conversion and not from its place.
        EditClip waiting = clip("a2000001", 1, 1, false, "file:///media/photo.heic");
        waiting.stillImageURL = "file:///media/photo.png";
        waiting.needsStillConversion = true;
        // The two videos stand on either side of the tolerance at a paragraph's edge. a2000002
        // begins 0.0000005 s before 4 and still counts as inside 4–9, while a2000003 ends at 6 +
        // 3.01 = 9.01 and is refused for crossing 9.
        timeline.overlayTracks = {lane({waiting, clip("a2000002", 4 - 0.0000005, 2, false), clip("a2000003", 6, 3.01, false)})};

        // Each of these four differs from a usable take in a single property, so a refusal points
        // to that property alone.
        EditClip fast = clip("b2000003", 40, 5, true), muted = clip("b2000004", 50, 5, true),
                 quiet = clip("b2000005", 60, 5, true), hidden = clip("b2000006", 70, 5, true);
        // Just off normal speed, to show that a small deviation is refused as well.
        fast.speed = 1.0001;
        muted.isMuted = true;
        // Not muted, only silent: volume 0 has to be caught separately from isMuted.
        quiet.volume = 0;
        hidden.isHidden = true;
        // The new takes lie at 20–26 and 26–31, outside both old paragraphs. A new narration is
        // therefore accepted wherever it waits, while an old one must lie inside its paragraph.
        timeline.audioTracks = {lane({clip("b1000001", 0, 4, true), clip("b1000002", 4, 5, true)}),
                                lane({clip("b2000001", 20, 6, true), clip("b2000002", 26, 5, true), fast, muted, quiet,
                                      hidden}),
                                lane({linkedSound}), lane({clip("b4000001", 80, 5, true)}, true)};

        TextOverlay title, crossing;
        title.id = fixed("d1000001");
        title.timelineStart = 1;
        title.duration = 2;
        crossing.id = fixed("d1000002");
        // Runs from 3 to 5 and so crosses the boundary at 4; it fits neither paragraph.
        crossing.timelineStart = 3;
        crossing.duration = 2;
        timeline.textOverlays = {title, crossing};
        ShapeAnnotation shape;
        shape.id = fixed("e1000001");
        shape.timelineStart = 1;
        shape.duration = 1;
        timeline.shapes = {shape};

        SubtitleDocumentModel original;
        // f1000002 runs from 3 to 4.5 and crosses the boundary at 4, as d1000002 does among the
        // titles.
        original.cues = {cue("f1000001", 0.5, 2), cue("f1000002", 3, 4.5)};
        original.reindex();
        timeline.subtitle = original;
        SubtitleDocumentModel translation;
        translation.cues = {cue("f2000001", 0.5, 2)};
        translation.reindex();
        SubtitleCompanion companion;
        // The translation's cues live in the companion, not in timeline.subtitle, so an id given
        // under subtitles has to be looked up in both documents.
        companion.translation = translation;
        timeline.subtitleCompanion = companion;
    }

    // In a const method the timeline is const too, so the reading cannot alter it.
    AIVoiceoverSyncInput read(const std::string& json) const {
        return AIVoiceoverSyncInput::read(AIToolArguments{JSONValue::decode(json)}, timeline);
    }
    // The refusal's message; every refusal of this reading is plain text, without details.
    std::string refused(const std::string& json) const {
        // Only AIToolError counts as a refusal. Any other exception leaves this method and fails
        // the test, so an unexpected error is not mistaken for a refusal.
        try {
            read(json);
        } catch (const AIToolError& error) {
            EXPECT_FALSE(error.details.has_value()) << error.message();
            return error.message();
        }
        // Stands for acceptance; EdgesThatAreAccepted compares with this exact text.
        return "no refusal";
    }

    TimelineState timeline;
};

// The call with the given paragraph objects and the rest of the top-level members.
std::string call(const std::vector<std::string>& paragraphs, const std::string& rest = R"("language":"en")") {
    // A caller that passes rest replaces the default completely and has to name the language
    // itself. An empty rest also drops the comma, which gives valid JSON with no language for the
    // "language missing" case.
    std::string json = R"({"paragraphs":[)";
    for (std::size_t i = 0; i < paragraphs.size(); ++i) json += (i ? "," : "") + paragraphs[i];
    return json + "]" + (rest.empty() ? "" : "," + rest) + "}";
}

// The index counts from 0, as in the JSON list: inParagraph(1, "x.") gives "paragraphs[1]: x.
// Nothing in this batch was applied." Refusals that concern the whole batch, start, language or
// linked partners are compared without this frame.
std::string inParagraph(std::size_t index, const std::string& message) {
    return "paragraphs[" + std::to_string(index) + "]: " + message + " Nothing in this batch was applied.";
}

// Accepted on its own, so when it precedes another paragraph the refusal must come from that other
// one.
const std::string kFirst = R"({"from":0,"to":4,"voiceover_id":"b2000001"})";
// A first paragraph whose every key holds something else, then the given keys.
std::string first(const std::string& keys) { return R"({"from":0,"to":4,"voiceover_id":"b2000001",)" + keys + "}"; }
// Starts at 4, where kFirst ends, so the two are consecutive. As in first, keys must not be empty:
// the comma before it would leave invalid JSON.
std::string second(const std::string& keys) { return R"({"from":4,"to":9,"voiceover_id":"b2000002",)" + keys + "}"; }

TEST_F(AIVoiceoverSyncInputTest, AcceptedCallKeepsEveryMappingInOrder) {
    // Also covers the loose forms that are accepted: an id in capitals, a fit in capitals and an
    // entry without a fit. The second paragraph maps the linked video a1000002, which passes
    // because its partner b3000001 is named as the old narration.
    const AIVoiceoverSyncInput input = read(call(
        {first(R"("old_voiceover_id":"b1000001","clips":[{"clip_id":"a1000001"}],"texts":["d1000001"],)"
               R"("shapes":["E1000001"],"subtitles":["f1000001","f2000001"])"),
         R"({"from":4,"to":9,"voiceover_id":"b2000002","old_voiceover_id":"b3000001",)"
         R"("clips":[{"clip_id":"a1000002","fit":"FREEZE"},{"clip_id":"a2000002","fit":"trim"}]})"},
        R"("language":"Auto")"));

    AIVoiceoverSyncInput::Paragraph p0;
    p0.from = 0;
    p0.to = 4;
    p0.voice = fixed("b2000001");
    p0.replaces = fixed("b1000001");
    // The entry names no fit, so speed is what the reading fills in.
    p0.pictures = {{fixed("a1000001"), Fit::speed}};
    p0.texts = {fixed("d1000001")};
    p0.shapes = {fixed("e1000001")};
    // One cue of the original and one of the translation, both at 0.5–2, kept in one list in the
    // order given.
    p0.subtitles = {fixed("f1000001"), fixed("f2000001")};
    AIVoiceoverSyncInput::Paragraph p1;
    p1.from = 4;
    p1.to = 9;
    p1.voice = fixed("b2000002");
    p1.replaces = fixed("b3000001");
    p1.pictures = {{fixed("a1000002"), Fit::freeze}, {fixed("a2000002"), Fit::trim}};
    // The call gives no start, so the expected 0 is the first paragraph's from.
    const AIVoiceoverSyncInput expected{{p0, p1}, 0, "Auto"};
    EXPECT_EQ(input, expected);
    // The name is lower case whatever the call used; the input above said FREEZE.
    EXPECT_EQ(rawValue(Fit::freeze), "freeze");
}

TEST_F(AIVoiceoverSyncInputTest, StartAndLanguage) {
    struct Case {
        const char* name;
        std::string json;
        double start;
        const char* language;
    };
    // Begins at 12 so that the default start (12) differs from an explicit 0. It also maps no old
    // item, which shows that a range with nothing named in it is accepted.
    const std::string later = R"({"from":12,"to":15,"voiceover_id":"b2000001"})";
    const Case cases[] = {
        {"start defaults to the first from", call({later}), 12, "en"},
        {"start 0 moves the new edit to the beginning", call({later}, R"("start":0,"language":"en")"), 0, "en"},
        {"start as a number text", call({later}, R"("start":"2.5","language":"zh")"), 2.5, "zh"},
        {"a language is kept as given", call({kFirst}, R"("language":" zh-Hans")"), 0, " zh-Hans"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AIVoiceoverSyncInput input = read(c.json);
        // Exact comparison is sound here, as 0, 2.5 and 12 have exact double values.
        EXPECT_EQ(input.start, c.start);
        EXPECT_EQ(input.language, c.language);
    }
}

// Most cases take an otherwise acceptable call and break one thing, so the message tells which
// check answered. Where a call breaks several rules, the expected text fixes the order of the
// checks: with an unusable take, start -1 and language auto together, the take is reported.
TEST_F(AIVoiceoverSyncInputTest, Refusals) {
    struct Case {
        const char* name;
        std::string json;
        std::string message;
    };
    // One text serves several causes, from speed and volume to the wrong kind of item, so only the
    // case name in the trace tells which one failed.
    const std::string audible = "voiceover_id must be an audible audio clip at speed 1. Add the new audio first.";
    // Answers both for a wrong kind of item, such as audio or a title, and for a still whose
    // conversion is pending.
    const std::string notReady = "clips must name ready video or image clips.";
    // Also the answer for a picture that belongs to the other paragraph: a2000002 ends at 6, so it
    // cannot lie inside 0–4.
    const std::string crosses = "A mapped picture crosses the old paragraph boundary; split it first.";
    // The second comparison is strict: from 4 to 4 is refused as an empty range.
    const std::string range = "Require 0 <= from < to (old timeline seconds).";
    // A gap and an overlap get the same answer: after a first paragraph ending at 4, both 4.1 and
    // 2 are refused as the next from.
    const std::string consecutive =
        "Old paragraph ranges must be consecutive and ordered; include each later paragraph explicitly.";
    // Compared without a paragraph's index, because the partner may be mapped under a different
    // key, as b3000001 is when it is named as the old narration.
    const std::string linked =
        "A mapped clip has an unmapped linked partner. Unlink it first or map its replacement explicitly.";
    // The cases on repeated items show that the check for repeats comes before the checks of kind
    // and place. b2000001 is audio and lies at 20–26, so as a picture or an old narration it would
    // be refused anyway, yet the answer is that it is mapped more than once. Repeats are found by
    // the item and not by the spelling, since f1000001 and its full id in capitals clash, but the
    // message quotes the id as the call wrote it.
    const Case cases[] = {
        // The batch as a whole.
        {"no paragraphs", R"({"language":"en"})", "paragraphs must be a non-empty list."},
        {"an empty list", call({}), "paragraphs must be a non-empty list."},
        {"paragraphs not a list", R"({"paragraphs":3,"language":"en"})", "paragraphs must be a list."},
        {"an entry that is no object", call({kFirst, "7"}), "paragraphs[1] must be an object. Nothing was applied."},

        // Old range.
        {"from missing", call({R"({"to":4,"voiceover_id":"b2000001"})"}), inParagraph(0, "from is required.")},
        {"to missing", call({R"({"from":0,"voiceover_id":"b2000001"})"}), inParagraph(0, "to is required.")},
        {"from not a number", call({R"({"from":"soon","to":4,"voiceover_id":"b2000001"})"}),
         inParagraph(0, "from must be a number.")},
        {"from negative", call({R"({"from":-1,"to":4,"voiceover_id":"b2000001"})"}), inParagraph(0, range)},
        {"from equal to to", call({R"({"from":4,"to":4,"voiceover_id":"b2000001"})"}), inParagraph(0, range)},
        {"a gap after the first paragraph", call({kFirst, R"({"from":4.1,"to":9,"voiceover_id":"b2000002"})"}),
         inParagraph(1, consecutive)},
        {"a second paragraph starting before the first ends",
         call({kFirst, R"({"from":2,"to":9,"voiceover_id":"b2000002"})"}), inParagraph(1, consecutive)},

        // The new narration.
        {"voiceover_id missing", call({R"({"from":0,"to":4})"}), inParagraph(0, "voiceover_id is required.")},
        {"voiceover_id blank", call({R"({"from":0,"to":4,"voiceover_id":"  "})"}),
         inParagraph(0, "voiceover_id is required.")},
        {"an id nothing has", call({R"({"from":0,"to":4,"voiceover_id":"c0ffee00"})"}),
         inParagraph(0, "Nothing in the project has id \"c0ffee00\". Call get_timeline (or get_subtitles) for the current ids.")},
        {"speed 1.0001", call({R"({"from":0,"to":4,"voiceover_id":"b2000003"})"}), inParagraph(0, audible)},
        {"muted", call({R"({"from":0,"to":4,"voiceover_id":"b2000004"})"}), inParagraph(0, audible)},
        {"volume 0", call({R"({"from":0,"to":4,"voiceover_id":"b2000005"})"}), inParagraph(0, audible)},
        {"hidden clip", call({R"({"from":0,"to":4,"voiceover_id":"b2000006"})"}), inParagraph(0, audible)},
        {"hidden track", call({R"({"from":0,"to":4,"voiceover_id":"b4000001"})"}), inParagraph(0, audible)},
        {"a video clip", call({R"({"from":0,"to":4,"voiceover_id":"a2000003"})"}), inParagraph(0, audible)},
        {"a title", call({R"({"from":0,"to":4,"voiceover_id":"d1000001"})"}), inParagraph(0, audible)},

        // The old narration.
        {"old narration is video", call({first(R"("old_voiceover_id":"a1000001")")}),
         inParagraph(0, "old_voiceover_id must be an audio clip inside this old paragraph.")},
        {"old narration outside", call({first(R"("old_voiceover_id":"b1000002")")}),
         inParagraph(0, "old_voiceover_id must be an audio clip inside this old paragraph.")},

        // Pictures.
        {"clips not a list", call({first(R"("clips":{"clip_id":"a1000001"})")}), inParagraph(0, "clips must be a list.")},
        {"a clips entry that is no object", call({first(R"("clips":["a1000001"])")}),
         inParagraph(0, "clips entries must be objects.")},
        {"clip_id missing", call({first(R"("clips":[{"fit":"trim"}])")}), inParagraph(0, "clip_id is required.")},
        {"an audio clip as picture", call({first(R"("clips":[{"clip_id":"b1000001"}])")}), inParagraph(0, notReady)},
        {"a title as picture", call({first(R"("clips":[{"clip_id":"d1000001"}])")}), inParagraph(0, notReady)},
        {"a still awaiting conversion", call({first(R"("clips":[{"clip_id":"a2000001"}])")}), inParagraph(0, notReady)},
        {"an unknown fit", call({first(R"("clips":[{"clip_id":"a1000001","fit":"stretch"}])")}),
         inParagraph(0, "fit must be one of: speed, trim, freeze.")},
        {"a picture 0.01 s past to", call({kFirst, second(R"("clips":[{"clip_id":"a2000003"}])")}),
         inParagraph(1, crosses)},
        {"a picture of the other paragraph", call({first(R"("clips":[{"clip_id":"a2000002"}])")}),
         inParagraph(0, crosses)},

        // Titles, shapes, cues.
        {"texts with a number", call({first(R"("texts":[1])")}), inParagraph(0, "Every entry of texts must be a string.")},
        {"a title crossing to", call({first(R"("texts":["d1000002"])")}),
         inParagraph(0, "texts must name text overlays inside this old paragraph.")},
        {"a shape named as title", call({first(R"("texts":["e1000001"])")}),
         inParagraph(0, "texts must name text overlays inside this old paragraph.")},
        {"a title named as shape", call({first(R"("shapes":["d1000001"])")}),
         inParagraph(0, "shapes must name shapes inside this old paragraph.")},
        {"a cue crossing to", call({first(R"("subtitles":["f1000002"])")}),
         inParagraph(0, "subtitles must name subtitle cues inside this old paragraph.")},
        {"a title named as cue", call({first(R"("subtitles":["d1000001"])")}),
         inParagraph(0, "subtitles must name subtitle cues inside this old paragraph.")},

        // Every item once.
        {"a narration named again as picture", call({kFirst, second(R"("clips":[{"clip_id":"b2000001"}])")}),
         inParagraph(1, "b2000001 is mapped more than once.")},
        {"the same cue by short and full id",
         call({first(R"("subtitles":["f1000001"])"), second(R"("subtitles":["F1000001-0000-4000-8000-000000000000"])")}),
         inParagraph(1, "F1000001-0000-4000-8000-000000000000 is mapped more than once.")},
        {"the new narration as the old one", call({first(R"("old_voiceover_id":"b2000001")")}),
         inParagraph(0, "b2000001 is mapped more than once.")},

        // After the paragraphs.
        {"start negative", call({kFirst}, R"("start":-0.5,"language":"en")"), "start must be nonnegative."},
        {"start not a number", call({kFirst}, R"("start":true,"language":"en")"), "start must be a number."},
        {"language missing", call({kFirst}, ""), "language is required."},
        {"language blank", call({kFirst}, R"("language":" ")"), "language is required."},
        {"language auto", call({kFirst}, R"("language":"auto")"),
         "Give the spoken language (for example zh or en), not auto."},
        {"a paragraph refusal comes before start and language",
         call({R"({"from":0,"to":4,"voiceover_id":"b2000003"})"}, R"("start":-1,"language":"auto")"),
         inParagraph(0, audible)},

        // Linked partners.
        {"a linked picture without its sound", call({kFirst, second(R"("clips":[{"clip_id":"a1000002"}])")}), linked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole text is compared, so any change of wording in the reading has to be made here
        // too.
        EXPECT_EQ(refused(c.json), c.message);
    }
}

TEST_F(AIVoiceoverSyncInputTest, EdgesThatAreAccepted) {
    // Counterparts of refusals above, just within the limits: a gap of 0.0000005 s between
    // paragraphs passes where 0.1 s does not, and a picture 0.0000005 s outside passes where 0.01
    // s does not.
    const std::string cases[] = {
        // 0–4 then 4.0000005–9 are consecutive.
        call({kFirst, R"({"from":4.0000005,"to":9,"voiceover_id":"b2000002"})"}),
        // A picture that begins 0.0000005 s before from is inside.
        call({kFirst, second(R"("clips":[{"clip_id":"a2000002","fit":"Speed"}])")}),
        // The linked sound named under another key maps the partner.
        call({kFirst, second(R"("clips":[{"clip_id":"a1000002"}],"old_voiceover_id":"b3000001")")}),
        // A translation cue inside the paragraph.
        call({first(R"("subtitles":["f2000001"])")}),
        // Absent and null lists read as empty.
        call({first(R"("clips":null,"texts":null,"old_voiceover_id":null)")}),
    };
    for (const std::string& json : cases) {
        SCOPED_TRACE(json);
        // Comparing the text, instead of only checking that nothing is thrown, prints the
        // refusal's message when a case fails.
        EXPECT_EQ(refused(json), "no refusal");
    }
}

TEST_F(AIVoiceoverSyncInputTest, TheToolCatalogueChecksTheNamesFirst) {
    // Holds two unknown names, clip inside the paragraph and starts at the top, beside the
    // language auto, which is refused by itself. The result shows which check speaks first.
    const std::string json = call({first(R"("clip":[{"clip_id":"a1000001"}])")}, R"("language":"auto","starts":1)");
    // The expected text comes from the catalogue's own check, so this test follows its wording and
    // asks only that the reading passes it on.
    const std::optional<std::string> problem =
        mcpkit::MCPArgumentCheck::problem(mcpkit::MCPToolName::syncVoiceover, JSONValue::decode(json));
    // Must hold before problem is dereferenced below.
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(refused(json), *problem);
}

TEST(AIVoiceoverSyncInputBatch, AtMostOneHundredParagraphs) {
    TimelineState timeline;
    std::vector<EditClip> takes;
    // One take more than the limit, so that the call with 101 paragraphs can name a different take
    // in each and fails by its count alone.
    for (int i = 0; i < 101; ++i) {
        EditClip take;
        take.isAudioOnly = true;
        // Takes lie at 1000–1005, 1010–1015 and so on, without overlap and far beyond the old
        // ranges, which end at 101.
        take.timelineStart = 1000 + 10 * i;
        take.sourceDuration = 5;
        takes.push_back(take);
    }
    EditLane lane;
    // Copied, not moved: the lambda and the checks below still read the ids from takes.
    lane.clips = takes;
    timeline.audioTracks = {lane};
    // Paragraph i covers i to i + 1, so the ranges are consecutive from 0. The count must not
    // exceed the 101 takes, since each paragraph names the take of its own index.
    auto arguments = [&](int count) {
        JSONValue::Array paragraphs;
        for (int i = 0; i < count; ++i)
            paragraphs.emplace_back(JSONValue::Object{{"from", double(i)}, {"to", double(i + 1)},
                                                      {"voiceover_id", takes[std::size_t(i)].id.toString()}});
        return AIToolArguments{JSONValue(JSONValue::Object{{"paragraphs", paragraphs}, {"language", "en"}})};
    };

    // Exactly at the limit, which is still accepted.
    const AIVoiceoverSyncInput hundred = AIVoiceoverSyncInput::read(arguments(100), timeline);
    ASSERT_EQ(hundred.paragraphs.size(), 100u);
    // The last entry shows that nothing was cut off or reordered: paragraph 99 keeps take 99 and
    // begins at 99.
    EXPECT_EQ(hundred.paragraphs.back().voice, takes[99].id);
    EXPECT_EQ(hundred.paragraphs.back().from, 99);

    // Refused before any paragraph is read: these hundred and one are empty objects.
    JSONValue::Array empty(101, JSONValue(JSONValue::Object{}));
    // Had the first empty object been read, the answer would be that its from is required. The
    // message about the count proves that the size is checked earlier.
    try {
        AIVoiceoverSyncInput::read(AIToolArguments{JSONValue(JSONValue::Object{{"paragraphs", empty}, {"language", "en"}})},
                                   timeline);
        // Does not end the test, so the check below still runs.
        ADD_FAILURE() << "101 paragraphs accepted";
    } catch (const AIToolError& error) {
        EXPECT_EQ(error.message(), "paragraphs accepts at most 100 entries per batch.");
    }
    // These 101 paragraphs are complete and each names its own take, so only their number can be
    // the reason for the refusal.
    EXPECT_THROW(AIVoiceoverSyncInput::read(arguments(101), timeline), AIToolError);
}

}  // namespace
}  // namespace tavlen
