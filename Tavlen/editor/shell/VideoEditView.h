#pragma once
// The whole editor of one open project: the library column, the preview column, the inspector
// or subtitle-list column and, below them, the timeline toolbar and the timeline. It owns the few
// pieces of editor state that are not the project's (its width as the window toolbar reads it,
// the export-sheet switch, whether the library column shows, the key monitor) and connects the
// editor to its window: the window toolbar, file drops, the Delete command and the keyboard.
// Columns that other parts of the editor build are handed in through their places.
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/editor/toolbar/WorkbenchServices.h"
#include "platform/system/Uuid.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QSplitter;
class QStackedWidget;
class QVBoxLayout;

namespace tavlen {

class EditorKeyMonitor;
class MissingMediaBar;
class PlayerClock;
class PreviewColumnView;
class SettingsStore;
class SmokeUIRequestsModifier;
class TimelineToolbar;
class VideoEditProject;
class VideoEditStartScreen;
class VideoEditWorkbenchToolbar;

// What the subtitle list panel is built from; the area that owns the panel builds it.
struct SubtitlePanelRequest {
    VideoEditProject& project;
    PlayerClock& clock;
    // Opens the editor's subtitle generator.
    std::function<void()> onOpenGenerator;
    // The stored follow-playback switch, and where a change of it is written (none: nowhere).
    bool followsPlayback = false;
    SettingsStore* defaults = nullptr;
};
using SubtitlePanelMaker = std::function<QWidget*(const SubtitlePanelRequest& request, QWidget* parent)>;

struct EditorServices {
    WorkbenchServices workbench;
    // Where "transitionLibraryVisible" is kept; none keeps it for the run only.
    SettingsStore* settings = nullptr;
    // Text being typed elsewhere that keeps the keys and the Delete command, as the project's
    // subtitle draft does.
    std::function<bool()> hasSubtitleDraft;
    // The last step of every appearance of the editor (the developer start-up hook in
    // benchmark and smoke runs); unset does nothing.
    std::function<void(VideoEditProject&)> editorDidAppear;
    // The subtitle list shown in place of the inspector; unset shows only the column's name.
    SubtitlePanelMaker makeSubtitlePanel;
};

class VideoEditView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kLibraryVisibleKey = "transitionLibraryVisible";

    // `clock` is the project's playback clock; none means the project's own.
    VideoEditView(VideoEditProject& project, EditorHost host, PlayerClock* clock, EditorServices services,
                  QWidget* parent = nullptr);
    ~VideoEditView() override;

    VideoEditProject& project() const { return project_; }
    PlayerClock& clock() const { return *clock_; }
    EditorHost host() const { return host_; }

    // The timeline is empty, the project untitled and no import runs.
    static bool showsStartScreen(const VideoEditProject& project);

    // Places for the columns built elsewhere; the view takes ownership.
    void setLibraryColumn(QWidget* column);
    void setInspector(QWidget* inspector);
    void setSubtitlePanel(QWidget* panel);
    void setTimelineView(QWidget* timeline);

    // The window toolbar; the window that shows the editor adds it.
    VideoEditWorkbenchToolbar* workbenchToolbar() const { return workbench_; }
    TimelineToolbar* timelineToolbar() const { return timelineToolbar_; }
    VideoEditStartScreen* startScreen() const { return startScreen_; }
    // The bar over the preview while media are missing, made on first need.
    MissingMediaBar* missingMediaBar();
    PreviewColumnView* previewColumn() const { return previewColumn_; }
    QSplitter* columns() const { return columns_; }
    QWidget* libraryPlace() const { return libraryPlace_; }
    QWidget* rightPlace() const { return rightPlace_; }

    bool showsLibraryColumn() const { return showsLibrary_; }
    void setShowsLibraryColumn(bool on);
    bool showsExportSheet() const { return showsExport_; }
    void setShowsExportSheet(bool on);
    // The subtitle-generation panel is open (the shell presents it while on).
    bool showsSubtitlePanel() const { return showsSubtitlePanel_; }
    void setShowsSubtitlePanel(bool on);
    // The subtitle cue being edited on the preview; the preview's subtitle layer sets and clears it.
    const std::optional<platform::Uuid>& previewEditingCueID() const { return previewEditingCueID_; }
    void setPreviewEditingCueID(std::optional<platform::Uuid> id);

    // The Edit menu's Delete: deletes the selection unless a subtitle line is being typed.
    void deleteCommand();
    // The key monitor: at most one while the editor is shown.
    void installKeyMonitor();
    void removeKeyMonitor();
    bool hasKeyMonitor() const { return monitor_ != nullptr; }
    // The subtitle list while the column shows it; built anew each time it comes back.
    QWidget* subtitlePanel() const { return subtitlePanel_; }
    // What the editor does when it is shown in, and taken out of, its window.
    void appear();
    void disappear();
    // Re-reads every interface text (the shell calls it when the interface language changes).
    void retranslate();

signals:
    void showsLibraryColumnChanged();
    void showsExportSheetChanged();
    void showsSubtitlePanelChanged();
    void previewEditingCueIDChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    std::vector<std::filesystem::path> enteredFiles_;  // the files of the drag now over the editor
    void refreshRightColumn();
    void removeSubtitlePanel();
    // A subtitle line's text is being typed: the keys and Delete belong to its field.
    bool hasSubtitleDraft() const;

    VideoEditProject& project_;
    EditorHost host_;
    PlayerClock* clock_ = nullptr;
    EditorServices services_;
    bool showsLibrary_ = true;
    bool showsExport_ = false;
    bool showsSubtitlePanel_ = false;
    SmokeUIRequestsModifier* smokeRequests_ = nullptr;
    std::optional<platform::Uuid> previewEditingCueID_;
    EditorKeyMonitor* monitor_ = nullptr;

    QSplitter* panes_ = nullptr;
    QSplitter* columns_ = nullptr;
    QWidget* libraryPlace_ = nullptr;
    QWidget* centre_ = nullptr;
    PreviewColumnView* previewColumn_ = nullptr;
    QWidget* rightPlace_ = nullptr;
    QStackedWidget* right_ = nullptr;
    QWidget* inspectorPlace_ = nullptr;
    QWidget* subtitlePlace_ = nullptr;
    QPointer<QWidget> subtitlePanel_;
    QWidget* timelinePlace_ = nullptr;
    MissingMediaBar* missingBar_ = nullptr;
    VideoEditStartScreen* startScreen_ = nullptr;
    TimelineToolbar* timelineToolbar_ = nullptr;
    VideoEditWorkbenchToolbar* workbench_ = nullptr;
};

}  // namespace tavlen
