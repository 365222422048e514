#pragma once
// The compress tool of the main window: the compress queue's list with the output folder and
// the start, stop and clear buttons on the left, the encode settings and the equivalent ffmpeg
// command on the right. Videos come in by drops, the open panel and the application's hand-off.
// Everything it shows lives in shared objects (the queue, the toolchain, the hand-off), so the
// view can be made again at any time without losing anything.
#include "core/media/FFmpegCommand.h"

#include "Tavlen/tools/queueviews/FileDropToolView.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QSettings;
class QSplitter;

namespace tavlen {

class CommandPreview;
class CompressHandoff;
class EncodeQueue;
class EncodeQueueListView;
class EncodeSettingsView;
class MediaToolchain;
class OutputLocationPicker;

class CompressView : public FileDropToolView {
    Q_OBJECT

public:
    struct Services {
        EncodeQueue* queue = nullptr;          // default: the compress queue
        MediaToolchain* toolchain = nullptr;   // default: the shared toolchain
        CompressHandoff* handoff = nullptr;    // default: the shared hand-off
        QSettings* store = nullptr;            // default: the application's settings
        // The modal open panel for videos; default: chooseFiles with the movie extensions.
        std::function<std::vector<std::filesystem::path>()> pickFiles;
    };

    explicit CompressView(QWidget* parent = nullptr) : CompressView(Services{}, parent) {}
    explicit CompressView(Services services, QWidget* parent = nullptr);

    // Keeps the movies, in order, and queues them.
    void addVideos(const std::vector<std::filesystem::path>& files);
    void takeHandoff();
    void pickVideos();
    void startEncoding();
    void saveSettings();

    std::string startButtonTitle() const;
    std::optional<std::string> summaryLine() const;
    // The job the preview shows when the queue has no item to show.
    FFmpegCommand previewCommand() const;

    EncodeQueue& queue() const { return *queue_; }
    EncodeQueueListView* list() const { return list_; }
    OutputLocationPicker* outputPicker() const { return picker_; }
    EncodeSettingsView* settingsView() const { return settings_; }
    CommandPreview* commandPreview() const { return preview_; }
    QPushButton* addFilesButton() const { return addFiles_; }
    QPushButton* stopAllButton() const { return stopAll_; }
    QPushButton* startButton() const { return start_; }
    QPushButton* clearFinishedButton() const { return clearFinished_; }
    QLabel* summaryLabel() const { return summary_; }
    QLabel* unavailableLabel() const { return unavailable_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void refreshPreview();
    void retranslate() override;
    void filesDropped(std::vector<std::filesystem::path> files) override;

    EncodeQueue* queue_;
    MediaToolchain* toolchain_;
    CompressHandoff* handoff_;
    QSettings* store_;
    std::function<std::vector<std::filesystem::path>()> pickFiles_;

    QSplitter* split_ = nullptr;
    EncodeQueueListView* list_ = nullptr;
    OutputLocationPicker* picker_ = nullptr;
    QPushButton* addFiles_ = nullptr;
    QPushButton* stopAll_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* clearFinished_ = nullptr;
    QLabel* summary_ = nullptr;
    QWidget* unavailableRow_ = nullptr;
    QLabel* unavailable_ = nullptr;
    EncodeSettingsView* settings_ = nullptr;
    CommandPreview* preview_ = nullptr;
};

}  // namespace tavlen
