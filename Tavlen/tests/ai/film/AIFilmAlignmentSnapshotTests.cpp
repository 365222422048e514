/*
 * Checks the snapshot taken when a sound cue is aligned to the picture: when it is refused, what
 * moves its fingerprint, which keys it holds and which tracks its mix lists. The tests start from
 * CueTimeline, a small scene that passes the rules; they change it, call snapshot() and look at
 * the PellamFilmError, the fingerprint or the JSON that comes back. The scene refers to media on
 * disk, so the tests check for ffmpeg and the tone file before they build one. JSON is judged
 * through jq expressions, and the last test takes the snapshot again under a German locale.
 */
#include "Tavlen/ai/film/AIFilmAlignmentSnapshot.h"

#include "Tavlen/ai/film/AIFilmFingerprint.h"
#include "Tavlen/ai/film/AIFilmOutputSnapshot.h"
#include "Tavlen/tests/ai/film/FilmEvidenceTimeline.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <limits>

namespace tavlen {
namespace {

using mcpkit::JSONValue;
using namespace filmevidence;
namespace Evidence = AIFilmProductionEvidence;

constexpr double alignmentNaN = std::numeric_limits<double>::quiet_NaN();

// Shots s1 and s2 bound to main clips at 0-4 s and 4-8 s (with sound); a tone on audio lane A1
// from 1 s to 7 s; a far tone on A2 at 10-12 s. The cue covers both shots from 2 s for 4 s and
// is tied to the first tone.
struct CueTimeline {
    TimelineState timeline;
    std::vector<AIFilmProductionGraph::Shot> shots;
    FilmProductionState::SoundCue cue;

    // The shots and the cue refer to clips by id alone, so the clips are held as locals until
    // their ids are copied. The numbers make the scene valid as it stands: the cue runs from 2 to
    // 6 s, reaches both outputs, lies within their 0 to 8 s and starts inside the tone's 1 to 7 s.
    CueTimeline() {
        const EditClip l = movieClip(0, 4);
        const EditClip r = movieClip(4, 4);
        const EditClip tone = toneClip(1, 6);
        timeline.mainClips = {l, r};
        timeline.audioTracks = {lane({tone}), lane({toneClip(10, 2)})};
        shots = {graphShot("s1", l.id), graphShot("s2", r.id)};
        cue.id = "drone-in";
        cue.shotIDs = {"s1", "s2"};
        cue.layer = FilmProductionState::Layer::music;
        cue.purpose = "A low drone as the valve turns.";
        cue.at = 2;
        cue.duration = 4;
        cue.audioClipID = tone.id;
    }

