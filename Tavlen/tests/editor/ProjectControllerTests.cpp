/*
 * Exercises VideoEditProject against small fakes: a preview engine that records its builds, an
 * audio sink that counts mix updates and a settings store held in memory. Tests change the
 * timeline through mutate, liveEdit, commit or a named setter, then compare whole TimelineState
 * values, the undo history, the selection and the rebuild flag. Rebuilds are debounced and finish
 * later, so tests that count them or read the flag after a setup edit first call settle(). The
 * fixture and its project are new for each test, while further projects from make() share the same
 * services.
 */
#include "Tavlen/editor/workspace/OpenProjects.h"

#include <nlohmann/json.hpp>
#include "model/timeline/SettingsStore.h"
#include "Tavlen/editor/controller/PreviewScheduler.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

// Build and install do no real work, so a test can see how many builds ran and which state was
// shown. The counter is atomic, which lets build() run on a thread other than the one reading it;
// builtVolumes has no such protection, so install() has to run on the test's thread.
class CountingPreview : public PreviewEngine {
public:
    std::atomic<int> builds{0};
    std::vector<double> builtVolumes;  // master volume of each installed build
    Build build(const TimelineState& state) override {
        ++builds;
        Build b;
        // Only the main track decides this: a timeline with clips on overlay or audio lanes alone
        // still reports no asset.
        b.hasAsset = !state.mainClips.empty();
        b.renderSize = state.canvasSize();
        return b;
    }
    void install(const TimelineState& state, const Build&) override { builtVolumes.push_back(state.masterVolume); }
};

// The plain engine flag lets a test switch between a running engine and none in the middle of a
// project's life. States handed over are counted, not kept, so a test learns that the mix was sent
// but not what was in it.
class FakeAudio : public PreviewAudio {
public:
    bool engine = false;
    int applied = 0;
    bool hasEngine() const override { return engine; }
    void apply(const TimelineState&) override { ++applied; }
};

// Counts the emissions of one signal.
struct Spy {
    int n = 0;
    QObject scope;  // disconnects when the spy goes
    template <typename Obj, typename Signal>
    Spy(Obj* object, Signal signal) {
        // The lambda captures this, so scope is passed as the context object. Being declared after
        // n, scope is destroyed first, and Qt drops the connection while the counter still exists.
        // A QObject member also makes Spy impossible to copy, which keeps the captured pointer
        // valid.
        QObject::connect(object, signal, &scope, [this] { ++n; });
    }
    int count() const { return n; }
};

// With the default length, starts of 0 and 2 make two clips that touch, while starts of 0 and 5
// leave a gap of 3 s. The tests on seams and on the magnet depend on these distances.
EditClip clipAt(double start, double length = 2) {
    EditClip c;
    c.sourceURL = "file:///media/a.mov";
    c.sourceDuration = length;
    c.timelineStart = start;
    return c;
}

class ProjectController : public ::testing::Test {
protected:
    void SetUp() override { ensureApplication(); }

    std::shared_ptr<CountingPreview> preview = std::make_shared<CountingPreview>();
    std::shared_ptr<FakeAudio> audio = std::make_shared<FakeAudio>();
    std::shared_ptr<InMemorySettingsStore> settings = std::make_shared<InMemorySettingsStore>();

    // Gives a separate project on the fixture's three services at each call. A test can therefore
    // open several projects side by side and see what one passes to another through the shared
    // settings.
    std::unique_ptr<VideoEditProject> make() {
        ProjectServices services;
        services.preview = preview;
        services.audio = audio;
        services.settings = settings;
        services.videoEngine = [] { return std::nullopt; };
        return std::make_unique<VideoEditProject>(std::move(services));
    }

    // Has to stay below preview, audio and settings: members are initialized in the order of their
    // declaration, and make() reads all three. Moved above them, it would copy shared pointers
    // that are not constructed yet.
    std::unique_ptr<VideoEditProject> project = make();

    // Lays n clips of 2 s end to end on the main track, so n = 3 gives starts of 0, 2 and 4. The
    // history is cleared afterwards so that the setup is not an undo step of its own. A rebuild
    // asked for by this edit can still be pending on return.
    void withClips(int n) {
        project->mutate([n](TimelineState& s) {
            std::vector<EditClip> clips;
            for (int i = 0; i < n; ++i) clips.push_back(clipAt(2.0 * i));
            s.mainClips = clips;
        });
        project->removeAllUndoActions();
    }
    // Waits for the fixture's own project, not for others made with make(). The result of the wait
    // is dropped, so running out of time is not reported here but shows in whatever the test
    // checks next.
    void settle() {
        waitUntil([&] { return !project->isRebuilding(); });
    }
};

}  // namespace

// A new timeline already has a master volume of 1, so the edit runs but yields an equal state. It
// is the comparison of states that counts, not the fact that mutate was called.
TEST_F(ProjectController, AnEditThatChangesNothingLeavesNoTrace) {
    Spy rebuilds(&project->preview(), &PreviewScheduler::isRebuildingChanged);
    project->mutate([](TimelineState& s) { s.masterVolume = 1; });
    EXPECT_FALSE(project->canUndo());
    EXPECT_FALSE(project->hasUnsavedChanges());
    EXPECT_EQ(rebuilds.count(), 0);
}

