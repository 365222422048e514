// The output review an AI sends with a plan shot: its shape and bounds, an unchanged review kept
// even when stale, and a new or changed one judged against the current output and cut, each rule
// with its field path and message. The fresh review samples exactly the times get_timeline
// reports (the frame grid), the snapshots it reports (bindings, seams) are fingerprinted alike.
#include "Tavlen/ai/film/AIFilmOutputReview.h"

#include "Tavlen/ai/film/AIFilmFingerprint.h"
#include "Tavlen/ai/film/AIFilmFrameGrid.h"
#include "Tavlen/ai/film/AIFilmOutputSnapshot.h"
#include "Tavlen/ai/film/AIFilmPlanJSON.h"
#include "Tavlen/ai/film/AIFilmSeamSnapshot.h"
#include "Tavlen/tests/ai/film/PlanJSONTestSupport.h"
#include "Tavlen/tests/cloud/film/FilmFixtures.h"
#include "model/timeline/TimelineState.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tavlen;
using mcpkit::JSONValue;
using filmtest::withMember;
namespace evidence = tavlen::AIFilmProductionEvidence;

namespace {

using Review = FilmProductionState::OutputReview;

// Has the right form for a fingerprint, 64 lower-case hexadecimal digits, but matches no current
// snapshot. It gets past the shape rules and fails only where freshness is judged.
const std::string outputReviewHex(64, 'd');

JSONValue outputReviewSeconds(const std::vector<double>& seconds) {
    JSONValue::Array out(seconds.begin(), seconds.end());
    return JSONValue(std::move(out));
}

// Takes the list by value, so the caller's times stay as they were; a negative `by` moves them
// earlier.
std::vector<double> outputReviewShifted(std::vector<double> seconds, double by) {
    for (double& s : seconds) s += by;
    return seconds;
}

// The outcome of one review: accepted, or the refusal's field and message.
struct OutputReviewOutcome {
    std::string field;
    std::string message;
    bool operator==(const OutputReviewOutcome&) const = default;
};

// Found by the test library when a comparison fails, so the failure shows the field and message in
// words.
std::ostream& operator<<(std::ostream& out, const OutputReviewOutcome& o) {
    return out << (o.field.empty() && o.message.empty() ? "accepted" : o.field + ": " + o.message);
}

const OutputReviewOutcome outputReviewAccepted{};

// Two adjacent main-track clips of a 4 s picture, each bound to one shot of a two-shot plan.
class AIFilmOutputReview : public ::testing::Test {
public:
    // Also called by hand between rows of a later test to undo their changes. It assigns the
    // clips, the main track and the shots anew but leaves the frame rate as it is.
    void SetUp() override {
        ORVIK_REQUIRE_TOOL("ffmpeg");
        // The picture lasts 4 s, which covers the source both clips use: 0 to 3 s on the left and
        // 0.5 to 3.5 s on the right.
        media = mediatest::cachedMedia("plan-review-picture.mp4",
                                       {"-f", "lavfi", "-i", "testsrc2=size=64x36:rate=24:duration=4", "-c:v",
                                        "libx264", "-pix_fmt", "yuv420p", "-preset", "ultrafast"});
        ASSERT_FALSE(media.empty());
        left.id = *platform::Uuid::fromString("5D1E0A2B-7C3F-4A61-9B8E-2F4C6D8A0B11");
        left.sourceURL = "file://" + media.string();
        left.sourceStart = 0;
        left.sourceDuration = 3;
        left.timelineStart = 0;
        // Copying first gives the right clip the same source and the same 3 s length; only the id,
        // the source start and the place on the timeline differ.
        right = left;
        right.id = *platform::Uuid::fromString("C4B2E9F0-1A3D-4E57-8C69-7B0A1D2E3F22");
        right.sourceStart = 0.5;
        // Starts where the left clip ends, so the two share a cut at 3 s and the right one runs to
        // 6 s. A gap would leave no adjacent pair for the seam tests.
        right.timelineStart = 3;
        timeline.canvasRatio = CanvasRatio::wide16x9;
        timeline.mainClips = SharedList<EditClip>{left, right};
        // The plan knows its output only through the clip id stored with each shot. Dropping that
        // id, or deleting the clip it names, is how later tests take the output away.
        auto first = filmplan::story(2).storedShot(0);
        first.outputClipID = left.id;
        auto second = filmplan::story(2).storedShot(1);
        second.outputClipID = right.id;
        shots = planjsontest::graphShots({first, second});
    }

