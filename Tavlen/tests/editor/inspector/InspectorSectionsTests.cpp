// The inspector column on a real project: each section's controls driven once through the
// events a user's clicks and keys make, the state checked after the edit and after undo, one undo step per commit or gesture.
#include "Tavlen/tests/editor/inspector/NoPreviewEngine.h"
#include "Tavlen/tests/editor/inspector/ScrubDriver.h"
#include "Tavlen/editor/controller/PreviewScheduler.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/inspector/ClipFlipCropRows.h"
#include "Tavlen/editor/inspector/ClipSections.h"
#include "Tavlen/editor/inspector/ClipSoundSection.h"
#include "Tavlen/editor/inspector/ClipTransformSection.h"
#include "Tavlen/editor/inspector/KeyframeControls.h"
#include "Tavlen/editor/inspector/MultiClipSection.h"
#include "Tavlen/editor/inspector/SoundSceneControls.h"
#include "Tavlen/editor/inspector/TransitionSeamSection.h"
#include "Tavlen/editor/inspector/VideoEditInspectorView.h"
#include "Tavlen/editor/inspector/fields/InspectorScrubbableNumberField.h"
#include "Tavlen/editor/inspector/fields/ScrubbableNumberField.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/editor/transitions/TransitionCard.h"
#include "Tavlen/editor/transitions/TransitionPickerButton.h"
#include "Tavlen/editor/transitions/TransitionPickerGrid.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <iterator>
#include <memory>
#include <vector>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

// Puts a real project behind the inspector column, works the column's controls as a user would,
// and reads back the project state, the labels and the undo depth. The fixture builds the project,
// two touching main-track clips and the view anew for each test, then clears the undo history so
// that depths count from zero. Edits run from a widget into the project and back out to the
// widgets, so several tests keep a section pointer and check that the same section was refreshed,
// not replaced.
MediaInfo movieInfo(bool sound) {
    MediaInfo info;
    info.displaySize = {1920, 1080};
    info.duration = 75;
    info.hasAudio = sound;
    return info;
}

// The members a and b are the clips as they were first put in. Edits change the project's own
// copies, which share their ids, so the present state has to be read through clip(a) and not from
// the fields of a.
class Inspector : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        project = projectWithoutPreview();
        a.sourceURL = "file:///media/Beach Walk.mov";
        a.sourceDuration = 10;
        a.info = movieInfo(true);
        b.sourceURL = "file:///media/City.mov";
        b.sourceDuration = 3;
        // Starts where the 10 s clip a ends, so the two touch and the seam between them can take a
        // transition.
        b.timelineStart = 10;
        b.info = movieInfo(false);
        project->mutate([&](TimelineState& s) { s.mainClips = {a, b}; });
        // The mutate above is itself an undo step; left in the history, it would make undoSteps()
        // start at 1.
        project->removeAllUndoActions();
        // The last argument is what an export from the column runs; counting its calls lets a test
        // see that one click exports once.
        view = std::make_unique<VideoEditInspectorView>(*project, project->clock(), &project->clock().whilePaused(),
                                                        [this] { ++exports; });
        view->resize(300, 1000);
        view->show();
    }

    // Looks the clip up by id on each call. The clip must still be in the project: the lookup
    // gives null for a deleted one, and this dereferences it.
    const EditClip& clip(const EditClip& c) const { return *project->state().clip(c.id); }
    // Null when the column shows another kind of section, so the same call serves to check that a
    // section is there and that it has gone.
    template <typename T>
    T* section() const {
        return dynamic_cast<T*>(view->currentSection());
    }
    // Selecting the clip that is already selected gives the same section back, refreshed; several
    // tests call this again for just that reason.
    ClipSections* select(const EditClip& c) {
        project->selectClips({c.id});
        return section<ClipSections>();
    }
    // Moves both the clock and the project's playhead, as a placed playhead does. A bare tick of
    // the clock moves the time alone, which the test of the playing clock uses on purpose.
    void seek(double t) {
        project->clock().seek(t);
        project->setPlayheadTime(t);
    }
    // A typed value: a click turns the box into a text field; Return commits.
    static void type(InspectorScrubbableNumberField* f, const QString& text) { typeIntoField(f, text); }
    // A drag of a slider from its press to its release, through the given values.
    static void drag(InspectorSlider* s, std::initializer_list<double> values) {
        // The values set between this and the release belong to one gesture, so the whole drag
        // comes to one undo step.
        s->setSliderDown(true);
        for (double v : values) {
            // The slider counts in whole steps, so a value is first turned into its share of the
            // range: 0.6 on a range from 0 to 1 lands on 0.6 × steps. The rounding to a step is
            // why dragged values are compared with a tolerance.
            const double f = (v - s->lower()) / (s->upper() - s->lower());
            s->setValue(static_cast<int>(std::lround(f * InspectorSlider::steps)));
        }
        s->setSliderDown(false);
    }
    // Cast to int so that the count can be compared with plain int literals without mixing signed
    // and unsigned.
    int undoSteps() const { return static_cast<int>(project->history().undoDepth()); }
    // Checks the name of the top step first, so that a step of another kind on the stack shows up
    // here and not as a puzzling state further on.
    void undo() {
        EXPECT_EQ(project->undoActionName(), "Edit Timeline");
        project->undo();
    }

    // Stands before the view, which is built on this project and its clock: members are destroyed
    // in reverse order, so the view goes first.
    std::unique_ptr<VideoEditProject> project;
    std::unique_ptr<VideoEditInspectorView> view;
    EditClip a, b;
    int exports = 0;
};

TEST_F(Inspector, AVideoClipShowsEveryRowAndItsHeader) {
    ClipSections* s = select(a);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->nameLabel()->text(), "Beach Walk");
    // The time is the length of the file, 75 s or 1:15, not the 10 s that the clip takes from it.
    EXPECT_EQ(s->captionLabel()->text(), "1920×1080 · 1:15");
    // isVisibleTo asks whether the row would show if the view did, so the answer does not hang on
    // the test window really being on screen.
    EXPECT_TRUE(s->sound()->isVisibleTo(view.get()));
    EXPECT_TRUE(s->transition()->isVisibleTo(view.get()));
    EXPECT_TRUE(s->transform()->isVisibleTo(view.get()));
    ClipSections* last = select(b);
    ASSERT_TRUE(last);
    EXPECT_FALSE(last->sound()->isVisibleTo(view.get())) << "probed without sound";
    EXPECT_FALSE(last->transition()->isVisibleTo(view.get())) << "the last main-track clip";
    project->clearSelection();
    EXPECT_EQ(view->section(), InspectorSelection::Section::projectOverview);
}

