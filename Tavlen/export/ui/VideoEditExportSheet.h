// The export's interface: the export sheet, its choices and naming, the status view and its texts.
#pragma once
// The export panel a project's editor opens over its window: what will be exported and how
// long it is, the file's title and folder, the resolution, the subtitle choices and the
// advanced encode settings; it starts, follows and stops the one exporter's export.
#include "Tavlen/export/subtitles/SubtitleExportOptions.h"
#include "Tavlen/media/ffmpeg/FFmpegRuntime.h"

#include <QDialog>

#include <filesystem>
#include <functional>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QWidget;

namespace tavlen {

class ElidedLabel;
class EncodeSettingsSections;
class SubtitleBurnInToggle;
class SubtitleFilesExport;
class SymbolCaption;
class VideoEditExportStatus;
class VideoEditExporter;
class VideoEditProject;
struct TimelineState;

class VideoEditExportSheet : public QDialog {
    Q_OBJECT
public:
    // Asked before a file is replaced: title and message; true replaces.
    using Confirm = std::function<bool(const QString& title, const QString& message)>;
    using FolderChooser = std::function<std::optional<std::filesystem::path>(const std::filesystem::path& start)>;

    VideoEditExportSheet(VideoEditProject& project, VideoEditExporter& exporter, QWidget* parent = nullptr);
    ~VideoEditExportSheet() override;

    void setConfirm(Confirm confirm) { confirm_ = std::move(confirm); }
    void setFolderChooser(FolderChooser chooser) { chooseFolder_ = std::move(chooser); }
    // Where the ffmpeg runtime comes from (the application's toolchain unless set).
    void setRuntimeSource(std::function<std::optional<FFmpegRuntime>()> source) { runtime_ = std::move(source); }

    // Derived on every read, nothing cached.
    bool effectiveSelectionOnly() const;
    TimelineState exportTimeline() const;
    bool isAudioOnlyExport() const;
    std::string defaultTitle() const;
    std::filesystem::path destinationFolder() const;
    std::filesystem::path outputURL() const;
    bool showsReplaceWarning() const;

    void setSelectionOnly(bool selectionOnly);
    void setTitle(const QString& title);
    const SubtitleExportOptions& subtitleOptions() const { return subtitleOptions_; }
    SubtitleExportOptions& subtitleOptions() { return subtitleOptions_; }
    void setAdvancedExpanded(bool expanded);

    // The timeline handed to the exporter: burn-in off hides both subtitle tracks, and an
    // audio file carries no subtitles.
    TimelineState preparedTimeline() const;

    void requestExport();
    void startExport();
    void chooseExportFolder();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void titleEdited();
    void showChevron();
    // Keeps the sheet within its screen's available height: the form scrolls, the footer stays.
    void fitToScreen();

    VideoEditProject& project_;
    VideoEditExporter& exporter_;
    bool selectionOnly_ = false;
    SubtitleExportOptions subtitleOptions_;
    bool advancedExpanded_ = false;
    bool refreshing_ = false;
    bool screenWatched_ = false;
    Confirm confirm_;
    FolderChooser chooseFolder_;
    std::function<std::optional<FFmpegRuntime>()> runtime_;

    QLabel* duration_ = nullptr;
    QWidget* picker_ = nullptr;
    QButtonGroup* pickerGroup_ = nullptr;
    QToolButton* selectedSegment_ = nullptr;
    QLabel* audioNote_ = nullptr;
    QScrollArea* body_ = nullptr;
    QWidget* form_ = nullptr;
    QLineEdit* title_ = nullptr;
    QLabel* extension_ = nullptr;
    SymbolCaption* replaceWarning_ = nullptr;
    ElidedLabel* folder_ = nullptr;
    QWidget* resolutionRow_ = nullptr;
    QComboBox* resolution_ = nullptr;
    QLabel* fps_ = nullptr;
    SubtitleBurnInToggle* burnIn_ = nullptr;
    QWidget* burnInSection_ = nullptr;
    QPushButton* advancedButton_ = nullptr;
    QLabel* chevron_ = nullptr;
    ElidedLabel* advancedSummary_ = nullptr;
    QWidget* advanced_ = nullptr;
    EncodeSettingsSections* encodeForm_ = nullptr;
    QWidget* subtitleFilesSection_ = nullptr;
    SubtitleFilesExport* subtitleFiles_ = nullptr;
    QPushButton* restoreDefaults_ = nullptr;
    VideoEditExportStatus* status_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* export_ = nullptr;
};

}  // namespace tavlen
