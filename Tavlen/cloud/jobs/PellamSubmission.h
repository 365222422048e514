#pragma once
// Whether the service has named a job yet: shared by a job's owner and its update handler,
// which may run on other threads, and read and written only under its lock.
#include <mutex>
#include <optional>
#include <string>

namespace tavlen {

class PellamSubmission {
public:
    // The update handler (or an owner that learned the id from a failure) records the job id.
    void setID(std::string id) {
        std::lock_guard guard(lock_);
        id_ = std::move(id);
    }
    std::optional<std::string> id() const {
        std::lock_guard guard(lock_);
        return id_;
    }
    // No job id has arrived: what PellamJobError::provesNothingCharged asks.
    bool notNamed() const {
        std::lock_guard guard(lock_);
        return !id_;
    }

private:
    mutable std::mutex lock_;
    std::optional<std::string> id_;
};

}  // namespace tavlen