// Each undo brings the depth back to 0, so both the click and the drag are checked against a depth
// of 1.
TEST_F(Inspector, SpeedStepperAndSliderAreOneUndoStepEach) {
    ClipSections* s = select(a);
    ClipSpeedBlock* speed = s->speed();
    EXPECT_EQ(speed->valueLabel()->text(), "1.00x");
    speed->stepUp()->click();
    EXPECT_DOUBLE_EQ(clip(a).speed, 1.05);
    EXPECT_EQ(undoSteps(), 1);
    undo();
    EXPECT_DOUBLE_EQ(clip(a).speed, 1);

    // The drag passes 4 on its way and is let go at 2; the speed that stays is the one at the
    // release.
    drag(speed->slider(), {4, 2});
    EXPECT_NEAR(clip(a).speed, 2, 1e-3);
    // 10 s of source at twice the speed last 5 s.
    EXPECT_EQ(speed->durationLabel()->text(), "5.0s");
    EXPECT_EQ(undoSteps(), 1) << "the whole drag";
    EXPECT_EQ(view->currentSection(), s) << "the section survives its own edits";
    undo();
    EXPECT_DOUBLE_EQ(clip(a).speed, 1);
}

TEST_F(Inspector, SplitNeedsThePlayheadInsideTheClipAndDeleteRemovesIt) {
    ClipSections* s = select(a);
    // Half a millisecond in is on the clip but too close to its start to split.
    seek(0.0005);
    EXPECT_FALSE(s->splitButton()->isEnabled());
    seek(4);
    ASSERT_TRUE(s->splitButton()->isEnabled());
    s->splitButton()->click();
    // The cut at 4 s turns a into two clips, which with b makes three.
    EXPECT_EQ(project->state().mainClips.size(), 3u);
    undo();
    EXPECT_EQ(project->state().mainClips.size(), 2u);
    // Fetched again so that the checks below do not rest on what the split and its undo left
    // selected.
    s = select(a);
    EXPECT_EQ(tavlen::testing::helpBadge(*s->deleteButton()), "Backspace");
    s->deleteButton()->click();
    EXPECT_EQ(project->state().clip(a.id), nullptr);
    // With its clip gone nothing is selected, and the column falls back to the project overview.
    EXPECT_EQ(view->section(), InspectorSelection::Section::projectOverview);
    undo();
    EXPECT_NE(project->state().clip(a.id), nullptr);
}

// Follows one seam from no transition to a cross-fade, a new length and back. The length slider
// and the two buttons for all seams have nothing to work on at the start, so the first is hidden
// and the others are off.
TEST_F(Inspector, TheTransitionBlockSetsTheKindLengthAndEverySeam) {
    TransitionControls* t = select(a)->transition();
    EXPECT_FALSE(t->durationSlider()->isVisibleTo(view.get()));
    EXPECT_FALSE(t->applyToAllButton()->isEnabled());
    EXPECT_FALSE(t->clearAllButton()->isEnabled());
    EXPECT_EQ(t->picker()->objectName(), "transitionPickerButton");
    // The cards are reached through the grid of the open picker, so it has to be opened before one
    // can be clicked.
    t->picker()->click();
    ASSERT_TRUE(t->picker()->showsPicker());
    t->picker()->grid()->card(ClipTransition::crossFade)->click();
    t->picker()->setShowsPicker(false);
    EXPECT_EQ(clip(a).transitionAfter, ClipTransition::crossFade);
    EXPECT_DOUBLE_EQ(clip(a).transitionDuration, 0.5) << "the stored length stays";
    ASSERT_TRUE(t->durationSlider()->isVisibleTo(view.get()));
    EXPECT_DOUBLE_EQ(t->durationSlider()->upper(), 1.2) << "0.4 × the shorter 3 s clip";
    EXPECT_EQ(t->lengthNote()->text(),
              "The transition leaves the clips where they are — the total length does not change.");
    // Let go at 0.8, inside the limit of 1.2. The drag adds one step to the one from the card,
    // which makes two.
    drag(t->durationSlider(), {1.0, 0.8});
    EXPECT_NEAR(clip(a).transitionDuration, 0.8, 1e-3);
    EXPECT_EQ(undoSteps(), 2);
    undo();
    EXPECT_DOUBLE_EQ(clip(a).transitionDuration, 0.5);
    t->clearAllButton()->click();
    EXPECT_EQ(clip(a).transitionAfter, ClipTransition::none);
    // This undo takes back the clearing and the next one the choice of the card, which ends at no
    // transition again.
    undo();
    EXPECT_EQ(clip(a).transitionAfter, ClipTransition::crossFade);
    undo();
    EXPECT_EQ(clip(a).transitionAfter, ClipTransition::none);
}

// The block's picker is the transition picker button: its grid lets only the kinds the seam
// allows be chosen, and the button hides where the clips do not touch. (The grid has a card for
// every kind but none.)
TEST_F(Inspector, TheTransitionPickerOffersWhatTheSeamAllows) {
    // Starts at the second entry, because the list begins with none and none has no card.
    const std::vector<ClipTransition> everyKind(std::next(std::begin(kAllClipTransitions)), std::end(kAllClipTransitions));
    struct Case {
        const char* what;
        double first, second, gap;
        bool shown;
        std::vector<ClipTransition> enabled;
    };
    // The gaps of 0.01 s and 0.03 s lie on either side of the limit up to which two clips count as
    // touching. Shortening the clips to 0.1 s leaves the button in place but turns off the cards
    // other than blackFade.
    const std::vector<Case> cases = {
        {"touching 10 s and 3 s", 10, 3, 0, true, everyKind},
        {"touching 0.1 s clips: too short to blend", 0.1, 0.1, 0, true, {ClipTransition::blackFade}},
        {"a gap of 0.01 s still touches", 10, 3, 0.01, true, everyKind},
        {"a gap of 0.03 s", 10, 3, 0.03, false, {}},
    };
    for (const Case& c : cases) {
        // Index 0 is a and index 1 is b. The start of b is reckoned from the new length of a, so a
        // gap of 0.03 s after 10 s puts it at 10.03 s.
        project->mutate([&](TimelineState& s) {
            s.mainClips.edit(0).sourceDuration = c.first;
            s.mainClips.edit(1).sourceDuration = c.second;
            s.mainClips.edit(1).timelineStart = c.first + c.gap;
        });
        TransitionControls* t = select(a)->transition();
        ASSERT_TRUE(t) << c.what;
        EXPECT_EQ(t->picker()->isVisibleTo(view.get()), c.shown) << c.what;
        // A hidden button is not clicked, so the empty list of that case is never compared.
        if (!c.shown) continue;
        t->picker()->click();
        ASSERT_TRUE(t->picker()->grid()) << c.what;
        std::vector<ClipTransition> enabled;
        for (ClipTransition kind : everyKind)
            if (t->picker()->grid()->card(kind)->isPickable()) enabled.push_back(kind);
        // Closed again so that the click in the next case opens the picker on that case's clips.
        t->picker()->setShowsPicker(false);
        EXPECT_EQ(enabled, c.enabled) << c.what;
    }
}

