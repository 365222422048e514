// The project commands of every edit family through the project's undo history: each is
// one step, undo gives back the state before it and redo the state after it.
#include "Tavlen/editor/controller/ProjectClipCommands.h"

#include <nlohmann/json.hpp>
#include "Tavlen/editor/controller/ProjectItemCommands.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "core/media/FileURL.h"
#include "model/tests/edits/EditTestSupport.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "model/tests/project/ProjectTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace tavlen;
using namespace tavlen::testing;
namespace Clip = tavlen::ProjectClipCommands;
namespace Item = tavlen::ProjectItemCommands;

namespace {

// The tests place this playhead by hand. A seek is only recorded in `sought` and never moves `at`,
// so an empty `sought` after a command means that it did not seek.
class FixedPlayback : public EditPlayback {
public:
    double at = 0;
    std::optional<double> peek;
    std::optional<double> sought;
    double time() const override { return at; }
    std::optional<double> peekTime() const override { return peek; }
    void seek(double t) override { sought = t; }
};

// Keeps a copy of each state handed to the engine, so a test can count the previews that got
// through and look into them. The clock moves only when a test adds to it, which makes the
// throttling repeatable.
class CountingAudio : public LiveAudioTarget {
public:
    double clock = 1;
    bool engine = true;
    std::vector<TimelineState> applied;
    double now() const override { return clock; }
    bool hasEngine() const override { return engine; }
    void apply(const TimelineState& s) override { applied.push_back(s); }
};

// Answers for media files without touching the disk. The two audio methods share one map: a
// missing key is a file that does not exist, a key with an empty value is a file that exists but
// cannot be read. Since `audioDuration` uses `at()`, asking for a file that `fileExists` denies
// would throw.
class FakeReader : public RecordingMediaReader {
public:
    std::optional<MediaInfo> info = videoInfo();
    std::map<std::string, std::optional<double>> audio;  // existing files and what reading them gives
    // Runs inside `probe`, so a test can change the project in the middle of a landing, between
    // its request and its result.
    std::function<void()> whileProbing;
    std::optional<MediaInfo> probe(const std::string&) override {
        if (whileProbing) whileProbing();
        return info;
    }
    std::optional<double> audioDuration(const std::string& url) override { return audio.at(url); }
    bool fileExists(const std::string& url) override { return audio.contains(url); }
};

class ProjectCommands : public ::testing::Test {
public:
    void SetUp() override { ensureApplication(); }
    // The project goes only once its pending work is done. The events left in the queue are then
    // handled while the temporary folder and the environment variables of the fixture still exist.
    void TearDown() override {
        waitUntil([&] { return project->pendingWork() == 0; });
        project.reset();
        QCoreApplication::processEvents();
    }

    // There is no step counter to ask, so this undoes everything, counts, and redoes the same
    // number. The project is left in the state it had, and callers may go on checking that state.
    int undoSteps() {
        int n = 0;
        while (project->canUndo()) {
            project->undo();
            ++n;
        }
        for (int i = 0; i < n; ++i) project->redo();
        return n;
    }

    TempFolder tmp;
    // Members are built in this order and destroyed in reverse: the folder first, then the
    // variables pointing into it, then the project. A project placed above them would be created
    // with the data and cache folders of the user running the tests.
    ScopedEnv data{"XDG_DATA_HOME", (tmp / "data").string()};
    ScopedEnv cache{"XDG_CACHE_HOME", (tmp / "cache").string()};
    std::unique_ptr<VideoEditProject> project = std::make_unique<VideoEditProject>();
    FixedPlayback playback;
    EditClip a = makeClip(0, 4), b = makeClip(4, 4), lane = makeClip(1, 2);
    TextOverlay text;
    FilterClip look;

    // Fills in the fixture's own `a`, `text` and `look` before copying them into the state, so a
    // test can name the items by the ids of those members, and repeated calls give the same ids.
    // Only `a` gets media info and rotation keys; `b` stays without both, for the commands that
    // need them.
    TimelineState sample() {
        TimelineState s;
        a.info = videoInfo();
        a.animation = ClipAnimation{};
        a.animation.edit().rotation.keys = {{1, 10}, {3, 40}};
        s.mainClips = {a, b};
        s.overlayTracks = {laneOf({lane})};
        text.row = 0;
        s.textOverlays = {text};
        look.duration = 3;
        s.filters = {look};
        return s;
    }
};

}  // namespace

