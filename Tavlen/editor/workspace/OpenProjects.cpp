#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/editor/workspace/ClosedProjectsMemory.h"

#include "Tavlen/editor/controller/PreviewScheduler.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/project/Localized.h"
#include "platform/system/FreeMemory.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>

namespace fs = std::filesystem;

namespace tavlen {

namespace {
// Set while a registry makes a project, so that the project's own announcement is not taken as
// one made outside the registry.
bool gCreating = false;

// Left on a project by each window made for it: the window, until it is deleted.
class ShownIn : public QObject {
public:
    ShownIn(QWidget* window, VideoEditProject& project) : QObject(&project), window(window) {}
    QPointer<QWidget> window;
};

// The windows made for the project that are still there and delete themselves once closed. A
// window the registry does not see go (a stand-in its maker keeps) is not waited for.
std::vector<QPointer<QObject>> closingWindows(const VideoEditProject& project) {
    std::vector<QPointer<QObject>> windows;
    for (QObject* child : project.children())
        if (auto* shown = dynamic_cast<ShownIn*>(child); shown && shown->window &&
                                                         shown->window->testAttribute(Qt::WA_DeleteOnClose))
            windows.emplace_back(shown->window.data());
    return windows;
}
}  // namespace

OpenProjects& OpenProjects::shared() {
    // Kept until the process ends: projects must not be destroyed after the application object.
    static OpenProjects* registry = new OpenProjects;
    return *registry;
}

OpenProjects::OpenProjects() : memorySoon_(new QTimer(this)), memoryLast_(new QTimer(this)) {
    for (QTimer* pass : {memorySoon_, memoryLast_}) {
        pass->setSingleShot(true);
        connect(pass, &QTimer::timeout, this, [this] {
            releaseWhatClosedProjectsHeld(allProjects());
            platform::returnFreeMemory();
        });
    }
    memorySoon_->setInterval(1000);
    memoryLast_->setInterval(40000);
    // Missing media is noticed again after the user worked in the file manager.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive) return;
            QMetaObject::invokeMethod(
                this, [this] {
                    for (VideoEditProject* p : allProjects()) p->revalidateMedia();
                },
                Qt::QueuedConnection);
        });
    }
}

OpenProjects::~OpenProjects() {
    // The windows go first, and at once: a window deleted later, still showing, would hide its
    // editor then, which reads its project and the project's clock, both gone by that time.
    std::vector<QPointer<QWidget>> windows;
    for (auto& [project, host] : windows_) {
        (void)project;
        windows.emplace_back(host->window());
    }
    windows_.clear();
    // And a window that closed and waits for the event loop to delete it, with the project it
    // showed, which this registry dropped but still owns.
    for (QObject* child : children())
        if (auto* project = qobject_cast<VideoEditProject*>(child))
            for (const QPointer<QObject>& w : closingWindows(*project)) windows.emplace_back(qobject_cast<QWidget*>(w.data()));
    for (const QPointer<QWidget>& w : windows) delete w.data();
    std::vector<VideoEditProject*> owned = others_;
    others_.clear();
    for (VideoEditProject* p : owned)
        if (p->parent() == this) delete p;
    if (primary_ && primary_->parent() == this) delete std::exchange(primary_, nullptr);
}

VideoEditProject* OpenProjects::makeProject(const std::string& shortID) {
    gCreating = true;
    auto* project = new VideoEditProject(services_, this);
    gCreating = false;
    project->setObjectName(QString::fromStdString(shortID));
    ids_[project] = shortID;
    // Not shown until a window shows it (the primary is shown by the main window): a project
    // that loads or is saved first builds no preview.
    project->setVisible(false);
    return project;
}