    // Read from the timeline on each call, so spans follow a frame rate that a test changes.
    int fps() const { return timeline.frameRate.fps(); }
    evidence::ClipFrameSpan span(const EditClip& clip) const { return evidence::ClipFrameSpan::of(clip, fps()); }

    // The first shot's review made exactly from what get_timeline reports now.
    JSONValue freshFirstReview() const {
        // Snapshots come from the timeline, sample times from the `left` and `right` members. A
        // test that edits a clip in the timeline and wants a fresh review must copy it back into
        // the member first.
        const JSONValue seam = JSONValue::object(
            {{"snapshot", evidence::fingerprint(evidence::seamSnapshot(shots[0], shots[1], timeline))},
             {"timeline_times", outputReviewSeconds(evidence::seamSampleTimes(span(left), span(right)))},
             {"notes", "The cut reads as continuous."}});
        // Reads the state at the time of the call, so a review made earlier goes stale when the
        // clips change. The action times lie 0.125 s apart, which is at least one frame at 8 fps
        // or more, and `previous` is null because no shot comes before the first.
        return JSONValue::object(
            {{"source_times", outputReviewSeconds(evidence::outputSampleTimes(span(left)))},
             {"source_snapshot", evidence::fingerprint(evidence::outputBinding(shots[0], timeline))},
             {"notes", "Head and tail hold."},
             {"action_samples",
              JSONValue::array({JSONValue::object({{"action_id", "action_1"},
                                                   {"source_times", JSONValue::array({1.0, 1.125})},
                                                   {"notes", "The valve turns."}})})},
             {"previous", JSONValue()},
             {"next", seam}});
    }

    // A null pointer stands for a review that was not sent. Without a stored review whatever is
    // sent counts as new evidence and is judged in full; with one, an equal review is accepted as
    // it is. Exceptions other than the refusal type pass through.
    OutputReviewOutcome judge(const JSONValue* value, std::size_t shot = 0,
                              const std::optional<Review>& stored = std::nullopt) const {
        try {
            evidence::decodeOutputReview(value, shot, shots, stored, timeline);
            return outputReviewAccepted;
        } catch (const PellamFilmError& error) {
            return {error.field, error.message()};
        }
    }
    // Lets a test pass a temporary value, which lives until the call is over.
    OutputReviewOutcome judge(const JSONValue& value, std::size_t shot = 0,
                              const std::optional<Review>& stored = std::nullopt) const {
        return judge(&value, shot, stored);
    }

    std::filesystem::path media;
    // Copies of the clips as they were put on the track, not views of them: an edit through the
    // timeline does not show here.
    EditClip left, right;
    TimelineState timeline;
    // Decoded from the stored shots once in the set-up, so a test that wants another plan changes
    // these directly.
    std::vector<AIFilmProductionGraph::Shot> shots;
};

const std::string outputReviewBase = "production.shots[0].output_review";
// One message covers a stale snapshot, a required time that is missing and a time outside the used
// window. A failing row can be told apart by its name, not by the text.
const char* const outputReviewSourceMessage =
    "Use the current source_snapshot and actually inspect the required early/tail used-source samples.";
// Likewise shared: no record, a record for another action, too few times, times too close together
// and times outside the window are all answered with it.
const char* const outputReviewActionMessage =
    "Record at least two usable frame positions, at least one project-frame apart, around every new visible "
    "action's turning point.";
// Stands for a stale seam snapshot as well as for times that miss the cut or leave its two clips.
const char* const outputReviewSeamMessage =
    "Inspect both sides of the actual composed cut and use its current expected snapshot.";

}  // namespace

