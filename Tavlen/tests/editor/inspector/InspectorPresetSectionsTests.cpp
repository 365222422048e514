// The animation, upscale and overview sections and the library column on a real project: each
// control driven once through the events a user's clicks and keys make, the state checked after
// the edit and after undo, one undo step per commit or gesture.
#include "Tavlen/tests/editor/inspector/NoPreviewEngine.h"
#include "Tavlen/editor/controller/PreviewScheduler.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/inspector/ClipAnimationSection.h"
#include "Tavlen/editor/inspector/ClipPresetRow.h"
#include "Tavlen/editor/inspector/ClipSections.h"
#include "Tavlen/editor/inspector/ClipUpscaleSection.h"
#include "Tavlen/editor/inspector/UpscaleInspectorHost.h"
#include "Tavlen/editor/inspector/InspectorProjectOverview.h"
#include "Tavlen/editor/inspector/LibraryColumn.h"
#include "Tavlen/editor/inspector/MultiClipAnimationSection.h"
#include "Tavlen/editor/inspector/MultiClipSection.h"
#include "Tavlen/editor/inspector/SoundSceneControls.h"
#include "Tavlen/editor/inspector/VideoEditInspectorView.h"
#include "Tavlen/editor/workspace/UpscaleActivity.h"
#include "Tavlen/editor/inspector/fields/InspectorScrubbableNumberField.h"
#include "Tavlen/editor/inspector/fields/InspectorSliderRow.h"
#include "Tavlen/editor/inspector/fields/ScrubbableNumberField.h"
#include "model/timeline/ClipUpscaleRecord.h"
#include "core/coding/IsoDate.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/editor/transitions/TransitionLibraryPanel.h"
#include "Tavlen/editor/widgets/FaintDivider.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/editor/inspector/ScrubDriver.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "core/media/FileURL.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

using NoPreview = tavlen::testing::NoPreviewEngine;

// Runs the inspector on a real project with two picture clips and a sound clip, and drives its
// controls through the signals and events that a user's input causes. The usual path is to select
// a clip, take the section the view now shows, work a control, then read the project's state, the
// undo depth and sometimes the preview's generation. The history is emptied after each setup, so
// step counts start at 0. Project, settings and view are shared by the helpers, and the view has
// to go before the project it refers to.
class PresetSections : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        ProjectServices services;
        services.preview = std::make_shared<NoPreview>();
        // Kept by the fixture as well as given to the project, so tests can read and write stored
        // values directly.
        settings = std::make_shared<InMemorySettingsStore>();
        services.settings = settings;
        // The project gets a maker that yields no video engine, so nothing here depends on one.
        services.videoEngine = [] { return std::nullopt; };
        project = std::make_unique<VideoEditProject>(std::move(services));
        MediaInfo info;
        info.displaySize = {1920, 1080};
        info.duration = 75;
        a.sourceURL = "file:///media/Beach Walk.mov";
        // 10 s here and 4 s for the second clip, which starts at 10, give the 14 s total that the
        // overview test expects.
        a.sourceDuration = 10;
        a.info = info;
        b.sourceURL = "file:///media/City.mov";
        b.sourceDuration = 4;
        b.timelineStart = 10;
        b.info = info;
        voice.isAudioOnly = true;
        voice.sourceURL = "file:///media/Narration.wav";
        voice.sourceDuration = 8;
        project->mutate([&](TimelineState& s) {
            s.mainClips = {a, b};
            EditLane lane;
            lane.clips = {voice};
            s.audioTracks = {lane};
        });
        // Filling the timeline is an edit too; without this the undo counts below would not start
        // at 0.
        project->removeAllUndoActions();
        view = std::make_unique<VideoEditInspectorView>(*project, project->clock(), &project->clock().whilePaused(),
                                                        [] {});
        view->resize(300, 1400);
        view->show();
    }

    // The fixture's clips are the values from the setup and do not follow later edits. This looks
    // up the present one by id, and the clip has to exist, as the result is used without a test.
    const EditClip& clip(const EditClip& c) const { return *project->state().clip(c.id); }
    // Gives null if the view shows another kind of section. The view has changed its section by
    // the time selectClips returns, so no events need to be run in between.
    ClipSections* select(const EditClip& c) {
        project->selectClips({c.id});
        return dynamic_cast<ClipSections*>(view->currentSection());
    }
    int undoSteps() const { return static_cast<int>(project->history().undoDepth()); }
    // Checks the name of the step before undoing it, so each undo in these tests also shows that
    // the edit was recorded under the expected name.
    void undo() {
        EXPECT_EQ(project->undoActionName(), "Edit Timeline");
        project->undo();
    }
    // Picks an entry as a user would. Setting the index alone does not send activated, which Qt
    // keeps for a user's choice, so it is sent by hand. The entry is found by its stored kind and
    // not by its place, as "Mixed" may be in the list too. The assertion leaves only this helper,
    // not the test that called it.
    static void choose(ClipPresetRow* row, ClipPresetKind kind) {
        const int index = row->picker()->findData(static_cast<int>(kind));
        ASSERT_GE(index, 0);
        row->picker()->setCurrentIndex(index);
        emit row->picker()->activated(index);
    }
    static void type(InspectorScrubbableNumberField* f, const QString& text) { typeIntoField(f, text); }
    // A scrub of `steps` moves of 12 px each; `release` false leaves it held.
    struct Scrub {
        ScrubbableNumberField* box;
        // The time and the button state the field is told, in place of the real clock and mouse.
        double now = 0;
        bool down = false;
        void send(QEvent::Type type, double px) {
            // Set before the event goes out, because the field may ask for the button state while
            // it handles the event.
            down = type != QEvent::MouseButtonRelease;
            const QPointF local(px, 5);
            // The same point in the box's, the window's and the screen's coordinates. On release
            // the list of held buttons is empty, as in a real release.
            QMouseEvent e(type, local, box->mapTo(box->window(), local), box->mapToGlobal(local), Qt::LeftButton,
                          down ? Qt::LeftButton : Qt::NoButton, {});
            QApplication::sendEvent(box, &e);
        }
    };
    // Presses the button on the field and hands back the open scrub. The field keeps callbacks
    // that point into the Scrub, so the caller has to hold on to it for as long as the field may
    // ask. It lives on the heap so that its address stays the same when the pointer is passed on.
    static std::unique_ptr<Scrub> beginScrub(InspectorScrubbableNumberField* f) {
        auto s = std::make_unique<Scrub>();
        s->box = f->field();
        Scrub* raw = s.get();
        s->box->setClock([raw] { return raw->now; });
        s->box->setLeftButtonState([raw] { return raw->down; });
        s->send(QEvent::MouseButtonPress, 0);
        return s;
    }
    // Marks the slider as held, so the values in between belong to one drag. In Qt,
    // setSliderDown(false) already sends sliderReleased, so the section hears the release twice;
    // the second one must not add an undo step, and the tests count one step per drag.
    static void dragSlider(QSlider* slider, std::initializer_list<int> positions) {
        slider->setSliderDown(true);
        for (int p : positions) slider->setValue(p);
        slider->setSliderDown(false);
        emit slider->sliderReleased();
    }

    // Shared by the project and, in the library tests, by several columns, which is how one column
    // sees another's choice.
    std::shared_ptr<InMemorySettingsStore> settings;
    std::unique_ptr<VideoEditProject> project;
    // Declared after the project, so it is destroyed first, while the project and clock it refers
    // to still exist.
    std::unique_ptr<VideoEditInspectorView> view;
    EditClip a, b, voice;
};

