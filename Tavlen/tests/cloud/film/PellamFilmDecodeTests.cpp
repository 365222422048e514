// The strict reading of a film record and its continuity rules: each row changes one member of a
// valid middle shot and names the field and message of the one refusal, in the reader's order.
#include "Tavlen/cloud/film/PellamFilm.h"
#include "Tavlen/tests/cloud/film/FilmFixtures.h"
#include "platform/system/tests/JqJudge.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace {

using filmtest::json;
using filmtest::middleShotText;
using filmtest::withMember;
using mcpkit::JSONValue;
using tavlen::PellamFilm;
using tavlen::PellamFilmError;

// One edit of the record, passed to withMember as it stands. The path uses dots, as in
// "next.cut.reason". JSON text "null" and std::nullopt are different edits: the first stores a
// null member, the second erases the key, and the reader answers them differently in places.
struct Change {
    std::string path;
    std::optional<std::string> value;  // JSON text; none removes the member
};

// One row of a table: the edits to make, then the outcome. An accepted row leaves the field empty,
// and its message is then not compared, so it carries "".
struct DecodeCase {
    const char* name;
    std::vector<Change> changes;
    std::optional<std::string> field;  // none: accepted
    std::string message;
};

// Parses the fixture anew on each call, so edits of one row cannot leak into the next.
JSONValue changed(const std::vector<Change>& changes) {
    JSONValue root = json(middleShotText());
    // Edits run in the listed order, each on the result of the one before. A row can therefore fix
    // one consequence of another edit, such as setting next.entry.hand back to "right" when "hand"
    // is no longer in reset_fields.
    for (const auto& c : changes)
        root = withMember(root, c.path, c.value ? std::optional<JSONValue>(json(*c.value)) : std::nullopt);
    return root;
}

// Decoding stops at its first refusal by throwing, so a row that breaks two members shows which of
// them is checked first. An exception of another type is not caught here and fails the whole test.
void runCases(const std::vector<DecodeCase>& cases) {
    for (const auto& c : cases) {
        try {
            PellamFilm::decode(changed(c.changes));
            // Reached only when decode returned without throwing. It is an EXPECT, so the
            // remaining rows still run.
            EXPECT_FALSE(c.field) << c.name << " was accepted";
        } catch (const PellamFilmError& error) {
            // Guards the dereference of c.field below. When it fails, it returns from runCases, so
            // the later rows of that table do not run; ASSERT macros need a function returning
            // void for this.
            ASSERT_TRUE(c.field) << c.name << " refused: " << error.description();
            // Field and message are compared as exact text, so a change of wording or of path in
            // the reader has to be made in the tables as well.
            EXPECT_EQ(error.field, *c.field) << c.name;
            EXPECT_EQ(error.message(), c.message) << c.name;
        }
    }
}

// The texts below are refusals shared by several rows. This one answers a missing object as well
// as a null one.
const std::string kComplete = "A complete object is required.";
// One text covers an absent member, a wrong type, a blank string and one that is too long.
const std::string kText80 = "A nonempty string of at most 80 UTF-16 characters is required.";
// In the fixture, entry holds grab_wrench, actions holds turn_valve and exit holds both. Repeating
// grab_wrench in actions, dropping turn_valve from exit or adding "x" to exit each breaks the same
// equation and gives this same text.
const std::string kActions = "Actions must be new; exit.completed_actions must equal entry.completed_actions plus actions.";
// Reported at the cut itself, whichever part is at fault: a changed state member, another sound
// bed, a reason, or a reset_fields member that is present but empty.
const std::string kContinuous =
    "A continuous cut must preserve every boundary state and sound bed; reset flags are not allowed.";
const std::string kCutType = "Declare a supported cut type, reason and exact reset_fields.";
const std::string kReset = "Invalid or repeated reset field for this cut.";
// The list must match in both directions: naming a field that stayed the same is refused just like
// leaving out one that changed.
const std::string kChanged = "List exactly the changed boundary fields.";
// Between the fixture's shot.exit and next.entry the only new completed action is open_hatch, so
// exactly that id must be named off screen.
const std::string kOffscreen = "Preserve completed actions and explicitly name every new offscreen action.";
const std::string kNoNeighbor = "There is no neighbor at this end of the film.";
const std::string kContext = "Declare environment, light_source and shot_task explicitly using their supported values.";

