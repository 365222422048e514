// A generation a crash left running at the service, as the relaunched application shows it in
// the cloud tasks panel and in the AI's jobs while the launch follows its job: being checked
// before any answer, Pellam not answering (no connection, a server fault), made there again, and
// ended by the service with a failure whose billing settles it (the row's credits then the
// confirmed charge). The panel is drawn offscreen at
// each step into a picture for a person to look at ($TAVLEN_SHOTS/left-generations, a temporary
// folder when unset).
#include "Tavlen/ai/cloud/PellamLeftGenerations.h"

#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/jobs/PellamBilling.h"
#include "Tavlen/cloud/jobs/PellamJobError.h"
#include "Tavlen/cloud/jobs/PellamJobStatus.h"
#include "Tavlen/cloud/tasks/ui/CloudTaskProjectCard.h"
#include "Tavlen/cloud/tasks/ui/CloudTaskRow.h"
#include "Tavlen/cloud/tasks/ui/CloudTasksPopover.h"
#include "Tavlen/tests/cloud/tasks/CloudTaskViewsTestSupport.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tavlen {
namespace {

using mcpkit::JSONValue;
using tasktest::TaskWorld;

std::filesystem::path leftShotsFolder() {
    const QByteArray env = qgetenv("TAVLEN_SHOTS");
    const std::filesystem::path folder = env.isEmpty()
                                             ? std::filesystem::temp_directory_path() / "orvik-left-generation-shots"
                                             : std::filesystem::path(env.toStdString()) / "left-generations";
    std::filesystem::create_directories(folder);
    return folder;
}

// The one row the panel shows, in the card of the project the crash closed.
CloudTaskRow* onlyRow(const CloudTasksPopover& panel) {
    for (CloudTaskProjectCard* card : panel.otherCards()) {
        if (!card->isExpanded()) card->toggleExpanded();
        const std::vector<CloudTaskRow*> rows = card->rows();
        if (rows.size() == 1) return rows.front();
    }
    return nullptr;
}

std::string statusWords(const CloudTaskRow& row) {
    const auto* label = qobject_cast<const QLabel*>(row.statusContent());
    return label ? label->text().toStdString() : std::string("<none>");
}

std::string textMember(const JSONValue& object, const char* name) {
    const JSONValue* member = object[name];
    const std::string* text = member ? member->stringValue() : nullptr;
    return text ? *text : std::string("<none>");
}

TEST(PellamLeftGenerationRow, ShowsTheJobFromCheckingToTheServicesEnding) {
    TaskWorld world;
    world.now = std::chrono::system_clock::now();
    AIJobs jobs;
    PellamLeftGenerations left(jobs, world.generations);
    DailySpendLedger::PendingHold hold;
    hold.credits = 6;
    hold.jobID = "job-7";
    hold.kind = "image";
    hold.title = "A lighthouse at dusk";
    const std::string key = "crash-lighthouse";

    PellamJobStatus running;
    running.jobID = hold.jobID;
    running.state = PellamJobStatus::State::running;
    PellamJobFailure failure("The provider could not make this.", JSONValue::Object{}, hold.jobID);
    failure.billing = PellamBilling{JSONValue::object({{"status", "not_charged"}, {"credits_charged", 0}})};
    const PellamJobError failed = PellamJobError::failed(failure);

    struct Step {
        const char* name;
        std::function<void()> act;
        std::string status;   // the row's status words
        std::string problem;  // the row's problem line, empty for none
        std::string credits;  // the row's credits line
        AIJobs::Status job;
        std::string said;     // the AI job's note while it runs, its message once ended
    };
    const std::vector<Step> steps = {
        {"checking", [&] { left.showFollowing(key, hold); }, "Preparing", "", "6 credits", AIJobs::Status::running,
         "Pellam was still making this generation when Orvik quit. Orvik is checking it at Pellam and follows it; once "
         "it is done, get_job says how to save its result without a new charge."},
        {"unreachable", [&] { left.unreachable(key, PellamFailure::network("Could not connect to server")); },
         "Needs attention", "Could not reach Pellam (Could not connect to server). Orvik keeps checking this job at Pellam.",
         "Estimated 6 credits", AIJobs::Status::running,
         "Could not reach Pellam: Could not connect to server Orvik keeps checking this generation at Pellam at the "
         "service's pace, its credits still held; once it is done, get_job says how to save its result without a new "
         "charge."},
        {"server-fault", [&] { left.unreachable(key, PellamFailure::badAnswer(500)); }, "Needs attention",
         "Pellam sent an answer Orvik does not understand (HTTP 500). Orvik keeps checking this job at Pellam.",
         "Estimated 6 credits", AIJobs::Status::running,
         "Pellam's answer was not what Orvik expected (HTTP 500). Orvik keeps checking this generation at Pellam at the "
         "service's pace, its credits still held; once it is done, get_job says how to save its result without a new "
         "charge."},
        {"running", [&] { left.running(key, running); }, "Processing 0:00", "", "6 credits", AIJobs::Status::running,
         "Pellam was still making this generation when Orvik quit. Orvik follows it; once it is done, get_job says how "
         "to save its result without a new charge."},
        {"failed", [&] { left.ended(key, PellamPendingSettler::Ending::failed, failed.message(), failed); },
         "Needs attention", "Pellam job: The provider could not make this. Pellam confirms no charge.",
         "Estimated 0 credits", AIJobs::Status::failed, "Pellam job: The provider could not make this. Pellam confirms no charge."},
    };
    std::optional<std::string> aiJobID;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        tasktest::settle();
        CloudTasksPopover panel(world.registry.primary(), world.services(), [] {});
        CloudTaskRow* row = onlyRow(panel);
        ASSERT_NE(row, nullptr) << "the job has its row in the panel";
        // Shown, so that the panel fits its height to the open card before the picture.
        panel.show();
        for (int turn = 0; turn < 5; ++turn) tasktest::settle();
        panel.grab().save(QString::fromStdString((leftShotsFolder() / (std::string(step.name) + ".png")).string()));
        EXPECT_EQ(row->fields().title, hold.title);
        EXPECT_EQ(statusWords(*row), step.status);
        EXPECT_EQ(row->problemText().toStdString(), step.problem);
        EXPECT_EQ(row->creditsLabel()->text().toStdString(), step.credits);

        ASSERT_EQ(world.generations.runs().size(), 1u);
        const std::optional<std::string>& shownJob = world.generations.runs().front()->aiJobID();
        ASSERT_TRUE(shownJob);
        if (!aiJobID) aiJobID = shownJob;
        EXPECT_EQ(*shownJob, *aiJobID) << "one AI job follows the job throughout";
        const std::shared_ptr<AIJobs::Job> job = jobs.job(*aiJobID);
        ASSERT_TRUE(job);
        EXPECT_EQ(job->status, step.job);
        const JSONValue detail = job->statusJSON();
        EXPECT_EQ(textMember(detail, "pellam_job_id"), hold.jobID);
        EXPECT_EQ(textMember(detail, step.job == AIJobs::Status::running ? "note" : "message"), step.said);
    }
    const JSONValue ended = jobs.job(*aiJobID)->statusJSON();
    EXPECT_EQ(ended["credits_unknown"], nullptr) << "the billing confirms no charge";
    EXPECT_EQ(textMember(ended, "billing_note"), "Pellam confirms no charge.");
}

}  // namespace
}  // namespace tavlen