TEST_F(AIFilmOutputReview, ShapeAndBoundsAreReadBeforeAnyFreshnessRule) {
    // Each row spoils one thing in a review that would otherwise be accepted. The duplicate-action
    // row also gives a stale snapshot, to show that the shape refusal comes first.
    const JSONValue fresh = freshFirstReview();
    JSONValue::Array samples25;
    // One more than the 24 allowed, with the distinct ids a0 to a24, so that the count is at fault
    // and not a repeated action.
    for (int i = 0; i < 25; ++i)
        samples25.push_back(JSONValue::object(
            {{"action_id", "a" + std::to_string(i)}, {"source_times", JSONValue::array({1})}, {"notes", "n"}}));
    std::vector<double> times129;
    // One more than the 128 allowed. The values climb from 0 to 64 in steps of 0.5, in order and
    // within range, so only the length is wrong.
    for (int i = 0; i < 129; ++i) times129.push_back(i * 0.5);
    const JSONValue sample = (*fresh["action_samples"]->arrayValue())[0];
    // This bound is tested before the form of the fingerprint. A leading blank makes 65 characters
    // and fails here, while 63 digits fit the bound and fail on the form instead.
    const std::string bounded64 = "A nonempty string of at most 64 UTF-16 characters is required.";
    // Reported under `production` and not under the path of the review, for the output snapshot
    // and the seam snapshot alike.
    const std::string fingerprintMessage = "Snapshot fingerprints must be exactly 64 lower-case hexadecimal characters.";
    struct {
        const char* what;
        // In building these, `withMember` removes a key when given no value and reaches into a
        // nested object through a dotted path such as `next.notes`. A removed list and a null one
        // get the same refusal as one that is too long.
        JSONValue review;
        OutputReviewOutcome expected;
    } const cases[] = {
        {"not an object", JSONValue::array({}), {outputReviewBase, "A complete object is required."}},
        {"an unknown key", withMember(fresh, "score", JSONValue(3)), {outputReviewBase, "Unknown fields: score."}},
        {"25 action records", withMember(fresh, "action_samples", JSONValue(samples25)),
         {outputReviewBase + ".action_samples", "Expected a bounded list (max 24)."}},
        {"action records null", withMember(fresh, "action_samples", JSONValue()),
         {outputReviewBase + ".action_samples", "Expected a bounded list (max 24)."}},
        {"an action record not an object", withMember(fresh, "action_samples", JSONValue::array({"action_1"})),
         {outputReviewBase + ".action_samples[0]", "A complete object is required."}},
        {"an action record with another key",
         withMember(fresh, "action_samples", JSONValue::array({withMember(sample, "frame", JSONValue(1))})),
         {outputReviewBase + ".action_samples[0]", "Unknown fields: frame."}},
        {"an action record without notes",
         withMember(fresh, "action_samples", JSONValue::array({sample, withMember(sample, "notes", std::nullopt)})),
         {outputReviewBase + ".action_samples[1].notes", "A nonempty string of at most 400 UTF-16 characters is required."}},
        {"an action id over 80",
         withMember(fresh, "action_samples",
                    JSONValue::array({withMember(sample, "action_id", JSONValue(std::string(81, 'a')))})),
         {outputReviewBase + ".action_samples[0].action_id", "A nonempty string of at most 80 UTF-16 characters is required."}},
        {"action times out of order",
         withMember(fresh, "action_samples",
                    JSONValue::array({withMember(sample, "source_times", JSONValue::array({2, 1}))})),
         {outputReviewBase + ".action_samples[0].source_times", "Sample requests must be distinct and in time order."}},
        {"two records of one action, before freshness",
         withMember(withMember(fresh, "source_snapshot", JSONValue(outputReviewHex)), "action_samples",
                    JSONValue::array({sample, sample})),
         {outputReviewBase + ".action_samples", "Each action needs one distinct turning-point record."}},
        {"repeated time", withMember(fresh, "source_times", JSONValue::array({1.0, 1.0})),
         {outputReviewBase + ".source_times", "Sample requests must be distinct and in time order."}},
        {"descending times", withMember(fresh, "source_times", JSONValue::array({2.0, 1.0})),
         {outputReviewBase + ".source_times", "Sample requests must be distinct and in time order."}},
        {"a text time", withMember(fresh, "source_times", JSONValue::array({1.0, "2"})),
         {outputReviewBase + ".source_times", "Expected finite seconds in 0...86400."}},
        {"a negative time", withMember(fresh, "source_times", JSONValue::array({-0.001})),
         {outputReviewBase + ".source_times", "Expected finite seconds in 0...86400."}},
        {"past a day", withMember(fresh, "source_times", JSONValue::array({86400.000001})),
         {outputReviewBase + ".source_times", "Expected finite seconds in 0...86400."}},
        {"129 times", withMember(fresh, "source_times", outputReviewSeconds(times129)),
         {outputReviewBase + ".source_times", "Expected a bounded list (max 128)."}},
        {"no times", withMember(fresh, "source_times", std::nullopt),
         {outputReviewBase + ".source_times", "Expected a bounded list (max 128)."}},
        {"blank notes", withMember(fresh, "notes", JSONValue(" \n ")),
         {outputReviewBase + ".notes", "A nonempty string of at most 1000 UTF-16 characters is required."}},
        {"notes over 1000", withMember(fresh, "notes", JSONValue(std::string(1001, 'n'))),
         {outputReviewBase + ".notes", "A nonempty string of at most 1000 UTF-16 characters is required."}},
        {"snapshot with a leading blank", withMember(fresh, "source_snapshot", JSONValue(" " + outputReviewHex)),
         {outputReviewBase + ".source_snapshot", bounded64}},
        {"no snapshot", withMember(fresh, "source_snapshot", std::nullopt), {outputReviewBase + ".source_snapshot", bounded64}},
        {"upper-case snapshot", withMember(fresh, "source_snapshot", JSONValue(std::string(64, 'D'))),
         {"production", fingerprintMessage}},
        {"63-digit snapshot", withMember(fresh, "source_snapshot", JSONValue(std::string(63, 'd'))),
         {"production", fingerprintMessage}},
        {"seam without keys", withMember(fresh, "next", JSONValue(JSONValue::Object{})),
         {outputReviewBase + ".next.timeline_times", "Expected a bounded list (max 128)."}},
        {"seam with another key", withMember(fresh, "next.frame", JSONValue(1)),
         {outputReviewBase + ".next", "Unknown fields: frame."}},
        {"seam not an object", withMember(fresh, "previous", JSONValue("cut")),
         {outputReviewBase + ".previous", "A complete object is required."}},
        {"seam times repeated", withMember(fresh, "next.timeline_times", JSONValue::array({3, 3})),
         {outputReviewBase + ".next.timeline_times", "Sample requests must be distinct and in time order."}},
        {"seam notes blank", withMember(fresh, "next.notes", JSONValue("")),
         {outputReviewBase + ".next.notes", "A nonempty string of at most 1000 UTF-16 characters is required."}},
        {"seam snapshot upper-case", withMember(fresh, "next.snapshot", JSONValue(std::string(64, 'A'))),
         {"production", fingerprintMessage}},
    };
    // Field and message are compared together, so a right message at a wrong path fails too.
    for (const auto& c : cases) EXPECT_EQ(judge(c.review), c.expected) << c.what;
}