TEST_F(ProjectCommands, EveryFamilyIsOneUndoStepThatUndoAndRedoRestore) {
    struct Case {
        const char* what;
        // Takes the fixture as an argument because the project is replaced for each case; the
        // command must run on the one in place at that moment.
        std::function<void(ProjectCommands&)> run;
    };
    const Case cases[] = {
        {"preset",
         [](auto& f) {
             Clip::setPresetAnimation(*f.project, ClipPresetKind::rise, false, {f.a.id, f.b.id});
         }},
        {"intensity", [](auto& f) { Clip::setPresetIntensity(*f.project, 0.2, {f.a.id}); }},
        {"picture fade", [](auto& f) { Clip::setVideoFade(*f.project, 1.5, true, {f.b.id}); }},
        {"speed", [](auto& f) { Clip::setSpeed(*f.project, 2, f.b.id); }},
        {"volume", [](auto& f) { Clip::setVolume(*f.project, 0.3, f.a.id); }},
        {"mute", [](auto& f) { Clip::setMuted(*f.project, true, f.a.id); }},
        {"audio fade", [](auto& f) { Clip::setAudioFade(*f.project, 0.7, false, f.a.id); }},
        {"detach audio", [](auto& f) { Clip::detachAudio(*f.project, f.a.id); }},
        {"volume point", [](auto& f) { Clip::addVolumePoint(*f.project, f.a.id, 1); }},
        {"sound scene", [](auto& f) { Clip::setSoundScene(*f.project, SoundSceneKind::hall, {f.a.id, f.lane.id}); }},
        {"reset gain",
         [](auto& f) {
             // The one case made of two commands. The reset leaves a step of its own, and the
             // volume change adds a second, which is why the count below expects 2 for this name.
             Clip::resetClipGain(*f.project, f.lane.id);
             Clip::setVolume(*f.project, 2, f.lane.id);
         }},
        {"keyframe toggle",
         [](auto& f) { Clip::toggleKeyframe(*f.project, f.a.id, KeyframeProperty::opacity, f.playback); }},
        {"easing", [](auto& f) { Clip::setEasingAtPlayhead(*f.project, KeyframeEasing::snap, f.a.id, f.playback); }},
        {"keyframe reset",
         [](auto& f) { Clip::resetKeyframes(*f.project, f.a.id, KeyframeProperty::rotation, f.playback); }},
        {"placement", [](auto& f) { Clip::setPlacement(*f.project, f.lane.id, 0.3, 0.3, 0.5, 0.5, f.playback); }},
        {"rotation", [](auto& f) { Clip::setRotation(*f.project, f.b.id, 30, f.playback); }},
        {"opacity", [](auto& f) { Clip::setOpacity(*f.project, f.b.id, 0.5, f.playback); }},
        {"crop",
         [](auto& f) {
             Clip::setCrop(*f.project, f.b.id, ClipCrop{0.1, 0.1, 0, 0});
         }},
        {"flips", [](auto& f) { Clip::setFlips(*f.project, f.b.id, true, true); }},
        {"reset transform", [](auto& f) { Clip::resetTransform(*f.project, f.a.id); }},
        {"transition", [](auto& f) { Clip::applyTransition(*f.project, ClipTransition::wipeLeft, f.a.id); }},
        {"look", [](auto& f) { Item::addFilter(*f.project, FilterPreset::coldIron, f.playback); }},
        {"remove look", [](auto& f) { Item::removeFilter(*f.project, f.look.id); }},
        {"marker", [](auto& f) { Item::addMarkerAtPlayhead(*f.project, f.playback); }},
        {"text", [](auto& f) { Item::addTextOverlayAtPlayhead(*f.project, f.playback); }},
        {"number", [](auto& f) { Item::addNumberRollAtPlayhead(*f.project, f.playback); }},
        {"text change",
         [](auto& f) { Item::modifyText(*f.project, f.text.id, [](TextOverlay& t) { t.text = "Hi"; }); }},
        {"text removal", [](auto& f) { Item::removeTextOverlay(*f.project, f.text.id); }},
    };
    for (const Case& c : cases) {
        // A new project for each case, so neither history nor state carries over from the case
        // before.
        project = std::make_unique<VideoEditProject>();
        // Time 2 lies within `a`, between its rotation keys at 1 and 3, so the keyframe commands
        // find the playhead on the clip but not on a key.
        playback.at = 2;
        project->setState(sample());
        // The history is emptied after the sample is installed; what can be undone from here on
        // comes from the command alone.
        project->removeAllUndoActions();
        const TimelineState before = project->state();
        c.run(*this);
        SCOPED_TRACE(c.what);
        const TimelineState after = project->state();
        // Guards the checks below: a command that did nothing would pass the comparisons after
        // undo and redo without proving anything.
        EXPECT_NE(after, before);
        EXPECT_EQ(undoSteps(), std::string(c.what) == "reset gain" ? 2 : 1);
        // The name belongs to the step that would be undone next, so this relies on `undoSteps`
        // having redone everything it undid.
        EXPECT_EQ(project->undoActionName(), "Edit Timeline");
        while (project->canUndo()) project->undo();
        // Undoes until nothing is left rather than once, so the case with two steps also gets back
        // to its start.
        EXPECT_EQ(project->state(), before);
        while (project->canRedo()) project->redo();
        EXPECT_EQ(project->state(), after);
    }
}