// Several rows fix the order of checks: total before index, the texts of a state before its hand,
// sound before context, and in a neighbour the sound bed, then the state, then the render. The
// upper bound of index follows from total, so with total 3 an index of 3 is refused as outside
// 0...2. Ids are compared after trimming, which is why " s2 " counts as the current shot.
TEST(PellamFilmDecode, TheRecordItsShotAndItsNeighboursByPosition) {
    runCases({
        {"the valid middle shot", {}, std::nullopt, ""},
        {"an unknown member", {{"extra", "1"}}, "film", "Unknown fields: extra."},
        {"another intent", {{"intent", R"("remix")"}}, "film", "Only original_film / science_fiction / none is supported."},
        {"no footage member", {{"footage", std::nullopt}}, "film", "Only original_film / science_fiction / none is supported."},
        {"shot missing", {{"shot", std::nullopt}}, "film.shot", kComplete},
        {"shot id of spaces", {{"shot.id", R"("   ")"}}, "film.shot.id", kText80},
        {"total 0", {{"shot.total", "0"}}, "film.shot.total", "An integer in 1...100 is required."},
        {"total 101", {{"shot.total", "101"}}, "film.shot.total", "An integer in 1...100 is required."},
        {"index equal to total", {{"shot.index", "3"}}, "film.shot.index", "An integer in 0...2 is required."},
        {"a fractional revision", {{"shot.revision", "1.5"}}, "film.shot.revision", "An integer in 1...10000 is required."},
        {"revision 10001", {{"shot.revision", "10001"}}, "film.shot.revision", "An integer in 1...10000 is required."},
        {"entry null", {{"shot.entry", "null"}}, "film.shot.entry", kComplete},
        {"exit hand unknown", {{"shot.exit.hand", R"("Left")"}}, "film.shot.exit.hand", "Use left, right, both or none."},
        {"texts come before the hand", {{"shot.exit.hand", "1"}, {"shot.exit.lighting", "1"}}, "film.shot.exit.lighting", kText80},
        {"entry without completed actions", {{"shot.entry.completed_actions", std::nullopt}},
         "film.shot.entry.completed_actions", "Expected up to 24 unique action ids."},
        {"an action already completed", {{"shot.actions", R"(["grab_wrench","turn_valve"])"}}, "film.shot.actions", kActions},
        {"an exit lacking the action", {{"shot.exit.completed_actions", R"(["grab_wrench"])"}}, "film.shot.actions", kActions},
        {"an exit with an extra action", {{"shot.exit.completed_actions", R"(["grab_wrench","turn_valve","x"])"}},
         "film.shot.actions", kActions},
        {"sound missing a member", {{"sound.foley", std::nullopt}}, "film.sound.foley", kText80},
        {"sound checked before context", {{"sound.music", "1"}, {"context", "null"}}, "film.sound.music", kText80},
        {"context with an unknown light", {{"context.light_source", R"("moon")"}}, "film.context", kContext},
        {"context missing a member", {{"context.shot_task", std::nullopt}}, "film.context", kContext},
        {"context with an extra member", {{"context.mood", R"("tense")"}}, "film.context", "Unknown fields: mood."},
        {"a middle shot without next", {{"next", std::nullopt}}, "film.next", kComplete},
        {"a middle shot with a null previous", {{"previous", "null"}}, "film.previous", kComplete},
        {"a neighbour that is the shot", {{"previous.shot_id", R"(" s2 ")"}}, "film.previous.shot_id",
         "A neighbor cannot be the current shot."},
        {"two neighbours alike", {{"next.shot_id", R"("s1")"}}, "film", "Neighbor shot ids must be distinct."},
        {"previous with an entry", {{"previous.entry", "{}"}}, "film.previous", "Unknown fields: entry."},
        {"sound bed before state", {{"previous.sound_bed_id", "null"}, {"previous.exit", "null"}},
         "film.previous.sound_bed_id", kText80},
        {"state before render", {{"previous.exit", "null"}, {"previous.render", "null"}}, "film.previous.exit", kComplete},
        {"previous checked before next", {{"previous.render", "null"}, {"next.render", "null"}}, "film.previous.render",
         kComplete},
    });
}

