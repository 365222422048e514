#pragma once
// The strip under the preview stage: play button and time, the canvas aspect-ratio menu, the
// places of the frame-rate and media menus, the rebuild spinner, the import indicator, the
// project's notice with its dismiss button, and Stop for an export of this project. It keeps
// no state of its own: every item follows the project, its clock or the exporter.
#include <QWidget>

#include <cstdint>
#include <functional>

class QHBoxLayout;
class QLabel;
class QMenu;
class QToolButton;

namespace tavlen {

class BusyMark;
class PreviewRebuildSpinner;
class TransportPlayButton;
class TransportTimeLabel;
class VideoEditProject;

class TransportBar : public QWidget {
    Q_OBJECT
public:
    // The export side the bar asks, handed in by the shell: whether an export runs for the
    // given document generation, and how to stop it.
    struct ExportControl {
        std::function<bool(std::uint64_t documentGeneration)> isExporting;
        std::function<void()> cancel;
    };

    explicit TransportBar(VideoEditProject& project, QWidget* parent = nullptr);

    // The frame-rate menu and the optimized-media menu, made by their owners; placed after
    // the aspect-ratio menu. The bar keeps them.
    void setFrameRateMenu(QWidget* menu);
    void setMediaMenu(QWidget* menu);
    void setExportControl(ExportControl control);
    // The exporter's state changed (started, finished, another owner).
    void refreshExport();
    // Re-reads every interface text.
    void retranslate();

    TransportPlayButton& playButton() const { return *play_; }
    TransportTimeLabel& timeLabel() const { return *time_; }
    QToolButton& ratioMenuButton() const { return *ratio_; }
    PreviewRebuildSpinner& spinner() const { return *spinner_; }
    QWidget& importIndicator() const { return *importing_; }
    // "Adding…", or "Freezing…" while a freeze frame is made.
    QLabel& importText() const { return *importText_; }
    QLabel& noticeLabel() const { return *notice_; }
    QToolButton& dismissButton() const { return *dismiss_; }
    QToolButton& stopButton() const { return *stop_; }

    // The aspect menu's label: the ratio's title, or the render size ("1920×1080") for auto.
    QString ratioLabel() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followState();
    void followImports();
    void followNotice();
    void rebuildRatioMenu();

    VideoEditProject& project_;
    QHBoxLayout* row_ = nullptr;
    TransportPlayButton* play_ = nullptr;
    TransportTimeLabel* time_ = nullptr;
    QToolButton* ratio_ = nullptr;
    QMenu* ratioMenu_ = nullptr;
    QWidget* frameRateMenu_ = nullptr;
    QWidget* mediaMenu_ = nullptr;
    PreviewRebuildSpinner* spinner_ = nullptr;
    QWidget* importing_ = nullptr;
    QLabel* importText_ = nullptr;
    QLabel* notice_ = nullptr;
    QString noticeText_;  // the whole notice; the label shows what fits its two lines
    QToolButton* dismiss_ = nullptr;
    QToolButton* stop_ = nullptr;
    ExportControl export_;

    void fitNotice();
};

}  // namespace tavlen