// Each command here has a different reason to do nothing: a muted clip, missing media info, an
// unknown id, a value already set, or a playhead off the clip. A step left by one of them would
// give the user an undo that visibly does nothing.
TEST_F(ProjectCommands, EditsThatChangeNothingLeaveNoStep) {
    project->setState(sample());
    project->removeAllUndoActions();
    EditClip muted = makeClip(8, 2);
    muted.isMuted = true;
    // With media info present, the mute is what keeps the audio from being detached; without the
    // info the first call below would be stopped for the same reason as the second.
    muted.info = videoInfo();
    project->mutate([&](TimelineState& s) { s.mainClips.push_back(muted); });
    // Emptied once more because the clip was added through `mutate`, an edit that may be undoable
    // itself.
    project->removeAllUndoActions();
    const platform::Uuid gone = platform::Uuid::random();
    Clip::detachAudio(*project, muted.id);
    Clip::detachAudio(*project, b.id);  // no probed info
    Clip::setPresetAnimation(*project, ClipPresetKind::pop, true, {gone});
    // `b` already runs at speed 1, so the command has nothing to change.
    Clip::setSpeed(*project, 1, b.id);
    Clip::applyTransitionToAllSeams(*project, a.id);  // a has no transition
    Clip::toggleKeyframe(*project, gone, KeyframeProperty::position, FixedPlayback{});
    FixedPlayback offClip;
    // `a` ends at 4 and the last clip at 10, so time 30 is off all of them.
    offClip.at = 30;
    Clip::toggleKeyframes(*project, a.id, offClip);
    Clip::clearVolumeCurve(*project, gone);
    Item::setMarkerText(*project, "x", MarkerRef{MarkerOwner::ruler(), gone});
    EXPECT_FALSE(project->canUndo());
    // `b` carries no upscale record, so there is nothing to go back to, and the refusal is
    // reported through the return value.
    EXPECT_FALSE(Clip::revertUpscale(*project, b.id));
}

TEST_F(ProjectCommands, APresetOnThreeIDsOfWhichOneIsGoneIsOneStep) {
    project->setState(sample());
    project->removeAllUndoActions();
    // The unknown id stands in the middle on purpose: it must be skipped without stopping the clip
    // after it. The `true` picks the exit animation, as the two checks of `exit` show.
    Clip::setPresetAnimation(*project, ClipPresetKind::wipe, true, {a.id, platform::Uuid::random(), lane.id});
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_EQ(project->state().mainClips[0].presetAnimation.exit, ClipPresetKind::wipe);
    EXPECT_EQ(project->state().overlayTracks[0].clips[0].presetAnimation.exit, ClipPresetKind::wipe);
}

