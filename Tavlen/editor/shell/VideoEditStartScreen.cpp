/*
 * Shows an invitation, two buttons and a grid of recent projects, and opens what the user picks.
 * Each show reads the recent list again and makes new cards, which layoutCards sets in one to
 * three columns and rearranges when the room changes enough to alter that count. While shown, the
 * screen filters its window's events to claim Ctrl+O, and it gives the filter up when hidden.
 * openRecentProject, which the project menu uses too, waits for the event loop and then opens the
 * file in the given project or asks the registry to open it in front.
 */
#include "Tavlen/editor/shell/VideoEditStartScreen.h"
#include "platform/text/LinuxWords.h"
#include "Tavlen/editor/widgets/SymbolLabel.h"
#include "Tavlen/editor/widgets/UIText.h"

#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/editor/workspace/FilePanels.h"
#include "Tavlen/editor/workspace/FileReveal.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/editor/workspace/RecentProjects.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/project/Localized.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/editor/toolbar/ToolbarControls.h"
#include "Tavlen/media/formatting/MediaFormatters.h"
#include "Tavlen/media/tooltips/InstantHelp.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace fs = std::filesystem;

namespace tavlen {

namespace {

// The card's second line: the card's font at 85 %.
QFont captionFont(QFont font) {
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

constexpr int kRecentLimit = 12;
// In pixels: the narrowest column, the gap between two columns, and the widest the whole grid may
// grow.
constexpr double kColumnMin = 190, kColumnSpacing = 12, kGridMax = 720;

HelpShortcut openKey() { return HelpShortcut::withKey('o', Qt::ControlModifier); }

// The cast is unchecked, so the caller must first make sure the event is a key event. Just the
// four named modifiers are compared: Ctrl+Shift+O does not match, while a flag such as the
// keypad's makes no difference.
bool isOpenKey(const QEvent& event) {
    const auto& key = static_cast<const QKeyEvent&>(event);
    const Qt::KeyboardModifiers held =
        key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return key.key() == Qt::Key_O && held == Qt::ControlModifier;
}
}  // namespace

void openRecentProject(VideoEditProject& project, const fs::path& url) {
    // Started as main-thread work of its own, after the menu or click that chose it.
    QPointer<VideoEditProject> p(&project);
    // The path is copied because the card or menu entry it came from may be gone when this runs.
    // With the project as context, the timer is dropped if the project is destroyed first.
    QTimer::singleShot(0, &project, [p, url] {
        if (!p) return;
        OpenProjects& registry = OpenProjects::shared();
        // A project with recent AI edits keeps its document, and the registry is asked to open the
        // chosen file instead. A failure is reported on the project the choice was made from,
        // provided it still exists when the answer comes.
        if (registry.hasRecentAIEdits(*p)) {
            registry.openProject(url, OpenProjects::Show::front, [p, &registry](VideoEditProject* opened) {
                if (!opened && p) p->setNotice(registry.failure);
            });
            return;
        }
        p->open(url);
    });
}

RecentProjectCard::RecentProjectCard(fs::path url, std::function<void()> open, QWidget* parent)
    : QPushButton(parent), url_(std::move(url)) {
    setObjectName("recentProjectCard");
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    // The full path, shown as it is: it is no interface text.
    instantHelp(this, [path = QString::fromStdString(url_.string())] { return path; });
    setMinimumHeight(52);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The callback is moved into the connection, and an empty one makes a click do nothing.
    connect(this, &QPushButton::clicked, this, [open = std::move(open)] {
        if (open) open();
    });
}

// Gives the modification time in the locale's short form, then the name of the enclosing folder.
// For /videos/trip/cut.orvik the folder is "trip"; when the file has no readable date the line is
// the folder alone.
QString RecentProjectCard::secondLine(const fs::path& url) {
    const QString folder = QString::fromStdString(url.parent_path().filename().string());
    const auto date = RecentProjects::modificationDate(url);
    if (!date) return folder;
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(date->time_since_epoch()).count();
    const QString when = QLocale().toString(QDateTime::fromMSecsSinceEpoch(ms), QLocale::ShortFormat);
    return when + QStringLiteral(" · ") + folder;
}

void RecentProjectCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    // The fill doubles in strength under the pointer, which is the card's hover mark, and the inks
    // below are worked out against whichever fill is in use.
    fill.setAlphaF(underMouse() ? 0.10 : 0.05);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    // What the symbol and the second line are drawn on: the card's faint fill over the window.
    const QColor ground = AppThemes::composite(fill, AppThemes::windowGround(palette()));

