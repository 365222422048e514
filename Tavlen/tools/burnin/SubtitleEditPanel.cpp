/*
 * Shows one subtitle document as an editable table and sends changes to the document's owner: the
 * queue item whose id was set or, without one, the stand-alone store. Cell editors write through
 * the lines model into edit(), and the owner's signals lead back to refresh(), which redraws the
 * panel from document() instead of patching single widgets. The selection is kept as cue ids in
 * selection_ and copied to and from the table under a guard flag, so it outlives model resets.
 * Clock signals take a shorter path, refreshCurrentCue(), which moves the mark of the spoken line
 * and scrolls to it when that line changes. Saving and exporting share write(), which clears the
 * unsaved mark after a successful write to the document's own file.
 */
#include "Tavlen/tools/burnin/SubtitleEditPanel.h"
#include "Tavlen/media/files/FileDialogListing.h"
#include "Tavlen/editor/widgets/SymbolLabel.h"

#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/editor/widgets/ElidedLabel.h"
#include "Tavlen/editor/widgets/TimecodeField.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/editor/widgets/UIText.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/tools/EncodeQueue.h"
#include "Tavlen/tools/burnin/StandaloneSubtitleStore.h"
#include "Tavlen/tools/burnin/SubtitleFileSave.h"
#include "Tavlen/tools/burnin/SubtitleLinesModel.h"
#include "platform/system/AtomicFile.h"
#include "Tavlen/editor/widgets/ToneInk.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace fs = std::filesystem;

namespace tavlen {
namespace {

// The unsaved dot's style sheet spells the same colour as #f08a00, so a change here has to be made
// there too if the notice and the dot are to match.
const QColor kPanelOrange(0xf0, 0x8a, 0x00);

// Start and end cells: a timecode field that hands the table only well-formed times.
class TimecodeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The field gets two closures instead of a value. The persistent index follows its cell when
    // rows are inserted or removed above it and turns invalid when the row goes or the model is
    // reset; from then on reads give 0.0 and writes are dropped. The const_cast is needed because
    // an index hands out its model as const, while setData() is not.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        QPersistentModelIndex at(index);
        auto* model = const_cast<QAbstractItemModel*>(index.model());
        return new TimecodeField({[at] { return at.isValid() ? at.data(Qt::EditRole).toDouble() : 0.0; },
                                  [at, model](double v) {
                                      if (at.isValid()) model->setData(at, v, Qt::EditRole);
                                  }},
                                 parent);
    }
    // The index is ignored here, as are the model and index in setModelData(): the closures from
    // createEditor() already tie the field to its cell.
    void setEditorData(QWidget* editor, const QModelIndex&) const override { static_cast<TimecodeField*>(editor)->refresh(); }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const override {
        static_cast<TimecodeField*>(editor)->commit();
    }
};

// Text cells: a few lines of plain text, written on every change.
class CueTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Each keystroke emits commitData(), which makes the view call setModelData(), so the document
    // follows the typing without waiting for the editor to close.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* edit = new QPlainTextEdit(parent);
        edit->setObjectName("cueTextEditor");
        // Tab moves the focus on instead of putting a tab character into the subtitle.
        edit->setTabChangesFocus(true);
        edit->setFrameShape(QFrame::NoFrame);
        // createEditor() is const, but emitting commitData() needs a non-const delegate. Passing
        // the delegate as the connection's context also ends the connection when the delegate is
        // destroyed.
        auto* self = const_cast<CueTextDelegate*>(this);
        QObject::connect(edit, &QPlainTextEdit::textChanged, self, [self, edit] {
            emit self->commitData(edit);
            // The row height is read back from the property that updateEditorGeometry() stores.
            // Before that has run the property is unset and reads as 0, so the height then comes
            // from the text alone.
            fitHeight(edit, edit->property(kRowHeight).toInt());
        });
        return edit;
    }
    // The view may call this again while the user types, since each keystroke changes the model.
    // Equal text is left alone, because setPlainText() would throw away the cursor position and
    // the undo history.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* edit = static_cast<QPlainTextEdit*>(editor);
        const QString text = index.data(Qt::EditRole).toString();
        if (edit->toPlainText() != text) {
            // Without the blocker, filling the editor would emit textChanged and commit the text
            // straight back to the model.
            const QSignalBlocker quiet(edit);
            edit->setPlainText(text);
            edit->moveCursor(QTextCursor::End);
        }
    }
    // Only a change of the content writes: the table also hands the text over when the editor
    // closes, and writing it again would mark a document edited that nobody changed.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        const QString text = static_cast<QPlainTextEdit*>(editor)->toPlainText();
        if (text != index.data(Qt::EditRole).toString()) model->setData(index, text, Qt::EditRole);
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // The cell's width has to be set before fitHeight() runs, because the text is wrapped at
        // the viewport's width. The row height is stored on the editor since the textChanged
        // handler has no style option to take it from.
        editor->setGeometry(option.rect);
        editor->setProperty(kRowHeight, option.rect.height());
        fitHeight(static_cast<QPlainTextEdit*>(editor), option.rect.height());
    }

