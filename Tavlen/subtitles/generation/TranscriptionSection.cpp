/*
 * Gathers the choices for turning timeline audio into a subtitle track, starts or cancels the run
 * on the task, and shows its progress and result. Picker and checkbox handlers store a choice here
 * or, for the line count, in the project, and refresh rewrites the widgets from the project, the
 * task and those choices. Signals from both objects lead back to refresh. Writing to a widget can
 * make it emit, so filling_ is raised around such writes and the handlers ignore what arrives
 * meanwhile. Generation goes through requestGeneration, which asks before replacing subtitles,
 * then startGeneration, which reads the choices at that moment.
 */
#include "Tavlen/subtitles/generation/TranscriptionSection.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/project/Localized.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/subtitles/SubtitleFrameGeometry.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/subtitles/transcription/SpeechTranscriptionService.h"
#include "Tavlen/subtitles/transcription/SubtitleAudibleClipsTimeline.h"
#include "Tavlen/subtitles/transcription/TranscriptionTask.h"
#include "platform/text/Locales.h"
#include "Tavlen/editor/widgets/SymbolLabel.h"
#include "Tavlen/editor/widgets/ToneInk.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavlen {

namespace {

QString sectionText(std::string_view english) { return QString::fromStdString(localized(english)); }

// Joins names with a comma and a space: "a.mov" and "b.wav" give "a.mov, b.wav", and an empty list
// gives an empty string.
QString joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
    return QString::fromStdString(out);
}

// Makes a small wrapping label that grows with its text up to the given number of lines.
QLabel* sectionCaption(QWidget* parent, const char* objectName, int lines) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    // Measured after the smaller font is set, since the limit depends on it. With a line spacing
    // of 15, two lines allow 2 * 15 + 4 = 34 pixels.
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * lines + 4);
    return label;
}

}  // namespace

