#pragma once
// The media files behind one project's timeline: which referenced files are missing,
// relinking them, turning still images of a loaded document into movies again, and
// fetching library audio that is not on this machine. Blocking work runs on the part's own
// runner and lands nothing once the project's document has changed.

#include "Tavlen/editor/controller/TaskRunner.h"
#include "model/project/VideoEditProjectIO.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

class VideoEditProject;

class MediaWatch {
public:
    using CancelFlag = std::shared_ptr<std::atomic<bool>>;

    MediaWatch(VideoEditProject& project, std::unique_ptr<TaskRunner> runner);
    ~MediaWatch();
    MediaWatch(const MediaWatch&) = delete;
    MediaWatch& operator=(const MediaWatch&) = delete;

    const std::vector<std::string>& missingMedia() const { return missingMedia_; }
    void setMissingMedia(std::vector<std::string> urls);
    bool isChecking() const { return checkRunning_; }

    // Looks for every referenced file off the main thread; found moves are followed.
    void revalidate();
    void applyMediaCheck(const std::map<std::string, std::string>& relocations, const std::vector<std::string>& missing);
    void presentRelinkPanel(const std::string& missingURL);
    void startStillTask(std::vector<VideoEditProjectIO::StillRegeneration> stills);
    void regenerateStills(std::vector<VideoEditProjectIO::StillRegeneration> stills, std::uint64_t generation);
    void restoreLibraryAudio();
    void applyLibraryAudio(const std::string& key, const std::filesystem::path& file);

private:
    void followRelocations(const std::map<std::string, std::string>& relocations);
    // Gives the ffmpeg executable once the shared media toolchain has one (or nothing when it
    // gives up, after at most 130 looks 150 ms apart, or when the task is cancelled).
    void waitForVideoEngine(CancelFlag cancel, std::function<void(std::optional<std::filesystem::path>)> done);
    void convertStills(std::vector<VideoEditProjectIO::StillRegeneration> stills, std::uint64_t generation,
                       CancelFlag cancel, std::optional<std::filesystem::path> engine);

    VideoEditProject& project_;
    std::vector<std::string> missingMedia_;
    bool checkRunning_ = false;
    // Last: it joins the running work before the rest goes.
    std::unique_ptr<TaskRunner> runner_;
};

}  // namespace tavlen
