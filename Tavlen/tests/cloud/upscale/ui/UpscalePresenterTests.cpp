// The presenter of each project window: the upscale panel and the compare window open only over
// the window of the project the activity's target belongs to, follow the target (replaced,
// cleared, its clip gone) and clear it when closed by hand; a clip that cannot be upscaled opens
// no sheet and leaves no target.
#include "Tavlen/cloud/upscale/ui/UpscalePresenter.h"

#include "Tavlen/cloud/tasks/CloudTaskOwner.h"
#include "Tavlen/cloud/upscale/ui/CompareWindow.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/tests/cloud/upscale/ui/UpscalePanelRig.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using upscaletest::PanelRig;
using upscaletest::playUntil;

// Offers that read no key, so a shown panel asks nothing of the network.
std::unique_ptr<UpscaleOffers> keylessOffers() {
    UpscaleOffers::Options options;
    options.readKey = [] { return PellamKeyRead{PellamKeyUnavailable{}}; };
    return std::make_unique<UpscaleOffers>(PellamAPI::standard(), std::move(options));
}

// One project window: a top-level window with an inspector in it, and the presenter behind it.
struct Window {
    Window(VideoEditProject& project, PanelRig& rig, UpscalePresenter::ClipIsOpen clipIsOpen = {})
        : inspector(new QWidget(&window)) {
        presenter = new UpscalePresenter(project, *rig.list, rig.spend, {}, keylessOffers, inspector, std::move(clipIsOpen));
    }
    QWidget window;
    QWidget* inspector;
    UpscalePresenter* presenter;
};

// A second project holding another clip of the same original.
std::unique_ptr<VideoEditProject> secondProject(platform::Uuid& clipID) {
    auto project = testing::quietProject();
    EditClip clip;
    clip.sourceURL = upscaletest::kOriginal;
    clip.sourceDuration = 5;
    clip.info = upscaletest::hdFacts();
    clipID = clip.id;
    testing::startQuietly(*project, [&](TimelineState& s) { s.mainClips = {clip}; });
    return project;
}

std::shared_ptr<UpscaleJob> jobOf(PanelRig& rig, const VideoEditProject& project) {
    UpscaleRequest request;
    request.originalURL = upscaletest::kOriginal;
    request.tier.title = "Topaz Starlight";
    CloudTaskOwner owner;
    owner.generation = project.documentGeneration();
    owner.shortID = "p1";
    return UpscaleJob::make(rig.services, request, "Holiday", {rig.clipID}, owner, UpscaleJob::ApprovedInPanel{});
}

