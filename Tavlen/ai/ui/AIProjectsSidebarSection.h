#pragma once
// The "AI Projects" list: the open projects AI sessions work on away from the main window (in
// the background, without a window, or in a project window an AI session owns), each with what
// the AI does there and three commands: stop the AI on it, show its window, close it. The rows
// are drawn again every second, so that their status follows the jobs. Main thread only.
#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/ai/bridge/AIRound.h"
#include "Tavlen/editor/controller/VideoEditProject.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QMenu;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace tavlen {

struct AIActivitySources;
class AIWorkbenchViews;

// What a row says of its project, derived afresh at every drawing.
struct AIProjectSidebarStatus {
    std::string text;
    std::string icon;
    std::optional<std::string> detail;  // the message of a job that waits for the user
    bool canStop = false;
    bool canClose = false;

    static AIProjectSidebarStatus make(const VideoEditProject& project, const AIRound& round,
                                       const AIActivitySources& sources);
    static std::string activityWord(AIJobs::Kind kind);
    bool operator==(const AIProjectSidebarStatus&) const = default;
};

class AIProjectSidebarRow : public QWidget {
    Q_OBJECT
public:
    AIProjectSidebarRow(AIWorkbenchViews& views, VideoEditProject& project, AIRound& round, QWidget* parent = nullptr);

    VideoEditProject* project() const { return project_; }
    AIProjectSidebarStatus status() const;
    // "Name (p2) · Status"
    std::string helpText(const AIProjectSidebarStatus& status) const;
    std::string titleText() const;

    void stop();
    void showWindow();
    void closeProject();
    // The context menu as it would open now: Stop, Show Window, Close Project.
    QMenu* makeContextMenu(QWidget* parent);

    QLabel* iconLabel() const { return icon_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* statusLabel() const { return text_; }
    QToolButton* stopButton() const { return stop_; }
    QToolButton* showButton() const { return show_; }
    QToolButton* closeButton() const { return close_; }
    const std::string& iconName() const { return iconName_; }

    void refresh();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QPointer<AIWorkbenchViews> views_;
    QPointer<VideoEditProject> project_;
    QPointer<AIRound> round_;
    std::string iconName_;
    QLabel *icon_, *title_, *text_;
    QToolButton *stop_, *show_, *close_;
};

class AIProjectsSidebarSection : public QWidget {
    Q_OBJECT
public:
    AIProjectsSidebarSection(AIWorkbenchViews& views, bool isCompact, QWidget* parent = nullptr);

    // The open projects other than the main window's, in their order, that have no window or
    // whose window's project an AI session owns under the project's present stamp.
    static std::vector<VideoEditProject*> listedProjects(const AIActivitySources& sources);
    // The section in a scrolling list, as the More menu's popover shows it.
    static QWidget* makeList(AIWorkbenchViews& views, QWidget* parent);

    bool isCompact() const { return isCompact_; }
    QLabel* header() const { return header_; }
    std::vector<AIProjectSidebarRow*> rows() const;
    // Lists the projects again (rows of projects that stay are kept) and redraws every row.
    void refresh();

private:
    void scheduleRefresh();
    void watchRegistry();

    QPointer<AIWorkbenchViews> views_;
    bool isCompact_;
    QLabel* header_;
    QVBoxLayout* rowsLayout_;
    std::vector<std::pair<std::string, QPointer<AIProjectSidebarRow>>> rows_;
    QTimer* tick_;
    bool refreshQueued_ = false;
    QList<QMetaObject::Connection> watched_;
};

}  // namespace tavlen