void OpenProjects::discard(VideoEditProject* project) {
    ids_.erase(project);
    // What a window holds (its editor, panels, sections and sheets) reads the project and
    // disconnects from it as it goes, and a window that closed is deleted only when the event
    // loop comes round: the project goes once every window that showed it is gone.
    auto waiting = std::make_shared<std::vector<QPointer<QObject>>>(closingWindows(*project));
    if (project->parent() == this) {
        if (waiting->empty()) {
            project->deleteLater();
        } else {
            QPointer<VideoEditProject> guard(project);
            for (const QPointer<QObject>& window : *waiting) {
                connect(window.data(), &QObject::destroyed, this, [guard, waiting](QObject* gone) {
                    std::erase_if(*waiting, [gone](const QPointer<QObject>& w) { return !w || w.data() == gone; });
                    if (waiting->empty() && guard) guard->deleteLater();
                });
            }
        }
    }
    returnMemorySoon();
}

void OpenProjects::returnMemorySoon() {
    memoryLast_->start();
    if (!memorySoon_->isActive()) memorySoon_->start();
}

VideoEditProject& OpenProjects::primary() {
    if (!primary_) {
        primary_ = makeProject(shortIDs_.issue());
        primary_->setVisible(true);
    }
    return *primary_;
}

std::vector<VideoEditProject*> OpenProjects::allProjects() {
    std::vector<VideoEditProject*> all{&primary()};
    all.insert(all.end(), others_.begin(), others_.end());
    return all;
}

void OpenProjects::stopPreviews() {
    PreviewScheduler::drainBuilds();
    if (primary_) primary_->stopPreview();
    for (VideoEditProject* project : others_) project->stopPreview();
}

bool OpenProjects::isOpen(const VideoEditProject* project) const {
    if (!project) return false;
    return project == primary_ || std::find(others_.begin(), others_.end(), project) != others_.end();
}

void OpenProjects::add(VideoEditProject* project) {
    if (gCreating || project == primary_) return;
    primary();
    if (std::find(others_.begin(), others_.end(), project) != others_.end()) return;
    ids_[project] = shortIDs_.issue();
    others_.push_back(project);
    emit projectsChanged();
}

void OpenProjects::remove(VideoEditProject* project) {
    if (project == primary_) primary_ = nullptr;
    const bool listed = std::erase(others_, project) > 0;
    if (auto it = windows_.find(project); it != windows_.end()) {
        windows_.erase(it);
        emit windowsChanged();
    }
    if (keyProjectWindow_ == project) {
        keyProjectWindow_ = nullptr;
        emit keyProjectWindowChanged();
    }
    ids_.erase(project);
    if (listed) emit projectsChanged();
}

std::string OpenProjects::shortID(const VideoEditProject& project) const {
    auto it = ids_.find(&project);
    return it == ids_.end() ? std::string() : it->second;
}

VideoEditProject* OpenProjects::project(const std::string& id) {
    for (VideoEditProject* p : allProjects())
        if (shortID(*p) == id) return p;
    return nullptr;
}

bool OpenProjects::sameFile(const fs::path& a, const fs::path& b) {
    auto resolved = [](const fs::path& p) {
        std::error_code ec;
        fs::path absolute = fs::absolute(p, ec);
        if (ec) absolute = p;
        fs::path canonical = fs::weakly_canonical(absolute, ec);
        return ec ? absolute.lexically_normal() : canonical;
    };
    return resolved(a).string() == resolved(b).string();
}

VideoEditProject* OpenProjects::findOpen(const fs::path& file) {
    for (VideoEditProject* p : allProjects())
        if (p->documentURL() && sameFile(*p->documentURL(), file)) return p;
    return nullptr;
}

std::string OpenProjects::limitText() const {
    // Composed in English: the AI tools answer with it.
    return "Orvik keeps at most " + std::to_string(kLimit) + " projects open. Close one first.";
}

void OpenProjects::orderFront(VideoEditProject& project) {
    if (QWidget* w = window(&project)) {
        w->show();
        w->raise();
        w->activateWindow();
    }
}