private:
    static constexpr const char* kRowHeight = "rowHeight";

    // Grows from the row's height to three lines as the text wraps while the user types,
    // over the rows below; past three lines the editor scrolls.
    static void fitHeight(QPlainTextEdit* edit, int rowHeight) {
        // Works in whole lines of the editor's font. The width is kept at 1 or more so that a very
        // narrow column still gives a usable rectangle, and the rectangle is tall enough not to
        // limit the measured text.
        const QFontMetrics fm(edit->font());
        const int margin = static_cast<int>(edit->document()->documentMargin());
        const int width = std::max(1, edit->viewport()->width() - 2 * margin);
        const QRect text = fm.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, edit->toPlainText());
        // Rounds up to whole lines, then limits the result to 1 to 3. With a line spacing of 16, a
        // text 33 pixels high gives (33 + 15) / 16 = 3 lines; an empty text gives 0, which becomes
        // 1.
        const int lines = std::clamp((text.height() + fm.lineSpacing() - 1) / std::max(1, fm.lineSpacing()), 1, 3);
        // With a spacing of 16, a margin of 4 and a row of 40, one line needs 16 + 8 + 2 = 26 and
        // the editor stays at 40, while three lines need 58 and it grows over the row below.
        const int height = std::max(rowHeight, fm.lineSpacing() * lines + 2 * margin + 2);
        if (edit->height() != height) edit->resize(edit->width(), height);
    }
};

// The button carries a symbol and no text, so the help passed here is what tells the user its
// purpose.
QToolButton* panelButton(const char* symbol, const char* name, std::string help, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setIcon(SymbolIcon::icon(symbol));
    b->setIconSize(QSize(14, 14));
    instantHelp(b, std::move(help));
    return b;
}

// Starts from the label's own font and changes the pixel size alone, so family and weight stay
// those of the surrounding interface.
QLabel* panelCaption(const char* name, int pixels, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    QFont f = l->font();
    f.setPixelSize(pixels);
    l->setFont(f);
    return l;
}

}  // namespace

