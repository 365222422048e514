#pragma once
// The project that started a cloud task, as it was when the task started.
#include <cstdint>
#include <string>

namespace tavlen {

class VideoEditProject;

struct CloudTaskOwner {
    // The project's document generation: unique per opened document within this run, the key by
    // which tasks are grouped and matched to open projects.
    std::uint64_t generation = 0;
    // The project's token as AI clients see it in its stamp (appProjectToken).
    std::string token;
    std::string shortID;  // "p1", "p2", …
    std::string title;    // the project's display name when the task started

    // The owner a task started now in `project` records.
    static CloudTaskOwner of(const VideoEditProject& project, std::string shortID);

    bool operator==(const CloudTaskOwner&) const = default;
};

}  // namespace tavlen
