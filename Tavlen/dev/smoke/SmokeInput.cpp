// The driver's input steps: clicks, drags, scrolls, keys and the hit report. A step's point is
// measured from the top-left corner of the window's frame (title bar included), y downwards.
// Mouse events go to the window's own Qt window, which hands them to the widget under the point
// and keeps the pressed widget as the receiver of the drag, as for the real pointer; wheel events
// go straight to the widget under the point; key events are queued behind what waits already.
#include "Tavlen/dev/smoke/SmokeDriver.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>
#include <limits>

// Qt's own entry for a key press that may be a shortcut (what its test driver uses too): posted
// key events do not pass the shortcut map otherwise.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

namespace tavlen {

namespace {

// Qt's convention: the shortcut key ("cmd") is Control here, the control key is Meta.
Qt::KeyboardModifiers qtModifiers(SmokeModifiers m) {
    Qt::KeyboardModifiers out;
    if (m.command) out |= Qt::ControlModifier;
    if (m.shift) out |= Qt::ShiftModifier;
    if (m.option) out |= Qt::AltModifier;
    if (m.control) out |= Qt::MetaModifier;
    return out;
}

// The point within the window's client area and on the screen.
struct Placed {
    QPointF local;
    QPointF global;
};

Placed place(QWidget* window, SmokePoint at) {
    const QPointF global = QPointF(window->frameGeometry().topLeft()) + QPointF(at.x, at.y);
    return {window->mapFromGlobal(global), global};
}

QWidget* widgetAt(QWidget* window, QPointF local) {
    if (!window->rect().contains(local.toPoint())) return nullptr;
    QWidget* child = window->childAt(local.toPoint());
    return child ? child : window;
}

void sendMouse(QWidget* window, QEvent::Type type, Placed p, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    QWindow* handle = window->windowHandle();
    QObject* receiver = handle ? static_cast<QObject*>(handle) : static_cast<QObject*>(window);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, p.local, p.local, p.global, button, buttons, mods);
    QCoreApplication::sendEvent(receiver, &event);
}

// The widget's own type as the run time knows it (a subclass without its own meta-object
// included), without its namespaces.
std::string typeName(const QWidget& w) {
    int status = 0;
    char* plain = abi::__cxa_demangle(typeid(w).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && plain ? plain : w.metaObject()->className();
    std::free(plain);
    const std::size_t generic = name.find('<');
    const std::size_t scope = name.rfind("::", generic);
    if (scope != std::string::npos) name.erase(0, scope + 2);
    return name;
}

std::string pointText(SmokePoint at) { return "(" + SmokeText::number(at.x) + ", " + SmokeText::number(at.y) + ")"; }

// The Mac virtual key codes the scripts use, as Qt keys.
int qtKey(std::uint16_t code, const std::string& characters) {
    static const std::map<std::uint16_t, int> table = {
        {0, Qt::Key_A},   {1, Qt::Key_S},   {2, Qt::Key_D},   {3, Qt::Key_F},   {4, Qt::Key_H},   {5, Qt::Key_G},
        {6, Qt::Key_Z},   {7, Qt::Key_X},   {8, Qt::Key_C},   {9, Qt::Key_V},   {11, Qt::Key_B},  {12, Qt::Key_Q},
        {13, Qt::Key_W},  {14, Qt::Key_E},  {15, Qt::Key_R},  {16, Qt::Key_Y},  {17, Qt::Key_T},  {31, Qt::Key_O},
        {32, Qt::Key_U},  {34, Qt::Key_I},  {35, Qt::Key_P},  {37, Qt::Key_L},  {38, Qt::Key_J},  {40, Qt::Key_K},
        {45, Qt::Key_N},  {46, Qt::Key_M},  {36, Qt::Key_Return}, {48, Qt::Key_Tab}, {49, Qt::Key_Space},
        {51, Qt::Key_Backspace}, {53, Qt::Key_Escape}, {117, Qt::Key_Delete}, {115, Qt::Key_Home},
        {119, Qt::Key_End}, {123, Qt::Key_Left}, {124, Qt::Key_Right}, {125, Qt::Key_Down}, {126, Qt::Key_Up}};
    if (const auto at = table.find(code); at != table.end() && (code != 0 || characters.empty() || characters == "a"))
        return at->second;
    const QString text = QString::fromStdString(characters);
    if (text.size() == 1) return QKeySequence(text.toUpper())[0].key();
    return Qt::Key_unknown;
}

}  // namespace

void SmokeDriver::click(SmokePoint at, std::int64_t count, SmokeModifiers flags, QWidget* window) {
    const std::int64_t n = std::max<std::int64_t>(count, 1);
    const Qt::KeyboardModifiers mods = qtModifiers(flags);
    for (std::int64_t i = 1; i <= n; ++i) {
        const Placed p = place(window, at);
        sendMouse(window, QEvent::MouseButtonPress, p, Qt::LeftButton, mods);
        // Qt's order for a second click: the press, then the double click.
        if (i == 2) sendMouse(window, QEvent::MouseButtonDblClick, p, Qt::LeftButton, mods);
        pause(0.016);
        sendMouse(window, QEvent::MouseButtonRelease, place(window, at), Qt::NoButton, mods);
        pause(0.016);
    }
    pause(count < 2 ? QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0 + 0.15 : 0.05);
}

void SmokeDriver::drag(SmokePoint from, SmokePoint to, std::int64_t steps, double hold, SmokeModifiers flags,
                       QWidget* window) {
    const std::int64_t n = std::max<std::int64_t>(steps, 1);
    const Qt::KeyboardModifiers mods = qtModifiers(flags);
    sendMouse(window, QEvent::MouseButtonPress, place(window, from), Qt::LeftButton, mods);
    pause(0.03);
    for (std::int64_t i = 1; i <= n; ++i) {
        const double f = static_cast<double>(i) / static_cast<double>(n);
        const SmokePoint p = i == n ? to : SmokePoint{from.x + f * (to.x - from.x), from.y + f * (to.y - from.y)};
        sendMouse(window, QEvent::MouseMove, place(window, p), Qt::LeftButton, mods);
        pause(0.016);
    }
    if (hold > 0) {
        // Counted in floating-point nanoseconds: a hold of any finite length stays in range.
        const auto until = std::chrono::system_clock::now() + std::chrono::duration<double>(hold);
        while (std::chrono::system_clock::now() < until) {
            sendMouse(window, QEvent::MouseMove, place(window, to), Qt::LeftButton, mods);
            pause(0.05);
        }
    }
    sendMouse(window, QEvent::MouseButtonRelease, place(window, to), Qt::NoButton, mods);
    pause(0.12);
}

int SmokeDriver::scrollAmount(double amount, std::int64_t n, const char* axis) {
    const double each = amount / static_cast<double>(n);
    if (!std::isfinite(each) || std::trunc(each) > std::numeric_limits<std::int32_t>::max() ||
        std::trunc(each) < std::numeric_limits<std::int32_t>::min())
        throw SmokeScriptError(std::string("scroll：") + axis + " 每一下 " + SmokeText::number(each) +
                               " 不是 32 位以内的有限数");
    return static_cast<int>(std::trunc(each));
}

void SmokeDriver::scroll(SmokePoint at, double dx, double dy, std::int64_t steps, QWidget* window) {
    const Placed p = place(window, at);
    QWidget* target = widgetAt(window, p.local);
    if (!target) throw SmokeScriptError("scroll：" + pointText(at) + " 下面没有视图");
    const std::int64_t n = std::max<std::int64_t>(steps, 1);
    const int vertical = scrollAmount(dy, n, "dy");
    const int horizontal = scrollAmount(dx, n, "dx");
    QPointer<QWidget> guard(target);
    for (std::int64_t i = 0; i < n && guard; ++i) {
        const QPointF local = target->mapFromGlobal(p.global);
        QWheelEvent event(local, p.global, QPoint(horizontal, vertical), QPoint(horizontal, vertical), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(target, &event);
        pause(0.016);
    }
    pause(0.12);
}

void SmokeDriver::pressKey(std::uint16_t code, const std::string& characters, SmokeModifiers flags, QWidget* window) {
    const Qt::KeyboardModifiers mods = qtModifiers(flags);
    const int key = qtKey(code, characters);
    const QString text = QString::fromStdString(characters);
    QWidget* receiver = window->focusWidget() ? window->focusWidget() : window;
    // A shortcut takes the press before any widget sees it, as with a real key.
    const bool shortcut = qt_sendShortcutOverrideEvent(receiver, 0, key, mods, text, false, 1);
    if (!shortcut) QCoreApplication::postEvent(receiver, new QKeyEvent(QEvent::KeyPress, key, mods, text));
    pause(0.03);
    QCoreApplication::postEvent(receiver, new QKeyEvent(QEvent::KeyRelease, key, mods, text));
    pause(0.03);
    pause(0.12);
}

std::string SmokeDriver::hitDescription(SmokePoint at, QWidget* window) {
    const Placed p = place(window, at);
    QWidget* view = widgetAt(window, p.local);
    if (!view) return pointText(at) + " 什么都没命中";
    std::vector<std::string> names;
    for (QWidget* w = view; w && names.size() < 6; w = w->parentWidget()) names.push_back(typeName(*w).substr(0, 60));
    std::string joined;
    for (std::size_t i = 0; i < names.size(); ++i) joined += (i ? " ← " : "") + names[i];
    // A Qt click reaches a window that is not active: every view takes the first mouse.
    return pointText(at) + " → " + joined + "，acceptsFirstMouse=true";
}

}  // namespace tavlen
