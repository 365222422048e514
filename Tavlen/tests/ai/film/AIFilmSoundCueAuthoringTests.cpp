// Reading the agent's planned sound cues: one row per refusal with its field and message (the
// first failing rule only), what each layer accepts, how an audio clip is kept or bound again,
// and when an alignment counts as the stored one or must be the project's current snapshot.
#include "Tavlen/ai/film/AIFilmSoundCueAuthoring.h"

#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/film/AIFilmAlignmentSnapshot.h"
#include "Tavlen/ai/film/AIFilmFingerprint.h"
#include "Tavlen/ai/film/AIFilmGraphShot.h"
#include "Tavlen/tests/ai/film/AIFilmAuthoringFixture.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using filmauthoring::Project;
using filmauthoring::refusal;
using filmauthoring::with;
using mcpkit::JSONValue;
using Cue = FilmProductionState::SoundCue;

// Path handed to the reader for every cue here, so refusals start with it. The 2 is only text in
// that path: it picks nothing from the stored list, which is often empty in these tests.
const std::string C = "production.sound_cues[2]";
// Shared by two situations: a snapshot that differs from the current one, and new evidence on a
// music cue that has no audio clip to listen to.
const std::string stale =
    C + ".alignment: Use the current expected snapshot after actually realigning/listening; the old evidence is stale.";

// GoogleTest builds a new fixture for each test, so a test may change project.timeline without
// affecting the others. The helpers look at the timeline at the moment of the call, so a change
// shows in the next read.
class AIFilmSoundCueAuthoring : public ::testing::Test {
protected:
    void SetUp() override {
        ORVIK_REQUIRE_TOOL("ffmpeg");
        // The story must not hold more shots than the clips array below has entries, because the
        // loop indexes that array by shot.
        const filmplan::Story story = filmplan::story(3);
        const char* clips[] = {Project::first, Project::second, Project::third};
        for (std::size_t i = 0; i < story.size(); ++i) {
            FilmProductionState::Shot record = story.storedShot(i);
            // Set before decoding, so that the decoded shot carries its output clip. Shot 0 gets
            // Project::first, shot 1 Project::second and shot 2 Project::third.
            record.outputClipID = Project::id(clips[i]);
            shots.push_back(AIFilmProductionGraph::Shot::decode(record));
        }
    }

    // The short ids are built again from the timeline on each call. A clip removed between two
    // reads can therefore no longer be named by its short id in the second.
    Cue read(const JSONValue& value, const std::vector<Cue>& stored = {}) const {
        return AIFilmProductionGraph::authoredSoundCue(value, C, shots, stored, project.timeline,
                                                       AIShortIDs(project.timeline));
    }
    // Reads the cue for its outcome alone and drops the result: the refusal's full text, or
    // "accepted" when the reading went through. Tests that need the values call read instead.
    std::string refused(const JSONValue& value, const std::vector<Cue>& stored = {}) const {
        return refusal([&] { read(value, stored); });
    }
    // The fingerprint get_timeline reports as the cue's expected alignment snapshot.
    std::string expected(Cue cue) const {
        // Cleared on the by-value copy, so the fingerprint cannot depend on evidence the cue
        // already carries and the caller's cue keeps its own.
        cue.alignment.reset();
        return AIFilmProductionEvidence::fingerprint(
            AIFilmProductionEvidence::alignmentSnapshot(cue, shots, project.timeline));
    }

    // Holds the timeline that both read and expected consult. Tests change it to make a clip
    // disappear or to make evidence out of date.
    Project project;
    // Filled once in SetUp. Later changes to the timeline do not alter these shots or the output
    // clip ids recorded in them.
    std::vector<AIFilmProductionGraph::Shot> shots;
};

// A music cue over the first shot's output, half a second long.
JSONValue music() {
    // Valid as it stands, running from 0.25 to 0.75. The optional members are left out, so a row
    // adds only the one it is about.
    return JSONValue::object({{"id", "cue-drone"},
                              {"shot_ids", JSONValue::array({"shot-1"})},
                              {"layer", "music"},
                              {"purpose", "Let the drone carry the opening."},
                              {"at", 0.25},
                              {"duration", 0.5}});
}

