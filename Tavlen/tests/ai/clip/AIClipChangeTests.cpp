// One clip change applied to a timeline value: the ranges it refuses, the source window's
// snapping, gain limits, keyframe policies, tracks, Linkage, ripple and overlaps; the detail
// settings; and the plan's stale and overlap refusals.
#include "Tavlen/ai/router/AIEditReport.h"
#include "Tavlen/ai/clip/AIClipChange.h"
#include "Tavlen/ai/clip/AIClipEditTools.h"
#include "Tavlen/ai/batch/AITimelineNotes.h"
#include "Tavlen/tests/ai/AIToolRefusal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace tavlen {
namespace {

using mcpkit::JSONValue;
using testing::refusal;

// Clip changes are applied to timelines built in memory, and the tests check the state that comes
// back or the exact wording of a refusal. refusal() runs a piece of code and gives the refusal's
// message, or "no refusal" when it is accepted, so tables can list both outcomes. The tests go
// from single values and source windows through whole changes to AIClipEditPlan, which also checks
// that the timeline is still the one it was planned for. The later tests cover the JSON side:
// reading arguments into a plan, and reporting what was applied next to what was requested.
MediaInfo movieInfo(double duration, bool audio = true) {
    MediaInfo info;
    info.duration = duration;
    info.displaySize = {1920, 1080};
    info.hasAudio = audio;
    return info;
}

// The file is always 10 s long whatever `length` says, so a shorter clip has unused source after
// it to trim into. The default address is where the name "Interview Take 2" in the messages comes
// from.
EditClip clipAt(double start, double length, std::string url = "file:///media/Interview Take 2.mov") {
    EditClip c;
    c.sourceURL = std::move(url);
    c.sourceDuration = length;
    c.timelineStart = start;
    c.info = movieInfo(10);
    return c;
}

TimelineState mainTrack(std::vector<EditClip> clips) {
    TimelineState s;
    s.mainClips = clips;
    return s;
}

// Changes the first main clip or, when the main track is empty, the first clip anywhere, which the
// sound-only timeline relies on. The input stays as it was and a new state is returned, so one
// starting state can serve several changes.
TimelineState applied(const AIClipChange& change, const TimelineState& state, bool linking = false) {
    return AIClipEdit::applyChange(change, state.mainClips.empty() ? state.allClips().front().id : state.mainClips[0].id,
                                   state, linking, true, 60);
}

TEST(AIClipChange, NumbersOutsideTheirRanges) {
    struct Case {
        AIClipChange change;
        const char* message;  // empty: accepted
    };
    // Builds a change with a single field set, so a refusal can only come from that field.
    auto with = [](auto set) {
        AIClipChange c;
        set(c);
        return c;
    };
    // The limits themselves are accepted: 0.1 and 8 pass while 0.09 and 8.0001 do not. NaN and
    // infinity are refused even for fields without a range, since NaN compares false with any
    // limit and would slip through a plain comparison.
    const Case cases[] = {
        {with([](AIClipChange& c) { c.speed = 0.1; }), ""},
        {with([](AIClipChange& c) { c.speed = 8; }), ""},
        {with([](AIClipChange& c) { c.speed = 8.0001; }), "speed must be 0.1 to 8.0; requested 8.0001. Use 8.0. Nothing was applied."},
        {with([](AIClipChange& c) { c.speed = 0.09; }), "speed must be 0.1 to 8.0; requested 0.09. Use 0.1. Nothing was applied."},
        {with([](AIClipChange& c) { c.start = 0; }), ""},
        {with([](AIClipChange& c) { c.start = -0.01; }), "start must be 0.0 to unbounded; requested -0.01. Use 0.0. Nothing was applied."},
        {with([](AIClipChange& c) { c.volumeDB = NAN; }), "volume_db must be unbounded to unbounded; requested nan. Use 0.0. Nothing was applied."},
        {with([](AIClipChange& c) { c.fadeOut = INFINITY; }), "fade_out must be unbounded to unbounded; requested inf. Use 0.0. Nothing was applied."},
    };
    for (const Case& c : cases) {
        const std::string got = refusal([&] { c.change.validateValues(); });
        EXPECT_EQ(got, *c.message ? c.message : "no refusal");
    }
}

// A small overshoot is pulled to the edge: -0.03 becomes 0, so the window is 5 s and not 5.03, and
// an end of 10.04 becomes 10. At 0.06 beyond the edge the value is refused. A window must keep at
// least 0.1 s, so source_in can reach 4.9 when source_out is 5, and source_out starts at 5.1 when
// source_in is 5.
TEST(AIClipChange, SourceWindowSnapsAtTheEdgesAndRefusesBeyond) {
    struct Case {
        double in, out;
        double start, duration;  // applied, when accepted
        const char* message;
    } cases[] = {
        {-0.03, 5, 0, 5, ""},
        {-0.06, 5, 0, 0, "source_in must be 0.0 to 4.9; requested -0.06. Use 0.0. Nothing was applied."},
        {2, 10.04, 2, 8, ""},
        {2, 10.06, 0, 0, "source_out must be 2.1 to 10.0; requested 10.06. Use 10.0. Nothing was applied."},
        {5, 5.05, 0, 0, "source_out must be 5.1 to 10.0; requested 5.05. Use 5.1. Nothing was applied."},
        {9.9, 10, 9.9, 0.1, ""},
    };
    for (const Case& c : cases) {
        EditClip clip = clipAt(0, 10);
        const std::string got = refusal([&] { AIClipEdit::applySourceWindow(clip, c.in, c.out, 60); });
        // A refused case has no applied window to compare, so its start and duration in the table
        // are only fillers.
        if (*c.message) {
            EXPECT_EQ(got, c.message) << c.in << " " << c.out;
            continue;
        }
        EXPECT_EQ(got, "no refusal");
        EXPECT_NEAR(clip.sourceStart, c.start, 1e-12);
        EXPECT_NEAR(clip.sourceDuration, c.duration, 1e-12);
    }
    // A file shorter than the shortest window leaves no valid window at all.
    EditClip tiny = clipAt(0, 0.05);
    // Here the limits cross: the end must be at least 0.1 but the file stops at 0.05. No value
    // could be suggested, so the message asks for a longer source instead.
    tiny.info = movieInfo(0.05);
    EXPECT_EQ(refusal([&] { AIClipEdit::applySourceWindow(tiny, 0, 0.05, 60); }),
              "source_out must be 0.1 to 0.05; requested 0.05. No valid source window remains; use a longer source or "
              "an earlier source_in. Nothing was applied.");
}

TEST(AIClipChange, StillImageWindowIsBetweenATenthAndTheLimit) {
    struct Case {
        double in, out;
        double duration;
        const char* message;
    } cases[] = {
        {5, 8, 3, ""},
        {0, 60, 60, ""},
        {0, 0.1, 0.1, ""},
        {0, 70, 0, "source_out must be 0.1 to 60.0; requested 70.0. Use 60.0. Nothing was applied."},
        {0, 0.05, 0, "source_out must be 0.1 to 60.0; requested 0.05. Use 0.1. Nothing was applied."},
        {-1, 2, 0, "source_in must be 0.0 to unbounded; requested -1.0. Use 0.0. Nothing was applied."},
    };
    for (const Case& c : cases) {
        EditClip clip = clipAt(0, 5);
        // This address is what makes the clip a still. Its info still says 10 s, yet 60 is
        // accepted, so the file's length plays no part and the limit passed to the call does.
        clip.stillImageURL = "file:///media/still.png";
        const std::string got = refusal([&] { AIClipEdit::applySourceWindow(clip, c.in, c.out, 60); });
        EXPECT_EQ(got, *c.message ? c.message : "no refusal");
        if (!*c.message) {
            // A still looks the same at every moment, so only the length of the window is kept: 5
            // to 8 becomes a start of 0 and a duration of 3.
            EXPECT_EQ(clip.sourceStart, 0);
            EXPECT_NEAR(clip.sourceDuration, c.duration, 1e-12);
        }
    }
}

TEST(AIClipChange, GainIsLimitedAndMovesAnExistingCurve) {
    // Volume is the linear factor 10^(dB/20). For 10 dB that would be about 3.16, which is cut to
    // 2, the factor of about 6.02 dB. At -60 dB and below the clip is silent, with a factor of
    // exactly 0.
    const struct {
        double db, volume;
    } cases[] = {{10, 2.0}, {-60, 0}, {-90, 0}, {-6, std::pow(10.0, -0.3)}, {20 * std::log10(2.0), 2.0}};
    for (const auto& c : cases) {
        EditClip clip = clipAt(0, 4);
        AIClipEdit::applyVolume(clip, c.db);
        EXPECT_NEAR(clip.volume, c.volume, 1e-12) << c.db;
    }
    EditClip curved = clipAt(0, 4);
    // With a curve present the change moves the curve and leaves `volume` at 1. The first key goes
    // from -3 to -9, a shift of -6, which would take the second from -58 to -64, so it stops at
    // the floor of -60.
    curved.volumeCurve = KeyframeTrack({{0, -3, KeyframeEasing::linear}, {2, -58, KeyframeEasing::linear}});
    AIClipEdit::applyVolume(curved, -9);
    EXPECT_NEAR(curved.volumeCurve.keys[0].value, -9, 1e-9);
    EXPECT_EQ(curved.volumeCurve.keys[1].value, -60);
    EXPECT_EQ(curved.volume, 1);
}

TEST(AIClipChange, SoundSettingsNeedSound) {
    EditClip silent = clipAt(0, 4);
    silent.info = movieInfo(10, false);
    const TimelineState state = mainTrack({silent});
    AIClipChange muted;
    muted.muted = true;
    // Muting is accepted on a clip without sound, while a gain is refused.
    EXPECT_TRUE(applied(muted, state).mainClips[0].isMuted);
    AIClipChange gain;
    gain.volumeDB = -3;
    try {
        applied(gain, state);
        // Reached only if no refusal was thrown, so a silent success fails the test.
        FAIL();
    } catch (const AIToolError& e) {
        EXPECT_EQ(e.message(), "This clip has no audio stream; choose an audio/video clip with sound.");
        // The reason is a fixed word next to the readable message, so a caller can tell this
        // refusal apart without parsing the sentence.
        EXPECT_EQ(*(*e.details)["reason"]->stringValue(), "no_audio_stream");
    }
}

// The file check below the tools refuses with its own type; the change answers it as a refusal
// of its own.
TEST(AIClipChange, RefusedFileReplacementIsTheChangesRefusal) {
    // The timeline has an audio track and no main clips, so applied() picks this sound clip.
    EditClip sound = clipAt(0, 4, "file:///media/voice.wav");
    sound.isAudioOnly = true;
    TimelineState state;
    EditLane lane;
    lane.clips.push_back(sound);
    state.audioTracks.push_back(lane);
    struct Case {
        ClipFileReplacement::Kind kind;
        std::string message;
    };
    // Both replacements carry the same fields apart from the kind. The image is refused for its
    // kind and the message names the clip, while the audio file is refused for its content and the
    // message names the file.
    const std::vector<Case> cases{
        {ClipFileReplacement::Kind::image, "voice is a sound clip; give it an audio or video file, not an image."},
        {ClipFileReplacement::Kind::audio, "other.wav has no sound."},
    };
    for (const Case& c : cases) {
        AIClipChange change;
        change.replacement = ClipFileReplacement{"file:///media/other.wav", c.kind, 10, std::nullopt, false, std::nullopt};
        EXPECT_EQ(refusal([&] { applied(change, state); }), c.message);
    }
}

TEST(AIClipChange, KeyframePolicies) {
    EditClip clip = clipAt(0, 10);
    ClipAnimation a;
    // Three keys across a 10 s window. Cutting the window to 5 s with `stretch` halves their
    // times, so 2, 4 and 8 become 1, 2 and 4.
    a.opacity = KeyframeTrack({{2, 0, KeyframeEasing::linear}, {4, 1, KeyframeEasing::linear}, {8, 0.5, KeyframeEasing::linear}});
    clip.animation = a;
    const TimelineState state = mainTrack({clip});
    AIClipChange change;
    change.sourceOut = 5;
    change.keyframes = AIKeyframePolicy::stretch;
    const std::vector<Keyframe> stretched = applied(change, state).mainClips[0].animation->opacity.keys;
    ASSERT_EQ(stretched.size(), 3u);
    EXPECT_NEAR(stretched[0].time, 1, 1e-12);
    EXPECT_NEAR(stretched[2].time, 4, 1e-12);
    change.keyframes = AIKeyframePolicy::clear;
    // `clear` removes the whole animation, not just its keys.
    EXPECT_FALSE(applied(change, state).mainClips[0].animation);
    // Only the start changes: the trimming still drops keys outside the window.
    EditClip outside = clip;
    // The window is now 3 s, which leaves the keys at 4 and 8 outside it before any change is
    // made.
    outside.sourceDuration = 3;
    AIClipChange moved;
    moved.start = 1;
    const std::vector<Keyframe> kept = applied(moved, mainTrack({outside})).mainClips[0].animation->opacity.keys;
    EXPECT_TRUE(std::all_of(kept.begin(), kept.end(), [](const Keyframe& k) { return k.time <= 3 + 1e-9; }));
    // This function matches the exact spelling. Reading a plan accepts "CLEAR", so the change of
    // case has to happen before the word gets here.
    EXPECT_EQ(keyframePolicyFromRaw("Stretch"), std::nullopt);
    EXPECT_EQ(keyframePolicyFromRaw("keep_frames"), AIKeyframePolicy::keepFrames);
}

TEST(AIClipChange, TracksOfTheRightKind) {
    TimelineState state = mainTrack({clipAt(0, 4)});
    EditClip sound = clipAt(0, 4, "file:///media/voice.wav");
    sound.isAudioOnly = true;
    EditLane lane;
    lane.clips.push_back(sound);
    state.audioTracks.push_back(lane);
    EditClip overlay = clipAt(0, 2);
    EditLane top;
    top.clips.push_back(overlay);
    state.overlayTracks.push_back(top);
    // Each move is tried against the same untouched state, so one refusal does not affect the
    // next.
    auto move = [&](const EditClip& clip, TrackDropTarget target) {
        AIClipChange change;
        change.target = target;
        return refusal([&] { AIClipEdit::applyChange(change, clip.id, state, false, true, 60); });
    };
    EXPECT_EQ(move(sound, TrackDropTarget::newOverlayTop()), "An audio clip can only go on an audio track (A1, A2…).");
    EXPECT_EQ(move(state.mainClips[0], TrackDropTarget::audio(0)), "A video or image clip can only go on a video track (V1, V2…).");
    // Inserting between tracks is a valid drop target in itself, but this change accepts tracks
    // that can be named.
    EXPECT_EQ(move(state.mainClips[0], TrackDropTarget::insertOverlay(0)), "Use V1, V2… or A1, A2… as the track.");
    AIClipChange below;
    below.target = TrackDropTarget::newAudioBottom();
    // The sound was alone on A1, so its old track is dropped when it moves to the new one, and the
    // count stays at 1.
    EXPECT_EQ(AIClipEdit::applyChange(below, sound.id, state, false, true, 60).audioTracks.size(), 1u);
    // The only clip of V2 moved to V3 leaves V2 empty; the lanes close up.
    AIClipChange up;
    up.target = TrackDropTarget::overlay(1);
    const TimelineState lifted = AIClipEdit::applyChange(up, overlay.id, state, false, true, 60);
    ASSERT_EQ(lifted.overlayTracks.size(), 1u);
    EXPECT_EQ(lifted.overlayTracks[0].clips[0].id, overlay.id);
}

TEST(AIClipChange, LinkedClipsFollowUnlessAlone) {
    EditClip picture = clipAt(0, 6);
    EditClip sound = clipAt(0, 6, "file:///media/voice.wav");
    sound.isAudioOnly = true;
    // A shared link group is what ties the two clips together. The calls below also pass linking
    // as true, because the group has no effect on its own account when a change is made alone.
    picture.linkGroup = sound.linkGroup = platform::Uuid::random();
    TimelineState state = mainTrack({picture});
    EditLane lane;
    lane.clips.push_back(sound);
    state.audioTracks.push_back(lane);
    AIClipChange trim;
    // Trimming the first second of the picture trims the sound with it: the source start moves to
    // 1 and 6 s become 5.
    trim.sourceIn = 1;
    const EditClip followed = AIClipEdit::applyChange(trim, picture.id, state, true, true, 60).audioTracks[0].clips[0];
    EXPECT_NEAR(followed.sourceStart, 1, 1e-12);
    EXPECT_NEAR(followed.sourceDuration, 5, 1e-12);
    trim.alone = true;
    // `alone` wins over linking being on, and the sound stays equal to the original in every
    // field.
    EXPECT_EQ(AIClipEdit::applyChange(trim, picture.id, state, true, true, 60).audioTracks[0].clips[0], sound);
}

TEST(AIClipChange, RippleOnlyOnTheMainTrack) {
    // The three clips lie end to end at 0–5, 5–8 and 8–10 s. Cutting the first to 3 s frees 2 s,
    // so the others move from 5 to 3 and from 8 to 6.
    const TimelineState state = mainTrack({clipAt(0, 5), clipAt(5, 3), clipAt(8, 2)});
    AIClipChange shorter;
    shorter.sourceOut = 3;
    shorter.ripple = true;
    const TimelineState next = applied(shorter, state);
    EXPECT_NEAR(next.mainClips[1].timelineStart, 3, 1e-9);
    EXPECT_NEAR(next.mainClips[2].timelineStart, 6, 1e-9);
    // The clip now leaves the main track, and ripple is still set. The former second clip has
    // become mainClips[0] and stays at 5, so the gap was not closed.
    shorter.target = TrackDropTarget::newOverlayTop();
    const TimelineState lifted = applied(shorter, state);
    EXPECT_EQ(lifted.mainClips[0].timelineStart, 5);
}

TEST(AIClipEditPlan, StaleFrameShapeAndOverlapRefusals) {
    EditClip first = clipAt(0, 5);
    EditClip other = clipAt(3, 2.5);
    // At speed 2 the 2.5 s of source take 1.25 s on the timeline, which is why the message gives
    // 3.00–4.25 s.
    other.speed = 2;
    const TimelineState base;
    TimelineState state = base;
    EditLane lane;
    lane.clips.push_back(first);
    state.overlayTracks.push_back(lane);
    EditLane second;
    second.clips.push_back(other);
    state.overlayTracks.push_back(second);

    AIClipEditPlan plan;
    // A plan keeps what it was made from: the clip as it looked and the canvas size. apply()
    // compares both with the timeline it is given, which may have changed in the meantime.
    plan.id = first.id;
    plan.canvas = state.canvasSize();
    plan.expectedClip = first;
    // overlay(1) is V3, but `first` was alone on V2. Moving it away empties that track and the
    // lanes close up, so the clash is reported on V2.
    plan.change.target = TrackDropTarget::overlay(1);
    const std::string shortID = AIShortIDs(state).shortID(other.id);
    EXPECT_EQ(refusal([&] { plan.apply(state, false, true, 60, plan.canvas.width, plan.canvas.height); }),
              "That would overlap \"Interview Take 2\" (" + shortID +
                  ", 3.00–4.25 s) on V2. Move or trim that clip first, choose another start or track, or use ripple on V1.");

    // A copy in which just the clip's start differs from the plan's snapshot. That is enough to
    // make the plan stale, and the details mark it as worth trying again.
    TimelineState moved = state;
    moved.overlayTracks.edit(0).clips.edit(0).timelineStart = 1;
    try {
        plan.apply(moved, false, true, 60, plan.canvas.width, plan.canvas.height);
        FAIL();
    } catch (const AIToolError& e) {
        EXPECT_EQ(*e.details, JSONValue::object({{"status", "stale_edit"}, {"retryable", true}}));
    }
    // Without a snapshot the stale check is skipped, and resetting the change removes the overlap,
    // so the next refusal can only come from the canvas.
    plan.expectedClip.reset();
    plan.change = {};
    // A framing is worked out for one canvas size, so applying it to another is refused. The same
    // 1 × 1 canvas is accepted once the framing is gone.
    plan.change.framing = AIFrameFit::Framing{};
    EXPECT_EQ(refusal([&] { plan.apply(state, false, true, 60, 1, 1); }),
              "The frame shape changed while Orvik was looking at the clip. Call edit_clip again.");
    plan.change.framing.reset();
    EXPECT_EQ(refusal([&] { plan.apply(state, false, true, 60, 1, 1); }), "no refusal");
}

TEST(AIClipDetails, ReadingAndApplying) {
    auto read = [](const char* json) { return AIClipDetails::read(AIToolArguments{JSONValue::decode(json)}); };
    // Speed is not one of the detail settings, so there is nothing to read and the result is
    // empty, not an error.
    EXPECT_FALSE(read(R"({"speed": 2})"));
    // Opacity is limited to 0 to 1 without a refusal, unlike speed and the source window.
    EXPECT_EQ(read(R"({"opacity": 1.7})")->opacity, 1);
    EXPECT_EQ(read(R"({"opacity": -0.2})")->opacity, 0);
    const struct {
        const char* json;
        const char* message;
    } refusals[] = {
        {R"({"entrance": "spin"})", "entrance must be one of: none, fade, rise, pop, zoom, wipe."},
        {R"({"volume_curve": 3})", "volume_curve must be a list."},
        {R"({"volume_curve": [1]})", R"(volume_curve[0] must be {"time": seconds, "db": dB}.)"},
        {R"({"volume_curve": [{"time": 1}]})", "db is required."},
        {R"({"volume_curve": [{"time": 1, "db": 0}], "volume_db": 3})",
         "Pass volume_curve or volume_db, not both (volume_db moves an existing curve up or down)."},
        {R"({"sound_scene": "hall"})", R"(sound_scene must be {"kind": "hall", "intensity": 0.8, …} or "none".)"},
        {R"({"sound_scene": 2})", R"(sound_scene must be {"kind": "hall", "intensity": 0.8, …} or "none".)"},
        {R"({"sound_scene": {"kind": "radio", "distance": 0.3}})",
         "distance does not apply to radio; its knobs are distortion and tone."},
        {R"({"sound_scene": {}})", "sound_scene.kind is required."},
        {R"({"markers": [{"time": 1, "color": "pink"}]})", "color must be one of: red, orange, yellow, green, blue, purple."},
    };
    for (const auto& r : refusals) EXPECT_EQ(refusal([&] { read(r.json); }), r.message) << r.json;
    // An empty curve moves nothing, so it does not conflict with volume_db.
    EXPECT_TRUE(read(R"({"volume_curve": [], "volume_db": 3})"));
    // With the kind "none" the scene is removed, and a knob that came with it is ignored instead
    // of refused.
    EXPECT_TRUE(read(R"({"sound_scene": {"kind": "none", "tone": 3}})")->scene->remove);
    // The kind is matched without regard to case, and a number may arrive as text with a space in
    // front.
    EXPECT_NEAR(read(R"({"sound_scene": {"kind": "HALL", "room_size": " 0.7"}})")->scene->values.at(SoundSceneEdits::SceneValue::first), 0.7, 1e-12);

    TimelineState state = mainTrack({clipAt(10, 4)});
    const platform::Uuid id = state.mainClips[0].id;
    // Works on a copy, so each call starts from the same clip, which covers 10 to 14 s of the
    // timeline. The times given in these settings are timeline times.
    auto apply = [&](const char* json) {
        TimelineState copy = state;
        read(json)->apply(id, copy, ProjectFrameRate::fps24);
        return copy.mainClips[0];
    };
    // Rotation stops at one full turn either way; it does not wrap round, which would make 400
    // into 40. A turn as small as 0.004 becomes exactly 0.
    EXPECT_EQ(apply(R"({"rotation": 400})").rotationDegrees, 360);
    EXPECT_EQ(apply(R"({"rotation": -400})").rotationDegrees, -360);
    EXPECT_EQ(apply(R"({"rotation": 0.004})").rotationDegrees, 0);
    const EditClip rise = apply(R"({"entrance": "rise"})");
    EXPECT_EQ(rise.presetAnimation.entrance, ClipPresetKind::rise);
    // An entrance without a duration gets 0.6 s, stored as the clip's picture fade-in.
    EXPECT_EQ(rise.videoFadeInDuration, 0.6);
    const EditClip faded = apply(R"({"entrance_duration": 1.2})");
    // A duration without an entrance means a fade. The reverse is checked next: a negative
    // duration cancels the entrance that was asked for.
    EXPECT_EQ(faded.presetAnimation.entrance, ClipPresetKind::fade);
    EXPECT_EQ(faded.videoFadeInDuration, 1.2);
    EXPECT_EQ(apply(R"({"entrance": "zoom", "entrance_duration": -1})").presetAnimation.entrance, ClipPresetKind::none);
    EXPECT_EQ(apply(R"({"animation_intensity": 5})").presetAnimation.intensity, 1);

    // Volume points: merged closer than half a millisecond of source, limited in gain, and only
    // inside the clip (a millisecond of slack).
    const EditClip curved = apply(R"({"volume_curve": [{"time": 11, "db": 20}, {"time": 11.0004, "db": -90}, {"time": 9.9995, "db": 0}]})");
    // Timeline 11 and 11.0004 are 1 and 1.0004 s into the source, so they merge and the later
    // point's -90 wins, limited to -60. 9.9995 is half a millisecond early, within the slack, and
    // moves to 0. That leaves two keys in time order, though the earliest was given last.
    ASSERT_EQ(curved.volumeCurve.keys.size(), 2u);
    EXPECT_EQ(curved.volumeCurve.keys[0].time, 0);
    EXPECT_EQ(curved.volumeCurve.keys[1].value, -60);
    // 2 ms before the clip's start is beyond the slack, so the point is refused and not moved.
    EXPECT_EQ(refusal([&] { apply(R"({"volume_curve": [{"time": 9.998, "db": 0}]})"); }),
              "volume_curve time 9.998 s is outside the clip (10.00–14.00 s).");
    // Markers at half a frame apart (1/48 s at 24 fps and speed 1) are one too close.
    EXPECT_EQ(refusal([&] { apply(R"({"markers": [{"time": 11}, {"time": 11.02}]})"); }),
              "A marker at 11.02 s is outside the clip or on top of another marker.");
    // 0.03 s apart is more than half a frame, about 0.021 s, so both stay. They are given in
    // reverse and come back sorted by time.
    const EditClip marked = apply(R"({"markers": [{"time": 11.03, "note": "b"}, {"time": 11, "color": "blue"}]})");
    ASSERT_EQ(marked.markers.get().size(), 2u);
    // The readout turns the stored markers back into timeline times and leaves out a colour or
    // note that was not given.
    const JSONValue shown = AIClipDetails::json(marked);
    EXPECT_EQ(*shown["markers"], JSONValue::decode(R"([{"time": 11, "color": "blue"}, {"time": 11.03, "note": "b"}])"));

    EditClip sound = clipAt(0, 4, "file:///media/voice.wav");
    sound.isAudioOnly = true;
    TimelineState audio;
    EditLane lane;
    lane.clips.push_back(sound);
    audio.audioTracks.push_back(lane);
    // Picture settings are refused on a sound clip, just as sound settings are refused below on a
    // clip without sound, even when the scene would only be removed.
    EXPECT_EQ(refusal([&] { read(R"({"opacity": 0.5})")->apply(sound.id, audio, ProjectFrameRate::fps24); }),
              "voice is audio; it has no picture to turn, fade or animate.");
    EditClip silent = clipAt(0, 4);
    silent.info = movieInfo(10, false);
    TimelineState quiet = mainTrack({silent});
    EXPECT_EQ(refusal([&] { read(R"({"sound_scene": "none"})")->apply(silent.id, quiet, ProjectFrameRate::fps24); }),
              "Interview Take 2 has no sound.");
}

TEST(AIClipEdit, ReadingAPlan) {
    TimelineState state = mainTrack({clipAt(0, 4)});
    TextOverlay text;
    state.textOverlays.push_back(text);
    EditClip still = clipAt(4, 2);
    still.stillImageURL = "file:///media/still.png";
    state.mainClips.push_back(still);
    // Built after the text and the still are in the state, so all three items have a short ID.
    const AIShortIDs ids(state);
    const std::string clip = ids.shortID(state.mainClips[0].id);
    auto read = [&](JSONValue arguments) { return AIClipEdit::readEditClip(AIToolArguments{std::move(arguments)}, state); };
    EXPECT_EQ(refusal([&] { read(JSONValue::object({{"clip_id", ids.shortID(text.id)}})); }),
              ids.shortID(text.id) + " is not a clip. Texts and filters are changed with set_text and set_filter.");
    // The policy's case and a number written as text are both accepted on the way in.
    const AIClipEditPlan p = read(JSONValue::object({{"clip_id", clip}, {"keyframes", "CLEAR"}, {"speed", "2"}})).plan;
    EXPECT_EQ(p.change.keyframes, AIKeyframePolicy::clear);
    EXPECT_EQ(p.change.speed, 2);
    // The clip is copied into the plan while reading. This is the snapshot that apply() later
    // compares to detect a stale edit.
    EXPECT_EQ(p.expectedClip, state.mainClips[0]);
    EXPECT_EQ(refusal([&] { read(JSONValue::object({{"clip_id", clip}, {"keyframes", "keep"}})); }),
              "keyframes must be one of: keep_frames, stretch, clear.");
    // The range is checked while reading, before the plan could be applied to anything.
    EXPECT_EQ(refusal([&] { read(JSONValue::object({{"clip_id", clip}, {"speed", 8.0001}})); }),
              "speed must be 0.1 to 8.0; requested 8.0001. Use 8.0. Nothing was applied.");

    // The framing ranges at their edges: crop insets 0 to 0.45, scale 0.05 to 6, x and y -2 to 3.
    const struct {
        JSONValue arguments;
        const char* message;  // empty: accepted
    } ranges[] = {
        {JSONValue::object({{"crop", JSONValue::object({{"left", 0.45}})}}), ""},
        {JSONValue::object({{"crop", JSONValue::object({{"bottom", 0.4501}})}}),
         "crop.bottom must be 0.0 to 0.45; requested 0.4501. Use 0.45. Nothing was applied."},
        {JSONValue::object({{"scale", 0.05}}), ""},
        {JSONValue::object({{"scale", 6}}), ""},
        {JSONValue::object({{"scale", 0.049}}), "scale must be 0.05 to 6.0; requested 0.049. Use 0.05. Nothing was applied."},
        {JSONValue::object({{"scale", 6.01}}), "scale must be 0.05 to 6.0; requested 6.01. Use 6.0. Nothing was applied."},
        {JSONValue::object({{"x", -2}, {"y", 3}}), ""},
        {JSONValue::object({{"y", 3.5}}), "y must be -2.0 to 3.0; requested 3.5. Use 3.0. Nothing was applied."},
    };
    for (const auto& r : ranges) {
        // The table leaves out clip_id to stay short, so it is added to a copy of the arguments
        // here.
        JSONValue::Object arguments = *r.arguments.objectValue();
        arguments["clip_id"] = clip;
        const std::string got = refusal([&] { read(JSONValue(arguments)); });
        EXPECT_EQ(got, *r.message ? r.message : "no refusal") << r.arguments.encodedString();
    }

    // Which changes wait for the picture to be known, and which plan a framing.
    using Probe = AIClipEdit::PlanStart::Probe;
    // Framing, rotation and opacity need a picture that is ready, but only position and scale plan
    // a framing. The same source_out asks for a probe on a movie and none on a still, so the
    // choice depends on the clip as well as on the arguments. Switching remove_black_bars off asks
    // for nothing.
    const struct {
        JSONValue arguments;
        Probe probe;
        bool framing;
    } cases[] = {
        {JSONValue::object({{"clip_id", clip}}), Probe::none, false},
        {JSONValue::object({{"clip_id", clip}, {"x", 0.5}}), Probe::refusingPendingStill, true},
        {JSONValue::object({{"clip_id", clip}, {"rotation", 10}}), Probe::refusingPendingStill, false},
        {JSONValue::object({{"clip_id", clip}, {"rotation", 10}, {"scale", 2}}), Probe::refusingPendingStill, true},
        {JSONValue::object({{"clip_id", clip}, {"opacity", 0.5}}), Probe::refusingPendingStill, false},
        {JSONValue::object({{"clip_id", clip}, {"source_out", 2}}), Probe::allowingPendingStill, false},
        {JSONValue::object({{"clip_id", ids.shortID(still.id)}, {"source_out", 2}}), Probe::none, false},
        {JSONValue::object({{"clip_id", clip}, {"volume_curve", JSONValue::Array{}}}), Probe::none, false},
        {JSONValue::object({{"clip_id", clip}, {"remove_black_bars", false}}), Probe::none, false},
    };
    for (const auto& c : cases) {
        const AIClipEdit::PlanStart start = read(c.arguments);
        EXPECT_EQ(start.probe, c.probe) << c.arguments.encodedString();
        EXPECT_EQ(start.plansFraming, c.framing) << c.arguments.encodedString();
    }
}

TEST(AIClipChangeReport, FadesGiveWayToTransitionsAndCropIsWhole) {
    EditClip a = clipAt(0, 4), b = clipAt(4, 4);
    // The cross-fade covers the start of `b`, so of the 1 s fade-in that was asked for only 0.5 s
    // is reported as applied.
    a.transitionAfter = ClipTransition::crossFade;
    a.transitionDuration = 0.5;
    b.fadeInDuration = 1;
    b.fadeOutDuration = 9;
    const TimelineState state = mainTrack({a, b});
    // The clip before and after is the same here, so the requested crop never took effect. The
    // report then shows all four sides as 0, though just one was asked for.
    const auto report = AIEditReport::clipChange(JSONValue::decode(R"({"fade_in": 1, "fade_out": 9, "crop": {"left": 0.1}})"), &b,
                                                 state.mainClips[1], state, 1920, 1080);
    const JSONValue expected = JSONValue::decode(R"([
        {"parameter": "crop", "requested": {"left": 0.1}, "applied": {"left": 0, "right": 0, "top": 0, "bottom": 0},
         "reason": "final_timeline_settlement; see magnet/linkage or later entries in this batch"},
        {"parameter": "fade_in", "requested": 1, "applied": 0.5, "reason": "transition_takes_precedence"},
        {"parameter": "fade_out", "requested": 9, "applied": 4, "reason": "fade_window_clamped_to_clip_duration"}])");
    // The fade-out is limited to what is left of the clip after the fade-in.
    ASSERT_TRUE(report.at("adjustments").arrayValue());
    EXPECT_EQ((*report.at("adjustments").arrayValue())[1], (*expected.arrayValue())[1]);
    EXPECT_EQ((*report.at("adjustments").arrayValue())[0], (*expected.arrayValue())[0]);
    // Only the reason of the fade-out is compared. The 4 in the expected list is not checked.
    EXPECT_EQ(*(*report.at("adjustments").arrayValue())[2]["reason"], JSONValue("fade_window_clamped_to_clip_duration"));

