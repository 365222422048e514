// What the editor's views count in an instrumented run. These cases run only in the editor
// tests' entry with TAVLEN_BENCH_OUT set (see the CMake entry); the plain run leaves them out.
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/inspector/VideoEditInspectorView.h"
#include "Tavlen/editor/inspector/fields/InspectorScrubbableNumberField.h"
#include "Tavlen/editor/recording/ScreenRecordingControlPanel.h"
#include "Tavlen/editor/shell/SmokeUIRequests.h"
#include "Tavlen/editor/shell/VideoEditView.h"
#include "Tavlen/editor/toolbar/TimelineToolbar.h"
#include "Tavlen/editor/toolbar/TimelineToolbarButtons.h"
#include "Tavlen/editor/toolbar/ToolbarControls.h"
#include "Tavlen/editor/toolbar/VideoEditWorkbenchToolbar.h"
#include "Tavlen/editor/toolbar/WorkbenchChrome.h"
#include "Tavlen/editor/widgets/TextFontPicker.h"
#include "Tavlen/editor/workspace/ScreenRecordingCoordinator.h"
// The recording setup, counted beside the editor's own views.
#include "Tavlen/editor/recording/ScreenRecordingSetupView.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "model/tests/edits/EditTestSupport.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/editor/inspector/NoPreviewEngine.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/editor/recording/ScreenRecordingPartialSheet.h"
#include "Tavlen/editor/recording/ScreenRecordingRecoverySheet.h"
#include "Tavlen/editor/recording/ScreenRecordingSheets.h"
#include "Tavlen/editor/workspace/ScreenRecordingCoordinator.h"
#include "Tavlen/tests/editor/QuietProject.h"
#include "Tavlen/tests/editor/workspace/recording/RecordingCoordinatorFakes.h"
// The outline of a transition dragged over a cut, drawn among the main row's items.
#include "Tavlen/editor/blocks/TimelineRowBuilders.h"
#include "Tavlen/tests/editor/blocks/TransitionSeamFixture.h"
// The text-row indicator of the drag overlay.
#include "Tavlen/editor/timelineview/TextRowDropIndicator.h"
#include "Tavlen/editor/workspace/AppTheme.h"
// A clip's volume line, its marker pins and the marker editor.
#include "Tavlen/editor/blocks/ClipMarkerEditor.h"
#include "Tavlen/editor/blocks/MarkerStrip.h"
#include "Tavlen/editor/blocks/VolumeCurveOverlay.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

// Holds each case to a run in which the counters count. The counts live in one process-wide
// PerfCounters and carry over from case to case, so the tests read a count, act, and check the
// difference; the one test that wants absolute numbers resets the counters first.
class PerfCountersOn : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so a run without counting
        // stops here with this message instead of failing on every difference below.
        ASSERT_TRUE(PerfCounters::isEnabled()) << "counters count only with TAVLEN_BENCH_OUT or TAVLEN_SMOKE_SCRIPT";
        ensureApplication();
    }
    // Reads only the body kind. The update and canvas kinds are counted separately, even under the
    // same name, and the tests that need them ask for them through a lambda of their own.
    static int bodies(const char* type) { return PerfCounters::shared().views(PerfCounters::Kind::body, type); }
};

// A preview audio engine that is running, so an audio-only change goes to it live.
class PerfCountersRunningAudio : public PreviewAudio {
public:
    // Counts from construction and is never set back, so the check for 1 after the volume change
    // also shows that adding the clip before it sent nothing to the running engine.
    int applied = 0;
    bool hasEngine() const override { return true; }
    void apply(const TimelineState&) override { ++applied; }
};

}  // namespace

