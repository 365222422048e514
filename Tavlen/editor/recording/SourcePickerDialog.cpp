/*
 * Offers displays or windows as picture tiles and hands the chosen one on as a content pick. A
 * call to present() reads the sources through the reader, rebuilds the tiles, selects the first,
 * shows the dialog, then starts the captures and the timer. Each timer tick reads again and
 * rebuilds only when the entries differ. Pictures come from a per-source capture where one runs,
 * otherwise from a grab of the screen, and both are kept by id in pictures_ so that a rebuild can
 * reuse them. List rows and entries_ share one order, which the row loops depend on.
 */
#include "Tavlen/editor/recording/SourcePickerDialog.h"

#include "Tavlen/editor/recording/SourcePickerThumbnails.h"
#include "model/project/Localized.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <unistd.h>

#include <algorithm>
#include <exception>
#include <map>
#include <stdexcept>

namespace tavlen {

namespace {

using Mode = ScreenRecordingSourcePicker::Mode;

// 200 + 24 = 224 pixels. The grid cell and the eliding width in tileText() both derive from this,
// so the words keep fitting the cell when it changes.
constexpr int kTileWidth = SourcePickerDialog::thumbnailWidth + 24;
// Each item carries its source's id under this role, so a tile can be found again after a rebuild
// has moved it to another row.
constexpr int kIdRole = Qt::UserRole + 1;

QString text(const char* english) { return QString::fromStdString(localized(english)); }

// The casts drop the fraction, so an edge at 10.9 becomes 10.
QRect rectOf(const platform::capture::CaptureRect& r) {
    return QRect(int(r.x), int(r.y), int(r.width), int(r.height));
}

// The picture fitted into the tile's box, on a neutral ground that shows light and dark sources alike.
QPixmap tilePicture(const QPixmap& source) {
    const qreal ratio = qApp->devicePixelRatio();
    // The pixmap is allocated in device pixels but painted in logical ones: at a ratio of 2 it
    // holds 400 by 250 pixels while the arithmetic below still works in 200 by 125.
    QPixmap box(QSize(SourcePickerDialog::thumbnailWidth, SourcePickerDialog::thumbnailHeight) * ratio);
    box.setDevicePixelRatio(ratio);
    box.fill(QColor(0x3a, 0x3d, 0x42));
    // A null source leaves just the ground, which is what a tile shows until its first picture is
    // there.
    if (!source.isNull()) {
        QPainter p(&box);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The picture gets at most 192 by 117, which leaves a margin of about 4 on each side. A
        // 1920 by 1080 source becomes 192 by 108 and lands at x = 4, y = 8.
        const QSize fitted =
            source.size().scaled(SourcePickerDialog::thumbnailWidth - 8, SourcePickerDialog::thumbnailHeight - 8,
                                 Qt::KeepAspectRatio);
        const QRect target((SourcePickerDialog::thumbnailWidth - fitted.width()) / 2,
                           (SourcePickerDialog::thumbnailHeight - fitted.height()) / 2, fitted.width(), fitted.height());
        p.drawPixmap(target, source);
        p.setPen(QColor(0, 0, 0, 90));
        // A one-pixel outline is drawn one pixel wider and higher than its rectangle, so the
        // rectangle is shrunk to keep the line on the picture's own edge.
        p.drawRect(target.adjusted(0, 0, -1, -1));
    }
    return box;
}

// The same picture whether the tile is chosen or not: the selection shows in the label, and a
// tinted picture would no longer show the source's own colours.
QIcon tileIcon(const QPixmap& picture) {
    // Without a pixmap of its own for the selected state, Qt would derive a tinted one from the
    // normal picture.
    QIcon icon;
    icon.addPixmap(picture, QIcon::Normal);
    icon.addPixmap(picture, QIcon::Selected);
    icon.addPixmap(picture, QIcon::Active);
    return icon;
}

}  // namespace

SourcePickerDialog::SourcePickerDialog(ScreenRecordingSourcePicker::ContentReader reader, QWidget* parent)
    : QDialog(parent), reader_(std::move(reader)) {
    setObjectName("SourcePickerDialog");
    setModal(false);
    setSizeGripEnabled(true);

    heading_ = new QLabel(this);
    QFont headingFont = heading_->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.15);
    heading_->setFont(headingFont);