    // Raising a curve past the top clips some keys: a derived adjustment says so.
    EditClip curved = clipAt(0, 4);
    curved.volumeCurve = KeyframeTrack({{0, 0, KeyframeEasing::linear}, {2, 3, KeyframeEasing::linear}});
    EditClip raised = curved;
    // The shift is +6, measured from the first key: 0 becomes 6, and 3 would become 9 but is held
    // at the top.
    AIClipEdit::applyVolume(raised, 6);
    const auto shifted = AIEditReport::clipChange(JSONValue::decode(R"({"volume_db": 6})"), &curved, raised, mainTrack({raised}), 1920, 1080);
    const JSONValue::Array& adjustments = *shifted.at("adjustments").arrayValue();
    ASSERT_FALSE(adjustments.empty());
    // The derived entry is the last in the list, and it names the argument that caused it, since
    // the caller never passed a curve.
    EXPECT_EQ(*adjustments.back()["derived_from"], JSONValue("volume_db"));
    EXPECT_EQ(*adjustments.back()["reason"], JSONValue("shifting_existing_volume_curve_clamps_keyframe_gains"));
}

TEST(AIClipChangeReport, AppliedNumbersAreRoundedToTheirUnit) {
    // Gains to a tenth of a decibel, times to the millisecond, framing to a millionth, so what a
    // double cannot hold exactly reads as what was asked.
    struct Case {
        const char* request;
        // Sets the clip's fields directly, without applying a change, so the test sees just how
        // the report rounds what it finds.
        std::function<void(EditClip&)> setUp;
        const char* key;
        double expected;
    };
    // Some worked values: a factor of 2 is 6.02 dB and reads as 6; -3.25 dB reads as -3.3; a
    // source start of 0.0006 plus 4 s gives an end of 4.0006, which reads as 4.001.
    const std::vector<Case> cases = {
        {R"({"volume_db": -6})", [](EditClip& c) { c.volume = std::pow(10.0, -6.0 / 20); }, "volume_db", -6},
        {R"({"volume_db": 10})", [](EditClip& c) { c.volume = 2; }, "volume_db", 6},
        {R"({"volume_db": -3.25})", [](EditClip& c) { c.volume = std::pow(10.0, -3.25 / 20); }, "volume_db", -3.3},
        {R"({"start": 0.3})", [](EditClip& c) { c.timelineStart = 0.1 + 0.2; }, "start", 0.3},
        {R"({"source_in": 1})", [](EditClip& c) { c.sourceStart = 1.0 / 3; }, "source_in", 0.333},
        {R"({"source_out": 4})", [](EditClip& c) { c.sourceStart = 0.0006; }, "source_out", 4.001},
        {R"({"fade_in": 0.7})", [](EditClip& c) { c.fadeInDuration = 0.1 * 7; }, "fade_in", 0.7},
        {R"({"x": 0.3})", [](EditClip& c) { c.placement = ClipPlacement{0.1 + 0.2, 0.5, 1, 1}; }, "x", 0.3},
        {R"({"y": 0.3})", [](EditClip& c) { c.placement = ClipPlacement{0.5, 1.0 / 3, 1, 1}; }, "y", 0.333333},
    };
    for (const Case& c : cases) {
        EditClip clip = clipAt(0, 4);
        c.setUp(clip);
        const TimelineState state = mainTrack({clip});
        // No earlier clip is passed, so the report has only the request and the clip as it is now.
        const auto report = AIEditReport::clipChange(JSONValue::decode(c.request), nullptr, state.mainClips[0], state, 1920, 1080);
        // An ASSERT, because at() on the next line would throw if the report had no such entry.
        ASSERT_TRUE(report.count("applied")) << c.request;
        const JSONValue* value = report.at("applied")[c.key];
        ASSERT_TRUE(value) << c.request;
        EXPECT_EQ(*value, JSONValue(c.expected)) << c.request << " gave " << value->encodedString();
    }

    // The points of a curve as the derived adjustment shows them, applied and asked.
    EditClip curved = clipAt(0, 4);
    curved.volumeCurve = KeyframeTrack({{0, 0, KeyframeEasing::linear}, {2, 3, KeyframeEasing::linear}});
    EditClip raised = curved;
    AIClipEdit::applyVolume(raised, 6);
    // Moves the clip after raising the curve, to show that the points are given in timeline time:
    // keys at 0 and 2 read as 0.333 and 2.333.
    raised.timelineStart = 1.0 / 3;
    const auto shifted = AIEditReport::clipChange(JSONValue::decode(R"({"volume_db": 6})"), &curved, raised, mainTrack({raised}), 1920, 1080);
    const JSONValue expected = JSONValue::decode(R"([{"time": 0.333, "db": 6}, {"time": 2.333, "db": 6}])");
    ASSERT_FALSE(shifted.at("adjustments").arrayValue()->empty());
    EXPECT_EQ(*shifted.at("adjustments").arrayValue()->back()["applied"], expected);
    // The requested list keeps the gain before limiting, 3 + 6 = 9, and the applied list has 6 for
    // the same point.
    EXPECT_EQ(*shifted.at("adjustments").arrayValue()->back()["requested"],
              JSONValue::decode(R"([{"time": 0.333, "db": 6}, {"time": 2.333, "db": 9}])"));
}

