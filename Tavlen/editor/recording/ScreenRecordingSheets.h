#pragma once
// The recorder's sheets on one editor window: the set-up, the decision on an incomplete
// recording and the decision on a recording found at launch, each presented window-modal over
// the editor's window while the shared recorder's state calls for it, and closed when it no
// longer does. Decisions go back to the recorder; the main window's editor also starts the
// launch-time check for an interrupted recording. Holds nothing of the recorder's between
// evaluations but the open sheets themselves.
#include "Tavlen/editor/workspace/OpenProjects.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>

namespace tavlen {

class ScreenRecordingCoordinator;
class ScreenRecordingPartialSheet;
class ScreenRecordingRecoverySheet;
class VideoEditProject;
class VideoEditView;

class ScreenRecordingSheets : public QObject {
    Q_OBJECT
public:
    // The set-up view for a project, made inside the sheet `parent`; none presents no set-up.
    using SetupMaker = std::function<QWidget*(VideoEditProject& project, QWidget* parent)>;
    // The project of the main window (the registry's primary).
    using PrimaryProject = std::function<VideoEditProject*()>;

    struct Services {
        SetupMaker makeSetup;
        // Unset: the application's registry of open projects.
        PrimaryProject primary;
        // Every sheet passes through it before it shows (the shell's theme); unset does nothing.
        std::function<void(QDialog* sheet)> prepareSheet;
    };

    // Follows `coordinator` for the editor `content` of `project`, shown in a window of `host`.
    // Owned by `content`.
    ScreenRecordingSheets(VideoEditProject& project, EditorHost host, ScreenRecordingCoordinator& coordinator,
                          QWidget& content, Services services);
    ~ScreenRecordingSheets() override;

    // The editor's sheets, owned by the editor.
    static ScreenRecordingSheets* attach(VideoEditView& editor, ScreenRecordingCoordinator& coordinator,
                                         Services services);

    VideoEditProject& project() const { return project_; }
    EditorHost host() const { return host_; }
    bool isTargetWindow() const;

    // The sheets on screen now; null when none.
    QDialog* setupSheet() const { return setup_.data(); }
    QDialog* partialSheet() const { return partial_.data(); }
    QDialog* recoverySheet() const { return recovery_.data(); }
    ScreenRecordingPartialSheet* partialContent() const;
    ScreenRecordingRecoverySheet* recoveryContent() const;

    // The body: re-reads the recorder and presents or closes each sheet.
    void refresh();
    // Re-reads every interface text of the open sheets.
    void retranslate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QDialog* makeSheet(QWidget* content, const QString& title, bool cancelsSetup);
    void present(QDialog* sheet);
    static void closeSheet(QPointer<QDialog>& sheet);
    void systemDismissed(bool cancelsSetup);
    void followTarget();
    void editorAppeared();

    VideoEditProject& project_;
    EditorHost host_;
    QPointer<ScreenRecordingCoordinator> coordinator_;
    QPointer<QWidget> content_;
    Services services_;
    QPointer<QDialog> setup_;
    QPointer<QDialog> partial_;
    QPointer<QDialog> recovery_;
    std::optional<std::string> partialID_;
    std::optional<std::string> recoveryID_;
    QPointer<QObject> watchedTarget_;
    QMetaObject::Connection targetGone_;
};

}  // namespace tavlen