void OpenProjects::openProject(const fs::path& file, Show show, std::function<void(VideoEditProject*)> done) {
    failure.reset();
    if (VideoEditProject* open = findOpen(file)) {
        if (show == Show::front) orderFront(*open);
        if (done) done(open);
        return;
    }
    if (allProjects().size() >= kLimit) {
        failure = limitText();
        if (done) done(nullptr);
        return;
    }
    VideoEditProject* project = makeProject(shortIDs_.issue());
    QPointer<VideoEditProject> guard(project);
    QPointer<OpenProjects> self(this);
    project->openFresh(file, [self, guard, file, show, done] {
        if (!self || !guard) {
            if (done) done(nullptr);
            return;
        }
        VideoEditProject* p = guard;
        if (!p->documentURL() || !sameFile(*p->documentURL(), file)) {
            self->failure = p->notice() ? *p->notice() : "Orvik could not open " + file.filename().string() + ".";
            self->discard(p);
            if (done) done(nullptr);
            return;
        }
        // Another project may have opened the same file while this one loaded.
        for (VideoEditProject* other : self->allProjects()) {
            if (other->documentURL() && sameFile(*other->documentURL(), file)) {
                self->orderFront(*other);
                self->discard(p);
                if (done) done(other);
                return;
            }
        }
        // The limit was checked when the open began; one that began beside it lands as well.
        self->others_.push_back(p);
        emit self->projectsChanged();
        if (show != Show::none) {
            self->makeWindow(*p, show == Show::front);
            p->scheduleRebuild();
        }
        if (done) done(p);
    });
}

VideoEditProject* OpenProjects::createProject(const fs::path& file, Show show) {
    failure.reset();
    if (allProjects().size() >= kLimit) {
        failure = limitText();
        return nullptr;
    }
    VideoEditProject* project = makeProject(shortIDs_.issue());
    if (!project->saveAs(file)) {
        failure = project->notice() ? *project->notice()
                                    : "Orvik could not save the new project to " + file.string() + ".";
        discard(project);
        return nullptr;
    }
    others_.push_back(project);
    emit projectsChanged();
    if (show != Show::none) {
        makeWindow(*project, show == Show::front);
        project->scheduleRebuild();
    }
    return project;
}

void OpenProjects::newProject(VideoEditProject& front) {
    if (!hasRecentAIEdits(front)) {
        front.newProject();
        return;
    }
    // The user's new project must not replace the one an AI client is working on.
    if (allProjects().size() >= kLimit) {
        std::string text = localized("Orvik keeps at most %lld projects open. Close one first.");
        if (auto at = text.find("%lld"); at != std::string::npos) text.replace(at, 4, std::to_string(kLimit));
        front.setNotice(text);
        return;
    }
    VideoEditProject* project = makeProject(shortIDs_.issue());
    others_.push_back(project);
    emit projectsChanged();
    makeWindow(*project, true);
    project->scheduleRebuild();
}

bool OpenProjects::resetPrimary() {
    VideoEditProject& p = primary();
    const std::uint64_t before = p.documentGeneration();
    p.newProject();
    returnMemorySoon();
    return p.documentGeneration() != before;
}

bool OpenProjects::close(VideoEditProject& project) {
    if (&project == primary_) return false;
    if (std::find(others_.begin(), others_.end(), &project) == others_.end()) return false;
    if (!project.confirmClose()) return false;
    if (auto it = windows_.find(&project); it != windows_.end()) {
        it->second->closeWithoutAsking();
        // The closing callback normally dropped it; a host that did not call back still must not
        // leave the project registered.
        if (std::find(others_.begin(), others_.end(), &project) != others_.end()) projectWindowClosed(project, false);
    } else {
        drop(project);
    }
    return true;
}

void OpenProjects::drop(VideoEditProject& project) {
    if (std::erase(others_, &project) > 0) emit projectsChanged();
    if (aiRelease_) aiRelease_(project);
    shutDown(project);
    discard(&project);
}

void OpenProjects::shutDown(VideoEditProject& project) {
    project.setVisible(false);
    project.shutDown();
}

void OpenProjects::stopPreview(VideoEditProject& project) {
    // Hidden projects get no preview rebuilds until a window shows them again.
    project.setVisible(false);
    project.stopPreview();
}