TEST_F(ProjectController, UndoAndRedoAlternateWholeStates) {
    withClips(3);
    const TimelineState before = project->state();
    project->mutate([](TimelineState& s) { s.mainClips.edit(1).opacity = 0.5; });
    const TimelineState after = project->state();
    project->undo();
    EXPECT_EQ(project->state(), before);
    project->redo();
    EXPECT_EQ(project->state(), after);
    // No name was given to mutate, so the step carries the default one, and it keeps that name
    // after being undone and redone.
    EXPECT_EQ(project->undoActionName(), "Edit Timeline");
}

// Opacity goes from 0.99 at i = 1 down to 0.5 at i = 50. The steps stay out of the history until
// endLiveEdit(true) records a single one, whose undo leads back to the state before the first
// liveEdit.
TEST_F(ProjectController, AFiftyStepGestureIsOneUndoStep) {
    withClips(2);
    const TimelineState before = project->state();
    for (int i = 1; i <= 50; ++i)
        project->liveEdit([i](TimelineState& s) { s.mainClips.edit(0).opacity = 1.0 - i / 100.0; });
    EXPECT_FALSE(project->canUndo()) << "no step while the gesture is open";
    project->endLiveEdit(true);
    EXPECT_DOUBLE_EQ(project->state().mainClips[0].opacity, 0.5);
    ASSERT_TRUE(project->canUndo());
    project->undo();
    EXPECT_EQ(project->state(), before);
    EXPECT_FALSE(project->canUndo());
}

// The open gesture has to become a step of its own before the edit is applied. If the two were
// merged, one undo would take both back and the state with opacity 0.3 could not be reached any
// more.
TEST_F(ProjectController, AnEditDuringAGestureFirstClosesTheGesture) {
    withClips(2);
    const TimelineState start = project->state();
    project->liveEdit([](TimelineState& s) { s.mainClips.edit(0).opacity = 0.3; });
    const TimelineState gesture = project->state();
    project->mutate([](TimelineState& s) { s.masterVolume = 0.5; });
    EXPECT_FALSE(project->isInLiveEdit());
    project->undo();
    EXPECT_EQ(project->state(), gesture) << "the first undo takes the edit";
    project->undo();
    EXPECT_EQ(project->state(), start) << "the second takes the gesture";
}

// The undo at opacity 0.8 closes the gesture, so the next liveEdit opens a new one that starts
// from second. Once that ends at 0.6 the history holds three steps, and undoing them gives a
// master volume of 0.25, then 0.5, then the start.
TEST_F(ProjectController, AnUndoDuringAGestureUndoesTheGestureSoFarAndLosesNoEarlierStep) {
    withClips(1);
    const TimelineState start = project->state();
    project->mutate([](TimelineState& s) { s.masterVolume = 0.5; });
    const TimelineState first = project->state();
    project->mutate([](TimelineState& s) { s.masterVolume = 0.25; });
    const TimelineState second = project->state();
    const auto step = [&](double opacity) {
        project->liveEdit([opacity](TimelineState& s) { s.mainClips.edit(0).opacity = opacity; });
    };
    step(0.8);
    project->undo();  // the button still held
    EXPECT_EQ(project->state(), second) << "the undo takes the gesture so far, not the edit before it";
    step(0.6);
    project->endLiveEdit(true);
    EXPECT_DOUBLE_EQ(project->state().mainClips[0].opacity, 0.6);
    // Every earlier state is still reached one undo at a time; keeping the gesture open over
    // the undo would make the first edit and the second one undo together.
    for (const TimelineState* expected : {&second, &first, &start}) {
        ASSERT_TRUE(project->canUndo());
        project->undo();
        EXPECT_EQ(project->state(), *expected);
    }
    EXPECT_FALSE(project->canUndo());
}

TEST_F(ProjectController, AGestureThatEndsWhereItBeganLeavesNoStepButMarksUnsaved) {
    withClips(1);
    project->liveEdit([](TimelineState& s) { s.mainClips.edit(0).opacity = 0.3; });
    // Each live edit is applied to the state the gesture began with, not to the result of the
    // previous one. An edit that does nothing therefore takes opacity back from 0.3 to its first
    // value, and the gesture ends equal to its start.
    project->liveEdit([](TimelineState&) {});
    project->endLiveEdit(true);
    EXPECT_FALSE(project->canUndo());
    EXPECT_TRUE(project->hasUnsavedChanges());
}

TEST_F(ProjectController, CancellingAGesturePutsTheStartBack) {
    withClips(1);
    project->mutate([](TimelineState& s) { s.masterVolume = 0.5; });
    const TimelineState start = project->state();
    project->liveEdit([](TimelineState& s) { s.mainClips.edit(0).opacity = 0.3; });
    // Cancelling restores the start without recording a step, which leaves the volume edit on top
    // of the history for the undo that follows.
    project->cancelLiveEdit();
    EXPECT_EQ(project->state(), start);
    project->undo();
    EXPECT_DOUBLE_EQ(project->state().masterVolume, 1) << "a later undo undoes the edit before the gesture";
}

