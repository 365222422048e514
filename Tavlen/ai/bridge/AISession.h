#pragma once
// What the whole application knows about the AI sessions' activity, apart from their rounds
// (AIRounds): the view mode of each session and project, which editors have already been brought
// forward, and how an edit is revealed in the editor. Main thread only; lives for the whole run.
#include "Tavlen/ai/router/AIToolResult.h"
#include "platform/system/Uuid.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

class QWidget;

namespace tavlen {

class VideoEditProject;
struct AICallContext;

// What a tool wants shown after an edit.
struct AIEditReveal {
    std::set<platform::Uuid> clipIDs;
    std::set<platform::Uuid> shapeIDs;
    std::set<platform::Uuid> textIDs;
    std::set<platform::Uuid> filterIDs;
    std::set<platform::Uuid> subtitleCueIDs;
    // Timeline seconds the playhead moves to.
    std::optional<double> time;
};

class AISession : public QObject {
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;
    // How long the main window is waited for; tests shorten them.
    struct Waits {
        Clock::duration forOpeningAction = std::chrono::seconds(10);
        Clock::duration forShownEditor = std::chrono::seconds(1);
        Clock::duration forOpenedEditor = std::chrono::seconds(10);
    };
    using Opened = std::function<void(std::optional<AIToolError>)>;

    static std::string mainWindowClosedText();

    AISession();
    ~AISession() override;
    AISession(const AISession&) = delete;
    AISession& operator=(const AISession&) = delete;

    enum class ViewMode { visible, background };
    static std::string_view rawValue(ViewMode mode);
    static std::optional<ViewMode> viewModeFromRaw(std::string_view raw);

    // A short text for the activity views: what the AI waits for the user to do.
    const std::optional<std::string>& hint() const { return hint_; }
    void setHint(std::optional<std::string> hint);

    const std::map<std::string, ViewMode>& sessionViews() const { return sessionViews_; }
    const std::map<std::string, ViewMode>& projectViews() const { return projectViews_; }
    void setSessionView(const std::string& session, ViewMode mode) { sessionViews_[session] = mode; }
    void setProjectView(const std::string& projectID, ViewMode mode) { projectViews_[projectID] = mode; }
    // Without an entry a session or project is visible.
    ViewMode sessionView(const std::string& session) const;
    ViewMode projectView(const std::string& projectID) const;
    // A project a session claims takes the session's view mode.
    void adoptSessionView(const std::string& projectID, const std::string& session);
    // A project that closed takes its view mode and its shown marks along.
    void forgetProject(const std::string& projectID);

    // True the first time `key` is marked for the project's present document, false afterwards.
    bool markShown(const std::string& key, const std::string& projectID, const VideoEditProject& project);
    // The marks kept, for tests.
    std::size_t shownMarks() const { return shown_.size(); }

    // Selects the revealed items and moves the playhead to the time, scrolling the timeline to it;
    // nothing at all for a project in the background unless `evenInBackground`.
    void revealEdit(const AIEditReveal& reveal, VideoEditProject& project, const std::string& projectID,
                    bool evenInBackground);
    // revealEdit of the clips and time of a call's edit, on the call's project (none: nothing).
    void revealClips(VideoEditProject& project, const AICallContext& context, std::set<platform::Uuid> clips,
                     std::optional<double> time);
    // Scrolls the project's timeline so that the time shows, when it is near or past an edge.
    static void scrollTimeline(VideoEditProject& project, double time);
    // Where the timeline scrolls for the time's x, with the visible area's left edge and width;
    // nothing when it stays.
    static std::optional<double> scrollTarget(double x, double left, double width);

    // The main editor window: the first shown window named "main" or "main-…", else the first
    // whose name does not mention settings; none while every window is closed.
    static QWidget* findMainWindow();
    // Makes sure the project's editor shows, opening the main window when it is closed, and calls
    // `opened` once, later, on the main thread (which keeps running meanwhile): with nothing when the
    // editor showed or the waits ran out, with the error when the main window cannot be opened.
    void openMainWindow(VideoEditProject& project, const std::string& projectID, bool bringToFront, Opened opened);

    // While the screen is recorded, no window comes forward. Nothing records yet unless set.
    void setScreenRecordingBusy(std::function<bool()> busy) { recordingBusy_ = std::move(busy); }
    bool screenRecordingBusy() const { return recordingBusy_ && recordingBusy_(); }
    // Whether the project's editor is attached; by default whether it is shown or
    // its timeline view registered.
    void setEditorAttached(std::function<bool(const VideoEditProject&)> attached) { editorAttached_ = std::move(attached); }
    void setWaits(Waits waits) { waits_ = waits; }

private:
    // Looks every `interval` until `ready` holds or `deadline` passes, then calls `then`.
    void poll(std::function<bool()> ready, Clock::duration interval, Clock::time_point deadline, std::function<void()> then);
    void waitForEditor(VideoEditProject& project, Clock::duration wait, Opened opened);
    bool editorAttached(const VideoEditProject& project) const;

    std::unique_ptr<QObject> timers_;  // the waits' timers end with the session
    Waits waits_;
    std::function<bool()> recordingBusy_;
    std::function<bool(const VideoEditProject&)> editorAttached_;
    std::map<std::string, ViewMode> sessionViews_;
    std::map<std::string, ViewMode> projectViews_;
    std::set<std::string> shown_;
    std::optional<std::string> hint_;

signals:
    void hintChanged();
};

}  // namespace tavlen