    const QIcon icon = SymbolIcon::icon("film.stack");
    if (!icon.isNull()) {
        QPixmap pm = icon.pixmap(QSize(20, 20), devicePixelRatioF());
        QPainter tint(&pm);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // The accent marks the symbol, in the shade that reads on the card: the desktop's
        // selection blue is as light as the card on a light desktop.
        tint.fillRect(pm.rect(), AppThemes::readableInk(palette().color(QPalette::Highlight), ground));
        // Ends painting on the pixmap before the card's own painter draws it.
        tint.end();
        p.drawPixmap(iconRect().topLeft(), pm);
    }
    const QRectF name = nameRect();
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    const QString title = QString::fromStdString(url_.stem().string());
    p.drawText(name, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(font()).elidedText(title, Qt::ElideRight, name.width()));
    const QRectF second = captionRect();
    p.setFont(captionFont(font()));
    // Over the card's faint fill, at small-text contrast.
    p.setPen(AppThemes::secondaryInk(palette().color(QPalette::WindowText), 0.6, ground));
    // Cut in the middle, so that the start of the date and the end of the folder name both stay
    // readable.
    p.drawText(second, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(captionFont(font())).elidedText(secondLine(url_), Qt::ElideMiddle, second.width()));
}

// A square of 20 centred in height within margins of 10. On a card 52 high the inner area runs
// from 10 to 42, so the symbol sits from 16 to 36.
QRectF RecentProjectCard::iconRect() const {
    const QRectF inner = QRectF(rect()).adjusted(10, 10, -10, -10);
    return QRectF(inner.left(), inner.center().y() - 10, 20, 20);
}

QRectF RecentProjectCard::nameRect() const {
    const QRectF inner = QRectF(rect()).adjusted(10, 10, -10, -10);
    // The 30 is the symbol's width of 20 and a gap of 10. Without a symbol the text starts at the
    // inner edge, and captionRect follows because it takes its left edge and width from here.
    const double x = inner.left() + (SymbolIcon::icon("film.stack").isNull() ? 0 : 30);
    return QRectF(x, inner.top(), inner.right() - x, QFontMetricsF(font()).height());
}

QRectF RecentProjectCard::captionRect() const {
    const QRectF name = nameRect();
    return QRectF(name.left(), name.bottom() + 2, name.width(), QFontMetricsF(captionFont(font())).height());
}

QMenu* RecentProjectCard::makeContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    // The action has its own copy of the path, and the connection ends with the card, which is its
    // receiver.
    QAction* reveal = menu->addAction(uiText(platform::text::finderWords("Show in Finder")), this, [url = url_] { FileReveal::showInFolder(url); });
    reveal->setObjectName("showInFolder");
    return menu;
}

void RecentProjectCard::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeContextMenu(this);
    // exec returns when the menu has closed. The menu is then deleted; otherwise each right click
    // would leave another one behind as a child of the card.
    menu->exec(event->globalPos());
    menu->deleteLater();
}