// The seam's caption names its clips as they are now in the project: a clip whose file is
// replaced is named by its new file, also at the incoming side.
TEST_F(Inspector, TheSeamCaptionNamesTheClipsAsTheyAreNow) {
    // The transition comes first, because a seam without one does not keep its selection.
    project->mutate([&](TimelineState& s) { s.editableClip(a.id)->transitionAfter = ClipTransition::crossFade; });
    project->selectTransitionSeam(a.id);
    auto* seam = section<TransitionSeamSection>();
    ASSERT_TRUE(seam);
    struct Case {
        const char* what;
        int index;
        const char* url;
        const char* caption;
    };
    // The cases build on each other: the second still reads Harbour on the outgoing side. Its file
    // name also shows that %20 is read as a space and that just the last extension is dropped, so
    // the .v2 stays.
    const std::vector<Case> cases = {
        {"outgoing file replaced", 0, "file:///media/Harbour.mp4", "Between Harbour and City"},
        {"incoming file replaced", 1, "file:///media/Old%20Town.v2.mov", "Between Harbour and Old Town.v2"},
    };
    for (const Case& c : cases) {
        project->mutate([&](TimelineState& s) { s.mainClips.edit(c.index).sourceURL = c.url; });
        ASSERT_EQ(section<TransitionSeamSection>(), seam) << c.what << ": the same section, refreshed";
        EXPECT_EQ(seam->betweenLabel()->text(), c.caption) << c.what;
    }
}

// Removing the transition clears the seam's selection with it, as any edit that leaves no
// transition there does; one undo brings the transition back.
TEST_F(Inspector, ASeamSectionRemovesItsTransition) {
    project->mutate([&](TimelineState& s) { s.editableClip(a.id)->transitionAfter = ClipTransition::blackFade; });
    project->selectTransitionSeam(a.id);
    auto* seam = section<TransitionSeamSection>();
    ASSERT_TRUE(seam);
    EXPECT_EQ(seam->betweenLabel()->text(), "Between Beach Walk and City");
    EXPECT_EQ(tavlen::testing::helpBadge(*seam->removeButton()), "Backspace");
    EXPECT_TRUE(seam->controls()->durationSlider()->isVisibleTo(view.get()));
    // The mutate above has already left a step, so the depth is noted here and the removal is
    // counted from it.
    const int steps = undoSteps();
    seam->removeButton()->click();
    EXPECT_EQ(clip(a).transitionAfter, ClipTransition::none);
    EXPECT_DOUBLE_EQ(clip(a).transitionDuration, 0.5) << "the stored length stays";
    EXPECT_FALSE(project->selection().transitionSeamID.has_value());
    EXPECT_EQ(section<TransitionSeamSection>(), nullptr) << "the column left the seam";
    EXPECT_EQ(undoSteps(), steps + 1);
    undo();
    EXPECT_EQ(clip(a).transitionAfter, ClipTransition::blackFade);
}

// Each transform field is as wide as its row gives it: 55 points for X and Y, 52 for Scale and
// Opacity, 62 for Rotation.
TEST_F(Inspector, TheTransformFieldsTakeTheirRowsWidths) {
    ClipTransformSection* t = select(a)->transform();
    ASSERT_TRUE(t);
    struct Case {
        ClipTransformSection::Field field;
        const char* what;
        int width;
    };
    const std::vector<Case> cases = {
        {ClipTransformSection::x, "X", 55},          {ClipTransformSection::y, "Y", 55},
        {ClipTransformSection::scale, "Scale", 52},  {ClipTransformSection::rotation, "Rotation", 62},
        {ClipTransformSection::opacity, "Opacity", 52},
    };
    for (const Case& c : cases) EXPECT_EQ(t->field(c.field)->width(), c.width) << c.what;
}

// A row's controls stand 5 points apart: its keyframe buttons and its Reset button among them.
TEST_F(Inspector, TheTransformRowsSetTheirControlsFivePointsApart) {
    ClipTransformSection* t = select(a)->transform();
    ASSERT_TRUE(t);
    // Lets the pending layout run; until then the widgets may not yet stand where their positions
    // are read below.
    QApplication::processEvents();
    struct Case {
        const char* row;
        QWidget* before;
        QWidget* after;
    };
    const Case cases[] = {
        {"Position", t->keyframes(KeyframeProperty::position), t->resetButton(0)},
        {"Scale", t->keyframes(KeyframeProperty::scale), t->resetButton(1)},
        {"Rotation", t->keyframes(KeyframeProperty::rotation), t->resetButton(2)},
        {"Opacity", t->keyframes(KeyframeProperty::opacity), t->resetButton(3)},
    };
    for (const Case& c : cases) {
        // Both edges are mapped into the section's coordinates, since the two widgets need not
        // share a parent. The point at x = width lies just past the last column, so the difference
        // is the gap itself and not one more.
        const int right = c.before->mapTo(t, QPoint(c.before->width(), 0)).x();
        const int left = c.after->mapTo(t, QPoint(0, 0)).x();
        EXPECT_EQ(left - right, 5) << c.row;
    }
}

TEST_F(Inspector, TransformFieldsWriteThePlacementAndResetsUndo) {
    ClipTransformSection* t = select(a)->transform();
    EXPECT_FALSE(t->resetButton(0)->isEnabled());
    EXPECT_FALSE(t->resetButton(1)->isEnabled());
    // X counts pixels from the centre of a width of 1920, while the placement stores shares of it:
    // 120 / 1920 = 0.0625, so centerX becomes 0.5625.
    type(t->field(ClipTransformSection::x), "120");
    ASSERT_TRUE(clip(a).placement);
    EXPECT_DOUBLE_EQ(clip(a).placement->centerX, 0.5 + 120.0 / 1920);
    EXPECT_TRUE(t->resetButton(0)->isEnabled());
    // One scale sets width and height together, so 50 percent gives 0.5 for both.
    type(t->field(ClipTransformSection::scale), "50");
    EXPECT_DOUBLE_EQ(clip(a).placement->width, 0.5);
    EXPECT_DOUBLE_EQ(clip(a).placement->height, 0.5);
    EXPECT_EQ(undoSteps(), 2);
    // Takes back the scale alone. The typed X stays, which gives the position's Reset below
    // something to undo.
    undo();
    EXPECT_DOUBLE_EQ(clip(a).placement->width, 1);
    t->resetButton(0)->click();
    // After the reset the placement may be absent or hold its default; value_or accepts either,
    // since just the centre matters here.
    EXPECT_DOUBLE_EQ(clip(a).placement.value_or(ClipPlacement{}).centerX, 0.5);
    // The first undo takes back the reset and the second the typed X, which leaves no placement at
    // all and not a default one.
    undo();
    undo();
    EXPECT_FALSE(clip(a).placement);

    // Opacity is typed in percent and stored as a share of 1.
    type(t->field(ClipTransformSection::opacity), "40");
    EXPECT_DOUBLE_EQ(clip(a).opacity, 0.4);
    ASSERT_TRUE(t->resetAllButton()->isEnabled());
    t->resetAllButton()->click();
    EXPECT_DOUBLE_EQ(clip(a).opacity, 1);
    undo();
    EXPECT_DOUBLE_EQ(clip(a).opacity, 0.4);
}