// Index and total decide which neighbours are required: index 0 has no previous, index total - 1
// has no next. At such an end a null neighbour counts as absent, while a middle shot refuses null.
// With index 0 and total 1 both ends meet, so the fixture's next must go too.
TEST(PellamFilmDecode, NeighboursFollowTheShotsPlaceInTheFilm) {
    // The first shot of three: only "next".
    runCases({
        {"a first shot with a previous", {{"shot.index", "0"}}, "film.previous", kNoNeighbor},
        {"a first shot with a null previous", {{"shot.index", "0"}, {"previous", "null"}}, std::nullopt, ""},
        {"a first shot without previous", {{"shot.index", "0"}, {"previous", std::nullopt}}, std::nullopt, ""},
        {"a last shot with next", {{"shot.index", "2"}}, "film.next", kNoNeighbor},
        {"a last shot with a null next", {{"shot.index", "2"}, {"next", "null"}}, std::nullopt, ""},
        {"the only shot", {{"shot.index", "0"}, {"shot.total", "1"}, {"previous", std::nullopt}, {"next", "null"}},
         std::nullopt, ""},
        {"the only shot with a next", {{"shot.index", "0"}, {"shot.total", "1"}, {"previous", std::nullopt}},
         "film.next", kNoNeighbor},
    });
}