// Follows three edits of one clip: its volume and the master volume go to the running engine and
// count a refresh each, while its opacity starts a rebuild and counts none.
TEST_F(PerfCountersOn, AnAudioOnlyChangeAppliedLiveCountsOneMixRefresh) {
    auto audio = std::make_shared<PerfCountersRunningAudio>();
    ProjectServices services;
    services.preview = std::make_shared<tavlen::testing::NoPreviewEngine>();
    services.audio = audio;
    services.videoEngine = [] { return std::nullopt; };
    VideoEditProject project(std::move(services));
    project.mutate([](TimelineState& s) { s.mainClips = {makeClip(0, 4)}; });
    // Adding the clip starts a rebuild of its own. It has to be over before the measured edits, or
    // the later check that no rebuild is running would see this one.
    ASSERT_TRUE(waitUntil([&] { return !project.isRebuilding(); }));
    // The snapshot keys an event by its kind and name joined with a colon. An event not counted
    // since the reset may have no entry, which reads as 0 here.
    const auto refreshes = [] {
        const auto snapshot = PerfCounters::shared().snapshot();
        const auto at = snapshot.find("event:audioMix.refresh");
        return at == snapshot.end() ? std::int64_t{0} : at->second;
    };

    // What a benchmark or a scripted run reads: one refresh per live mix change, none for a
    // change that needs a rebuild.
    PerfCounters::shared().reset();
    project.mutate([](TimelineState& s) { s.mainClips.edit(0).volume = 0.4; });
    EXPECT_EQ(audio->applied, 1);
    EXPECT_FALSE(project.isRebuilding());
    EXPECT_EQ(refreshes(), 1);
    // The refresh count runs on from the reset, so this second live change brings it to 2, and the
    // opacity change below must leave it at 2.
    project.mutate([](TimelineState& s) { s.masterVolume = 0.5; });
    EXPECT_EQ(refreshes(), 2);
    project.mutate([](TimelineState& s) { s.mainClips.edit(0).opacity = 0.5; });
    EXPECT_TRUE(project.isRebuilding()) << "a picture change is rebuilt, not refreshed";
    EXPECT_EQ(refreshes(), 2);
}

// Checks that the editor's view is evaluated once per real change: on construction, for each
// switch that changes value, for a new width, and once per word sent to its request modifier.
TEST_F(PerfCountersOn, TheEditorCountsEachRebuildOfItsContent) {
    VideoEditProject project;
    // Both counts are taken before the view exists because its constructor already evaluates it
    // once.
    const int built = bodies("VideoEditView"), modifiers = bodies("SmokeUIRequestsModifier");
    VideoEditView view(project, EditorHost::mainWindow, nullptr, {});
    EXPECT_EQ(bodies("VideoEditView"), built + 1) << "built once";
    EXPECT_EQ(bodies("SmokeUIRequestsModifier"), modifiers + 1);

    // A sheet switch, a column switch and the subtitle list each rebuild it once; a switch set
    // to what it holds does not.
    int n = bodies("VideoEditView");
    view.setShowsExportSheet(true);
    view.setShowsExportSheet(true);
    view.setShowsSubtitlePanel(true);
    view.setShowsLibraryColumn(false);
    // Setting the opposite of the present value makes this a change whatever the list's default
    // is. The total of 4 is one each for the export sheet, the subtitle panel, the library column
    // and this list; the repeated export sheet call adds nothing.
    project.setShowsSubtitleList(!project.showsSubtitleList());
    EXPECT_EQ(bodies("VideoEditView"), n + 4);

    // A new width is a new toolbar width; a new height alone is not.
    view.resize(1200, 700);
    view.show();
    // Lets the events of the first showing run before the count is read again, so late layout work
    // isn't charged to the two resizes that follow. Once the view is visible, Qt delivers a resize
    // inside the call, so those two need no event loop.
    QCoreApplication::processEvents();
    n = bodies("VideoEditView");
    view.resize(1300, 700);
    view.resize(1300, 800);
    EXPECT_EQ(bodies("VideoEditView"), n + 1);

    // Every word of a scripted run is one evaluation of the editor's request modifier.
    n = bodies("SmokeUIRequestsModifier");
    SmokeUIRequests::shared().send("dismiss");
    // A word is counted when it arrives, whatever it says, so this one adds to the count just as
    // "dismiss" does.
    SmokeUIRequests::shared().send("unknown");
    EXPECT_EQ(bodies("SmokeUIRequestsModifier"), n + 2);
}