    list_ = new QListWidget(this);
    list_->setObjectName("SourcePickerList");
    list_->setViewMode(QListView::IconMode);
    list_->setIconSize(QSize(thumbnailWidth, thumbnailHeight));
    const int lines = QFontMetrics(list_->font()).lineSpacing();
    // A cell holds the picture, two lines of text (title and detail) and 18 pixels of padding.
    // fitToTiles() reads this grid size back to size the dialog.
    list_->setGridSize(QSize(kTileWidth, thumbnailHeight + 2 * lines + 18));
    list_->setResizeMode(QListView::Adjust);
    list_->setMovement(QListView::Static);
    list_->setWrapping(true);
    list_->setWordWrap(true);
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setTextElideMode(Qt::ElideMiddle);

    empty_ = new QLabel(this);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    empty_->hide();

    cancel_ = new QPushButton(this);
    record_ = new QPushButton(this);
    record_->setDefault(true);
    // An auto-default button takes over Return while it has the focus. Cancel must not, so that
    // Record stays the default.
    cancel_->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(record_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading_);
    layout->addWidget(list_, 1);
    layout->addWidget(empty_, 1);
    layout->addLayout(buttons);

    // The box is the same 192 by 117 that tilePicture() leaves for the picture, so captured
    // pictures need little or no further scaling.
    feeds_ = new SourcePickerThumbnails(thumbnailWidth - 8, thumbnailHeight - 8,
                                        [this](std::uint32_t id, const QImage& picture) { showPicture(id, picture, true); },
                                        this);
    refreshTimer_ = new QTimer(this);
    refreshTimer_->setObjectName("SourcePickerRefresh");
    refreshTimer_->setInterval(refreshIntervalMs);
    connect(refreshTimer_, &QTimer::timeout, this, &SourcePickerDialog::refresh);
    connect(list_, &QListWidget::itemSelectionChanged, this, &SourcePickerDialog::updateButtons);
    connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (!item) return;
        // The double-clicked tile is selected first because record() takes its source from the
        // selection, not from the item.
        select(item->data(kIdRole).toUInt());
        record();
    });
    connect(cancel_, &QPushButton::clicked, this, &SourcePickerDialog::reject);
    connect(record_, &QPushButton::clicked, this, &SourcePickerDialog::record);

    // Both calls use the widgets made above, so they come last. With no entries yet, Record starts
    // out disabled.
    retranslate();
    updateButtons();
}

SourcePickerDialog::~SourcePickerDialog() = default;

// Safe to call again while the dialog is open: the list, the selection and the captures are all
// set up anew for the new configuration.
bool SourcePickerDialog::present(const ScreenRecordingSourcePicker::Configuration& configuration, std::string* error) {
    const bool modeChanged = configuration.mode != configuration_.mode;
    configuration_ = configuration;
    // Display ids and window ids are separate sets of numbers, so a picture kept from one mode
    // could otherwise turn up on a tile of the other.
    if (modeChanged) {
        entries_.clear();
        pictures_.clear();
    }
    retranslate();
    if (!reload(error)) {
        dismiss();
        return false;
    }
    // Also when the reading found nothing, as the last one did: the tiles or the word that there
    // are none follow this reading, never an empty list left from before.
    rebuildTiles();
    // rebuildTiles() carries an earlier selection over. It is dropped here so that each
    // presentation starts from the first entry.
    list_->clearSelection();
    list_->setCurrentItem(nullptr);
    // The frontmost window or the first display is ready to record: Return takes it.
    if (!entries_.empty()) select(entries_.front().id);
    // The screen is grabbed before show(), so a dialog that was hidden until now does not appear
    // in these first pictures.
    renewThumbnails();
    fitToTiles();
    show();
    raise();
    activateWindow();
    list_->setFocus();
    // This has to follow show(), because followLive() does nothing while the dialog is invisible.
    followLive();
    refreshTimer_->start();
    return true;
}

