// A running upscale's status view fits the inspector column it is shown in: at the column's
// ideal and widest widths its phase line wraps within the column, so nothing of the
// clip's sections (Cancel, the upscale row, the sound row) reaches past the column's right
// edge. With ORVIK_UPSCALE_SHOTS naming a folder the column is also saved as a picture.
#include "Tavlen/cloud/progress/CloudJobProgress.h"
#include "Tavlen/cloud/tasks/CloudTaskOwner.h"
#include "Tavlen/cloud/upscale/ui/UpscaleApplicationJobs.h"
#include "Tavlen/cloud/upscale/ui/UpscaleJobStatusView.h"
#include "Tavlen/editor/inspector/VideoEditInspectorView.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tests/cloud/upscale/ui/UpscalePanelRig.h"
#include "Tavlen/tests/editor/inspector/ColumnOverflow.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace tavlen {
namespace {

using upscaletest::PanelRig;
using upscaletest::playUntil;

TEST(UpscaleStatusInColumn, ARunningJobsPhaseLineWrapsWithinTheColumn) {
    PanelRig rig;
    UpscaleApplicationJobs jobs(*rig.list, rig.spend, [](const VideoEditProject&) { return std::string("p1"); });
    // Six seconds into processing a job that usually takes a minute, on a model with a long title.
    const auto now = std::chrono::system_clock::now();
    UpscaleRequest request = upscaletest::sevenSecondsRequest();
    request.tier.title = "Topaz Starlight Precise Generative";
    request.typicalSeconds = 60;
    auto job = UpscaleJob::make(rig.services, request, "Holiday", {rig.clipID}, CloudTaskOwner{7, "t", "p1", "Film"},
                                UpscaleJob::ApprovedInPanel{});
    job->state = UpscaleJob::Running{CloudJobProgress{CloudJobPhase::processing(), now - std::chrono::seconds(6), 60}};
    rig.list->append(job);
    rig.project->selectClips({rig.clipID});

    const QString shots = qEnvironmentVariable("ORVIK_UPSCALE_SHOTS");
    for (const int width : {VideoEditInspectorView::idealWidth, VideoEditInspectorView::maximumWidth}) {
        SCOPED_TRACE(std::to_string(width) + " wide");
        QWidget window;
        window.resize(width, 1200);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* inspector = new VideoEditInspectorView(*rig.project, rig.project->clock(), nullptr, {}, &window);
        layout->addWidget(inspector);
        window.show();
        auto* status = inspector->findChild<UpscaleJobStatusView*>();
        ASSERT_NE(status, nullptr) << "the clip's upscale section shows the job";
        playUntil([] { return false; }, 10);
        const QString phase = status->phaseLine()->text();
        EXPECT_TRUE(phase.startsWith("Topaz Starlight Precise Generative · processing 0:0")) << phase.toStdString();
        EXPECT_TRUE(phase.contains("usually about 1 min")) << phase.toStdString();
        EXPECT_EQ(testing::columnOverflow(*inspector), "");
        // The whole phase text is shown: wrapped over lines rather than cut.
        EXPECT_TRUE(status->phaseLine()->wordWrap());
        EXPECT_GE(status->phaseLine()->height(),
                  status->phaseLine()->heightForWidth(status->phaseLine()->width()));
        if (!shots.isEmpty()) {
            EXPECT_TRUE(window.grab().save(shots + "/status-running-in-column-" + QString::number(width) + ".png"));
        }
    }
    rig.list->remove(*job);
}

}  // namespace
}  // namespace tavlen