TEST_F(PresetSections, TheInAndOutPickersLengthsAndIntensityOfOneClip) {
    ClipAnimationSection* s = select(a)->animation();
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->isVisibleTo(view.get()));
    // With no preset chosen there is no length to set, so the field stays hidden until a kind is
    // picked.
    EXPECT_FALSE(s->entranceRow()->lengthField()->isVisibleTo(view.get()));
    EXPECT_FALSE(s->intensityRow()->isVisibleTo(view.get()));
    EXPECT_TRUE(s->notes().empty());
    EXPECT_EQ(helpLine(*s->entranceRow()->picker()), "How this clip comes in");

    choose(s->entranceRow(), ClipPresetKind::fade);
    EXPECT_EQ(clip(a).presetAnimation.entrance, ClipPresetKind::fade);
    EXPECT_DOUBLE_EQ(clip(a).videoFadeInDuration, 0.6) << "a first preset fades in over 0.6 s";
    EXPECT_EQ(undoSteps(), 1);
    ASSERT_TRUE(s->entranceRow()->lengthField()->isVisibleTo(view.get()));
    ASSERT_EQ(s->notes().size(), 1u);
    EXPECT_EQ(s->notes()[0]->text(), "On the bottom track the clip fades to and from black.");

    // Typing a length commits it as a step of its own, after the one for choosing the kind.
    type(s->entranceRow()->lengthField(), "1.5");
    EXPECT_DOUBLE_EQ(clip(a).videoFadeInDuration, 1.5);
    EXPECT_EQ(undoSteps(), 2);
    // The generation goes up with each rebuild of the preview, so an equal number means that none
    // was started.
    const auto generation = project->preview().generation();
    type(s->entranceRow()->lengthField(), "1.5");
    EXPECT_EQ(undoSteps(), 2) << "the same length again is no step";
    EXPECT_EQ(project->preview().generation(), generation) << "and no rebuild";
    type(s->entranceRow()->lengthField(), "40");
    EXPECT_DOUBLE_EQ(clip(a).videoFadeInDuration, 10) << "held within the clip's 10 s";
    // The first undo takes the length from 10 back to 1.5, the second from 1.5 to 0.6. One step is
    // left, the choice of the fade.
    undo();
    undo();
    EXPECT_DOUBLE_EQ(clip(a).videoFadeInDuration, 0.6);

    // A rise moves and has an intensity, so the intensity row appears. The note changes from
    // fading to animating even though the entrance is still a fade.
    choose(s->exitRow(), ClipPresetKind::rise);
    ASSERT_TRUE(s->intensityRow()->isVisibleTo(view.get()));
    EXPECT_EQ(s->notes()[0]->text(), "On the bottom track the clip animates over black.");
    // The slider counts in ten-thousandths: 9000 is an intensity of 0.9. The 8000 on the way is
    // part of the same drag, so the steps are the fade, the rise and this one.
    dragSlider(s->intensityRow()->slider(), {8000, 9000});
    EXPECT_NEAR(clip(a).presetAnimation.intensity, 0.9, 1e-9);
    EXPECT_EQ(undoSteps(), 3) << "the drag is one step";
    // Undone in reverse order: the intensity goes back to its default 0.6, then the exit, then the
    // entrance. The last undo also takes the fade length back to 0, since choosing the kind and
    // filling in its length was one step.
    undo();
    EXPECT_DOUBLE_EQ(clip(a).presetAnimation.intensity, 0.6);
    undo();
    EXPECT_EQ(clip(a).presetAnimation.exit, ClipPresetKind::none);
    undo();
    EXPECT_EQ(clip(a).presetAnimation.entrance, ClipPresetKind::none);
    EXPECT_DOUBLE_EQ(clip(a).videoFadeInDuration, 0);
    // The same object as at the start: edits and undo refresh the section and do not replace it.
    // The controls this test holds would otherwise be gone.
    EXPECT_EQ(select(a)->animation(), s) << "the section stayed through its edits";
}

