#pragma once
// The upper part of the subtitle generation panel: the spoken language, translating right
// after generating, lines per subtitle and the only-selected-clips choice; the Generate button,
// or while a run goes on its progress with Stop; and the outcome of the last run. It always
// shows the application-wide transcription task, whichever project started it.
#include "Tavlen/subtitles/translation/SubtitleTranslationService.h"
#include "platform/system/Uuid.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;

namespace tavlen {

class TranscriptionTask;
class VideoEditProject;
struct TranscriptionStage;

class TranscriptionSection : public QWidget {
    Q_OBJECT

public:
    using TargetLanguages = std::vector<SubtitleTranslationService::TargetLanguage>;

    TranscriptionSection(VideoEditProject& project, TranscriptionTask& task, QWidget* parent = nullptr);

    // The panel's list of translation targets and its chosen one ("" for none).
    void setTargetLanguages(TargetLanguages languages, const std::string& targetLanguageID);

    std::unordered_set<platform::Uuid> selectedAudibleClipIDs() const;
    std::optional<std::unordered_set<platform::Uuid>> clipFilter() const;
    static std::string stageText(const TranscriptionStage& stage);
    // The width of one generated line in font-size units, for the project's style and frame.
    double maxLineEms() const;
    // "Generate Subtitles": asks first when the timeline already has subtitles.
    void requestGeneration();
    void startGeneration();
    // Writing below 2 stores 1, anything else 2; an unchanged value makes no undo step.
    void setLinesPerSubtitle(int lines);

    const std::string& sourceLocaleID() const { return sourceLocaleID_; }
    bool translateAfter() const { return translateAfter_; }
    void setTranslateAfter(bool on);
    bool onlySelected() const { return onlySelected_; }
    void setOnlySelected(bool on);
    // The replace question while it is shown.
    QMessageBox* replaceConfirm() const;

    QPushButton* generateButton() const { return generate_; }
    QPushButton* stopButton() const { return stop_; }
    QComboBox* sourcePicker() const { return source_; }
    QComboBox* targetPicker() const { return target_; }
    QComboBox* linesPicker() const { return lines_; }
    QCheckBox* translateAfterBox() const { return translateBox_; }
    QCheckBox* onlySelectedBox() const { return onlySelectedBox_; }
    QLabel* outcomeLabel() const { return outcome_; }
    // The symbol before each outcome line: the translation note, the skipped sources, the count.
    QLabel* noteSymbol() const { return noteSymbol_; }
    QLabel* skippedSymbol() const { return skippedSymbol_; }
    QLabel* outcomeSymbol() const { return outcomeSymbol_; }
    QLabel* stageLabel() const { return stageLabel_; }

    void refresh();

signals:
    // The user picked a target in this section's picker (a maximal identifier).
    void targetLanguagePicked(const std::string& id);

private:
    void loadSupportedLocales();
    void fillTargetPicker();

    VideoEditProject& project_;
    TranscriptionTask& task_;
    TargetLanguages targetLanguages_;
    std::string targetLanguageID_;
    std::string sourceLocaleID_ = "auto";
    std::vector<std::string> supportedLocales_;
    bool translateAfter_ = false;
    bool onlySelected_ = false;
    bool filling_ = false;

    QLabel* title_ = nullptr;
    QLabel* unavailable_ = nullptr;
    QWidget* settings_ = nullptr;
    QComboBox* source_ = nullptr;
    QCheckBox* translateBox_ = nullptr;
    QWidget* targetRow_ = nullptr;
    QLabel* targetTitle_ = nullptr;
    QComboBox* target_ = nullptr;
    QLabel* linesTitle_ = nullptr;
    QLabel* sourceTitle_ = nullptr;
    QComboBox* lines_ = nullptr;
    QCheckBox* onlySelectedBox_ = nullptr;
    QWidget* running_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* stop_ = nullptr;
    QLabel* stageLabel_ = nullptr;
    QLabel* volatile_ = nullptr;
    QWidget* idle_ = nullptr;
    QPushButton* generate_ = nullptr;
    QLabel* note_ = nullptr;
    QLabel* skipped_ = nullptr;
    QLabel* outcome_ = nullptr;
    QLabel* noteSymbol_ = nullptr;     // "info.circle" before the translation note
    QLabel* skippedSymbol_ = nullptr;  // "exclamationmark.triangle" before the skipped sources
    QLabel* outcomeSymbol_ = nullptr;  // "checkmark.circle.fill" before the count of a run that is done
    // Cleared once answered, and as the question goes, also when it goes with the section.
    QPointer<QMessageBox> replaceConfirm_;
};

}  // namespace tavlen