// Separates two things that are counted: the controls count when they paint, their groups when
// they refresh their state.
TEST_F(PerfCountersOn, ToolbarControlsCountTheirDrawingAndTheirGroupsTheirRefreshes) {
    VideoEditProject project;
    TimelineToolbar toolbar(project, project.clock());
    toolbar.resize(1000, 30);
    const int icons = bodies("ToolbarIcon"), toggles = bodies("ToolbarToggle");
    // Renders the toolbar and its children into a pixmap without showing a window, which makes
    // every visible control paint. A grab may paint a control more than once, so the checks below
    // are lower bounds.
    toolbar.grab();
    EXPECT_GT(bodies("ToolbarIcon"), icons) << "each drawing of an icon button";
    EXPECT_GE(bodies("ToolbarToggle"), toggles + 4) << "each of the four switches drew";

    const int selection = bodies("SelectionToolbarButtons"), undo = bodies("UndoRedoToolbarButtons");
    // One edit changes both the clips and the history, so both button groups must refresh. How
    // many notices an edit sends isn't fixed here, hence "greater than"; the retranslation below
    // is a single direct call and is checked exactly.
    project.mutate([](TimelineState& s) { s.mainClips = {makeClip(0, 2)}; });
    EXPECT_GT(bodies("SelectionToolbarButtons"), selection);
    EXPECT_GT(bodies("UndoRedoToolbarButtons"), undo);

    const int groups = bodies("TimelineToolbarToggles");
    toolbar.toggles()->retranslate();
    EXPECT_EQ(bodies("TimelineToolbarToggles"), groups + 1);
}

TEST_F(PerfCountersOn, TheWindowChromeCountsEachRebuild) {
    // Declared before the chrome that is given its address, so it is destroyed after it.
    QToolBar bar;
    const int tool = bodies("WorkbenchToolToolbar"), more = bodies("WorkbenchMoreMenu"),
              settings = bodies("WorkbenchSettingsLink");
    WorkbenchToolToolbar chrome(&bar, {});
    EXPECT_GT(bodies("WorkbenchToolToolbar"), tool);
    EXPECT_GT(bodies("WorkbenchMoreMenu"), more);
    EXPECT_GT(bodies("WorkbenchSettingsLink"), settings);
    // Building the chrome may evaluate it more than once, so the count is read afresh here and the
    // change of section can be checked as exactly one rebuild.
    const int before = bodies("WorkbenchToolToolbar");
    chrome.setSection(ToolSection::burnIn);
    EXPECT_EQ(bodies("WorkbenchToolToolbar"), before + 1);
}

TEST_F(PerfCountersOn, TheRecordingSetupCountsEachRefresh) {
    auto project = quietProject();
    ScreenRecordingCoordinator recorder;
    ScreenRecordingSetupView setup(*project, recorder);
    int before = bodies("ScreenRecordingSetupView");
    // Picks a rate other than the current one, since setting the same rate would be no change: 60
    // becomes 30, and anything else becomes 60.
    project->setFrameRate(project->state().frameRate == ProjectFrameRate::fps60 ? ProjectFrameRate::fps30
                                                                                 : ProjectFrameRate::fps60);
    EXPECT_EQ(bodies("ScreenRecordingSetupView"), before + 1) << "the frame-rate line";
    before = bodies("ScreenRecordingSetupView");
    // A check box signals only when its state changes, so the count of one relies on the box
    // starting off.
    setup.findChild<QCheckBox*>("showClicksToggle")->setChecked(true);
    EXPECT_EQ(bodies("ScreenRecordingSetupView"), before + 1) << "a choice";
}

TEST_F(PerfCountersOn, TheFontPickerCountsItsContent) {
    // Built once on creation and once per search.
    const int picker = bodies("TextFontPicker");
    TextFontPicker fonts;
    EXPECT_EQ(bodies("TextFontPicker"), picker + 1);
    // Changing the text of a line edit signals at once, so the search has already run when the
    // next line reads the count.
    fonts.searchField()->setText("x");
    EXPECT_EQ(bodies("TextFontPicker"), picker + 2);
}