TEST_F(PresetSections, AScrubOfALengthRebuildsThePreviewOnceWhenItEnds) {
    ClipAnimationSection* s = select(a)->animation();
    choose(s->entranceRow(), ClipPresetKind::fade);
    // Leaves out the step for choosing the fade, so the count at the end is the scrub's alone.
    project->removeAllUndoActions();
    const auto generation = project->preview().generation();
    auto scrub = beginScrub(s->entranceRow()->lengthField());
    // Five moves of 12 px, 10 ms apart, from 0.21 s to 0.25 s and from 12 px to 60 px. The time is
    // set before each move, as the field reads its clock while handling the event.
    for (int step = 1; step <= 5; ++step) {
        scrub->now = 0.2 + step * 0.01;
        scrub->send(QEvent::MouseMove, step * 12);
    }
    // While the scrub is held the state already has the new length, but the preview still stands
    // at the old generation.
    EXPECT_TRUE(project->isInLiveEdit());
    EXPECT_GT(clip(a).videoFadeInDuration, 0.6);
    EXPECT_EQ(project->preview().generation(), generation) << "no rebuild during the scrub";
    scrub->now = 0.5;
    // Released at 60 px, where the last move ended, so the release only closes the gesture. It
    // brings one rebuild and one undo step for all five moves.
    scrub->send(QEvent::MouseButtonRelease, 60);
    EXPECT_EQ(project->preview().generation(), generation + 1);
    EXPECT_EQ(undoSteps(), 1);
    undo();
    EXPECT_DOUBLE_EQ(clip(a).videoFadeInDuration, 0.6);
}

TEST_F(PresetSections, SeveralClipsShowMixedAndChangeTogether) {
    // Gives the first clip a fade directly in the state. The second has none, so the two picture
    // clips disagree from the start.
    project->mutate([&](TimelineState& st) {
        st.mainClips.edit(0).presetAnimation.entrance = ClipPresetKind::fade;
        st.mainClips.edit(0).videoFadeInDuration = 0.5;
    });
    project->removeAllUndoActions();
    // The sound clip is selected with them but not counted: the caption speaks of 2 picture clips.
    project->selectClips({a.id, b.id, voice.id});
    auto* multi = dynamic_cast<MultiClipSection*>(view->currentSection());
    ASSERT_TRUE(multi);
    MultiClipAnimationSection* s = multi->animation();
    ASSERT_TRUE(s && s->isVisibleTo(view.get()));
    EXPECT_EQ(s->caption()->text(), "Applies to all 2 picture clips selected");
    EXPECT_EQ(s->entranceRow()->picker()->currentText(), "Mixed");
    EXPECT_FALSE(s->entranceRow()->lengthField()->isVisibleTo(view.get()));

    // One choice changes both clips in one step. The first already had a fade and keeps its 0.5 s;
    // the second had none and gets the first length of 0.6 s.
    choose(s->entranceRow(), ClipPresetKind::fade);
    EXPECT_DOUBLE_EQ(clip(a).videoFadeInDuration, 0.5) << "keeps its length";
    EXPECT_DOUBLE_EQ(clip(b).videoFadeInDuration, 0.6);
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_EQ(s->entranceRow()->picker()->findText("Mixed"), -1) << "no longer listed";
    // With lengths of 0.5 and 0.6 there is no common value, and the field shows 0.6, the length a
    // first preset gets.
    EXPECT_EQ(s->entranceRow()->lengthField()->field()->text(), "0.6") << "the lengths differ";

    type(s->entranceRow()->lengthField(), "0.8");
    EXPECT_DOUBLE_EQ(clip(a).videoFadeInDuration, 0.8);
    EXPECT_DOUBLE_EQ(clip(b).videoFadeInDuration, 0.8);
    EXPECT_EQ(undoSteps(), 2);
    // The limit is the lower of 10 s and 4 s, so 9 becomes 4 for both clips, also for the one that
    // is 10 s long.
    type(s->entranceRow()->lengthField(), "9");
    EXPECT_DOUBLE_EQ(clip(a).videoFadeInDuration, 4) << "at most the shorter 4 s clip";
    // Two undos take back the 4 s and the 0.8 s. The third takes back the choice of the fade, and
    // with it the clips disagree and "Mixed" is listed again.
    undo();
    undo();
    EXPECT_DOUBLE_EQ(clip(b).videoFadeInDuration, 0.6);
    undo();
    EXPECT_EQ(clip(b).presetAnimation.entrance, ClipPresetKind::none);
    EXPECT_EQ(s->entranceRow()->picker()->currentText(), "Mixed");

    EXPECT_FALSE(s->intensityRow()->isVisibleTo(view.get()));
    // Both exits are zooms now, so the shared intensity row comes up; before, with fade and none,
    // there was nothing it could act on.
    choose(s->exitRow(), ClipPresetKind::zoom);
    EXPECT_EQ(clip(b).presetAnimation.exit, ClipPresetKind::zoom);
    EXPECT_EQ(dynamic_cast<MultiClipSection*>(view->currentSection())->animation(), s);
    ASSERT_TRUE(s->intensityRow()->isVisibleTo(view.get()));
    // 3000 of 10000 is 0.3, set on both picture clips by one drag.
    dragSlider(s->intensityRow()->slider(), {3000});
    EXPECT_NEAR(clip(a).presetAnimation.intensity, 0.3, 1e-9);
    EXPECT_NEAR(clip(b).presetAnimation.intensity, 0.3, 1e-9);
    EXPECT_EQ(clip(voice).presetAnimation.exit, ClipPresetKind::none) << "audio clips are left alone";
    undo();
    EXPECT_DOUBLE_EQ(clip(b).presetAnimation.intensity, 0.6);

    // Two ids still bring up the section for several clips, although one of them belongs to no
    // clip. The only clip found is a sound clip, so there is no animation block.
    project->selectClips({voice.id, platform::Uuid::random()});
    multi = dynamic_cast<MultiClipSection*>(view->currentSection());
    ASSERT_TRUE(multi);
    EXPECT_EQ(multi->animation(), nullptr) << "no picture clip selected";
}