    // Built anew from the present state on each call, so a change made through tone(), mainClip()
    // or a field shows in the next result. A refused cue comes out as a thrown PellamFilmError.
    JSONValue snapshot() const { return Evidence::alignmentSnapshot(cue, shots, timeline); }
    // Looks the clip up by id and returns a reference into the timeline itself, so writing to it
    // edits the scene. The first lane must still hold its clip, as the index and the pointer are
    // used unchecked.
    EditClip& tone() { return *timeline.editableClip(timeline.audioTracks[0].clips[0].id); }
    EditClip& mainClip(std::size_t i) { return *timeline.editableClip(timeline.mainClips[i].id); }
};

// A void function because ASSERT_TRUE returns without a value when it fails, which would not
// compile in a helper that gives a result.
void alignmentRequireMedia() { ASSERT_TRUE(std::filesystem::is_regular_file(evidenceMedia().tone)); }

// The rules are tried in the order overlap, spotting, trigger, and a case breaks its rule while
// meeting the ones before it, so the message shows which rule spoke. A cue with no covered shot
// gets the spotting message: with nothing to overlap, the first rule has nothing to refuse.
TEST(AIFilmAlignmentSnapshot, SpottingRulesRefuseInOrder) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    alignmentRequireMedia();
    const char* overlap = "Alignment must overlap the current output of every covered shot.";
    const char* spotting = "Spotting must lie within the covered output shots.";
    const char* trigger = "Align the cue trigger to the used audio clip first.";
    struct Case {
        const char* name;
        std::function<void(CueTimeline&)> change;
        const char* message;  // none: accepted
    };
    // Touching does not count as overlap: with its duration cut to 2 the cue ends at 4 s, exactly
    // where s2 starts, and is refused. Among the tied cases, the main clip with sound passes
    // because the cue's start at 2 s lies in its 0 to 4 s.
    const Case cases[] = {
        {"as built", [](CueTimeline&) {}, nullptr},
        {"a covered id naming no shot", [](CueTimeline& c) { c.cue.shotIDs = {"s1", "s9"}; }, overlap},
        {"a covered shot without output", [](CueTimeline& c) { c.shots[1].record.outputClipID.reset(); }, overlap},
        {"a covered shot's clip deleted", [](CueTimeline& c) { c.timeline.mainClips = {c.timeline.mainClips[0]}; }, overlap},
        {"a covered shot the cue does not reach", [](CueTimeline& c) {
             // The cue now runs from 5 to 7 s, inside s2 but after s1 ended at 4 s. Reaching one
             // of the covered shots is not enough.
             c.cue.at = 5;
             c.cue.duration = 2;
         }, overlap},
        {"ending exactly where a covered output starts", [](CueTimeline& c) { c.cue.duration = 2; }, overlap},
        {"inside one covered output", [](CueTimeline& c) {
             // From 4.5 to 6.5 s, within s2's 4 to 8 s. With s1 no longer covered, the cue need
             // not reach it.
             c.cue.shotIDs = {"s2"};
             c.cue.at = 4.5;
             c.cue.duration = 2;
         }, nullptr},
        {"0.1 s before the first covered output", [](CueTimeline& c) {
             // From 3.9 to 5.9 s it does overlap s2, so the first rule passes; starting 0.1 s
             // before s2's 4 s is already too early for the second.
             c.cue.shotIDs = {"s2"};
             c.cue.at = 3.9;
             c.cue.duration = 2;
         }, spotting},
        {"past the last covered output", [](CueTimeline& c) {
             // The cue ends at 5 s, one second after s1. The tone and s2 sound and show there, but
             // the limit comes from the covered shots alone.
             c.cue.shotIDs = {"s1"};
             c.cue.at = 3;
             c.cue.duration = 2;
         }, spotting},
        {"no covered shot", [](CueTimeline& c) { c.cue.shotIDs.clear(); }, spotting},
        {"across a gap between the covered outputs", [](CueTimeline& c) {
             // The outputs now lie at 0 to 4 s and 5 to 9 s, and the cue runs from 3 to 8 s.
             // Spotting is measured from the first covered start to the last covered end, so the
             // hole between them does not refuse it.
             c.mainClip(1).timelineStart = 5;
             c.cue.at = 3;
             c.cue.duration = 5;
         }, nullptr},
        {"from the gap into the later output", [](CueTimeline& c) {
             // The same gap, but with s2 alone covered the span begins at 5 s, and a start at 4.5
             // s falls outside it.
             c.mainClip(1).timelineStart = 5;
             c.cue.shotIDs = {"s2"};
             c.cue.at = 4.5;
             c.cue.duration = 1;
         }, spotting},
        {"tied to a deleted clip", [](CueTimeline& c) { c.cue.audioClipID = platform::Uuid::random(); }, trigger},
        {"tied to a muted clip", [](CueTimeline& c) { c.tone().isMuted = true; }, trigger},
        {"tied to a hidden clip", [](CueTimeline& c) { c.tone().isHidden = true; }, trigger},
        {"tied to a clip on a hidden lane", [](CueTimeline& c) { c.timeline.audioTracks.edit(0).isHidden = true; }, trigger},
        {"tied to a picture without sound", [](CueTimeline& c) {
             // The overlay clip spans 1 to 7 s like the tone, so the cue's start at 2 s lies
             // inside it and the missing sound is what refuses it.
             c.timeline.overlayTracks = {lane({movieClip(1, 6, false)})};
             c.cue.audioClipID = c.timeline.overlayTracks[0].clips[0].id;
         }, trigger},
        {"tied to a picture with sound", [](CueTimeline& c) { c.cue.audioClipID = c.timeline.mainClips[0].id; }, nullptr},
        {"starting exactly at the clip's start", [](CueTimeline& c) {
             // The clip's start is inclusive: at 1 s the tone has begun, so a cue starting there
             // is accepted.
             c.cue.at = 1;
             c.cue.shotIDs = {"s1"};
             c.cue.duration = 1;
         }, nullptr},
        {"starting exactly at the clip's end", [](CueTimeline& c) {
             // The clip's end is exclusive: the tone runs up to 7 s and a cue at 7 s comes too
             // late. The cue's 7 to 7.5 s stays within s2, which keeps the spotting rule out of
             // it.
             c.cue.shotIDs = {"s2"};
             c.cue.at = 7;
             c.cue.duration = 0.5;
         }, trigger},
        {"starting before the clip", [](CueTimeline& c) {
             // The cue's 0.5 to 1.5 s overlaps the tone from 1 s on, yet it is refused, because
             // the cue's start has to fall inside the clip.
             c.cue.shotIDs = {"s1"};
             c.cue.at = 0.5;
             c.cue.duration = 1;
         }, trigger},
        {"an untied silence", [](CueTimeline& c) {
             // Without a tied clip there is no trigger to compare with, so the third rule does not
             // apply.
             c.cue.layer = FilmProductionState::Layer::silence;
             c.cue.audioClipID.reset();
         }, nullptr},
        {"master volume not a number", [](CueTimeline& c) { c.timeline.masterVolume = alignmentNaN; },
         "The current master volume must be finite."},
        // Finite as a double, infinite as the mixer's single-precision gain.
        {"master volume past the mixer's range", [](CueTimeline& c) { c.timeline.masterVolume = 1e300; },
         "The rendered master volume must be finite."},
        {"contributing lane volume past the mixer's range", [](CueTimeline& c) { c.timeline.audioTracks.edit(0).volume = 1e300; },
         "The current contributing track volume must be finite."},
        {"silent lane volume not a number", [](CueTimeline& c) { c.timeline.audioTracks.edit(1).volume = alignmentNaN; }, nullptr},
        {"contributing clip volume not a number", [](CueTimeline& c) {
             // Untying the cue leaves the mix as the way this clip's volume gets in, as the tone
             // still sounds between 2 and 6 s. The lane in the case before holds a tone at 10 to
             // 12 s, outside that window, which is why its volume may even be NaN.
             c.cue.audioClipID.reset();
             c.tone().volume = alignmentNaN;
         },
         "The rendered sound window and gains must be finite."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh scene per case, so that no change carries over into the next one.
        CueTimeline t;
        c.change(t);
        try {
            const JSONValue snapshot = t.snapshot();
            // ADD_FAILURE records the miss and lets the loop go on. An accepted snapshot must also
            // yield a well-formed fingerprint.
            if (c.message) ADD_FAILURE() << "accepted";
            else EXPECT_TRUE(Evidence::isFingerprint(Evidence::fingerprint(snapshot)));
        } catch (const PellamFilmError& error) {
            if (!c.message) {
                // There is no expected text to compare with here, so the refusal is reported and
                // the comparisons below are skipped; a null message must not reach them.
                ADD_FAILURE() << "refused: " << error.description();
                continue;
            }
            EXPECT_EQ(error.field, "production.sound_cues");
            EXPECT_EQ(error.message(), c.message);
        }
    }
}

// Guards both directions: a change to what is heard, shown or declared in the cue's window must
// move the fingerprint, and a change outside it must not. An edit missing from the snapshot would
// let an old alignment pass as current, and a needless one would make a current alignment look
// stale.
TEST(AIFilmAlignmentSnapshot, FingerprintFollowsTheCueTheShotsAndTheMix) {
    ORVIK_REQUIRE_TOOL("ffmpeg");
    alignmentRequireMedia();
    struct Case {
        const char* name;
        std::function<void(CueTimeline&)> change;
        bool changes;
    };
    // Naming s1 twice among the covered shots changes the fingerprint, so repeats are not folded
    // together. The tone added at 5 to 7 s brings the second lane into the 2 to 6 s window, where
    // its far tone is not heard.
    const Case cases[] = {
        {"tied clip louder", [](CueTimeline& c) { c.tone().volume = 0.5; }, true},
        {"tied clip fades in", [](CueTimeline& c) { c.tone().fadeInDuration = 1; }, true},
        {"tied clip's volume curve", [](CueTimeline& c) {
             c.tone().volumeCurve = KeyframeTrack({Keyframe{0, 1}, Keyframe{3, 0.5}});
         }, true},
        {"tied clip's sound scene", [](CueTimeline& c) {
             c.tone().soundScene = SoundScene(SoundSceneKind::hall, 0.6, 0.5, 0.5);
         }, true},
        {"tied clip trimmed", [](CueTimeline& c) { c.tone().sourceStart = 0.5; }, true},
        {"contributing lane volume", [](CueTimeline& c) { c.timeline.audioTracks.edit(0).volume = 0.7; }, true},
        {"main track volume", [](CueTimeline& c) { c.timeline.mainVolume = 0.7; }, true},
        {"master volume", [](CueTimeline& c) { c.timeline.masterVolume = 0.8; }, true},
        {"main clip's sound fades out", [](CueTimeline& c) { c.mainClip(1).fadeOutDuration = 1; }, true},
        {"covered shot's picture", [](CueTimeline& c) { c.mainClip(1).opacity = 0.5; }, true},
        {"covered shot's declared music", [](CueTimeline& c) { c.shots[0].film.sound.music = "strings"; }, true},
        {"covered shot's declared actions", [](CueTimeline& c) { c.shots[1].film.shot.actions = {"open_hatch"}; }, true},
        {"cue moved", [](CueTimeline& c) { c.cue.at = 2.5; }, true},
        {"cue longer", [](CueTimeline& c) { c.cue.duration = 4.5; }, true},
        {"cue's purpose", [](CueTimeline& c) { c.cue.purpose = "A drone."; }, true},
        {"cue's action", [](CueTimeline& c) { c.cue.actionID = "turn_valve"; }, true},
        {"cue's layer", [](CueTimeline& c) { c.cue.layer = FilmProductionState::Layer::environment; }, true},
        {"cue's recovery time", [](CueTimeline& c) { c.cue.recoveryAt = 5; }, true},
        {"cue's covered shots", [](CueTimeline& c) { c.cue.shotIDs = {"s1", "s2", "s1"}; }, true},
        {"a sound starting in the window", [](CueTimeline& c) { c.timeline.audioTracks.edit(1).clips.push_back(toneClip(5, 2)); },
         true},

        {"far lane volume", [](CueTimeline& c) { c.timeline.audioTracks.edit(1).volume = 0.2; }, false},
        {"far clip louder", [](CueTimeline& c) {
             // This clip plays at 10 to 12 s, after the cue has ended, so its volume has no part
             // in the mix.
             c.timeline.editableClip(c.timeline.audioTracks[1].clips[0].id)->volume = 0.2;
         }, false},
        {"tied clip's markers", [](CueTimeline& c) { c.tone().markers = std::vector<ClipMarker>{ClipMarker{}}; }, false},
        {"the recorded alignment's notes", [](CueTimeline& c) {
             // Recording an alignment on the cue leaves the fingerprint as it was, so the values
             // taken before and after recording can be compared.
             c.cue.alignment = FilmProductionState::Alignment{std::string(64, 'a'), "Measured.", "Listened."};
         }, false},
        {"an uncovered shot's declarations", [](CueTimeline& c) {
             // s3 is not among the cue's shots; having no output, it would be refused if it were.
             c.shots.push_back(graphShot("s3", std::nullopt));
         }, false},
    };
    const CueTimeline base;
    const std::string before = Evidence::fingerprint(base.snapshot());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copying the base keeps its clip ids, so a different fingerprint can come from the case's
        // change alone.
        CueTimeline changed = base;
        c.change(changed);
        const std::string after = Evidence::fingerprint(changed.snapshot());
        if (c.changes) EXPECT_NE(after, before);
        else EXPECT_EQ(after, before);
    }
}

TEST(AIFilmAlignmentSnapshot, SnapshotKeysAndSilence) {
    ORVIK_REQUIRE_TOOL("jq");
    ORVIK_REQUIRE_TOOL("ffmpeg");
    alignmentRequireMedia();
    CueTimeline t;
    const JSONValue tied = t.snapshot();
    // jq's keys lists the names sorted, so comparing with the full list catches a key that is
    // added as well as one that is lost.
    EXPECT_TRUE(jqHolds(tied, "keys == [\"action\", \"at\", \"audio\", \"duration\", \"id\", \"layer\", \"mix\", "
                              "\"purpose\", \"recovery_at\", \"shots\", \"silence_reason\"]"))
        << tied.encodedString();
    EXPECT_TRUE(jqHolds(tied, ".shots | length == 2 and all(.[]; keys == [\"output\", \"sound\"])"));
    EXPECT_TRUE(jqHolds(tied, ".shots[0].sound == {\"bed_id\": \"bed-engine\", \"music\": \"low drone\", "
                              "\"environment\": \"hum\", \"foley\": \"metal creak\"}"));
    EXPECT_TRUE(jqHolds(tied, ".layer == \"music\" and .action == null and .silence_reason == null and "
                              ".recovery_at == null and .at == 2 and .duration == 4 and .id == \"drone-in\""));
    EXPECT_TRUE(jqHolds(tied, ".mix | keys == [\"master_volume\", \"scene_compensation_measured\", \"tracks\"]"));
    EXPECT_TRUE(jqHolds(tied, ".mix.scene_compensation_measured == false and .mix.master_volume == 1"));
    EXPECT_EQ(*tied["audio"], Evidence::outputSnapshot(*t.cue.audioClipID, t.timeline, false));
    // The shots stand in the cue's order, so index 1 is s2, bound by the same function that binds
    // a shot's output elsewhere.
    EXPECT_EQ(*(*tied["shots"]->arrayValue())[1]["output"], Evidence::outputBinding(t.shots[1], t.timeline));

    t.cue.layer = FilmProductionState::Layer::silence;
    t.cue.audioClipID.reset();
    t.cue.silenceReason = "Let the hatch breathe.";
    t.cue.recoveryAt = 5;
    t.cue.actionID = "turn_valve";
    const JSONValue silence = t.snapshot();
    EXPECT_TRUE(jqHolds(silence, ".layer == \"silence\" and .audio == null and .silence_reason == \"Let the hatch breathe.\" "
                                 "and .recovery_at == 5 and .action == \"turn_valve\""))
        << silence.encodedString();
    // The mix window is given as start and end, here 2 and 2 + 4 = 6. A silence cue still records
    // what sounds under it: the main track and the tone, which goes on playing though no longer
    // tied.
    EXPECT_EQ(*silence["mix"], Evidence::soundMix(t.timeline, 2, 6));
    EXPECT_TRUE(jqHolds(silence, ".mix.scene_compensation_measured == false and (.mix.tracks | length) == 2"));
}

TEST(AIFilmAlignmentSnapshot, MixListsTheTracksThatSoundInTheWindow) {
    ORVIK_REQUIRE_TOOL("jq");
    ORVIK_REQUIRE_TOOL("ffmpeg");
    alignmentRequireMedia();
    CueTimeline t;
    t.tone().volume = 0.5;
    const JSONValue mix = Evidence::soundMix(t.timeline, 2, 6);
    // Main comes first, then the lanes. A2 is absent because its tone starts at 10 s, after the
    // window.
    EXPECT_TRUE(jqHolds(mix, "[.tracks[].track] == [\"main\", \"A1\"]")) << mix.encodedString();
    EXPECT_TRUE(jqHolds(mix, ".tracks[] | keys == [\"segments\", \"track\", \"volume\"]"));
    // A segment gives the clip's whole extent and is not cut to the window: the tone reads 1 to 7
    // although 2 to 6 was asked for.
    EXPECT_TRUE(jqHolds(mix, ".tracks[].segments[] | keys == "
                             "[\"end\", \"gain_points\", \"scene_parameters\", \"source\", \"source_in\", \"speed\", \"start\"]"));
    // Both main clips reach into the window, one with its last two seconds and the other with its
    // first two.
    EXPECT_TRUE(jqHolds(mix, ".tracks[0].segments | length == 2"));
    // The tied tone at half volume: every gain ramp holds 0.5 from its start to its end.
    EXPECT_TRUE(jqHolds(mix, ".tracks[1].segments[0] | .start == 1 and .end == 7 and .source_in == 0 and .speed == 1 "
                             "and .scene_parameters == null and (.gain_points | length > 0) and "
                             "all(.gain_points[]; .from == 0.5 and .to == 0.5 and .start <= .end)"));
    EXPECT_EQ(*(*(*mix["tracks"]->arrayValue())[1]["segments"]->arrayValue())[0]["source"],
              Evidence::outputSnapshot(t.timeline.audioTracks[0].clips[0].id, t.timeline, false));

    // A sound that ended before the window counts while its scene sounds on, and not without one.
    t.timeline.audioTracks.edit(1).clips = {toneClip(0.2, 0.8)};
    // The replaced clip ends at 0.2 + 0.8 = 1 s, a second before the window opens.
    EXPECT_TRUE(jqHolds(Evidence::soundMix(t.timeline, 2, 6), "[.tracks[].track] == [\"main\", \"A1\"]"));
    // The scene is the one thing changed, so A2's return to the list is due to it. It stays on for
    // the last check, where the window of 0.1 to 0.2 s closes just as this clip starts.
    t.timeline.editableClip(t.timeline.audioTracks[1].clips[0].id)->soundScene =
        SoundScene(SoundSceneKind::valley, 0.8, 0.5, 0.5);
    const JSONValue scened = Evidence::soundMix(t.timeline, 2, 6);
    EXPECT_TRUE(jqHolds(scened, "[.tracks[].track] == [\"main\", \"A1\", \"A2\"]")) << scened.encodedString();
    EXPECT_TRUE(jqHolds(scened, ".tracks[2].segments[0].scene_parameters | keys == [\"amount\", \"first\", \"kind\", \"second\"]"));
    EXPECT_TRUE(jqHolds(scened, ".tracks[2].segments[0].scene_parameters.kind == \"valley\""));
    // A sound starting exactly at the window's end is not in it, scene or not.
    EXPECT_TRUE(jqHolds(Evidence::soundMix(t.timeline, 0.1, 0.2), "[.tracks[].track] == [\"main\"]"));
}

TEST(AIFilmAlignmentSnapshot, NumbersReadBackAlikeUnderAGermanLocale) {
    ORVIK_REQUIRE_TOOL("jq");
    ORVIK_REQUIRE_TOOL("ffmpeg");
    alignmentRequireMedia();
    CueTimeline t;
    // Values with a fraction, since a German decimal comma could not show in whole numbers.
    t.tone().volume = 0.5;
    t.cue.at = 2.5;
    t.cue.duration = 3.25;
    const std::string plain = Evidence::fingerprint(t.snapshot());
    // Copied into a string because a later setlocale call may overwrite the text its pointer
    // refers to.
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    ORVIK_REQUIRE_LOCALE("de_DE.UTF-8");
    const JSONValue german = t.snapshot();
    // Put back before the checks, so the snapshot alone is made under the German locale and later
    // tests are not affected.
    std::setlocale(LC_ALL, locale.c_str());
    EXPECT_EQ(Evidence::fingerprint(german), plain);
    EXPECT_TRUE(jqHolds(german, ".at == 2.5 and .duration == 3.25 and "
                                ".mix.tracks[1].segments[0].gain_points[0].from == 0.5"))
        << german.encodedString();
}

}  // namespace
}  // namespace tavlen
