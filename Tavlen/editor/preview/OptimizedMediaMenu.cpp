/*
 * Shows one coordinator's state as a row of a menu button, a busy mark and a warning sign. The
 * constructor builds the three widgets once; after that the coordinator's three change signals and
 * a language change all lead to one refresh, which reads the whole state again and rebuilds the
 * menu. Control goes back through the menu items, which set the preview mode by a static call on
 * the coordinator's class and leave the widgets alone. The button's look then changes when the
 * mode signal arrives.
 */
#include "Tavlen/editor/preview/OptimizedMediaMenu.h"

#include "Tavlen/editor/preview/TransportControls.h"
#include "model/project/Localized.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/editor/workspace/OptimizedMediaCoordinator.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/tooltips/InstantHelp.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace tavlen {

namespace {

QString menuText(std::string_view english) { return QString::fromStdString(localized(english)); }

// One and a half points below the base font but never under 7: a base of 13 gives 11.5, a base of
// 8 gives 7. A font sized in pixels reports -1 points and so also gets 7.
QFont menuCaption(const QFont& base) {
    QFont f = base;
    f.setPointSizeF(std::max(7.0, base.pointSizeF() - 1.5));
    return f;
}

// The warning triangle in orange, as tall as the caption text.
QPixmap warningTriangle(int side, qreal ratio) {
    // The pixmap is allocated in device pixels and then tagged with the ratio, so all drawing
    // below stays in logical units: side 14 at ratio 2 makes 28 x 28 pixels, while the coordinates
    // still run to 14.
    QPixmap pm(QSize(side, side) * ratio);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor orange(255, 149, 0);
    QPainterPath triangle;
    triangle.moveTo(side / 2.0, 0.5);
    triangle.lineTo(side - 0.5, side - 1.0);
    triangle.lineTo(0.5, side - 1.0);
    triangle.closeSubpath();
    p.fillPath(triangle, orange);
    // The stroke grows with the sign but stays at least 1.2 wide; side 18 gives 2. The round cap
    // also makes the single point below the bar come out as a dot.
    p.setPen(QPen(Qt::white, std::max(1.2, side / 9.0), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(side / 2.0, side * 0.36), QPointF(side / 2.0, side * 0.62));
    p.drawPoint(QPointF(side / 2.0, side * 0.78));
    return pm;
}

}  // namespace

OptimizedMediaMenu::OptimizedMediaMenu(OptimizedMediaCoordinator& coordinator, QWidget* parent)
    : QWidget(parent), coordinator_(coordinator) {
    setObjectName("OptimizedMediaMenu");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    button_ = new QToolButton(this);
    button_->setObjectName("OptimizedMediaMenuButton");
    button_->setAutoRaise(true);
    // With an instant popup a press opens the menu directly; the button has no action of its own.
    button_->setPopupMode(QToolButton::InstantPopup);
    button_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button_->setFont(menuCaption(font()));
    button_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    menu_ = new QMenu(button_);
    menu_->setObjectName("OptimizedMediaMenuItems");
    button_->setMenu(menu_);
    instantHelp(button_, "Preview picture: optimized media (dense keyframes, so clicks while playing land at once) or the original files");

    busy_ = new BusyMark(this);
    busy_->setObjectName("OptimizedMediaBusy");
    instantHelp(busy_, "Preparing optimized media in the background — the preview uses the original files until each part is ready");

    warning_ = new QLabel(this);
    warning_->setObjectName("OptimizedMediaWarning");
    // The side comes from the line height of the button's own caption font, so sign and text match
    // in height.
    const int side = QFontMetrics(menuCaption(font())).height();
    warning_->setPixmap(warningTriangle(side, devicePixelRatioF()));
    instantHelp(warning_, "Some files couldn’t be optimized, so the preview uses the original files for them. The menu lists which ones");

    row->addWidget(button_, 0, Qt::AlignVCenter);
    row->addWidget(busy_, 0, Qt::AlignVCenter);
    row->addWidget(warning_, 0, Qt::AlignVCenter);

    connect(&coordinator_, &OptimizedMediaCoordinator::modeChanged, this, &OptimizedMediaMenu::refresh);
    connect(&coordinator_, &OptimizedMediaCoordinator::pendingCountChanged, this, &OptimizedMediaMenu::refresh);
    connect(&coordinator_, &OptimizedMediaCoordinator::unavailableChanged, this, &OptimizedMediaMenu::refresh);
    // The signals report later changes only, so the first state has to be read here, once the
    // button, the menu and both marks exist.
    refresh();
}

QWidget& OptimizedMediaMenu::busyMark() const { return *busy_; }
QWidget& OptimizedMediaMenu::warning() const { return *warning_; }

void OptimizedMediaMenu::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new interface language: the button and the menu say it at once, not at the next mode change.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) refresh();
}

// Nothing is carried over from the previous call, so the signals may arrive in any order or
// repeatedly and the widgets end up the same.
void OptimizedMediaMenu::refresh() {
    PerfCounters::countBody("OptimizedMediaMenu");
    const bool optimized = coordinator_.mode() == OptimizedMediaCoordinator::Mode::optimized;
    button_->setText(menuText(optimized ? "Optimized" : "Original file"));
    button_->setIcon(SymbolIcon::icon(optimized ? "bolt.fill" : "film"));
    busy_->setVisible(coordinator_.pendingCount() >= 1);
    warning_->setVisible(!coordinator_.unavailable().empty());
    rebuildMenu();
}

void OptimizedMediaMenu::rebuildMenu() {
    // Clearing deletes the actions the menu owns, and their connections go with them, so repeated
    // rebuilds do not pile up handlers.
    menu_->clear();
    const bool optimized = coordinator_.mode() == OptimizedMediaCoordinator::Mode::optimized;
    using Mode = OptimizedMediaCoordinator::Mode;
    // The item of the mode in force carries the check mark; the other is plain text, no empty box.
    auto item = [this](const char* english, bool checked, Mode mode) {
        QAction* action = checked ? menu_->addAction(SymbolIcon::icon("checkmark"), menuText(english))
                                  : menu_->addAction(menuText(english));
        // The mode's raw value stays with the action, which can then be recognised whatever
        // language its label is in.
        action->setData(QString::fromLatin1(OptimizedMediaCoordinator::rawValue(mode).data()));
        // Choosing the mode already in force makes the same call, which changes nothing.
        connect(action, &QAction::triggered, this, [mode] { OptimizedMediaCoordinator::setPreviewMode(mode); });
    };
    item("Optimized media", optimized, Mode::optimized);
    item("Original files", !optimized, Mode::original);
    const std::vector<std::string>& failed = coordinator_.unavailable();
    // With no failed files the menu ends after the two modes, without a separator or heading.
    if (failed.empty()) return;
    menu_->addSeparator();
    QAction* title = menu_->addAction(menuText("Not optimized (the preview uses the original file)"));
    // Disabled, the title serves as a heading that cannot be chosen; the file names below it are
    // disabled too.
    title->setEnabled(false);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    // File names as stored: never translated.
    for (const std::string& name : failed) menu_->addAction(QString::fromStdString(name))->setEnabled(false);
}

}  // namespace tavlen
