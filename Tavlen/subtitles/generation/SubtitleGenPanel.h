#pragma once
// The sheet where the user of one project turns the timeline's speech into subtitles and
// translates them on the device: the transcription section, then (once the project has
// subtitles) the translation area and the button that opens the subtitle list. It keeps no
// lasting data: it reads the project, the transcription task, the translation service and the
// job coordinator, and changes only through them.
#include "Tavlen/subtitles/translation/SubtitleTranslationService.h"
#include "core/tracks/SubtitleRetranslation.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;

namespace tavlen {

class TranscriptionSection;
class TranscriptionTask;
class TranslationJobCoordinator;
class VideoEditProject;

// The body below the header.
class SubtitleGenPanelContent : public QWidget {
    Q_OBJECT

public:
    using TargetLanguages = std::vector<SubtitleTranslationService::TargetLanguage>;

    // On the shared task, service and coordinator unless given. `dismiss` closes the sheet.
    SubtitleGenPanelContent(VideoEditProject& project, std::function<void()> dismiss, QWidget* parent = nullptr,
                            TranscriptionTask* task = nullptr, SubtitleTranslationService* translation = nullptr,
                            TranslationJobCoordinator* coordinator = nullptr);

    bool hasSubtitles() const;
    void refreshTargetLanguages();
    std::optional<std::string> listedLanguageID(const std::string& code) const;
    void requestTranslateAll();
    void startTranslation(SubtitleRetranslation::Scope scope);
    void openSubtitleList();
    // What every target picker writes: the choice, now the user's.
    void pickTargetLanguage(const std::string& id);

    const TargetLanguages& targetLanguages() const { return targetLanguages_; }
    const std::string& targetLanguageID() const { return targetLanguageID_; }
    bool targetLanguageIsUserPicked() const { return targetLanguageIsUserPicked_; }
    std::optional<int> lastTranslatedCount() const { return lastTranslatedCount_; }
    QMessageBox* rebuildConfirm() const;

    TranscriptionSection* section() const { return section_; }
    QWidget* translationArea() const { return translationArea_; }
    QComboBox* targetPicker() const { return target_; }
    QPushButton* translateAllButton() const { return translateAll_; }
    QPushButton* translateMissingButton() const { return translateMissing_; }
    QPushButton* stopButton() const { return stop_; }
    QPushButton* editSubtitlesButton() const { return editSubtitles_; }
    QLabel* countLabel() const { return count_; }
    QLabel* countSymbol() const { return countSymbol_; }
    QLabel* errorLabel() const { return error_; }
    QLabel* progressText() const { return progressText_; }

    void refresh();

private:
    void fillTargetPicker();
    void settleTarget();

    VideoEditProject& project_;
    std::function<void()> dismiss_;
    TranscriptionTask& task_;
    SubtitleTranslationService& translation_;
    TranslationJobCoordinator& coordinator_;
    TargetLanguages targetLanguages_;
    std::string targetLanguageID_;
    bool targetLanguageIsUserPicked_ = false;
    std::optional<int> lastTranslatedCount_;
    std::optional<std::string> shownSourceLanguage_;
    bool filling_ = false;

    TranscriptionSection* section_ = nullptr;
    QWidget* translationDivider_ = nullptr;
    QWidget* translationArea_ = nullptr;
    QLabel* translateTitle_ = nullptr;
    QLabel* targetTitle_ = nullptr;
    QComboBox* target_ = nullptr;
    QWidget* runningRow_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* progressText_ = nullptr;
    QPushButton* stop_ = nullptr;
    QWidget* buttonsRow_ = nullptr;
    QPushButton* translateAll_ = nullptr;
    QPushButton* translateMissing_ = nullptr;
    QLabel* onDevice_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* countSymbol_ = nullptr;
    QLabel* error_ = nullptr;
    QWidget* listDivider_ = nullptr;
    QPushButton* editSubtitles_ = nullptr;
    // Cleared once answered, and as the question goes, also when it goes with the panel.
    QPointer<QMessageBox> rebuildConfirm_;
};

class SubtitleGenPanel : public QDialog {
    Q_OBJECT

public:
    static constexpr int width = 430;

    explicit SubtitleGenPanel(VideoEditProject& project, QWidget* parent = nullptr, TranscriptionTask* task = nullptr,
                              SubtitleTranslationService* translation = nullptr,
                              TranslationJobCoordinator* coordinator = nullptr);

    SubtitleGenPanelContent* content() const { return content_; }
    QPushButton* closeButton() const { return close_; }
    void retranslate();

private:
    QLabel* title_ = nullptr;
    QPushButton* close_ = nullptr;
    SubtitleGenPanelContent* content_ = nullptr;
};

}  // namespace tavlen
