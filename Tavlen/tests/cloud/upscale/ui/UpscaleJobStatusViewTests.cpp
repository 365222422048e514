// The status of one upscale job in the inspector: the running rows with the phase, the keyring's
// prompt only while the key is being read, the cost line; the ending's sentence for each way a
// job ends; and what Cancel, Dismiss, Discard and Compare… do to the list and the activity.
#include "Tavlen/cloud/upscale/ui/UpscaleJobStatusView.h"

#include "Tavlen/cloud/tasks/CloudTaskOwner.h"
#include "Tavlen/tests/cloud/upscale/ui/UpscalePanelRig.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using upscaletest::PanelRig;

// Every test gets a new fixture and so its own rig, list and activity. The tests write a job's
// fields directly and then call change(), which stands for the notice a running job would give; no
// real upscale is needed to reach an ending.
class UpscaleJobStatus : public ::testing::Test {
protected:
    // A listed job over 7.26 s of the original quoting 12 credits, not started.
    std::shared_ptr<UpscaleJob> listedJob() {
        // The range runs from 10 to 17.26, which is 7.26 s; the cost line rounds that to 7.3 s.
        const UpscaleRequest request = upscaletest::sevenSecondsRequest();
        auto job = UpscaleJob::make(rig.services, request, "Holiday", {rig.clipID}, CloudTaskOwner{7, "t-7", "p1", "Film"},
                                    UpscaleJob::ApprovedInPanel{});
        rig.list->append(job);
        return job;
    }

    // Raises the job's own change notice with the job as its argument. Writing a field alone tells
    // the view nothing, so this has to follow each edit and come before the view is read.
    static void change(UpscaleJob& job) { job.changed(job); }

    PanelRig rig;
};

TEST_F(UpscaleJobStatus, ARunningJobShowsItsPhaseCostAndTheKeyPromptOnlyWhileTheKeyIsRead) {
    const auto job = listedJob();
    UpscaleJobStatusView view(*rig.list, job);
    // The view is never shown, so isVisible() would be false for every child. isVisibleTo(&view)
    // asks whether the child would appear if the view did.
    EXPECT_TRUE(view.runningBox()->isVisibleTo(&view));
    EXPECT_FALSE(view.endedBox()->isVisibleTo(&view));
    // rfind with position 0 can only match at the very start, so this is a prefix test; the phase
    // wording after the separator is left open.
    EXPECT_EQ(view.phaseLine()->text().toStdString().rfind("Topaz Starlight · ", 0), 0u) << view.phaseLine()->text().toStdString();
    EXPECT_EQ(view.costLine()->text().toStdString(), "7.3 s · 12 credits");
    EXPECT_EQ(view.hintLine()->text().toStdString(), "You can keep editing. The compare window opens when it is done.");
    EXPECT_FALSE(view.keyPromptLine()->isVisibleTo(&view));

    job->keyPrompt = true;
    change(*job);
    ASSERT_TRUE(view.keyPromptLine()->isVisibleTo(&view));
    const std::string prompt = view.keyPromptLine()->text().toStdString();
    EXPECT_NE(prompt.find("desktop keyring"), std::string::npos) << prompt;
    EXPECT_EQ(prompt.find("macOS"), std::string::npos);
    EXPECT_EQ(prompt.find("Always Allow"), std::string::npos);
    // Lowering the flag again checks that the line follows it both ways and does not stay once
    // shown.
    job->keyPrompt = false;
    change(*job);
    EXPECT_FALSE(view.keyPromptLine()->isVisibleTo(&view));
}

