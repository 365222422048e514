/*
 * Shows a batch conversion model as a file list with controls, and turns clicks, drops and keys
 * into calls on that model. The view keeps no file list or results of its own: the model's signals
 * lead to refreshRows(), which rebuilds the list, and refreshControls(), which updates the
 * buttons, format and folder name. Files arrive through the picker or a drop, and the two paths
 * differ in which names they accept. The pickers can be replaced through Services, and they answer
 * through callbacks that may come after the view is gone.
 */
#include "Tavlen/tools/batch/BatchConvertView.h"
#include "Tavlen/media/files/FileDialogListing.h"

#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/media/formatting/MediaFormatters.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/editor/widgets/UIText.h"
#include "Tavlen/tools/BatchConvertModel.h"
#include "Tavlen/tools/burnin/StandaloneSubtitleStore.h"
#include "Tavlen/tools/queueviews/QueueStatusSymbol.h"
#include "Tavlen/editor/widgets/ElidedLabel.h"
#include "core/subtitles/SubtitleFormat.h"
#include "Tavlen/editor/widgets/ToneInk.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <set>

namespace fs = std::filesystem;

namespace tavlen {
namespace {

// Kept as the untranslated text; retranslate() passes it through uiText().
constexpr const char* kEmptyList = "Drop subtitle files here, or click Add Files…";

// Result colours that read on light and dark backgrounds alike.
const QColor kConvertedInk(0x2e, 0xa0, 0x43);
const QColor kFailedInk(0xe0, 0x3b, 0x3b);

// Without an ink the label takes its own palette's placeholder colour, the neutral look of a row
// that has no result yet.
void setInk(QLabel* label, std::optional<QColor> ink) {
    const QColor colour = ink ? *ink : label->palette().color(QPalette::PlaceholderText);
    // Inside a list the label may draw with the text role rather than the window text role.
    keepToneInk(label, colour, QPalette::WindowText);
    keepToneInk(label, colour, QPalette::Text);
}

// Builds one filter with space-separated patterns, so files of every supported type show together
// rather than under separate filters.
QString panelFilter() {
    QStringList patterns;
    for (const std::string& type : subtitleFileTypes()) patterns << QStringLiteral("*.") + QString::fromStdString(type);
    return patterns.join(' ');
}

// Returns as soon as the panel is open; `done` runs later, when files are accepted. Cancelling
// emits no filesSelected, so `done` is then not called. The panel deletes itself on closing, and
// the connection goes with it.
void openFilesPanel(QWidget* parent, std::function<void(std::vector<fs::path>)> done) {
    auto* panel = new QFileDialog(parent);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::ExistingFiles);
    listSpecialFilesByName(*panel);
    panel->setNameFilter(panelFilter());
    QObject::connect(panel, &QFileDialog::filesSelected, panel, [done = std::move(done)](const QStringList& chosen) {
        std::vector<fs::path> files;
        for (const QString& f : chosen) files.emplace_back(f.toStdString());
        done(files);
    });
    panel->open();
}

// Works like openFilesPanel(), but hands over a single folder. Cancelling likewise leaves `done`
// uncalled.
void openFolderPanel(QWidget* parent, std::function<void(std::optional<fs::path>)> done) {
    auto* panel = new QFileDialog(parent);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::Directory);
    listSpecialFilesByName(*panel);
    panel->setOption(QFileDialog::ShowDirsOnly, true);
    QObject::connect(panel, &QFileDialog::filesSelected, panel, [done = std::move(done)](const QStringList& chosen) {
        done(chosen.isEmpty() ? std::nullopt : std::optional<fs::path>(chosen.front().toStdString()));
    });
    panel->open();
}

}  // namespace

