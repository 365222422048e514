#include "Tavlen/media/tooltips/InstantTooltipController.h"

#include "Tavlen/media/tooltips/TooltipContent.h"
#include "Tavlen/media/tooltips/TooltipPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

namespace tavlen {

InstantTooltipController& InstantTooltipController::shared() {
    // Lives as long as the process; its panel goes with the application object.
    static auto* controller = new InstantTooltipController;
    return *controller;
}

InstantTooltipController::InstantTooltipController() = default;

InstantTooltipController::~InstantTooltipController() {
    watchInteractions(false);
    delete panel_;
}

bool InstantTooltipController::isShowing() const { return panel_ && panel_->isVisible() && !owner_.expired(); }

void InstantTooltipController::show(const QString& label, const std::optional<QString>& shortcut,
                                    const std::shared_ptr<TooltipAnchorBox>& anchor) {
    QWidget* view = anchor ? anchor->view.data() : nullptr;
    if (!view || !view->window() || !view->isVisible()) return;
    const QRect local = anchor->rect ? *anchor->rect : QRect(QPoint(0, 0), view->size());
    const QRect anchorRect(view->mapToGlobal(local.topLeft()), local.size());
    QScreen* screen = view->screen();
    if (!screen) return;
    owner_ = anchor;

    if (!panel_) {
        // A tool-tip window: no frame, never focused or activated, and clicks pass through it.
        panel_ = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                                          Qt::NoDropShadowWindowHint | Qt::WindowTransparentForInput);
        panel_->setObjectName("InstantTooltipPanel");
        panel_->setAttribute(Qt::WA_ShowWithoutActivating);
        panel_->setAttribute(Qt::WA_TransparentForMouseEvents);
        panel_->setAttribute(Qt::WA_TranslucentBackground);
        auto* layout = new QVBoxLayout(panel_);
        layout->setContentsMargins(0, 0, 0, 0);
    }

    // The colours and locale of the window the control is in: they follow the colour theme and
    // the interface language although the panel is a window of its own.
    auto* content = new TooltipContent(label, shortcut, view->window()->palette());
    content->setLocale(view->locale());
    const QSize size = content->sizeHint();
    if (size.width() <= 1 || size.height() <= 1) {
        delete content;
        hide();
        return;
    }
    QLayout* layout = panel_->layout();
    while (QLayoutItem* old = layout->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    layout->addWidget(content);

    const QPointF at = TooltipPlacement::origin(QRectF(anchorRect), QSizeF(size), QRectF(screen->availableGeometry()));
    panel_->setFixedSize(size);
    // Shaped as well as translucent: without a compositing manager the corners would be black.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 6, 6);
    panel_->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    panel_->move(qRound(at.x()), qRound(at.y()));
    panel_->show();
    // The X window takes clicks unless the input flag is set again on the shown window: the
    // flag given at creation, or set once, leaves it taking them at a later showing, so a
    // control that the panel hangs over would miss its click.
    QWindow* handle = panel_->windowHandle();
    handle->setFlag(Qt::WindowTransparentForInput, false);
    handle->setFlag(Qt::WindowTransparentForInput, true);
    panel_->raise();
    watchInteractions(true);
}

void InstantTooltipController::hide() {
    owner_.reset();
    if (panel_) panel_->hide();
    watchInteractions(false);
}

void InstantTooltipController::watchInteractions(bool on) {
    if (on == interactionMonitor_) return;
    interactionMonitor_ = on;
    if (on) {
        qApp->installEventFilter(this);
        resignKeyObserver_ = connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { hide(); });
        deactivateObserver_ = connect(qApp, &QGuiApplication::applicationStateChanged, this,
                                      [this](Qt::ApplicationState state) {
                                          if (state != Qt::ApplicationActive) hide();
                                      });
    } else {
        if (qApp) qApp->removeEventFilter(this);
        disconnect(resignKeyObserver_);
        disconnect(deactivateObserver_);
    }
}

bool InstantTooltipController::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        hide();
        break;
    default:
        break;
    }
    return false;  // the event goes on unchanged
}

}  // namespace tavlen