// A missing queue, store or save dialog is replaced by a default before anything uses it; the
// clock may stay null, and the code that reads it checks for that. The widgets and the model are
// built before the signals are connected, and retranslate() comes last because it ends in
// refresh(), which touches nearly all of them.
SubtitleEditPanel::SubtitleEditPanel(Inputs inputs, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)) {
    setObjectName("subtitleEditPanel");
    if (!in_.queue) in_.queue = &EncodeQueue::burnIn();
    if (!in_.standalone) in_.standalone = &StandaloneSubtitleStore::shared();
    if (!in_.chooseExportURL)
        in_.chooseExportURL = [this](const std::string& name, SubtitleFormat format) -> std::optional<fs::path> {
            // fromUtf8() with a bare pointer reads up to a null byte, so the extension and the
            // display name have to be null-terminated. The extension comes without its dot, which
            // is added in the filter here and in proposedExportName().
            const QString ext = QString::fromUtf8(fileExtension(format).data());
            QFileDialog dialog(this, uiText("Export As"), QString::fromStdString(name),
                               QString::fromUtf8(displayName(format).data()) + " (*." + ext + ")");
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            listSpecialFilesByName(dialog);
            // Cancelling and an empty choice both return nullopt, on which exportAs() stops
            // without writing.
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
            return fs::path(dialog.selectedFiles().front().toStdString());
        };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* rows = new QVBoxLayout(header);
    rows->setContentsMargins(10, 8, 10, 8);
    rows->setSpacing(6);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    icon_ = new QLabel(header);
    keepSymbol(icon_, "captions.bubble", 14);
    titleRow->addWidget(icon_);
    title_ = new ElidedLabel(header);
    title_->setObjectName("subtitleFileName");
    QFont tf = title_->font();
    tf.setWeight(QFont::DemiBold);
    title_->setFont(tf);
    // The name takes its own width, so the unsaved mark sits right after it; the space after
    // the mark takes the rest.
    titleRow->addWidget(title_);
    dot_ = new QLabel(header);
    dot_->setObjectName("unsavedDot");
    dot_->setFixedSize(7, 7);
    dot_->setStyleSheet("QLabel { background: #f08a00; border-radius: 3px; }");
    instantHelp(dot_, std::string("Unsaved changes"));
    titleRow->addWidget(dot_);
    titleRow->addSpacing(6);
    titleRow->addStretch(1);
    count_ = panelCaption("lineCount", 11, header);
    count_->setForegroundRole(QPalette::PlaceholderText);  // secondary, and readable
    titleRow->addWidget(count_);
    close_ = panelButton("xmark", "closeSubtitleFile", "Close this subtitle file", header);
    titleRow->addWidget(close_);
    rows->addLayout(titleRow);

    toolbar_ = new QWidget(header);
    auto* bar = new QHBoxLayout(toolbar_);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(8);
    add_ = panelButton("plus", "addLine", "Add a line below the selection", toolbar_);
    delete_ = panelButton("minus", "deleteLines", "Delete the selected lines", toolbar_);
    follow_ = panelButton("text.line.last.and.arrowtriangle.forward", "followPlayback",
                        "Scroll to the line being spoken during playback", toolbar_);
    follow_->setCheckable(true);
    // Matches the initial value of followsPlayback_. It is set before toggled is connected, so it
    // does not call back into the panel.
    follow_->setChecked(true);
    bar->addWidget(add_);
    bar->addWidget(delete_);
    bar->addWidget(follow_);
    bar->addStretch(1);
    export_ = new QToolButton(toolbar_);
    export_->setObjectName("exportAs");
    // The button has no action of its own: a click opens the list of formats at once.
    export_->setPopupMode(QToolButton::InstantPopup);
    exportMenu_ = new QMenu(export_);
    for (SubtitleFormat f : SubtitleFormats::allCases) {
        QAction* a = exportMenu_->addAction(QString::fromUtf8(displayName(f).data()));
        // The format is captured by value, because the loop variable is gone by the time the
        // action is triggered.
        connect(a, &QAction::triggered, this, [this, f] { exportAs(f); });
    }
    export_->setMenu(exportMenu_);
    bar->addWidget(export_);
    save_ = new QPushButton(toolbar_);
    save_->setObjectName("saveSubtitles");
    instantHelp(save_, std::string("Write the changes back to the subtitle file"),
                HelpShortcut::withKey('S', Qt::ControlModifier));
    bar->addWidget(save_);
    rows->addWidget(toolbar_);
    standaloneCaption_ = panelCaption("standaloneCaption", 10, header);
    standaloneCaption_->setForegroundRole(QPalette::PlaceholderText);
    standaloneCaption_->setWordWrap(true);
    rows->addWidget(standaloneCaption_);
    notice_ = panelCaption("storeNotice", 11, header);
    notice_->setWordWrap(true);
    keepToneInk(notice_, kPanelOrange);
    rows->addWidget(notice_);
    column->addWidget(header);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    column->addWidget(line);

    content_ = new QStackedWidget(this);
    // The model is given a way to ask for the document and a way to change it, not the document
    // itself. Switching between items or to the stand-alone file therefore needs no new model.
    model_ = new SubtitleLinesModel([this] { return document(); },
                                    [this](const std::function<void(SubtitleDocumentModel&)>& change) { edit(change); },
                                    this);
    table_ = new QTableView(content_);
    table_->setObjectName("subtitleLines");
    // This has to come before the per-column header settings, which need existing columns, and
    // before the connection to selectionModel(), which setModel() creates.
    table_->setModel(model_);
    // selectedRows() reports a row when all its columns are selected, so selectionFromTable()
    // depends on whole-row selection.
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::SelectedClicked);
    table_->verticalHeader()->hide();
    // Every row is two text lines high: sizing rows to their contents reads every line of a
    // film-length file on each open and each edit.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->horizontalHeader()->setSectionResizeMode(SubtitleLinesModel::number, QHeaderView::Fixed);
    table_->horizontalHeader()->setSectionResizeMode(SubtitleLinesModel::start, QHeaderView::Fixed);
    table_->horizontalHeader()->setSectionResizeMode(SubtitleLinesModel::end, QHeaderView::Fixed);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setColumnWidth(SubtitleLinesModel::start, 96);
    table_->setColumnWidth(SubtitleLinesModel::end, 96);
    table_->setWordWrap(true);
    // The text column takes the width that is left; long lines wrap instead of scrolling sideways.
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setItemDelegateForColumn(SubtitleLinesModel::start, new TimecodeDelegate(table_));
    table_->setItemDelegateForColumn(SubtitleLinesModel::end, new TimecodeDelegate(table_));
    table_->setItemDelegateForColumn(SubtitleLinesModel::text, new CueTextDelegate(table_));
    sizeRows();
    auto* deleteKey = new QAction(table_);
    deleteKey->setShortcuts({QKeySequence::Delete, QKeySequence(Qt::Key_Backspace)});
    // The shortcut acts while the table itself has the focus. With a wider context, Backspace
    // typed in an open cell editor could delete whole lines instead of a character.
    deleteKey->setShortcutContext(Qt::WidgetShortcut);
    table_->addAction(deleteKey);
    connect(deleteKey, &QAction::triggered, this, &SubtitleEditPanel::deleteSelectedLines);
    content_->addWidget(table_);

    empty_ = new QWidget(content_);
    empty_->setObjectName("subtitleEmptyState");
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setContentsMargins(14, 0, 14, 0);
    emptyColumn->setSpacing(10);
    emptyColumn->addStretch(1);
    auto* bigIcon = new QLabel(empty_);
    keepSymbol(bigIcon, "captions.bubble", 28, 0.5);
    bigIcon->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(bigIcon);
    emptyText_ = panelCaption("emptyText", 11, empty_);
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyText_->setWordWrap(true);
    emptyText_->setForegroundRole(QPalette::PlaceholderText);
    emptyColumn->addWidget(emptyText_);
    open_ = new QPushButton(empty_);
    open_->setObjectName("openSubtitleFile");
    instantHelp(open_, std::string("Open an .srt or .vtt file to edit"));
    emptyColumn->addWidget(open_, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    content_->addWidget(empty_);
    column->addWidget(content_, 1);

    connect(close_, &QToolButton::clicked, this, &SubtitleEditPanel::closeStandaloneFile);
    connect(add_, &QToolButton::clicked, this, &SubtitleEditPanel::addLine);
    connect(delete_, &QToolButton::clicked, this, &SubtitleEditPanel::deleteSelectedLines);
    connect(follow_, &QToolButton::toggled, this, &SubtitleEditPanel::setFollowsPlayback);
    connect(save_, &QPushButton::clicked, this, &SubtitleEditPanel::save);
    connect(open_, &QPushButton::clicked, this, [this] {
        if (in_.onOpenSubtitle) in_.onOpenSubtitle();
    });
    // Belongs to the selection model created by setModel() above; giving the table another model
    // would mean connecting again.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &SubtitleEditPanel::selectionFromTable);
    // A model reset clears the table's selection without emitting selectionChanged, so selection_
    // still holds the ids and selectionToTable() can put the rows back.
    connect(model_, &QAbstractItemModel::modelReset, this, &SubtitleEditPanel::selectionToTable);
    // A change to any queue item leads to a full refresh(), not just a change to the item shown.
    for (auto signal : {&EncodeQueue::itemsChanged}) connect(in_.queue, signal, this, &SubtitleEditPanel::refresh);
    connect(in_.queue, &EncodeQueue::itemUpdated, this, &SubtitleEditPanel::refresh);
    for (auto signal : {&StandaloneSubtitleStore::documentChanged, &StandaloneSubtitleStore::urlChanged,
                        &StandaloneSubtitleStore::hasUnsavedEditsChanged, &StandaloneSubtitleStore::noticeChanged})
        connect(in_.standalone, signal, this, &SubtitleEditPanel::refresh);
    // Without a clock no line is marked as spoken and nothing scrolls, but editing and saving work
    // the same.
    if (in_.clock) {
        connect(in_.clock, &PlayerClock::timeChanged, this, &SubtitleEditPanel::refreshCurrentCue);
        connect(in_.clock, &PlayerClock::isPlayingChanged, this, &SubtitleEditPanel::refreshCurrentCue);
    }
    // Sets the translated texts and, through refresh(), gives the panel its first complete state.
    retranslate();
}