// `b` on the main track and the lane clip share a link group. The same command runs with linkage
// off and then on, and only the second run may change the partner.
TEST_F(ProjectCommands, SpeedFollowsLinkPartnersOnlyWithLinkageOn) {
    TimelineState s = sample();
    const platform::Uuid group = platform::Uuid::random();
    s.mainClips.edit(1).linkGroup = group;
    s.overlayTracks.edit(0).clips.edit(0).linkGroup = group;
    project->setLinkageEnabled(false);
    project->setState(s);
    // Asks for 10 and gets 8: the speed is limited, not refused.
    Clip::setSpeed(*project, 10, b.id);
    EXPECT_DOUBLE_EQ(project->state().mainClips[1].speed, 8);
    EXPECT_DOUBLE_EQ(project->state().overlayTracks[0].clips[0].speed, 1);

    project->setLinkageEnabled(true);
    // Installs the untouched copy again, so both clips are back at their first speed and the 2
    // below can only come from the second command.
    project->setState(s);
    Clip::setSpeed(*project, 2, b.id);
    EXPECT_DOUBLE_EQ(project->state().mainClips[1].speed, 2);
    EXPECT_DOUBLE_EQ(project->state().overlayTracks[0].clips[0].speed, 2);
}

// Both selected clips lie under the playhead and both receive a marker, but the selection can hold
// one marker reference. It ends up on the lane clip's marker, and the clips leave the selection.
TEST_F(ProjectCommands, AddingAMarkerSelectsOnlyIt) {
    TimelineState s = sample();
    project->setState(s);
    EditSelection sel;
    sel.clipIDs = {a.id, lane.id};
    project->setSelection(sel);
    playback.at = 2;
    Item::addMarkerAtPlayhead(*project, playback);
    ASSERT_TRUE(project->selection().markerRef);
    EXPECT_EQ(project->selection().markerRef->owner, MarkerOwner::clip(lane.id));
    EXPECT_TRUE(project->selection().clipIDs.empty());
    EXPECT_EQ(project->state().mainClips[0].markers.size(), 1u);
    const MarkerRef ref = *project->selection().markerRef;
    // The history was not emptied in this test and still holds one step, so neither `setState` nor
    // `setSelection` adds one. The two markers together are that single step.
    EXPECT_EQ(undoSteps(), 1);

    // Deleting the selected marker must also clear the reference to it, or the selection would
    // point at a marker that is gone.
    Item::deleteMarker(*project, ref);
    EXPECT_FALSE(project->selection().markerRef);
    EXPECT_TRUE(project->state().overlayTracks[0].clips[0].markers.empty());

    // Nothing under the playhead: nothing changes and the selection stays.
    project->setSelection(sel);
    playback.at = 50;
    Item::addMarkerAtPlayhead(*project, playback);
    EXPECT_EQ(project->selection(), sel);
}

// The state `s` is kept for the end, where two undos, one for the text and one for the number,
// must give it back exactly.
TEST_F(ProjectCommands, ANewTextIsSelectedAloneOnItsOwnRow) {
    TimelineState s = sample();
    TextOverlay second;
    second.row = 1;
    s.textOverlays.push_back(second);
    project->setState(s);
    project->removeAllUndoActions();
    EditSelection sel;
    sel.clipIDs = {a.id};
    project->setSelection(sel);
    playback.at = 12.5;
    const platform::Uuid id = Item::addTextOverlayAtPlayhead(*project, playback);
    // A reference into the project's own list, so it is read completely before the next command
    // adds to that list.
    const TextOverlay& added = project->state().textOverlays.back();
    EXPECT_EQ(added.id, id);
    // Rows 0 and 1 are in use, so the new text gets 2.
    EXPECT_EQ(added.row, 2);
    EXPECT_DOUBLE_EQ(added.timelineStart, 12.5);
    EXPECT_DOUBLE_EQ(added.duration, 3);
    EXPECT_EQ(project->selection().textIDs, (std::set<platform::Uuid>{id}));
    EXPECT_TRUE(project->selection().clipIDs.empty());
    EXPECT_EQ(project->textEditingRequest(), id) << "a plain text opens its inline editor";
    // Cleared by hand, because a request left over from the plain text would hide whether the
    // number made one.
    project->setTextEditingRequest(std::nullopt);
    Item::addNumberRollAtPlayhead(*project, playback);
    EXPECT_EQ(project->textEditingRequest(), std::nullopt) << "a rolling number gets no editing request";
    project->undo();
    project->undo();
    EXPECT_EQ(project->state(), s);
}

