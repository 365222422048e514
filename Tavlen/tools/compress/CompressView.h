#pragma once
// The compress tool of the main window: the compress queue's list with the output folder and
// the start, stop and clear buttons on the left, the encode settings and the equivalent ffmpeg
// command on the right. Videos come in by drops, the open panel and the application's hand-off.
// Everything it shows lives in shared objects (the queue, the toolchain, the hand-off), so the
// view can be made again at any time without losing anything.
#include "core/media/FFmpegCommand.h"

#include "Tavlen/tools/queueviews/EncodeToolView.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPushButton;
class QSettings;

namespace tavlen {

class CompressHandoff;
class EncodeQueue;
class EncodeQueueListView;
class MediaToolchain;

class CompressView : public EncodeToolView {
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

    std::string startButtonTitle() const;
    std::optional<std::string> summaryLine() const;
    // The job the preview shows: the first probed item's under its file names, else a stand-in.
    FFmpegCommand previewCommand() const;

    EncodeQueueListView* list() const { return list_; }
    QPushButton* addFilesButton() const { return addFiles_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void refreshPreview();
    void retranslate() override;
    void filesDropped(std::vector<std::filesystem::path> files) override;

    CompressHandoff* handoff_;
    std::function<std::vector<std::filesystem::path>()> pickFiles_;

    EncodeQueueListView* list_ = nullptr;
    QPushButton* addFiles_ = nullptr;
};

}  // namespace tavlen