// MARK: - What is shown

const EncodeItem* SubtitleEditPanel::currentItem() const {
    // Looked up by id on each call, with no pointer kept between calls. When the queue has no item
    // for the id, the result is null and the panel works on the stand-alone store.
    return itemID_ ? in_.queue->item(*itemID_) : nullptr;
}

// The pointer leads into the owner's storage and may not outlive the next change to the document.
// Callers therefore copy the document before a write or a dialog, and ask again after an edit.
const SubtitleDocumentModel* SubtitleEditPanel::document() const {
    if (const EncodeItem* item = currentItem(); item && item->burnIn && item->burnIn->document)
        return &*item->burnIn->document;
    return in_.standalone->document() ? &*in_.standalone->document() : nullptr;
}

// An empty result makes save() fall back to the export dialog.
std::optional<fs::path> SubtitleEditPanel::fileURL() const {
    if (const EncodeItem* item = currentItem()) return item->burnIn ? item->burnIn->subtitleURL : std::nullopt;
    return in_.standalone->url();
}

bool SubtitleEditPanel::hasUnsavedEdits() const {
    if (const EncodeItem* item = currentItem()) return item->burnIn && item->burnIn->hasUnsavedEdits;
    return in_.standalone->hasUnsavedEdits();
}

bool SubtitleEditPanel::isStandalone() const { return !currentItem() && in_.standalone->document().has_value(); }