// The multi-clip section's blocks top to bottom: "animation", "scene", "buttons", and
// "divider" for each divider that stands between them in the section itself.
std::vector<std::string> multiClipBlocks(MultiClipSection* multi) {
    // The height comes first in the pair, so sorting the pairs puts the blocks in their order from
    // top to bottom.
    std::vector<std::pair<int, std::string>> seen;
    auto add = [&](QWidget* w, const char* name) {
        // A block that was not made or is hidden is left out. Heights are taken in the section's
        // own coordinates, as the widgets may have different parents.
        if (w && w->isVisibleTo(multi)) seen.emplace_back(w->mapTo(multi, QPoint(0, 0)).y(), name);
    };
    add(multi->animation(), "animation");
    add(multi->sceneControls(), "scene");
    add(multi->exportButton(), "buttons");
    for (QFrame* frame : multi->findChildren<QFrame*>()) {
        // Other widgets are frames as well, every QLabel for one, so the cast keeps only the
        // dividers.
        auto* d = dynamic_cast<FaintDivider*>(frame);
        if (!d) continue;
        bool inner = false;
        // Walks up the parents as far as the section. A divider inside the animation or sound
        // block belongs to that block and is not counted as one between blocks.
        for (QWidget* p = d->parentWidget(); p && p != multi; p = p->parentWidget())
            inner = inner || p == multi->animation() || p == multi->sceneControls();
        if (!inner) add(d, "divider");
    }
    std::sort(seen.begin(), seen.end());
    std::vector<std::string> out;
    for (auto& [y, name] : seen) out.push_back(name);
    return out;
}

TEST_F(PresetSections, SeveralClipsSetTheirBlocksApartWithDividers) {
    project->mutate([&](TimelineState& st) {
        // A second sound clip made from the first. It needs an id of its own, or the two could not
        // be selected side by side.
        EditClip music = voice;
        music.id = platform::Uuid::random();
        music.timelineStart = 9;
        st.audioTracks.edit(0).clips.push_back(music);
    });
    const platform::Uuid music = project->state().audioTracks[0].clips[1].id;
    struct Case {
        const char* what;
        bool firstHasSound;
        std::set<platform::Uuid> ids;
        std::vector<std::string> blocks;
    };
    // A divider stands only between two blocks that are both shown, so two blocks have one and
    // three have two. The sound block needs at least one selected clip with sound; in the last row
    // that is the sound clip, as the first picture clip is not selected.
    const std::vector<Case> cases = {
        {"picture clips, none with sound", false, {a.id, b.id}, {"animation", "divider", "buttons"}},
        {"picture clips, one with sound", true, {a.id, b.id}, {"animation", "divider", "scene", "divider", "buttons"}},
        {"sound clips only", false, {voice.id, music}, {"scene", "divider", "buttons"}},
        {"a picture clip and a sound clip", false, {b.id, voice.id},
         {"animation", "divider", "scene", "divider", "buttons"}},
    };
    for (const Case& c : cases) {
        // Sets the sound flag in every row, to false as well as true, so that no row depends on
        // the one before it.
        project->mutate([&](TimelineState& st) {
            MediaInfo info = *st.mainClips[0].info;
            info.hasAudio = c.firstHasSound;
            st.mainClips.edit(0).info = info;
        });
        project->selectClips(c.ids);
        auto* multi = dynamic_cast<MultiClipSection*>(view->currentSection());
        ASSERT_TRUE(multi) << c.what;
        // processEvents leaves widgets that wait for deleteLater in place, so they are sent their
        // deletion here. Old blocks and dividers could otherwise still be found among the children
        // and counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        EXPECT_EQ(multiClipBlocks(multi), c.blocks) << c.what;
    }
}

