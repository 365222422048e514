/*
 * Keeps view modes and shown marks for AI sessions and projects, and brings an edit or an editor
 * into the user's view. revealEdit checks the project's view mode, then sets the selection, the
 * clock and the playhead and scrolls the timeline. openMainWindow runs as a chain of timed waits
 * built on poll, so the main thread keeps handling events between looks. Since a project can close
 * during such a wait, the chain holds it through a QPointer and checks it again at each stage.
 */
#include "Tavlen/ai/bridge/AISession.h"
#include "platform/text/LinuxWords.h"
#include "Tavlen/ai/router/AICallContext.h"

#include "Tavlen/editor/workspace/MainWindowState.h"
#include "Tavlen/editor/timelineview/TimelineScrollGeometry.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/playback/PlayerClock.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace tavlen {

std::string AISession::mainWindowClosedText() {
    return platform::text::keyGlyphs("Orvik's main window is closed and Orvik could not open it. Ask the user to open it "
                                     "(File > Edit Video, or Command-1), then call again.");
}

AISession::AISession() : timers_(std::make_unique<QObject>()) {}
AISession::~AISession() = default;

void AISession::setHint(std::optional<std::string> hint) {
    if (hint == hint_) return;
    hint_ = std::move(hint);
    emit hintChanged();
}

std::string_view AISession::rawValue(ViewMode mode) { return mode == ViewMode::background ? "background" : "visible"; }

std::optional<AISession::ViewMode> AISession::viewModeFromRaw(std::string_view raw) {
    if (raw == "visible") return ViewMode::visible;
    if (raw == "background") return ViewMode::background;
    return std::nullopt;
}

// Looks up without inserting, so asking about an unknown session leaves sessionViews() unchanged.
AISession::ViewMode AISession::sessionView(const std::string& session) const {
    auto it = sessionViews_.find(session);
    return it == sessionViews_.end() ? ViewMode::visible : it->second;
}

AISession::ViewMode AISession::projectView(const std::string& projectID) const {
    auto it = projectViews_.find(projectID);
    return it == projectViews_.end() ? ViewMode::visible : it->second;
}

// Copies the mode as it is now; a later setSessionView does not reach projects the session has
// already claimed.
void AISession::adoptSessionView(const std::string& projectID, const std::string& session) {
    projectViews_[projectID] = sessionView(session);
}

void AISession::forgetProject(const std::string& projectID) {
    projectViews_.erase(projectID);
    const std::string marks = projectID + "#";
    // Marks sharing a prefix lie next to each other in the ordered set, so the loop starts at the
    // first and stops at the first that differs. The closing "#" keeps project "A1" from erasing
    // the marks of "A12".
    for (auto it = shown_.lower_bound(marks); it != shown_.end() && it->starts_with(marks);) it = shown_.erase(it);
}

// A mark reads project#generation#key: key "clips" of project "A1" at generation 3 is stored as
// "A1#3#clips". The "#" after the generation keeps 3 from matching 30. The result is whether the
// insert was new, so asking also marks.
bool AISession::markShown(const std::string& key, const std::string& projectID, const VideoEditProject& project) {
    const std::string marks = projectID + "#";
    const std::string present = marks + std::to_string(project.documentGeneration()) + "#";
    // A new document generation makes the earlier keys of the project unused: they go.
    for (auto it = shown_.lower_bound(marks); it != shown_.end() && it->starts_with(marks);)
        it = it->starts_with(present) ? std::next(it) : shown_.erase(it);
    return shown_.insert(present + key).second;
}

void AISession::revealClips(VideoEditProject& project, const AICallContext& context, std::set<platform::Uuid> clips,
                            std::optional<double> time) {
    if (!context.projectID) return;
    AIEditReveal edit;
    edit.clipIDs = std::move(clips);
    edit.time = time;
    revealEdit(edit, project, *context.projectID, false);
}

void AISession::revealEdit(const AIEditReveal& reveal, VideoEditProject& project, const std::string& projectID,
                           bool evenInBackground) {
    // A background project keeps its selection, playback and playhead untouched, not only its
    // scroll position.
    if (!evenInBackground && projectView(projectID) == ViewMode::background) return;
    // A reveal without items leaves the user's selection alone; one with items replaces the whole
    // selection, including kinds the reveal leaves empty.
    if (!reveal.clipIDs.empty() || !reveal.shapeIDs.empty() || !reveal.textIDs.empty() || !reveal.filterIDs.empty() ||
        !reveal.subtitleCueIDs.empty()) {
        EditSelection selection;
        selection.clipIDs = reveal.clipIDs;
        selection.shapeIDs = reveal.shapeIDs;
        selection.textIDs = reveal.textIDs;
        selection.subtitleCueIDs = reveal.subtitleCueIDs;
        selection.filterIDs = reveal.filterIDs;
        project.setSelection(std::move(selection));
    }
    if (reveal.time) {
        const double t = std::max(*reveal.time, 0.0);
        // The audio freezes where it is, then the picture; the playhead follows the clock.
        PlayerClock& clock = project.clock();
        if (clock.isPlaying()) clock.pause();
        clock.seek(t);
        project.setPlayheadTime(t);
        scrollTimeline(project, t);
    }
}

// Works in timeline pixels. With left 0 and width 1000, an x from 40 to 920 stays put, while 950
// scrolls to 950 - 150 = 800. Near the start the result is held at 0: x 100 with left 500 would
// give -50. A width of 80 or less, including the 0 of a detached view, never scrolls.
std::optional<double> AISession::scrollTarget(double x, double left, double width) {
    if (width <= 80 || (x >= left + 40 && x <= left + width - 80)) return std::nullopt;
    // The time lands at 15 % of the visible width.
    return std::max(0.0, x - 0.15 * width);
}