TEST_F(AIFilmOutputReview, NoReviewAndTheWrittenFormReadBack) {
    const JSONValue null;
    // A review that was not sent and one sent as null both mean that there is none.
    EXPECT_EQ(evidence::decodeOutputReview(nullptr, 0, shots, std::nullopt, timeline), std::nullopt);
    EXPECT_EQ(evidence::decodeOutputReview(&null, 0, shots, std::nullopt, timeline), std::nullopt);

    // A stored review removed with null, and one sent back as the writer wrote it is kept as is,
    // even though its snapshot names nothing current.
    Review stored;
    // Negative zero equals zero in a comparison, so the review must still count as unchanged if
    // writing or reading drops the sign.
    stored.sourceTimes = {-0.0, 0.5, 2};
    stored.notes = "Looked.";
    stored.actionSamples = {{"action_1", {1, 1.5}, "Turn."}};
    stored.sourceFingerprint = outputReviewHex;
    // The seam's fingerprint is just as foreign to the timeline as the output's, and `previous`
    // stays unset, so both an absent and a present side go through the writer.
    stored.next = FilmProductionState::SeamReview{{2.9, 3.1}, "Cut.", std::string(64, 'e')};
    // Null overrides what is stored, where an equal review would have kept it.
    EXPECT_EQ(evidence::decodeOutputReview(&null, 0, shots, stored, timeline), std::nullopt);
    const JSONValue written = AIFilmProductionGraph::outputReviewJSON(stored);
    // Passing the stored review along is what spares it the freshness rules; the call below leaves
    // it out and the same JSON is refused.
    EXPECT_EQ(evidence::decodeOutputReview(&written, 0, shots, stored, timeline), stored);
    // The same review as new evidence is judged, and its snapshot is stale.
    EXPECT_EQ(judge(written), (OutputReviewOutcome{outputReviewBase, outputReviewSourceMessage}));
}