// A null model selects the shared one, and an empty picker function selects the matching Qt panel
// above, so a caller can replace any of the three separately.
BatchConvertView::BatchConvertView(Services services, QWidget* parent)
    : FileDropToolView(parent),
      model_(services.model ? services.model : &BatchConvertModel::shared()),
      pickFiles_(std::move(services.pickFiles)),
      pickFolder_(std::move(services.pickFolder)) {
    setObjectName("batchConvertTool");
    setMinimumSize(520, 360);
    if (!pickFiles_) pickFiles_ = openFilesPanel;
    if (!pickFolder_) pickFolder_ = openFolderPanel;

    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);

    list_ = new QListWidget(this);
    list_->setObjectName("batchFiles");
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setUniformItemSizes(true);
    // Lets eventFilter() see the list's key presses before the list handles them.
    list_->installEventFilter(this);
    empty_ = new QLabel(this);
    empty_->setObjectName("batchEmptyPrompt");
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    empty_->setForegroundRole(QPalette::PlaceholderText);
    empty_->setContentsMargins(0, 40, 0, 40);
    empty_->setAutoFillBackground(true);
    empty_->setBackgroundRole(QPalette::Base);
    column->addWidget(list_, 1);
    // The list and the prompt have the same stretch and take turns in the same place:
    // refreshRows() shows exactly one of them.
    column->addWidget(empty_, 1);

    auto* fileRow = new QHBoxLayout;
    addFiles_ = helpButton(this, "batchAddFiles", "Pick subtitle files to convert");
    clear_ = helpButton(this, "batchClear", "Empty the list");
    fileRow->addWidget(addFiles_);
    fileRow->addWidget(clear_);
    fileRow->addStretch(1);
    column->addLayout(fileRow);

    auto* formatRow = new QHBoxLayout;
    targetTitle_ = new QLabel(this);
    target_ = new QComboBox(this);
    target_->setObjectName("batchTarget");
    // Each entry carries its format's enum value as data, so choosing and looking up a format do
    // not depend on the order of the entries. The name is passed with its length because a view
    // need not end in a zero byte.
    for (SubtitleFormat f : SubtitleFormats::allCases)
        target_->addItem(QString::fromUtf8(displayName(f).data(), static_cast<int>(displayName(f).size())),
                         static_cast<int>(f));
    targetTitle_->setBuddy(target_);
    folder_ = helpButton(this, "batchOutputFolder", "Where converted files are written; defaults to next to the source");
    folderName_ = new ElidedLabel(this);
    folderName_->setObjectName("batchFolderName");
    folderName_->setForegroundRole(QPalette::PlaceholderText);
    formatRow->addWidget(targetTitle_);
    formatRow->addWidget(target_);
    formatRow->addWidget(folder_);
    formatRow->addWidget(folderName_, 1);
    formatRow->addStretch(0);
    column->addLayout(formatRow);

    auto* convertRow = new QHBoxLayout;
    convertRow->addStretch(1);
    convert_ = helpButton(this, "batchConvert", "Convert every file in the list", HelpShortcut{HelpShortcut::returnKey().display, Qt::Key_Return, Qt::NoModifier});
    convertRow->addWidget(convert_);
    column->addLayout(convertRow);

    connect(addFiles_, &QPushButton::clicked, this, &BatchConvertView::pickFiles);
    connect(clear_, &QPushButton::clicked, this, [this] { model_->clear(); });
    connect(folder_, &QPushButton::clicked, this, &BatchConvertView::pickFolder);
    connect(convert_, &QPushButton::clicked, this, [this] { model_->convertAll(); });
    // activated is sent for the user's choices, not for setCurrentIndex(), so refreshControls()
    // can select an entry without writing back to the model.
    connect(target_, &QComboBox::activated, this, [this](int index) {
        model_->setTarget(static_cast<SubtitleFormat>(target_->itemData(index).toInt()));
    });
    connect(model_, &BatchConvertModel::filesChanged, this, &BatchConvertView::refreshRows);
    connect(model_, &BatchConvertModel::statusesChanged, this, &BatchConvertView::refreshRows);
    // filesChanged is connected here as well as to refreshRows(), since Clear and Convert depend
    // on whether the list is empty.
    for (auto signal : {&BatchConvertModel::targetChanged, &BatchConvertModel::outputDirectoryChanged,
                        &BatchConvertModel::filesChanged})
        connect(model_, signal, this, &BatchConvertView::refreshControls);
    // Runs once all widgets exist. It also calls refreshControls(), so with refreshRows() the view
    // matches a model that already holds files.
    retranslate();
    refreshRows();
}

// Drops may hold arbitrary files, so those whose name gives no known subtitle format are skipped
// silently.
void BatchConvertView::addDropped(const std::vector<fs::path>& files) {
    for (const fs::path& f : files)
        if (SubtitleFormats::detect(f.filename().string())) model_->add(f);
}

void BatchConvertView::pickFiles() {
    // The picker may answer after this view is destroyed; the guarded pointer turns that into a
    // no-op.
    QPointer<BatchConvertView> self(this);
    pickFiles_(this, [self](std::vector<fs::path> chosen) {
        // The panel's choice is taken as it is: no extension test.
        if (self)
            for (const fs::path& f : chosen) self->model_->add(f);
    });
}