// A line counts as spoken only for a queue item, in playback mode and with a clock; in other cases
// the result is empty and the mark is removed.
std::optional<platform::Uuid> SubtitleEditPanel::currentCueID() const {
    if (!currentItem() || previewMode_ != BurnInPreviewMode::playback || !in_.clock) return std::nullopt;
    const SubtitleDocumentModel* doc = document();
    if (!doc) return std::nullopt;
    const double t = in_.clock->time();
    // Searches from the back, so of two overlapping cues the later in the list wins: with 1–3 s
    // and 2–4 s, a time of 2.5 gives the second. The end is exclusive, so where one cue ends at 2
    // and the next starts at 2, the time 2 belongs to the next. A cue whose start equals its end
    // is not matched.
    for (auto it = doc->cues.rbegin(); it != doc->cues.rend(); ++it)
        if (it->start <= t && t < it->end) return it->id;
    return std::nullopt;
}

void SubtitleEditPanel::setItemID(std::optional<platform::Uuid> itemID) {
    if (itemID_ == itemID) return;
    itemID_ = itemID;
    refresh();
}

void SubtitleEditPanel::setPreviewMode(BurnInPreviewMode mode) {
    if (previewMode_ == mode) return;
    previewMode_ = mode;
    // The mode affects nothing but the spoken line, so a full refresh() is not needed.
    refreshCurrentCue();
}

// Called by the button's toggled signal as well as from code. A call from code sets the button,
// which calls back here once; the check then finds both equal and the loop ends. Switching it on
// does not scroll at once: the table moves when the next line begins.
void SubtitleEditPanel::setFollowsPlayback(bool on) {
    followsPlayback_ = on;
    if (follow_->isChecked() != on) follow_->setChecked(on);
}

void SubtitleEditPanel::clearSaveError() { setSaveError(std::nullopt); }

// An unchanged message returns early, so a save that fails again with the same text while the
// alert is open does not stack a second one. Closing the alert clears the message, after which the
// same failure is shown again. Clearing emits the signal but opens nothing.
void SubtitleEditPanel::setSaveError(std::optional<std::string> message) {
    if (saveError_ == message) return;
    saveError_ = std::move(message);
    emit saveErrorChanged();
    if (!saveError_) return;
    auto* alert = new QMessageBox(QMessageBox::Warning, uiText("Could Not Save"), QString::fromStdString(*saveError_),
                                  QMessageBox::Ok, this);
    alert->setObjectName("couldNotSave");
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->button(QMessageBox::Ok)->setText(uiText("OK"));
    QPointer<SubtitleEditPanel> self(this);
    // open() returns at once instead of waiting for the user, so the message is cleared from the
    // finished signal. The box deletes itself on closing.
    connect(alert, &QMessageBox::finished, this, [self] {
        if (self) self->clearSaveError();
    });
    alert->open();
}

// MARK: - Selection

void SubtitleEditPanel::setSelection(const std::unordered_set<platform::Uuid>& ids) {
    // selectionToTable() keeps the table's signal from coming back while it works, so
    // selectionMoved() has to be called here to update the preview and the delete button.
    selection_ = ids;
    selectionToTable();
    selectionMoved();
}

