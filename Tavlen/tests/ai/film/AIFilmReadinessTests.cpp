// The readiness report: for a bound and reviewed plan, which recorded observations still hold
// after one change to the timeline, its files or the plan; the frame inputs' anchors; the cues.
#include "Tavlen/ai/film/AIFilmReadiness.h"

#include "Tavlen/ai/film/AIFilmAlignmentSnapshot.h"
#include "Tavlen/tests/ai/film/AIFilmBoundPlanFixture.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using mcpkit::JSONValue;
using boundplan::Bench;
namespace Evidence = AIFilmProductionEvidence;

// Reads the bench as it stands at the call, so a case must make its change first. The bench's
// readable set goes in as well as the timeline, which is why clearing that set can make an anchor
// stale while the disk stays as it was.
JSONValue report(const Bench& bench) {
    return Evidence::readiness(bench.plan.soundCues, bench.shots(), bench.timeline, bench.readable);
}

// A missing member, a value that is no array and an empty array all come back as an empty list. An
// item that is not a string becomes "?" and keeps its place, so it breaks the comparison instead
// of vanishing from it.
std::vector<std::string> strings(const JSONValue* list) {
    std::vector<std::string> out;
    if (list && list->arrayValue())
        for (const auto& item : *list->arrayValue()) out.push_back(item.stringValue() ? *item.stringValue() : "?");
    return out;
}

// The reference points into the report passed in, so callers hold the report in a named variable
// for as long as they use the entry. An index past the last shot throws from at().
const JSONValue& shotEntry(const JSONValue& readiness, std::size_t i) {
    return readiness["shots"]->arrayValue()->at(i);
}

// `stat` as the judge of what a copy or a touch did to the file: device, inode and modification
// time in seconds.
std::string statOf(const fs::path& file) {
    // The time is printed last, so callers split at the last space: what comes before it names the
    // file, what follows is the time in whole seconds.
    const auto result = mediatest::runTool({"stat", "-c", "%d %i %Y", file.string()});
    // Two failed runs would both give an empty string and compare as equal, so a caller that
    // trusts equality has to check for an empty result.
    return result.exitCode == 0 ? result.out : "";
}

// Puts a copy of the file back in its place, keeping its modification time, as a restore from a
// backup does: the same path, bytes and time, another inode.
void restoreFromCopy(const fs::path& file) {
    // The copy is made beside the original while the original still exists. Two living files on
    // one file system cannot share an inode, so the restored file is sure to have another one.
    const fs::path copy = file.string() + ".backup";
    // With -p the copy keeps the modification time. Without it the time would change too, and the
    // restore cases would no longer show that the identity alone is noticed.
    ASSERT_EQ(mediatest::runTool({"cp", "-p", file.string(), copy.string()}).exitCode, 0);
    fs::remove(file);
    ASSERT_EQ(mediatest::runTool({"mv", copy.string(), file.string()}).exitCode, 0);
}

