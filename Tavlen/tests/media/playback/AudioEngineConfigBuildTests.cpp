/*
 * Checks how a timeline is turned into the audio engine's configuration: tracks of segments, each
 * with a start, an end, a speed and a gain over time. The tests build small timelines with clip()
 * and lane(), pass them to build() and read the tracks back. They cover which clips are left out,
 * how starts, speeds and fades are adjusted, and how tracks are named. The last one fixes which
 * edits count as a change of structure, compared through hasSameStructure().
 */
#include "Tavlen/media/playback/AudioEngineConfigBuild.h"

#include <gtest/gtest.h>

using namespace tavlen;
using platform::audio::AudioEngineConfig;

namespace {

// Clips are audio-only unless the caller says otherwise, and they carry no probe facts, so a test
// sets info itself where that matters.
EditClip clip(double start, double duration, bool audio = true) {
    EditClip c;
    c.sourceURL = "/tmp/sound.wav";
    c.sourceDuration = duration;
    c.timelineStart = start;
    c.isAudioOnly = audio;
    return c;
}

EditLane lane(std::vector<EditClip> clips) {
    EditLane l;
    l.clips = SharedList<EditClip>(clips);
    return l;
}

float gainAt(const AudioEngineConfig::Segment& s, double t) { return s.gainAt(t); }

std::vector<std::string> names(const AudioEngineConfig& c) {
    std::vector<std::string> out;
    for (const auto& t : c.tracks) out.push_back(t.name);
    return out;
}

}  // namespace

TEST(AudioEngineConfigBuild, LeavesOutWhatCannotBeHeard) {
    EditClip muted = clip(0, 2);
    muted.isMuted = true;
    EditClip hidden = clip(2, 2);
    hidden.isHidden = true;
    EditClip silentVideo = clip(4, 2, false);
    // This clip has facts that report no sound, unlike the clips whose info is unset.
    silentVideo.info = MediaInfo{};
    EditClip stillPending = clip(6, 2);
    stillPending.needsStillConversion = true;
    EditClip heard = clip(8, 2);

    TimelineState s;
    s.mainClips = SharedList<EditClip>({muted, hidden, silentVideo, stillPending, heard});
    EditLane hiddenLane = lane({clip(0, 1)});
    hiddenLane.isHidden = true;
    // The second overlay lane is visible, but its clip is neither audio-only nor probed, so it
    // yields no track. The same kind of clip in an audio lane does.
    s.overlayTracks = SharedList<EditLane>({hiddenLane, lane({clip(0, 1, false)})});
    // An audio lane's clip sounds even without probe facts.
    s.audioTracks = SharedList<EditLane>({lane({clip(1, 1, false)})});
    const AudioEngineConfig c = AudioEngineConfigBuild::build(s);
    ASSERT_EQ(names(c), (std::vector<std::string>{"main", "A1"}));
    ASSERT_EQ(c.tracks[0].segments.size(), 1u);
    EXPECT_EQ(c.tracks[0].segments[0].clipID, heard.id);
    EXPECT_EQ(c.tracks[1].meterKey, s.audioTracks[0].id.toString());

    // With the main track hidden and the audio lanes gone, only the silent overlay lanes remain,
    // and a lane without segments gives no track.
    s.mainHidden = true;
    s.audioTracks = {};
    EXPECT_TRUE(AudioEngineConfigBuild::build(s).tracks.empty());
}

TEST(AudioEngineConfigBuild, ClosesGapsBelowTenMillisecondsOnTheMainTrack) {
    struct Case {
        double secondStart;
        double expectedStart;
    };
    // 2.010 − 2.0 is just under 0.01 in binary: closed, as the picture's insertion closes it.
    for (const Case& c : {Case{2.005, 2.0}, Case{2.0099, 2.0}, Case{2.010, 2.0}, Case{2.0101, 2.0101},
                          Case{1.5, 1.5}}) {
        SCOPED_TRACE(c.secondStart);
        TimelineState s;
        s.mainClips = SharedList<EditClip>({clip(0, 2), clip(c.secondStart, 2)});
        // Copying the segments lets them outlive the temporary configuration, and at() throws
        // instead of reading an absent track.
        const auto segs = AudioEngineConfigBuild::build(s).tracks.at(0).segments;
        ASSERT_EQ(segs.size(), 2u);
        EXPECT_DOUBLE_EQ(segs[1].start, c.expectedStart);
        EXPECT_DOUBLE_EQ(segs[1].sourceStart, 0);  // the source start stays
    }
}

TEST(AudioEngineConfigBuild, FitsFadesAndTransitionsIntoTheGain) {
    EditClip a = clip(0, 4);
    a.fadeInDuration = 3;
    a.fadeOutDuration = 2;
    TimelineState s;
    s.mainClips = SharedList<EditClip>({a});
    // The configuration needs a name here because seg refers into it.
    const auto config = AudioEngineConfigBuild::build(s);
    const auto& seg = config.tracks.at(0).segments.at(0);
    // 3 s + 2 s on a 4 s clip become 2.4 s and 1.6 s.
    EXPECT_NEAR(gainAt(seg, 1.2), 0.5f, 1e-3);
    EXPECT_NEAR(gainAt(seg, 2.4), 1.0f, 1e-3);
    EXPECT_NEAR(gainAt(seg, 3.2), 0.5f, 1e-3);

    EditClip first = clip(0, 4), second = clip(4, 4);
    first.transitionAfter = ClipTransition::crossFade;
    first.transitionDuration = 0.5;
    // Spare source media on both sides, so the overlap sounds (held frames carry no sound).
    first.info = MediaInfo{};
    // The first clip uses 4 s of its 10 s of media, so 6 s are spare after its end; the second
    // starts 1 s into its source and has that second spare before it.
    first.info.edit().duration = 10;
    second.sourceStart = 1;
    s.mainClips = SharedList<EditClip>({first, second});
    const auto segs = AudioEngineConfigBuild::build(s).tracks.at(0).segments;
    ASSERT_EQ(segs.size(), 2u);
    // The clips overlap by the transition; the first fades out and the second in across it.
    EXPECT_LT(segs[1].start, segs[0].end);
    // The overlap is 0.5 s long, so 0.25 s from either end is its middle, where both gains are one
    // half.
    EXPECT_NEAR(gainAt(segs[0], segs[0].end - 0.25), 0.5f, 0.02);
    EXPECT_NEAR(gainAt(segs[1], segs[1].start + 0.25), 0.5f, 0.02);
}