TEST_F(Inspector, NumbersAreTypedInTheUsersLocale) {
    struct Case {
        QLocale locale;
        QString typed;
        double rotation;
    };
    // German and French write the decimal sign as a comma, the C locale as a point. Nothing is
    // undone between the cases, so each number replaces the one before it on the same clip.
    const Case cases[] = {{QLocale(QLocale::German, QLocale::Germany), "12,5", 12.5},
                          {QLocale(QLocale::French, QLocale::France), "-7,5", -7.5},
                          {QLocale::c(), "3.5", 3.5}};
    for (const Case& c : cases) {
        view->setLocale(c.locale);
        ClipTransformSection* t = select(a)->transform();
        InspectorScrubbableNumberField* rotation = t->field(ClipTransformSection::rotation);
        type(rotation, c.typed);
        EXPECT_DOUBLE_EQ(clip(a).rotationDegrees, c.rotation) << c.locale.name().toStdString();
        EXPECT_EQ(rotation->field()->text(), c.typed) << "shown back in the same locale";
    }
}

TEST_F(Inspector, KeyframeStepButtonsShowChevrons) {
    ClipTransformSection* t = select(a)->transform();
    struct Case {
        // No value asks for the controls that are not tied to a single property.
        std::optional<KeyframeProperty> property;
        bool forward;
        const char* symbol;
    };
    const Case cases[] = {
        {std::nullopt, false, "chevron.left"},
        {std::nullopt, true, "chevron.right"},
        {KeyframeProperty::opacity, false, "chevron.left"},
        {KeyframeProperty::position, true, "chevron.right"},
    };
    for (const Case& c : cases) {
        KeyframeControls* row = t->keyframes(c.property);
        QToolButton* b = c.forward ? row->nextButton() : row->previousButton();
        // With any other arrow type a QToolButton draws the style's own arrow in place of its
        // icon.
        EXPECT_EQ(b->arrowType(), Qt::NoArrow) << c.symbol;
        const QImage want = SymbolIcon::icon(c.symbol).pixmap(9, 9).toImage();
        // The pictures are compared pixel by pixel, both drawn at 9 × 9. Without this check two
        // missing pictures would count as equal.
        ASSERT_FALSE(want.isNull()) << c.symbol;
        EXPECT_EQ(b->icon().pixmap(9, 9).toImage(), want) << c.symbol;
    }
}

// Sets a key at 2 s and an opacity key at 6 s, then works on the easing between them with the
// playhead at 3 s. The toggles, the easing and its reset each leave a step.
TEST_F(Inspector, KeyframeButtonsAndEasing) {
    ClipTransformSection* t = select(a)->transform();
    KeyframeControls* all = t->keyframes(std::nullopt);
    seek(2);
    // The clip has no keys yet, so there is none to go back to.
    EXPECT_FALSE(all->previousButton()->isEnabled());
    ASSERT_TRUE(all->toggleButton()->isEnabled());
    all->toggleButton()->click();
    ASSERT_TRUE(clip(a).animation);
    EXPECT_TRUE(all->showsKeyAtPlayhead());
    EXPECT_FALSE(t->easingRow()->isVisibleTo(view.get())) << "one key is no segment";
    seek(6);
    // With the key from 2 s this is the second one for opacity, and the two make a segment that an
    // easing can belong to.
    t->keyframes(KeyframeProperty::opacity)->toggleButton()->click();
    ASSERT_TRUE(t->easingRow()->isVisibleTo(view.get()));
    // Between the two keys, so the picker works on the segment from 2 s to 6 s. Its easing is
    // stored on the key that begins it, which is why the checks read keys.front().
    seek(3);
    const int snap = t->easingPicker()->findData(static_cast<int>(KeyframeEasing::snap));
    t->easingPicker()->setCurrentIndex(snap);
    // Qt sends activated for a user's choice only and not for setCurrentIndex, so the test sends
    // it by hand.
    emit t->easingPicker()->activated(snap);
    EXPECT_EQ(clip(a).animation->opacity.keys.front().easing, KeyframeEasing::snap);
    ASSERT_TRUE(t->resetButton(4)->isEnabled());
    t->resetButton(4)->click();
    EXPECT_EQ(clip(a).animation->opacity.keys.front().easing, KeyframeEasing::linear);
    EXPECT_FALSE(t->resetButton(4)->isEnabled());
    // Goes from 3 s back to the key at 2 s. This moves the time without editing, so the count of
    // steps below stays at four.
    all->previousButton()->click();
    EXPECT_DOUBLE_EQ(project->clock().time(), 2);
    EXPECT_EQ(undoSteps(), 4);
    for (int i = 0; i < 4; ++i) undo();
    EXPECT_FALSE(clip(a).animation);
}

TEST_F(Inspector, TicksOfThePlayingClockShowWhatTheSectionShowsOfTheTime) {
    ClipSections* s = select(a);
    ClipTransformSection* t = s->transform();
    // The clock ticks (playing) without placing the playhead: Split follows the ticks.
    project->clock().tick(4);
    EXPECT_TRUE(s->splitButton()->isEnabled());
    // Half a millisecond before the end at 10 s: Split needs some distance from the edges, while a
    // key can still be set.
    project->clock().tick(9.9995);
    EXPECT_FALSE(s->splitButton()->isEnabled()) << "too close to the end to split";
    EXPECT_TRUE(t->keyframes(std::nullopt)->toggleButton()->isEnabled()) << "still on the clip";
    // 12 s lies on b, but a is the selected clip, so the buttons go by the range of a.
    project->clock().tick(12);
    EXPECT_FALSE(t->keyframes(std::nullopt)->toggleButton()->isEnabled()) << "past the clip";
    project->clock().tick(5);
    EXPECT_TRUE(s->splitButton()->isEnabled());
    EXPECT_TRUE(t->keyframes(std::nullopt)->toggleButton()->isEnabled());

    // Keyed opacity: the field shows the value at each tick, and the diamond is filled on a key.
    project->mutate([&](TimelineState& st) {
        ClipAnimation animation;
        animation.opacity.keys = {Keyframe{2, 1.0}, Keyframe{6, 0.2}};
        st.editableClip(a.id)->animation = animation;
    });
    // The section is fetched again after the edit from outside, so the ticks below are checked on
    // the one that is now shown.
    s = section<ClipSections>();
    ASSERT_NE(s, nullptr);
    t = s->transform();
    ScrubbableNumberField* opacity = t->field(ClipTransformSection::opacity)->field();
    project->clock().tick(2);
    EXPECT_NEAR(opacity->currentValue(), 100, 1e-6);
    EXPECT_TRUE(t->keyframes(KeyframeProperty::opacity)->showsKeyAtPlayhead());
    project->clock().tick(4);
    // 4 s is halfway between the keys: 1.0 − 0.5 × 0.8 = 0.6, which the field shows as 60.
    EXPECT_NEAR(opacity->currentValue(), 60, 1e-6);
    EXPECT_FALSE(t->keyframes(KeyframeProperty::opacity)->showsKeyAtPlayhead());
    project->clock().tick(6);
    EXPECT_NEAR(opacity->currentValue(), 20, 1e-6);
    EXPECT_TRUE(t->keyframes(KeyframeProperty::opacity)->showsKeyAtPlayhead());
}

