#pragma once
// The open projects as the screen recorder reaches them: the primary one, all of them in order,
// and asking one whether it may close.
#include <vector>

namespace tavlen {

class OpenProjects;
class VideoEditProject;

class ScreenRecordingProjects {
public:
    virtual ~ScreenRecordingProjects() = default;
    virtual VideoEditProject* primary() = 0;
    // The primary first, then the others in order.
    virtual std::vector<VideoEditProject*> allProjects() = 0;
    virtual bool confirmClose(VideoEditProject& project);
};

// The application's registry of open projects.
class OpenProjectsForRecording final : public ScreenRecordingProjects {
public:
    explicit OpenProjectsForRecording(OpenProjects& projects) : projects_(projects) {}
    VideoEditProject* primary() override;
    std::vector<VideoEditProject*> allProjects() override;

private:
    OpenProjects& projects_;
};

}  // namespace tavlen
