#pragma once
// The registry of open projects: the main-window project first, then the others in the
// order they were opened.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace tavlen {

class VideoEditProject;

class OpenProjects {
public:
    static OpenProjects& shared();
    static constexpr std::size_t kLimit = 8;

    // The text of the last refused open.
    std::optional<std::string> failure;

    const std::vector<VideoEditProject*>& allProjects() const { return projects_; }
    void add(VideoEditProject* project);
    void remove(VideoEditProject* project);

    QWidget* window(const VideoEditProject* project) const;
    void setWindow(const VideoEditProject* project, QWidget* window);
    bool isKeyProject(const VideoEditProject* project) const;

    // The project that shows `file` (raised when `front`), else a new project opened on it
    // while fewer than eight are open; `done` gets nullptr with `failure` set otherwise.
    void openProject(const std::filesystem::path& file, bool front,
                     std::function<void(VideoEditProject*)> done);

    // True when both name the same file (standardised, symbolic links resolved).
    static bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

private:
    std::vector<VideoEditProject*> projects_;
    std::vector<std::pair<const VideoEditProject*, QWidget*>> windows_;
    int nextNumber_ = 1;
};

}  // namespace tavlen