TEST_F(AIFilmOutputReview, ReviewOfTheReportedTimesIsAccepted) {
    const JSONValue fresh = freshFirstReview();
    const auto decoded = evidence::decodeOutputReview(&fresh, 0, shots, std::nullopt, timeline);
    ASSERT_TRUE(decoded);
    // The times come back as exactly the numbers sent, not moved to the nearest frame.
    EXPECT_EQ(decoded->sourceTimes, evidence::outputSampleTimes(span(left)));
    EXPECT_EQ(decoded->notes, "Head and tail hold.");
    ASSERT_EQ(decoded->actionSamples.size(), 1u);
    EXPECT_EQ(decoded->actionSamples[0].actionID, "action_1");
    EXPECT_FALSE(decoded->previous);
    // Guards the access to the seam on the next line.
    ASSERT_TRUE(decoded->next);
    EXPECT_EQ(decoded->next->timelineTimes, evidence::seamSampleTimes(span(left), span(right)));

    // The second shot reviews the same cut from its side.
    const JSONValue second = JSONValue::object(
        {{"source_times", outputReviewSeconds(evidence::outputSampleTimes(span(right)))},
         {"source_snapshot", evidence::fingerprint(evidence::outputBinding(shots[1], timeline))},
         {"notes", "Tail holds."},
         {"action_samples", JSONValue::array({JSONValue::object({{"action_id", "action_2"},
                                                                 {"source_times", JSONValue::array({1.0, 1.5})},
                                                                 {"notes", "The hatch opens."}})})},
         {"previous", *fresh["next"]}});
    // Both shots name the cut by the same snapshot and the same timeline times, so the first
    // shot's `next` serves unchanged as the second shot's `previous`. The action times 1.0 and 1.5
    // lie within the right clip's source window of 0.5 to 3.5 s.
    EXPECT_EQ(judge(second, 1), outputReviewAccepted);
    // The same seam, valid on the other side, is refused here because no shot follows the second
    // one.
    EXPECT_EQ(judge(withMember(second, "next", *fresh["next"]), 1),
              (OutputReviewOutcome{"production.shots[1].output_review.next", "There is no output cut on this side."}));
}

