#pragma once
// Which clip the upscale panel and the compare window are open for, application-wide: the
// clip menus set the targets, the upscale windows open for them and follow them. The list of
// upscale jobs lives with the cloud jobs (above the editor) and is handed in at start-up; the
// editor reaches it only to drop a closing project's jobs.
#include "platform/system/Uuid.h"

#include <QObject>

#include <cstdint>
#include <optional>
#include <string>

namespace tavlen {

struct UpscalePanelTarget {
    platform::Uuid id;  // the clip
    friend bool operator==(const UpscalePanelTarget&, const UpscalePanelTarget&) = default;
};

// What the compare window shows: one upscale job (by its id), or a clip's upscale against its
// original. Two targets are equal when their ids are.
struct UpscaleCompareTarget {
    enum class Kind { job, clip };
    Kind kind = Kind::clip;
    platform::Uuid id;
    // "job-" or "clip-" and the upper-case UUID text.
    std::string identity() const;
    friend bool operator==(const UpscaleCompareTarget&, const UpscaleCompareTarget&) = default;
};

// What the editor asks of the job list.
class UpscaleActivityJobs {
public:
    virtual ~UpscaleActivityJobs() = default;
    // Stops and drops every job of the project with this document generation.
    virtual void cancelJobs(std::uint64_t generation) = 0;
    // Whether a job with this id is still listed.
    virtual bool isListed(const platform::Uuid& job) const = 0;
};

class UpscaleActivity : public QObject {
    Q_OBJECT
public:
    static UpscaleActivity& shared();

    const std::optional<UpscalePanelTarget>& panel() const { return panel_; }
    const std::optional<UpscaleCompareTarget>& compare() const { return compare_; }
    void setPanel(std::optional<UpscalePanelTarget> target);
    void setCompare(std::optional<UpscaleCompareTarget> target);

    // The application's job list (none in tests that make no cloud jobs); outlives its use here.
    void setJobs(UpscaleActivityJobs* jobs) { jobs_ = jobs; }
    UpscaleActivityJobs* jobs() const { return jobs_; }
    // A project closes or is torn down: its jobs are stopped and dropped.
    void cancelJobs(std::uint64_t ownedBy);

signals:
    void panelChanged();
    void compareChanged();

private:
    std::optional<UpscalePanelTarget> panel_;
    std::optional<UpscaleCompareTarget> compare_;
    UpscaleActivityJobs* jobs_ = nullptr;
};

}  // namespace tavlen