// Ticks the project's own clock under an inspector and counts its evaluations for four contents:
// nothing selected, a plain clip, a clip with keyframes and a clip with a volume curve. It guards
// playback against redrawing a panel that shows nothing new.
TEST_F(PerfCountersOn, ThePlayingClockReEvaluatesTheInspectorOnlyWhereItsSectionShowsTheTime) {
    ProjectServices services;
    services.preview = std::make_shared<tavlen::testing::NoPreviewEngine>();
    services.videoEngine = [] { return std::nullopt; };
    VideoEditProject project(std::move(services));
    EditClip clip = makeClip(0, 10);
    project.mutate([&](TimelineState& s) { s.mainClips = {clip}; });
    VideoEditInspectorView view(project, project.clock(), &project.clock().whilePaused(), {});
    PlayerClock& clock = project.clock();
    // Returns only the evaluations that happen during the given ticks. Selecting a clip or editing
    // it between two calls may evaluate the view as well, but that falls outside the measured
    // span.
    const auto ticks = [&](std::initializer_list<double> times) {
        const int before = bodies("VideoEditInspectorView");
        for (double t : times) clock.tick(t);
        return bodies("VideoEditInspectorView") - before;
    };

    // Nothing selected: the project overview shows no time.
    EXPECT_EQ(ticks({1, 2, 3}), 0);

    // A plain clip: only the ticks that cross where Split or the keyframe toggle change.
    project.selectClips({clip.id});
    // The clip runs from 0 to 10 and the playhead was left at 3, so each of these times is well
    // inside it and no button changes state.
    EXPECT_EQ(ticks({3.05, 3.1, 3.15, 5, 7}), 0);
    EXPECT_EQ(ticks({9.9995}), 1) << "Split goes off near the end";
    // The first time is still in the strip near the end where Split is already off, and the second
    // is half a millisecond past the end at 10 but still counts as on the clip. Neither changes a
    // button, so neither evaluates the view.
    EXPECT_EQ(ticks({9.9998, 10.0005}), 0) << "still on the clip";
    EXPECT_EQ(ticks({10.5}), 1) << "off the clip";
    // Going from 10.5 back to 4 turns on Split and the keyframe toggle together, and it is still a
    // single evaluation.
    EXPECT_EQ(ticks({4}), 1) << "back inside";

    // Keyframes show their values at every moment: every tick counts.
    project.mutate([&](TimelineState& s) {
        ClipAnimation animation;
        // The keys at 2 and 6 enclose the ticks from 4.05 to 4.15, so the inspector has a value
        // between two keys to show at each of them.
        animation.opacity.keys = {Keyframe{2, 1.0}, Keyframe{6, 0.2}};
        s.editableClip(clip.id)->animation = animation;
    });
    EXPECT_EQ(ticks({4.05, 4.1, 4.15}), 3);

    // A volume curve too (the level at the playhead).
    project.mutate([&](TimelineState& s) {
        EditClip& c = *s.editableClip(clip.id);
        // The keyframes are taken off first, so the evaluations counted next can come only from
        // the volume curve, whose keys at 1 and 8 enclose both ticks.
        c.animation.reset();
        c.volumeCurve.keys = {Keyframe{1, 0.5}, Keyframe{8, 1.0}};
    });
    EXPECT_EQ(ticks({5.05, 5.1}), 2);
}

TEST_F(PerfCountersOn, TheRecordingControlPanelCountsABodyPerChangeOfItsModel) {
    ScreenRecordingControlPanel panel(ScreenRecordingPanelPlacement::topCenter, {});
    const int before = bodies("ControlPanelView");
    panel.model().setCountdown(3);
    panel.model().setCountdown(3);  // no change, no redraw
    panel.model().setCountdown(std::nullopt);
    panel.model().setElapsed(1.5);
    panel.model().setFinalizing(true);
    // Five calls make four changes: the countdown to 3, the countdown cleared, the elapsed time
    // and the finalizing state.
    EXPECT_EQ(bodies("ControlPanelView") - before, 4);
}

