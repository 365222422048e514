// The application's windows: the main window, each project's window, their commands and the export wiring.
#pragma once
// The main window "main": a switcher between the editor of the primary project and the
// compress, burn-in and batch-convert tools, following MainWindowState. Files for the tools
// that are handed over or dropped are parked in the hand-offs; the window follows them.
#include "Tavlen/editor/workspace/MainWindowState.h"

#include <QMainWindow>
#include <QPoint>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QStackedWidget;
class QToolBar;
class QToolButton;

namespace tavlen {

class BatchConvertView;
class BurnInView;
class CompressView;
class WorkbenchToolToolbar;

class MainWindowView : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindowView(QWidget* parent = nullptr);
    // The main window, when one exists.
    static MainWindowView* find();
    // Opens the main window or brings it forward.
    static void open();

    // Asked when the user closes the window; false keeps it open.
    void setCloseHandler(std::function<bool()> handler) { closeHandler_ = std::move(handler); }
    // Called once, after the window was first painted.
    void setFirstShownHandler(std::function<void()> handler) { firstShown_ = std::move(handler); }

    void routePendingHandoffs();
    void routeDroppedFiles(const std::vector<std::filesystem::path>& files);
    // Where the primary project's editor view goes.
    QWidget* editorPlace() const { return editorPlace_; }
    // The tools' views are made when their section first shows or when asked for here: a launch
    // that shows the editor builds none of them.
    // The compress tool, in the compress section.
    CompressView* compressView();
    // The Burn In tool, in the burn-in section.
    BurnInView* burnInView();
    // The batch-convert tool, in the batch-convert section.
    BatchConvertView* batchConvertView();
    // What the toolbars' settings button opens.
    void setOpenSettings(std::function<void()> open) { openSettings_ = std::move(open); }
    // The AI projects list that the tool toolbar's More menu offers.
    void setAIProjects(std::function<bool()> hasProjects, std::function<QWidget*(QWidget*)> makeList) {
        hasAIProjects_ = std::move(hasProjects);
        makeAIProjectsList_ = std::move(makeList);
    }
    // The editor's window toolbar, shown while the editor is chosen (the tool toolbar otherwise).
    void setEditorToolbar(QToolBar* toolbar);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool event(QEvent* event) override;

private:
    void showSection();
    void retranslate();
    // Puts a tool's view in its section's place in the stack, instead of the empty stand-in.
    void placeTool(ToolSection section, QWidget* view);

    QStackedWidget* stack_ = nullptr;
    QWidget* editorPlace_ = nullptr;
    CompressView* compress_ = nullptr;
    BatchConvertView* batchConvert_ = nullptr;
    BurnInView* burnIn_ = nullptr;
    void makeToolToolbar();
    QToolBar* toolsBar_ = nullptr;
    WorkbenchToolToolbar* toolToolbar_ = nullptr;
    std::function<void()> openSettings_;
    std::function<bool()> hasAIProjects_;
    std::function<QWidget*(QWidget*)> makeAIProjectsList_;
    QToolBar* editorToolbar_ = nullptr;
    std::function<bool()> closeHandler_;
    // Where the window's content stood when it was last closed: reopened, it comes back there (the X
    // platform alone would map it again at the screen's corner).
    std::optional<QPoint> closedAt_;
    std::function<void()> firstShown_;
    bool painted_ = false;
    std::vector<std::filesystem::path> enteredFiles_;  // the files of the drag now over the window
};

// The tool's title as the toolbar shows it (an interface text).
const char* toolTitle(ToolSection section);

}  // namespace tavlen