TEST_F(AIFilmOutputReview, NewEvidenceMustMatchTheCurrentOutput) {
    const JSONValue fresh = freshFirstReview();
    // The times the check itself asks for; the rows drop one, add one or shift them all.
    const std::vector<double> required = evidence::outputSampleTimes(span(left));
    // One project frame in seconds. The left clip plays at the speed it was set up with, so here a
    // shift of the source is tried as a fraction of this.
    const double frame = 1.0 / fps();
    const JSONValue sample = (*fresh["action_samples"]->arrayValue())[0];
    // Replaces the one action record. Without times the sample's valid ones are kept, so a row can
    // change the action id alone.
    auto withAction = [&](std::optional<JSONValue> times, const char* id = "action_1") {
        JSONValue record = withMember(sample, "action_id", JSONValue(id));
        if (times) record = withMember(record, "source_times", *times);
        return withMember(fresh, "action_samples", JSONValue::array({record}));
    };
    // Leaves out the first required time and keeps the rest, so a review with most of the samples
    // is still refused.
    std::vector<double> missingOne(required.begin() + 1, required.end());
    std::vector<double> pastTheWindow = required;
    pastTheWindow.push_back(3.0);  // the window is half-open: [0, 3)
    const OutputReviewOutcome source{outputReviewBase, outputReviewSourceMessage};
    const OutputReviewOutcome action{outputReviewBase + ".action_samples", outputReviewActionMessage};
    // No row passes a stored review, so all are judged as new evidence. A required time counts as
    // seen when the sample is 0.4 frame away and not at 0.6. Two action times must be a full frame
    // apart: half a frame is refused, exactly one accepted. The end of the window, 3.0, is outside
    // it for action times as well.
    struct {
        const char* what;
        JSONValue review;
        OutputReviewOutcome expected;
    } const cases[] = {
        {"as reported", fresh, outputReviewAccepted},
        {"another snapshot", withMember(fresh, "source_snapshot", JSONValue(outputReviewHex)), source},
        {"a required time missing", withMember(fresh, "source_times", outputReviewSeconds(missingOne)), source},
        {"a time past the used window", withMember(fresh, "source_times", outputReviewSeconds(pastTheWindow)), source},
        {"every time 0.4 frame late",
         withMember(fresh, "source_times", outputReviewSeconds(outputReviewShifted(required, 0.4 * frame))),
         outputReviewAccepted},
        {"every time 0.6 frame late",
         withMember(fresh, "source_times", outputReviewSeconds(outputReviewShifted(required, 0.6 * frame))), source},
        {"no action records for a shot with a new action", withMember(fresh, "action_samples", std::nullopt), action},
        {"a record for another action", withAction(std::nullopt, "action_9"), action},
        {"a record of one time", withAction(JSONValue::array({1.0})), action},
        {"a record of no time", withAction(JSONValue::array({})), action},
        {"two times under a frame apart", withAction(JSONValue::array({1.0, 1.0 + 0.5 * frame})), action},
        {"two times exactly a frame apart", withAction(JSONValue::array({1.0, 1.0 + frame})), outputReviewAccepted},
        {"a time past the used window", withAction(JSONValue::array({2.5, 3.0})), action},
        {"no seam is fine", withMember(fresh, "next", JSONValue()), outputReviewAccepted},
        {"a seam before the first shot", withMember(fresh, "previous", *fresh["next"]),
         {outputReviewBase + ".previous", "There is no output cut on this side."}},
        {"another seam snapshot", withMember(fresh, "next.snapshot", JSONValue(outputReviewHex)),
         {outputReviewBase + ".next", outputReviewSeamMessage}},
    };
    // The source rules, the action rules and the seam rules are told apart by the field: the
    // review itself, its `action_samples`, or the side of the cut.
    for (const auto& c : cases) EXPECT_EQ(judge(c.review), c.expected) << c.what;
}

TEST_F(AIFilmOutputReview, SeamTimesMustCoverTheComposedCut) {
    const JSONValue fresh = freshFirstReview();
    // Seconds on the timeline on both sides of the cut at 3 s, unlike the source times of the
    // output review.
    const std::vector<double> required = evidence::seamSampleTimes(span(left), span(right));
    // The next lines step back from the end of the list, which needs at least one element.
    ASSERT_FALSE(required.empty());
    const double frame = 1.0 / fps();
    std::vector<double> missingOne(required.begin(), required.end() - 1);
    // Appended at the end, where 6.0 keeps the list in time order, so the refusal comes from the
    // clip's bounds and not from the order rule.
    std::vector<double> beyond = required;
    beyond.push_back(6.0);  // the right clip ends at 6
    std::vector<double> before = required;
    // Put at the front for the same reason. The time is more than is asked for, and extra times
    // within the two clips are allowed.
    before.insert(before.begin(), -0.0);  // the left clip starts at 0: -0 counts as 0
    const OutputReviewOutcome seam{outputReviewBase + ".next", outputReviewSeamMessage};
    // The tolerance holds in both directions: 0.4 frame early or late still covers a required
    // time, 0.6 does not. An empty list has a valid shape and fails only because it covers
    // nothing.
    struct {
        const char* what;
        std::vector<double> times;
        OutputReviewOutcome expected;
    } const cases[] = {
        {"as reported", required, outputReviewAccepted},
        {"0.4 frame late", outputReviewShifted(required, 0.4 * frame), outputReviewAccepted},
        {"0.4 frame early", outputReviewShifted(required, -0.4 * frame), outputReviewAccepted},
        {"0.6 frame late", outputReviewShifted(required, 0.6 * frame), seam},
        {"one required time missing", missingOne, seam},
        {"a time at the right clip's end", beyond, seam},
        {"a time at the left clip's start", before, outputReviewAccepted},
        {"no time", {}, seam},
    };
    // Only the seam's times are exchanged; the rest of the review stays fresh, so the outcome
    // rests on them.
    for (const auto& c : cases)
        EXPECT_EQ(judge(withMember(fresh, "next.timeline_times", outputReviewSeconds(c.times))), c.expected) << c.what;
}