// One selected line is the line the exact-frame preview shows.
void SubtitleEditPanel::selectionMoved() {
    // The preview is told only of a row that differs from its current one, or when there is no way
    // to ask for that. With no line or several lines selected, it keeps the line it had.
    if (selection_.size() == 1 && in_.setCueIndex) {
        if (auto row = model_->rowOf(*selection_.begin()); row && (!in_.cueIndex || in_.cueIndex() != *row))
            in_.setCueIndex(*row);
    }
    delete_->setEnabled(!selection_.empty());
}

void SubtitleEditPanel::selectionFromTable() {
    // Ignores the signal that selectionToTable() causes itself; otherwise a half-applied selection
    // could overwrite selection_.
    if (syncingSelection_) return;
    std::unordered_set<platform::Uuid> ids;
    // Rows are turned into cue ids, because adding or deleting lines shifts row numbers while an
    // id stays with its cue.
    for (const QModelIndex& i : table_->selectionModel()->selectedRows())
        if (auto id = model_->idAt(i.row())) ids.insert(*id);
    // The table holds these rows already: only the panel's own state follows.
    selection_ = ids;
    selectionMoved();
}

void SubtitleEditPanel::selectionToTable() {
    if (syncingSelection_) return;
    syncingSelection_ = true;
    QItemSelection rows;
    // Ids without a row in the model are skipped. Each range runs from the first column to the
    // text column, so the row counts as fully selected. The ranges are collected first and applied
    // as one change that replaces the old selection.
    for (const platform::Uuid& id : selection_)
        if (auto row = model_->rowOf(id)) rows.select(model_->index(*row, 0), model_->index(*row, SubtitleLinesModel::text));
    table_->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
    syncingSelection_ = false;
}

// MARK: - Edits

SubtitleEditPanel::~SubtitleEditPanel() { commitTyping(); }

void SubtitleEditPanel::commitTyping() {
    // Taking the focus from a cell editor makes the table commit and close it. The test covers
    // widgets inside the table but not the table itself, so plain keyboard focus on the list
    // stays. The destructor calls this first, while the table, the model and the inputs still
    // exist.
    if (QWidget* focus = QApplication::focusWidget(); focus && table_->isAncestorOf(focus)) focus->clearFocus();
}

// The change is handed over as a function for the owner to run on its own document. Nothing is
// redrawn here; that is left to the owner's signals connected in the constructor.
void SubtitleEditPanel::edit(const std::function<void(SubtitleDocumentModel&)>& change) {
    if (const EncodeItem* item = currentItem()) {
        in_.queue->editBurnInDocument(item->id, change);
        return;
    }
    in_.standalone->edit(change);
}

void SubtitleEditPanel::addLine() {
    const SubtitleDocumentModel* doc = document();
    if (!doc) return;
    // Finds the lowest selected line in the list: with rows 2 and 5 selected, m is 5 and the new
    // line is expected at row 6. It stays empty when nothing is selected.
    std::optional<std::int64_t> m;
    for (const platform::Uuid& id : selection_)
        if (auto row = model_->rowOf(id); row && (!m || *row > *m)) m = *row;
    if (const EncodeItem* item = currentItem()) in_.queue->addBurnInCue(item->id, m);
    else in_.standalone->edit([m](SubtitleDocumentModel& d) { d.addCue(m); });
    // Asks for the document again, because adding a cue can move the storage that doc pointed
    // into.
    const SubtitleDocumentModel* now = document();
    if (!now || now->cues.empty()) return;
    const std::size_t last = now->cues.size() - 1;
    // Selects the row after m, or the last row when nothing was selected. The limit keeps the
    // index inside the list: with m = 5 and seven cues the result is 6, and with six cues it is 5.
    const std::size_t at = m ? std::min(static_cast<std::size_t>(*m + 1), last) : last;
    setSelection({now->cues[at].id});
}

void SubtitleEditPanel::deleteSelectedLines() {
    if (selection_.empty() || !document()) return;
    // A copy, because the removal can set off signals that change selection_ while the owner is
    // still reading the ids.
    const std::unordered_set<platform::Uuid> ids = selection_;
    if (const EncodeItem* item = currentItem()) in_.queue->removeBurnInCues(item->id, ids);
    else in_.standalone->edit([&ids](SubtitleDocumentModel& d) { d.removeCues(ids); });
    // The deleted ids have no rows any more; clearing them also disables the delete button.
    setSelection({});
}