// Builds three blocks, settings, running and idle, that refresh shows or hides as units. Most
// labels and buttons get their text in refresh, so the widgets and the fixed picker rows must
// exist before the first refresh at the end. The project and the task are held by reference and
// must outlive this widget.
TranscriptionSection::TranscriptionSection(VideoEditProject& project, TranscriptionTask& task, QWidget* parent)
    : QWidget(parent), project_(project), task_(task) {
    setObjectName("transcriptionSection");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    title_ = new QLabel(this);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    column->addWidget(title_);
    unavailable_ = sectionCaption(this, "speechUnavailable", 2);
    column->addWidget(unavailable_);

    settings_ = new QWidget(this);
    auto* rows = new QVBoxLayout(settings_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    // Writes the new label and picker into the members passed by reference and returns the row, so
    // a caller can hide it whole or hang help on it. Rows appear in the order of the calls, which
    // is why the checkboxes are added between them.
    auto pickerRow = [&](QLabel*& title, QComboBox*& picker, const char* name) {
        auto* row = new QWidget(settings_);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        title = new QLabel(row);
        picker = new QComboBox(row);
        picker->setObjectName(name);
        // Lets the width follow the items, which are filled in or renamed after this point.
        picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        line->addWidget(title);
        line->addWidget(picker, 1);
        rows->addWidget(row);
        return row;
    };
    pickerRow(sourceTitle_, source_, "sourceLanguage");
    translateBox_ = new QCheckBox(settings_);
    translateBox_->setObjectName("translateAfter");
    rows->addWidget(translateBox_);
    targetRow_ = pickerRow(targetTitle_, target_, "targetLanguage");
    auto* linesRow = pickerRow(linesTitle_, lines_, "linesPerSubtitle");
    instantHelp(linesRow,
                std::string("Generated subtitles are one line each unless you allow two; what does not fit becomes the "
                            "next subtitle. Voiceover subtitles follow this too"));
    // The item data is the line count that gets stored, while the text comes from refresh. These
    // rows are added before the picker's handler is connected, so no filling_ guard is needed
    // here.
    lines_->addItem(QString(), 1);
    lines_->addItem(QString(), 2);
    onlySelectedBox_ = new QCheckBox(settings_);
    onlySelectedBox_->setObjectName("onlySelectedClips");
    instantHelp(onlySelectedBox_, std::string("Transcribe only the selected clips, for example just the voiceover, leaving "
                                              "out a screen recording's own sound or background music"));
    rows->addWidget(onlySelectedBox_);
    column->addWidget(settings_);

    running_ = new QWidget(this);
    auto* runningColumn = new QVBoxLayout(running_);
    runningColumn->setContentsMargins(0, 0, 0, 0);
    runningColumn->setSpacing(6);
    auto* bar = new QHBoxLayout;
    bar->setSpacing(8);
    progress_ = new QProgressBar(running_);
    progress_->setObjectName("generationProgress");
    // A thousand steps let the bar move by tenths of a percent; refresh scales the task's 0 to 1
    // progress to match.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    stop_ = new QPushButton(running_);
    stop_->setObjectName("stopGeneration");
    instantHelp(stop_, std::string("Cancel subtitle generation"));
    bar->addWidget(progress_, 1);
    bar->addWidget(stop_);
    runningColumn->addLayout(bar);
    stageLabel_ = sectionCaption(running_, "stageText", 1);
    runningColumn->addWidget(stageLabel_);
    volatile_ = sectionCaption(running_, "partialText", 2);
    volatile_->setForegroundRole(QPalette::PlaceholderText);  // secondary, and readable
    runningColumn->addWidget(volatile_);
    column->addWidget(running_);

    idle_ = new QWidget(this);
    auto* idleColumn = new QVBoxLayout(idle_);
    idleColumn->setContentsMargins(0, 0, 0, 0);
    idleColumn->setSpacing(6);
    generate_ = new QPushButton(idle_);
    generate_->setObjectName("generateSubtitles");
    generate_->setIcon(SymbolIcon::icon("waveform.and.mic"));
    instantHelp(generate_, std::string("Transcribe the audio on the timeline into a subtitle track"));
    auto* generateRow = new QHBoxLayout;
    generateRow->addWidget(generate_);
    generateRow->addStretch(1);
    idleColumn->addLayout(generateRow);
    note_ = sectionCaption(idle_, "translationSkipNote", 2);
    skipped_ = sectionCaption(idle_, "skippedSources", 2);
    keepToneInk(skipped_, QColor(0xd9, 0x7a, 0x00));
    outcome_ = sectionCaption(idle_, "generationOutcome", 3);
    // Each line of the outcome is a label with its symbol before the text.
    auto symbolRow = [&](QLabel* text, QLabel*& symbol, const char* name, std::string_view image) {
        symbol = new QLabel(idle_);
        symbol->setObjectName(name);
        keepSymbol(symbol, image, text->fontMetrics().height());
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        row->addWidget(symbol, 0, Qt::AlignTop);
        row->addWidget(text, 1);
        idleColumn->addLayout(row);
    };
    symbolRow(note_, noteSymbol_, "translationSkipNoteSymbol", "info.circle");
    symbolRow(skipped_, skippedSymbol_, "skippedSourcesSymbol", "exclamationmark.triangle");
    keepToneInk(skippedSymbol_, QColor(0xd9, 0x7a, 0x00));
    symbolRow(outcome_, outcomeSymbol_, "generationOutcomeSymbol", "checkmark.circle.fill");
    column->addWidget(idle_);

    // An index below 0 means that no row is selected, so the last choice is kept. The locale ID is
    // read from the item data, because the visible text is a display name.
    connect(source_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (filling_ || index < 0) return;
        sourceLocaleID_ = source_->itemData(index).toString().toStdString();
    });
    connect(translateBox_, &QCheckBox::toggled, this, [this](bool on) {
        if (!filling_) setTranslateAfter(on);
    });
    // Reports the user's own pick to listeners. Targets set through setTargetLanguages arrive with
    // filling_ raised, so they do not come back as a pick.
    connect(target_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (filling_ || index < 0) return;
        targetLanguageID_ = target_->itemData(index).toString().toStdString();
        emit targetLanguagePicked(targetLanguageID_);
    });
    connect(lines_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!filling_ && index >= 0) setLinesPerSubtitle(lines_->itemData(index).toInt());
    });
    connect(onlySelectedBox_, &QCheckBox::toggled, this, [this](bool on) {
        if (!filling_) setOnlySelected(on);
    });
    connect(generate_, &QPushButton::clicked, this, &TranscriptionSection::requestGeneration);
    // Asks the task to stop and changes no widget here; the display follows from the task's
    // signals.
    connect(stop_, &QPushButton::clicked, this, [this] { task_.cancel(); });

    // The listed signals must share one member pointer type, or the loop's list would not compile.
    for (auto signal : {&TranscriptionTask::stageChanged, &TranscriptionTask::progressChanged,
                        &TranscriptionTask::volatileTextChanged, &TranscriptionTask::skippedAssetsChanged,
                        &TranscriptionTask::translationSkipNoteChanged, &TranscriptionTask::busyChanged})
        connect(&task_, signal, this, &TranscriptionSection::refresh);
    // These three cover what the clip count and the generate button depend on: the timeline, the
    // selection, and whether linked clips count along with selected ones.
    connect(&project_, &VideoEditProject::stateChanged, this, &TranscriptionSection::refresh);
    connect(&project_, &VideoEditProject::selectionChanged, this, &TranscriptionSection::refresh);
    connect(&project_, &VideoEditProject::linkageEnabledChanged, this, &TranscriptionSection::refresh);

    loadSupportedLocales();
    // The handler is already connected, and adding the first row to an empty picker moves its
    // index from -1 to 0. Without the guard that would count as a choice by the user.
    filling_ = true;
    // Row 0 must stay the automatic choice, because refresh renames it by that index. Its data is
    // passed to the task as the source locale, like any other row's.
    source_->addItem(QString(), QStringLiteral("auto"));
    for (const std::string& locale : supportedLocales_) {
        std::string name = platform::text::languageDisplayName(locale);
        // A locale without a display name is listed under its ID, so the row is never blank for
        // that reason.
        source_->addItem(QString::fromStdString(name.empty() ? locale : name), QString::fromStdString(locale));
    }
    source_->setCurrentIndex(0);
    filling_ = false;
    refresh();
}