// The flip toggles take the tint of the theme shown now: the system teal under the classic
// theme, the accent under forest, also after a switch while the clip stays selected.
TEST_F(Inspector, TheFlipTogglesFollowTheTheme) {
    // The theme store is shared by the whole process, so the theme found here is kept and put back
    // at the end for the tests that follow.
    const AppTheme before = AppThemeStore::shared().theme();
    ClipFlipCropRows* rows = select(a)->transform()->flipCrop();
    // The button's ground is the tint with an alpha of 55 in place of ff. The classic tint (48,
    // 176, 199) has the name #ff30b0c7, so the style sheet has to contain #5530b0c7.
    auto ground = [](const QColor& tint) { return tint.name(QColor::HexArgb).replace("#ff", "#55"); };
    struct Case {
        AppTheme theme;
        QColor tint;
    };
    // Classic stands at both ends so that the switch back from forest is checked as well as the
    // switch to it.
    const std::vector<Case> cases = {{AppTheme::classic, QColor(48, 176, 199)},
                                     {AppTheme::forest, AppThemes::accentColor(AppTheme::forest)},
                                     {AppTheme::classic, QColor(48, 176, 199)}};
    for (const Case& c : cases) {
        AppThemeStore::shared().setThemeValue(c.theme);
        ASSERT_EQ(select(a)->transform()->flipCrop(), rows) << "the same rows, refreshed";
        for (bool vertical : {false, true})
            EXPECT_TRUE(rows->flipButton(vertical)->styleSheet().contains(ground(c.tint)))
                << static_cast<int>(c.theme) << " " << vertical << ": " << rows->flipButton(vertical)->styleSheet().toStdString();
    }
    AppThemeStore::shared().setThemeValue(before);
}

TEST_F(Inspector, FlipAndCrop) {
    ClipFlipCropRows* rows = select(a)->transform()->flipCrop();
    rows->flipButton(false)->click();
    EXPECT_TRUE(clip(a).flippedHorizontally);
    EXPECT_FALSE(clip(a).flippedVertically);
    undo();
    EXPECT_FALSE(clip(a).flippedHorizontally);

    EXPECT_EQ(rows->cropMenu()->text(), "None");
    QMenu* menu = rows->cropMenu()->menu();
    ASSERT_EQ(menu->actions().size(), 6);
    EXPECT_EQ(menu->actions()[3]->text(), "1:1");
    menu->actions()[3]->trigger();
    ASSERT_TRUE(clip(a).crop);
    // A square from 1920 × 1080 keeps 1080 / 1920 = 0.5625 of the width; the remaining 0.4375 is
    // split evenly, 0.21875 on each side.
    EXPECT_DOUBLE_EQ(clip(a).crop->leading, 0.21875);
    // The menu does not keep the name of the ratio: once a crop is set it reads Custom, even when
    // the crop came from the menu.
    EXPECT_EQ(rows->cropMenu()->text(), "Custom");
    // The edge fields are numbered left, right, top, bottom and count percent, where the crop
    // stores shares of 1.
    type(rows->edgeField(2), "30");
    EXPECT_DOUBLE_EQ(clip(a).crop->top, 0.3);
    // Top and bottom together stop 0.0001 short of 100, so that some picture is left: 100 − 30 −
    // 0.0001 = 69.9999.
    EXPECT_NEAR(rows->edgeField(3)->field()->maxValue(), 69.9999, 1e-9) << "the limit against the top edge";
    type(rows->edgeField(3), "80");
    EXPECT_NEAR(clip(a).crop->bottom, 0.699999, 1e-12) << "held at the limit";
    // These two undos take back the bottom and the top edge; the third, below, takes back the crop
    // from the menu.
    undo();
    undo();
    EXPECT_DOUBLE_EQ(clip(a).crop->top, 0);
    undo();
    EXPECT_FALSE(clip(a).crop);
    EXPECT_FALSE(rows->cropReset()->isEnabled());
}

// The crop rows built for a cropped clip show the clip as it is after its crop goes: the
// fields read 0, and typing, stepping or scrubbing an edge starts from no crop, never from the
// crop the rows were built with.
TEST_F(Inspector, AfterTheCropIsRemovedTheFieldsAndEveryEditStartFromNoCrop) {
    // The members run top, bottom, leading, trailing, while the fields run left, right, top,
    // bottom. So this crop reads 15, 5, 10, 20 in the rows.
    const ClipCrop original{0.1, 0.2, 0.15, 0.05};
    enum class Removal { menu, reset };
    enum class Then { type, step, scrub };
    for (Removal removal : {Removal::menu, Removal::reset})
        for (Then then : {Then::type, Then::step, Then::scrub}) {
            SCOPED_TRACE(::testing::Message() << (removal == Removal::menu ? "None in the menu" : "Reset") << ", then "
                                            << (then == Then::type ? "typing" : then == Then::step ? "a step" : "a scrub"));
            // Dropping the selection first has the section set up from the cropped clip in each
            // round, and not carried over from the round before.
            project->clearSelection();
            project->mutate([&](TimelineState& s) { s.editableClip(a.id)->crop = original; });
            project->removeAllUndoActions();
            ClipFlipCropRows* rows = select(a)->transform()->flipCrop();
            // Reads the four texts anew on each call, so the same lambda serves before the
            // removal, after it and after the undo.
            auto shown = [&] {
                std::vector<QString> out;
                for (int i = 0; i < 4; ++i) out.push_back(rows->edgeField(i)->field()->text());
                return out;
            };
            EXPECT_EQ(shown(), (std::vector<QString>{"15", "5", "10", "20"})) << "left, right, top, bottom";
            EXPECT_EQ(rows->cropMenu()->text(), "Custom");

            if (removal == Removal::menu)
                rows->cropMenu()->menu()->actions()[0]->trigger();
            else
                rows->cropReset()->click();
            EXPECT_FALSE(clip(a).crop);
            EXPECT_EQ(shown(), (std::vector<QString>{"0", "0", "0", "0"}));
            EXPECT_EQ(rows->cropMenu()->text(), "None");
            EXPECT_FALSE(rows->cropReset()->isEnabled());
            EXPECT_NEAR(rows->edgeField(3)->field()->maxValue(), 99.9999, 1e-9) << "the range of no crop";

            InspectorScrubbableNumberField* top = rows->edgeField(2);
            double expected = 0;
            // Each expected value is what the edit gives when it starts from 0: a typed 30 is 0.3,
            // one step adds 1 percent, and a scrub of 20 adds 20 percent. Starting from the old
            // top edge of 10 percent, the step would give 0.11 and the scrub 0.3.
            switch (then) {
            case Then::type: type(top, "30"), expected = 0.3; break;
            case Then::step: top->increaseButton()->click(), expected = 0.01; break;
            case Then::scrub: scrubField(top, 20), expected = 0.2; break;
            }
            // The whole crop is compared, so an old value that came back on one of the other three
            // edges would show here.
            EXPECT_EQ(clip(a).crop, (ClipCrop{expected, 0, 0, 0})) << "only the edge that was edited";
            EXPECT_EQ(shown()[0], "0");
            EXPECT_EQ(undoSteps(), 2);
            // The removal and the edit are separate steps: this undo leaves the clip without a
            // crop, and the next one restores the original.
            undo();
            EXPECT_FALSE(clip(a).crop);
            undo();
            EXPECT_EQ(clip(a).crop, original);
            EXPECT_EQ(shown(), (std::vector<QString>{"15", "5", "10", "20"})) << "undo brings the crop back to the rows";
        }
}

