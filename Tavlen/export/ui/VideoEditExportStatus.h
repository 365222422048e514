#pragma once
// What the one exporter is doing, as one project's export panel tells it: the progress of its
// running export, the error of a failed one, the finished file with its loudness report, or
// that another project is exporting.
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tavlen {

class ElidedLabel;
class VideoEditExporter;

class VideoEditExportStatus : public QWidget {
    Q_OBJECT
public:
    // `documentGeneration`: the showing project's current document generation.
    VideoEditExportStatus(VideoEditExporter& exporter, std::function<std::uint64_t()> documentGeneration,
                          QWidget* parent = nullptr);

    // Shows the file selected in the file manager, as every Show in Folder does.
    static void reveal(const std::filesystem::path& file);

    // Follows the exporter's published values (connected to its change signals).
    void refresh();

private:
    VideoEditExporter& exporter_;
    std::function<std::uint64_t()> documentGeneration_;
    QProgressBar* progress_ = nullptr;
    QLabel* progressLabel_ = nullptr;
    QLabel* error_ = nullptr;
    QWidget* finishedRow_ = nullptr;
    ElidedLabel* finishedName_ = nullptr;
    QPushButton* revealButton_ = nullptr;
    QLabel* loudness_ = nullptr;
    QLabel* loudnessWarning_ = nullptr;
    QLabel* waiting_ = nullptr;
};

}  // namespace tavlen