void TranscriptionSection::loadSupportedLocales() {
    // The recogniser's locales are its installed models; nothing more can be fetched here.
    supportedLocales_ = task_.service().engine().installedLocales();
    // Sorted by locale ID, not by the name shown, so the picker's order need not be alphabetical
    // to the reader.
    std::sort(supportedLocales_.begin(), supportedLocales_.end());
}

// Takes over both the list and the chosen target, then rebuilds the picker without emitting
// targetLanguagePicked. The ID is stored before the fill because fillTargetPicker selects by it.
void TranscriptionSection::setTargetLanguages(TargetLanguages languages, const std::string& targetLanguageID) {
    targetLanguages_ = std::move(languages);
    targetLanguageID_ = targetLanguageID;
    filling_ = true;
    fillTargetPicker();
    filling_ = false;
    // Called after the fill is finished, because refresh lowers filling_ when it ends; the flag
    // does not count nested uses.
    refresh();
}

// Narrows the selection to clips that can be heard, taking the project's linkage setting into
// account, so the result can differ in size from the selection itself.
std::unordered_set<platform::Uuid> TranscriptionSection::selectedAudibleClipIDs() const {
    const auto& ids = project_.selection().clipIDs;
    return SubtitleAudibleClips::audibleClipIDs(project_.state(), std::unordered_set<platform::Uuid>(ids.begin(), ids.end()),
                                                project_.linkageEnabled());
}

// No value means the whole timeline. That is also the answer when the box is ticked but the
// selection holds nothing audible, so an empty set is never passed on as a filter.
std::optional<std::unordered_set<platform::Uuid>> TranscriptionSection::clipFilter() const {
    if (!onlySelected_) return std::nullopt;
    auto ids = selectedAudibleClipIDs();
    if (ids.empty()) return std::nullopt;
    return ids;
}

// Wording for the stages of work in progress. The resting stages give an empty string, since the
// outcome label speaks for them.
std::string TranscriptionSection::stageText(const TranscriptionStage& stage) {
    using Kind = TranscriptionStage::Kind;
    switch (stage.kind) {
        case Kind::readingAudio:
            return localizedFormat("Reading audio of “%@”…", stage.text);
        case Kind::detectingLanguage:
            return localized("Detecting spoken language…");
        case Kind::preparingModels:
            return localized("Preparing speech model…");
        case Kind::transcribing:
            return localizedFormat("Transcribing “%@”…", stage.text);
        case Kind::segmenting:
            return localized("Building subtitle cues…");
        case Kind::translating:
            return localized("Translating…");
        case Kind::idle:
        case Kind::done:
        case Kind::failed:
        case Kind::cancelled:
            break;
    }
    return {};
}

