// The plan's JSON form judged by jq: every key written (null for an absent optional), the
// nesting and JSON types, clip ids as the AI sees them; and the bounded-list reader.
#include "Tavlen/ai/film/AIFilmPlanJSON.h"

#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/router/AIPlainHelpers.h"
#include "Tavlen/tests/ai/film/PlanJSONTestSupport.h"
#include "model/timeline/TimelineState.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace tavlen;
using mcpkit::JSONValue;
using planjsontest::jq;

namespace {

// Fillers of 64 characters, one letter for each use: a for the shot, review and anchor
// fingerprints, b for a seam snapshot, c for an alignment snapshot. The row that expects an
// output_binding of length 64 gets that number from here.
const std::string planJSONPrint(64, 'a');
const std::string planJSONSeam(64, 'b');
const std::string planJSONAlign(64, 'c');

// The optional is dereferenced unchecked, so the text must be a well-formed UUID.
platform::Uuid planJSONUuid(const char* text) { return *platform::Uuid::fromString(text); }

EditClip planJSONClip(const platform::Uuid& id, double at) {
    EditClip clip;
    clip.id = id;
    clip.sourceURL = std::string("file:///media/take.mov");
    clip.sourceDuration = 2;
    clip.timelineStart = at;
    return clip;
}

// Fills the next seam and leaves previous unset, so one review shows both a seam written as an
// object and one written as null.
FilmProductionState::OutputReview planJSONReview() {
    FilmProductionState::OutputReview review;
    review.sourceTimes = {0, 0.25, 1.5};
    review.notes = "The pilot turns the valve.";
    review.actionSamples = {{"action_1", {0.5, 0.75}, "Hand on the valve."}};
    review.sourceFingerprint = planJSONPrint;
    review.next = FilmProductionState::SeamReview{{1.9, 2.1}, "Clean cut.", planJSONSeam};
    return review;
}

// Every key of each object and the JSON type of each member, as jq reports them.
struct PlanJSONShape {
    const char* what;
    const char* filter;
    // Compared as exact text with what jq prints, so spacing and order count. The jq function keys
    // sorts its names, which is why the expected key lists are alphabetical. The pointer owns
    // nothing: text built at run time must outlive the table.
    const char* expected;
};

}  // namespace

