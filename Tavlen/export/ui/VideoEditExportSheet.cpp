/*
 * The export dialog: it gathers title, folder, resolution, encoding and subtitle choices and hands
 * one finished request to the exporter. The project supplies the timeline, and the exporter keeps
 * the settings, folder and title override, so those outlive a closed dialog. Signals from both,
 * and from the subtitle widgets, lead to refresh, which recomputes the whole dialog and then fits
 * its height to the screen. An export runs from requestExport, which may ask about replacing a
 * file, through startExport, which builds the request. The document generation tells whether a
 * title or a running export belongs to the document now open.
 */
#include "Tavlen/export/ui/VideoEditExportSheet.h"
#include "Tavlen/editor/widgets/UIText.h"

#include "Tavlen/editor/controller/DocumentSession.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/project/Localized.h"
#include "Tavlen/export/plan/ExportPlan.h"
#include "Tavlen/export/VideoEditExporter.h"
#include "Tavlen/editor/widgets/ElidedLabel.h"
#include "Tavlen/editor/widgets/EncodeSettingsSections.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/export/ui/ExportSheetChoices.h"
#include "Tavlen/export/ui/ExportSheetNaming.h"
#include "Tavlen/export/ui/ReplaceQuestion.h"
#include "Tavlen/export/ui/SubtitleExportViews.h"
#include "Tavlen/export/ui/VideoEditExportStatus.h"
#include "Tavlen/media/formatting/MediaFormatters.h"
#include "Tavlen/media/ffmpeg/MediaToolchain.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/media/subtitles/FontCatalogStore.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTransform>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace tavlen {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// QSettings cannot be copied; returning the fresh object directly works because it is constructed
// in the caller's place. Each call opens the user's settings file anew.
QSettings userSettings() { return QSettings(QSettings::IniFormat, QSettings::UserScope, "Tavlen", "Orvik"); }

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QLabel* secondary(QWidget* parent, const QString& text = {}) {
    auto* label = new QLabel(text, parent);
    // The palette's own secondary ink, so it follows the theme.
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// Bold is set either way, so leaving the last argument out also takes boldness away from a bold
// font.
QFont scaled(QFont font, double factor, bool bold = false) {
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

// One group of the form, like a section of a grouped settings form.
QGroupBox* section(QWidget* parent, const QString& header, QVBoxLayout*& content) {
    // The box comes back as the result and its layout through the reference, since callers add
    // rows to the layout but place the box themselves.
    auto* box = new QGroupBox(header, parent);
    content = new QVBoxLayout(box);
    content->setSpacing(8);
    return box;
}

}  // namespace

// Holds references to the project and the exporter, so both must outlive the dialog. The widgets
// are built first and connected to the model afterwards; the closing refresh touches nearly all of
// them and so has to come last.
VideoEditExportSheet::VideoEditExportSheet(VideoEditProject& project, VideoEditExporter& exporter, QWidget* parent)
    : QDialog(parent), project_(project), exporter_(exporter) {
    setWindowTitle(uiText("Export Video"));
    setFixedWidth(420);
    advancedExpanded_ = userSettings().value(QStringLiteral("videoEditExportAdvancedExpanded"), false).toBool();
    confirm_ = [this](const QString& title, const QString& message) { return askToReplace(this, title, message); };
    chooseFolder_ = [](const std::filesystem::path& start) { return chooseFolder(start); };
    // Kept as a function, so the toolchain is asked at the start of each export and not when the
    // dialog is built.
    runtime_ = [] { return MediaToolchain::shared().runtime(); };

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Header.
    auto* header = new QWidget(this);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(14, 14, 14, 14);
    headerLayout->setSpacing(10);
    auto* titleRow = new QHBoxLayout;
    auto* heading = new QLabel(uiText("Export Video"), header);
    heading->setFont(scaled(heading->font(), 1.15, true));
    duration_ = secondary(header);
    duration_->setObjectName(QStringLiteral("duration"));
    QFont digits = duration_->font();
    digits.setFamily(QStringLiteral("monospace"));
    duration_->setFont(digits);
    titleRow->addWidget(heading);
    titleRow->addStretch(1);
    titleRow->addWidget(duration_);
    headerLayout->addLayout(titleRow);
    picker_ = new QWidget(header);
    auto* pickerLayout = new QHBoxLayout(picker_);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(0);
    pickerGroup_ = new QButtonGroup(picker_);
    auto* whole = new QToolButton(picker_);
    whole->setText(uiText("Full timeline"));
    selectedSegment_ = new QToolButton(picker_);
    selectedSegment_->setObjectName(QStringLiteral("selectedOnly"));
    for (auto [button, id] : {std::pair{whole, 0}, std::pair{selectedSegment_, 1}}) {
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        pickerGroup_->addButton(button, id);
        pickerLayout->addWidget(button);
    }
    whole->setChecked(true);
    // idClicked reports clicks by the user, not setChecked calls, so refresh can set the buttons
    // without coming back here. Id 1 is the selection, id 0 the full timeline.
    connect(pickerGroup_, &QButtonGroup::idClicked, this, [this](int id) { setSelectionOnly(id == 1); });
    headerLayout->addWidget(picker_);
    audioNote_ = new QLabel(uiText("Only audio is selected, so this exports an audio file (.m4a)."), header);
    audioNote_->setObjectName(QStringLiteral("audioOnlyNote"));
    audioNote_->setFont(scaled(audioNote_->font(), 0.85));
    audioNote_->setWordWrap(true);
    audioNote_->setForegroundRole(QPalette::PlaceholderText);
    headerLayout->addWidget(audioNote_);
    root->addWidget(header);
    root->addWidget(divider(this));

    // The form scrolls when the sheet would be taller than the screen, so that the header and the
    // footer with Export and Close stay in view.
    body_ = new QScrollArea(this);
    body_->setObjectName(QStringLiteral("exportBody"));
    body_->setFrameShape(QFrame::NoFrame);
    body_->setWidgetResizable(true);
    body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body_->setFixedHeight(1);  // set to the form's height at every refresh
    form_ = new QWidget(body_);
    auto* formLayout = new QVBoxLayout(form_);
    formLayout->setContentsMargins(14, 10, 14, 10);
    formLayout->setSpacing(10);
    QVBoxLayout* mainRows = nullptr;
    formLayout->addWidget(section(form_, {}, mainRows));

    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(4);
    titleLine->addWidget(new QLabel(uiText("Title"), form_));
    title_ = new QLineEdit(form_);
    title_->setObjectName(QStringLiteral("title"));
    extension_ = secondary(form_);
    titleLine->addWidget(title_, 1);
    titleLine->addWidget(extension_);
    mainRows->addLayout(titleLine);
    // textChanged also fires for text set by code, so setTitle takes the same path as typing.
    connect(title_, &QLineEdit::textChanged, this, &VideoEditExportSheet::titleEdited);

    // Orange caption, its symbol before it, as readable as the theme's background lets it be.
    replaceWarning_ = new SymbolCaption(SymbolCaption::Tone::warning, false, form_);
    replaceWarning_->setObjectName(QStringLiteral("replaceWarning"));
    mainRows->addWidget(replaceWarning_);

    auto* folderLine = new QHBoxLayout;
    folderLine->setSpacing(6);
    folderLine->addWidget(new QLabel(uiText("Export to"), form_));
    folder_ = new ElidedLabel(form_);
    folder_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    folder_->setObjectName(QStringLiteral("folder"));
    // The whole path, not abbreviated, as the instant help rather than the elided text.
    folder_->setShowsFullTextAsToolTip(false);
    instantHelp(folder_, [this] { return q(destinationFolder().string()); });
    folder_->setMaximumWidth(230);
    folder_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    folder_->setForegroundRole(QPalette::PlaceholderText);
    auto* chooseButton = new QToolButton(form_);
    chooseButton->setObjectName(QStringLiteral("chooseFolder"));
    chooseButton->setIcon(SymbolIcon::icon("folder"));
    // A desktop without the folder symbol would otherwise show an empty button.
    if (chooseButton->icon().isNull()) chooseButton->setText(QStringLiteral("…"));
    instantHelp(chooseButton, "Choose the folder to export into");
    connect(chooseButton, &QToolButton::clicked, this, &VideoEditExportSheet::chooseExportFolder);
    folderLine->addStretch(1);
    folderLine->addWidget(folder_, 0, Qt::AlignRight);
    folderLine->addWidget(chooseButton);
    mainRows->addLayout(folderLine);

    resolutionRow_ = new QWidget(form_);
    auto* resolutionLine = new QHBoxLayout(resolutionRow_);
    resolutionLine->setContentsMargins(0, 0, 0, 0);
    resolutionLine->setSpacing(8);
    resolutionLine->addWidget(new QLabel(uiText("Resolution"), resolutionRow_));
    resolutionLine->addStretch(1);
    resolution_ = new QComboBox(resolutionRow_);
    resolution_->setObjectName(QStringLiteral("resolution"));
    resolution_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    fps_ = secondary(resolutionRow_);
    fps_->setObjectName(QStringLiteral("fps"));
    instantHelp(fps_, "The frame rate follows the project");
    resolutionLine->addWidget(resolution_);
    resolutionLine->addWidget(fps_);
    mainRows->addWidget(resolutionRow_);
    // activated fires for a choice by the user and not when refresh empties and refills the list,
    // so filling the list cannot change the stored setting. The item's data carries the limit as a
    // number, put there by refresh.
    connect(resolution_, &QComboBox::activated, this, [this](int index) {
        ExportSheetChoices::chooseResolution(exporter_, static_cast<ResolutionLimit>(resolution_->itemData(index).toInt()));
    });

    QVBoxLayout* burnRows = nullptr;
    burnInSection_ = section(form_, {}, burnRows);
    // The burn-in toggle and the subtitle file list share subtitleOptions_, and preparedTimeline
    // reads the same object when the export starts.
    burnIn_ = new SubtitleBurnInToggle(subtitleOptions_, burnInSection_);
    burnRows->addWidget(burnIn_);
    formLayout->addWidget(burnInSection_);

    QVBoxLayout* advancedRows = nullptr;
    formLayout->addWidget(section(form_, {}, advancedRows));
    advancedButton_ = new QPushButton(form_);
    advancedButton_->setObjectName(QStringLiteral("advanced"));
    advancedButton_->setFlat(true);
    advancedButton_->setAutoDefault(false);
    instantHelp(advancedButton_, [this] {
        return advancedExpanded_ ? uiText("Hide the advanced settings") : uiText("Show the advanced settings");
    });
    // The button carries no text of its own; its row of labels is laid out inside it, so that the
    // whole line can be clicked.
    auto* advancedLine = new QHBoxLayout(advancedButton_);
    advancedLine->setContentsMargins(4, 2, 4, 2);
    advancedLine->setSpacing(6);
    chevron_ = secondary(advancedButton_);
    chevron_->setFont(scaled(chevron_->font(), 0.85, true));
    advancedLine->addWidget(chevron_);
    advancedLine->addWidget(new QLabel(uiText("Advanced"), advancedButton_));
    advancedLine->addSpacing(12);
    advancedSummary_ = new ElidedLabel(advancedButton_, Qt::ElideRight);  // cut at its end
    advancedSummary_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    advancedSummary_->setObjectName(QStringLiteral("advancedSummary"));
    advancedSummary_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    advancedSummary_->setForegroundRole(QPalette::PlaceholderText);
    advancedLine->addWidget(advancedSummary_, 1);
    advancedButton_->setMinimumHeight(advancedButton_->sizeHint().height() + 6);
    // The labels lie on top of the button and must let the mouse through, so that a click on them
    // reaches it.
    for (QLabel* child : advancedButton_->findChildren<QLabel*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(advancedButton_, &QPushButton::clicked, this, [this] { setAdvancedExpanded(!advancedExpanded_); });
    advancedRows->addWidget(advancedButton_);

    advanced_ = new QWidget(form_);
    auto* advancedLayout = new QVBoxLayout(advanced_);
    advancedLayout->setContentsMargins(0, 0, 0, 0);
    advancedLayout->setSpacing(10);
    // The encode form draws its own sections; what it edits goes straight into the exporter,
    // which stores it at once.
    encodeForm_ = new EncodeSettingsSections(EncodeSettingsSections::Pipeline::timeline, advanced_);
    // Filled before the edited signal is connected, so this first fill cannot arrive at the
    // exporter as an edit.
    encodeForm_->setSettings(exporter_.settings());
    connect(encodeForm_, &EncodeSettingsSections::edited, this,
            [this](const VideoEncodeSettings& settings) { exporter_.setSettings(settings); });
    // Settings also change outside the form, through the resolution list or Restore Defaults. This
    // connection brings such changes back into it.
    connect(&exporter_, &VideoEditExporter::settingsChanged, encodeForm_,
            [this] { encodeForm_->setSettings(exporter_.settings()); });
    // Its captions wrap: it keeps the height it asks for rather than being squeezed to fit.
    encodeForm_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    advancedLayout->addWidget(encodeForm_);
    QVBoxLayout* fileRows = nullptr;
    subtitleFilesSection_ = section(advanced_, uiText("Subtitle files"), fileRows);
    subtitleFiles_ = new SubtitleFilesExport(subtitleOptions_, subtitleFilesSection_);
    fileRows->addWidget(subtitleFiles_);
    advancedLayout->addWidget(subtitleFilesSection_);
    QVBoxLayout* restoreRows = nullptr;
    auto* restoreSection = section(advanced_, {}, restoreRows);
    restoreDefaults_ = new QPushButton(uiText("Restore Defaults"), restoreSection);
    restoreDefaults_->setObjectName(QStringLiteral("restoreDefaults"));
    restoreDefaults_->setAutoDefault(false);
    instantHelp(restoreDefaults_, "Put every advanced setting back to its default");
    connect(restoreDefaults_, &QPushButton::clicked, this, [this] { exporter_.resetAdvancedSettings(); });
    restoreRows->addWidget(restoreDefaults_, 0, Qt::AlignLeft);
    advancedLayout->addWidget(restoreSection);
    formLayout->addWidget(advanced_);
    formLayout->addStretch(1);
    body_->setWidget(form_);
    root->addWidget(body_);
    root->addWidget(divider(this));

    // Footer.
    auto* footer = new QWidget(this);
    auto* footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(14, 14, 14, 14);
    footerLayout->setSpacing(10);
    // The generation is passed as a function because the project may open another document during
    // the life of the dialog.
    status_ = new VideoEditExportStatus(exporter_, [this] { return project_.documentGeneration(); }, footer);
    footerLayout->addWidget(status_);
    auto* buttons = new QHBoxLayout;
    auto* close = new QPushButton(uiText("Close"), footer);
    close->setObjectName(QStringLiteral("close"));
    // In a dialog an auto-default button takes over Return while it has the focus. It is switched
    // off here and on Stop, so that Return stays with Export.
    close->setAutoDefault(false);
    instantHelp(close, "Close the export panel");
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    stop_ = new QPushButton(uiText("Stop"), footer);
    stop_->setObjectName(QStringLiteral("stop"));
    stop_->setAutoDefault(false);
    instantHelp(stop_, "Cancel the export");
    connect(stop_, &QPushButton::clicked, this, [this] { exporter_.cancel(); });
    export_ = new QPushButton(uiText("Export"), footer);
    export_->setObjectName(QStringLiteral("export"));
    export_->setIcon(SymbolIcon::icon("square.and.arrow.up"));
    export_->setDefault(true);
    // The dialog's default button answers Return itself; the badge only says so.
    instantHelp(export_, "Render the timeline to a video file", HelpShortcut::returnKey());
    connect(export_, &QPushButton::clicked, this, &VideoEditExportSheet::requestExport);
    buttons->addWidget(close);
    buttons->addStretch(1);
    buttons->addWidget(stop_);
    buttons->addWidget(export_);
    footerLayout->addLayout(buttons);
    root->addWidget(footer);

    // All sources share one full refresh, so no signal needs to know which widgets depend on it.
    auto update = [this] { refresh(); };
    connect(&project_, &VideoEditProject::stateChanged, this, update);
    connect(&project_, &VideoEditProject::selectionChanged, this, update);
    connect(&project_, &VideoEditProject::documentURLChanged, this, update);
    connect(&exporter_, &VideoEditExporter::isExportingChanged, this, update);
    connect(&exporter_, &VideoEditExporter::ownerChanged, this, update);
    connect(&exporter_, &VideoEditExporter::finishedURLChanged, this, update);
    connect(&exporter_, &VideoEditExporter::settingsChanged, this, update);
    connect(&exporter_, &VideoEditExporter::exportFolderChanged, this, update);
    connect(burnIn_, &SubtitleBurnInToggle::optionsChanged, this, update);
    connect(subtitleFiles_, &SubtitleFilesExport::optionsChanged, this, update);
    refresh();
}

VideoEditExportSheet::~VideoEditExportSheet() = default;

// selectionOnly_ holds the wish, this the effect. With the wish set and no clip selected the full
// timeline is exported, and the wish takes hold again as soon as a clip is selected.
bool VideoEditExportSheet::effectiveSelectionOnly() const {
    return selectionOnly_ && !project_.selection().clipIDs.empty();
}

// The timeline as the picker asks for it. Duration, audio-only test, canvas size and the export
// itself start from this state, so the panel describes what will be rendered.
TimelineState VideoEditExportSheet::exportTimeline() const { return project_.exportState(effectiveSelectionOnly()); }

bool VideoEditExportSheet::isAudioOnlyExport() const { return VideoEditExportGraph::isAudioOnly(exportTimeline()); }

std::string VideoEditExportSheet::defaultTitle() const {
    return ExportSheetNaming::defaultTitle(project_.documentURL(), project_.state());
}

std::filesystem::path VideoEditExportSheet::destinationFolder() const {
    // Without a stored folder, the project's outputs go where its other outputs go by default.
    if (auto stored = exporter_.usableExportFolder()) return *stored;
    return project_.document().workspaceFolder();
}

// The default title is passed as the fallback for the typed one, and whether the export is audio
// only also goes into the name. Both are read at the time of the call, so the path can change with
// the selection.
std::filesystem::path VideoEditExportSheet::outputURL() const {
    return ExportSheetNaming::outputURL(destinationFolder(), title_->text().toStdString(), isAudioOnlyExport(),
                                        defaultTitle());
}

// Decides about the note under the title from the output path and the exporter's last finished
// file. It does not hold anything back; requestExport looks at the disk itself.
bool VideoEditExportSheet::showsReplaceWarning() const {
    return ExportSheetNaming::showsReplaceWarning(outputURL(), exporter_.finishedURL());
}

void VideoEditExportSheet::setSelectionOnly(bool selectionOnly) {
    selectionOnly_ = selectionOnly;
    refresh();
}

void VideoEditExportSheet::setTitle(const QString& title) { title_->setText(title); }

// The choice is stored at once, and the next dialog reads it in its constructor.
void VideoEditExportSheet::setAdvancedExpanded(bool expanded) {
    advancedExpanded_ = expanded;
    userSettings().setValue(QStringLiteral("videoEditExportAdvancedExpanded"), expanded);
    refresh();
}

void VideoEditExportSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A line being typed is written first, so the panel shows and exports it as it reads: the
    // sheet is a window of its own, and moving to it does not end the line's editing.
    project_.commitSubtitleDraft();
    FontCatalogStore::shared().loadIfNeeded();
    const auto& custom = exporter_.titleOverride;
    // A typed title counts only for the document it was typed for. If it was stored at generation
    // 4 and the project is now at 5, the default title is shown, and titleEdited below then drops
    // the old override.
    const bool ours = custom && static_cast<std::uint64_t>(custom->generation) == project_.documentGeneration();
    title_->setText(ours ? q(custom->title) : q(defaultTitle()));
    titleEdited();  // also when the text did not change
    // The window manager frames the sheet after it is shown: fit again once the frame is known,
    // and whenever the sheet moves to another screen.
    QTimer::singleShot(0, this, &VideoEditExportSheet::fitToScreen);
    QTimer::singleShot(200, this, &VideoEditExportSheet::fitToScreen);
    // The native window exists only once the dialog has been shown, so the connection is made
    // here. The flag keeps later showings from connecting it again.
    if (QWindow* window = windowHandle(); window && !screenWatched_) {
        screenWatched_ = true;
        connect(window, &QWindow::screenChanged, this, &VideoEditExportSheet::fitToScreen);
    }
}

// Stores the title with the document's generation as soon as it differs from the default. A text
// equal to the default clears the override, so the title goes on following the default when that
// changes. An emptied field is stored as an override too, although the file name then falls back
// to the default.
void VideoEditExportSheet::titleEdited() {
    const std::string title = title_->text().toStdString();
    if (title == defaultTitle()) exporter_.titleOverride.reset();
    else exporter_.titleOverride = VideoEditExporter::TitleOverride{static_cast<long long>(project_.documentGeneration()), title};
    refresh();
}

// Recomputes the whole dialog from project, exporter and options; it keeps no record of what
// changed. The timeline is fetched once near the top and reused for most rows.
void VideoEditExportSheet::refresh() {
    // The setters below can emit signals that lead back here. A nested call is dropped, not
    // queued, since the running one is already reading the current state.
    if (refreshing_) return;
    refreshing_ = true;
    PerfCounters::countBody("VideoEditExportSheet");
    const TimelineState timeline = exportTimeline();
    const bool audioOnly = VideoEditExportGraph::isAudioOnly(timeline);
    const bool exporting = exporter_.isExporting();
    const std::size_t selected = project_.selection().clipIDs.size();

    duration_->setText(q(formatDuration(timeline.duration())));
    picker_->setVisible(selected > 0);
    picker_->setEnabled(!exporting);
    // The number is put in after translation, so a translated text may place it where its grammar
    // needs it.
    selectedSegment_->setText(uiText("Selected only (%d)").replace(QStringLiteral("%d"), QString::number(selected)));
    // The buttons show the wish and not the effect. The two differ only without a selection, and
    // then the picker is hidden.
    pickerGroup_->button(selectionOnly_ ? 1 : 0)->setChecked(true);
    // The note speaks of a selection, so a full timeline that holds only audio does not show it,
    // though its file also ends in .m4a.
    audioNote_->setVisible(selected > 0 && selectionOnly_ && audioOnly);

    // Any running export locks the form, also one that belongs to another project. The footer lies
    // outside the form and stays usable.
    form_->setEnabled(!exporting);
    const std::string fallback = defaultTitle();
    title_->setPlaceholderText(q(fallback));
    extension_->setText(audioOnly ? QStringLiteral(".m4a") : QStringLiteral(".mp4"));
    const auto output = outputURL();
    replaceWarning_->setVisible(showsReplaceWarning());
    replaceWarning_->setContent("exclamationmark.triangle.fill",
                                q(localizedFormat("“%@” is already in this folder. Exporting will replace it.",
                                                  output.filename().string())));
    const auto folder = destinationFolder();
    folder_->setFullText(q(ExportSheetNaming::abbreviatedPath(folder)));

    resolutionRow_->setVisible(!audioOnly);
    const auto canvas = timeline.canvasSize();
    const auto shown = ExportSheetChoices::shownResolution(exporter_.settings(), canvas.width, canvas.height);
    // The entries depend on the canvas, so the list is rebuilt on each refresh. If none matches
    // the shown limit, the first entry added stays current.
    resolution_->clear();
    for (const auto& entry : ExportSheetChoices::resolutions(canvas.width, canvas.height)) {
        resolution_->addItem(q(entry.label), static_cast<int>(entry.limit));
        if (entry.limit == shown) resolution_->setCurrentIndex(resolution_->count() - 1);
    }
    fps_->setText(uiText("%d fps").replace(QStringLiteral("%d"), QString::number(project_.state().frameRate.fps())));

    const bool subtitles = timeline.subtitle.has_value();
    // Burning in needs a picture, so an audio-only export hides this section. The subtitle files
    // are written separately and stay on offer further down.
    burnInSection_->setVisible(subtitles && !audioOnly);
    burnIn_->setExportState(timeline);

    showChevron();
    advancedSummary_->setFullText(q(ExportSheetChoices::advancedSummary(exporter_.settings(), audioOnly)));
    advanced_->setVisible(advancedExpanded_);
    encodeForm_->setPipeline(audioOnly ? EncodeSettingsSections::Pipeline::timelineAudioOnly
                                       : EncodeSettingsSections::Pipeline::timeline);
    subtitleFilesSection_->setVisible(subtitles);
    // The stem comes from the same title and fallback as the video's name, so the subtitle files
    // are named after the video. This call also refreshes that view.
    subtitleFiles_->setTarget(timeline, folder, ExportSheetNaming::stem(title_->text().toStdString(), audioOnly, fallback));
    restoreDefaults_->setEnabled(!exporter_.advancedSettingsAreDefault());

    const auto& owner = exporter_.owner();
    // An export is ours when its owner's generation equals that of the open document. If ours
    // runs, Stop takes the place of Export. If another one runs, Export stays visible but
    // disabled. With none running, Export is enabled once the main track has a clip.
    const bool oursRunning =
        exporting && owner && static_cast<std::uint64_t>(owner->generation) == project_.documentGeneration();
    stop_->setVisible(oursRunning);
    export_->setVisible(!oursRunning);
    export_->setEnabled(!project_.state().mainClips.empty() && !exporting);
    // Cleared before the fitting, because that step resizes the dialog and no longer changes what
    // the rows say.
    refreshing_ = false;
    fitToScreen();
}

void VideoEditExportSheet::showChevron() {
    // The chevron symbol in the label's secondary ink, turned a quarter while the section is open;
    // a desktop without the symbol shows the matching arrow character.
    const QIcon icon = SymbolIcon::icon("chevron.right");
    const int side = chevron_->fontMetrics().height();
    QPixmap pm = icon.isNull() ? QPixmap() : icon.pixmap(QSize(side, side), devicePixelRatioF());
    if (pm.isNull()) {
        chevron_->setText(advancedExpanded_ ? QStringLiteral("▾") : QStringLiteral("▸"));
        return;
    }
    // The symbol keeps its shape and takes the ink of the label's current palette role. As this
    // runs in every refresh, a changed theme shows at the next one.
    QPainter tint(&pm);
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(pm.rect(), chevron_->palette().color(chevron_->foregroundRole()));
    tint.end();
    // A positive angle turns clockwise on screen, so the chevron that points right points down
    // while the section is open.
    if (advancedExpanded_) pm = pm.transformed(QTransform().rotate(90));
    chevron_->setPixmap(pm);
}

// Sets the height of the scroll area and, through it, that of the dialog. It may run at any time:
// before the first showing it works with an assumed frame, and the calls from showEvent correct
// that later.
void VideoEditExportSheet::fitToScreen() {
    // The form's own height at the sheet's width, then as much of it as the screen leaves room
    // for beside the header, the footer and the window's frame.
    form_->layout()->activate();
    const int width = this->width() > 0 ? this->width() : 420;
    // The form holds wrapping captions, so its height depends on its width; a plain size hint
    // would not take that into account.
    auto formHeight = [this](int wide) {
        return form_->hasHeightForWidth() ? form_->heightForWidth(wide) : form_->sizeHint().height();
    };
    int wanted = formHeight(width);
    // The body's own fixed height stands in the layout's total; what is left is everything else.
    const int total = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                    : layout()->totalSizeHint().height();
    // The body's height is fixed, so its minimum is exactly what it adds to the total. A total of
    // 900 with a body of 600 leaves 300 for header, footer and dividers.
    const int others = total - body_->minimumHeight();
    QScreen* where = screen();
    const QRect room = where ? where->availableGeometry() : QRect();
    // Until the window manager has framed the sheet, allow for a title bar of a usual height.
    const int frame = isVisible() && frameGeometry().height() > height() ? frameGeometry().height() - height() : 40;
    // On a screen with 1040 usable pixels, a frame of 40 and 300 for the rest, the body may take
    // 700. A form of 900 then scrolls within 700, while one of 500 gets its 500. Without a known
    // screen there is no limit.
    int cap = room.isValid() ? room.height() - frame - others : wanted;
    // On a very low screen the subtraction could leave next to nothing, or less than zero; 120
    // pixels keep the form usable by scrolling.
    cap = std::max(cap, 120);
    // A form that has to scroll loses the width of the scroll bar, and its captions may wrap into
    // more lines. The height is therefore measured again at the narrower width before it is
    // capped.
    if (wanted > cap) wanted = std::min(formHeight(width - body_->verticalScrollBar()->sizeHint().width()), cap);
    body_->setFixedHeight(std::min(wanted, cap));
    // The dialog's layout has to take in the body's new height before adjustSize reads it.
    layout()->activate();
    adjustSize();
    // A sheet that grew past the screen's bottom edge moves up into it.
    if (isVisible() && room.isValid()) {
        const QRect outer = frameGeometry();
        if (outer.bottom() > room.bottom() || outer.top() < room.top()) {
            // QRect's bottom is top plus height minus one, hence the added one. With the room's
            // bottom at 999 and a frame 800 high, the new top is 200; a frame that stood at 300
            // moves up by 100. A frame higher than the room is put at the room's top, so that its
            // title bar stays in reach.
            const int top = std::max(room.top(), room.bottom() + 1 - outer.height());
            move(x(), y() + (top - outer.top()));
        }
    }
}

// The way in for the Export button: asks before an existing file is replaced, then starts. When
// the user declines, the dialog stays open with nothing changed.
void VideoEditExportSheet::requestExport() {
    std::error_code ec;
    const auto output = outputURL();
    // The form with an error code does not throw; a path that cannot be examined gives false, and
    // the export then goes on without the question.
    if (std::filesystem::exists(output, ec)) {
        const QString title = q(localizedFormat("Replace “%@”?", output.filename().string()));
        const QString message = q(localizedFormat(
            "A file with this name is already in “%@”. Replacing it overwrites its contents.",
            output.parent_path().filename().string()));
        if (!confirm_(title, message)) return;
    }
    startExport();
}

// The timeline that is handed to the renderer. The dialog's rows use exportTimeline instead,
// because there the subtitles must still be visible for the burn-in line to describe them.
TimelineState VideoEditExportSheet::preparedTimeline() const {
    TimelineState timeline = exportTimeline();
    // Without burning in, both tracks are hidden rather than removed. The change is made on a
    // copy, so the project's own visibility stays as it is.
    if (!subtitleOptions_.burnIn) {
        timeline.subtitleHidden = true;
        timeline.translationHidden = true;
    }
    // An audio file has no picture to draw on, so the subtitle tracks are dropped from the copy
    // altogether, whatever the toggle says.
    if (VideoEditExportGraph::isAudioOnly(timeline)) {
        timeline.subtitle.reset();
        timeline.subtitleCompanion.reset();
    }
    return timeline;
}

void VideoEditExportSheet::startExport() {
    // Comes before the timeline is read, so that a line typed since the dialog was shown is part
    // of the export.
    project_.commitSubtitleDraft();
    TimelineState timeline = preparedTimeline();
    // Asked while timeline still holds its value; it is moved into the request further down.
    const bool audioOnly = VideoEditExportGraph::isAudioOnly(timeline);
    const auto folder = destinationFolder();
    // Stores the folder actually used. A default folder thereby becomes the stored one and also
    // serves the exports that follow.
    exporter_.setExportFolder(folder);
    // The project's own style, else the Burn In page's, as the sheet's burn-in line says.
    BurnInStyle style = project_.subtitleStyle();
    const auto output = ExportSheetNaming::outputURL(folder, title_->text().toStdString(), audioOnly, defaultTitle());
    // The catalogue's file of the style's family; none while the catalogue loads or does not
    // know the family (the burn-in then finds the face among the system's fonts).
    std::optional<std::filesystem::path> fontFile;
    if (const auto font = FontCatalogStore::shared().font(style.fontName)) fontFile = font->fileURL;
    // One exporter serves all projects and runs one export at a time, so a start during a running
    // export ends here.
    if (exporter_.isExporting()) return;

    ExportRequest request;
    // The request owns this timeline and shares it as constant, so edits made in the project
    // during the export do not reach it.
    request.state = std::make_shared<const TimelineState>(std::move(timeline));
    request.encode = ExportEncodeOptions::from(exporter_.settings());
    request.style = std::move(style);
    request.fontFile = fontFile;
    request.output = output;
    // The generation names the owner, and refresh compares it to decide between Stop and Export.
    // The display name goes along for people to read.
    exporter_.start({static_cast<long long>(project_.documentGeneration()), project_.displayName()},
                    runtime_(), std::move(request));
}

// The folder chooser opens at the current destination. An empty answer leaves the stored folder
// alone; a chosen one comes back into the dialog through exportFolderChanged.
void VideoEditExportSheet::chooseExportFolder() {
    if (const auto chosen = chooseFolder_(destinationFolder())) exporter_.setExportFolder(*chosen);
}

}  // namespace tavlen