void BatchConvertView::pickFolder() {
    QPointer<BatchConvertView> self(this);
    pickFolder_(this, [self](std::optional<fs::path> folder) {
        // An answer without a folder leaves the current output folder unchanged rather than
        // resetting it.
        if (self && folder) self->model_->setOutputDirectory(std::move(folder));
    });
}

// Rebuilds every row from the model, for a changed status as well as a changed file list. Clearing
// the list also drops its selection, and rows follow the model's order, which removeSelected()
// relies on.
void BatchConvertView::refreshRows() {
    PerfCounters::countBody("BatchConvertView");
    const auto& files = model_->files();
    list_->setVisible(!files.empty());
    empty_->setVisible(files.empty());
    list_->clear();
    for (const fs::path& file : files) {
        auto* item = new QListWidgetItem(list_);
        // Made without a parent; setItemWidget() below hands it to the list, which deletes it when
        // the rows are cleared.
        auto* row = new QWidget;
        row->setObjectName("batchRow");
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(6, 3, 8, 3);
        h->setSpacing(6);
        auto* icon = new QueueStatusSymbol(row);
        icon->setObjectName("batchRowSymbol");
        icon->setMark(QueueStatusSymbol::Mark::document);
        auto* name = new ElidedLabel(row);
        name->setObjectName("batchRowName");
        name->setFullText(QString::fromStdString(file.filename().string()));
        // A long error shortens rather than pushing the file name out of the row.
        auto* status = new ElidedLabel(row);
        status->setObjectName("batchRowStatus");
        status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        QFont callout = status->font();
        callout.setPixelSize(12);
        status->setFont(callout);
        // A file with a recorded status shows that text. One without shows its format's name, or
        // nothing when the name gives no format, as can happen with picked files.
        const auto found = model_->statuses().find(file);
        if (found != model_->statuses().end()) {
            status->setFullText(QString::fromStdString(found->second));
            // The leading "✓" is the sole mark of success: a status that does not start with it is
            // drawn in the failure colour, so the model's texts must keep that prefix.
            setInk(status, found->second.rfind("✓", 0) == 0 ? kConvertedInk : kFailedInk);
            status->setToolTip(status->fullText());
        } else if (auto format = SubtitleFormats::detect(file.filename().string())) {
            status->setFullText(QString::fromUtf8(displayName(*format).data(), static_cast<int>(displayName(*format).size())));
            setInk(status, std::nullopt);
        }
        h->addWidget(icon);
        h->addWidget(name, 1);
        h->addWidget(status, 1);
        // Taken after the row's children are in the layout, so that the hint includes them.
        item->setSizeHint(row->sizeHint());
        list_->setItemWidget(item, row);
    }
}

void BatchConvertView::refreshControls() {
    const bool empty = model_->files().empty();
    clear_->setEnabled(!empty);
    convert_->setEnabled(!empty);
    target_->setCurrentIndex(target_->findData(static_cast<int>(model_->target())));
    const auto& folder = model_->outputDirectory();
    // Shows the last path component, so "/out/subs" reads "subs". A path such as "/" has no file
    // name and is shown whole. The tooltip holds the full path.
    folderName_->setFullText(folder ? QString::fromStdString(folder->filename().empty() ? folder->string()
                                                                                          : folder->filename().string())
                                    : uiText("Same as source"));
    folderName_->setToolTip(folder ? QString::fromStdString(folder->string()) : QString());
}

// Sets all fixed texts in one place so that it can be called again after a language change. It
// ends with refreshControls() because "Same as source" is translated there.
void BatchConvertView::retranslate() {
    empty_->setText(uiText(kEmptyList));
    addFiles_->setText(uiText("Add Files…"));
    clear_->setText(uiText("Clear"));
    targetTitle_->setText(uiText("Target Format"));
    folder_->setText(uiText("Output Folder…"));
    convert_->setText(uiText("Convert"));
    refreshControls();
}

// Row numbers serve as offsets into the model's files. They go over in one call, because removing
// files one by one would shift the later offsets.
void BatchConvertView::removeSelected() {
    std::set<std::size_t> offsets;
    for (const QModelIndex& index : list_->selectionModel()->selectedRows())
        offsets.insert(static_cast<std::size_t>(index.row()));
    if (!offsets.empty()) model_->remove(offsets);
}

bool BatchConvertView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            removeSelected();
            // Returning true stops the key here, so the list does not handle it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void BatchConvertView::filesDropped(std::vector<fs::path> files) { addDropped(files); }

}  // namespace tavlen