// Adds a temporary folder and upscaled(), which turns the first clip into one that was upscaled
// earlier: it gets a record naming the original and a new source address. Neither file is written
// here, so the test decides whether the original exists. The history is emptied at the end, so a
// revert that follows is step 1.
class UpscaleSection : public PresetSections {
protected:
    void upscaled(const std::filesystem::path& original) {
        ClipUpscaleRecord record;
        record.originalURL = FileURL::fromPath(original);
        record.tier = "hd";
        record.madeAt = *coding::parseIsoDate("2025-12-09T19:06:40Z");
        record.credits = 12;
        project->mutate([&](TimelineState& s) {
            s.mainClips.edit(0).upscale = record;
            s.mainClips.edit(0).sourceURL = FileURL::fromPath(folder / "upscaled/Beach Walk 4k.mov");
        });
        project->removeAllUndoActions();
    }
    TempFolder folder;
};

TEST_F(UpscaleSection, NotUpscaledExplainsWhatUpscalingBrings) {
    ClipUpscaleSection* s = select(a)->upscale();
    ASSERT_TRUE(s && s->isVisibleTo(view.get()));
    EXPECT_EQ(s->shown(), ClipUpscaleSection::Shown::notUpscaled);
    EXPECT_EQ(s->hint()->text(), "Upscaling adds real detail for a larger canvas or export.");
    EXPECT_FALSE(s->upscaleButton()->isEnabled()) << "the cloud jobs are not there yet";
    EXPECT_EQ(s->upscaleButton()->toolTip(), "Cloud upscaling is not available yet.");
    // The canvas follows the first clip: the second one is made smaller than it.
    project->mutate([&](TimelineState& st) { st.mainClips.edit(1).info.edit().displaySize = {1280, 720}; });
    // 1280×720 against the canvas of 1920×1080 compares 720 with 1080, so the hint now says the
    // clip is below it.
    s = select(b)->upscale();
    EXPECT_EQ(s->hint()->text(), "Below the 1920×1080 canvas. Upscaling adds real detail instead of plain scaling.");
    // The section for the sound clip still has the upscale part, only hidden, so the pointer can
    // be used here.
    EXPECT_FALSE(select(voice)->upscale()->isVisibleTo(view.get())) << "an audio clip has no upscale row";
}

// The cloud area's host, as a test sees it: which project windows got a presenter, and a status
// line for the originals the test names.
class RecordingUpscaleHost final : public UpscaleInspectorHost {
public:
    // Gives a status line only for the original the test has named, and null for any other, which
    // the section takes as no job. The label belongs to the parent it is given.
    QWidget* makeJobStatus(const std::string& originalURL, QWidget* parent) override {
        if (originalURL != jobOriginal) return nullptr;
        return new QLabel(QStringLiteral("job status"), parent);
    }
    // Notes the project and returns an object owned by the inspector, so it goes when the
    // inspector goes.
    QObject* makePresenter(VideoEditProject& project, QWidget* inspector) override {
        presented.push_back(&project);
        return new QObject(inspector);
    }
    std::vector<VideoEditProject*> presented;
    // Empty means no listed job, since it then matches no clip's address.
    std::string jobOriginal;
};

TEST_F(UpscaleSection, WithTheCloudsHostUpscaleNamesThePanelsClipAndAListedJobShowsItsStatus) {
    RecordingUpscaleHost host;
    // The host is installed for the whole process by address, so it has to be taken out again
    // before this local goes out of scope. The fixture's own view was built earlier and is not in
    // the list of presented projects.
    UpscaleInspectorHost::install(&host);
    // The panel's clip is shared by the whole process too, so it is cleared before the test and
    // again after the click.
    UpscaleActivity::shared().setPanel(std::nullopt);
    auto inspector = std::make_unique<VideoEditInspectorView>(*project, project->clock(), nullptr, std::function<void()>{});
    EXPECT_EQ(host.presented, std::vector<VideoEditProject*>{project.get()}) << "one presenter per window";
    // Only needed to count the presenters; the rest of the test works on the fixture's view.
    inspector.reset();
    ClipUpscaleSection* s = select(a)->upscale();
    ASSERT_TRUE(s->upscaleButton()->isEnabled());
    EXPECT_TRUE(s->upscaleButton()->toolTip().isEmpty());
    EXPECT_EQ(s->jobStatus(), nullptr);
    // The click names the clip in the shared activity, by id; the section itself does not have to
    // know about a panel.
    s->upscaleButton()->click();
    ASSERT_TRUE(UpscaleActivity::shared().panel());
    EXPECT_EQ(UpscaleActivity::shared().panel()->id, a.id);
    UpscaleActivity::shared().setPanel(std::nullopt);

    // The clip has no record, so its own address is the key by which a job is found. The signal
    // makes the section ask the host again.
    host.jobOriginal = clip(a).sourceURL.get();
    emit host.jobsChanged();
    ASSERT_NE(s->jobStatus(), nullptr);
    EXPECT_TRUE(s->jobStatus()->isVisibleTo(view.get()));
    EXPECT_FALSE(s->upscaleButton()->isVisibleTo(view.get())) << "the job is what the section offers now";

    // With the name cleared the host returns null, so the status goes and the button comes back in
    // the same section.
    host.jobOriginal.clear();
    emit host.jobsChanged();
    EXPECT_EQ(s->jobStatus(), nullptr);
    EXPECT_TRUE(s->upscaleButton()->isVisibleTo(view.get()));
    // Leaves no address of the local host behind for the tests that follow.
    UpscaleInspectorHost::install(nullptr);
}