// One change per row to a three-shot plan whose shots are all bound and reviewed; the findings
// each shot then reports (a shot not named reports none).
TEST(AIFilmReadiness, OneChangeMakesExactlyTheEvidenceItTouchesStale) {
    ORVIK_REQUIRE_TOOL("stat");
    ORVIK_REQUIRE_TOOL("cp");
    using Findings = std::map<std::size_t, std::vector<std::string>>;
    // The lists are compared in order, so these follow the order in which the report names its
    // findings. A middle shot has a cut on either side, and a change to its output reaches its
    // binding, its source review and both seam reviews.
    const std::vector<std::string> changedMiddle = {"output_binding_changed", "source_review_missing_or_stale",
                                                    "previous_output_seam_needs_review",
                                                    "next_output_seam_needs_review"};
    // The first shot has no cut before it, so the same kind of change gives three findings here
    // instead of four.
    const std::vector<std::string> changedFirst = {"output_binding_changed", "source_review_missing_or_stale",
                                                   "next_output_seam_needs_review"};
    struct Case {
        std::string name;
        // Runs on a bench that is already bound and reviewed, and may alter the plan, the timeline
        // or the files on disk.
        std::function<void(Bench&)> change;
        // Keyed by the zero-based index, while the trace text and the action ids count from one:
        // key 2 is "shot 3", whose action is action_3.
        Findings findings;
    };
    // Unbinding, deleting or hiding a clip leaves its own shot with the single missing-output
    // finding, while each neighbour loses just the seam on that side. The sample rows bracket a
    // tolerance between 0.4 and 0.6 of a frame: at 24 frames a second, 0.4 / 24 is about 0.017 s
    // and still covers, 0.6 / 24 is 0.025 s and does not. Two action samples 0.3 frame apart, 0.25
    // and 0.2625 s, count as one frame, so the action is reported as not covered.
    const std::vector<Case> cases = {
        {"nothing changed", [](Bench&) {}, {}},
        {"the middle shot unbound",
         [](Bench& b) { b.plan.shots[1].outputClipID.reset(); },
         {{0, {"next_output_seam_needs_review"}},
          {1, {"output_missing_or_unusable"}},
          {2, {"previous_output_seam_needs_review"}}}},
        {"the middle clip deleted",
         [](Bench& b) {
             // Works on a copy of the list and assigns it back whole. The third clip keeps its
             // start time, so its shot reports the lost seam but no changed binding.
             auto clips = b.timeline.mainClips.get();
             clips.erase(clips.begin() + 1);
             b.timeline.mainClips = clips;
         },
         {{0, {"next_output_seam_needs_review"}},
          {1, {"output_missing_or_unusable"}},
          {2, {"previous_output_seam_needs_review"}}}},
        {"the middle clip hidden",
         [](Bench& b) { b.editableClip(1).isHidden = true; },
         {{0, {"next_output_seam_needs_review"}},
          {1, {"output_missing_or_unusable"}},
          {2, {"previous_output_seam_needs_review"}}}},
        {"the middle clip trimmed",
         [](Bench& b) { b.editableClip(1).sourceStart = 0.25; },
         {{0, {"next_output_seam_needs_review"}},
          {1, changedMiddle},
          {2, {"previous_output_seam_needs_review"}}}},
        {"the first source restored from a copy",
         [](Bench& b) {
             // Taken before the swap, since the old inode can no longer be asked for once the file
             // is removed.
             const std::string before = statOf(b.files[0]);
             restoreFromCopy(b.files[0]);
             const std::string after = statOf(b.files[0]);
             // Same device and time, another inode: only the identity tells the files apart.
             ASSERT_FALSE(before.empty());
             EXPECT_NE(before, after);
             // Compares from the last space on, which is the time field alone.
             EXPECT_EQ(before.substr(before.rfind(' ')), after.substr(after.rfind(' ')));
         },
         {{0, changedFirst}, {1, {"previous_output_seam_needs_review"}}}},
        {"the first source touched",
         [](Bench& b) {
             const std::string before = statOf(b.files[0]);
             // Moves the time by whole seconds, because statOf prints no fractions and a smaller
             // step might not show in its text. The bytes stay the same.
             fs::last_write_time(b.files[0], fs::last_write_time(b.files[0]) + std::chrono::seconds(5));
             const std::string after = statOf(b.files[0]);
             // The same file (device and inode), another modification time.
             EXPECT_EQ(before.substr(0, before.rfind(' ')), after.substr(0, after.rfind(' ')));
             EXPECT_NE(before, after);
         },
         {{0, changedFirst}, {1, {"previous_output_seam_needs_review"}}}},
        {"no binding fingerprint stored",
         [](Bench& b) { b.plan.shots[2].boundSourceFingerprint.reset(); },
         {{2, {"output_binding_changed"}}}},
        {"no review of the middle shot",
         [](Bench& b) { b.plan.shots[1].review.reset(); },
         {{1, {"source_review_missing_or_stale", "previous_output_seam_needs_review", "next_output_seam_needs_review"}}}},
        {"a review recorded against another source snapshot: its cuts are still judged",
         [](Bench& b) { b.plan.shots[1].review->sourceFingerprint = filmplan::fingerprint('e'); },
         {{1, {"source_review_missing_or_stale"}}}},
        {"a stale review whose cut samples fall short",
         [](Bench& b) {
             // Makes the source review stale but leaves the seam's own fingerprint alone.
             b.plan.shots[1].review->sourceFingerprint = filmplan::fingerprint('e');
             // The seam is therefore still recognised as this cut, and its emptied sample list is
             // reported as samples missing, not as a seam that needs review.
             b.plan.shots[1].review->next->timelineTimes.clear();
         },
         {{1, {"source_review_missing_or_stale", "next_output_seam_samples_missing"}}}},
        {"a review sample 0.4 frame off still covers",
         [](Bench& b) { b.plan.shots[0].review->sourceTimes[0] += 0.4 / 24; },
         {}},
        {"a review sample 0.6 frame off does not",
         [](Bench& b) { b.plan.shots[0].review->sourceTimes[0] += 0.6 / 24; },
         {{0, {"early_or_tail_samples_missing"}}}},
        {"a review sample outside the source window",
         [](Bench& b) { b.plan.shots[0].review->sourceTimes.push_back(1.0); },
         {{0, {"early_or_tail_samples_missing"}}}},
        {"the action seen on one frame only",
         [](Bench& b) { b.plan.shots[2].review->actionSamples[0].sourceTimes = {0.25, 0.25 + 0.3 / 24}; },
         {{2, {"action_turning_samples_missing:action_3"}}}},
        {"the action's samples recorded under another id",
         [](Bench& b) { b.plan.shots[2].review->actionSamples[0].actionID = "action_9"; },
         {{2, {"action_turning_samples_missing:action_3"}}}},
        {"a seam review of another cut",
         [](Bench& b) { b.plan.shots[0].review->next->fingerprint = filmplan::fingerprint('c'); },
         {{0, {"next_output_seam_needs_review"}}}},
        {"a seam sample left out",
         [](Bench& b) { b.plan.shots[2].review->previous->timelineTimes.pop_back(); },
         {{2, {"previous_output_seam_samples_missing"}}}},
        {"a seam sample past the cut's window",
         [](Bench& b) { b.plan.shots[2].review->previous->timelineTimes.push_back(3.0); },
         {{2, {"previous_output_seam_samples_missing"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bench for each row keeps one row's edits to files and plan out of the next.
        Bench bench(3);
        // The row "nothing changed" shows that this start has no findings at all, so whatever a
        // later row finds comes from its change.
        bench.bindAll().reviewAll();
        c.change(bench);
        const JSONValue readiness = report(bench);
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE("shot " + std::to_string(i + 1));
            const JSONValue& entry = shotEntry(readiness, i);
            // A shot left out of the row is held to an empty list, so a change that reaches too
            // far fails the row as surely as one that goes unnoticed.
            const auto found = c.findings.find(i);
            const std::vector<std::string> expected = found == c.findings.end() ? std::vector<std::string>{} : found->second;
            EXPECT_EQ(strings(entry["findings"]), expected);
            // The flag must agree with the list: true exactly when the shot has no findings.
            EXPECT_EQ(*entry["output_observations_current"], JSONValue(expected.empty()));
            EXPECT_EQ(*entry["shot_id"], JSONValue(filmplan::shotID(i)));
            // The action to be sampled is named whatever the findings are, even for a shot whose
            // output is gone.
            EXPECT_EQ(*entry["required_action_samples"], JSONValue::array({filmplan::actionID(i)}));
            // Null and not false: these shots take no frame as input, so there is no anchor to
            // judge.
            EXPECT_EQ(*entry["input_anchor_current"], JSONValue());
            // Stale observations alone do not ask for a refresh. That flag follows the frame
            // inputs, which these shots do not have.
            EXPECT_EQ(*entry["needs_refresh_for_regeneration"], JSONValue(false));
        }
    }
}

// The required times are the output's early and tail samples, none for a missing output; the
// four constant members and the words on file identity are in every report.
TEST(AIFilmReadiness, TheEntriesCarryTheRequiredSamplesAndTheConstants) {
    // Binding just the first of two shots puts a usable and a missing output side by side in one
    // report.
    Bench bench(2);
    bench.bind(0);
    // The cue names the second shot alone, so sound spotting must read true there and false on the
    // first.
    bench.plan.soundCues = {filmplan::cue("cue-1", {1})};
    // Saved on a shot that takes no frame input: it is counted among the recorded anchors, yet the
    // current flag stays null.
    bench.plan.shots[1].anchors = {filmplan::anchor(FilmProductionState::Role::first)};
    const JSONValue readiness = report(bench);
    const JSONValue& bound = shotEntry(readiness, 0);
    // The expected times come from the same function that plans the samples, so this checks that
    // the report passes them on, not what the times are.
    const auto wanted = Evidence::outputSampleTimes(bench.span(0));
    // An empty list here would let the next comparison pass without proving anything.
    ASSERT_FALSE(wanted.empty());
    EXPECT_EQ(*bound["required_source_times"], JSONValue(JSONValue::Array(wanted.begin(), wanted.end())));
    EXPECT_EQ(strings(bound["findings"]),
              (std::vector<std::string>{"source_review_missing_or_stale", "next_output_seam_needs_review"}))
        << "a missing review adds no action finding; the cut to the unbound neighbour cannot be reviewed";
    EXPECT_EQ(*bound["sound_spotting_recorded"], JSONValue(false));
    EXPECT_EQ(*bound["historical_anchors_recorded"], JSONValue(0));
    const JSONValue& unbound = shotEntry(readiness, 1);
    // A missing output stands alone: no review or seam finding is added to it, although this shot
    // was never reviewed.
    EXPECT_EQ(strings(unbound["findings"]), (std::vector<std::string>{"output_missing_or_unusable"}));
    EXPECT_EQ(*unbound["required_source_times"], JSONValue::array({}));
    EXPECT_EQ(*unbound["sound_spotting_recorded"], JSONValue(true));
    EXPECT_EQ(*unbound["historical_anchors_recorded"], JSONValue(1));
    EXPECT_EQ(*unbound["input_anchor_current"], JSONValue()) << "a text-to-video render takes no frame";
    // Pins the size of an entry, so a member added to or dropped from the report has to be matched
    // here.
    EXPECT_EQ(bound.objectValue()->size(), 11u);

    EXPECT_EQ(*readiness["evidence"], JSONValue("declared_by_caller"));
    EXPECT_EQ(*readiness["preflight_is_output_review"], JSONValue(false));
    EXPECT_EQ(*readiness["numeric_measurement_is_listening"], JSONValue(false));
    EXPECT_EQ(*readiness["requested_sample_times_are_actual_decoded_times"], JSONValue(false));
    EXPECT_EQ(readiness.objectValue()->size(), 6u) << "the shots, the cues and the four constants, nothing else";

    // A lone bound shot without a review: no cut to review, no action finding.
    Bench lone(1);
    lone.bind(0);
    const JSONValue loneReport = report(lone);
    EXPECT_EQ(strings(shotEntry(loneReport, 0)["findings"]),
              (std::vector<std::string>{"source_review_missing_or_stale"}));

    // The timeline is still the two-shot bench's. With no shots and no cues passed in, both
    // members are present as empty arrays and not left out.
    const JSONValue empty = Evidence::readiness({}, {}, bench.timeline, {});
    EXPECT_EQ(*empty["shots"], JSONValue::array({}));
    EXPECT_EQ(*empty["sound_cues"], JSONValue::array({}));
}

// Which frame inputs need an anchor, and what the saved ones are worth: a role is required when
// the shot or the neighbour on that side is bound; a saved anchor that no longer holds is stale.
TEST(AIFilmReadiness, FrameInputsNeedAnchorsFromBoundSources) {
    using Role = FilmProductionState::Role;
    // Each row describes the middle shot of three: which frames its render takes, which shots are
    // bound and which anchors are saved on it.
    struct Case {
        std::string name;
        bool first, last;
        std::vector<std::size_t> bound;
        std::vector<Role> anchors;
        // Null when the shot takes no frame, false when it takes one without a valid anchor. No
        // row here expects true, because these anchors were not extracted from a source.
        JSONValue inputCurrent;
        std::vector<std::string> requiredRoles;
        std::vector<std::string> regeneration;
    };
    // The first role is required when shot 0 or shot 1 is bound, the last role when shot 1 or shot
    // 2 is, and then just for a frame the render takes. So with shot 2 alone bound, a render with
    // a first input needs nothing, while one with both inputs needs "last". A required role
    // without an anchor is reported as missing; one whose saved anchor does not hold is reported
    // as stale instead. With nothing bound the input is not current, yet nothing has to be
    // refreshed.
    const std::vector<Case> cases = {
        {"both inputs, nothing bound", true, true, {}, {}, JSONValue(false), {}, {}},
        {"first input, the previous shot bound", true, false, {0}, {}, JSONValue(false), {"first"},
         {"first_source_anchor_missing"}},
        {"first input, the shot itself bound", true, false, {1}, {}, JSONValue(false), {"first"},
         {"first_source_anchor_missing"}},
        {"first input, only the next shot bound", true, false, {2}, {}, JSONValue(false), {}, {}},
        {"both inputs, only the next shot bound", true, true, {2}, {}, JSONValue(false), {"last"},
         {"last_source_anchor_missing"}},
        {"both inputs, all bound", true, true, {0, 1, 2}, {}, JSONValue(false), {"first", "last"},
         {"first_source_anchor_missing", "last_source_anchor_missing"}},
        {"first input with a stale anchor", true, false, {0}, {Role::first}, JSONValue(false), {"first"},
         {"active_input_anchor_stale_or_invalid"}},
        {"first input, an anchor of the other role is not in use", true, false, {0}, {Role::last}, JSONValue(false),
         {"first"}, {"first_source_anchor_missing"}},
        {"no frame input, a saved anchor kept aside", false, false, {0}, {Role::first}, JSONValue(), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        filmplan::Story story = filmplan::story(3);
        // Rows without a frame input keep the story's own render. The swap comes before the bench
        // is built, because the bench takes the finished story.
        if (c.first || c.last) story.renders[1] = boundplan::frameRender(1, c.first, c.last);
        Bench bench(story);
        for (const auto i : c.bound) bench.bind(i);
        // Made by the plan fixture and not extracted from the bench's clips, so an anchor of the
        // role in use counts as stale.
        for (const auto role : c.anchors) bench.plan.shots[1].anchors.push_back(filmplan::anchor(role));
        const JSONValue readiness = report(bench);
        const JSONValue& entry = shotEntry(readiness, 1);
        EXPECT_EQ(*entry["input_anchor_current"], c.inputCurrent);
        EXPECT_EQ(strings(entry["required_input_anchor_roles"]), c.requiredRoles);
        EXPECT_EQ(strings(entry["regeneration_findings"]), c.regeneration);
        // Follows the regeneration findings, not the anchor flag: in the first row the anchor is
        // not current but no refresh is asked for.
        EXPECT_EQ(*entry["needs_refresh_for_regeneration"], JSONValue(!c.regeneration.empty()));
        // Counts what is saved, including anchors of a role the render does not use.
        EXPECT_EQ(*entry["historical_anchors_recorded"], JSONValue(c.anchors.size()));
    }
}

// An anchor extracted from the bound neighbour holds until what it was taken from changes, and
// only while the AI may still read its PNG.
TEST(AIFilmReadiness, AnExtractedAnchorIsCurrentUntilItsSourceChanges) {
    using Role = FilmProductionState::Role;
    struct Case {
        std::string name;
        // Runs after the anchor was extracted, so each row changes something the anchor has
        // already recorded.
        std::function<void(Bench&)> after;
        bool current;
    };
    // Moving the source clip makes the anchor stale although its frames stay the same, so the
    // place on the timeline is part of what is held. The rewrite row appends one byte and takes
    // the first readable path to be the PNG. The last row leaves the PNG on disk and withdraws the
    // permission to read it.
    const std::vector<Case> cases = {
        {"as extracted", [](Bench&) {}, true},
        {"the source clip trimmed", [](Bench& b) { b.editableClip(0).sourceDuration = 0.75; }, false},
        {"the source clip moved", [](Bench& b) { b.editableClip(0).timelineStart = 0.5; }, false},
        {"the source file restored from a copy", [](Bench& b) { restoreFromCopy(b.files[0]); }, false},
        {"the PNG rewritten", [](Bench& b) { std::ofstream(*b.readable.begin(), std::ios::app) << "x"; }, false},
        {"the PNG no longer readable", [](Bench& b) { b.readable.clear(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        filmplan::Story story = filmplan::story(3);
        story.renders[1] = boundplan::frameRender(1, true, false);
        Bench bench(story);
        // The anchor is taken from shot 0's output, so that shot has to be bound before the
        // extraction.
        bench.bindAll();
        // Shot 1's first frame comes from the last used edge of shot 0, the picture just before
        // the cut.
        bench.plan.shots[1].anchors = {bench.extractAnchor(1, Role::first, 0, FilmProductionState::SourceEdge::lastUsed)};
        c.after(bench);
        const JSONValue readiness = report(bench);
        const JSONValue& entry = shotEntry(readiness, 1);
        EXPECT_EQ(*entry["input_anchor_current"], JSONValue(c.current));
        // Still required when the anchor no longer holds: the role depends on which shots are
        // bound, not on the state of the anchor.
        EXPECT_EQ(strings(entry["required_input_anchor_roles"]), (std::vector<std::string>{"first"}));
        EXPECT_EQ(strings(entry["regeneration_findings"]),
                  c.current ? std::vector<std::string>{} : std::vector<std::string>{"active_input_anchor_stale_or_invalid"});
    }
}

// A cue is current while its recorded alignment is the one the timeline gives now; what it
// recorded stays reported either way.
TEST(AIFilmReadiness, CuesAreCurrentWhileTheirAlignmentHolds) {
    struct Case {
        std::string name;
        // Gets the cue as well as the bench, because the cue is not in the plan yet when the
        // change runs.
        std::function<void(Bench&, FilmProductionState::SoundCue&)> change;
        // When false, no alignment is stored at all, and the report must then show nothing
        // recorded and nothing current.
        bool align;
        std::optional<std::string> measured, listened;
        bool current;
    };
    // An alignment can go stale from the timeline's side, when a clip is trimmed, or from the
    // cue's own side, when its time or its shots change.
    const std::vector<Case> cases = {
        {"never aligned", [](Bench&, auto&) {}, false, std::nullopt, std::nullopt, false},
        {"aligned, measured", [](Bench&, auto&) {}, true, "-18 LUFS", std::nullopt, true},
        {"aligned, measured and listened", [](Bench&, auto&) {}, true, "-18 LUFS", "Clear over the hum.", true},
        {"aligned, then its shot's clip trimmed", [](Bench& b, auto&) { b.editableClip(0).sourceStart = 0.25; }, true,
         "-18 LUFS", "Clear.", false},
        {"aligned, then moved", [](Bench&, auto& cue) { cue.at = 1.5; }, true, std::nullopt, "Clear.", false},
        {"naming a shot the plan lacks", [](Bench&, auto& cue) { cue.shotIDs = {"ghost"}; }, true, "-18 LUFS",
         std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench bench(2);
        bench.bindAll();
        FilmProductionState::SoundCue cue = filmplan::cue("cue-1", {0, 1});
        cue.at = 0.5;
        cue.duration = 1;
        if (c.align) {
            // Stores the fingerprint of the alignment as it is before the change. Computed any
            // later, it would match the changed state and every aligned row would look current.
            cue.alignment = FilmProductionState::Alignment{
                Evidence::fingerprint(Evidence::alignmentSnapshot(cue, bench.shots(), bench.timeline)), c.measured,
                c.listened};
        }
        c.change(bench, cue);
        // The plan takes a copy of the cue, so this must follow the change or the plan would hold
        // the cue as it was.
        bench.plan.soundCues = {cue, filmplan::cue("cue-2", {1})};
        const JSONValue readiness = report(bench);
        const JSONValue& entry = readiness["sound_cues"]->arrayValue()->at(0);
        EXPECT_EQ(*entry["id"], JSONValue("cue-1"));
        EXPECT_EQ(*entry["needs_realign"], JSONValue(!c.current));
        // What was recorded does not depend on what is current: after the trim the measurement is
        // still recorded while measured_current is false.
        EXPECT_EQ(*entry["measured_recorded"], JSONValue(c.align && c.measured.has_value()));
        EXPECT_EQ(*entry["listened_recorded"], JSONValue(c.align && c.listened.has_value()));
        EXPECT_EQ(*entry["measured_current"], JSONValue(c.current && c.measured.has_value()));
        EXPECT_EQ(*entry["listened_current"], JSONValue(c.current && c.listened.has_value()));
        const JSONValue& other = readiness["sound_cues"]->arrayValue()->at(1);
        // The second cue never gets an alignment and so needs one in each row, whatever the first
        // cue's state: cues are judged one by one.
        EXPECT_EQ(*other["needs_realign"], JSONValue(true));
    }
}

}  // namespace
}  // namespace tavlen