TEST_F(Inspector, TheSoundSectionMutesMovesTheCurveAndFades) {
    project->mutate([&](TimelineState& s) { s.editableClip(a.id)->volumeCurve.keys = {{0, -10}, {4, -20}, {8, -60}}; });
    project->removeAllUndoActions();
    ClipSoundSection* sound = select(a)->sound();
    // The label writes the true minus sign, U+2212, and not the ASCII hyphen. The clock is at 0 s,
    // where the curve has its key of −10.
    EXPECT_EQ(sound->volumeLabel()->text(), "\u221210.0 dB");
    EXPECT_TRUE(sound->curveCaption()->isVisibleTo(view.get()));
    EXPECT_EQ(tavlen::testing::helpLine(*sound->resetButton()), "Remove the volume curve and go back to 0 dB");

    // Going from −10 to −4 lifts each key by 6, so −20 becomes −14 and −60 becomes −54. The detour
    // to 6 must leave no trace, as just the distance from the press to the release counts.
    drag(sound->volumeSlider(), {-4, 6, -4});
    const auto& keys = clip(a).volumeCurve.keys;
    EXPECT_NEAR(keys[0].value, -4, 0.01);
    EXPECT_NEAR(keys[1].value, -14, 0.01);
    EXPECT_NEAR(keys[2].value, -54, 0.01);
    EXPECT_EQ(undoSteps(), 1);
    undo();
    EXPECT_DOUBLE_EQ(clip(a).volumeCurve.keys[1].value, -20);

    sound->muteToggle()->click();
    EXPECT_TRUE(clip(a).isMuted);
    EXPECT_EQ(sound->volumeLabel()->text(), "\u2212\u221E dB");
    // isEnabledTo also takes in the parents below the view, so the field counts as off when the
    // row around it has been switched off.
    EXPECT_FALSE(sound->fadeField(false)->isEnabledTo(view.get()));
    undo();
    EXPECT_FALSE(clip(a).isMuted);

    view->setLocale(QLocale(QLocale::French, QLocale::France));
    // Fetched again after the change of locale, so that no pointer from before it is used.
    sound = select(a)->sound();
    type(sound->fadeField(false), "0,5");
    EXPECT_DOUBLE_EQ(clip(a).fadeInDuration, 0.5);
    undo();
    EXPECT_DOUBLE_EQ(clip(a).fadeInDuration, 0);

    sound->resetButton()->click();
    EXPECT_TRUE(clip(a).volumeCurve.empty());
    undo();
    EXPECT_EQ(clip(a).volumeCurve.keys.size(), 3u);
}

// The fade fields' range and the transition note follow the selected clip as it is now: a typed
// fade-out meets the cross-fade after the clip, and a faster clip offers shorter fades.
TEST_F(Inspector, TheSoundSectionFollowsTheClipAsItIsNow) {
    project->mutate([&](TimelineState& s) {
        s.editableClip(a.id)->transitionAfter = ClipTransition::crossFade;
        s.editableClip(a.id)->transitionDuration = 0.5;
    });
    project->removeAllUndoActions();
    ClipSoundSection* sound = select(a)->sound();
    ASSERT_TRUE(sound);
    struct Case {
        const char* what;
        std::function<void()> change;
        bool note;
        double upper;
    };
    // The cases run in order on one clip, each starting from the one before. The longest fade is
    // the clip's length on the timeline: 10 s at speed 1 and 10 / 4 = 2.5 s at speed 4.
    const std::vector<Case> cases = {
        {"no fade-out", [] {}, false, 10},
        {"a fade-out of 0.5 s typed", [&] { type(sound->fadeField(true), "0.5"); }, true, 10},
        {"speed 4", [&] { project->mutate([&](TimelineState& s) { s.editableClip(a.id)->speed = 4; }); }, true, 2.5},
        {"fade-out back to 0", [&] { type(sound->fadeField(true), "0"); }, false, 2.5},
    };
    for (const Case& c : cases) {
        c.change();
        ASSERT_EQ(select(a)->sound(), sound) << c.what << ": the same section, refreshed";
        // The cross-fade is there throughout, so the note comes and goes with the fade-out alone.
        EXPECT_EQ(sound->transitionNote()->isVisibleTo(view.get()), c.note) << c.what;
        for (bool fadeOut : {false, true})
            EXPECT_DOUBLE_EQ(sound->fadeField(fadeOut)->field()->maxValue(), c.upper) << c.what;
    }
}

