#pragma once
// The registry of open projects: the main-window project ("p1") first, then the others in the
// order they were opened, at most eight. Each project gets a short id that AI calls refer to;
// ids are never reused. Non-primary projects normally have a window of their own, made by the
// shell through the window maker it hands in. Main thread only.
#include "Tavlen/editor/controller/ProjectServices.h"

#include <QObject>
#include <QPoint>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QTimer;
class QWidget;

namespace tavlen {

class VideoEditProject;

// Where an editor view is hosted.
enum class EditorHost { mainWindow, projectWindow };

// The registry's side of a project window. The shell's window controller implements it.
class ProjectWindowHost {
public:
    virtual ~ProjectWindowHost() = default;
    virtual QWidget* window() = 0;
    // Places the window (centred when `cascadeFrom` is (0, 0), then cascaded from the point)
    // and orders it front or behind; gives the point for the next window.
    virtual QPoint show(bool activate, QPoint cascadeFrom) = 0;
    // Closes the window without its close question; the closing callback runs with keepsProject false.
    virtual void closeWithoutAsking() = 0;
    // Closes the window without its close question and keeps the project open without a window.
    virtual void closeKeepingProject() = 0;
};

// The counter of issued short ids.
struct ProjectShortIDs {
    int issued = 0;
    std::string issue() { return "p" + std::to_string(++issued); }
    bool operator==(const ProjectShortIDs&) const = default;
};

class OpenProjects : public QObject {
    Q_OBJECT

public:
    static OpenProjects& shared();
    static constexpr std::size_t kLimit = 8;
    // How a newly opened project is shown: not at all, in front, or behind the other windows.
    enum class Show { none, front, behind };
    using ClosedCallback = std::function<void(VideoEditProject&, bool keepsProject)>;
    using WindowMaker = std::function<ProjectWindowHost*(VideoEditProject&, ClosedCallback)>;

    OpenProjects();
    ~OpenProjects() override;

    // Wiring by the shell at start-up.
    void setProjectServices(ProjectServices services) { services_ = std::move(services); }
    void setWindowMaker(WindowMaker maker) { windowMaker_ = std::move(maker); }
    void setMainWindowFinder(std::function<QWidget*()> finder) { mainWindow_ = std::move(finder); }
    // Seconds since an AI session that owns this very document last worked on it; nothing when
    // no AI session owns it. The AI area hands it in.
    void setAIActivity(std::function<std::optional<double>(const VideoEditProject&)> activity) {
        aiActivity_ = std::move(activity);
    }
    // Called when a project is dropped, so that no AI session keeps it.
    void setAIRelease(std::function<void(const VideoEditProject&)> release) { aiRelease_ = std::move(release); }
    // The folder a project's files go to by default, as the AI workspace reckons it (the
    // folder last opened for the AI first); the file panels start there. The AI area hands it in.
    void setAIWorkspaceBase(std::function<std::filesystem::path(const VideoEditProject&)> base) {
        aiWorkspaceBase_ = std::move(base);
    }
    // Nothing while no AI area handed one in.
    std::optional<std::filesystem::path> aiWorkspaceBase(const VideoEditProject& project) const {
        if (!aiWorkspaceBase_) return std::nullopt;
        return aiWorkspaceBase_(project);
    }
    // The main window's section is the editor (the primary only counts as key then); bringing
    // the primary forward selects the editor.
    void setEditorSection(std::function<bool()> isEditorShown, std::function<void()> showEditor) {
        isEditorShown_ = std::move(isEditorShown);
        showEditor_ = std::move(showEditor);
    }

    VideoEditProject& primary();
    const std::vector<VideoEditProject*>& others() const { return others_; }
    std::vector<VideoEditProject*> allProjects();
    // Ends the preview work of every open project (queued builds dropped, the running one
    // awaited, playback and its picture and sound threads stopped) without making a primary.
    // For quitting: the projects are kept to the process's end, and their preview threads
    // draw with the application object and statics that end before it.
    void stopPreviews();
    // Whether this very project (compared by identity) is open; null is not.
    bool isOpen(const VideoEditProject* project) const;
    VideoEditProject* keyProjectWindow() const { return keyProjectWindow_; }
    const ProjectShortIDs& shortIDs() const { return shortIDs_; }
    QPoint cascade() const { return cascade_; }
    // The message of the last failed openProject or createProject.
    std::optional<std::string> failure;