TEST_F(UpscaleSection, RevertGoesBackToTheOriginalAtItsPlaceInOneStep) {
    // Really written, so the revert finds the original at the place the record names.
    const auto original = writeFile(folder / "media/Beach Walk.mov", "original");
    upscaled(original);
    ClipUpscaleSection* s = select(a)->upscale();
    ASSERT_EQ(s->shown(), ClipUpscaleSection::Shown::upscaled);
    // Only the start and the end of the line are compared, since the day between them depends on
    // the locale.
    EXPECT_TRUE(s->summaryLine()->text().startsWith("Upscaled with hd on ")) << s->summaryLine()->text().toStdString();
    EXPECT_TRUE(s->summaryLine()->text().endsWith(" · 12 credits"));
    EXPECT_EQ(s->originalLine()->toolTip(), "Original  kept: Beach Walk.mov");
    EXPECT_FALSE(s->compareButton()->isEnabled()) << "without the cloud's host";
    // The whole state is kept, so the comparison after undo covers the record and the source
    // address together.
    const TimelineState before = project->state();
    s->revertButton()->click();
    EXPECT_EQ(clip(a).sourceURL.get(), FileURL::fromPath(original));
    EXPECT_FALSE(clip(a).upscale);
    EXPECT_EQ(undoSteps(), 1);
    // The same section switches to its other form after the revert; it does not have to be
    // selected again.
    EXPECT_EQ(s->shown(), ClipUpscaleSection::Shown::notUpscaled);
    undo();
    EXPECT_EQ(project->state(), before) << "back on the upscaled file with its record";
}

// A moved original that the search for missing media finds beside the project is gone back to
// at once, in one undo step, as when the project opens; with none found the notice says so and
// nothing changes.
TEST_F(UpscaleSection, RevertGoesToTheOriginalTheSearchFindsWithoutAsking) {
    // Names an original at a place where no file is written, so the revert has to search for it.
    upscaled(folder / "gone/Beach Walk.mov");
    const auto moved = writeFile(folder / "elsewhere/Beach Walk.mov", "the original, moved");
    // Puts the project into the folder that holds elsewhere/, so the moved file can be found from
    // the project's place.
    project->setDocumentURL(folder / "Project.orvik");
    ClipUpscaleSection* s = select(a)->upscale();
    const TimelineState before = project->state();
    s->revertButton()->click();
    EXPECT_EQ(clip(a).sourceURL.get(), FileURL::fromPath(moved));
    EXPECT_FALSE(clip(a).upscale);
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_FALSE(project->notice());
    undo();
    EXPECT_EQ(project->state(), before);

    // Now there is no file of that name to find, either at the recorded place or beside the
    // project.
    std::filesystem::remove(moved);
    s = select(a)->upscale();
    s->revertButton()->click();
    EXPECT_EQ(project->notice(), "The original file could not be found.");
    EXPECT_EQ(project->state(), before);
    // The undo before has already brought the count back to 0, and a revert that finds nothing
    // adds no step.
    EXPECT_EQ(undoSteps(), 0);
}

// The day the upscale was made, in the locale's abbreviated style, without the time.
TEST_F(UpscaleSection, TheSummaryGivesTheDayInTheAbbreviatedStyle) {
    struct Case { QLocale locale; QString day; } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "Dec 9, 2025"},
        {QLocale(QLocale::German, QLocale::Germany), "9. Dez. 2025"},
    };
    // A default QLocale takes the present default, which is put back at the end so that later
    // tests see the language they expect.
    const QLocale before;
    upscaled(folder / "media/Beach Walk.mov");
    for (const Case& c : cases) {
        QLocale::setDefault(c.locale);
        ClipUpscaleSection* s = select(a)->upscale();
        // The clip stays selected from one locale to the next, so the line is written again to
        // take up the new default.
        s->refresh();
        // The day is searched for together with the words around it, so a time after the date
        // would make this fail.
        EXPECT_TRUE(s->summaryLine()->text().contains(" on " + c.day + " · ")) << s->summaryLine()->text().toStdString();
    }
    QLocale::setDefault(before);
}

