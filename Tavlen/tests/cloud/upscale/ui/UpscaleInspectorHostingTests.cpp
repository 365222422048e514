// The cloud's side of the inspector's upscale section: a status view only for a listed job of
// the original, the panel sheet over the project's window while the activity names its clip, and
// no sheet (and no target left) for a clip that cannot be upscaled.
#include "Tavlen/cloud/upscale/ui/UpscaleInspectorHosting.h"
#include "Tavlen/cloud/upscale/ui/UpscaleApplicationJobs.h"
#include "Tavlen/cloud/upscale/UpscaleJobList.h"

#include "Tavlen/cloud/tasks/CloudTaskOwner.h"
#include "Tavlen/cloud/upscale/ui/UpscaleJobStatusView.h"
#include "Tavlen/tests/cloud/upscale/ui/UpscalePanelRig.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using upscaletest::PanelRig;


TEST(UpscaleInspectorHosting, AStatusViewOnlyForAListedJobOfTheOriginal) {
    PanelRig rig;
    auto host = std::make_unique<UpscaleInspectorHosting>(
        *rig.list, rig.spend, [](const VideoEditProject&) { return std::string("p1"); });
    QSignalSpy jobs(host.get(), &UpscaleInspectorHost::jobsChanged);
    QWidget parent;
    EXPECT_EQ(host->makeJobStatus(upscaletest::kOriginal, &parent), nullptr) << "no job listed";

    UpscaleRequest request;
    request.originalURL = upscaletest::kOriginal;
    request.tier.title = "Topaz Starlight";
    auto job = UpscaleJob::make(rig.services, request, "Holiday", {rig.clipID}, CloudTaskOwner{}, UpscaleJob::ApprovedInPanel{});
    rig.list->append(job);
    EXPECT_EQ(jobs.count(), 1);
    auto* view = qobject_cast<UpscaleJobStatusView*>(host->makeJobStatus(upscaletest::kOriginal, &parent));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->jobID(), job->id);
    EXPECT_EQ(view->parent(), &parent);
    EXPECT_EQ(host->makeJobStatus("file:///media/films/Other.mov", &parent), nullptr) << "another file's job";
    rig.list->remove(*job);
    EXPECT_EQ(jobs.count(), 2);
}

TEST(UpscaleInspectorHosting, ThePanelOpensOverTheWindowWhileTheActivityNamesItsClip) {
    PanelRig rig;
    UpscaleInspectorHosting host(*rig.list, rig.spend, [](const VideoEditProject&) { return std::string("p1"); },
                                 [] { return std::make_unique<UpscaleOffers>(PellamAPI::standard()); });
    QWidget window;
    host.openPanel(*rig.project, rig.clipID, &window);
    ASSERT_NE(host.panel(), nullptr);
    EXPECT_EQ(host.panel()->parentWidget(), &window);
    EXPECT_EQ(host.panel()->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(rig.activity.panel());
    EXPECT_EQ(rig.activity.panel()->id, rig.clipID);
    EXPECT_EQ(host.panel()->model().clipID, rig.clipID);

    host.panel()->reject();
    EXPECT_FALSE(rig.activity.panel()) << "closing the sheet clears the target";
    upscaletest::playUntil([&] { return host.panel() == nullptr; }, 50);
    EXPECT_EQ(host.panel(), nullptr);
}

TEST(UpscaleInspectorHosting, AClipThatCannotBeUpscaledOpensNothing) {
    PanelRig rig;
    UpscaleInspectorHosting host(*rig.list, rig.spend, {});
    rig.activity.setPanel(UpscalePanelTarget{rig.clipID});
    testing::startQuietly(*rig.project, [&](TimelineState& s) {
        EditClip clip = s.mainClips[0];
        clip.isAudioOnly = true;
        s.mainClips = {clip};
    });
    QWidget window;
    struct Case {
        const char* what;
        platform::Uuid id;
    };
    const Case cases[] = {{"an audio-only clip", rig.clipID}, {"a deleted clip", platform::Uuid::random()}};
    for (const Case& c : cases) {
        rig.activity.setPanel(UpscalePanelTarget{c.id});
        host.openPanel(*rig.project, c.id, &window);
        EXPECT_EQ(host.panel(), nullptr) << c.what;
        EXPECT_FALSE(rig.activity.panel()) << c.what << ": the target is left empty";
    }
}

}  // namespace
}  // namespace tavlen

namespace tavlen {
namespace {

TEST(UpscaleApplicationJobs, InstallsTheHostForItsLifetimeOnly) {
    mediatest::app();
    InMemorySettingsStore defaults;
    PellamSpendStore spend(defaults);
    UpscaleJobServices services;
    UpscaleJobList list(UpscaleActivity::shared(), services);
    {
        UpscaleApplicationJobs jobs(list, spend, [](const VideoEditProject&) { return std::string("p1"); });
        EXPECT_EQ(&jobs.list(), &list);
        EXPECT_NE(UpscaleInspectorHost::installed(), nullptr);
    }
    EXPECT_EQ(UpscaleInspectorHost::installed(), nullptr);
}

}  // namespace
}  // namespace tavlen
