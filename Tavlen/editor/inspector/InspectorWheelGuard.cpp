#include "Tavlen/editor/inspector/InspectorWheelGuard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QChildEvent>
#include <QComboBox>
#include <QEvent>
#include <QScrollBar>
#include <QWidget>

namespace tavlen {

namespace {

// The controls whose value a wheel turn steps; a scroll bar only scrolls.
bool stepsOnWheel(const QWidget* w) {
    if (qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w)) return true;
    return qobject_cast<const QAbstractSlider*>(w) && !qobject_cast<const QScrollBar*>(w);
}

// The control a wheel over `w` reaches first: `w` or a parent of it below the root. Nothing in
// a window of its own (the open list of a picker) is the guard's.
QWidget* controlUnder(QWidget* w, const QWidget* root) {
    for (; w && w != root; w = w->parentWidget()) {
        if (w->isWindow()) return nullptr;
        if (stepsOnWheel(w)) return w;
    }
    return nullptr;
}

// Pickers and spin boxes take focus from a wheel by default; here only a click or Tab gives it.
void keepWheelFromFocusing(QWidget* w) {
    if (stepsOnWheel(w) && (w->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus) w->setFocusPolicy(Qt::StrongFocus);
}

}  // namespace

void InspectorWheelGuard::install(QWidget* root) {
    if (root) new InspectorWheelGuard(root);
}

InspectorWheelGuard::InspectorWheelGuard(QWidget* root) : QObject(root), root_(root) { watch(root); }

void InspectorWheelGuard::watch(QObject* object) {
    if (!object->isWidgetType()) return;
    // Installing again only moves the filter to the front.
    object->installEventFilter(this);
    keepWheelFromFocusing(static_cast<QWidget*>(object));
    for (QObject* child : object->children()) watch(child);
}

bool InspectorWheelGuard::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ChildAdded:
        case QEvent::ChildPolished:
            // Added while it is being built (its class not yet known), polished once it is.
            watch(static_cast<QChildEvent*>(event)->child());
            break;
        case QEvent::Polish:
            if (watched->isWidgetType()) keepWheelFromFocusing(static_cast<QWidget*>(watched));
            break;
        case QEvent::Wheel:
            if (watched->isWidgetType()) {
                const QWidget* control = controlUnder(static_cast<QWidget*>(watched), root_);
                if (control && !control->hasFocus()) {
                    // Passed on unaccepted: the application hands it to the parents, up to the
                    // scrolling column.
                    event->ignore();
                    return true;
                }
            }
            break;
        default: break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tavlen
