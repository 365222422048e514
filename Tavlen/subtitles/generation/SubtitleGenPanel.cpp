/*
 * Builds the subtitle generation sheet: a dialog frame around a content widget that holds a
 * transcription section and, once the project has a subtitle document, the translation controls.
 * Signals from the project, the translation service and the job coordinator all end in refresh(),
 * which sets texts, visibility and progress again from their current state. The list of target
 * languages has its own path, refreshTargetLanguages(), which queries the service, settles on one
 * language, fills both pickers and then calls refresh(). Translation results come back through a
 * callback that may arrive after the sheet is gone.
 */
#include "Tavlen/subtitles/generation/SubtitleGenPanel.h"

#include "platform/text/Locales.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/project/Localized.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/editor/widgets/SymbolLabel.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/subtitles/generation/TranscriptionSection.h"
#include "Tavlen/subtitles/transcription/TranscriptionTask.h"
#include "Tavlen/subtitles/translation/TranslationJobCoordinator.h"
#include "Tavlen/editor/widgets/ToneInk.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavlen {

namespace {

// The text is looked up at each call, so calling refresh() again is enough to show it in a newly
// chosen language.
QString panelText(std::string_view english) { return QString::fromStdString(localized(english)); }

QFrame* panelDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The scale multiplies the label's own point size, so 10 pt at 0.9 becomes 9 pt. It relies on a
// font sized in points, since Qt reports -1 for one sized in pixels.
QLabel* smallLabel(QWidget* parent, const char* name, double scale) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    return label;
}

}  // namespace