// Builds the recorder on fakes and a manifest store in a temporary folder, then counts evaluations
// of the sheets' host and of two single sheets.
TEST_F(PerfCountersOn, TheRecordingSheetsCountEachEvaluation) {
    QTemporaryDir dir;
    FakeMachine machine;
    auto project = quietProject();
    auto projects = std::make_shared<FakeProjects>();
    // Holds a plain pointer to the project. The project is declared earlier, so it outlives both
    // this list and the recorder that uses it.
    projects->projects = {project.get()};
    const ScreenRecordingManifestStore store(dir.filePath("data").toStdString());
    ScreenRecordingCoordinator recorder(std::make_shared<FakeBackend>(machine, store), std::make_shared<FakeWindows>(),
                                        projects, store);
    QMainWindow window;
    auto* content = new QWidget;
    // The window takes ownership of its central widget, which is why content is never deleted
    // here.
    window.setCentralWidget(content);
    const int before = bodies("ScreenRecordingSheets");
    ScreenRecordingSheets::Services services;
    services.primary = [&]() -> VideoEditProject* { return project.get(); };
    auto* sheets = new ScreenRecordingSheets(*project, EditorHost::mainWindow, recorder, *content, services);
    EXPECT_EQ(bodies("ScreenRecordingSheets"), before + 1) << "evaluated once when attached";
    window.show();
    // Read again after the window is shown, so anything the showing evaluates isn't added to the
    // one evaluation expected from the recorder's change.
    int n = bodies("ScreenRecordingSheets");
    recorder.startSetup(*project);  // one change of the recorder: one evaluation
    EXPECT_EQ(bodies("ScreenRecordingSheets"), n + 1);
    n = bodies("ScreenRecordingSheets");
    // Nothing has changed since the last count, yet a direct refresh counts: the counter records
    // evaluations, not differences in what is shown.
    sheets->refresh();
    EXPECT_EQ(bodies("ScreenRecordingSheets"), n + 1);
    recorder.cancelConfiguring();

    // Each sheet: once when built, once more for each new reading of its texts.
    const int partials = bodies("ScreenRecordingPartialSheet"), recoveries = bodies("ScreenRecordingRecoverySheet");
    ScreenRecordingResult result;
    result.mainURL = "/tmp/Talk.mov";
    ScreenRecordingPartialSheet partial(result, [](bool) {});
    EXPECT_EQ(bodies("ScreenRecordingPartialSheet"), partials + 1);
    PendingRecovery offer{ScreenRecordingManifest{},
                          {ScreenRecordingRecoveryAction::offerSalvage("/tmp/.Talk.partial.mov", std::nullopt),
                           ScreenRecordingManifest::FileResolution::notCommitted(true), std::nullopt},
                          PendingRecovery::Kind::recording, true, 0, result};
    ScreenRecordingRecoverySheet recovery(offer, [](RecoveryDecision) {});
    recovery.retranslate();
    // One evaluation for building the sheet and one for the retranslation make 2. The partial
    // sheet above is only built, so it adds 1.
    EXPECT_EQ(bodies("ScreenRecordingRecoverySheet"), recoveries + 2);
}