TEST_F(AIFilmOutputReview, NewEvidenceNeedsCurrentBoundClips) {
    // Made once, before any change, and sent again in every row, so it describes the output as it
    // used to be.
    const JSONValue fresh = freshFirstReview();
    // Serves as the review already stored with the shot, accepted while it was current.
    const auto decoded = evidence::decodeOutputReview(&fresh, 0, shots, std::nullopt, timeline);
    ASSERT_TRUE(decoded);

    // A resent review is accepted in every row, whatever became of the clips, because it equals
    // the stored one. Changing the notes alone makes it new evidence, and then all of it is judged
    // against the present timeline, the old snapshot included. If only the next shot lost its
    // output, the review's own part still holds and the refusal falls on the seam.
    struct {
        const char* what;
        std::function<void(AIFilmOutputReview&)> change;
        OutputReviewOutcome resent;    // the stored review sent back unchanged
        OutputReviewOutcome renoted;   // the same with other notes: new evidence
    } const cases[] = {
        {"nothing changed", [](AIFilmOutputReview&) {}, outputReviewAccepted, outputReviewAccepted},
        {"the clip moved",
         [](AIFilmOutputReview& t) { t.timeline.editableClip(t.left.id)->timelineStart = 0.5; },
         outputReviewAccepted, {outputReviewBase, outputReviewSourceMessage}},
        {"the clip was deleted",
         [](AIFilmOutputReview& t) { t.timeline.mainClips = SharedList<EditClip>{t.right}; }, outputReviewAccepted,
         {outputReviewBase, "New output evidence requires a current bound output clip."}},
        {"the shot was unbound", [](AIFilmOutputReview& t) { t.shots[0].record.outputClipID.reset(); },
         outputReviewAccepted, {outputReviewBase, "New output evidence requires a current bound output clip."}},
        {"the next shot was unbound", [](AIFilmOutputReview& t) { t.shots[1].record.outputClipID.reset(); },
         outputReviewAccepted, {outputReviewBase + ".next", "Both actual adjacent output clips are required."}},
        {"the next shot's clip was deleted",
         [](AIFilmOutputReview& t) { t.timeline.mainClips = SharedList<EditClip>{t.left}; }, outputReviewAccepted,
         {outputReviewBase + ".next", "Both actual adjacent output clips are required."}},
        {"the frame rate changed", [](AIFilmOutputReview& t) { t.timeline.frameRate = ProjectFrameRate::fps30; },
         outputReviewAccepted, {outputReviewBase, outputReviewSourceMessage}},
    };
    for (const auto& c : cases) {
        // Undoes the clip and binding changes of the row before. The frame rate is not among the
        // things it restores; the row that changes it comes last, so no later row sees it.
        SetUp();
        c.change(*this);
        // The JSON is unchanged and is compared with the stored review, not with the timeline.
        EXPECT_EQ(judge(fresh, 0, decoded), c.resent) << c.what;
        EXPECT_EQ(judge(withMember(fresh, "notes", JSONValue("Looked again.")), 0, decoded), c.renoted) << c.what;
    }
}

TEST_F(AIFilmOutputReview, ActionRecordsFollowTheShotsNewActions) {
    // Without new visible actions the shot needs no action record, and may not carry one.
    shots[0].film.shot.actions.clear();
    const JSONValue fresh = withMember(freshFirstReview(), "action_samples", std::nullopt);
    EXPECT_EQ(judge(fresh), outputReviewAccepted);
    // An empty list means the same as leaving the key out.
    EXPECT_EQ(judge(withMember(fresh, "action_samples", JSONValue::array({}))), outputReviewAccepted);
    // The record is well formed and would fit the shot as it was set up. With no new action left
    // it matches none, and a record without its action is refused.
    EXPECT_EQ(judge(withMember(fresh, "action_samples", *freshFirstReview()["action_samples"])),
              (OutputReviewOutcome{outputReviewBase + ".action_samples", outputReviewActionMessage}));
}