TEST(AITimelineNotes, LinkageAndMagnet) {
    // The first ID sorts after the second on purpose, so the sorted list of short IDs further down
    // cannot come from the order in which they were added.
    const platform::Uuid a = *platform::Uuid::fromString("BBBBBBBB-0000-4000-8000-000000000000");
    const platform::Uuid b = *platform::Uuid::fromString("AAAAAAAA-0000-4000-8000-000000000000");
    const AIShortIDs ids(std::vector<platform::Uuid>{a, b});
    TimelineEditReport report;
    EXPECT_FALSE(linkageNotes(report, ids));
    report.shortened = {a, b};
    // Shortened subtitles alone give no note. They are listed once something else, such as a move
    // or a deletion, makes a note worthwhile.
    EXPECT_FALSE(linkageNotes(report, ids));
    report = {};
    report.moved = 3;
    EXPECT_EQ(*linkageNotes(report, ids),
              JSONValue::object({{"moved", 3}, {"note", "Linkage is on: items on other tracks followed the V1 clips they sit on."}}));
    // Starts from an empty report so that the earlier count does not carry over.
    report = {};
    report.left = {a};
    report.shortened = {a, b};
    report.deleted = 2;
    report.deletedCues = 2;
    const JSONValue note = *linkageNotes(report, ids);
    EXPECT_EQ(*note["shortened_subtitles"], JSONValue(JSONValue::Array{"aaaaaaaa", "bbbbbbbb"}));
    EXPECT_EQ(*note["deleted_subtitles"], JSONValue(2));
    EXPECT_EQ(*note["deleted"], JSONValue(2));
    // A count of zero is left out of the note instead of being shown as 0.
    EXPECT_FALSE(note["moved"]);
    EXPECT_NE(note["note"]->stringValue()->find("delete them with delete_items"), std::string::npos);
    // The magnet note follows the same rule: nothing moved means no note at all.
    EXPECT_FALSE(magnetNote(0));
    EXPECT_EQ(*(*magnetNote(1))["moved"], JSONValue(1));
}

}  // namespace
}  // namespace tavlen