void OpenProjects::makeWindow(VideoEditProject& project, bool activate) {
    if (!windowMaker_) return;
    QPointer<OpenProjects> self(this);
    ProjectWindowHost* host = windowMaker_(project, [self](VideoEditProject& p, bool keeps) {
        if (self) self->projectWindowClosed(p, keeps);
    });
    if (!host) return;
    windows_[&project] = host;
    for (QObject* child : project.children())
        if (auto* shown = dynamic_cast<ShownIn*>(child); shown && !shown->window) shown->deleteLater();
    if (QWidget* window = host->window()) new ShownIn(window, project);
    project.setVisible(true);
    emit windowsChanged();
    cascade_ = host->show(activate, cascade_);
}

void OpenProjects::showWindow(VideoEditProject& project, bool activate) {
    if (needsWindow(project) && std::find(others_.begin(), others_.end(), &project) != others_.end()) {
        makeWindow(project, activate);
        project.scheduleRebuild();
        return;
    }
    if (activate) orderFront(project);
}

void OpenProjects::withdrawWindow(VideoEditProject& project) {
    auto it = windows_.find(&project);
    if (it == windows_.end()) return;
    it->second->closeKeepingProject();
    // A host that did not call back still must not leave its window registered.
    if (windows_.contains(&project)) projectWindowClosed(project, true);
}

void OpenProjects::bringToFront(VideoEditProject& project) {
    if (needsWindow(project)) showWindow(project, true);
    if (&project == primary_ && showEditor_) showEditor_();
    if (QWidget* w = window(&project)) {
        if (w->isMinimized()) w->showNormal();
        w->show();
        w->raise();
        w->activateWindow();
    }
}

QWidget* OpenProjects::window(const VideoEditProject* project) const {
    if (!project) return nullptr;
    if (project == primary_) return mainWindow_ ? mainWindow_() : nullptr;
    auto it = windows_.find(project);
    return it == windows_.end() ? nullptr : it->second->window();
}

bool OpenProjects::needsWindow(const VideoEditProject& project) const {
    return &project != primary_ && !windows_.contains(&project);
}

bool OpenProjects::isVisible(const VideoEditProject& project) const {
    return &project == primary_ || windows_.contains(&project);
}

bool OpenProjects::isKeyProject(const VideoEditProject& project) const {
    QWidget* w = window(&project);
    if (!w || QApplication::activeWindow() != w) return false;
    return &project != primary_ || !isEditorShown_ || isEditorShown_();
}

void OpenProjects::endFieldEditing(const VideoEditProject& project) const {
    QWidget* w = window(&project);
    if (!w || (&project == primary_ && isEditorShown_ && !isEditorShown_())) return;
    QWidget* focus = w->focusWidget();
    if (!focus) return;
    if (focus->hasFocus()) {
        focus->clearFocus();
        return;
    }
    // A window behind another keeps its field's edit open for the person's return, and Qt sends
    // a field that is not focused now no focus-out of its own: it is told here.
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(focus, &out);
    focus->clearFocus();
}

void OpenProjects::projectWindowClosed(VideoEditProject& project, bool keepsProject) {
    if (windows_.erase(&project) > 0) emit windowsChanged();
    if (keyProjectWindow_ == &project) {
        keyProjectWindow_ = nullptr;
        emit keyProjectWindowChanged();
    }
    if (keepsProject) {
        stopPreview(project);
    } else {
        drop(project);
    }
}

void OpenProjects::projectWindowBecameKey(VideoEditProject& project) {
    if (!windows_.contains(&project) || keyProjectWindow_ == &project) return;
    keyProjectWindow_ = &project;
    emit keyProjectWindowChanged();
}

void OpenProjects::projectWindowResignedKey(VideoEditProject& project) {
    if (keyProjectWindow_ != &project) return;
    keyProjectWindow_ = nullptr;
    emit keyProjectWindowChanged();
}

bool OpenProjects::hasRecentAIEdits(const VideoEditProject& project) const {
    if (!aiActivity_) return false;
    std::optional<double> seconds = aiActivity_(project);
    return seconds && *seconds < 300;
}

}  // namespace tavlen
