/*
 * Draws a toolbar button with the project's name and unsaved mark, and fills the menu that hangs
 * from it. The menu is built anew at each refresh and again just before it opens, from the
 * project's current state and the list in recents_. That list is read when the button is shown and
 * after the document changes, so opening the menu does not look for recent files again. Commands
 * go to the project itself or to the registry of open projects.
 */
#include "Tavlen/editor/shell/VideoEditProjectMenu.h"
#include "platform/text/LinuxWords.h"
#include "Tavlen/editor/widgets/UIText.h"

#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/editor/workspace/RecentProjects.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/project/Localized.h"
#include "Tavlen/editor/shell/VideoEditStartScreen.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/editor/toolbar/MenuRebuild.h"
#include "Tavlen/editor/toolbar/MenuTitle.h"

#include <QMenu>
#include <QPainter>
#include <QTimer>

namespace tavlen {

VideoEditProjectMenu::VideoEditProjectMenu(VideoEditProject& project, QWidget* parent)
    : QToolButton(parent), project_(project) {
    setObjectName("projectMenu");
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    // setMenu leaves ownership with the caller, so the menu is parented to the button.
    setMenu(new QMenu(this));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    connect(menu(), &QMenu::aboutToShow, this, &VideoEditProjectMenu::buildMenu);
    connect(&project_, &VideoEditProject::hasUnsavedChangesChanged, this, &VideoEditProjectMenu::refresh);
    // Read once the change has settled: a save names the document first and notes it among the
    // recent ones after writing it, so a list read at once would lack the file just saved.
    connect(&project_, &VideoEditProject::documentURLChanged, this, [this] {
        // The new name shows at once with the old list; the second refresh puts the new list in
        // the menu. The button is the timer's context, so nothing runs if it is destroyed first.
        refresh();
        QTimer::singleShot(0, this, [this] {
            loadRecents();
            refresh();
        });
    });
    // Asked at every show: it follows the document and the interface language.
    instantHelp(this, [this] {
        return project_.documentURL() ? QString::fromStdString(project_.documentURL()->string())
                                      : uiText("This project hasn’t been saved yet");
    });
    refresh();
}

void VideoEditProjectMenu::loadRecents() { recents_ = RecentProjects::shared().existingURLs(12); }

void VideoEditProjectMenu::showEvent(QShowEvent* event) {
    QToolButton::showEvent(event);
    loadRecents();
}

void VideoEditProjectMenu::refresh() {
    setText(QString::fromStdString(project_.displayName()));
    buildMenu();
    // sizeHint follows the name, so the layout has to ask for it again; update alone would repaint
    // at the old width.
    updateGeometry();
    update();
}

void VideoEditProjectMenu::buildMenu() {
    QMenu* m = menu();
    // The same menu is filled many times; without emptying it the entries would pile up.
    clearMenu(*m);
    connect(m->addAction(uiText("New Project")), &QAction::triggered, this,
            [this] { OpenProjects::shared().newProject(project_); });
    connect(m->addAction(uiText("Open Project…")), &QAction::triggered, this, [this] { project_.presentOpenPanel(); });
    QMenu* recent = m->addMenu(uiText("Open Recent"));
    recent->setObjectName("openRecent");
    if (recents_.empty()) {
        recent->addAction(uiText("No Recent Projects"))->setEnabled(false);
    } else {
        // Each action copies its path, because loadRecents can replace recents_ while the action
        // still exists.
        for (const std::filesystem::path& url : recents_)
            connect(recent->addAction(menuTitle(url.stem().string())), &QAction::triggered, this,
                    [this, url] { openRecentProject(project_, url); });
    }
    m->addSeparator();
    connect(m->addAction(uiText("Save")), &QAction::triggered, this, [this] { project_.saveCommand(); });
    connect(m->addAction(uiText("Save As…")), &QAction::triggered, this, [this] { project_.presentSavePanel(); });
    m->addSeparator();
    QAction* reveal = m->addAction(uiText(platform::text::finderWords("Show in Finder")));
    reveal->setObjectName("showInFolder");
    reveal->setEnabled(!project_.isUntitled());
    connect(reveal, &QAction::triggered, this, [this] { project_.revealInFinder(); });
}

QSize VideoEditProjectMenu::sizeHint() const {
    const QFontMetrics fm(font());
    // Icon 16, gap 5, dot with its gap 10, and 20 to spare at the sides: a name 100 wide asks for
    // 151. The dot's room is counted even when there is none, so an edit or a save does not change
    // the button's width.
    return {fm.horizontalAdvance(text()) + 16 + 5 + 10 + 20, std::max(fm.height() + 10, 26)};
}

void VideoEditProjectMenu::paintEvent(QPaintEvent*) {
    // A row: the film icon, the name on one line, and the unsaved dot.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
        QColor hover = palette().color(QPalette::WindowText);
        hover.setAlphaF(0.08);
        p.setPen(Qt::NoPen);
        p.setBrush(hover);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    }
    const QFontMetrics fm(font());
    const bool dot = project_.hasUnsavedChanges();
    const int iconSize = 16, gap = 5;
    // The name gets its own width plus 2, or what the button leaves if that is less. At width 100
    // with a dot, 100 - 16 - 10 - 10 - 10 leaves 54, and a longer name is elided to that.
    const int nameWidth = std::min(fm.horizontalAdvance(text()) + 2, width() - iconSize - 2 * gap - (dot ? 5 + gap : 0) - 10);
    const int rowWidth = iconSize + gap + nameWidth + (dot ? gap + 5 : 0);
    // Centres the row but keeps it 5 from the left edge when the button is too narrow. In the
    // example above the row is 85 wide and starts at 7.
    int x = std::max(5, (width() - rowWidth) / 2);
    const int cy = height() / 2;
    const QIcon film = SymbolIcon::icon("film.stack");
    if (!film.isNull()) p.drawPixmap(x, cy - iconSize / 2, film.pixmap(QSize(iconSize, iconSize), devicePixelRatioF()));
    // Moves on even when the symbol could not be loaded, since rowWidth has counted the icon's
    // room.
    x += iconSize + gap;
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(x, 0, nameWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(text(), Qt::ElideRight, nameWidth));
    x += nameWidth + gap;
    if (dot) {
        QColor secondary = palette().color(QPalette::WindowText);
        secondary.setAlphaF(0.55);
        p.setPen(Qt::NoPen);
        p.setBrush(secondary);
        p.drawEllipse(QRectF(x, cy - 2.5, 5, 5));
    }
}

}  // namespace tavlen