TEST_F(ProjectController, FiveEditsWithin100MillisecondsBuildThePreviewOnce) {
    withClips(2);
    // The build requested by withClips has to finish before the count is read and the volumes are
    // cleared; otherwise it would mix with the builds of the five edits.
    settle();
    const int before = preview->builds;
    preview->builtVolumes.clear();
    QElapsedTimer t;
    t.start();
    for (int i = 1; i <= 5; ++i) project->mutate([i](TimelineState& s) { s.mainClips.edit(0).opacity = i / 10.0; s.masterVolume = i / 10.0; });
    // The single build is only promised for edits in quick succession. On a machine that stalls
    // here the debounce could fire between two edits and start another build, so the test stops
    // instead of reporting a wrong count.
    ASSERT_LT(t.elapsed(), 100);
    EXPECT_TRUE(project->isRebuilding());
    ASSERT_TRUE(waitUntil([&] { return !project->isRebuilding(); }));
    EXPECT_EQ(preview->builds - before, 1);
    ASSERT_EQ(preview->builtVolumes.size(), 1u);
    EXPECT_DOUBLE_EQ(preview->builtVolumes[0], 0.5) << "the build is of the last state";
}

TEST_F(ProjectController, AnAudioOnlyEditGoesToTheRunningEngine) {
    withClips(2);
    settle();
    const int builds = preview->builds;
    audio->engine = true;
    project->mutate([](TimelineState& s) { s.mainClips.edit(0).volume = 0.4; });
    EXPECT_EQ(audio->applied, 1);
    EXPECT_FALSE(project->isRebuilding()) << "no rebuild for a mix change";
    audio->engine = false;
    project->mutate([](TimelineState& s) { s.mainClips.edit(0).volume = 0.2; });
    EXPECT_TRUE(project->isRebuilding()) << "without an engine the mix falls back to a rebuild";
    settle();
    // Two volume edits give one build: the first went to the engine, and only the second, made
    // with no engine present, had to be built.
    EXPECT_EQ(preview->builds, builds + 1);
}

TEST_F(ProjectController, AnEditWithoutRebuildTouchesNeitherPreviewNorAudio) {
    // With an engine present, a needless mix update would show up in applied, and a needless
    // rebuild in the flag, so both ways of doing too much are covered.
    audio->engine = true;
    project->addShape(ShapeKind::circle);
    EXPECT_FALSE(project->isRebuilding());
    EXPECT_EQ(audio->applied, 0);
}

TEST_F(ProjectController, AHiddenProjectGetsNoRebuild) {
    project->setVisible(false);
    // Giving the project its first main clip changes the picture, so it is the project's being
    // hidden that holds the rebuild back, not the kind of edit.
    project->mutate([](TimelineState& s) { s.mainClips = {clipAt(0)}; });
    EXPECT_FALSE(project->isRebuilding());
}

TEST_F(ProjectController, SelectionIsPrunedAfterAnEditAndAfterAnUndo) {
    withClips(2);
    const platform::Uuid first = project->state().mainClips[0].id;
    // Cues are pruned by every assignment.
    SubtitleCue cue;
    cue.start = 0;
    cue.end = 1;
    project->mutate([&](TimelineState& s) {
        SubtitleDocumentModel d;
        d.cues = {cue};
        s.subtitle = d;
    });
    project->selectSubtitleCues({cue.id});
    project->mutate([](TimelineState& s) { s.subtitle.reset(); });
    EXPECT_TRUE(project->selection().subtitleCueIDs.empty());
    // Clips are pruned when an undone state lacks them.
    project->undo();  // the document comes back
    project->undo();  // before the document
    project->mutate([](TimelineState& s) { s.mainClips.push_back(clipAt(10)); });
    const platform::Uuid added = project->state().mainClips.back().id;
    // One id that survives the undo is selected along with one that does not. This shows that
    // pruning takes out single ids and does not simply clear the selection.
    project->selectClips({first, added});
    project->undo();
    EXPECT_EQ(project->selection().clipIDs, std::set<platform::Uuid>{first});
}

TEST_F(ProjectController, ATransitionSeamSelectionGoesWithItsTransition) {
    withClips(3);
    project->mutate([](TimelineState& s) { s.mainClips.edit(0).transitionAfter = ClipTransition::crossFade; });
    const platform::Uuid id = project->state().mainClips[0].id;
    // A seam is identified by the id of the clip before it. Deleting a selected seam sets that
    // clip's transition to none and leaves the clip where it is.
    project->selectTransitionSeam(id);
    project->deleteSelection();
    EXPECT_EQ(project->state().mainClips[0].transitionAfter, ClipTransition::none);
    EXPECT_DOUBLE_EQ(project->state().mainClips[0].transitionDuration, 0.5) << "the duration stays";
    EXPECT_FALSE(project->selection().transitionSeamID.has_value()) << "no transition lies at the seam";
    project->undo();
    EXPECT_EQ(project->state().mainClips[0].transitionAfter, ClipTransition::crossFade);
}