// Refusals inside a render carry the neighbour's path in front, with one exception in the table:
// the image count is reported as "params.reference_image_count" alone. Leaving out params is
// accepted, but null in its place is not.
TEST(PellamFilmDecode, RendersOfNeighbours) {
    // Given for a prompt that is present but blank or too long. An absent or null prompt has a
    // different text.
    const std::string prompt = "A generation prompt must have 1–4000 Unicode characters after trimming.";
    // Built to tell the ways of counting apart. 2000 rounds of U+1F469 and U+200D make 4000
    // scalars, exactly the limit, but 6000 UTF-16 units and 14000 UTF-8 bytes. Counting units or
    // bytes would refuse this prompt, and counting visible characters would let the extra "x"
    // pass.
    std::string emoji;
    for (int i = 0; i < 2000; ++i) emoji += "\U0001F469\u200D";  // two scalars each
    // Prompts are measured after trimming: 4000 letters with a space on each side are 4002 scalars
    // and still pass. Names such as the model and the shot id are limited by the other rule,
    // UTF-16 units before trimming.
    runCases({
        {"an unknown kind", {{"next.render.kind", R"("video")"}}, "film.next.render.kind",
         "Official shots accept image, text_to_video or image_to_video."},
        {"params null", {{"next.render.params", "null"}}, "film.next.render.params", "Expected an object."},
        {"inputs as an array", {{"next.render.inputs", "[]"}}, "film.next.render.inputs", "Expected an object."},
        {"no params at all", {{"next.render.params", std::nullopt}}, std::nullopt, ""},
        {"inputs checked before the model", {{"next.render.inputs.image_url", R"("http://h/originals/a/b")"},
                                             {"next.render.model", std::nullopt}},
         "film.next.render.inputs.image_url",
         "Use a durable original image file_url from this account's /uploads, without credentials, queries or fragments."},
        {"a reference path below the render", {{"next.render.kind", R"("image")"},
                                               {"next.render.inputs", R"({"references":[{"type":"video"}]})"}},
         "film.next.render.inputs.references[0]", "Official no-footage references must be original images."},
        {"image count outside the path", {{"next.render.params.reference_image_count", "1"}},
         "params.reference_image_count", "The count must match actual image assets, not future uploads."},
        {"a model of 161 units", {{"next.render.model", "\"" + std::string(161, 'm') + "\""}}, "film.next.render.model",
         "A nonempty string of at most 160 UTF-16 characters is required."},
        {"no prompt", {{"next.render.prompt", std::nullopt}}, "film.next.render.prompt",
         "A nonempty generation prompt is required."},
        {"a null prompt", {{"next.render.prompt", "null"}}, "film.next.render.prompt",
         "A nonempty generation prompt is required."},
        {"a prompt of spaces", {{"next.render.prompt", R"("   ")"}}, "film.next.render.prompt", prompt},
        {"4000 scalars", {{"next.render.prompt", "\" " + std::string(4000, 'p') + " \""}}, std::nullopt, ""},
        {"4001 scalars", {{"next.render.prompt", "\"" + std::string(4001, 'p') + "\""}}, "film.next.render.prompt", prompt},
        {"2000 two-scalar characters", {{"next.render.prompt", "\"" + emoji + "\""}}, std::nullopt, ""},
        {"one more scalar", {{"next.render.prompt", "\"" + emoji + "x\""}}, "film.next.render.prompt", prompt},
        {"a render context", {{"next.render.context.environment", R"("Interior")"}}, "film.next.render.context", kContext},
    });
}

// A previous cut compares previous.exit with shot.entry; a next cut compares shot.exit with
// next.entry. The fixture covers both kinds: previous is continuous, next is a time jump on which
// the hand goes from right to left.
TEST(PellamFilmDecode, CutsAndTheirResetTables) {
    // Long enough to pass as a reason, so the row that uses it is refused only because a
    // continuous cut has one at all.
    const std::string reason = R"("Later that night, on the bridge.")";
    // The type of cut limits which fields may be reset, and that is checked before the list is
    // compared with the real changes: "screen_direction" alone gives the first refusal although it
    // did not change either. Rows that drop "hand" from the list and expect success also set
    // next.entry.hand to "right", or the unlisted change would be refused. Completed actions are
    // outside the reset list; their difference is accounted for by offscreen_actions.
    runCases({
        {"continuous across a changed hand", {{"previous.exit.hand", R"("left")"}}, "film.previous.cut", kContinuous},
        {"continuous across changed completed actions", {{"previous.exit.completed_actions", R"([])"}},
         "film.previous.cut", kContinuous},
        {"continuous across two sound beds", {{"previous.sound_bed_id", R"("bed-rain")"}}, "film.previous.cut", kContinuous},
        {"continuous with a reason", {{"previous.cut.reason", reason}}, "film.previous.cut", kContinuous},
        {"continuous with empty resets", {{"previous.cut.reset_fields", "[]"}}, "film.previous.cut", kContinuous},
        {"a cut with an unknown member", {{"previous.cut.why", "1"}}, "film.previous.cut", "Unknown fields: why."},
        {"a cut without type", {{"next.cut.type", std::nullopt}}, "film.next.cut", kCutType},
        {"an unknown cut type", {{"next.cut.type", R"("jump")"}}, "film.next.cut", kCutType},
        {"reset fields missing", {{"next.cut.reset_fields", std::nullopt}}, "film.next.cut", kCutType},
        {"a reason of 7 units", {{"next.cut.reason", R"("  Later. ")"}}, "film.next.cut.reason",
         "Explain the intentional cut in 8–160 characters."},
        {"a reason of 161 units", {{"next.cut.reason", "\"" + std::string(161, 'r') + "\""}}, "film.next.cut.reason",
         "A nonempty string of at most 160 UTF-16 characters is required."},
        {"a repeated reset field", {{"next.cut.reset_fields", R"(["hand","hand"])"}}, "film.next.cut.reset_fields", kReset},
        {"an unknown reset field", {{"next.cut.reset_fields", R"(["Hand"])"}}, "film.next.cut.reset_fields", kReset},
        {"a time jump may not move the spatial relation",
         {{"next.cut.reset_fields", R"(["hand","spatial_relation"])"}}, "film.next.cut.reset_fields", kReset},
        {"a time jump may not turn the screen direction", {{"next.cut.reset_fields", R"(["screen_direction"])"}},
         "film.next.cut.reset_fields", kReset},
        {"a location change may not reset the hand", {{"next.cut.type", R"("location_change")"}},
         "film.next.cut.reset_fields", kReset},
        {"a location change may not reset the grip",
         {{"next.cut.type", R"("location_change")"}, {"next.cut.reset_fields", R"(["grip"])"}},
         "film.next.cut.reset_fields", kReset},
        {"a location change may not reset the prop",
         {{"next.cut.type", R"("location_change")"}, {"next.cut.reset_fields", R"(["prop_location"])"}},
         "film.next.cut.reset_fields", kReset},
        {"a location change may not reset the phase",
         {{"next.cut.type", R"("location_change")"}, {"next.cut.reset_fields", R"(["action_phase"])"}},
         "film.next.cut.reset_fields", kReset},
        {"a location change across a new position",
         {{"next.cut.type", R"("location_change")"}, {"next.cut.reset_fields", R"(["actor_position","screen_direction"])"},
          {"next.entry.hand", R"("right")"}, {"next.entry.actor_position", R"("at the airlock")"},
          {"next.entry.screen_direction", R"("right to left")"}},
         std::nullopt, ""},
        {"a montage may reset everything it changes",
         {{"next.cut.type", R"("montage")"}, {"next.cut.reset_fields", R"(["spatial_relation","hand","sound_bed"])"},
          {"next.entry.spatial_relation", R"("behind the console")"}, {"next.sound_bed_id", R"("bed-rain")"}},
         std::nullopt, ""},
        {"only the sound bed changes",
         {{"next.cut.reset_fields", R"(["sound_bed"])"}, {"next.entry.hand", R"("right")"},
          {"next.sound_bed_id", R"("bed-rain")"}},
         std::nullopt, ""},
        {"sound bed changed but not listed",
         {{"next.cut.reset_fields", R"(["hand"])"}, {"next.sound_bed_id", R"("bed-rain")"}}, "film.next.cut.reset_fields",
         kChanged},
        {"listing a field that did not change", {{"next.cut.reset_fields", R"(["hand","gaze"])"}},
         "film.next.cut.reset_fields", kChanged},
        {"leaving out a field that changed", {{"next.cut.reset_fields", "[]"}}, "film.next.cut.reset_fields", kChanged},
        {"an intentional cut that changes nothing",
         {{"previous.cut", R"({"type":"montage","reason":"A beat of silence.","reset_fields":[]})"}}, std::nullopt, ""},
        {"an unnamed offscreen action", {{"next.cut.offscreen_actions", std::nullopt}}, "film.next.cut.offscreen_actions",
         kOffscreen},
        {"offscreen actions null", {{"next.cut.offscreen_actions", "null"}}, "film.next.cut.offscreen_actions",
         "Expected up to 24 unique action ids."},
        {"an offscreen action already done", {{"next.cut.offscreen_actions", R"(["open_hatch","turn_valve"])"}},
         "film.next.cut.offscreen_actions", kOffscreen},
        {"an offscreen action never completed", {{"next.cut.offscreen_actions", R"(["open_hatch","sit_down"])"}},
         "film.next.cut.offscreen_actions", kOffscreen},
        {"a completed action lost across the cut",
         {{"next.entry.completed_actions", R"(["open_hatch","turn_valve"])"}}, "film.next.cut.offscreen_actions", kOffscreen},
    });
}

// Feeds padded and unordered input that is still a valid record, then checks the stored form. The
// edits depend on one another, since decode refuses the record if the boundaries no longer agree.
TEST(PellamFilmDecode, ReadsTrimsAndSortsWhatItStores) {
    JSONValue root = json(middleShotText());
    root = withMember(root, "shot.id", json(R"("  s2 ")"));
    // A second action needs matching edits in the two lines below: exit must equal entry plus
    // actions, here grab_wrench plus turn_valve and z_last.
    root = withMember(root, "shot.actions", json(R"(["turn_valve","z_last"])"));
    // Listed in reverse to show that the rule compares the ids regardless of order.
    root = withMember(root, "shot.exit.completed_actions", json(R"(["z_last","turn_valve","grab_wrench"])"));
    // z_last has to appear here too, or it would count as a completed action lost across the cut.
    // open_hatch stays the only new id, so the fixture's offscreen_actions still fits.
    root = withMember(root, "next.entry.completed_actions", json(R"(["z_last","turn_valve","open_hatch","grab_wrench"])"));
    // The three resets below need this type: a time jump may not reset spatial_relation, and a
    // location change may not reset hand.
    root = withMember(root, "next.cut.type", json(R"("time_location_jump")"));
    // The next two edits make spatial_relation and actor_position really differ from shot.exit.
    // The hand already differs in the fixture, right against left, so the list is exact.
    root = withMember(root, "next.cut.reset_fields", json(R"(["spatial_relation","hand","actor_position"])"));
    root = withMember(root, "next.entry.spatial_relation", json(R"("far from the console")"));
    root = withMember(root, "next.entry.actor_position", json(R"("at the airlock")"));
    root = withMember(root, "next.cut.reason", json(R"("  An hour later, elsewhere.  ")"));
    const PellamFilm film = PellamFilm::decode(root);
    EXPECT_EQ(film.shot.id, "s2");
    EXPECT_EQ(film.shot.actions, (std::vector<std::string>{"turn_valve", "z_last"}));
    // The input began with z_last; the stored list is in text order.
    EXPECT_EQ(film.shot.exit.completedActions, (std::vector<std::string>{"grab_wrench", "turn_valve", "z_last"}));
    // Stops the test before the dereference below if the neighbour or the details of its cut are
    // absent.
    ASSERT_TRUE(film.next && film.next->cut.intentional);
    const auto& cut = *film.next->cut.intentional;
    EXPECT_EQ(cut.reason, "An hour later, elsewhere.");
    using F = PellamFilm::ResetField;
    // The input order was spatial_relation, hand, actor_position; stored, the fields are in order
    // again, so two records that list the same resets differently can compare equal.
    EXPECT_EQ(cut.resetFields, (std::vector<F>{F::actorPosition, F::hand, F::spatialRelation}));
    EXPECT_EQ(cut.offscreenActions, (std::vector<std::string>{"open_hatch"}));
    EXPECT_TRUE(film.previous && film.previous->cut.isContinuous());

    // Written and read again: an equal record that hashes alike.
    const PellamFilm again = PellamFilm::decode(film.jsonValue());
    // What jsonValue writes must itself pass the strict reader, and nothing that equality looks at
    // may be lost on the way.
    EXPECT_EQ(again, film);
    // Equal records must have equal hashes, or hashed containers would fail to find them.
    EXPECT_EQ(std::hash<PellamFilm>{}(again), std::hash<PellamFilm>{}(film));
    PellamFilm other = film;
    // Only inequality is checked after this edit, as different records are allowed to share a
    // hash.
    other.shot.revision = 2;
    EXPECT_NE(other, film);
}

// The list from allResetFields has an order of its own, which is not text order: it starts with
// actor_position and ends with sound_bed, while the sorted texts start with action_phase and end
// with spatial_relation.
TEST(PellamFilmDecode, ResetFieldsSortByTheirTexts) {
    std::vector<std::string> texts;
    for (const auto field : PellamFilm::allResetFields()) texts.emplace_back(PellamFilm::rawValue(field));
    EXPECT_EQ(texts.size(), 10u);
    EXPECT_EQ(texts.front(), "actor_position");
    EXPECT_EQ(texts.back(), "sound_bed");
    std::sort(texts.begin(), texts.end());
    // Spells out the complete set of texts, so adding, renaming or removing a reset field fails
    // here until the list is updated.
    EXPECT_EQ(texts, (std::vector<std::string>{"action_phase", "actor_position", "gaze", "grip", "hand", "lighting",
                                               "prop_location", "screen_direction", "sound_bed", "spatial_relation"}));
    EXPECT_EQ(PellamFilm::fromRaw<PellamFilm::ResetField>("sound_bed"), PellamFilm::ResetField::soundBed);
    // The lookup is exact about case, and an unknown text gives an empty result instead of a
    // throw.
    EXPECT_FALSE(PellamFilm::fromRaw<PellamFilm::ResetField>("Sound_bed"));
    // The same template also serves enums nested in other types of the record.
    EXPECT_EQ(PellamFilm::fromRaw<PellamFilm::Context::ShotTask>("show_consequence"),
              PellamFilm::Context::ShotTask::showConsequence);
}

// The written record, judged by jq: the fixed members, the neighbours by position, the state keys
// by side, the cut forms and empty objects and arrays where nothing was given.
TEST(PellamFilmDecode, WritesTheRecordAsTheServiceReadsIt) {
    // Stands first because the checks below all run jq.
    ORVIK_REQUIRE_TOOL("jq");
    // Sends the edited fixture through decode and back to text, so jq sees what the record writes
    // and not the fixture's own wording.
    const auto written = [](const std::vector<Change>& changes) {
        return PellamFilm::decode(changed(changes)).jsonValue().encodedString();
    };
    const std::string middle = written({});
    EXPECT_EQ(orviktest::jqOf(middle, "[.intent,.category,.footage]"), R"(["original_film","science_fiction","none"])");
    // jq's keys sorts the names, so these checks hold whatever order the members are written in.
    EXPECT_EQ(orviktest::jqOf(middle, "keys"),
              R"(["category","context","footage","intent","next","previous","shot","sound"])");
    EXPECT_EQ(orviktest::jqOf(middle, ".previous | keys"), R"(["cut","exit","render","shot_id","sound_bed_id"])");
    EXPECT_EQ(orviktest::jqOf(middle, ".next | keys"), R"(["cut","entry","render","shot_id","sound_bed_id"])");
    // Compared as a whole: a continuous cut may write its type only. Even an empty reset_fields
    // would make the reader refuse the record.
    EXPECT_EQ(orviktest::jqOf(middle, ".previous.cut"), R"({"type":"continuous"})");
    EXPECT_EQ(orviktest::jqOf(middle, ".next.cut"),
              R"({"offscreen_actions":["open_hatch"],"reason":"An hour later, the hatch is open.","reset_fields":["hand"],"type":"time_jump"})");
    // Guards against numbers written as strings, which the strict reader would refuse.
    EXPECT_EQ(orviktest::jqOf(middle, "[.shot.index,.shot.total,.shot.revision] | map(type)"),
              R"(["number","number","number"])");
    // Nine of the ten reset fields are members of a state. The tenth, sound_bed, lives beside the
    // state in the neighbour, and completed_actions is here without being a reset field.
    EXPECT_EQ(orviktest::jqOf(middle, ".shot.entry | keys"),
              R"(["action_phase","actor_position","completed_actions","gaze","grip","hand","lighting","prop_location","screen_direction","spatial_relation"])");
    // Counts null values at any depth. What has no value must be left out, not written as null.
    EXPECT_EQ(orviktest::jqOf(middle, "[paths(. == null)] | length"), "0");

    // At either end of the film the impossible neighbour leaves no key behind, although the reader
    // would accept null there.
    EXPECT_EQ(orviktest::jqOf(written({{"shot.index", "0"}, {"previous", std::nullopt}}), "keys | map(select(. == \"previous\" or . == \"next\"))"),
              R"(["next"])");
    EXPECT_EQ(orviktest::jqOf(written({{"shot.index", "2"}, {"next", std::nullopt}}), "keys | map(select(. == \"previous\" or . == \"next\"))"),
              R"(["previous"])");
    const std::string alone = written({{"shot.index", "0"}, {"shot.total", "1"}, {"previous", std::nullopt}, {"next", std::nullopt}});
    // The comma makes jq give two results, one per line, hence the line break in the expected
    // text.
    EXPECT_EQ(orviktest::jqOf(alone, "has(\"previous\"), has(\"next\")"), "false\nfalse");

    // Valid with an empty reset_fields because previous.exit and shot.entry agree and the sound
    // beds are the same. Offscreen actions, params and inputs are left out on purpose.
    const std::string bare = written({{"previous.cut", R"({"type":"montage","reason":"A beat of silence.","reset_fields":[]})"},
                                      {"previous.render", R"({"kind":"text_to_video","model":"m","prompt":"p","context":{"environment":"space","light_source":"none","shot_task":"establish_space"}})"}});
    EXPECT_EQ(orviktest::jqOf(bare, ".previous.cut | [.reset_fields, .offscreen_actions]"), "[[],[]]");
    // Members that were left out come back as empty objects. Null would not do, since the reader
    // refuses null params.
    EXPECT_EQ(orviktest::jqOf(bare, ".previous.render | [.params, .inputs]"), "[{},{}]");
}

}  // namespace
