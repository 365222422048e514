#pragma once
// The window chrome the editor shares with the main window's stand-alone tools: the settings
// button, the More menu that switches the main window between its tools, and the tool toolbar
// that the main window shows while a tool (not the editor) is chosen.
#include "Tavlen/editor/workspace/MainWindowState.h"
#include "Tavlen/editor/toolbar/ToolbarPopover.h"
#include "Tavlen/editor/toolbar/WorkbenchServices.h"

#include <QToolButton>

class QLabel;
class QToolBar;

namespace tavlen {

// The tool's title and symbol name.
const char* sectionTitle(ToolSection section);
const char* sectionSymbol(ToolSection section);

class WorkbenchSettingsLink : public QToolButton {
    Q_OBJECT
public:
    explicit WorkbenchSettingsLink(std::function<void()> openSettings, QWidget* parent = nullptr);
    void retranslate();
};

// The list of the projects AI clients work on, 360 x 350 points, under the More menu's button.
class WorkbenchAIProjectsPopover : public ToolbarPopover {
    Q_OBJECT
public:
    WorkbenchAIProjectsPopover(QWidget* anchor, const std::function<QWidget*(QWidget*)>& makeList);
    static constexpr QSize kSize{360, 350};
};

class WorkbenchMoreMenu : public QToolButton {
    Q_OBJECT
public:
    explicit WorkbenchMoreMenu(WorkbenchServices services, QWidget* parent = nullptr);
    ~WorkbenchMoreMenu() override;
    // Builds the entries: the three tools, then "AI Projects" when AI clients work on projects.
    void rebuild();
    void retranslate() { rebuild(); }
    // Whether the AI projects popover shows; turning it on presents it, closing it turns it off.
    bool showsProjects() const { return projects_ != nullptr; }
    void setShowsProjects(bool on);
    WorkbenchAIProjectsPopover* projectsPopover() const { return projects_; }

private:
    WorkbenchServices services_;
    WorkbenchAIProjectsPopover* projects_ = nullptr;
};

// The main window's toolbar while a tool is chosen: back to the editor, the tool's title, the
// settings button and the More menu. With the editor chosen it shows nothing.
class WorkbenchToolToolbar : public QObject {
    Q_OBJECT
public:
    WorkbenchToolToolbar(QToolBar* toolbar, WorkbenchServices services);
    void setSection(ToolSection section);
    bool hasItems() const { return section_ != ToolSection::videoEdit; }
    QString title() const;
    void retranslate();

private:
    QToolBar* toolbar_;
    ToolSection section_ = ToolSection::videoEdit;
    QToolButton* back_ = nullptr;
    QLabel* title_ = nullptr;
    QAction* backItem_ = nullptr;
    QAction* titleItem_ = nullptr;
    QList<QAction*> trailing_;
    WorkbenchSettingsLink* settings_ = nullptr;
    WorkbenchMoreMenu* more_ = nullptr;
};

}  // namespace tavlen
