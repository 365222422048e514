#pragma once
// What the editor's window toolbar and transport need of services that live above the editor
// (export, screen recording, AI sessions, the settings window). The shell fills one record and
// hands it to every editor; a missing service leaves its control inert.
#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace tavlen {

class VideoEditProject;
class ScreenRecordingStatus;
class WorkbenchActivityView;

// The application's one exporter as the editor sees it.
class ExportActivity : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool isExporting() const { return exporting_; }
    // The document generation of the project being exported, when the exporter names one.
    std::optional<std::uint64_t> ownerGeneration() const { return owner_; }
    double progress() const { return progress_; }
    void setState(bool exporting, std::optional<std::uint64_t> owner, double progress) {
        if (exporting == exporting_ && owner == owner_ && progress == progress_) return;
        exporting_ = exporting;
        owner_ = owner;
        progress_ = progress;
        emit changed();
    }
    // True while this exporter exports that document of the project.
    bool isExporting(const VideoEditProject& project) const;
    void setCancel(std::function<void()> cancel) { cancel_ = std::move(cancel); }
    void cancel() {
        if (cancel_) cancel_();
    }

signals:
    void changed();

private:
    bool exporting_ = false;
    std::optional<std::uint64_t> owner_;
    double progress_ = 0;
    std::function<void()> cancel_;
};

struct WorkbenchServices {
    ScreenRecordingStatus* recorder = nullptr;
    ExportActivity* exporter = nullptr;
    // Opens the Settings window.
    std::function<void()> openSettings;
    // Whether AI clients work on any project, and the list of them for the More menu's popover,
    // owned by `parent`.
    std::function<bool()> hasAIProjects;
    std::function<QWidget*(QWidget* parent)> makeAIProjectsList;
    // The project's AI activity banner, owned by `parent`; without it the toolbar has none.
    std::function<WorkbenchActivityView*(VideoEditProject& project, QWidget* parent)> makeAIBanner;
    // The project's cloud task button, owned by `parent`; without it the toolbar has none.
    std::function<QWidget*(VideoEditProject& project, QWidget* parent)> makeCloudTasksButton;
};

}  // namespace tavlen
