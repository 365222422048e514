/*
 * Flattens the activity's media statuses and upscale jobs into one list of tasks and renders it as
 * JSON, nested under the groups of a fresh grouping. make takes the snapshot, and the two task
 * overloads map each kind of item to the common Task; the JSON methods then read only that
 * snapshot. Tasks, groups and open projects are matched by document generation, so a group stays
 * in the answer after its project has closed.
 */
#include "Tavlen/cloud/tasks/CloudTaskReport.h"

#include "Tavlen/cloud/generation/PellamMediaStatus.h"
#include "Tavlen/cloud/tasks/CloudTasksActivity.h"
#include "Tavlen/cloud/upscale/UpscaleJob.h"
#include "model/project/Localized.h"

#include <type_traits>
#include <utility>
#include <variant>

namespace tavlen {

using mcpkit::JSONValue;

CloudTaskReport CloudTaskReport::make(const CloudTasksActivity* activity, std::vector<Project> projects,
                                      const ServerJobLookup& serverJobID, Clock::time_point now) {
    CloudTaskReport report;
    report.projects = std::move(projects);
    report.now = now;
    // The projects and the time are already set, so project() still answers, while jsonValue gives
    // zero counts and no groups.
    if (!activity) return report;
    report.tasks.reserve(activity->generations().size() + activity->upscales().size());
    for (const auto& status : activity->generations())
        if (status) report.tasks.push_back(task(*status, serverJobID));
    for (const auto& job : activity->upscales())
        if (job) report.tasks.push_back(task(*job));
    // Made from the same lists in the same call as tasks, so each task finds its group. The
    // activity's published grouping could lag behind, since item changes reach it through a
    // deferred refresh.
    report.grouping = activity->makeGrouping();
    return report;
}

CloudTaskReport::Task CloudTaskReport::task(const PellamMediaStatus& status, const ServerJobLookup& serverJobID) {
    Task task;
    task.id = status.id();
    task.owner = status.owner();
    task.mediaKind = status.mediaKind();
    task.title = status.title();
    task.model = status.modelTitle();
    task.credits = status.credits();
    task.status = status.issue() ? "needs_attention" : "running";
    // A status with an issue may still hold its last progress; leaving it out keeps stale phase
    // and timing members out of the JSON.
    if (!status.issue()) task.progress = status.progress();
    task.waitingForRefund = status.waitingForRefund();
    task.issue = status.issue();
    task.jobID = status.aiJobID();
    // The default lookup is an empty std::function, which throws when called, so it is tested
    // first.
    if (task.jobID && serverJobID) task.serverJobID = serverJobID(*task.jobID);
    return task;
}

CloudTaskReport::Task CloudTaskReport::task(const UpscaleJob& job) {
    Task task;
    task.id = job.id;
    task.owner = job.owner;
    task.mediaKind = CloudTaskMediaKind::video;
    task.title = job.title;
    task.model = job.request.tier.title;
    task.credits = job.request.credits;
    std::visit(
        [&task](const auto& state) {
            using S = std::decay_t<decltype(state)>;
            if constexpr (std::is_same_v<S, UpscaleJob::Running>) {
                task.status = "running";
                task.progress = state.progress;
            } else if constexpr (std::is_same_v<S, UpscaleJob::Failed>) {
                task.status = "failed";
                task.issue = state.message;
            } else if constexpr (std::is_same_v<S, UpscaleJob::Cancelled>) {
                task.status = "cancelled";
                // A clean cancellation leaves the issue empty. The other two outcomes explain why
                // credits or a result may still turn up, and match the cancelled jobs that
                // CloudTasksActivity::entry marks for attention.
                switch (state.stop) {
                    case PellamJobError::Stop::nothingCharged: break;
                    case PellamJobError::Stop::alreadyStarted:
                        task.issue = localized(
                            "Pellam had already started it, so it could not be cancelled: the credits are spent and "
                            "the result will appear in your Pellam library.");
                        break;
                    case PellamJobError::Stop::unknown:
                        task.issue = localized(
                            "Orvik could not reach Pellam to cancel it; it may still finish and appear in your "
                            "Pellam library.");
                        break;
                }
            } else {
                // Takes whatever state the branches above do not name, so a state added to the
                // variant is reported as done until it gets its own branch.
                task.status = "done";
            }
        },
        job.state);
    task.jobID = job.aiJobID;
    task.serverJobID = job.submitted->id();
    return task;
}

const CloudTaskReport::Project* CloudTaskReport::project(std::uint64_t generation) const {
    // The pointer returned leads into projects and is valid only while that vector is left
    // unchanged.
    for (const Project& project : projects)
        if (project.generation == generation) return &project;
    return nullptr;
}

CloudTaskSummary CloudTaskReport::summary(std::uint64_t generation) const {
    const CloudTaskGroup* group = grouping.group(generation);
    return group ? group->summary : CloudTaskSummary(std::vector<CloudTaskSummary::Entry>{});
}

JSONValue CloudTaskReport::taskIDs(std::uint64_t generation) const {
    JSONValue::Array ids;
    for (const Task& task : tasks)
        if (task.owner.generation == generation) ids.emplace_back(task.id.toString());
    return JSONValue(std::move(ids));
}

JSONValue CloudTaskReport::taskJSON(const Task& task) const {
    JSONValue::Object members;
    // Goes first because it replaces the whole object; the assignments below then add to it and
    // win over progress members of the same name.
    if (task.progress) members = task.progress->jsonValue(now);
    members["task_id"] = task.id.toString();
    members["media_type"] = std::string(rawValue(task.mediaKind));
    members["name"] = task.title;
    members["model"] = task.model;
    members["status"] = task.status;
    if (task.status == "running") {
        if (task.waitingForRefund) {
            // The job is over; only the refund is outstanding, so no clock or transfer applies.
            members["phase"] = "waiting_for_refund";
            // task() keeps the progress of a status that waits for its refund, so these members
            // can be present; erasing an absent one does nothing.
            for (const char* key : {"phase_seconds", "queue_position", "transfer_percent", "typical_seconds"})
                members.erase(key);
        } else if (!members.contains("phase")) {
            // Covers a task without progress as well as progress that wrote no phase, so a running
            // task is never without one.
            members["phase"] = "preparing";
        }
    }
    // The same test as the summary uses, so a quote shown here is one the estimate can count: 0 is
    // written, while a negative or NaN quote is left out.
    if (CloudTaskSummary::isUsableQuote(task.credits)) members["quoted_credits"] = *task.credits;
    if (task.issue) members["issue"] = *task.issue;
    if (task.jobID) members["job_id"] = *task.jobID;
    if (task.serverJobID) members["pellam_job_id"] = *task.serverJobID;
    return JSONValue(std::move(members));
}

JSONValue CloudTaskReport::jsonValue() const {
    JSONValue::Array groups;
    groups.reserve(grouping.groups.size());
    for (const CloudTaskGroup& group : grouping.groups) {
        // Null once the project is closed. The name then falls back to the title recorded when the
        // task started, whereas an open project shows the title given to make.
        const Project* open = project(group.owner.generation);
        JSONValue::Array taskObjects;
        // Walks the full task list for each group, which keeps the report order inside a group:
        // media statuses before upscale jobs.
        for (const Task& task : tasks)
            if (task.owner.generation == group.owner.generation) taskObjects.push_back(taskJSON(task));
        groups.push_back(JSONValue::object({
            {"project", group.owner.shortID},
            {"project_token", group.owner.token},
            {"project_name", open ? open->title : group.owner.title},
            {"project_open", open != nullptr},
            {"shown_in", open ? open->shownIn : std::string("closed")},
            {"summary", group.summary.jsonValue()},
            {"tasks", JSONValue(std::move(taskObjects))},
        }));
    }
    return JSONValue::object({{"summary", grouping.summary.jsonValue()}, {"projects", JSONValue(std::move(groups))}});
}

}  // namespace tavlen