// The last three arguments are optional: a null pointer selects the application's shared object.
// Passing others lets the widget run against separate instances.
SubtitleGenPanelContent::SubtitleGenPanelContent(VideoEditProject& project, std::function<void()> dismiss,
                                                 QWidget* parent, TranscriptionTask* task,
                                                 SubtitleTranslationService* translation,
                                                 TranslationJobCoordinator* coordinator)
    : QWidget(parent),
      project_(project),
      dismiss_(std::move(dismiss)),
      task_(task ? *task : TranscriptionTask::shared()),
      translation_(translation ? *translation : SubtitleTranslationService::shared()),
      coordinator_(coordinator ? *coordinator : TranslationJobCoordinator::shared()) {
    setObjectName("subtitleGenPanelContent");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    section_ = new TranscriptionSection(project_, task_, this);
    column->addWidget(section_);
    // A pick in the transcription section takes the same way as one in the combo box below, so
    // both show a single target.
    connect(section_, &TranscriptionSection::targetLanguagePicked, this,
            [this](const std::string& id) { pickTargetLanguage(id); });

    translationDivider_ = panelDivider(this);
    column->addWidget(translationDivider_);
    translationArea_ = new QWidget(this);
    translationArea_->setObjectName("translationArea");
    auto* area = new QVBoxLayout(translationArea_);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(8);
    translateTitle_ = new QLabel(translationArea_);
    QFont bold = translateTitle_->font();
    bold.setBold(true);
    translateTitle_->setFont(bold);
    area->addWidget(translateTitle_);
    auto* pickerRow = new QHBoxLayout;
    targetTitle_ = new QLabel(translationArea_);
    target_ = new QComboBox(translationArea_);
    target_->setObjectName("translationTarget");
    target_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    pickerRow->addWidget(targetTitle_);
    pickerRow->addWidget(target_, 1);
    area->addLayout(pickerRow);

    // This row and buttonsRow_ take turns: refresh() shows the one with progress and Stop while a
    // job runs, and the one with the translate buttons otherwise.
    runningRow_ = new QWidget(translationArea_);
    auto* running = new QHBoxLayout(runningRow_);
    running->setContentsMargins(0, 0, 0, 0);
    running->setSpacing(8);
    progress_ = new QProgressBar(runningRow_);
    progress_->setObjectName("translationProgress");
    progress_->setTextVisible(false);
    progressText_ = smallLabel(runningRow_, "translationCounts", 0.9);
    progressText_->setStyleSheet("font-family: monospace;");
    stop_ = new QPushButton(runningRow_);
    stop_->setObjectName("stopTranslation");
    instantHelp(stop_, std::string("Cancel the translation"));
    running->addWidget(progress_, 1);
    running->addWidget(progressText_);
    running->addWidget(stop_);
    area->addWidget(runningRow_);

    buttonsRow_ = new QWidget(translationArea_);
    auto* buttons = new QVBoxLayout(buttonsRow_);
    buttons->setContentsMargins(0, 0, 0, 0);
    auto* buttonLine = new QHBoxLayout;
    translateAll_ = new QPushButton(buttonsRow_);
    translateAll_->setObjectName("translateAll");
    instantHelp(translateAll_, std::string("Retranslate every line, replacing what is already there"));
    translateMissing_ = new QPushButton(buttonsRow_);
    translateMissing_->setObjectName("translateMissing");
    instantHelp(translateMissing_, std::string("Only translate lines with no translation, or whose source text changed"));
    buttonLine->addWidget(translateAll_);
    buttonLine->addWidget(translateMissing_);
    buttonLine->addStretch(1);
    buttons->addLayout(buttonLine);
    onDevice_ = smallLabel(buttonsRow_, "onDeviceNote", 0.8);
    onDevice_->setForegroundRole(QPalette::PlaceholderText);  // secondary, and readable
    buttons->addWidget(onDevice_);
    area->addWidget(buttonsRow_);
    count_ = smallLabel(translationArea_, "translatedCount", 0.9);
    countSymbol_ = new QLabel(translationArea_);
    countSymbol_->setObjectName("translatedCountSymbol");
    // The symbol is sized from the count label's font, so it must come after that label is made.
    keepSymbol(countSymbol_, "checkmark.circle.fill", count_->fontMetrics().height());
    error_ = smallLabel(translationArea_, "translationError", 0.9);
    keepToneInk(error_, QColor(0xd0, 0x30, 0x30));
    // Long errors are held to about three lines. With a line spacing of 15 the limit is 49 pixels.
    error_->setMaximumHeight(error_->fontMetrics().lineSpacing() * 3 + 4);
    auto* countRow = new QHBoxLayout;
    countRow->setSpacing(4);
    countRow->addWidget(countSymbol_, 0, Qt::AlignTop);
    countRow->addWidget(count_, 1);
    area->addLayout(countRow);
    area->addWidget(error_);
    column->addWidget(translationArea_);

    listDivider_ = panelDivider(this);
    column->addWidget(listDivider_);
    editSubtitles_ = new QPushButton(this);
    editSubtitles_->setObjectName("editSubtitles");
    editSubtitles_->setIcon(SymbolIcon::icon("list.bullet.rectangle"));
    instantHelp(editSubtitles_, std::string("Edit the text and timing of every line"));
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(editSubtitles_);
    listRow->addStretch(1);
    column->addLayout(listRow);
    column->addStretch(1);

    connect(target_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Filling the combo box changes its index as well, and filling_ keeps that from counting
        // as a user's pick. Index -1 means no entry is current and carries no language.
        if (!filling_ && index >= 0) pickTargetLanguage(target_->itemData(index).toString().toStdString());
    });
    connect(translateAll_, &QPushButton::clicked, this, &SubtitleGenPanelContent::requestTranslateAll);
    connect(translateMissing_, &QPushButton::clicked, this,
            [this] { startTranslation(SubtitleRetranslation::Scope::missingAndStale); });
    connect(stop_, &QPushButton::clicked, this, [this] { coordinator_.cancel(); });
    connect(editSubtitles_, &QPushButton::clicked, this, &SubtitleGenPanelContent::openSubtitleList);
    connect(&coordinator_, &TranslationJobCoordinator::phaseChanged, this, &SubtitleGenPanelContent::refresh);
    connect(&translation_, &SubtitleTranslationService::lastErrorChanged, this, &SubtitleGenPanelContent::refresh);
    connect(&project_, &VideoEditProject::stateChanged, this, [this] {
        // A change of the companion's source language lists the targets again.
        const auto& companion = project_.state().subtitleCompanion;
        // The project signals every kind of edit. The service is asked for targets again only if
        // the source language differs from the one the present list was made for.
        std::optional<std::string> source = companion ? companion->sourceLanguage : std::nullopt;
        if (source != shownSourceLanguage_)
            refreshTargetLanguages();
        else
            refresh();
    });
    // Runs last because it ends in refresh(), which touches nearly every widget made above.
    refreshTargetLanguages();
}