TEST_F(PresetSections, TheOverviewCountsAndUnlinksTheSubtitleFile) {
    project->clearSelection();
    auto* s = dynamic_cast<InspectorProjectOverview*>(view->currentSection());
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->subtitleHint()->isVisibleTo(view.get()));
    EXPECT_FALSE(s->subtitleRow()->isVisibleTo(view.get()));
    QStringList shown;
    // Collects the labels as one list of names and values in turn, so order and missing rows are
    // checked too. The length is 10 + 4 = 14 s; the 8 s sound clip does not add to it.
    for (QLabel* l : s->statistics()->findChildren<QLabel*>()) shown << l->text();
    EXPECT_EQ(shown, (QStringList{"Total length", "0:14", "Main track clips", "2", "Audio clips", "1", "Output size",
                                  "1920×1080"}));

    SubtitleLayout layout;
    // Fills the three things that unlinking has to clear: the file's address, the lines and the
    // translation layout.
    project->mutate([&](TimelineState& st) {
        st.subtitleURL = "file:///media/A%20very%20long%20subtitle%20file%20name%20for%20the%20beach.srt";
        st.subtitle = SubtitleDocumentModel{};
        st.translationLayout = layout;
    });
    project->removeAllUndoActions();
    const TimelineState linked = project->state();
    ASSERT_TRUE(s->subtitleRow()->isVisibleTo(view.get()));
    // The character is the ellipsis, which appears only when the name was too long for its row.
    EXPECT_TRUE(s->subtitleName()->text().contains(QChar(0x2026))) << "shortened in the middle";
    EXPECT_EQ(helpLine(*s->unlinkButton()), "Unlink this subtitle file from the project");
    // One click clears all three fields in one step, so a single undo brings back the whole linked
    // state and a redo clears it again.
    s->unlinkButton()->click();
    EXPECT_FALSE(project->state().subtitleURL);
    EXPECT_FALSE(project->state().subtitle);
    EXPECT_FALSE(project->state().translationLayout);
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_TRUE(s->subtitleHint()->isVisibleTo(view.get()));
    undo();
    EXPECT_EQ(project->state(), linked);
    project->redo();
    EXPECT_FALSE(project->state().subtitleURL);
}

// Only a linked file turns the hint to add one into the file row; its note names the style the
// export takes.
TEST_F(PresetSections, TheOverviewOffersAFileUntilOneIsLinked) {
    project->clearSelection();
    auto* s = dynamic_cast<InspectorProjectOverview*>(view->currentSection());
    ASSERT_TRUE(s);
    SubtitleCue line;
    line.end = 2;
    line.text = "Written here";
    // The first three flags are what the project has, the last four what the overview has to show
    // for it.
    struct Case {
        const char* name;
        bool lines, file, ownStyle;
        bool hint, row, burnNote, ownNote;
    };
    // The hint and the file row are opposites and follow the linked file alone; lines without a
    // file change nothing. One of the two notes comes with the file: the plain one without an own
    // style, the other with it. An own style without a file shows no note.
    const Case cases[] = {
        {"no subtitles", false, false, false, true, false, false, false},
        {"no subtitles, an own style", false, false, true, true, false, false, false},
        {"generated or written lines, no file", true, false, false, true, false, false, false},
        {"lines with an own style, no file", true, false, true, true, false, false, false},
        {"a linked file", true, true, false, false, true, true, false},
        {"a linked file, an own style", true, true, true, false, true, false, true},
        {"an empty linked file", false, true, false, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each field is either set or cleared in every row, so the rows do not depend on their
        // order.
        project->mutate([&](TimelineState& st) {
            st.subtitle.reset();
            if (c.lines) st.subtitle = SubtitleDocumentModel(std::vector<SubtitleCue>{line});
            if (c.file) st.subtitleURL = "file:///media/Beach.srt";
            else st.subtitleURL.reset();
            // Any style would do, since only its being there counts for the rows.
            if (c.ownStyle) st.projectSubtitleStyle = BurnInStyle::builtInPresets().back();
            else st.projectSubtitleStyle.reset();
        });
        EXPECT_EQ(s->subtitleHint()->isVisibleTo(view.get()), c.hint);
        EXPECT_EQ(s->subtitleRow()->isVisibleTo(view.get()), c.row);
        EXPECT_EQ(s->burnNote()->isVisibleTo(view.get()), c.burnNote);
        EXPECT_EQ(s->ownStyleNote()->isVisibleTo(view.get()), c.ownNote);
    }
    EXPECT_EQ(s->ownStyleNote()->text(), "Burned in on export, using this project's own subtitle style.");
}

TEST_F(PresetSections, TheLibraryColumnRemembersItsTab) {
    // Stored before the column is made, because the column reads its tab when it is built.
    settings->setString(LibraryColumn::tabKey, "Filters");
    LibraryColumn column(*project, project->clock(), settings.get());
    column.resize(220, 500);
    column.show();
    EXPECT_EQ(column.currentTab(), LibraryColumn::Tab::transitions) << "a label is not a raw value";
    EXPECT_TRUE(qobject_cast<TransitionLibraryPanel*>(column.panel()));
    EXPECT_TRUE(column.segment(LibraryColumn::Tab::transitions)->isChecked());
    EXPECT_EQ(settings->stringValue(LibraryColumn::tabKey), "Filters") << "left as stored until a pick";
    EXPECT_EQ(helpLine(*column.segment(LibraryColumn::Tab::filters)), "Filters");

    // A pick writes the raw value in small letters and so replaces the label that was stored.
    column.segment(LibraryColumn::Tab::filters)->click();
    EXPECT_EQ(settings->stringValue(LibraryColumn::tabKey), "filters");
    EXPECT_EQ(column.currentTab(), LibraryColumn::Tab::filters);
    column.segment(LibraryColumn::Tab::audio)->click();
    // The audio page is a note here, as this project was given no maker for one; it is found by
    // its object name.
    auto* note = column.panel()->findChild<QLabel*>("libraryPendingNote");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), "The audio library is not available yet.");

    // A second column (another window) follows the stored tab, and so does a new one.
    LibraryColumn other(*project, project->clock(), settings.get());
    EXPECT_EQ(other.currentTab(), LibraryColumn::Tab::audio);
    // The second column changes although only the first was clicked; the settings they share carry
    // the choice over, and no events are run in between.
    column.segment(LibraryColumn::Tab::transitions)->click();
    EXPECT_EQ(other.currentTab(), LibraryColumn::Tab::transitions);
}