void SourcePickerDialog::fitToTiles() {
    // Room for the tiles there are (two to four across, up to three rows), no wide empty field.
    const int count = int(entries_.size());
    // One source still gets two columns and one row. Five give 4 columns and (5 + 3) / 4 = 2 rows;
    // thirteen would need 4 rows but get 3, and the list scrolls. No sources at all still leave
    // one row for the note.
    const int columns = std::clamp(count, 2, 4);
    const int rows = std::clamp((count + columns - 1) / columns, 1, 3);
    const QSize grid = list_->gridSize();
    // The scroll bar's room is kept either way: the list may show it for a moment while it lays
    // the tiles out, and would then wrap them one column early.
    const int frame = 2 * list_->frameWidth() + 2 * list_->spacing() + 8;
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QMargins margins = layout()->contentsMargins();
    const int spacing = layout()->spacing();
    const int width = columns * grid.width() + frame + scrollBar + margins.left() + margins.right();
    const int height = heading_->sizeHint().height() + rows * grid.height() + frame + record_->sizeHint().height() +
                       2 * spacing + margins.top() + margins.bottom();
    // The width never goes below what the buttons and the heading need, for instance with a long
    // translation.
    resize(std::max(width, minimumSizeHint().width()), height);
}

// Emits no cancelled(), unlike reject(). The timer and the captures are stopped directly because
// hiding an already hidden widget sends no hide event.
void SourcePickerDialog::dismiss() {
    refreshTimer_->stop();
    feeds_->stop();
    hide();
}

// Starts the captures over for the current entries. live_ is emptied first, so hasLivePicture()
// answers for the new captures only.
void SourcePickerDialog::followLive() {
    live_.clear();
    feeds_->stop();
    // Only on X11 itself: elsewhere the ids are not the X server's to capture.
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !isVisible()) return;
    // The dialog's own window id is passed so that a display's picture does not contain the
    // picker. An id that fails is not followed, and renewThumbnails() therefore keeps grabbing it
    // from the screen.
    const std::vector<std::uint32_t> failed =
        feeds_->follow(entries_, configuration_.mode == Mode::display, static_cast<std::uint32_t>(winId()));
    (void)failed;  // those keep their pictures from the screen
}

// Both picture paths end here, on the main thread. The picture is stored even if no tile has the
// id at the moment; a later rebuildTiles() picks it up.
void SourcePickerDialog::showPicture(std::uint32_t id, const QImage& picture, bool live) {
    if (live) live_[id] = true;
    pictures_[id] = picture;
    for (int row = 0; row < list_->count(); ++row)
        if (list_->item(row)->data(kIdRole).toUInt() == id)
            list_->item(row)->setIcon(tileIcon(tilePicture(QPixmap::fromImage(picture))));
}

std::optional<QImage> SourcePickerDialog::picture(std::uint32_t id) const {
    const auto found = pictures_.find(id);
    if (found == pictures_.end()) return std::nullopt;
    return found->second;
}

void SourcePickerDialog::reject() {
    // The base class hides the dialog, which stops the timer and the captures through hideEvent(),
    // so cancelled() is emitted when that is done.
    QDialog::reject();
    emit cancelled();
}

// Covers every way of being hidden, so no capture thread keeps running behind a closed dialog.
void SourcePickerDialog::hideEvent(QHideEvent* event) {
    refreshTimer_->stop();
    feeds_->stop();
    QDialog::hideEvent(event);
}