// The same library pick does one of two things, depending on how many looks are selected: exactly
// one is changed in place, with two it adds another look. Selected clips play no part in that
// choice.
TEST_F(ProjectCommands, TheLibraryPickChangesTheOneSelectedLookOrAddsOne) {
    project->setState(sample());
    EditSelection sel;
    sel.filterIDs = {look.id};
    sel.clipIDs = {a.id, b.id};
    project->setSelection(sel);
    Item::applyFilterPreset(*project, FilterPreset::neon, playback);
    EXPECT_EQ(project->state().filters.size(), 1u);
    EXPECT_EQ(project->state().filters[0].preset, FilterPreset::neon);
    // A change in place keeps the whole selection, the clips included, whereas an added look is
    // selected alone, as checked below.
    EXPECT_EQ(project->selection(), sel);

    // On a grid of 24 frames per second 12.4 is frame 297.6, and the nearest frame would start at
    // about 12.417. Rounding to the grid would therefore show in the check.
    playback.peek = 12.4;
    const platform::Uuid added = Item::addFilter(*project, FilterPreset::warmSun, playback);
    ASSERT_EQ(project->state().filters.size(), 2u);
    // At the peek time itself, also inside a frame of the project's 24 fps grid.
    EXPECT_DOUBLE_EQ(project->state().filters[1].timelineStart, 12.4);
    EXPECT_EQ(project->selection().filterIDs, (std::set<platform::Uuid>{added}));
    EXPECT_TRUE(project->selection().clipIDs.empty());

    // The `true` extends the selection instead of replacing it, so the look just added and the
    // first one are now both selected.
    Item::selectFilter(*project, look.id, true);
    EXPECT_EQ(project->selection().filterIDs.size(), 2u);
    Item::applyFilterPreset(*project, FilterPreset::inkShadow, playback);
    EXPECT_EQ(project->state().filters.size(), 3u);
    // A peek time wins over the playhead while it is set, so it has to be cleared before the
    // playhead can decide the start.
    playback.peek.reset();
    playback.at = 3;
    Item::addFilter(*project, FilterPreset::warmSun, playback);
    EXPECT_DOUBLE_EQ(project->state().filters.back().timelineStart, 3) << "without a peek, at the playhead";
    playback.at = -0.2;
    Item::addFilter(*project, FilterPreset::warmSun, playback);
    EXPECT_DOUBLE_EQ(project->state().filters.back().timelineStart, 0) << "never before 0";
}

// Previews are built from the project's state, sent to the engine and forgotten. With the clock at
// 1, 1.03, 1.06 and 1.16 four calls are made and three get through: the one at 1.03 comes too soon
// after the first and is dropped.
TEST_F(ProjectCommands, VolumePreviewsReachTheEngineOnlyAndNeverTheState) {
    project->setState(sample());
    project->removeAllUndoActions();
    const TimelineState before = project->state();
    CountingAudio audio;
    // Asks for 3, while the state that reaches the engine holds 2, so a preview is limited just
    // like a stored volume would have to be.
    Item::previewTrackVolume(*project, audio, 3, TrackSlot::overlay(0));
    audio.clock += 0.03;
    Item::previewMasterVolume(*project, audio, 0.5);
    audio.clock += 0.03;
    // Repeats the dropped value 0.06 s after the last preview that was sent, which is late enough.
    // The dropped call itself does not restart the wait.
    Item::previewMasterVolume(*project, audio, 0.5);
    audio.clock += 0.1;
    // There is no overlay lane 5, so the state goes out unchanged. It equals `before` also in its
    // master volume, so the 0.5 previewed earlier was not carried along.
    Item::previewTrackVolume(*project, audio, 1, TrackSlot::overlay(5));
    ASSERT_EQ(audio.applied.size(), 3u);
    EXPECT_DOUBLE_EQ(audio.applied[0].overlayTracks[0].volume, 2);
    EXPECT_DOUBLE_EQ(audio.applied[1].masterVolume, 0.5);
    EXPECT_EQ(audio.applied[2], before);
    EXPECT_EQ(project->state(), before);
    EXPECT_FALSE(project->canUndo());

    // The plain base class stands for having no engine. Its throttle still reports 0 as the last
    // preview, so the call was not even noted as sent.
    LiveAudioTarget none;
    Item::previewTrackVolume(*project, none, 0.2, TrackSlot::main());
    EXPECT_DOUBLE_EQ(none.throttle.lastPreview(), 0);
}