// A drag of the volume slider moves the curve by what the slider moved from the level it showed
// under the playhead, also after the playhead moved while the clip stayed selected.
TEST_F(Inspector, AVolumeDragMovesTheCurveFromTheLevelUnderThePlayhead) {
    project->mutate([&](TimelineState& s) { s.editableClip(a.id)->volumeCurve.keys = {{0, -10}, {4, -20}, {8, -60}}; });
    project->removeAllUndoActions();
    ClipSoundSection* sound = select(a)->sound();
    ASSERT_TRUE(sound);
    struct Case {
        double playhead, shown, dragTo;
        std::vector<double> keys;
    };
    // Each case starts from the same curve, because the drag is undone. At 2 s the level lies
    // halfway between −10 and −20, so −15 is shown; dragging it to −20 lowers the keys by 5, and
    // the last one, already at −60, is held there instead of going to −65.
    const std::vector<Case> cases = {
        {0, -10, -4, {-4, -14, -54}},
        {4, -20, -14, {-4, -14, -54}},
        {2, -15, -20, {-15, -25, -60}},
    };
    for (const Case& c : cases) {
        seek(c.playhead);
        ASSERT_EQ(select(a)->sound(), sound) << c.playhead << ": the same section, refreshed";
        EXPECT_NEAR(sound->volumeSlider()->realValue(), c.shown, 0.05) << c.playhead;
        drag(sound->volumeSlider(), {c.dragTo});
        const auto& keys = clip(a).volumeCurve.keys;
        ASSERT_EQ(keys.size(), c.keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_NEAR(keys[i].value, c.keys[i], 0.05) << c.playhead << " key " << i;
        undo();
    }
}

// The clip header's symbol tells the kind of clip by its picture alone: no tooltip names it.
TEST_F(Inspector, TheClipHeaderSymbolHasNoTooltip) {
    EditClip still, voice;
    still.sourceURL = "file:///media/Poster.png";
    // The header takes the name from this file and not from sourceURL, so the expected text is
    // Poster.v2 and not Poster.
    still.stillImageURL = "file:///media/Poster.v2.png";
    still.sourceDuration = 4;
    // 13 s is where b ends, so the still follows on the main track without an overlap.
    still.timelineStart = 13;
    voice.isAudioOnly = true;
    voice.sourceURL = "file:///media/Voice.wav";
    voice.sourceDuration = 4;
    project->mutate([&](TimelineState& s) {
        s.mainClips.push_back(still);
        EditLane lane;
        lane.clips = {voice};
        s.audioTracks = {lane};
    });
    struct Case {
        const EditClip* clip;
        const char* symbol;
        const char* name;
    };
    const std::vector<Case> cases = {{&a, "film", "Beach Walk"}, {&still, "photo", "Poster.v2"}, {&voice, "music.note", "Voice"}};
    for (const Case& c : cases) {
        ClipSections* s = select(*c.clip);
        ASSERT_TRUE(s) << c.symbol;
        EXPECT_EQ(s->symbolLabel()->property("symbol").toString(), c.symbol);
        EXPECT_TRUE(s->symbolLabel()->toolTip().isEmpty()) << c.symbol;
        EXPECT_EQ(s->nameLabel()->text(), c.name) << c.symbol;
    }
}

TEST_F(Inspector, SoundSceneControlsForOneClip) {
    SoundSceneControls* scene = select(a)->sound()->sceneControls();
    EXPECT_EQ(scene->picker()->currentText(), "None");
    EXPECT_FALSE(scene->slider(0)->isVisibleTo(view.get()));
    // The scenes stand indented under their group titles, and the three spaces are part of the
    // entry's text, so the search has to include them.
    const int hall = scene->picker()->findText("   Hall");
    ASSERT_GE(hall, 0);
    emit scene->picker()->activated(hall);
    ASSERT_TRUE(clip(a).soundScene);
    EXPECT_EQ(clip(a).soundScene->kind, SoundSceneKind::hall);
    ASSERT_TRUE(scene->slider(0)->isVisibleTo(view.get()));
    EXPECT_EQ(scene->rowLabel(1)->text(), "Room size");
    // A scene just chosen stands at its defaults, so there is nothing to reset until a slider
    // moves.
    EXPECT_FALSE(scene->resetButton()->isEnabled());
    drag(scene->slider(0), {0.3, 0.6});
    EXPECT_NEAR(clip(a).soundScene->amount, 0.6, 1e-3);
    EXPECT_EQ(scene->percentLabel(0)->text(), "60%");
    ASSERT_TRUE(scene->resetButton()->isEnabled());
    scene->resetButton()->click();
    EXPECT_DOUBLE_EQ(clip(a).soundScene->amount, 1);
    // The choice of the scene, the drag and the reset make one step each; undoing the three ends
    // at no scene.
    EXPECT_EQ(undoSteps(), 3);
    undo();
    undo();
    undo();
    EXPECT_FALSE(clip(a).soundScene);
}

// The first column, left of the arrow, where the closed picker's label draws ink darker than its
// ground (the commonest shade of its middle rows).
int firstInkColumn(QComboBox& picker) {
    QCoreApplication::processEvents();  // the new section's layout
    const QImage image = picker.grab().toImage();
    // Looks at the rows from 4 above to 4 below the middle, and leaves out 4 columns on the left
    // and 25 on the right, so that frame and arrow do not count as ink.
    const int top = image.height() / 2 - 4, bottom = image.height() / 2 + 4, right = image.width() - 25;
    std::map<int, int> shades;
    for (int y = top; y <= bottom; ++y)
        for (int x = 4; x < right; ++x) ++shades[qGray(image.pixel(x, y))];
    // Picks the shade with the highest count. There must be at least one pixel to count, so the
    // picker has to be more than 29 columns wide.
    const int ground = std::max_element(shades.begin(), shades.end(), [](auto& l, auto& r) { return l.second < r.second; })->first;
    // The columns form the outer loop, so the first hit is the leftmost ink of all the rows looked
    // at. The margin of 80 shades passes over faint edges; where nothing is that dark the result
    // is −1.
    for (int x = 4; x < right; ++x)
        for (int y = top; y <= bottom; ++y)
            if (qGray(image.pixel(x, y)) < ground - 80) return x;
    return -1;
}

// The closed scene picker shows the chosen scene's name where "None" stands: the list's
// indentation under the group titles stays in the list.
TEST_F(Inspector, TheClosedScenePickerShowsTheSceneWhereNoneStands) {
    SoundSceneControls* scene = select(a)->sound()->sceneControls();
    view->resize(300, 1000);
    const int none = firstInkColumn(*scene->picker());
    ASSERT_GT(none, 0);
    emit scene->picker()->activated(scene->picker()->findText("   Hall"));
    scene = select(a)->sound()->sceneControls();
    ASSERT_EQ(clip(a).soundScene->kind, SoundSceneKind::hall);
    // One column of slack, as the N of None and the H of Hall need not begin at quite the same
    // distance.
    EXPECT_NEAR(firstInkColumn(*scene->picker()), none, 1);
}

// A running engine that counts the mixes it is handed.
class CountingAudio : public PreviewAudio {
public:
    int applied = 0;
    bool hasEngine() const override { return true; }
    void apply(const TimelineState&) override { ++applied; }
};

// The scene sliders hand the running engine a new mix through the project's one 0.05 s throttle:
// none right after another live audio preview of the project went through, one once that time
// has passed, which the project then keeps as its last.
TEST_F(Inspector, SceneSlidersShareTheProjectsLiveAudioThrottle) {
    auto audio = std::make_shared<CountingAudio>();
    // The test needs its own project, because the fixture's was made without this audio.
    std::unique_ptr<VideoEditProject> own = projectWithoutPreview(audio);
    EditClip c = a;
    c.soundScene = SoundScene(SoundSceneKind::hall, 1, 0.5, 0.5);
    own->mutate([&](TimelineState& s) { s.mainClips = {c}; });
    // A rebuild still under way could hand over a mix of its own later and spoil the count.
    ASSERT_TRUE(waitUntil([&] { return !own->isRebuilding(); }));
    VideoEditInspectorView inspector(*own, own->clock(), &own->clock().whilePaused(), [] {});
    own->selectClips({c.id});
    auto* sections = dynamic_cast<ClipSections*>(inspector.currentSection());
    ASSERT_TRUE(sections && sections->sound());
    InspectorSlider* intensity = sections->sound()->sceneControls()->slider(0);

    // A volume line dragged on the timeline, say.
    ASSERT_TRUE(own->previewLiveAudio(own->state()));
    // Setting up and the preview just sent may already have applied mixes, so the checks compare
    // with the count at this point.
    const int applied = audio->applied;
    const double last = own->lastLiveAudioPreview();
    intensity->setSliderDown(true);
    intensity->setValue(InspectorSlider::steps / 2);
    // The project's state follows the slider at once; what the throttle holds back is just the mix
    // for the engine.
    EXPECT_NEAR(own->state().clip(c.id)->soundScene->amount, 0.5, 1e-3);
    EXPECT_EQ(audio->applied, applied) << "within 0.05 s of the project's last live preview";
    EXPECT_EQ(own->lastLiveAudioPreview(), last);

    // 80 ms is past the span of 50 ms. The sleep runs no event loop, so the next mix can come only
    // from the slider value set after it.
    QThread::msleep(80);
    intensity->setValue(InspectorSlider::steps / 4);
    EXPECT_EQ(audio->applied, applied + 1);
    EXPECT_GT(own->lastLiveAudioPreview(), last);
    EXPECT_FALSE(own->previewLiveAudio(own->state())) << "the slider's preview is the project's last";
    intensity->setSliderDown(false);
    // One step from the mutate that put the clip in and one for the whole drag, although its two
    // values were treated differently by the throttle.
    EXPECT_EQ(own->history().undoDepth(), 2u);
}

// A muted clip's level reads in the tertiary ink of the section's notes, secondary otherwise.
TEST_F(Inspector, AMutedClipsLevelTakesTheTertiaryInk) {
    ClipSoundSection* sound = select(a)->sound();
    // Names the active colour group outright, so the result does not depend on whether the test
    // window has the focus.
    const auto ink = [](const QLabel* l) { return l->palette().color(QPalette::Active, QPalette::WindowText); };
    // The transition note stands in as the sample of the tertiary ink; its palette can be read
    // whether or not the note is shown.
    EXPECT_NE(ink(sound->volumeLabel()), ink(sound->transitionNote()));
    sound->muteToggle()->click();
    EXPECT_EQ(ink(sound->volumeLabel()), ink(sound->transitionNote()));
}

TEST_F(Inspector, SeveralClipsShareTheirSceneExportAndDelete) {
    EditClip voice;
    voice.isAudioOnly = true;
    voice.sourceDuration = 4;
    voice.sourceURL = "file:///media/voice.wav";
    voice.soundScene = SoundScene(SoundSceneKind::hall, 1, 0.5, 0.5);
    project->mutate([&](TimelineState& s) {
        EditLane lane;
        lane.clips = {voice};
        s.audioTracks = {lane};
    });
    project->removeAllUndoActions();
    project->selectClips({a.id, b.id, voice.id});
    auto* multi = section<MultiClipSection>();
    ASSERT_TRUE(multi);
    EXPECT_EQ(multi->headline()->text(), "3 clips selected");
    SoundSceneControls* scene = multi->sceneControls();
    ASSERT_TRUE(scene);
    // The narration has a scene and a has none, so there is no single name to show.
    EXPECT_EQ(scene->picker()->currentText(), "Mixed");
    const int mixed = scene->picker()->findText("Mixed");
    emit scene->picker()->activated(mixed);
    EXPECT_EQ(undoSteps(), 0) << "Mixed changes nothing";
    const int forest = scene->picker()->findText("   Forest");
    emit scene->picker()->activated(forest);
    EXPECT_EQ(clip(a).soundScene->kind, SoundSceneKind::forest);
    EXPECT_EQ(clip(voice).soundScene->kind, SoundSceneKind::forest);
    EXPECT_FALSE(clip(b).soundScene) << "no sound, no scene";
    // Once the clips with sound agree, the entry has no use and leaves the list; the undo below
    // takes the scene from both clips in one step.
    EXPECT_EQ(scene->picker()->findText("Mixed"), -1);
    undo();
    EXPECT_FALSE(clip(a).soundScene);

    multi->exportButton()->click();
    EXPECT_EQ(exports, 1);
    EXPECT_EQ(tavlen::testing::helpBadge(*multi->deleteButton()), "Backspace");
    multi->deleteButton()->click();
    EXPECT_TRUE(project->state().mainClips.empty());
    // The deletion of several clips is one step, so a single undo brings both main-track clips
    // back.
    undo();
    EXPECT_EQ(project->state().mainClips.size(), 2u);
}

// A scrub keeps its section and rebuilds the preview once, when it ends.
TEST_F(Inspector, AScrubUpdatesTheStateWithoutRebuildingTheSectionOrThePreview) {
    ClipSections* s = select(a);
    // The generation goes up with each rebuild of the preview, so an unchanged number during the
    // scrub means that none was started.
    const auto generation = project->preview().generation();
    // The whileHeld function runs before the release, while the live edit is still open; the
    // rebuild and the undo step come after it.
    scrubField(s->transform()->field(ClipTransformSection::x), 120, {.whileHeld = [&] {
        EXPECT_TRUE(project->isInLiveEdit());
        EXPECT_EQ(view->currentSection(), s);
        EXPECT_EQ(project->preview().generation(), generation) << "no rebuild during the scrub";
        ASSERT_TRUE(clip(a).placement);
        // Turns the stored share of the width back into pixels: 120 pixels are 0.0625 of 1920, so
        // centerX stands at 0.5625.
        EXPECT_NEAR((clip(a).placement->centerX - 0.5) * 1920, 120, 1e-6) << "the value at the press plus the distance";
    }});
    EXPECT_EQ(project->preview().generation(), generation + 1) << "one rebuild at the end";
    EXPECT_EQ(undoSteps(), 1);
    undo();
    EXPECT_FALSE(clip(a).placement);
}

}  // namespace