// Reads into local variables and touches entries_ only after success, so a failed reading leaves
// the present tiles as they are.
bool SourcePickerDialog::reload(std::string* error) {
    platform::capture::CaptureContent content;
    try {
        // A missing reader is reported the same way as a reader that throws.
        if (!reader_) throw std::runtime_error("No display can be read.");
        content = reader_(true);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
    std::vector<SourcePickerEntry> fresh;
    if (configuration_.mode == Mode::display) {
        // The interface names a display as Qt names its screen.
        fresh = SourcePickerEntries::displays(content.displays, [](const platform::capture::CaptureDisplay& d)
                                                  -> std::optional<std::string> {
            for (QScreen* screen : QGuiApplication::screens())
                if (screen->name().toStdString() == d.name) return screen->name().toStdString();
            return std::nullopt;
        });
    } else {
        // The configuration holds 64-bit ids. One outside the 32-bit range is skipped, since the
        // cast would wrap it onto another window: 4294967297 would become 1.
        std::vector<std::uint32_t> excluded;
        for (const std::int64_t id : configuration_.excludedWindowIDs)
            if (id >= 0 && id <= std::int64_t(UINT32_MAX)) excluded.push_back(static_cast<std::uint32_t>(id));
        fresh = SourcePickerEntries::windows(content.windows, excluded, static_cast<std::int32_t>(::getpid()));
    }
    // Entries compare by id, title, detail and frame as well as by order, so a window that is
    // moved or renamed also causes a rebuild and new captures. While the dialog is still hidden,
    // present() starts the captures itself.
    if (fresh != entries_) {
        entries_ = std::move(fresh);
        rebuildTiles();
        if (isVisible()) followLive();
    }
    return true;
}

// Runs on each timer tick. A failed reading is passed over without a message, and the next tick
// tries again.
void SourcePickerDialog::refresh() {
    if (reload(nullptr)) renewThumbnails();
}

QString SourcePickerDialog::tileText(const SourcePickerEntry& entry) const {
    const QFontMetrics metrics(list_->font());
    const int width = kTileWidth - 12;
    QString title = QString::fromStdString(entry.title);
    // A source without any name shows its id in hexadecimal: 255 reads as 0xff.
    if (title.isEmpty()) title = QStringLiteral("0x%1").arg(entry.id, 0, 16);
    QString line = metrics.elidedText(title, Qt::ElideMiddle, width);
    if (!entry.detail.empty())
        line += '\n' + metrics.elidedText(QString::fromStdString(entry.detail), Qt::ElideRight, width);
    return line;
}

void SourcePickerDialog::rebuildTiles() {
    // Copied out before clear() deletes the items. The lookup goes through entries_, which
    // reload() has already replaced, so a source that is gone yields no selection.
    const std::optional<SourcePickerEntry> selected = selectedEntry();
    // Clearing and refilling would otherwise run updateButtons() on half-built states. The signals
    // are blocked, hence the explicit call at the end.
    const QSignalBlocker blocker(list_);
    list_->clear();
    for (const SourcePickerEntry& entry : entries_) {
        const auto known = pictures_.find(entry.id);
        const QPixmap picture = known == pictures_.end() ? QPixmap() : QPixmap::fromImage(known->second);
        auto* item = new QListWidgetItem(tileIcon(tilePicture(picture)), tileText(entry), list_);
        item->setData(kIdRole, QVariant::fromValue<uint>(entry.id));
        item->setToolTip(QString::fromStdString(entry.title + (entry.detail.empty() ? "" : "\n" + entry.detail)));
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
        if (selected && selected->id == entry.id) item->setSelected(true);
    }
    if (selected && !selectedEntry()) list_->setCurrentItem(nullptr);
    const bool none = entries_.empty();
    // The list and the note share the same place in the layout, so exactly one of them is shown.
    list_->setVisible(!none);
    empty_->setVisible(none);
    updateButtons();
}

// A display is found by name, as its title is the Qt screen's name when one matched. Failing that,
// and for windows, the screen holding the centre of the frame is taken, then the primary screen,
// which is null if there are no screens.
QScreen* SourcePickerDialog::screenOf(const SourcePickerEntry& entry) const {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (configuration_.mode == Mode::display)
        for (QScreen* s : screens)
            if (s->name().toStdString() == entry.title) return s;
    const QPoint centre = rectOf(entry.frame).center();
    for (QScreen* s : screens)
        if (s->geometry().contains(centre)) return s;
    return QGuiApplication::primaryScreen();
}

void SourcePickerDialog::renewThumbnails() {
    // One picture of each screen a tile needs, cut up for the windows on it.
    std::map<QScreen*, QPixmap> grabs;
    for (int row = 0; row < list_->count() && row < int(entries_.size()); ++row) {
        const SourcePickerEntry& entry = entries_[size_t(row)];
        if (feeds_->isFollowing(entry.id)) continue;  // its own capture paints it
        QScreen* screen = screenOf(entry);
        if (!screen) continue;
        auto found = grabs.find(screen);
        // grabWindow(0) takes the whole screen. Ten windows on one screen cost a single grab per
        // round.
        if (found == grabs.end()) found = grabs.emplace(screen, screen->grabWindow(0)).first;
        const QPixmap& whole = found->second;
        QPixmap picture;
        if (!whole.isNull()) {
            const QRect geometry = screen->geometry();
            // A display's own rectangle too: a monitor may be a part of the screen Qt shows.
            const QRect area = rectOf(entry.frame) & geometry;
            // Grabbed pixels per unit of geometry. With a screen 1920 wide and a grab 3840 wide
            // the scale is 2, so a local area at (100, 50) of 300 by 200 is cut out at (200, 100)
            // as 600 by 400.
            const qreal scale = whole.width() / qreal(std::max(1, geometry.width()));
            const QRect local = area.translated(-geometry.topLeft());
            if (!local.isEmpty())
                picture = whole.copy(QRect(int(local.x() * scale), int(local.y() * scale), int(local.width() * scale),
                                           int(local.height() * scale)));
        }
        // With nothing to cut out, such as a window wholly off its screen, the tile goes blank but
        // pictures_ is left unchanged.
        if (picture.isNull()) list_->item(row)->setIcon(tileIcon(tilePicture(picture)));
        else showPicture(entry.id, picture.toImage(), false);
    }
    ++thumbnailRounds_;
}

std::optional<SourcePickerEntry> SourcePickerDialog::selectedEntry() const {
    const QList<QListWidgetItem*> items = list_->selectedItems();
    if (items.isEmpty()) return std::nullopt;
    const std::uint32_t id = items.front()->data(kIdRole).toUInt();
    for (const SourcePickerEntry& e : entries_)
        if (e.id == id) return e;
    return std::nullopt;
}

// The item is made both current and selected: the first moves the keyboard focus, the second is
// what selectedEntry() reads.
bool SourcePickerDialog::select(std::uint32_t id) {
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        if (item->data(kIdRole).toUInt() != id) continue;
        list_->setCurrentItem(item);
        item->setSelected(true);
        return true;
    }
    return false;
}