// The document's presence decides, not its content, so one without any lines still counts.
bool SubtitleGenPanelContent::hasSubtitles() const { return project_.state().subtitle.has_value(); }

// Matches a recorded language tag to an entry of targetLanguages_ and returns that entry's full
// id, or nothing if the language is not offered.
std::optional<std::string> SubtitleGenPanelContent::listedLanguageID(const std::string& code) const {
    // The record keeps a short tag (es, pt-BR); the list's ids are full expansions.
    const std::string expanded = platform::text::maximalLanguageTag(code).value_or(code);
    // The tag pt-BR expands to pt-Latn-BR, which a prefix test with pt-BR alone would miss. The
    // prefix test covers ids that expand differently, such as es against another es region. The
    // first entry passing either test is taken.
    for (const auto& language : targetLanguages_)
        if (language.id() == expanded || language.id().rfind(code, 0) == 0) return language.id();
    return std::nullopt;
}

// The order matters: settling needs the new list, the pickers need the settled id, and refresh()
// enables the buttons by that id. The source is noted first, so later state changes compare
// against what this list was made for.
void SubtitleGenPanelContent::refreshTargetLanguages() {
    const auto& companion = project_.state().subtitleCompanion;
    shownSourceLanguage_ = companion ? companion->sourceLanguage : std::nullopt;
    targetLanguages_ = translation_.targetLanguages(shownSourceLanguage_);
    settleTarget();
    fillTargetPicker();
    refresh();
}

// Chooses the target in order of preference: the user's own pick if it is still listed, then the
// language recorded in the companion, then the first one listed.
void SubtitleGenPanelContent::settleTarget() {
    if (!targetLanguageID_.empty() && targetLanguageIsUserPicked_) {
        for (const auto& language : targetLanguages_)
            if (language.id() == targetLanguageID_) return;
    }
    const auto& companion = project_.state().subtitleCompanion;
    if (companion && companion->targetLanguage) {
        if (auto found = listedLanguageID(*companion->targetLanguage)) {
            targetLanguageID_ = *found;
            return;
        }
    }
    // An empty list gives an empty id, and refresh() then disables both translate buttons.
    targetLanguageID_ = targetLanguages_.empty() ? std::string() : targetLanguages_.front().id();
}

void SubtitleGenPanelContent::pickTargetLanguage(const std::string& id) {
    // Set before the comparison, so picking the language already shown still counts as a choice.
    // From then on settleTarget() keeps it over the companion's recorded language while it is
    // listed.
    targetLanguageIsUserPicked_ = true;
    if (id == targetLanguageID_) return;
    targetLanguageID_ = id;
    fillTargetPicker();
    refresh();
}

void SubtitleGenPanelContent::fillTargetPicker() {
    // clear(), the first addItem() and setCurrentIndex() can each emit currentIndexChanged.
    // Without this flag the handler would mark the language as the user's pick and start filling
    // again from inside the loop.
    filling_ = true;
    target_->clear();
    for (const auto& language : targetLanguages_) {
        const std::string name = SubtitleTranslationService::displayName(language.language);
        // The download note needs a status that is actually known. While it is not, the plain name
        // is shown.
        const bool needsDownload = language.statusIsKnown && language.status == LanguageAvailability::Status::supported;
        target_->addItem(QString::fromStdString(needsDownload ? localizedFormat("%@ (needs download)", name) : name),
                         QString::fromStdString(language.id()));
    }
    // findData() returns -1 for an id that is not in the list, an empty one included, and the box
    // then shows no selection.
    target_->setCurrentIndex(target_->findData(QString::fromStdString(targetLanguageID_)));
    filling_ = false;
    // The transcription section gets the same list and id, which keeps its picker equal to this
    // one after every fill.
    section_->setTargetLanguages(targetLanguages_, targetLanguageID_);
}

QMessageBox* SubtitleGenPanelContent::rebuildConfirm() const { return rebuildConfirm_; }