// A row click adds the row's items while they are not all selected and takes them out once they
// are. In both directions the selection outside the row, here `a`, stays.
TEST_F(ProjectCommands, RowHeadersSelectAndToggle) {
    project->setState(sample());
    const std::set<platform::Uuid> row{lane.id};
    Item::select(*project, SelectionKind::clip, {a.id});
    Item::selectRowItems(*project, SelectionKind::clip, row, true);
    EXPECT_EQ(project->selection().clipIDs, (std::set<platform::Uuid>{a.id, lane.id}));
    Item::selectRowItems(*project, SelectionKind::clip, row, true);
    EXPECT_EQ(project->selection().clipIDs, (std::set<platform::Uuid>{a.id}));
    Item::selectAll(*project);
    EXPECT_EQ(project->selection().clipIDs.size(), 3u);
    // Three clips are selected, and a single selected clip is reported only when there is no
    // choice to make.
    EXPECT_EQ(Item::selectedClip(*project), std::nullopt);
}

// The movie and its microphone file land as two clips, and the empty project takes its canvas from
// the movie. Clips and canvas belong to one step: a single undo must give back a completely empty
// timeline, ratio included.
TEST_F(ProjectCommands, LandingARecordingAdoptsTheCanvasOfAnEmptyProject) {
    FakeReader reader;
    reader.audio["file:///r/mic.m4a"] = 9.5;
    Item::FinishedRecording rec{{"file:///r/s.mov", "file:///r/mic.m4a"}, false, std::nullopt};
    // The request remembers the project as it was when recording was asked for: its document
    // generation, canvas ratio, count of canvas edits and whether it had pictures. Landing
    // compares these with the present.
    Item::RecordingRequest request{project->documentGeneration(), "auto", 0, false};
    project->setNotice("old");
    const auto ids = Item::landScreenRecording(*project, rec, request, 0, reader, playback, true);
    ASSERT_TRUE(ids);
    ASSERT_EQ(ids->size(), 2u);
    EXPECT_EQ(project->state().canvasRatio, CanvasRatio::wide16x9);
    // The returned ids come in a fixed order, the movie first and the microphone second; the
    // selection below relies on it and holds the movie only.
    EXPECT_EQ(project->state().mainClips[0].id, (*ids)[0]);
    EXPECT_EQ(project->state().audioTracks[0].clips[0].id, (*ids)[1]);
    EXPECT_EQ(project->selection().clipIDs, (std::set<platform::Uuid>{(*ids)[0]}));
    EXPECT_EQ(playback.sought, 0);
    // A landing with nothing to report removes the old notice rather than leaving it to be read as
    // its own result.
    EXPECT_EQ(project->notice(), std::nullopt);
    EXPECT_EQ(undoSteps(), 1);
    project->undo();
    EXPECT_EQ(project->state(), TimelineState{});
}

// Three outcomes are told apart: no landing with a notice, no landing with the notice left alone,
// and a landing with or without a remark. Where several remarks would fit, the unreadable
// microphone comes before the partial recording, and a given reason replaces the general text.
TEST_F(ProjectCommands, LandingNoticesAndRefusals) {
    struct Case {
        const char* what;
        bool probes;
        std::optional<std::optional<double>> mic;  // none: no file; else what reading gives
        bool partial;
        std::optional<std::string> reason;
        bool otherDocument;
        bool lands;
        std::size_t clips;
        std::optional<std::string> notice;
    };
    // In the microphone column `std::nullopt` leaves the outer optional empty, so no file exists.
    // `std::optional<double>{}` fills the outer one with an empty inner one: the file exists, but
    // reading it fails. Only the second case is worth a notice.
    const Case cases[] = {
        {"unreadable movie", false, std::nullopt, false, std::nullopt, false, false, 0,
         "The recording couldn’t be read, so it wasn’t added to the timeline."},
        {"another document opened", true, std::nullopt, false, std::nullopt, true, false, 0, "before"},
        {"unreadable microphone", true, std::optional<double>{}, true, std::nullopt, false, true, 1,
         "The screen recording was added, but the microphone track couldn’t be read and was left out."},
        {"partial", true, 4.0, true, std::nullopt, false, true, 2, "A partial recording was added to the timeline."},
        {"partial with a reason", true, std::nullopt, true, "The disk filled up.", false, true, 1,
         "The disk filled up."},
        {"microphone file gone", true, std::nullopt, false, std::nullopt, false, true, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        project = std::make_unique<VideoEditProject>();
        project->setNotice("before");
        FakeReader reader;
        if (!c.probes) reader.info.reset();
        if (c.mic) reader.audio["file:///r/m.m4a"] = *c.mic;
        // Starts a new document generation while the movie is being probed. The request still
        // holds the earlier number, so the result belongs to a document no longer open and is
        // dropped without touching the notice.
        if (c.otherDocument) reader.whileProbing = [&] { project->startNewDocumentGeneration(); };
        Item::FinishedRecording rec{{"file:///r/s.mov", "file:///r/m.m4a"}, c.partial, c.reason};
        Item::RecordingRequest request{project->documentGeneration(), "auto", 0, false};
        const auto ids = Item::landScreenRecording(*project, rec, request, 0, reader, playback, false);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ids.has_value(), c.lands);
        if (ids) {
            EXPECT_EQ(ids->size(), c.clips);
        }
        EXPECT_EQ(project->notice(), c.notice);
        // The last argument of the landing is `false` here, so even a recording that lands leaves
        // the selection empty.
        EXPECT_TRUE(project->selection().clipIDs.empty());
    }
}