// Takes the frame from the latest reading, so the content rectangle is as fresh as the last
// refresh. The dialog is not hidden here.
void SourcePickerDialog::record() {
    const std::optional<SourcePickerEntry> entry = selectedEntry();
    if (!entry) return;
    ScreenRecordingContentPick pick;
    pick.style = configuration_.mode == Mode::display ? ScreenRecordingContentPick::Style::display
                                                      : ScreenRecordingContentPick::Style::window;
    pick.includedIDs = {entry->id};
    pick.contentRect = {entry->frame.x, entry->frame.y, entry->frame.width, entry->frame.height};
    emit picked(pick);
}

void SourcePickerDialog::updateButtons() { record_->setEnabled(selectedEntry().has_value()); }

void SourcePickerDialog::retranslate() {
    const bool display = configuration_.mode == Mode::display;
    const QString heading = display ? text("Choose a display to record") : text("Choose a window to record");
    setWindowTitle(heading);
    heading_->setText(heading);
    // Orvik's own windows are never offered, so with nothing else open the list is empty.
    empty_->setText(display ? text("No display can be recorded.")
                            : text("No other windows are open. Open the window you want to record; it appears "
                                   "here."));
    cancel_->setText(text("Cancel"));
    record_->setText(text("Record"));
    // After a change of mode entries_ is empty while the list still holds the old tiles, so these
    // are left alone until the rebuild.
    if (!entries_.empty()) {
        for (int row = 0; row < list_->count() && row < int(entries_.size()); ++row)
            list_->item(row)->setText(tileText(entries_[size_t(row)]));
    }
}

}  // namespace tavlen