JSONValue silence() {
    // The recovery time is the cue's end: 1.25 + 0.5 = 1.75. A row that moves the start or the
    // duration must move recovery_at as well, or it meets the silence rule first.
    return JSONValue::object({{"id", "cue-hush"},
                              {"shot_ids", JSONValue::array({"shot-2"})},
                              {"layer", "silence"},
                              {"purpose", "Hold the breath before the valve turns."},
                              {"at", 1.25},
                              {"duration", 0.5},
                              {"silence_reason", "The valve is heard only after the pause."},
                              {"recovery_at", 1.75}});
}

// Applies the changes in order, each to the result of the one before, on a copy, so the base cue
// can be reused. In the rows std::nullopt stands for a member left out, while nullptr stands for a
// JSON null.
JSONValue set(JSONValue value, std::initializer_list<std::pair<std::string, std::optional<JSONValue>>> members) {
    for (const auto& [key, member] : members) value = with(value, key, member);
    return value;
}

// All the cues are read with no stored cues, so neither a clip nor an alignment can be accepted
// merely because it was kept from before.
TEST_F(AIFilmSoundCueAuthoring, EachRuleRefusesWithItsFieldAndOnlyTheFirstFailure) {
    // One text covers an absent, blank or overlong value. Whitespace alone counts as blank, as the
    // id " \n" shows. The test strings are ASCII, so 81 letters are 81 UTF-16 units.
    const std::string bounded80 = "A nonempty string of at most 80 UTF-16 characters is required.";
    const std::string bounded400 = "A nonempty string of at most 400 UTF-16 characters is required.";
    // Shots and layer share this text, reported on the cue itself. The .shot_ids path is used only
    // when the list or one of its entries is malformed.
    const std::string names = C + ": Name existing distinct shots and music/environment/foley/silence.";
    // Judges one time by itself. A duration that is absent or null gets this text too, since a cue
    // cannot do without one.
    const std::string seconds = "Expected finite seconds in 0...86400.";
    // Judges the start and duration together, after each has passed its own range. A duration of 0
    // is in range yet refused here, and so is 86399.5 + 0.6 = 86400.1, although both numbers are
    // in range.
    const std::string span = C + ".duration: Duration must be positive and end within 86400 seconds.";
    // The action must be new in the one shot named. action_1 is new in shot-1 but already
    // completed on entry to shot-2, so the same cue moved to shot-2 is a replay.
    const std::string foley = C + ".action_id: Foley must name a new visible action in exactly one shot; never "
                                  "replay an entry completed action.";
    // The end is compared with a small tolerance: against an end of 1.75, a recovery at 1.752 is
    // refused here, while 1.7505 is accepted in the next test. A clip that would suit another
    // layer is refused as well.
    const std::string hush = C + ": Intentional silence requires a reason and recovery_at equal to its end; do not "
                                 "attach an audible clip.";
    // Accepted unchanged, as the next test shows, so a refusal in the foley rows comes from the
    // one member the row alters.
    const JSONValue foleyCue = set(music(), {{"layer", "foley"}, {"action_id", "action_1"}});
    // Has a clip but no alignment yet. With the clip bound, the rows that add an alignment are
    // refused for the alignment's own content and not for a missing clip.
    const JSONValue aligned = set(music(), {{"audio_clip_id", Project::shortID(Project::voice)}});
    // Has the length and the kind of digits a snapshot needs, so rows using it get past the format
    // check to the rules behind it. One more digit makes 65 and fails on length.
    const std::string zeros(64, '0');
    // The refusal is compared as a whole, so the path, the wording and the punctuation all count.
    struct Case {
        const char* name;
        JSONValue cue;
        std::string refusal;
    };
    // Some rows break two rules to fix the order of the checks. With volume added and id set to 5,
    // only the unknown field is reported. With layer 3 and at "x", the layer is reported and the
    // time is not.
    const std::vector<Case> cases = {
        {"not an object", JSONValue::array({}), C + ": A complete object is required."},
        {"an unknown key before a broken id", set(music(), {{"volume", 1}, {"id", 5}}), C + ": Unknown fields: volume."},
        {"no id", set(music(), {{"id", std::nullopt}}), C + ".id: " + bounded80},
        {"a blank id", set(music(), {{"id", " \n"}}), C + ".id: " + bounded80},
        {"an id of 81 units", set(music(), {{"id", std::string(81, 'x')}}), C + ".id: " + bounded80},
        {"shot ids not a list", set(music(), {{"shot_ids", "shot-1"}}), C + ".shot_ids: Expected a bounded list (max 100)."},
        {"101 shot ids", set(music(), {{"shot_ids", JSONValue(JSONValue::Array(101, JSONValue("shot-1")))}}),
         C + ".shot_ids: Expected a bounded list (max 100)."},
        {"a shot id that is a number", set(music(), {{"shot_ids", JSONValue::array({"shot-1", 2})}}),
         C + ".shot_ids: " + bounded80},
        {"no shot ids", set(music(), {{"shot_ids", JSONValue::array({})}}), names},
        {"the same shot twice once trimmed", set(music(), {{"shot_ids", JSONValue::array({"shot-1", " shot-1 "})}}), names},
        {"a shot outside the plan", set(music(), {{"shot_ids", JSONValue::array({"shot-1", "shot-9"})}}), names},
        {"no layer", set(music(), {{"layer", std::nullopt}}), names},
        {"an unknown layer", set(music(), {{"layer", "ambience"}}), names},
        {"a layer in capitals", set(music(), {{"layer", "Music"}}), names},
        {"the layer's check before the times", set(music(), {{"layer", 3}, {"at", "x"}}), names},
        {"at as a string of digits", set(music(), {{"at", "12"}}), C + ".at: " + seconds},
        {"a negative at", set(music(), {{"at", -0.001}}), C + ".at: " + seconds},
        {"at past one day", set(music(), {{"at", 86400.5}}), C + ".at: " + seconds},
        {"no duration", set(music(), {{"duration", std::nullopt}}), C + ".duration: " + seconds},
        {"a null duration", set(music(), {{"duration", nullptr}}), C + ".duration: " + seconds},
        {"a zero duration", set(music(), {{"duration", 0}}), span},
        {"a cue ending after one day", set(music(), {{"at", 86399.5}, {"duration", 0.6}}), span},
        {"a blank action id", set(music(), {{"action_id", ""}}), C + ".action_id: " + bounded80},
        {"foley over two shots", set(foleyCue, {{"shot_ids", JSONValue::array({"shot-1", "shot-2"})}}), foley},
        {"foley without an action", set(foleyCue, {{"action_id", std::nullopt}}), foley},
        {"foley replaying an entry completed action", set(foleyCue, {{"shot_ids", JSONValue::array({"shot-2"})}}), foley},
        {"foley naming another shot's action", set(foleyCue, {{"action_id", "action_2"}}), foley},
        {"an audio clip id of 81 units", set(music(), {{"audio_clip_id", std::string(81, 'a')}}),
         C + ".audio_clip_id: " + bounded80},
        {"a still picture without sound", set(music(), {{"audio_clip_id", Project::shortID(Project::still)}}),
         C + ".audio_clip_id: Bind a current clip with audio."},
        {"an id that is no clip of the project", set(music(), {{"audio_clip_id", "ffff0000"}}),
         "tool: Nothing in the project has id \"ffff0000\". Call get_timeline (or get_subtitles) for the current ids."},
        {"a blank silence reason", set(music(), {{"silence_reason", "  "}}), C + ".silence_reason: " + bounded400},
        {"a recovery time that is text", set(music(), {{"recovery_at", "soon"}}), C + ".recovery_at: " + seconds},
        {"silence without a reason", set(silence(), {{"silence_reason", nullptr}}), hush},
        {"silence without a recovery time", set(silence(), {{"recovery_at", std::nullopt}}), hush},
        {"silence recovering 2 ms late", set(silence(), {{"recovery_at", 1.752}}), hush},
        {"silence with a valid audible clip", set(silence(), {{"audio_clip_id", Project::shortID(Project::voice)}}),
         hush},
        {"no purpose", set(music(), {{"purpose", std::nullopt}}), C + ".purpose: " + bounded400},
        {"a purpose of 401 units", set(music(), {{"purpose", std::string(401, 'p')}}), C + ".purpose: " + bounded400},
        {"an alignment that is text", set(aligned, {{"alignment", zeros}}), C + ".alignment: A complete object is required."},
        {"an alignment with an unknown key",
         set(aligned, {{"alignment", JSONValue::object({{"snapshot", zeros}, {"heard", true}})}}),
         C + ".alignment: Unknown fields: heard."},
        {"no snapshot", set(aligned, {{"alignment", JSONValue::object({})}}),
         C + ".alignment.snapshot: A nonempty string of at most 64 UTF-16 characters is required."},
        {"a snapshot of 65 digits", set(aligned, {{"alignment", JSONValue::object({{"snapshot", zeros + "0"}})}}),
         C + ".alignment.snapshot: A nonempty string of at most 64 UTF-16 characters is required."},
        {"a snapshot in capitals",
         set(aligned, {{"alignment", JSONValue::object({{"snapshot", std::string(64, 'A')}})}}),
         "production: Snapshot fingerprints must be exactly 64 lower-case hexadecimal characters."},
        {"a blank measured note",
         set(aligned, {{"alignment", JSONValue::object({{"snapshot", zeros}, {"measured_note", ""}})}}),
         C + ".alignment.measured_note: " + bounded400},
        {"a listened note of 401 units",
         set(aligned,
             {{"alignment", JSONValue::object({{"snapshot", zeros}, {"listened_note", std::string(401, 'n')}})}}),
         C + ".alignment.listened_note: " + bounded400},
        {"a new alignment on music without a clip", set(music(), {{"alignment", JSONValue::object({{"snapshot", zeros}})}}),
         stale},
        {"a new alignment that is not the current snapshot",
         set(aligned, {{"alignment", JSONValue::object({{"snapshot", zeros}})}}), stale},
        {"a silence aligned to another snapshot", set(silence(), {{"alignment", JSONValue::object({{"snapshot", zeros}})}}),
         stale},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the streamed name tells which row
    // it was.
    for (const auto& c : cases) EXPECT_EQ(refused(c.cue), c.refusal) << c.name;
}

TEST_F(AIFilmSoundCueAuthoring, EachLayerKeepsWhatItAllows) {
    // Padding is put on both the id and the purpose to show that the trimmed text is what gets
    // stored, not only what gets checked.
    const Cue plain = read(set(music(), {{"id", " cue-drone\n"}, {"purpose", "  Let the drone carry the opening. "}}));
    EXPECT_EQ(plain.id, "cue-drone");
    EXPECT_EQ(plain.shotIDs, std::vector<std::string>{"shot-1"});
    EXPECT_EQ(plain.layer, FilmProductionState::Layer::music);
    EXPECT_EQ(plain.purpose, "Let the drone carry the opening.");
    EXPECT_EQ(plain.at, 0.25);
    EXPECT_EQ(plain.duration, 0.5);
    // Optional members that were not sent stay empty; the reader fills in no defaults.
    EXPECT_FALSE(plain.actionID || plain.audioClipID || plain.silenceReason || plain.recoveryAt || plain.alignment);

    struct Case {
        const char* name;
        JSONValue cue;
    };
    // These sit on the permitted side of the limits. 86399.5 + 0.5 is exactly 86400, so the end of
    // the day is included. The action and recovery rules bind only their own layers: music may
    // name an unknown action, or recover at 9 although it ends at 0.75.
    const std::vector<Case> accepted = {
        {"a shot id with spaces around it", set(music(), {{"shot_ids", JSONValue::array({" shot-1 ", "shot-2\t"})}})},
        {"negative zero", set(music(), {{"at", -0.0}})},
        {"the last half second of the day", set(music(), {{"at", 86399.5}, {"duration", 0.5}})},
        {"music naming any action", set(music(), {{"action_id", "not_checked_here"}})},
        {"music with a reason and a recovery time", set(music(), {{"silence_reason", "x"}, {"recovery_at", 9}})},
        {"foley on a new action of its one shot", set(music(), {{"layer", "foley"}, {"action_id", "action_1"}})},
        {"silence recovering within a millisecond", set(silence(), {{"recovery_at", 1.7505}})},
        {"an audio-only clip without a probe", set(music(), {{"audio_clip_id", Project::shortID(Project::voice)}})},
        {"a video clip with sound by its full id", set(music(), {{"audio_clip_id", Project::first}})},
        {"null for every optional", set(music(), {{"action_id", nullptr}, {"audio_clip_id", nullptr},
                                                  {"silence_reason", nullptr}, {"recovery_at", nullptr},
                                                  {"alignment", nullptr}})},
    };
    for (const auto& c : accepted) EXPECT_EQ(refused(c.cue), "accepted") << c.name;

    // The loop above discards what it reads, so the cue is read again to see that the ids are
    // stored trimmed and in the order sent.
    EXPECT_EQ(read(set(music(), {{"shot_ids", JSONValue::array({" shot-1 ", "shot-2\t"})}})).shotIDs,
              (std::vector<std::string>{"shot-1", "shot-2"}));
    const Cue zero = read(set(music(), {{"at", -0.0}}));
    EXPECT_EQ(zero.at, 0.0);
    // Needed beside the equality check, because -0.0 == 0.0 holds and would hide a negative zero
    // that was kept.
    EXPECT_FALSE(std::signbit(zero.at));
    const Cue hush = read(silence());
    EXPECT_EQ(hush.silenceReason, "The valve is heard only after the pause.");
    EXPECT_EQ(hush.recoveryAt, 1.75);
    // A full id and a short id both end up stored as the full clip id.
    EXPECT_EQ(read(set(music(), {{"audio_clip_id", Project::first}})).audioClipID, Project::id(Project::first));
}

TEST_F(AIFilmSoundCueAuthoring, TheStoredAudioClipIsKeptByItsFullIdEvenAfterItLeftTheTimeline) {
    // Must be read while the voice clip is still on the timeline, since a clip that no cue has
    // stored yet has to be found there.
    Cue stored = read(set(music(), {{"audio_clip_id", Project::shortID(Project::voice)}}));
    ASSERT_EQ(stored.audioClipID, Project::id(Project::voice));
    project.timeline.audioTracks = std::vector<EditLane>{};  // the voice clip is deleted

    // The same id as Project::voice with its letter in lower case, to show that the match is on
    // the id's value and not on its spelling.
    const std::string lower = "d4000000-0000-4000-8000-000000000004";
    // The stored member lists the cues the plan already holds. Left empty, it gives the clip no
    // claim to be kept.
    struct Case {
        const char* name;
        JSONValue clip;
        std::vector<Cue> stored;
        std::string refusal;
    };
    // Keeping needs the full id: the short id d4000000 is looked up among the timeline's current
    // ids, where the clip no longer is. A different clip gets no leniency from the stored cue and
    // must be current and have sound.
    const std::vector<Case> cases = {
        {"the stored clip in capitals", Project::voice, {stored}, "accepted"},
        {"the stored clip in lower case, padded", " " + lower + " ", {stored}, "accepted"},
        {"the stored clip by its short id", Project::shortID(Project::voice), {stored},
         "tool: Nothing in the project has id \"d4000000\". Call get_timeline (or get_subtitles) for the current ids."},
        {"a full id no cue stored", Project::voice, {},
         "tool: Nothing in the project has id \"D4000000-0000-4000-8000-000000000004\". Call get_timeline (or "
         "get_subtitles) for the current ids."},
        {"another current clip with sound", Project::shortID(Project::second), {stored}, "accepted"},
        {"another clip without sound", Project::shortID(Project::still), {stored},
         C + ".audio_clip_id: Bind a current clip with audio."},
    };
    // The sent cues keep the id cue-drone, which is also the stored cue's id. That match is what
    // links the two.
    for (const auto& c : cases)
        EXPECT_EQ(refused(set(music(), {{"audio_clip_id", c.clip}}), c.stored), c.refusal) << c.name;
    EXPECT_EQ(read(set(music(), {{"audio_clip_id", lower}}), {stored}).audioClipID, Project::id(Project::voice));

    // A stored cue of another id lends nothing.
    stored.id = "cue-other";
    // The cue sent is still cue-drone, so nothing stored matches it and the deleted clip is looked
    // up as if new. The prefix is enough here, as the full message is compared in the rows above.
    EXPECT_EQ(refused(set(music(), {{"audio_clip_id", Project::voice}}), {stored}).substr(0, 5), "tool:");
}

TEST_F(AIFilmSoundCueAuthoring, AnAlignmentSentBackUnchangedStaysAndAChangedOneMustBeCurrent) {
    const JSONValue voiced = set(music(), {{"audio_clip_id", Project::shortID(Project::voice)}});
    // Taken before the mix changes below, so that the same value can first be current and later be
    // out of date.
    const std::string current = expected(read(voiced));
    const JSONValue alignment = JSONValue::object(
        {{"snapshot", current}, {"measured_note", "Peak at 0.25 s."}, {"listened_note", "The drone sits under it."}});

    // Fresh evidence: the expected snapshot of the cue as it is now.
    const Cue aligned = read(set(voiced, {{"alignment", alignment}}));
    // ASSERT ends the test here when there is no alignment, since the lines below dereference the
    // optional.
    ASSERT_TRUE(aligned.alignment);
    EXPECT_EQ(aligned.alignment->fingerprint, current);
    EXPECT_EQ(aligned.alignment->measuredNote, "Peak at 0.25 s.");
    EXPECT_EQ(aligned.alignment->listenedNote, "The drone sits under it.");

    // The mix changes: the same evidence is now stale, and is kept only as the stored one.
    project.timeline.masterVolume = 0.5;
    // Guards the checks that follow: if the master volume did not enter the fingerprint, the old
    // snapshot would still be current and nothing below would be stale.
    ASSERT_NE(expected(read(voiced)), current);
    EXPECT_EQ(refused(set(voiced, {{"alignment", alignment}})), stale);
    // The snapshot and both notes equal the stored ones, so the alignment is kept without being
    // compared with the project. Only the stored cue passed in separates this from the refusal
    // just above.
    EXPECT_EQ(read(set(voiced, {{"alignment", alignment}}), {aligned}).alignment, aligned.alignment);
    // One changed note makes it new evidence, judged against the project now.
    EXPECT_EQ(refused(set(voiced, {{"alignment", with(alignment, "measured_note", "Peak at 0.3 s.")}}), {aligned}),
              stale);
    // Removing a note counts as a change too, even though the snapshot and the other note are as
    // stored.
    EXPECT_EQ(refused(set(voiced, {{"alignment", with(alignment, "listened_note", std::nullopt)}}), {aligned}), stale);
    // Computed after the volume change, so it is current. The notes are optional: a current
    // snapshot alone is enough, even when the stored alignment differs.
    const JSONValue renewed = JSONValue::object({{"snapshot", expected(read(voiced))}});
    EXPECT_EQ(refused(set(voiced, {{"alignment", renewed}}), {aligned}), "accepted");
    // Leaving the alignment out drops it.
    EXPECT_FALSE(read(voiced, {aligned}).alignment);

    // A silence needs no clip for its snapshot; music without one cannot be aligned anew, only
    // kept as stored.
    const JSONValue hush = silence();
    // The cue is first read without an alignment to learn its expected snapshot, which is then
    // sent with the same cue.
    const JSONValue hushAligned = set(hush, {{"alignment", JSONValue::object({{"snapshot", expected(read(hush))}})}});
    EXPECT_EQ(refused(hushAligned), "accepted");
    // The alignment is put in by hand because the reader would refuse it as new on music without a
    // clip. Sixty-four letters a are valid lower-case hexadecimal, so the format check passes.
    Cue unheard = read(music());
    unheard.alignment = FilmProductionState::Alignment{std::string(64, 'a'), std::nullopt, std::nullopt};
    EXPECT_EQ(refused(set(music(), {{"alignment", JSONValue::object({{"snapshot", std::string(64, 'a')}})}}), {unheard}),
              "accepted");
    // Differs from the stored snapshot, so it counts as new evidence, and without a clip that is
    // refused.
    EXPECT_EQ(refused(set(music(), {{"alignment", JSONValue::object({{"snapshot", std::string(64, 'b')}})}}), {unheard}),
              stale);
}

// Taking the current snapshot can itself fail, and that failure is reported in place of the stale
// message.
TEST_F(AIFilmSoundCueAuthoring, ASpottingFaultOfTheSnapshotEndsTheReading) {
    // The cue starts before the first covered output: the snapshot itself refuses.
    project.timeline.mainClips = std::vector<EditClip>{filmauthoring::clip(Project::first, 0.5,
                                                                           mediatest::fixtures().h264Audio, true),
                                                       filmauthoring::clip(Project::second, 1.5,
                                                                           mediatest::fixtures().h264Audio, true)};
    // The recovery time moves with the start, 0.25 + 0.5 = 0.75, so the silence rule still holds
    // and the refusal can only come from the spotting.
    const JSONValue hush = set(silence(), {{"shot_ids", JSONValue::array({"shot-1"})}, {"at", 0.25}, {"recovery_at", 0.75}});
    // The snapshot sent is well formed, so the reading gets as far as working out the current one.
    // The path in the message has no index, unlike the reader's own refusals, because the snapshot
    // code raises it.
    EXPECT_EQ(refused(set(hush, {{"alignment", JSONValue::object({{"snapshot", std::string(64, 'c')}})}})),
              "production.sound_cues: Spotting must lie within the covered output shots.");
}

}  // namespace
}  // namespace tavlen