// The same movie turned the canvas to 16:9 in the landing test above. Each case here breaks
// exactly one of the conditions for that and leaves the others fulfilled, so each condition is
// shown to be enough on its own to keep the canvas.
TEST_F(ProjectCommands, TheCanvasStaysWhenTheProjectHadPicturesOrItsCanvasWasEdited) {
    struct Case {
        const char* what;
        bool hadVisual, hasVisualNow;
        std::string snapshot;
        std::uint64_t canvasEdits;
    } cases[] = {
        {"had pictures", true, false, "auto", 0},
        {"has pictures now", false, true, "auto", 0},
        {"ratio changed since", false, false, "square", 0},
        {"canvas edited since", false, false, "auto", 1},
    };
    for (const Case& c : cases) {
        project = std::make_unique<VideoEditProject>();
        if (c.hasVisualNow) project->setState(sample());
        FakeReader reader;
        // The request always states 0 canvas edits; the present count is passed separately to the
        // landing, so the last case differs by 1.
        Item::RecordingRequest request{project->documentGeneration(), c.snapshot, 0, c.hadVisual};
        Item::landScreenRecording(*project, {{"file:///r/s.mov", std::nullopt}, false, std::nullopt}, request,
                                  c.canvasEdits, reader, playback, false);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(project->state().canvasRatio, CanvasRatio::automatic);
    }
}

// The session id is stored as the link group of the landed clips, and a second landing finds them
// by it. It then returns the same ids, adds nothing and only explains itself in the notice.
TEST_F(ProjectCommands, ARecoveredRecordingLandsOnce) {
    FakeReader reader;
    const platform::Uuid session = platform::Uuid::random();
    // The microphone path is not listed in the reader, so that file does not exist. One clip
    // lands, and for a recovered recording the missing track is mentioned.
    Item::FinishedRecording rec{{"file:///r/s.mov", "file:///r/m.m4a"}, true, std::nullopt};
    const auto first =
        Item::landRecoveredRecording(*project, rec, project->documentGeneration(), session, reader, playback, false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), 1u);
    EXPECT_EQ(project->notice(), "The recovered recording was added, but its microphone track couldn’t be read.");
    EXPECT_EQ(project->state().mainClips[0].linkGroup, session);
    const TimelineState after = project->state();
    const auto second =
        Item::landRecoveredRecording(*project, rec, project->documentGeneration(), session, reader, playback, false);
    EXPECT_EQ(second, first);
    EXPECT_EQ(project->notice(), "That recording is already in the timeline.");
    EXPECT_EQ(project->state(), after);
    EXPECT_EQ(undoSteps(), 1);

    // The movie is now unreadable, and the call uses a new session id, because the old one would
    // be answered with the clips already landed.
    reader.info.reset();
    EXPECT_FALSE(Item::landRecoveredRecording(*project, rec, project->documentGeneration(), platform::Uuid::random(),
                                              reader, playback, false));
    EXPECT_EQ(project->notice(), "That recovered recording couldn’t be read.");
}