// MARK: - Files

void SubtitleEditPanel::write(const SubtitleDocumentModel& document, SubtitleFormat format, const fs::path& url,
                              bool marksSaved) {
    // A failure ends in the alert and returns before markSaved(), so the document stays marked as
    // edited. The catch covers exceptions derived from std::exception.
    try {
        writeSubtitleFile(document, format, url);
    } catch (const std::exception& e) {
        setSaveError(std::string(e.what()));
        return;
    }
    if (marksSaved) markSaved();
}

void SubtitleEditPanel::save() {
    const SubtitleDocumentModel* doc = document();
    if (!doc) return;
    const std::optional<fs::path> url = fileURL();
    if (!url) {
        // A document without a file has nowhere to be written back to, so the user picks a place,
        // starting from the document's own format.
        exportAs(doc->format);
        return;
    }
    const SubtitleDocumentModel copy = *doc;
    write(copy, copy.format, *url, true);
}

// Just the last extension is replaced: film.en.srt exported as vtt becomes film.en.vtt. Without a
// file, the document's title takes the place of the stem.
std::string SubtitleEditPanel::proposedExportName(SubtitleFormat format) const {
    const SubtitleDocumentModel* doc = document();
    const std::optional<fs::path> url = fileURL();
    const std::string stem = url ? url->stem().string() : (doc ? doc->title : std::string());
    return stem + "." + std::string(fileExtension(format));
}

void SubtitleEditPanel::exportAs(SubtitleFormat format) {
    const SubtitleDocumentModel* doc = document();
    if (!doc) return;
    std::string name = proposedExportName(format);
    // Adding the file's folder makes the dialog start beside the original.
    if (const auto url = fileURL()) name = (url->parent_path() / name).string();
    // Copied before the dialog opens, because the dialog runs its own event loop, in which the
    // document can change or go away. What is written is the document as it was when the export
    // began.
    const SubtitleDocumentModel copy = *doc;
    const std::optional<fs::path> chosen = in_.chooseExportURL ? in_.chooseExportURL(name, format) : std::nullopt;
    if (!chosen) return;
    const std::optional<fs::path> own = fileURL();
    // Counts as a save when the user picks the document's own file in its own format. Both paths
    // are made absolute and normalised first, so /a/./film.srt equals /a/film.srt; the comparison
    // is by text and does not resolve symbolic links. An export elsewhere or in another format
    // leaves the unsaved mark as it was.
    write(copy, format, *chosen, own && fs::absolute(*own).lexically_normal() == fs::absolute(*chosen).lexically_normal() &&
                                     format == copy.format);
}

void SubtitleEditPanel::markSaved() {
    if (const EncodeItem* item = currentItem()) in_.queue->markBurnInSaved(item->id);
    else in_.standalone->setHasUnsavedEdits(false);
}

void SubtitleEditPanel::closeStandaloneFile() {
    // Unsaved edits keep the file open. The reason goes into the store as a notice, which
    // refresh() shows in the header.
    if (in_.standalone->hasUnsavedEdits()) {
        in_.standalone->setNotice(localized("Save the changes first, or export a copy."));
        return;
    }
    in_.standalone->close();
}

// MARK: - Drawing

void SubtitleEditPanel::refresh() {
    PerfCounters::countBody("SubtitleEditPanel");
    // Reads the whole state afresh on each call, so it can be connected to many signals without
    // knowing what changed.
    const SubtitleDocumentModel* doc = document();
    const std::optional<fs::path> url = fileURL();
    title_->setFullText(url ? QString::fromStdString(url->filename().string()) : uiText("Subtitles"));
    dot_->setVisible(hasUnsavedEdits());
    const bool lines = doc && !doc->cues.empty();
    count_->setVisible(lines);
    if (lines) {
        // The number is put in by hand at the first %d, so 120 cues give "120 lines" and a
        // translation may place it anywhere. A translation without %d is shown as it stands.
        std::string text = localized("%d lines");
        if (const std::size_t at = text.find("%d"); at != std::string::npos)
            text.replace(at, 2, std::to_string(doc->cues.size()));
        count_->setText(QString::fromStdString(text));
    }
    close_->setVisible(isStandalone());
    toolbar_->setVisible(doc != nullptr);
    save_->setEnabled(hasUnsavedEdits());
    delete_->setEnabled(!selection_.empty());
    standaloneCaption_->setVisible(isStandalone());
    // Taken from the store even while a queue item is shown.
    const auto& notice = in_.standalone->notice();
    notice_->setVisible(notice.has_value());
    notice_->setText(notice ? QString::fromStdString(*notice) : QString());
    content_->setCurrentWidget(doc ? static_cast<QWidget*>(table_) : empty_);
    // The model has to reload first: the number column is sized from its row count, and the spoken
    // line's row is looked up in it.
    model_->reload();
    sizeNumberColumn();
    refreshCurrentCue();
}