void SubtitleGenPanelContent::requestTranslateAll() {
    const auto& companion = project_.state().subtitleCompanion;
    // The question is asked only when there is manual work to lose. Without a companion or without
    // manual edits the translation starts at once.
    if (!companion || !companion->hasManualTranslationEdits()) return startTranslation(SubtitleRetranslation::Scope::all);
    // open() does not block, so a second request can arrive while the question is still up. It is
    // ignored.
    if (rebuildConfirm_) return;
    auto* box = new QMessageBox(QMessageBox::Warning, panelText("Retranslate every line?"),
                                panelText("Retranslate every line?"), QMessageBox::NoButton, this);
    box->setObjectName("rebuildConfirm");
    box->setInformativeText(panelText(
        "The translated track is rebuilt from scratch. Lines you edited, moved, split or added by hand are replaced."));
    QPushButton* rebuild = box->addButton(panelText("Retranslate All"), QMessageBox::DestructiveRole);
    rebuild->setObjectName("retranslateAll");
    QPushButton* cancel = box->addButton(panelText("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName("cancel");
    // Pressing Enter straight away cancels and so keeps the edited lines.
    box->setDefaultButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    rebuildConfirm_ = box;
    // Qt treats Escape as a click on the button with the reject role, so this handler runs then as
    // well. The box deletes itself on closing, hence the member is reset here, and the captured
    // button is used only for comparison.
    connect(box, &QMessageBox::buttonClicked, this, [this, rebuild](QAbstractButton* clicked) {
        rebuildConfirm_ = nullptr;
        if (clicked == rebuild) startTranslation(SubtitleRetranslation::Scope::all);
    });
    // Returns at once; the answer arrives in the handler above, which therefore has to be
    // connected first.
    box->open();
}

// Both translate buttons end up here, differing only in scope. The target is the settled id, and
// the source comes from the companion and may be unknown.
void SubtitleGenPanelContent::startTranslation(SubtitleRetranslation::Scope scope) {
    const std::string target = targetLanguageID_;
    const auto& companion = project_.state().subtitleCompanion;
    const std::optional<std::string> source = companion ? companion->sourceLanguage : std::nullopt;
    // The count of an earlier run is cleared and hidden before the new one starts, so an old
    // result cannot be read as the new one.
    lastTranslatedCount_ = std::nullopt;
    refresh();
    // The translation outlives the sheet; only a live panel shows its count.
    QPointer<SubtitleGenPanelContent> self(this);
    translation_.translate(project_, scope, source, target, [self](SubtitleTranslationService::Outcome outcome) {
        if (!self) return;
        // Only a finished translation sets the count. With another outcome it stays empty, and the
        // refresh shows the service's last error if there is one.
        if (outcome.kind == SubtitleTranslationService::Outcome::Kind::translated) self->lastTranslatedCount_ = outcome.count;
        self->refresh();
    });
}

void SubtitleGenPanelContent::openSubtitleList() {
    // The list is switched on before the sheet is dismissed, so the call that may close this panel
    // comes last. The dismiss callback may be empty, in which case the panel stays.
    project_.setShowsSubtitleList(true);
    if (dismiss_) dismiss_();
}

// Safe to call at any time after construction, since it sets each value outright and adds nothing.
// It leaves the language pickers alone; those belong to fillTargetPicker().
void SubtitleGenPanelContent::refresh() {
    PerfCounters::countBody("SubtitleGenPanelContent");
    const bool subtitles = hasSubtitles();
    translationDivider_->setVisible(subtitles);
    translationArea_->setVisible(subtitles);
    listDivider_->setVisible(subtitles);
    editSubtitles_->setVisible(subtitles);

    translateTitle_->setText(panelText("Translate"));
    targetTitle_->setText(panelText("Target language"));
    const TranslationJobCoordinator::Phase& phase = coordinator_.phase();
    const bool running = phase.kind == TranslationJobCoordinator::Phase::Kind::running;
    runningRow_->setVisible(running);
    buttonsRow_->setVisible(!running);
    // QProgressBar shows a busy animation when its range is 0 to 0. With a total of 0 the range
    // becomes 0 to 1 instead, and the bar is simply empty.
    progress_->setRange(0, std::max(phase.total, 1));
    progress_->setValue(running ? phase.completed : 0);
    // Done first, then the total.
    QString counts = panelText("%d/%d");
    // Each step replaces the first marker still present. For 3 of 12, "%d/%d" becomes "3/%d" and
    // then "3/12". A localized text with fewer markers just shows fewer numbers.
    if (const auto at = counts.indexOf("%d"); at >= 0) counts.replace(at, 2, QString::number(phase.completed));
    if (const auto at = counts.indexOf("%d"); at >= 0) counts.replace(at, 2, QString::number(phase.total));
    progressText_->setText(counts);
    stop_->setText(panelText("Stop"));
    translateAll_->setText(panelText("Translate All"));
    // A button reads "&" as a mnemonic mark: doubled, it shows as itself.
    translateMissing_->setText(panelText("Translate Missing & Stale").replace("&", "&&"));
    // An empty id means no target language is available, so neither button may start a job.
    translateAll_->setEnabled(!targetLanguageID_.empty());
    translateMissing_->setEnabled(!targetLanguageID_.empty());
    onDevice_->setText(panelText("Translation runs entirely on this computer, with the language pairs installed on it."));
    count_->setVisible(lastTranslatedCount_.has_value());
    countSymbol_->setVisible(lastTranslatedCount_.has_value());
    if (lastTranslatedCount_)
        count_->setText(panelText("Translated %d cues.").replace("%d", QString::number(*lastTranslatedCount_)));
    // The service keeps the error, so it stays on show across refreshes until the service changes
    // or clears it.
    const auto& error = translation_.lastError();
    error_->setVisible(error.has_value());
    error_->setText(error ? QString::fromStdString(*error) : QString());
    editSubtitles_->setText(panelText("Edit Subtitles…"));
    // The sheet grows with what it shows (the translation area appears with the subtitles).
    if (QWidget* sheet = window(); sheet && sheet != this && sheet->height() < sheet->sizeHint().height()) sheet->adjustSize();
}

// Wraps the content widget in a dialog with a title and a Close button. The three optional objects
// are passed on unchanged, so null selects the shared ones here too.
SubtitleGenPanel::SubtitleGenPanel(VideoEditProject& project, QWidget* parent, TranscriptionTask* task,
                                   SubtitleTranslationService* translation, TranslationJobCoordinator* coordinator)
    : QDialog(parent) {
    setObjectName("subtitleGenPanel");
    // Blocks only the window the sheet belongs to; other windows stay usable.
    setWindowModality(Qt::WindowModal);
    setFixedWidth(width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 14, 14, 14);
    title_ = new QLabel(this);
    QFont headline = title_->font();
    headline.setBold(true);
    headline.setPointSizeF(headline.pointSizeF() * 1.15);
    title_->setFont(headline);
    close_ = new QPushButton(this);
    close_->setObjectName("closePanel");
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter could then close the
    // sheet.
    close_->setAutoDefault(false);
    instantHelp(close_, std::string("Close this panel"));
    header->addWidget(title_);
    header->addStretch(1);
    header->addWidget(close_);
    column->addLayout(header);
    column->addWidget(panelDivider(this));
    // The dismiss callback holds a guarded pointer, which turns null once the dialog is destroyed,
    // so a late call does nothing.
    QPointer<SubtitleGenPanel> self(this);
    content_ = new SubtitleGenPanelContent(
        project,
        [self] {
            if (self) self->accept();
        },
        this, task, translation, coordinator);
    column->addWidget(content_);
    // Closing stops nothing: the task and the jobs are the application's.
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    // Needs content_ and its section, so it can only run after both exist.
    retranslate();
    PerfCounters::countBody("SubtitleGenPanel");
}

void SubtitleGenPanel::retranslate() {
    setWindowTitle(panelText("Subtitles"));
    title_->setText(panelText("Subtitles"));
    close_->setText(panelText("Close"));
    content_->refresh();
    // The content's refresh() does not reach into the transcription section, so that one is
    // refreshed separately.
    content_->section()->refresh();
}

}  // namespace tavlen