TEST_F(ProjectCommands, RevertingAnUpscaleFindsTheOriginalAndIsOneStep) {
    // A real file, since the lookup of the original asks the disk and not the record alone.
    const auto original = writeFile(tmp / "media/clip.mov", "original");
    TimelineState s = sample();
    ClipUpscaleRecord record;
    record.originalURL = FileURL::fromPath(original);
    record.sourceOffset = 2.5;
    s.mainClips.edit(0).upscale = record;
    project->setState(s);
    project->removeAllUndoActions();
    EXPECT_EQ(Clip::upscaleOriginalURL(*project, a.id), record.originalURL);
    EXPECT_TRUE(Clip::revertUpscale(*project, a.id));
    EXPECT_EQ(project->state().mainClips[0].sourceURL, record.originalURL);
    // The record's offset of 2.5 becomes the clip's start in the original, so the clip keeps
    // showing the same part of the recording.
    EXPECT_DOUBLE_EQ(project->state().mainClips[0].sourceStart, 2.5);
    EXPECT_EQ(undoSteps(), 1);
    // Brings the upscale record back. Without this undo the refusals below would come from the
    // missing record and not from the missing file.
    project->undo();
    EXPECT_EQ(project->state(), s);

    // An original that is nowhere cannot be reverted to.
    std::filesystem::remove(original);
    EXPECT_EQ(Clip::upscaleOriginalURL(*project, a.id), std::nullopt);
    EXPECT_FALSE(Clip::revertUpscale(*project, a.id));
}

// An original moved into the project folder is found there: the revert relinks every reference
// to the old path, other clips' included, and goes back to it, saved project or not.
TEST_F(ProjectCommands, RevertingAnUpscaleGoesBackToAMovedOriginal) {
    struct Case {
        const char* name;
        bool saved;
        bool reverted;
    };
    for (const Case& k : {Case{"a saved project searches its folder", true, true},
                          Case{"a project never saved searches no folder", false, false}}) {
        SCOPED_TRACE(k.name);
        TempFolder here;
        // This path is never written, so the recorded original is missing in both cases; a file of
        // the same name lies in the project's folder.
        const std::filesystem::path gone = here / "elsewhere/clip.mov";
        const std::filesystem::path moved = writeFile(here / "project/media/clip.mov", "original");
        project = std::make_unique<VideoEditProject>();
        // The folder to search comes from the document's own location, which a project never saved
        // does not have.
        if (k.saved) project->setDocumentURL(here / "project/film.orvik");
        TimelineState s = sample();
        ClipUpscaleRecord record;
        record.originalURL = FileURL::fromPath(gone);
        s.mainClips.edit(0).upscale = record;
        s.mainClips.edit(1).sourceURL = record.originalURL;  // another clip on the same original
        project->setState(s);
        project->removeAllUndoActions();
        EXPECT_EQ(Clip::revertUpscale(*project, a.id), k.reverted);
        if (!k.reverted) {
            // A refused revert must leave everything alone, so the second clip still points at the
            // old path as well.
            EXPECT_EQ(project->state(), s);
            continue;
        }
        // Compared in canonical form, because the temporary folder may itself be reached through a
        // symbolic link.
        const std::string found = FileURL::fromPath(std::filesystem::canonical(moved));
        EXPECT_EQ(FileURL::toPath(project->state().mainClips[0].sourceURL).value_or(""), std::filesystem::canonical(moved));
        EXPECT_FALSE(project->state().mainClips[0].upscale);
        EXPECT_EQ(FileURL::toPath(project->state().mainClips[1].sourceURL).value_or(""), std::filesystem::canonical(moved))
            << "every reference to the old path is relinked; found as " << found;
        // Relinking both clips and reverting the first count as one step together.
        EXPECT_EQ(undoSteps(), 1);
    }
}

TEST_F(ProjectCommands, JumpingSeeksThePlayheadToTheNextKey) {
    project->setState(sample());
    playback.at = 0;
    // `true` looks forward. From 0 the next rotation key of `a`, which starts at 0, is the one at
    // 1.
    Clip::jumpToKeyframe(*project, a.id, KeyframeProperty::rotation, true, playback);
    EXPECT_EQ(playback.sought, 1);
    playback.sought.reset();
    playback.at = 3;
    // Without a property the keys of all properties count. Time 3 is on the last key, so there is
    // nothing ahead and no seek may be made, which is why `sought` was emptied first.
    Clip::jumpToKeyframe(*project, a.id, std::nullopt, true, playback);
    EXPECT_EQ(playback.sought, std::nullopt);
}