TEST(UpscalePresenter, APanelTargetOpensTheSheetOnlyOverItsOwnProjectsWindow) {
    PanelRig rig;
    platform::Uuid otherClip;
    auto other = secondProject(otherClip);
    Window first(*rig.project, rig);
    Window second(*other, rig);

    rig.activity.setPanel(UpscalePanelTarget{otherClip});
    EXPECT_EQ(first.presenter->panel(), nullptr) << "not this project's clip";
    ASSERT_NE(second.presenter->panel(), nullptr);
    EXPECT_EQ(second.presenter->panel()->parentWidget(), &second.window);
    EXPECT_EQ(second.presenter->panel()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(second.presenter->panel()->model().clipID, otherClip);

    // Another clip's target replaces the sheet: the second window's closes, the first's opens.
    QPointer<UpscalePanel> replaced = second.presenter->panel();
    rig.activity.setPanel(UpscalePanelTarget{rig.clipID});
    EXPECT_EQ(second.presenter->panel(), nullptr);
    ASSERT_NE(first.presenter->panel(), nullptr);
    EXPECT_EQ(first.presenter->panel()->model().clipID, rig.clipID);
    ASSERT_TRUE(rig.activity.panel()) << "closing the replaced sheet leaves the new target";
    EXPECT_EQ(rig.activity.panel()->id, rig.clipID);
    playUntil([&] { return replaced.isNull(); }, 50);
    EXPECT_TRUE(replaced.isNull()) << "the replaced sheet is gone";

    // Closed by hand: the target goes with it.
    first.presenter->panel()->reject();
    EXPECT_EQ(first.presenter->panel(), nullptr);
    EXPECT_FALSE(rig.activity.panel());
}

TEST(UpscalePresenter, AClipThatCannotBeUpscaledOrLeavesTheTimelineClosesTheSheet) {
    PanelRig rig;
    Window window(*rig.project, rig);
    struct Case {
        const char* what;
        std::function<void(EditClip&)> change;
    };
    const Case cases[] = {
        {"an audio-only clip", [](EditClip& c) { c.isAudioOnly = true; }},
        {"a still image", [](EditClip& c) { c.stillImageURL = std::string("file:///media/still.png"); }},
        {"without media facts", [](EditClip& c) { c.info.reset(); }},
    };
    const EditClip original = rig.project->state().mainClips[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::startQuietly(*rig.project, [&](TimelineState& s) {
            EditClip clip = original;
            c.change(clip);
            s.mainClips = {clip};
        });
        rig.activity.setPanel(UpscalePanelTarget{rig.clipID});
        EXPECT_EQ(window.presenter->panel(), nullptr);
        EXPECT_FALSE(rig.activity.panel()) << "the target is left empty";
    }

    // Open over a clip that is then deleted: the sheet closes and takes the target with it.
    testing::startQuietly(*rig.project, [&](TimelineState& s) { s.mainClips = {original}; });
    rig.activity.setPanel(UpscalePanelTarget{rig.clipID});
    ASSERT_NE(window.presenter->panel(), nullptr);
    rig.project->mutate([](TimelineState& s) { s.mainClips = {}; });
    EXPECT_EQ(window.presenter->panel(), nullptr);
    EXPECT_FALSE(rig.activity.panel());

    // A target naming a clip no open project has opens nothing and stays for whoever has it.
    const UpscalePanelTarget nowhere{platform::Uuid::random()};
    rig.activity.setPanel(nowhere);
    EXPECT_EQ(window.presenter->panel(), nullptr);
    EXPECT_EQ(rig.activity.panel(), nowhere);
}

TEST(UpscalePresenter, AJobsCompareWindowOpensForTheProjectThatOwnsItsDocument) {
    PanelRig rig;
    platform::Uuid otherClip;
    auto other = secondProject(otherClip);
    Window first(*rig.project, rig);
    Window second(*other, rig);
    auto job = jobOf(rig, *rig.project);
    rig.list->append(job);

    const UpscaleCompareTarget target{UpscaleCompareTarget::Kind::job, job->id};
    rig.activity.setCompare(target);
    EXPECT_EQ(second.presenter->compare(), nullptr);
    ASSERT_NE(first.presenter->compare(), nullptr);
    EXPECT_EQ(first.presenter->compare()->target(), target);
    EXPECT_EQ(first.presenter->compare()->parentWidget(), &first.window);

    // Cleared by the list (the job removed): the window closes.
    rig.list->remove(*job);
    EXPECT_FALSE(rig.activity.compare());
    EXPECT_EQ(first.presenter->compare(), nullptr);

    // The project's document closed and another opened: no presenter shows its old job.
    auto older = jobOf(rig, *rig.project);
    rig.list->append(older);
    rig.project->startNewDocumentGeneration();
    rig.activity.setCompare(UpscaleCompareTarget{UpscaleCompareTarget::Kind::job, older->id});
    EXPECT_EQ(first.presenter->compare(), nullptr);
    EXPECT_EQ(second.presenter->compare(), nullptr);
    EXPECT_FALSE(first.presenter->compareTarget());
}

TEST(UpscalePresenter, AClipsCompareWindowFollowsItsClipAndClosingItClearsTheTarget) {
    PanelRig rig;
    platform::Uuid otherClip;
    auto other = secondProject(otherClip);
    Window first(*rig.project, rig);
    Window second(*other, rig);

    rig.activity.setCompare(UpscaleCompareTarget{UpscaleCompareTarget::Kind::clip, otherClip});
    EXPECT_EQ(first.presenter->compare(), nullptr);
    ASSERT_NE(second.presenter->compare(), nullptr);
    second.presenter->compare()->closeCompare();
    EXPECT_EQ(second.presenter->compare(), nullptr);
    EXPECT_FALSE(rig.activity.compare()) << "Close clears the target";

    rig.activity.setCompare(UpscaleCompareTarget{UpscaleCompareTarget::Kind::clip, otherClip});
    ASSERT_NE(second.presenter->compare(), nullptr);
    other->mutate([](TimelineState& s) { s.mainClips = {}; });
    EXPECT_EQ(second.presenter->compare(), nullptr) << "its clip left the timeline";
    EXPECT_FALSE(rig.activity.compare());
}

// "Try Another Model…" on a job whose clip was deleted since: the panel target names a clip no
// open project has. It opens nothing and is emptied, so undoing the deletion later does not
// open the panel unasked; a target of the other project's clip still opens there.
TEST(UpscalePresenter, ATargetOfADeletedClipIsEmptiedAndOpensNothingWhenTheClipComesBack) {
    PanelRig rig;
    platform::Uuid otherClip;
    auto other = secondProject(otherClip);
    const auto clipIsOpen = [&](const platform::Uuid& id) {
        return rig.project->state().clip(id) != nullptr || other->state().clip(id) != nullptr;
    };
    Window first(*rig.project, rig, clipIsOpen);
    Window second(*other, rig, clipIsOpen);

    rig.activity.setPanel(UpscalePanelTarget{otherClip});
    EXPECT_EQ(first.presenter->panel(), nullptr);
    ASSERT_NE(second.presenter->panel(), nullptr) << "another project's clip is not a deleted one";
    second.presenter->panel()->reject();
    EXPECT_FALSE(rig.activity.panel());

    auto job = jobOf(rig, *rig.project);
    rig.list->append(job);
    rig.project->mutate([](TimelineState& s) { s.mainClips = {}; });
    rig.activity.setCompare(UpscaleCompareTarget{UpscaleCompareTarget::Kind::job, job->id});
    ASSERT_NE(first.presenter->compare(), nullptr);
    first.presenter->compare()->tryAnotherModel(*job);
    EXPECT_EQ(first.presenter->panel(), nullptr);
    EXPECT_EQ(second.presenter->panel(), nullptr);
    EXPECT_FALSE(rig.activity.panel()) << "the deleted clip's target is left empty";

    rig.project->undo();
    ASSERT_TRUE(rig.project->state().clip(rig.clipID)) << "the undo brought the clip back";
    EXPECT_EQ(first.presenter->panel(), nullptr) << "no panel opens unasked";
}

TEST(UpscalePresenter, GoingWithItsInspectorClosesItsSheetsAndKeepsTheTargets) {
    PanelRig rig;
    auto window = std::make_unique<Window>(*rig.project, rig);
    rig.activity.setPanel(UpscalePanelTarget{rig.clipID});
    QPointer<UpscalePanel> sheet = window->presenter->panel();
    ASSERT_FALSE(sheet.isNull());
    delete window->inspector;
    EXPECT_TRUE(sheet.isNull());
    EXPECT_TRUE(rig.activity.panel()) << "the targets are the application's, not the window's";
}

}  // namespace
}  // namespace tavlen