TEST(AudioEngineConfigBuild, ClampsSpeedAndDropsClipsWithoutMedia) {
    EditClip slow = clip(0, 1);
    slow.speed = 0.01;
    // The slow clip lasts until 20 s, so a start at 30 s keeps the two clips apart.
    EditClip held = clip(30, 1);
    held.renderHoldHead = 0.5;
    // The held frames take 0.995 s of the 1 s clip; the 0.005 s of moving media left over is too
    // little for a segment.
    held.renderHoldTail = 0.495;
    TimelineState s;
    s.mainClips = SharedList<EditClip>({slow, held});
    const auto segs = AudioEngineConfigBuild::build(s).tracks.at(0).segments;
    ASSERT_EQ(segs.size(), 1u);
    // The speed is raised from 0.01 to 0.05, so 1 s of source lasts 1 / 0.05 = 20 s.
    EXPECT_DOUBLE_EQ(segs[0].speed, 0.05);
    EXPECT_DOUBLE_EQ(segs[0].end, 20.0);
}

TEST(AudioEngineConfigBuild, NamesLanesByTheirPlaceAndOrdersTheirClips) {
    EditClip late = clip(5, 1), early = clip(1, 1), alsoEarly = clip(1, 2);
    EditClip mutedOnly = clip(0, 1);
    mutedOnly.isMuted = true;
    TimelineState s;
    s.overlayTracks = SharedList<EditLane>({lane({mutedOnly}), lane({mutedOnly}), lane({late, early, alsoEarly})});
    const AudioEngineConfig c = AudioEngineConfigBuild::build(s);
    // Overlay lanes count from V2, and silent lanes keep their number, so the third lane is V4
    // although it is the sole track.
    ASSERT_EQ(names(c), (std::vector<std::string>{"V4"}));
    const auto& segs = c.tracks[0].segments;
    ASSERT_EQ(segs.size(), 3u);
    // Segments are sorted by start, and the two clips that start at 1 s keep the order they had in
    // the lane.
    EXPECT_EQ(segs[0].clipID, early.id);
    EXPECT_EQ(segs[1].clipID, alsoEarly.id);
    EXPECT_EQ(segs[2].clipID, late.id);
    EXPECT_EQ(c.tracks[0].meterKey, s.overlayTracks[2].id.toString());
}

TEST(AudioEngineConfigBuild, StructureChangesOnlyWithWhatNeedsNewDecoders) {
    EditClip a = clip(0, 2);
    TimelineState base;
    base.mainClips = SharedList<EditClip>({a});
    base.audioTracks = SharedList<EditLane>({lane({clip(0, 1)})});
    const AudioEngineConfig before = AudioEngineConfigBuild::build(base);

    struct Case {
        const char* name;
        std::function<void(TimelineState&)> edit;
        bool same;
    };
    const Case cases[] = {
        {"volume", [](TimelineState& s) { s.mainClips.edit(0).volume = 0.3; }, true},
        {"fades", [](TimelineState& s) { s.mainClips.edit(0).fadeInDuration = 0.5; }, true},
        {"lane volume and master", [](TimelineState& s) { s.audioTracks.edit(0).volume = 0.2; s.masterVolume = 0.5; }, true},
        {"trim", [](TimelineState& s) { s.mainClips.edit(0).sourceDuration = 1.5; }, false},
        {"move", [](TimelineState& s) { s.mainClips.edit(0).timelineStart = 0.5; }, false},
        {"speed", [](TimelineState& s) { s.mainClips.edit(0).speed = 2; }, false},
        {"scene added", [](TimelineState& s) { s.mainClips.edit(0).soundScene = SoundScene{}; }, false},
        {"lane inserted before", [](TimelineState& s) { s.audioTracks = SharedList<EditLane>({lane({clip(9, 1)}), s.audioTracks[0]}); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each edit is made on a fresh copy, so one case cannot affect the next.
        TimelineState s = base;
        c.edit(s);
        EXPECT_EQ(AudioEngineConfigBuild::build(s).hasSameStructure(before), c.same);
    }

    // A scene's kind and amount are not structure once the scene is there.
    TimelineState withScene = base;
    // Adding a scene is a structural change, as the table above shows, so both timelines compared
    // here already have one and differ just in its kind and amount.
    withScene.mainClips.edit(0).soundScene = SoundScene{};
    TimelineState otherScene = withScene;
    otherScene.mainClips.edit(0).soundScene.edit().kind = SoundSceneKind::hall;
    otherScene.mainClips.edit(0).soundScene.edit().amount = 0.3;
    EXPECT_TRUE(AudioEngineConfigBuild::build(otherScene, false).hasSameStructure(AudioEngineConfigBuild::build(withScene, false)));
}