TEST(AIFilmPlanJSON, BareShotIsWrittenWithEveryKeyAndNulls) {
    ORVIK_REQUIRE_TOOL("jq");
    // The shot has no output clip, so an empty timeline is enough to build the ids that planJSON
    // takes.
    const TimelineState timeline;
    const JSONValue plan = AIFilmProductionGraph::planJSON(
        "A pilot fixes a leak.", planjsontest::graphShots({filmplan::story(1).storedShot(0)}), {}, AIShortIDs(timeline));
    // Absence has two forms here. The shot's own optionals stay as keys holding null and its lists
    // become [], while the nested film object drops previous and next altogether, so has() gives
    // false for both in a one-shot story.
    const PlanJSONShape cases[] = {
        {"plan keys", "keys", R"(["shots","sound_cues","story"])"},
        {"story", ".story", R"("A pilot fixes a leak.")"},
        {"no cues is an empty list", ".sound_cues", "[]"},
        {"shot keys", ".shots[0] | keys", R"(["anchors","clip_id","film","output_binding","output_review","render"])"},
        {"absent optionals are null", ".shots[0] | [.clip_id, .output_binding, .output_review]", "[null,null,null]"},
        {"no anchors is an empty list", ".shots[0].anchors", "[]"},
        {"film in its own form", ".shots[0].film.shot | [.id, .index, .total, .revision]", R"(["shot-1",0,1,1])"},
        {"film has no neighbours", ".shots[0].film | [has(\"previous\"), has(\"next\")]", "[false,false]"},
        {"render keys", ".shots[0].render | keys", R"(["context","inputs","kind","model","params","prompt"])"},
        {"render kind", ".shots[0].render.kind", R"("text_to_video")"},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the label tells which member was
    // wrong.
    for (const auto& c : cases) EXPECT_EQ(jq(plan, c.filter), c.expected) << c.what;
}

TEST(AIFilmPlanJSON, ReviewedBoundShotAndCuesKeepTheirNestingAndTypes) {
    ORVIK_REQUIRE_TOOL("jq");
    const platform::Uuid kept = planJSONUuid("3F2504E0-4F89-41D3-9A0C-0305E82C3301");
    const platform::Uuid gone = planJSONUuid("9A1C0D2E-1111-4222-8333-444455556666");
    TimelineState timeline;
    timeline.mainClips = SharedList<EditClip>{planJSONClip(kept, 0)};
    // Built once the clip is in place, because the timeline passed here decides which ids have a
    // short form: kept gets one, gone does not.
    const AIShortIDs ids(timeline);

    auto first = filmplan::story(2).storedShot(0);
    first.outputClipID = kept;
    first.boundSourceFingerprint = planJSONPrint;
    first.review = planJSONReview();
    // This shot has a clip id but neither a binding fingerprint nor a review. Its clip_id must
    // therefore be text while output_binding and output_review are null, which shows that the
    // three are written independently.
    auto second = filmplan::story(2).storedShot(1);
    second.outputClipID = gone;  // deleted from the timeline since it was bound

    // This cue sets every optional and the next one sets none, yet both must come out with the
    // same 11 keys.
    FilmProductionState::SoundCue full;
    full.id = "cue-1";
    full.shotIDs = {"shot-1", "shot-2"};
    full.layer = FilmProductionState::Layer::environment;
    full.purpose = "Engine hum under both shots.";
    full.at = 0;
    full.duration = 4;
    full.actionID = "action_1";
    full.audioClipID = kept;
    full.silenceReason = "Quiet before the hatch.";
    // Equal to the end of the cue, 0 + 4, and written as the same plain number as the duration.
    full.recoveryAt = 4;
    // The last note is absent inside an alignment that is present, so the null rule is tested one
    // level deeper: listened_note must be null, not missing.
    full.alignment = FilmProductionState::Alignment{planJSONAlign, std::string("Peaks line up."), std::nullopt};
    FilmProductionState::SoundCue bare;
    bare.id = "cue-2";
    bare.shotIDs = {"shot-2"};
    bare.layer = FilmProductionState::Layer::music;
    bare.purpose = "Theme.";
    bare.at = 1.5;
    bare.duration = 2.25;

    // The filters pick shots and cues by position, so the plan has to keep the order given here:
    // first and full at index 0, second and bare at index 1.
    const JSONValue plan =
        AIFilmProductionGraph::planJSON("Story.", planjsontest::graphShots({first, second}), {full, bare}, ids);
    // Quotes are added because jq prints a string result in JSON form. Both texts need names of
    // their own, since the table keeps just their c_str() pointers and a temporary would be gone
    // before the loop runs.
    const std::string shortKept = "\"" + lower(kept.toString()).substr(0, ids.length()) + "\"";
    const std::string fullGone = "\"" + lower(gone.toString()) + "\"";
    const PlanJSONShape cases[] = {
        {"bound clip by its short id", ".shots[0].clip_id", shortKept.c_str()},
        {"deleted clip by its full lower-case id", ".shots[1].clip_id", fullGone.c_str()},
        {"binding echoed", ".shots[0].output_binding | length", "64"},
        {"review keys", ".shots[0].output_review | keys",
         R"(["action_samples","next","notes","previous","source_snapshot","source_times"])"},
        {"review member types", ".shots[0].output_review | [.source_times, .notes, .source_snapshot] | map(type)",
         R"(["array","string","string"])"},
        {"source times as numbers", ".shots[0].output_review.source_times", "[0,0.25,1.5]"},
        {"action sample keys", ".shots[0].output_review.action_samples | map(keys)",
         R"([["action_id","notes","source_times"]])"},
        {"action sample values", ".shots[0].output_review.action_samples[0] | [.action_id, .source_times]",
         R"(["action_1",[0.5,0.75]])"},
        {"absent seam is null", ".shots[0].output_review.previous", "null"},
        {"seam keys", ".shots[0].output_review.next | keys", R"(["notes","snapshot","timeline_times"])"},
        {"seam times", ".shots[0].output_review.next.timeline_times", "[1.9,2.1]"},
        {"unreviewed shot", ".shots[1] | [.output_review, .output_binding]", "[null,null]"},
        {"cue keys", ".sound_cues[0] | keys",
         R"(["action_id","alignment","at","audio_clip_id","duration","id","layer","purpose","recovery_at",)"
         R"("shot_ids","silence_reason"])"},
        {"cue values", ".sound_cues[0] | [.id, .shot_ids, .layer, .at, .duration, .action_id, .recovery_at]",
         R"(["cue-1",["shot-1","shot-2"],"environment",0,4,"action_1",4])"},
        {"cue audio clip by its short id", ".sound_cues[0].audio_clip_id", shortKept.c_str()},
        {"alignment keys and null note", ".sound_cues[0].alignment | [keys, .measured_note, .listened_note]",
         R"([["listened_note","measured_note","snapshot"],"Peaks line up.",null])"},
        {"bare cue keeps every key", ".sound_cues[1] | keys | length", "11"},
        {"bare cue optionals are null",
         ".sound_cues[1] | [.action_id, .audio_clip_id, .silence_reason, .recovery_at, .alignment]",
         "[null,null,null,null,null]"},
        {"bare cue numbers", ".sound_cues[1] | [.at, .duration] | map(type)", R"(["number","number"])"},
    };
    for (const auto& c : cases) EXPECT_EQ(jq(plan, c.filter), c.expected) << c.what;
}

TEST(AIFilmPlanJSON, ClipIDTextIsTheShortIDOnlyWhenItResolvesBack) {
    // Two clips that agree in their first eight characters need longer short ids.
    const platform::Uuid a = planJSONUuid("ABCDEF01-0000-4000-8000-000000000001");
    // The first eight characters match and the ninth is the hyphen in both ids, so a and b first
    // differ at the tenth, 0 against 2.
    const platform::Uuid b = planJSONUuid("ABCDEF01-2000-4000-8000-000000000002");
    // Differs from b in the last two characters alone, 02 against FF. Cut to the short length it
    // would read back as b, so the full text is the one unambiguous form.
    const platform::Uuid stray = planJSONUuid("ABCDEF01-2000-4000-8000-0000000000FF");  // not in the timeline
    // Differs from both clips at the first character, so its prefix matches nothing in the
    // timeline; the full text is expected here too.
    const platform::Uuid elsewhere = planJSONUuid("12345678-0000-4000-8000-000000000003");
    TimelineState timeline;
    timeline.mainClips = SharedList<EditClip>{planJSONClip(a, 0), planJSONClip(b, 2)};
    const AIShortIDs ids(timeline);
    // Stops the test if the ids did not grow past eight characters, as the rows below would then
    // no longer cover clips with a common prefix.
    ASSERT_GT(ids.length(), 8u);
    struct {
        platform::Uuid id;
        // Owned strings, unlike the pointers in PlanJSONShape, because these values are built
        // inside the table itself.
        std::string expected;
    } const cases[] = {
        {a, lower(a.toString()).substr(0, ids.length())},
        {b, lower(b.toString()).substr(0, ids.length())},
        {stray, lower(stray.toString())},  // its prefix names another clip
        {elsewhere, lower(elsewhere.toString())},
    };
    for (const auto& c : cases) {
        const JSONValue text = AIFilmProductionGraph::clipIDText(c.id, ids);
        // Must hold before the next line dereferences stringValue().
        ASSERT_TRUE(text.isString());
        EXPECT_EQ(*text.stringValue(), c.expected);
    }
}

// One bad anchor has to stop the whole plan with an error that names the field, rather than be
// left out or written as null.
TEST(AIFilmPlanJSON, AnAnchorThatCannotBeWrittenFailsThePlan) {
    auto shot = filmplan::story(1).storedShot(0);
    FilmProductionState::SourceAnchor anchor;
    anchor.fromShotID = "shot-1";
    anchor.assetURL = "https://files.pellam.app/originals/acct/frame.png";
    // One byte more than 32768. Spaces are not a JSON document either, yet the size message is the
    // one expected, so length is what gets reported.
    anchor.sourceFrame = std::string(32769, ' ');
    anchor.fingerprint = planJSONPrint;
    shot.anchors = {anchor};
    const TimelineState timeline;
    try {
        AIFilmProductionGraph::planJSON("Story.", planjsontest::graphShots({shot}), {}, AIShortIDs(timeline));
        // Reached when nothing was thrown; without it a plan that was written would pass
        // unnoticed.
        FAIL() << "an oversized anchor was written";
    } catch (const PellamFilmError& error) {
        EXPECT_EQ(error.field, "production.anchors");
        EXPECT_EQ(error.message(), "Source-frame evidence is too large.");
    }
}

// The bound is inclusive: 100 elements pass with a bound of 100 and 101 do not, and an empty list
// passes even with a bound of 0. A string that looks like a list, "[1]", is refused because it is
// not parsed.
TEST(AIFilmPlanJSON, BoundedListTakesArraysUpToItsBound) {
    JSONValue::Array hundred(100, JSONValue(1));
    JSONValue::Array hundredOne(101, JSONValue(1));
    struct {
        const char* what;
        std::optional<JSONValue> value;  // none: the member is missing
        std::size_t max;
        bool accepted;
    } const cases[] = {
        {"missing", std::nullopt, 400, false},
        {"null", JSONValue(), 400, false},
        {"object", JSONValue(JSONValue::Object{}), 100, false},
        {"string", JSONValue("[1]"), 100, false},
        {"number", JSONValue(3), 100, false},
        {"empty list", JSONValue(JSONValue::Array{}), 100, true},
        {"empty list, bound 0", JSONValue(JSONValue::Array{}), 0, true},
        {"at the bound", JSONValue(hundred), 100, true},
        {"one past the bound", JSONValue(hundredOne), 100, false},
        {"over a smaller bound", JSONValue(JSONValue::array({1, 2, 3})), 2, false},
    };
    for (const auto& c : cases) {
        // A missing member reaches the reader as a null pointer, whereas an explicit JSON null
        // arrives as a pointer to a null value. Both must be refused.
        const JSONValue* value = c.value ? &*c.value : nullptr;
        if (c.accepted) {
            // Dereferencing c.value is allowed here because each accepted row holds an array.
            EXPECT_EQ(requireBoundedList(value, "production.shots", c.max).size(), c.value->arrayValue()->size())
                << c.what;
            continue;
        }
        try {
            // An indexed path, to show that the caller's field name comes back unchanged in the
            // error.
            requireBoundedList(value, "production.sound_cues[2].shot_ids", c.max);
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const PellamFilmError& error) {
            EXPECT_EQ(error.field, "production.sound_cues[2].shot_ids") << c.what;
            EXPECT_EQ(error.message(), "Expected a bounded list (max " + std::to_string(c.max) + ").") << c.what;
        }
    }
    const JSONValue tooMany(hundredOne);
    try {
        requireBoundedList(&tooMany, "production.shots", 100);
        ADD_FAILURE() << "101 shots were accepted";
    } catch (const PellamFilmError& error) {
        // description() joins the field and the message with a colon and a space.
        EXPECT_EQ(error.description(), "production.shots: Expected a bounded list (max 100).");
    }
}

TEST(AIFilmPlanJSON, NumbersAreWrittenAlikeUnderAnotherLocale) {
    ORVIK_REQUIRE_TOOL("jq");
    // With a null second argument setlocale only reports the current locale. The result is copied
    // into a string because a later setlocale call may overwrite the buffer it points to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // German writes the decimal point as a comma. A locale-dependent writer would turn 1.5 into
    // 1,5, which inside a JSON list reads as two numbers.
    ORVIK_REQUIRE_LOCALE("de_DE.UTF-8");
    FilmProductionState::SoundCue cue;
    cue.id = "cue-1";
    cue.shotIDs = {"shot-1"};
    cue.purpose = "Theme.";
    cue.at = 1.5;
    cue.duration = 2.25;
    cue.recoveryAt = 3.75;
    // The second time is small enough to need an exponent, so that spelling is covered as well.
    FilmProductionState::SeamReview seam{{0.125, 1e-7}, "Cut.", planJSONSeam};
    const TimelineState timeline;
    const JSONValue cueJSON = AIFilmProductionGraph::soundCueJSON(cue, AIShortIDs(timeline));
    const JSONValue seamJSON = AIFilmProductionGraph::seamReviewJSON(seam);
    // Both jq calls come before the locale is restored, so turning the values into text also
    // happens under the German locale.
    const std::string cueNumbers = jq(cueJSON, "[.at, .duration, .recovery_at]");
    const std::string seamTimes = jq(seamJSON, ".timeline_times");
    // The locale belongs to the whole process, so it is put back before the checks and before
    // other tests run.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(cueNumbers, "[1.5,2.25,3.75]");
    EXPECT_EQ(seamTimes, "[0.125,1e-07]");
}
