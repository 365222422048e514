#pragma once
// The export panel's two subtitle views: the burn-in toggle with its status line, and the
// subtitle files to write beside the video with their own export button.
#include "model/timeline/TimelineState.h"
#include "Tavlen/export/subtitles/SubtitleExportOptions.h"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;

namespace tavlen {

class ElidedLabel;

// A caption line in one of the sheet's tones, optionally led by a symbol of the symbol
// table; its text can shorten in the middle to fit one line.
class SymbolCaption : public QWidget {
    Q_OBJECT
public:
    enum class Tone { secondary, warning, error };
    SymbolCaption(Tone tone, bool elided, QWidget* parent = nullptr);
    void setContent(const char* symbol, const QString& text);
    void setTone(Tone tone);
    QString text() const;
    const std::string& symbol() const { return symbol_; }
    Tone tone() const { return tone_; }
    // The label that draws the text.
    QLabel* textLabel() const { return text_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void paintSymbol();
    Tone tone_;
    std::string symbol_;
    QLabel* icon_ = nullptr;
    QLabel* text_ = nullptr;
    ElidedLabel* elided_ = nullptr;
};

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
    SymbolCaption* status_ = nullptr;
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
    SymbolCaption* conflict_ = nullptr;
    QPushButton* export_ = nullptr;
    SymbolCaption* writtenLabel_ = nullptr;
    SymbolCaption* error_ = nullptr;
};

}  // namespace tavlen