// The width available to one subtitle line, worked out from the current style, layout, highlight
// and render size. It is computed when a run starts, so later style changes do not alter the value
// already handed to the task.
double TranscriptionSection::maxLineEms() const {
    const TimelineState& state = project_.state();
    const PixelSize size = project_.renderSize();
    return SubtitleFrameGeometry::lineCapacity(project_.subtitleStyle(), state.subtitleLayout, size.width, size.height,
                                               state.subtitleHighlight);
}

QMessageBox* TranscriptionSection::replaceConfirm() const { return replaceConfirm_; }

// Starts at once when the project has no subtitle track, otherwise asks first. The question does
// not block: this method returns while it is open, and the run starts from the button handler.
void TranscriptionSection::requestGeneration() {
    if (!project_.state().subtitle) return startGeneration();
    // A question is already open, so a second request adds no other.
    if (replaceConfirm_) return;
    auto* box = new QMessageBox(QMessageBox::Warning, sectionText("Replace the current subtitle track?"),
                                sectionText("Replace the current subtitle track?"), QMessageBox::NoButton, this);
    box->setObjectName("replaceConfirm");
    box->setInformativeText(
        sectionText("Generating replaces the current subtitles and clears their translation. This is one undo step."));
    QPushButton* replace = box->addButton(sectionText("Replace"), QMessageBox::DestructiveRole);
    replace->setObjectName("replace");
    QPushButton* cancel = box->addButton(sectionText("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName("cancel");
    // Enter keeps the existing subtitles; replacing them takes a deliberate click.
    box->setDefaultButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    replaceConfirm_ = box;
    connect(box, &QMessageBox::buttonClicked, this, [this, replace](QAbstractButton* clicked) {
        // Cleared for either answer, and before the run starts, so that a later request can ask
        // again.
        replaceConfirm_ = nullptr;
        if (clicked == replace) startGeneration();
    });
    box->open();
}

// Reads the filter, locale, line width and target now. After a question, that means their values
// at the time of the answer, not of the first click.
void TranscriptionSection::startGeneration() {
    std::optional<std::string> target;
    // Without a target the task is asked only to transcribe. That happens when the box is off or
    // no language has been chosen.
    if (translateAfter_ && !targetLanguageID_.empty()) target = targetLanguageID_;
    task_.start(project_, clipFilter(), sourceLocaleID_, maxLineEms(), target);
}

// Stores 1 or 2 whatever comes in: 0 becomes 1 and 5 becomes 2. The value lives in the project,
// and an unchanged one is not written again.
void TranscriptionSection::setLinesPerSubtitle(int lines) {
    const int stored = lines < 2 ? 1 : 2;
    if (project_.state().subtitleMaxLines == stored) return;
    project_.setSubtitleMaxLines(stored);
}

void TranscriptionSection::setTranslateAfter(bool on) {
    if (on == translateAfter_) return;
    translateAfter_ = on;
    refresh();
}

void TranscriptionSection::setOnlySelected(bool on) {
    if (on == onlySelected_) return;
    onlySelected_ = on;
    refresh();
}

// Rebuilds the rows from the target list. The caller must hold filling_, because clearing, adding
// and selecting each can move the index and would otherwise be taken for the user's pick.
void TranscriptionSection::fillTargetPicker() {
    target_->clear();
    for (const auto& language : targetLanguages_) {
        const std::string name = SubtitleTranslationService::displayName(language.language);
        // The download hint appears only when the status is known, so a language still being
        // checked is listed by its plain name.
        const bool needsDownload = language.statusIsKnown && language.status == LanguageAvailability::Status::supported;
        const std::string row = needsDownload ? localizedFormat("%@ (needs download)", name) : name;
        target_->addItem(QString::fromStdString(row), QString::fromStdString(language.id()));
    }
    // If the target is not in the list, findData returns -1 and the picker shows no selection.
    target_->setCurrentIndex(target_->findData(QString::fromStdString(targetLanguageID_)));
}

// Rewrites the whole section from current state, so it can be called after any change without
// knowing what changed. Item texts are renamed in place, which keeps the picker's selection.
void TranscriptionSection::refresh() {
    PerfCounters::countBody("TranscriptionSection");
    filling_ = true;
    title_->setText(sectionText("Generate from audio"));
    const bool available = task_.isSpeechAvailable();
    unavailable_->setText(sectionText("Speech transcription isn't available on this computer."));
    unavailable_->setVisible(!available);
    settings_->setVisible(available);

    sourceTitle_->setText(sectionText("Source language"));
    source_->setItemText(0, sectionText("Auto-detect"));

    translateBox_->setText(sectionText("Translate after generating"));
    translateBox_->setChecked(translateAfter_);
    translateBox_->setEnabled(!targetLanguages_.empty());
    targetTitle_->setText(sectionText("Target language"));
    targetRow_->setVisible(translateAfter_);

    linesTitle_->setText(sectionText("Lines per subtitle"));
    lines_->setItemText(0, sectionText("1 line"));
    lines_->setItemText(1, sectionText("2 lines"));
    // Brings the picker back in line with the project when the value changed elsewhere. Anything
    // below 2 shows as one line, the same split that setLinesPerSubtitle makes.
    lines_->setCurrentIndex(project_.state().subtitleMaxLines < 2 ? 0 : 1);

    // The only-selected checkbox.
    PerfCounters::countBody("OnlySelectedClipsToggle");
    const auto selected = selectedAudibleClipIDs();
    // With nothing audible selected the box is hidden but its tick is kept. clipFilter ignores the
    // tick in that case and applies it again once audible clips are selected.
    onlySelectedBox_->setVisible(!selected.empty());
    onlySelectedBox_->setText(sectionText("Only the selected clips (%d)").replace("%d", QString::number(selected.size())));
    onlySelectedBox_->setChecked(onlySelected_);

    const bool busy = task_.isBusy();
    // Running and idle exclude each other, and both are hidden when speech recognition is
    // unavailable. The notes and the outcome sit in the idle block, so they do not show during a
    // run.
    running_->setVisible(available && busy);
    idle_->setVisible(available && !busy);
    stop_->setText(sectionText("Stop"));
    // Clamped before scaling, so a value outside 0 to 1 cannot leave the bar's range: 0.4567 gives
    // 456, and 1.2 gives 1000.
    progress_->setValue(static_cast<int>(std::clamp(task_.progress(), 0.0, 1.0) * 1000));
    stageLabel_->setText(QString::fromStdString(stageText(task_.stage())));
    const auto& partial = task_.volatileText();
    volatile_->setText(partial ? QString::fromStdString(*partial) : QString());
    volatile_->setVisible(partial && !partial->empty());

    generate_->setText(sectionText("Generate Subtitles"));
    // Uses the same filter as startGeneration, so the button is enabled only if the clips that
    // would be transcribed are not empty.
    generate_->setEnabled(!SubtitleAudibleClips::collect(project_.state(), clipFilter()).empty());
    const auto& note = task_.translationSkipNote();
    note_->setText(note ? QString::fromStdString(*note) : QString());
    note_->setVisible(note.has_value());
    noteSymbol_->setVisible(note.has_value());
    const auto& skipped = task_.skippedAssets();
    skipped_->setText(sectionText("Skipped unreadable sources: %@").replace("%@", joined(skipped)));
    skipped_->setVisible(!skipped.empty());
    skippedSymbol_->setVisible(!skipped.empty());
    const TranscriptionStage& stage = task_.stage();
    using Kind = TranscriptionStage::Kind;
    // Set on each refresh, so the red of a failure does not stay on the next result.
    keepToneInk(outcome_, stage.kind == Kind::failed ? QColor(0xd0, 0x30, 0x30) : QColor());
    switch (stage.kind) {
        case Kind::done:
            outcome_->setText(sectionText("Generated %d cues.").replace("%d", QString::number(stage.cueCount)));
            break;
        case Kind::failed:
            // For a failed stage the text is the message itself, whereas the reading and
            // transcribing stages use the same field for the name put into their wording.
            outcome_->setText(QString::fromStdString(stage.text));
            break;
        case Kind::cancelled:
            outcome_->setText(sectionText("Cancelled."));
            break;
        // Stages without a result clear the label, so the outcome of an earlier run does not
        // linger.
        default:
            outcome_->clear();
            break;
    }
    outcome_->setVisible(!outcome_->text().isEmpty());
    // The check mark belongs to success alone; failed and cancelled runs show their text without a
    // symbol.
    outcomeSymbol_->setVisible(stage.kind == Kind::done);
    filling_ = false;
}

}  // namespace tavlen