TEST_F(PerfCountersOn, TheTransitionDropOutlineCountsEachDrawing) {
    SeamTestHost host;
    // At 100 pixels per second the cut at 10 s lies at x = 1000, and the 20 s of the two clips
    // fill the 2000-pixel image exactly.
    host.project().setPixelsPerSecond(100);
    TimelineState s;
    s.mainClips = {plainClip(0, 10), plainClip(10, 10)};
    host.project().setState(s);
    TimelineRowRange range;
    range.row.spec.slot = TrackSlot::main();
    range.row.maxY = 60;
    range.t1 = 20;
    // Builds the row's items anew on each call, because what is appended depends on the drop the
    // host holds at that moment. Reusing items from an earlier call would miss the drop set below.
    auto paintRow = [&] {
        TimelineItems items;
        appendTransitionItems(host, range, items);
        QImage image(2000, 60, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        for (const auto& item : items) item->paint(p, TimelinePaintContext{});
    };
    const int before = bodies("TransitionDropIndicator");
    paintRow();
    EXPECT_EQ(bodies("TransitionDropIndicator"), before) << "no drag, no outline";
    // The numbers agree with the scale: 0.5 s at 100 pixels per second is 50 pixels wide, and
    // starting at 975 puts its middle on the cut at 1000.
    host.drop = TransitionDropPreview{0, 0.5, 975, 50};
    paintRow();
    paintRow();
    EXPECT_EQ(bodies("TransitionDropIndicator"), before + 2);
}

TEST_F(PerfCountersOn, ANumberFieldCountsItsBodyAndEachUpdateOfTheFieldItHosts) {
    double value = 3;
    InspectorScrubbableNumberField field({[&] { return value; }, [&](double v) { value = v; }}, 0, 10, 0, 54);
    // The number field and the field it hosts count under different names and kinds: a body for
    // the outer one, an update for the inner one.
    auto updates = [] {
        return PerfCounters::shared().views(PerfCounters::Kind::update, "ScrubbableNumberFieldRepresentable");
    };
    const int shownBodies = bodies("InspectorScrubbableNumberField"), shownUpdates = updates();
    // The value is still 3, so the one body and one update come from the refresh itself and not
    // from a new number.
    field.refresh();
    EXPECT_EQ(bodies("InspectorScrubbableNumberField") - shownBodies, 1);
    EXPECT_EQ(updates() - shownUpdates, 1);
}

// The drag overlay's text-row indicator counts each drawing while a text drag aims at a row.
TEST_F(PerfCountersOn, TheTextRowDropIndicatorCountsEachDrawing) {
    TimelineRowLayout text;
    text.spec.id = "text-0";
    text.spec.textRow = 0;
    text.spec.height = 26;
    text.minY = 33;
    text.maxY = 59;
    QImage image(800, 80, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    const int before = bodies("TextRowDropIndicator");
    TextRowDropIndicator::paint(p, AppTheme::forest, std::nullopt, {text}, 800);
    EXPECT_EQ(bodies("TextRowDropIndicator"), before) << "no text drag, nothing drawn";
    TextRowDropIndicator::paint(p, AppTheme::forest, 0, {text}, 800);
    // Row 1 isn't among the rows passed in, which hold only text row 0. A target beyond the
    // existing rows is therefore drawn and counted too.
    TextRowDropIndicator::paint(p, AppTheme::classic, 1, {text}, 800);
    EXPECT_EQ(bodies("TextRowDropIndicator"), before + 2);
}

// Each drawing of a seam's mask, a volume line (its body and its canvas) and a marker strip
// counts once, and the marker editor once as it is built and again for each new colour.
TEST_F(PerfCountersOn, TheMaskTheVolumeLineTheMarkerPinsAndTheirEditorCountEachBody) {
    SeamTestHost host;
    host.project().setPixelsPerSecond(100);
    TimelineState s;
    s.mainClips = {plainClip(0, 10), plainClip(10, 10)};
    s.mainClips.edit(0).transitionAfter = ClipTransition::crossFade;
    s.mainClips.edit(0).transitionDuration = 1;
    ClipMarker marker;
    marker.sourceTime = 1;
    s.mainClips.edit(0).markers.edit() = {marker};
    host.project().setState(s);
    // Taken from the project after the state is set, so the overlays below work with the clip as
    // the project holds it, its transition and marker included.
    const EditClip clip = host.project().state().mainClips[0];
    QImage image(2000, 60, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);

    TimelineRowRange range;
    range.row.spec.slot = TrackSlot::main();
    range.row.maxY = 60;
    range.t1 = 20;
    TimelineItems seam;
    appendTransitionItems(host, range, seam);
    // Has to stop the test when it fails, because the next lines index the first item.
    ASSERT_EQ(seam.size(), 1u);
    const int masks = bodies("TransitionMaskView");
    seam[0]->paint(painter, TimelinePaintContext{});
    seam[0]->paint(painter, TimelinePaintContext{});
    EXPECT_EQ(bodies("TransitionMaskView"), masks + 2);

    // The overlay counts under one name in two kinds, so an evaluation that draws no line can be
    // told from one that does.
    auto canvases = [] { return PerfCounters::shared().views(PerfCounters::Kind::canvas, "VolumeCurveOverlay"); };
    const int lines = bodies("VolumeCurveOverlay"), drawn = canvases();
    VolumeCurveOverlay line(host, clip, QRectF(0, 10, 1000, 40), TimelineTool::select, 6);
    line.paint(painter, TimelinePaintContext{});
    EXPECT_EQ(bodies("VolumeCurveOverlay"), lines + 1);
    EXPECT_EQ(canvases(), drawn + 1);
    // Too low to show anything: the body is evaluated, no canvas is drawn.
    VolumeCurveOverlay low(host, clip, QRectF(0, 10, 1000, 8), TimelineTool::select, 6);
    low.paint(painter, TimelinePaintContext{});
    EXPECT_EQ(bodies("VolumeCurveOverlay"), lines + 2);
    EXPECT_EQ(canvases(), drawn + 1);

    const int strips = bodies("MarkerStrip");
    TimelineItems pins;
    appendMarkerStripItems(host, {MarkerOwner::clip(clip.id), QRectF(0, 0, 1000, 60), 0, 5, true}, pins);
    ASSERT_EQ(pins.size(), 1u);
    pins[0]->paint(painter, TimelinePaintContext{});
    EXPECT_EQ(bodies("MarkerStrip"), strips + 1);

    const int editors = bodies("ClipMarkerEditor");
    // The editor finds its marker by owner and id. The marker was put into the clip with this same
    // id, so the reference names one that exists in the project.
    const MarkerRef ref{MarkerOwner::clip(clip.id), marker.id};
    auto* editor = new ClipMarkerEditor(host, ref, marker, QRect(100, 100, 14, 14));
    EXPECT_EQ(bodies("ClipMarkerEditor"), editors + 1);
    // The button's click runs its handler before returning, so the new colour has already been
    // evaluated when the count is read.
    editor->swatch(MarkerColor::blue)->click();
    EXPECT_EQ(bodies("ClipMarkerEditor"), editors + 2);
    editor->close();
}