TEST_F(AIFilmOutputReview, AtDoubleSpeedAFrameCoversTwiceTheSource) {
    // The left clip plays 6 s of source in its 3 s on the timeline.
    timeline.editableClip(left.id)->sourceDuration = 6;
    // 6 s of source at speed 2 still take 3 s on the timeline, so the cut stays at 3 s and the
    // clips remain adjacent.
    timeline.editableClip(left.id)->speed = 2;
    // The edit went into the timeline's clip only. Without this copy the sample times would be
    // worked out for the old length and speed.
    left = *timeline.clip(left.id);
    const JSONValue fresh = freshFirstReview();
    const std::vector<double> required = evidence::outputSampleTimes(span(left));
    // A project frame on the timeline. At this speed it covers two such lengths of source, so a
    // shift of the source counts half.
    const double frame = 1.0 / fps();
    const JSONValue sample = (*fresh["action_samples"]->arrayValue())[0];
    // Keeps the action id and exchanges the times, which are seconds of source and not of the
    // timeline.
    auto withAction = [&](const JSONValue& times) {
        return withMember(fresh, "action_samples", JSONValue::array({withMember(sample, "source_times", times)}));
    };
    const OutputReviewOutcome source{outputReviewBase, outputReviewSourceMessage};
    const OutputReviewOutcome action{outputReviewBase + ".action_samples", outputReviewActionMessage};
    // Tolerance and spacing are measured on the timeline: 0.8 of a frame in the source is 0.4
    // there and passes, 1.2 is 0.6 and fails. Two action times one source frame apart are likewise
    // too close, and need twice that distance.
    struct {
        const char* what;
        JSONValue review;
        OutputReviewOutcome expected;
    } const cases[] = {
        {"as reported", fresh, outputReviewAccepted},
        {"0.8 frame of source late (0.4 on the timeline)",
         withMember(fresh, "source_times", outputReviewSeconds(outputReviewShifted(required, 0.8 * frame))),
         outputReviewAccepted},
        {"1.2 frames of source late (0.6 on the timeline)",
         withMember(fresh, "source_times", outputReviewSeconds(outputReviewShifted(required, 1.2 * frame))), source},
        {"one frame of source is half a project frame", withAction(JSONValue::array({2.0, 2.0 + frame})), action},
        {"two frames of source are one project frame", withAction(JSONValue::array({2.0, 2.0 + 2 * frame})),
         outputReviewAccepted},
    };
    for (const auto& c : cases) EXPECT_EQ(judge(c.review), c.expected) << c.what;
}

TEST_F(AIFilmOutputReview, AShotOutsideThePlanHasNoClipAndNoCut) {
    const JSONValue fresh = freshFirstReview();
    // The plan has two shots, so index 2 is past its end. It is answered like a shot with no
    // output clip, with the index in the path.
    EXPECT_EQ(judge(fresh, 2), (OutputReviewOutcome{"production.shots[2].output_review",
                                                    "New output evidence requires a current bound output clip."}));
    // Reads the seam on its own, because in a whole review the missing output clip is refused
    // before the seam is looked at.
    const auto seam = evidence::decodeSeamReview(fresh["next"], "production.shots[2].output_review.previous");
    // Neither side has a cut, not even `previous`, although the shot at index 1 exists and has a
    // clip.
    for (const char* side : {"previous", "next"}) {
        try {
            evidence::checkSeamReview(seam, side, 2, shots, timeline, "production.shots[2].output_review");
            ADD_FAILURE() << side << " of a shot past the plan was accepted";
        } catch (const PellamFilmError& error) {
            EXPECT_EQ(error.field, std::string("production.shots[2].output_review.") + side);
            EXPECT_EQ(error.message(), "There is no output cut on this side.");
        }
        // Where no seam review was given there is nothing to judge, so the call accepts even an
        // index outside the plan.
        EXPECT_NO_THROW(evidence::checkSeamReview(std::nullopt, side, 2, shots, timeline, "production"));
    }
}
