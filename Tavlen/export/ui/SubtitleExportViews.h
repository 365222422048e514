#pragma once
// The export panel's two subtitle views: the burn-in toggle with its status line, and the
// subtitle files to write beside the video with their own export button.
#include "Tavlen/editor/timeline/TimelineState.h"
#include "Tavlen/export/SubtitleExportOptions.h"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace tavlen {

class ElidedLabel;

class SubtitleBurnInToggle : public QWidget {
    Q_OBJECT
public:
    SubtitleBurnInToggle(SubtitleExportOptions& options, QWidget* parent = nullptr);
    void setExportState(const TimelineState& state);
    // The status line under the toggle; empty while hidden.
    QString statusText() const;

signals:
    void optionsChanged();

private:
    void refresh();
    SubtitleExportOptions& options_;
    TimelineState state_;
    QCheckBox* toggle_ = nullptr;
    QLabel* status_ = nullptr;
};

class SubtitleFilesExport : public QWidget {
    Q_OBJECT
public:
    // Asked before files are replaced: title and message; true replaces.
    using Confirm = std::function<bool(const QString& title, const QString& message)>;

    SubtitleFilesExport(SubtitleExportOptions& options, QWidget* parent = nullptr);
    void setTarget(const TimelineState& state, const std::filesystem::path& folder, const std::string& stem);
    void setConfirm(Confirm confirm) { confirm_ = std::move(confirm); }

    std::vector<SubtitleFilesPlan::Target> targets() const;
    const std::vector<std::filesystem::path>& writtenFiles() const { return written_; }
    const std::optional<std::string>& writeError() const { return writeError_; }
    const SubtitleFileLanguage& languages() const { return languages_; }

    void requestExport();
    void writeFiles();

signals:
    void optionsChanged();

private:
    void refresh();
    SubtitleExportOptions& options_;
    TimelineState state_;
    std::filesystem::path folder_;
    std::string stem_;
    std::vector<std::filesystem::path> written_;
    std::optional<std::string> writeError_;
    std::optional<SubtitleFileLanguage::Inputs> inputs_;
    SubtitleFileLanguage languages_;
    Confirm confirm_;
    std::vector<std::pair<SubtitleExportOptions::FileItem, QCheckBox*>> boxes_;
    QLabel* conflict_ = nullptr;
    QPushButton* export_ = nullptr;
    ElidedLabel* writtenLabel_ = nullptr;
    QLabel* error_ = nullptr;
};

}  // namespace tavlen
