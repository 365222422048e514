/*
 * Keeps the open projects and the window paired with each, as pointers it does not own.
 * openProject first looks for a project already showing the file, then applies the limit, and only
 * then creates a project, whose outcome arrives through a callback.
 */
#include "Tavlen/editor/OpenProjects.h"

#include "Tavlen/editor/VideoEditProject.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace fs = std::filesystem;

namespace tavlen {

OpenProjects& OpenProjects::shared() {
    static OpenProjects registry;
    return registry;
}

void OpenProjects::add(VideoEditProject* project) {
    if (std::find(projects_.begin(), projects_.end(), project) == projects_.end()) projects_.push_back(project);
}

// Drops the window pairing too, so window() finds nothing for a project that has left.
void OpenProjects::remove(VideoEditProject* project) {
    std::erase(projects_, project);
    std::erase_if(windows_, [&](const auto& w) { return w.first == project; });
}

QWidget* OpenProjects::window(const VideoEditProject* project) const {
    for (const auto& [p, w] : windows_)
        if (p == project) return w;
    return nullptr;
}

// Erasing first keeps one window per project; a null window just ends the pairing.
void OpenProjects::setWindow(const VideoEditProject* project, QWidget* window) {
    std::erase_if(windows_, [&](const auto& w) { return w.first == project; });
    if (window) windows_.emplace_back(project, window);
}

bool OpenProjects::isKeyProject(const VideoEditProject* project) const {
    QWidget* w = window(project);
    return w && w->isActiveWindow();
}

bool OpenProjects::sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    fs::path ca = fs::weakly_canonical(fs::absolute(a), ec);
    // On an error weakly_canonical returns an empty path, so without this fallback two failing
    // paths would compare equal.
    if (ec) ca = fs::absolute(a).lexically_normal();
    fs::path cb = fs::weakly_canonical(fs::absolute(b), ec);
    if (ec) cb = fs::absolute(b).lexically_normal();
    return ca.string() == cb.string();
}

void OpenProjects::openProject(const fs::path& file, bool front, std::function<void(VideoEditProject*)> done) {
    failure.reset();
    // Searched before the limit is tested, so a file already open can be reached with all 8 places
    // taken.
    for (VideoEditProject* p : projects_) {
        if (p->documentURL() && sameFile(*p->documentURL(), file)) {
            if (QWidget* w = window(p); w && front) w->raise();
            if (done) done(p);
            return;
        }
    }
    if (projects_.size() >= kLimit) {
        failure = "Orvik keeps at most " + std::to_string(kLimit) + " projects open. Close one first.";
        if (done) done(nullptr);
        return;
    }
    auto* project = new VideoEditProject(QCoreApplication::instance());
    // Numbers are not reused: a failed open still uses up its number.
    project->setObjectName(QStringLiteral("p%1").arg(nextNumber_++));
    QPointer<VideoEditProject> guard(project);
    project->open(file, [this, guard, file, done] {
        // Success is judged by the file the project now shows; the guard is null if the project is
        // already gone.
        if (guard && guard->documentURL() && sameFile(*guard->documentURL(), file)) {
            if (done) done(guard);
            return;
        }
        if (guard) {
            failure = guard->notice() ? *guard->notice() : "Orvik could not open " + file.filename().string() + ".";
            // Deletion waits for the event loop, since the project may still be running this
            // callback.
            guard->deleteLater();
        }
        if (done) done(nullptr);
    });
}

}  // namespace tavlen
