#pragma once
// The cloud tasks of every project as AI tools read them: a snapshot of the task activity's
// lists with per-task detail and the open projects' windows, and its JSON form. Made on demand
// for one answer on the main thread; it never fails.
#include "Tavlen/cloud/progress/CloudJobProgress.h"
#include "Tavlen/cloud/tasks/CloudTaskGrouping.h"
#include "Tavlen/cloud/tasks/CloudTaskMediaKind.h"
#include "Tavlen/cloud/tasks/CloudTaskOwner.h"
#include "mcp-kit/JSONValue.h"
#include "platform/system/Uuid.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

class CloudTasksActivity;
class PellamMediaStatus;
class UpscaleJob;

struct CloudTaskReport {
    using Clock = std::chrono::system_clock;

    struct Task {
        platform::Uuid id;  // the same id as the task's summary entry
        CloudTaskOwner owner;
        CloudTaskMediaKind mediaKind = CloudTaskMediaKind::video;
        std::string title;
        std::string model;  // the model or upscale tier shown for it
        std::optional<double> credits;
        // "running", "needs_attention", "failed", "cancelled" or "done".
        std::string status;
        std::optional<CloudJobProgress> progress;  // only while running
        bool waitingForRefund = false;
        std::optional<std::string> issue;
        std::optional<std::string> jobID;        // the AI job that started it
        std::optional<std::string> serverJobID;  // the service's job, once submitted

        bool operator==(const Task&) const = default;
    };

    // One open project and where it is shown.
    struct Project {
        std::uint64_t generation = 0;
        std::string title;
        // "main window", "own window" or "background (no window)".
        std::string shownIn;

        bool operator==(const Project&) const = default;
    };

    // The service's job id of an AI job, when the AI job registry holds that job and its status
    // names one ("pellam_job_id").
    using ServerJobLookup = std::function<std::optional<std::string>(const std::string& aiJobID)>;

    CloudTaskGrouping grouping;  // built afresh from the activity's lists, not the published one
    std::vector<Task> tasks;     // the media statuses, then the upscale jobs, in the lists' orders
    std::vector<Project> projects;  // the open projects, the primary first
    Clock::time_point now;       // progress seconds are measured at this time

    // The report of `activity`'s lists now (no tasks without an activity) over the open
    // `projects`.
    static CloudTaskReport make(const CloudTasksActivity* activity, std::vector<Project> projects,
                                const ServerJobLookup& serverJobID = {}, Clock::time_point now = Clock::now());
    static Task task(const PellamMediaStatus& status, const ServerJobLookup& serverJobID = {});
    static Task task(const UpscaleJob& job);

    // {"summary", "projects"}: one project object per group, open or closed, in group order.
    mcpkit::JSONValue jsonValue() const;
    // The object of one task.
    mcpkit::JSONValue taskJSON(const Task& task) const;
    // The ids of the tasks of one project's document generation, in report order.
    mcpkit::JSONValue taskIDs(std::uint64_t generation) const;
    // The open project of a generation, or null when it is closed.
    const Project* project(std::uint64_t generation) const;
    // The summary of a generation's group, or of no tasks when it has none.
    CloudTaskSummary summary(std::uint64_t generation) const;
};

}  // namespace tavlen