void AISession::scrollTimeline(VideoEditProject& project, double time) {
    TimelineScrollGeometry* geometry = TimelineScrollGeometry::registered(&project);
    if (!geometry) return;
    const bool attached = geometry->scrollArea() != nullptr;
    const double width = attached ? geometry->visibleSize().width() : 0;
    const double left = attached ? geometry->offset().x() : 0;
    // Zoom turns seconds into pixels: 12 s at 50 pixels per second is x 600.
    if (auto x = scrollTarget(time * project.pixelsPerSecond(), left, width)) geometry->scrollToX(*x);
}

QWidget* AISession::findMainWindow() {
    std::vector<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // A closed window is hidden, not gone; dialogs, tool windows and popups never hold the editor.
        if (!widget->isWindow() || !widget->isVisible() || widget->windowType() != Qt::Window) continue;
        windows.push_back(widget);
    }
    // The name is tried on all candidates before the fallback, so an unnamed window earlier in the
    // list cannot win over the one named "main".
    for (QWidget* window : windows) {
        const QString name = window->objectName();
        if (name == "main" || name.startsWith("main-")) return window;
    }
    for (QWidget* window : windows)
        if (!window->objectName().toLower().contains("settings")) return window;
    return nullptr;
}

bool AISession::editorAttached(const VideoEditProject& project) const {
    // A function that was set replaces the default test entirely.
    if (editorAttached_) return editorAttached_(project);
    return project.isVisible() || TimelineScrollGeometry::registered(&project) != nullptr;
}

// The first look happens at once, so `then` can run before poll returns. `then` is not told
// whether `ready` held or time ran out, so callers look again themselves. Each later look is a new
// single-shot timer bound to timers_; if the session is destroyed, the pending look is dropped and
// `then` is not called.
void AISession::poll(std::function<bool()> ready, Clock::duration interval, Clock::time_point deadline,
                     std::function<void()> then) {
    if (ready() || Clock::now() >= deadline) return then();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(interval);
    QTimer::singleShot(ms, timers_.get(), [this, ready = std::move(ready), interval, deadline, then = std::move(then)]() mutable {
        poll(std::move(ready), interval, deadline, std::move(then));
    });
}

void AISession::waitForEditor(VideoEditProject& project, Clock::duration wait, Opened opened) {
    // A project destroyed during the wait turns the guard null, which ends the wait instead of
    // reading a dead object.
    QPointer<VideoEditProject> guard(&project);
    // An editor that does not attach in time is not an error: the call goes on without it.
    poll([this, guard] { return !guard || editorAttached(*guard); }, std::chrono::milliseconds(25), Clock::now() + wait,
         [opened = std::move(opened)] { opened(std::nullopt); });
}

void AISession::openMainWindow(VideoEditProject& project, const std::string& projectID, bool bringToFront,
                               Opened opened) {
    QPointer<VideoEditProject> guard(&project);
    auto showEditor = [] { MainWindowState::shared().setSection(ToolSection::videoEdit); };
    // First stage: wait until there is a window to use or an action that can open one. Only when
    // neither has appeared by the deadline does the caller get an error.
    poll([] { return findMainWindow() || MainWindowAccess::openWindowAction(); }, std::chrono::milliseconds(100),
         Clock::now() + waits_.forOpeningAction,
         [this, guard, projectID, bringToFront, showEditor, opened = std::move(opened)]() mutable {
             if (!guard) return opened(std::nullopt);
             if (QWidget* window = findMainWindow()) {
                 if (bringToFront) {
                     if (MainWindowState::shared().section() != ToolSection::videoEdit) showEditor();
                     if (window->isMinimized()) window->showNormal();
                     window->raise();
                     window->activateWindow();
                 }
                 // Even when the window is not to come forward, its section is switched if the
                 // project's editor is not attached, since waitForEditor only watches and shows
                 // nothing itself.
                 if (!editorAttached(*guard)) showEditor();
                 return waitForEditor(*guard, waits_.forShownEditor, std::move(opened));
             }
             const std::function<void()> open = MainWindowAccess::openWindowAction();
             if (!open) return opened(AIToolError(mainWindowClosedText()));
             showEditor();
             open();
             // The count is shared so that it survives copies of the lambda. It rises only on
             // looks that find no window; the 21st ends the wait, about 1 s in at 50 ms steps, so
             // the 2 s deadline matters only when timers run late.
             auto tries = std::make_shared<int>(0);
             poll([tries] { return findMainWindow() || ++*tries > 20; }, std::chrono::milliseconds(50),
                  Clock::now() + std::chrono::seconds(2),
                  [this, guard, projectID, showEditor, opened = std::move(opened)]() mutable {
                      if (!guard) return opened(std::nullopt);
                      if (QWidget* window = findMainWindow()) {
                          // A project the AI works on out of sight, or a recording, keeps the window behind.
                          if (projectView(projectID) == ViewMode::background || screenRecordingBusy()) {
                              window->lower();
                          } else {
                              window->raise();
                              window->activateWindow();
                          }
                          if (!editorAttached(*guard)) showEditor();
                      }
                      // Reached with or without a window: if none appeared, this wait runs until
                      // the editor attaches or its time is up, and the call then goes on without
                      // an error.
                      waitForEditor(*guard, waits_.forOpenedEditor, std::move(opened));
                  });
         });
}

}  // namespace tavlen