// A seam leaves the selection once no transition lies there: its transition removed, its clips
// apart, its outgoing clip gone from the main track, or no clip after it any more.
TEST_F(ProjectController, ASeamThatNoLongerExistsIsDropped) {
    struct Case {
        const char* name;
        // The second argument is the id of the outgoing clip. It is passed in because the table is
        // built before the clips of a round exist.
        std::function<void(TimelineState&, const platform::Uuid&)> edit;
        bool kept;
    };
    const Case cases[] = {
        {"the transition removed", [](TimelineState& s, const platform::Uuid&) {
             s.mainClips.edit(0).transitionAfter = ClipTransition::none; }, false},
        {"the clips moved apart", [](TimelineState& s, const platform::Uuid&) {
             // The second clip goes from 2 to 7 while the first still ends at 2. The transition
             // stays set on the first clip, so the seam has to be judged by where the clips lie
             // and not by that field alone.
             s.mainClips.edit(1).timelineStart += 5; }, false},
        {"the outgoing clip deleted", [](TimelineState& s, const platform::Uuid& id) {
             std::vector<EditClip> list = s.mainClips.get();
             std::erase_if(list, [&](const EditClip& c) { return c.id == id; });
             s.mainClips = list; }, false},
        {"the clip after it deleted", [](TimelineState& s, const platform::Uuid&) {
             std::vector<EditClip> list = s.mainClips.get();
             list.pop_back();
             s.mainClips = list; }, false},
        {"the outgoing clip moved to a lane", [](TimelineState& s, const platform::Uuid&) {
             std::vector<EditClip> list = s.mainClips.get();
             // The clip keeps its id and its transition on the overlay lane. A check that looked
             // for the id anywhere in the timeline would wrongly keep the seam.
             EditLane lane;
             lane.clips = {list.front()};
             list.erase(list.begin());
             s.mainClips = list;
             s.overlayTracks = {lane}; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This replaces the main track only; overlay lanes carry over from one round to the next.
        // A case added after the last one would start with the overlay lane which that case leaves
        // behind.
        withClips(2);
        project->mutate([](TimelineState& s) { s.mainClips.edit(0).transitionAfter = ClipTransition::crossFade; });
        const platform::Uuid id = project->state().mainClips[0].id;
        project->selectTransitionSeam(id);
        project->mutate([&](TimelineState& s) { c.edit(s, id); });
        EXPECT_EQ(project->selection().transitionSeamID.has_value(), c.kept);
    }
}

TEST_F(ProjectController, CommitMakesAPreparedStateOneStepWithoutTheRules) {
    TimelineState prepared;
    prepared.mainMagnet = true;
    prepared.mainClips = {clipAt(0), clipAt(5)};  // a gap the magnet would close
    // The state is taken as prepared: the second clip stays at 5 although mainMagnet is set,
    // whereas turning the magnet on through setMagnetEnabled would move it to 2.
    project->commit(prepared);
    EXPECT_DOUBLE_EQ(project->state().mainClips[1].timelineStart, 5);
    EXPECT_TRUE(project->canUndo());
    // The first commit has left a step, so the history is emptied before the second one; canUndo()
    // would otherwise be true whatever that commit did.
    project->removeAllUndoActions();
    project->commit(project->state());
    EXPECT_FALSE(project->canUndo()) << "the current state is no step";
}

TEST_F(ProjectController, WholeStatesFromOutsideNeverCarryNonFiniteNumbers) {
    struct Case {
        const char* name;
        // Each entry hands over a complete state and not an edit function. Both ways in have to
        // replace non-finite volumes themselves before the state is stored.
        std::function<void(VideoEditProject&, TimelineState)> give;
    };
    const std::vector<Case> cases = {
        {"commit", [](VideoEditProject& p, TimelineState s) { p.commit(std::move(s)); }},
        {"replaceState", [](VideoEditProject& p, TimelineState s) { p.replaceState(std::move(s), true, false); }},
    };
    for (const Case& k : cases) {
        auto p = make();
        TimelineState s;
        s.mainClips = {clipAt(0)};
        // The three bad values sit at the three levels that hold a volume: a clip, the whole
        // timeline and a lane. A repair that covers only one level fails on another.
        s.mainClips.edit(0).volume = std::nan("");
        s.masterVolume = INFINITY;
        EditLane lane;
        lane.volume = -INFINITY;
        lane.clips = {clipAt(1)};
        s.audioTracks = {lane};
        k.give(*p, s);
        EXPECT_TRUE(std::isfinite(p->state().mainClips[0].volume)) << k.name;
        EXPECT_TRUE(std::isfinite(p->state().masterVolume)) << k.name;
        EXPECT_TRUE(std::isfinite(p->state().audioTracks[0].volume)) << k.name;
        EXPECT_NO_THROW(p->state().toJson().dump()) << k.name;
    }
}

TEST_F(ProjectController, ATransactionIsOneUndoStep) {
    withClips(2);
    const TimelineState start = project->state();
    // The three calls change unrelated parts of the state, namely the master volume, the
    // visibility of the main track and the shapes. A single undo has to take back all of them.
    project->transaction("AI round", [&] {
        project->setMasterVolume(0.5);
        project->toggleTrackHidden(TrackSlot::main());
        project->addShape(ShapeKind::line);
    });
    project->undo();
    EXPECT_EQ(project->state(), start);
}

TEST_F(ProjectController, VolumeClampForMasterAndTracks) {
    struct Case {
        double given, stored;
    };
    // Finite values are limited to the range 0 to 2, so -0.5 gives 0 and 3 gives 2. NaN and
    // infinity are not treated as very large or small values but fall back to 1.
    const std::vector<Case> cases = {{std::nan(""), 1}, {INFINITY, 1}, {-0.5, 0}, {0, 0}, {3, 2}, {2, 2}, {1.5, 1.5}};
    EditLane lane;
    lane.clips = {clipAt(0)};
    project->mutate([&](TimelineState& s) { s.audioTracks = {lane}; });
    for (const Case& k : cases) {
        // The volume is first moved to 0.7, a value no row expects. A setter that merely ignored
        // NaN would leave 0.7 behind and fail, where starting from the default of 1 would hide the
        // mistake.
        project->setMasterVolume(0.7);
        project->setMasterVolume(k.given);
        EXPECT_DOUBLE_EQ(project->state().masterVolume, k.stored) << k.given;
        project->setTrackVolume(0.7, TrackSlot::main());
        project->setTrackVolume(k.given, TrackSlot::main());
        EXPECT_DOUBLE_EQ(project->state().mainVolume, k.stored) << k.given;
        project->setTrackVolume(0.7, TrackSlot::audio(0));
        project->setTrackVolume(k.given, TrackSlot::audio(0));
        EXPECT_DOUBLE_EQ(project->state().audioTracks[0].volume, k.stored) << k.given;
    }
    project->removeAllUndoActions();
    // There is one audio lane and no overlay lane, so audio 1, overlay 0 and audio -1 all name
    // lanes that do not exist. The history was cleared just above, so a step from one of these
    // calls would be noticed.
    project->setTrackVolume(0.3, TrackSlot::audio(1));
    project->toggleTrackHidden(TrackSlot::overlay(0));
    project->toggleTrackHidden(TrackSlot::audio(-1));
    EXPECT_FALSE(project->canUndo()) << "lanes out of range change nothing";
}

TEST_F(ProjectController, NewShapeDefaultsByKind) {
    struct Case {
        ShapeKind kind;
        double width, height, cover;
    };
    // Width, height and cover are the defaults that depend on the kind. A line has no height, and
    // mosaic is the one kind whose cover is not 28.
    const std::vector<Case> cases = {
        {ShapeKind::line, 0.3, 0, 28},     {ShapeKind::rectangle, 0.3, 0.22, 28}, {ShapeKind::square, 0.2, 0.2, 28},
        {ShapeKind::circle, 0.2, 0.2, 28}, {ShapeKind::arc, 0.2, 0.2, 28},        {ShapeKind::blur, 0.3, 0.22, 28},
        {ShapeKind::mosaic, 0.3, 0.22, 22},
    };
    // A playhead away from zero shows that a new shape starts there and not at the beginning of
    // the timeline.
    project->setPlayheadTime(4.5);
    for (const Case& k : cases) {
        project->addShape(k.kind);
        const ShapeAnnotation& s = project->state().shapes.back();
        EXPECT_EQ(s.kind, k.kind);
        EXPECT_DOUBLE_EQ(s.width, k.width) << static_cast<int>(k.kind);
        EXPECT_DOUBLE_EQ(s.height, k.height) << static_cast<int>(k.kind);
        EXPECT_DOUBLE_EQ(s.coverAmount, k.cover) << static_cast<int>(k.kind);
        // From here on the expected values are the same for each kind, so even a line or a square
        // carries an arc sweep of 270.
        EXPECT_DOUBLE_EQ(s.timelineStart, 4.5);
        EXPECT_DOUBLE_EQ(s.duration, 3);
        EXPECT_DOUBLE_EQ(s.centerX, 0.5);
        EXPECT_DOUBLE_EQ(s.centerY, 0.5);
        EXPECT_DOUBLE_EQ(s.lineWidth, 6);
        EXPECT_DOUBLE_EQ(s.arcSweep, 270);
        EXPECT_EQ(s.color, SubtitleColor::yellow);
        EXPECT_EQ(project->selection().shapeIDs, std::set<platform::Uuid>{s.id}) << "the new shape alone is selected";
        EXPECT_FALSE(project->isRebuilding()) << "shapes are drawn over the picture";
    }
}

TEST_F(ProjectController, DeletingASelectedShapeDeselectsIt) {
    project->addShape(ShapeKind::rectangle);
    const platform::Uuid id = project->state().shapes[0].id;
    // addShape left this shape selected, and it is removed by id and not through the selection.
    // The selection must still lose the id, as it would otherwise name a shape that is gone.
    project->removeShape(id);
    EXPECT_TRUE(project->state().shapes.empty());
    EXPECT_TRUE(project->selection().shapeIDs.empty());
    project->undo();
    EXPECT_EQ(project->state().shapes.size(), 1u);
    EXPECT_TRUE(project->selection().shapeIDs.empty()) << "undo brings the shape back but not its selection";
}

TEST_F(ProjectController, CanvasRatioSetsTheRenderSizeAtOnce) {
    struct Case {
        CanvasRatio ratio;
        PixelSize size;
    };
    // The shorter side is 1080 in each case and the longer one follows from the ratio: 4:3 gives
    // 1080 * 4 / 3 = 1440. The size is read straight after the setter, without waiting for a
    // rebuild.
    const std::vector<Case> cases = {{CanvasRatio::tall9x16, {1080, 1920}}, {CanvasRatio::wide16x9, {1920, 1080}},
                                     {CanvasRatio::standard4x3, {1440, 1080}}, {CanvasRatio::tall3x4, {1080, 1440}},
                                     {CanvasRatio::square, {1080, 1080}}};
    int generation = project->canvasEditGeneration();
    for (const Case& k : cases) {
        project->setCanvasRatio(k.ratio);
        EXPECT_EQ(project->renderSize(), k.size);
        EXPECT_EQ(project->canvasEditGeneration(), ++generation);
    }
    // The loop ended on the square ratio, so setting square once more changes nothing in the
    // state. The counter goes up per call and the history per change, which is why the two differ
    // here.
    project->removeAllUndoActions();
    project->setCanvasRatio(CanvasRatio::square);
    EXPECT_EQ(project->canvasEditGeneration(), generation + 1) << "counted even when unchanged";
    EXPECT_FALSE(project->canUndo()) << "but no step";
}

TEST_F(ProjectController, FrameRateIsLockedWhileRecording) {
    bool recording = true;
    // The project asks this callback at each attempt and does not remember an answer, so clearing
    // the local flag is enough to unlock the frame rate. While locked, the attempt leaves a
    // notice, keeps the default of 24 and adds no undo step.
    project->setRecorderBusy([&] { return recording; });
    project->setFrameRate(ProjectFrameRate::fps60);
    EXPECT_EQ(project->notice(), "The frame rate is locked while recording.");
    EXPECT_EQ(project->state().frameRate, ProjectFrameRate::fps24);
    EXPECT_FALSE(project->canUndo());
    recording = false;
    project->setFrameRate(ProjectFrameRate::fps60);
    EXPECT_EQ(project->state().frameRate, ProjectFrameRate::fps60);
    EXPECT_TRUE(project->canUndo());
}

TEST_F(ProjectController, RowHeightAndZoomLimits) {
    struct Row {
        double given;
        TrackRowKind kind;
        std::optional<double> stored;
    };
    // The lower limit depends on the kind of row: 10 becomes 20 for audio and 28 for video, and
    // 500 is cut to 200 for video. NaN and rows of the kind other store nothing, which nullopt
    // stands for.
    const std::vector<Row> rows = {{10, TrackRowKind::audio, 20}, {10, TrackRowKind::video, 28},
                                   {500, TrackRowKind::video, 200}, {80, TrackRowKind::audio, 80},
                                   {std::nan(""), TrackRowKind::video, std::nullopt},
                                   {60, TrackRowKind::other, std::nullopt}};
    for (const Row& r : rows) {
        // A new project for each row keeps an accepted height from an earlier row, and the unsaved
        // mark it leaves, from being taken for the result of a rejected one.
        auto p = make();
        p->setRowHeight(r.given, std::nullopt, r.kind);
        EXPECT_EQ(p->rowHeights().main, r.stored) << r.given;
        EXPECT_EQ(p->hasUnsavedChanges(), r.stored.has_value()) << r.given;
    }
    struct Zoom {
        double given, stored;
    };
    // These rows run in order on one project. Finite values are limited to 4 to 4800, but NaN and
    // infinity leave the zoom as it was, so the 100 expected in the last two rows is left over
    // from the row before them. Moving the rows changes what they should expect.
    const std::vector<Zoom> zooms = {{0, 4}, {4, 4}, {5000, 4800}, {100, 100}, {std::nan(""), 100}, {INFINITY, 100}};
    for (const Zoom& z : zooms) {
        project->setPixelsPerSecond(z.given);
        EXPECT_DOUBLE_EQ(project->pixelsPerSecond(), z.stored) << z.given;
    }
    EXPECT_DOUBLE_EQ(project->defaultAudioRowHeight(), 34);
    EXPECT_DOUBLE_EQ(project->defaultVideoRowHeight(), 54);
}

TEST_F(ProjectController, SwitchesAreSharedByOpenProjectsAndStored) {
    // This project is already open when the switch changes, so it has to follow the live value.
    // The one made later tests the other path, reading the stored setting on creation.
    auto other = make();
    project->setSnappingEnabled(false);
    EXPECT_FALSE(other->snappingEnabled());
    EXPECT_EQ(settings->boolValue("snappingEnabled"), false);
    auto later = make();
    EXPECT_FALSE(later->snappingEnabled()) << "a new project starts from the stored value";
    project->setLinkageEnabled(false);
    EXPECT_FALSE(other->linkageEnabled());
    project->setLinkageEnabled(true);
    // The magnet belongs to each timeline.
    project->setMagnetEnabled(true);
    EXPECT_TRUE(project->magnetEnabled());
    EXPECT_FALSE(other->magnetEnabled());
    // The switch is written to the settings even though the other open project keeps its own
    // magnet off, unlike snapping and linkage, which open projects share.
    EXPECT_EQ(settings->boolValue("magnetEnabled"), true);
}

TEST_F(ProjectController, TurningTheMagnetOnClosesGapsAndOneUndoRestoresBoth) {
    project->mutate([](TimelineState& s) { s.mainClips = {clipAt(0), clipAt(5)}; });
    // The first clip ends at 2, so the second is pulled from 5 to 2. The switch and the move form
    // one step; as two steps, the first undo would leave the magnet and the clips out of
    // agreement.
    project->setMagnetEnabled(true);
    EXPECT_DOUBLE_EQ(project->state().mainClips[1].timelineStart, 2);
    project->undo();
    EXPECT_DOUBLE_EQ(project->state().mainClips[1].timelineStart, 5);
    EXPECT_FALSE(project->magnetEnabled()) << "the mirror follows the restored state";
}

TEST_F(ProjectController, NewLanesGetTheirColours) {
    project->mutate([](TimelineState& s) {
        s.overlayTracks = {EditLane{}, EditLane{}};
        s.audioTracks = {EditLane{}};
        s.overlayTracks.edit(0).clips = {clipAt(0)};
        s.overlayTracks.edit(1).clips = {clipAt(0)};
        s.audioTracks.edit(0).clips = {clipAt(0)};
    });
    // The lanes were added without a colour of their own and mutate numbered them. Overlay lanes
    // count from 1, and the audio lane gets 0 and does not continue the overlay count.
    EXPECT_EQ(project->state().overlayTracks[0].colorIndex, 1);
    EXPECT_EQ(project->state().overlayTracks[1].colorIndex, 2);
    EXPECT_EQ(project->state().audioTracks[0].colorIndex, 0);
}

TEST_F(ProjectController, SelectionRule) {
    // These ids belong to nothing on the timeline, and the selection calls accept them all the
    // same. Ids are checked against the timeline when the state changes, not when something is
    // selected.
    const platform::Uuid a = platform::Uuid::random(), b = platform::Uuid::random();
    MarkerRef marker{MarkerOwner::ruler(), platform::Uuid::random()};
    struct Case {
        const char* name;
        // before prepares a selection on a new project, act is the one call under test, and expect
        // judges the selection it leaves.
        std::function<void(VideoEditProject&)> before, act;
        std::function<bool(const EditSelection&)> expect;
    };
    const std::vector<Case> cases = {
        {"empty clip choice leaves shapes", [&](VideoEditProject& p) { p.selectShapes({a}); },
         [](VideoEditProject& p) { p.selectClips({}); },
         [&](const EditSelection& s) { return s.shapeIDs == std::set{a} && s.clipIDs.empty(); }},
        {"a clip replaces marker, seam and ruler",
         [&](VideoEditProject& p) { p.selectMarker(marker); p.selectTransitionSeam(b); p.selectRuler(); },
         [&](VideoEditProject& p) { p.selectClips({a}); },
         [&](const EditSelection& s) {
             // Comparing with a whole selection also catches a marker, seam or ruler left over
             // from before, which a look at clipIDs alone would miss.
             EditSelection only;
             only.clipIDs = {a};
             return s == only;
         }},
        {"extending a look deselects clips", [&](VideoEditProject& p) { p.selectClips({b}); },
         [&](VideoEditProject& p) { p.selectFilter(a, true); },
         [&](const EditSelection& s) { return s.clipIDs.empty() && s.filterIDs == std::set{a}; }},
        {"extending the only look clears it", [&](VideoEditProject& p) { p.selectFilter(a, false); },
         [&](VideoEditProject& p) { p.selectFilter(a, true); },
         [&](const EditSelection& s) { return s.filterIDs.empty(); }},
        {"not extending keeps the look alone", [&](VideoEditProject& p) { p.selectFilter(a, false); },
         [&](VideoEditProject& p) { p.selectFilter(a, false); },
         [&](const EditSelection& s) { return s.filterIDs == std::set{a}; }},
        {"no marker leaves clips", [&](VideoEditProject& p) { p.selectClips({a}); },
         [&](VideoEditProject& p) { p.selectMarker(std::nullopt); },
         [&](const EditSelection& s) { return s.clipIDs == std::set{a}; }},
        {"ruler alone", [&](VideoEditProject& p) { p.selectTextOverlays({a}); },
         [&](VideoEditProject& p) { p.selectRuler(); },
         [&](const EditSelection& s) { return s.rulerSelected && s.textIDs.empty(); }},
        {"no seam clears only the seam", [&](VideoEditProject& p) { p.selectTransitionSeam(a); },
         [&](VideoEditProject& p) { p.selectTransitionSeam(std::nullopt); },
         [&](const EditSelection& s) { return s == EditSelection{}; }},
        {"deselecting one text", [&](VideoEditProject& p) { p.selectTextOverlays({a, b}); },
         [&](VideoEditProject& p) { p.deselectTextOverlay(a); },
         [&](const EditSelection& s) { return s.textIDs == std::set{b}; }},
    };
    for (const Case& k : cases) {
        auto p = make();
        k.before(*p);
        // Created after the preparation, so that only the signals of act are counted. One is
        // expected even where the call changes nothing, as when no marker is chosen while clips
        // are selected.
        Spy told(p.get(), &VideoEditProject::selectionChanged);
        k.act(*p);
        EXPECT_TRUE(k.expect(p->selection())) << k.name;
        EXPECT_EQ(told.count(), 1) << k.name << ": observers told once per call";
    }
    // With false as the last argument the id replaces the whole set. With true it is flipped: a
    // leaves {a, b}, but joins {b}.
    EXPECT_EQ(selectionToggling({a, b}, a, false), std::set{a});
    EXPECT_EQ(selectionToggling({a, b}, a, true), std::set{b});
    EXPECT_EQ(selectionToggling({b}, a, true), (std::set{a, b}));
}

TEST_F(ProjectController, DeletingTheSelection) {
    withClips(2);
    // The ruler alone: nothing happens and it stays selected.
    project->selectRuler();
    project->deleteSelection();
    EXPECT_TRUE(project->selection().rulerSelected);
    EXPECT_FALSE(project->canUndo());
    // Looks on layers 0 and 1 go; the one on layer 2 moves to 0.
    FilterClip l0, l1, l2;
    l0.layer = 0;
    l1.layer = 1;
    l2.layer = 2;
    project->mutate([&](TimelineState& s) { s.filters = {l0, l1, l2}; });
    // Adding the looks may have started a rebuild. It has to be over before the deletion, or the
    // flag read below could belong to the setup.
    settle();
    project->selectFilters({l0.id, l1.id});
    project->deleteSelection();
    ASSERT_EQ(project->state().filters.size(), 1u);
    EXPECT_EQ(project->state().filters[0].layer, 0);
    EXPECT_FALSE(project->isRebuilding()) << "deleting looks only does not rebuild";
    EXPECT_EQ(project->selection(), EditSelection{});
    // The only clip of an overlay lane goes with its lane, and rebuilds.
    EditLane lane;
    lane.clips = {clipAt(0)};
    project->mutate([&](TimelineState& s) { s.overlayTracks = {lane}; });
    settle();
    // The lane in the state is a copy of the local one and keeps the clip's id, so the local lane
    // still serves to name the clip.
    project->selectClips({lane.clips[0].id});
    project->deleteSelection();
    EXPECT_TRUE(project->state().overlayTracks.empty());
    EXPECT_TRUE(project->isRebuilding());
}

TEST_F(ProjectController, HidingTheSelectionFlipsAllTogether) {
    ShapeAnnotation hidden, shown;
    hidden.isHidden = true;
    project->mutate([&](TimelineState& s) { s.shapes = {hidden, shown}; });
    settle();
    project->selectShapes({hidden.id, shown.id});
    // The selection is mixed, so flipping each shape by itself would leave it mixed. As long as
    // one is shown, all are hidden; only when all are hidden does the next call show them again.
    project->toggleHiddenSelection();
    EXPECT_TRUE(project->state().shapes[0].isHidden && project->state().shapes[1].isHidden);
    EXPECT_FALSE(project->isRebuilding()) << "shapes only: no rebuild";
    project->toggleHiddenSelection();
    EXPECT_FALSE(project->state().shapes[0].isHidden || project->state().shapes[1].isHidden);
}

TEST_F(ProjectController, NamedSubtitleEdits) {
    SubtitleDocumentModel doc;
    SubtitleCue cue;
    cue.start = 0;
    cue.end = 1;
    doc.cues = {cue};
    // The edit would add a cue, but it needs a document to work on. Without one the call leaves no
    // step and does not create a document for the cue.
    project->editSubtitles([](SubtitleDocumentModel& d, SubtitleCompanion&) { d.cues.push_back(SubtitleCue{}); });
    EXPECT_FALSE(project->canUndo()) << "no document: nothing is created";
    // Sets three fields that unlinking has to clear, the document, its URL and the translation
    // layout, next to one that it has to keep.
    project->mutate([&](TimelineState& s) {
        s.subtitle = doc;
        s.subtitleURL = "file:///subs.srt";
        s.subtitleMaxLines = 2;
        s.translationLayout = SubtitleLayout{};
    });
    project->unlinkSubtitles();
    EXPECT_FALSE(project->state().subtitle);
    EXPECT_FALSE(project->state().subtitleURL);
    EXPECT_FALSE(project->state().translationLayout);
    EXPECT_EQ(project->state().subtitleMaxLines, 2) << "other subtitle settings stay";
}

TEST_F(ProjectController, SwitchingTracks) {
    withClips(3);
    // The only clip of an overlay lane goes to the end of the main track; the lane goes.
    EditLane lane;
    lane.clips = {clipAt(1)};
    project->mutate([&](TimelineState& s) { s.overlayTracks = {lane}; });
    project->switchClipTrack(lane.clips[0].id);
    EXPECT_TRUE(project->state().overlayTracks.empty());
    ASSERT_EQ(project->state().mainClips.size(), 4u);
    // The three main clips fill 0 to 6, so the moved clip lands at 6. Keeping its own time of 1
    // would have put it on top of the first clip, which runs from 0 to 2.
    EXPECT_DOUBLE_EQ(project->state().mainClips[3].timelineStart, 6);
}

TEST_F(ProjectController, ImportCountNeverGoesBelowZero) {
    Spy told(project.get(), &VideoEditProject::importingCountChanged);
    // Nothing is being imported, so ending one import and then a batch of three leaves the count
    // at 0. Observers are told about changes of the count only, unlike the selection, which
    // reports each call.
    project->endImport();
    project->endImportBatch(3);
    EXPECT_EQ(project->importingCount(), 0);
    EXPECT_EQ(told.count(), 0);
}