    std::string shortID(const VideoEditProject& project) const;
    VideoEditProject* project(const std::string& shortID);

    // The project that has the file, else a new one opened on it; `done` gets nullptr with
    // `failure` set when the file could not be opened or eight projects are open.
    void openProject(const std::filesystem::path& file, Show show, std::function<void(VideoEditProject*)> done);
    VideoEditProject* createProject(const std::filesystem::path& file, Show show);
    void newProject(VideoEditProject& front);
    bool resetPrimary();
    bool close(VideoEditProject& project);
    void bringToFront(VideoEditProject& project);
    void showWindow(VideoEditProject& project, bool activate);
    // Takes a project window away; the project stays open (and loaded) without one.
    void withdrawWindow(VideoEditProject& project);
    QWidget* window(const VideoEditProject* project) const;
    bool needsWindow(const VideoEditProject& project) const;
    bool isVisible(const VideoEditProject& project) const;
    bool isKeyProject(const VideoEditProject& project) const;
    // The field that holds the focus of the project's window ends its editing, so that what is
    // typed there reaches the project: in front or behind another window alike.
    void endFieldEditing(const VideoEditProject& project) const;
    void drop(VideoEditProject& project);
    void projectWindowClosed(VideoEditProject& project, bool keepsProject);
    void projectWindowBecameKey(VideoEditProject& project);
    void projectWindowResignedKey(VideoEditProject& project);
    // An AI client worked on the project within the last 300 seconds.
    bool hasRecentAIEdits(const VideoEditProject& project) const;

    // A project made outside the registry announces itself (and leaves when destroyed).
    void add(VideoEditProject* project);
    void remove(VideoEditProject* project);

    // True when both name the same file (standardised, symbolic links resolved).
    static bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);
    // Ends a project's work before it goes away: live edit, document work, preview, undo.
    static void shutDown(VideoEditProject& project);
    // Stops only the preview of a project that stays open without a window.
    static void stopPreview(VideoEditProject& project);

signals:
    void projectsChanged();
    void keyProjectWindowChanged();
    void windowsChanged();

private:
    VideoEditProject* makeProject(const std::string& shortID);
    void discard(VideoEditProject* project);
    // A second after a project went (its windows, previews and decoders deleted meanwhile), the
    // caches let go of what only closed projects used and the memory they freed goes back to the
    // system; closes in between share the one pass. Once no
    // project has gone for 40 s, a last pass returns what the worker threads let go when they
    // end idle (a Qt pool thread ends after 30 s without work).
    void returnMemorySoon();
    void makeWindow(VideoEditProject& project, bool activate);
    VideoEditProject* findOpen(const std::filesystem::path& file);
    void orderFront(VideoEditProject& project);
    std::string limitText() const;

    ProjectServices services_;
    WindowMaker windowMaker_;
    std::function<QWidget*()> mainWindow_;
    std::function<std::optional<double>(const VideoEditProject&)> aiActivity_;
    std::function<void(const VideoEditProject&)> aiRelease_;
    std::function<std::filesystem::path(const VideoEditProject&)> aiWorkspaceBase_;
    std::function<bool()> isEditorShown_;
    std::function<void()> showEditor_;

    VideoEditProject* primary_ = nullptr;
    std::vector<VideoEditProject*> others_;
    VideoEditProject* keyProjectWindow_ = nullptr;
    ProjectShortIDs shortIDs_;
    std::map<const VideoEditProject*, ProjectWindowHost*> windows_;
    std::map<const VideoEditProject*, std::string> ids_;
    QPoint cascade_{0, 0};
    QTimer* memorySoon_;
    QTimer* memoryLast_;
};

}  // namespace tavlen