void SubtitleEditPanel::refreshCurrentCue() {
    const std::optional<platform::Uuid> current = currentCueID();
    // Passed on even when unchanged, because refresh() has just reloaded the model. The early
    // return below concerns scrolling alone.
    model_->setCurrentCue(current);
    // Scrolls once per change of line, so clock ticks within one line do not pull the table back
    // after the user has scrolled away. While paused, a jump moves the mark but not the table.
    if (current == shownCurrent_) return;
    shownCurrent_ = current;
    if (current && followsPlayback_ && in_.clock && in_.clock->isPlaying())
        if (auto row = model_->rowOf(*current)) scrollCentred(static_cast<int>(*row));
}

// Slides the table until the row is centred, as the platform animates a scroll to a row. The
// slide starts at full speed, so lines that follow each other quickly keep the spoken one in view.
void SubtitleEditPanel::scrollCentred(int row) {
    QScrollBar* bar = table_->verticalScrollBar();
    // A slide still running is stopped before the position is read, so the new one starts from
    // where the table stands now and does not fight the old one.
    if (followScroll_) followScroll_->stop();
    const int from = bar->value();
    // Jumps to the target just to learn its scroll value, limits at the top and bottom included,
    // then goes back to the start so the animation can cover the distance.
    table_->scrollTo(model_->index(row, 0), QAbstractItemView::PositionAtCenter);
    const int to = bar->value();
    if (to == from) return;
    bar->setValue(from);
    // Created on first use and reused afterwards, with new start and end values for each slide.
    if (!followScroll_) {
        followScroll_ = new QPropertyAnimation(bar, "value", this);
        followScroll_->setDuration(followScrollMilliseconds);
        followScroll_->setEasingCurve(QEasingCurve::OutCubic);
    }
    followScroll_->setStartValue(from);
    followScroll_->setEndValue(to);
    followScroll_->start();
}

void SubtitleEditPanel::retranslate() {
    export_->setText(uiText("Export As"));
    save_->setText(uiText("Save"));
    standaloneCaption_->setText(uiText("Editing the subtitle file on its own. Add a video to see it on the picture."));
    emptyText_->setText(uiText("The subtitle lines show up here, in step with playback."));
    open_->setText(uiText("Open Subtitle File…"));
    // The fallback title and the line count are translated inside refresh(), so it has to run
    // after a language change too.
    refresh();
}

void SubtitleEditPanel::sizeRows() {
    // Two lines of the table's text (a subtitle's usual most) and the cell's margins; longer
    // text is elided and the editor grows while typing.
    const QFontMetrics fm(table_->font());
    // With a line spacing of 16, rows are 16 * 2 + 8 = 40 pixels high and the minimum is 20.
    const int height = fm.lineSpacing() * 2 + 8;
    table_->verticalHeader()->setMinimumSectionSize(fm.lineSpacing() + 4);
    table_->verticalHeader()->setDefaultSectionSize(height);
}

void SubtitleEditPanel::sizeNumberColumn() {
    // As wide as the longest line number, so that a film's five digits are not cut.
    const int digits = static_cast<int>(QString::number(std::max(model_->rowCount(), 1)).size());
    if (digits == numberDigits_) return;
    numberDigits_ = digits;
    // Measured with a run of 8s, so the width depends on the number of digits and not on the
    // numbers: 1200 lines are sized as "8888" plus 12 pixels, and short lists get at least 30.
    const int width = std::max(30, QFontMetrics(table_->font()).horizontalAdvance(QString(digits, '8')) + 12);
    if (table_->columnWidth(SubtitleLinesModel::number) != width) table_->setColumnWidth(SubtitleLinesModel::number, width);
}

void SubtitleEditPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) retranslate();
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        sizeRows();
        // The digit count is the same after a font change, so without this reset
        // sizeNumberColumn() would return early and keep the width of the old font.
        numberDigits_ = 0;
        sizeNumberColumn();
    }
}

}  // namespace tavlen