TEST_F(UpscaleJobStatus, EachEndingHasItsSentenceAndItsButtons) {
    using Stop = PellamJobError::Stop;
    // One row per ending. The compare flag also stands for Discard, since both buttons belong to a
    // finished job that awaits a decision, while dismiss covers the endings with nothing to
    // decide.
    struct Case {
        const char* what;
        UpscaleJob::State state;
        std::string text;
        bool dismiss, compare;
    };
    const Case cases[] = {
        {"failed", UpscaleJob::Failed{"Pellam is busy."}, "Upscale failed: Pellam is busy.", true, false},
        // The service's message is shown verbatim, however long.
        {"failed at length", UpscaleJob::Failed{std::string(400, 'm')}, "Upscale failed: " + std::string(400, 'm'), true,
         false},
        {"cancelled, nothing charged", UpscaleJob::Cancelled{Stop::nothingCharged}, "Upscale cancelled.", true, false},
        {"cancelled too late", UpscaleJob::Cancelled{Stop::alreadyStarted},
         "Pellam had already started it, so it could not be cancelled: the credits are spent and the result will "
         "appear in your Pellam library.",
         true, false},
        {"cancel not confirmed", UpscaleJob::Cancelled{Stop::unknown},
         "Orvik could not reach Pellam to cancel it; it may still finish and appear in your Pellam library.", true,
         false},
        {"done", UpscaleJob::Done{}, "Upscaled. Compare it, then decide.", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Jobs of earlier rounds stay on the list, so this also shows that a view follows the job
        // it was given and not simply the first one listed.
        const auto job = listedJob();
        UpscaleJobStatusView view(*rig.list, job);
        // The state is set before the notice, because the view reads it when the notice arrives.
        job->state = c.state;
        change(*job);
        EXPECT_FALSE(view.runningBox()->isVisibleTo(&view));
        EXPECT_EQ(view.endLine()->text().toStdString(), c.text);
        EXPECT_EQ(view.dismissButton()->isVisibleTo(&view), c.dismiss);
        EXPECT_EQ(view.compareButton()->isVisibleTo(&view), c.compare);
        EXPECT_EQ(view.discardButton()->isVisibleTo(&view), c.compare);
    }
}

TEST_F(UpscaleJobStatus, TheActionsGoToTheListAndTheActivity) {
    // Cancel, Dismiss and Discard each take the job off the list at once.
    struct Case {
        const char* what;
        std::optional<UpscaleJob::State> state;  // none: running
        // A pointer to the getter, not to a button, because the view that owns the button is only
        // made inside the loop.
        QPushButton* (UpscaleJobStatusView::*button)() const;
    };
    const Case cases[] = {
        {"cancel", std::nullopt, &UpscaleJobStatusView::cancelButton},
        {"dismiss", UpscaleJob::Failed{"x"}, &UpscaleJobStatusView::dismissButton},
        {"discard", UpscaleJob::Done{}, &UpscaleJobStatusView::discardButton},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto job = listedJob();
        UpscaleJobStatusView view(*rig.list, job);
        // Without a state the job stays as make() left it, which is running, and that is when
        // Cancel is offered.
        if (c.state) {
            job->state = *c.state;
            change(*job);
        }
        // The list is checked straight after the click without waiting, so the removal must happen
        // within the click.
        QTest::mouseClick((view.*c.button)(), Qt::LeftButton);
        EXPECT_FALSE(rig.list->isListed(job->id));
    }

    const auto job = listedJob();
    UpscaleJobStatusView view(*rig.list, job);
    job->state = UpscaleJob::Done{};
    change(*job);
    // A clip target is set first, so the click has to overwrite a value and not merely fill an
    // empty one.
    rig.activity.setCompare(UpscaleCompareTarget{UpscaleCompareTarget::Kind::clip, rig.clipID});
    QTest::mouseClick(view.compareButton(), Qt::LeftButton);
    ASSERT_TRUE(rig.activity.compare());
    // The extra parentheses keep the commas inside the braces from being read as macro argument
    // separators.
    EXPECT_EQ(*rig.activity.compare(), (UpscaleCompareTarget{UpscaleCompareTarget::Kind::job, job->id}))
        << "it replaces another compare target";
    EXPECT_TRUE(rig.list->isListed(job->id)) << "comparing keeps the job";
}

}  // namespace
}  // namespace tavlen
