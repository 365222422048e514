// The cloud's side of the inspector's upscale section: a status view only for a listed job of
// the original, and a presenter for every inspector that goes with it.
#include "Tavlen/cloud/upscale/ui/UpscaleInspectorHosting.h"
#include "Tavlen/cloud/upscale/ui/UpscaleApplicationJobs.h"
#include "Tavlen/cloud/upscale/UpscaleJobList.h"

#include "Tavlen/cloud/tasks/CloudTaskOwner.h"
#include "Tavlen/cloud/upscale/ui/UpscaleJobStatusView.h"
#include "Tavlen/tests/cloud/upscale/ui/UpscalePanelRig.h"

#include "Tavlen/cloud/upscale/ui/UpscalePresenter.h"

#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using upscaletest::PanelRig;


// Walks the host through an empty list, a matching job, another file and a removal, so each
// nullptr result has a different cause.
TEST(UpscaleInspectorHosting, AStatusViewOnlyForAListedJobOfTheOriginal) {
    PanelRig rig;
    // The host is declared after the rig and is therefore destroyed before the list it was built
    // on.
    auto host = std::make_unique<UpscaleInspectorHosting>(
        *rig.list, rig.spend, [](const VideoEditProject&) { return std::string("p1"); });
    QSignalSpy jobs(host.get(), &UpscaleInspectorHost::jobsChanged);
    QWidget parent;
    EXPECT_EQ(host->makeJobStatus(upscaletest::kOriginal, &parent), nullptr) << "no job listed";

    // Only the original's URL and a title are filled in, which is enough because the host is asked
    // by URL.
    UpscaleRequest request;
    request.originalURL = upscaletest::kOriginal;
    request.tier.title = "Topaz Starlight";
    auto job = UpscaleJob::make(rig.services, request, "Holiday", {rig.clipID}, CloudTaskOwner{}, UpscaleJob::ApprovedInPanel{});
    rig.list->append(job);
    // The count is read without running the event loop, so the signal has to arrive during
    // append() itself.
    EXPECT_EQ(jobs.count(), 1);
    auto* view = qobject_cast<UpscaleJobStatusView*>(host->makeJobStatus(upscaletest::kOriginal, &parent));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->jobID(), job->id);
    EXPECT_EQ(view->parent(), &parent);
    EXPECT_EQ(host->makeJobStatus("file:///media/films/Other.mov", &parent), nullptr) << "another file's job";
    rig.list->remove(*job);
    // The spy counts from its creation: one signal for the append and one for the removal.
    EXPECT_EQ(jobs.count(), 2);
}

TEST(UpscaleInspectorHosting, EveryInspectorGetsAPresenterOfItsProjectThatGoesWithIt) {
    PanelRig rig;
    UpscaleInspectorHosting host(*rig.list, rig.spend, {});
    // QPointer turns null when its object is destroyed, so it is declared outside the block to be
    // read after the inspector has gone.
    QPointer<QObject> presenter;
    {
        QWidget inspector;
        presenter = host.makePresenter(*rig.project, &inspector);
        ASSERT_TRUE(qobject_cast<UpscalePresenter*>(presenter));
        EXPECT_EQ(presenter->parent(), &inspector);
    }
    EXPECT_TRUE(presenter.isNull());
}

}  // namespace
}  // namespace tavlen

namespace tavlen {
namespace {

// There is no PanelRig here to set up the application object, so the test does it first. The
// services stay empty because no job is ever added. The inner block ends the lifetime of the jobs
// object, and the installed host must be gone right after it.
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