// Each segment shows only its symbol and is read out by the tab's label.
TEST_F(PresetSections, TheLibraryColumnSegmentsAreReadOutByTheirLabels) {
    LibraryColumn column(*project, project->clock(), settings.get());
    const std::vector<std::pair<LibraryColumn::Tab, const char*>> cases = {
        {LibraryColumn::Tab::transitions, "Transitions"}, {LibraryColumn::Tab::filters, "Filters"},
        {LibraryColumn::Tab::audio, "Audio"}};
    for (const auto& [tab, label] : cases) {
        SCOPED_TRACE(label);
        // With no text on the segment, the accessible name and the help line are the only places
        // where the label can be found.
        EXPECT_EQ(column.segment(tab)->accessibleName(), label);
        EXPECT_EQ(helpLine(*column.segment(tab)), label);
        EXPECT_FALSE(column.segment(tab)->icon().isNull());
        EXPECT_TRUE(column.segment(tab)->text().isEmpty());
    }
}

TEST_F(PresetSections, TheLibraryColumnsAudioTabIsThePageTheShellMakes) {
    // Needs a project of its own, since the maker of the audio page is one of the services handed
    // over when a project is built.
    ProjectServices services;
    services.preview = std::make_shared<NoPreview>();
    services.settings = settings;
    services.videoEngine = [] { return std::nullopt; };
    VideoEditProject* madeFor = nullptr;
    PlayerClock* madeWith = nullptr;
    // Notes what it was called with, so the test can compare the project and clock with those the
    // column was given. The page belongs to the parent it gets.
    services.libraryAudioPanel = [&](VideoEditProject& p, PlayerClock& clock, QWidget* parent) -> QWidget* {
        madeFor = &p;
        madeWith = &clock;
        auto* page = new QLabel("audio page", parent);
        page->setObjectName("shellAudioPage");
        return page;
    };
    VideoEditProject withLibrary(std::move(services));
    // The column opens on the stored tab, so the page is made while the column is being built.
    settings->setString(LibraryColumn::tabKey, "audio");
    LibraryColumn column(withLibrary, withLibrary.clock(), settings.get());
    ASSERT_TRUE(column.panel());
    EXPECT_EQ(column.panel()->objectName(), "shellAudioPage");
    // The page sits directly in the column, not inside another panel.
    EXPECT_EQ(column.panel()->parentWidget(), &column);
    EXPECT_EQ(madeFor, &withLibrary);
    EXPECT_EQ(madeWith, &withLibrary.clock());

    // Another tab and back: a fresh page each time, the old one gone.
    QPointer<QWidget> first = column.panel();
    column.segment(LibraryColumn::Tab::filters)->click();
    // A QPointer turns null when its object is deleted. No events are run after the click, so the
    // old page must be deleted at once and not left for later.
    EXPECT_TRUE(first.isNull());
    column.segment(LibraryColumn::Tab::audio)->click();
    EXPECT_EQ(column.panel()->objectName(), "shellAudioPage");

    // A maker that makes nothing leaves the note in place.
    ProjectServices none;
    none.preview = std::make_shared<NoPreview>();
    none.settings = settings;
    none.videoEngine = [] { return std::nullopt; };
    // Returning null is allowed and means there is no page. The settings still hold "audio" from
    // the last click, so this column opens on that tab too and shows the note.
    none.libraryAudioPanel = [](VideoEditProject&, PlayerClock&, QWidget*) -> QWidget* { return nullptr; };
    VideoEditProject empty(std::move(none));
    LibraryColumn plain(empty, empty.clock(), settings.get());
    EXPECT_TRUE(plain.panel()->findChild<QLabel*>("libraryPendingNote"));
}

}  // namespace