VideoEditStartScreen::VideoEditStartScreen(VideoEditProject& project, QWidget* parent)
    : QWidget(parent), project_(project) {
    setObjectName("startScreen");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // It scrolls up and down only; the grid narrows to the room beside a vertical scroll bar.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport_ = scroll->viewport();
    viewport_->installEventFilter(this);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    scroll->setWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(18);
    // One share of the spare height goes above the content and two below, by the stretch added
    // last: of 300 spare pixels, 100 lie above.
    column->addStretch(1);

    auto* first = new QVBoxLayout;
    first->setSpacing(10);
    first->setContentsMargins(0, 12, 0, 0);
    auto* icon = new QLabel(content);
    icon->setAlignment(Qt::AlignCenter);
    // A tertiary mark, drawn again in each theme's ink.
    keepSymbol(icon, "film.stack", 40, 0.35);
    first->addWidget(icon);
    invitation_ = new QLabel(content);
    invitation_->setAlignment(Qt::AlignCenter);
    invitation_->setWordWrap(true);
    invitation_->setForegroundRole(QPalette::PlaceholderText);
    first->addWidget(invitation_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    addMedia_ = new QPushButton(content);
    addMedia_->setObjectName("startAddMedia");
    addMedia_->setDefault(true);
    connect(addMedia_, &QPushButton::clicked, this, &VideoEditStartScreen::addMedia);
    openProject_ = new QPushButton(content);
    openProject_->setObjectName("startOpenProject");
    connect(openProject_, &QPushButton::clicked, this, [this] { project_.presentOpenPanel(); });
    buttons->addWidget(addMedia_);
    buttons->addWidget(openProject_);
    buttons->addStretch(1);
    first->addLayout(buttons);
    column->addLayout(first);

    recentBlock_ = new QWidget(content);
    recentBlock_->setMaximumWidth(static_cast<int>(kGridMax));
    auto* recent = new QVBoxLayout(recentBlock_);
    recent->setContentsMargins(0, 0, 0, 0);
    recent->setSpacing(8);
    recentHeading_ = new QLabel(recentBlock_);
    QFont heading = recentHeading_->font();
    heading.setWeight(QFont::DemiBold);
    recentHeading_->setFont(heading);
    recent->addWidget(recentHeading_);
    grid_ = new QGridLayout;
    grid_->setHorizontalSpacing(static_cast<int>(kColumnSpacing));
    grid_->setVerticalSpacing(12);
    recent->addLayout(grid_);
    column->addWidget(recentBlock_, 0, Qt::AlignHCenter);
    column->addStretch(2);
    retranslate();
    // Stays hidden until loadRecents has found something to list.
    recentBlock_->hide();
}

// n columns need 190n + 12(n - 1) = 202n - 12 pixels, so one gap is added before dividing by 202.
// A width of 500 gives 512 / 202, thus 2 columns; the second column fits from 392 and the third
// from 594. Anything narrower than one column, even a negative width, still gives 1.
int VideoEditStartScreen::columnCount(double width) {
    const double usable = std::min(width, kGridMax);
    const int fit = static_cast<int>((usable + kColumnSpacing) / (kColumnMin + kColumnSpacing));
    return std::clamp(fit, 1, 3);
}

void VideoEditStartScreen::retranslate() {
    invitation_->setText(uiText("Drop video, audio, images, or subtitles here to start editing."));
    addMedia_->setText(uiText("Add Media…"));
    instantHelp(addMedia_, "Add video, audio or images to the timeline");
    openProject_->setText(uiText("Open Project…"));
    // The screen itself answers Ctrl+O while it is shown (see eventFilter); the help shows the badge.
    instantHelp(openProject_, "Open an existing project file (.orvik or .tavlenproj)", openKey().badge());
    recentHeading_->setText(uiText("Recent Projects"));
}

void VideoEditStartScreen::addMedia() {
    FilePanels::OpenRequest request;
    request.prompt = localized("Add");
    const std::vector<fs::path> chosen = project_.chooseImportFiles(std::move(request), true);
    // With nothing chosen the project is left untouched.
    if (!chosen.empty()) project_.importFiles(chosen, false);
}

// Replaces all the cards, even when the list is the same as before, so the dates and names they
// show are looked up afresh.
void VideoEditStartScreen::loadRecents() {
    recents_ = RecentProjects::shared().existingURLs(kRecentLimit);
    // Deleted from the event loop and not on the spot, so a card that is still handling an event
    // is not destroyed under it.
    for (RecentProjectCard* card : cards_) card->deleteLater();
    cards_.clear();
    for (const fs::path& url : recents_) {
        auto* card = new RecentProjectCard(url, [this, url] { openRecentProject(project_, url); }, recentBlock_);
        cards_.push_back(card);
    }
    recentBlock_->setVisible(!recents_.empty());
    // Zero equals no result of columnCount, so layoutCards cannot return early and the new cards
    // are sure to be placed.
    columns_ = 0;
    layoutCards();
}

void VideoEditStartScreen::layoutCards() {
    // The 56 is the content's left and right margins of 28. The viewport is measured, not the
    // screen, because it leaves out a visible vertical scroll bar.
    const double available = (viewport_ ? viewport_->width() : width()) - 56;
    const int columns = columnCount(available);
    const int gridWidth = static_cast<int>(std::clamp(available, kColumnMin, kGridMax));
    // Set before the early return, because the width can change while the column count does not:
    // 400 and 500 pixels both give 2 columns, but the grid must still grow.
    recentBlock_->setFixedWidth(gridWidth);
    if (columns == columns_) return;
    columns_ = columns;
    // This takes the cards out of the grid without deleting them, so the same widgets can be added
    // again at their new cells.
    for (RecentProjectCard* card : cards_) grid_->removeWidget(card);
    // Fills row by row: in 3 columns the card with index 4 goes to row 1, column 1.
    for (std::size_t i = 0; i < cards_.size(); ++i)
        grid_->addWidget(cards_[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns);
}

void VideoEditStartScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    loadRecents();
    // Ctrl+O opens a project into this screen's project, also in a project window whose File
    // menu binds the same key to the main window's project: the key is claimed before any
    // menu shortcut of the window sees it.
    if (keyWindow_ != window()) {
        // The screen may sit in another window than the one it last filtered; the old window must
        // stop passing its keys here.
        if (keyWindow_) keyWindow_->removeEventFilter(this);
        keyWindow_ = window();
        keyWindow_->installEventFilter(this);
    }
}

void VideoEditStartScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (keyWindow_) keyWindow_->removeEventFilter(this);
    // Forgetting the window makes the next show install the filter again, even when the window is
    // the same one.
    keyWindow_ = nullptr;
}

void VideoEditStartScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutCards();
}

bool VideoEditStartScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == keyWindow_ && isVisible() && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
        isOpenKey(*event)) {
        // Taking the override keeps the menu's shortcut from firing; the key press that follows
        // reaches the window and acts.
        event->accept();
        // Clicks the button so that the key and the mouse take the same path. While the button is
        // disabled the key is still swallowed and opens nothing, and no menu shortcut gets it
        // either.
        if (event->type() == QEvent::KeyPress && openProject_->isEnabled()) openProject_->click();
        return true;
    }
    // A vertical scroll bar coming or going changes the room without resizing the screen.
    if (watched == viewport_ && event->type() == QEvent::Resize) layoutCards();
    // The viewport's resize is just observed and goes on to the viewport, which needs it too.
    return QWidget::eventFilter(watched, event);
}

}  // namespace tavlen
