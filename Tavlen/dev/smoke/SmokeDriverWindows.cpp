// The driver's steps about windows and menus: window size, focus, menu listing, project windows,
// undo and closing.
#include "Tavlen/dev/smoke/SmokeDriver.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/OpenProjects.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QWidget>

namespace tavlen {

namespace {

std::string typeName(const QObject* object) {
    if (!object) return "nil";
    std::string name = object->metaObject()->className();
    // Unqualified, as a reader of the log knows the types.
    if (const auto at = name.rfind("::"); at != std::string::npos) name = name.substr(at + 2);
    return name;
}

// A menu title as a person reads it: without the mnemonic marks.
std::string plainTitle(const QString& text) {
    QString t = text;
    t.replace(QLatin1String("&&"), QLatin1String("\x01"));
    t.remove(QLatin1Char('&'));
    t.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return t.toStdString();
}

// The menus ask their owners for fresh items just before they open.
void askForUpdate(QMenu* menu) { QMetaObject::invokeMethod(menu, "aboutToShow", Qt::DirectConnection); }

QMenuBar* mainMenu() {
    if (QWidget* active = QApplication::activeWindow())
        if (auto* bar = active->findChild<QMenuBar*>()) return bar;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            if (auto* bar = w->findChild<QMenuBar*>()) return bar;
    return nullptr;
}

QAction* undoAction(QWidget* window) {
    std::vector<QWidget*> places{window};
    if (QMenuBar* bar = mainMenu()) places.push_back(bar);
    for (QWidget* place : places) {
        if (!place) continue;
        for (QAction* a : place->findChildren<QAction*>())
            if (a->shortcut() == QKeySequence(QKeySequence::Undo)) return a;
    }
    return nullptr;
}

}  // namespace

std::string SmokeDriver::windowStep(const SmokeStep& step, QWidget* window) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) screen = window->screen();
    const QRect visible = screen ? screen->availableGeometry() : window->frameGeometry();
    // The size is the frame's, title bar and borders included, as the log line reports it. The
    // window manager tells the borders late (a window not yet moved may show none), so the size
    // is set once more from the borders it then reports.
    // A frame is at least a pixel a side, and at most 16384: the window's backing picture takes
    // four bytes a pixel, so a width of a million would ask for gigabytes.
    const QRect frame = window->frameGeometry();
    const int w = step.width ? static_cast<int>(std::clamp(*step.width, 1.0, 16384.0)) : frame.width();
    const int h = step.height ? static_cast<int>(std::clamp(*step.height, 1.0, 16384.0)) : frame.height();
    const auto fitFrame = [&] {
        const int borderWidth = window->frameGeometry().width() - window->width();
        const int borderHeight = window->frameGeometry().height() - window->height();
        window->resize(std::max(1, w - borderWidth), std::max(1, h - borderHeight));
    };
    fitFrame();
    pause(0.05);
    if (window->frameGeometry().size() != QSize(w, h)) fitFrame();
    // The lower-left corner of the usable screen area.
    window->move(visible.left(), visible.bottom() + 1 - window->frameGeometry().height());
    window->repaint();
    pause(0.3);
    return "窗口 " + std::to_string(window->frameGeometry().width()) + "×" + std::to_string(window->frameGeometry().height()) +
           "，主屏可用 " + std::to_string(visible.width()) + "×" + std::to_string(visible.height());
}

std::string SmokeDriver::focusLine() {
    QWidget* key = QApplication::activeWindow();
    std::string line = "keyWindow=" + (key ? typeName(key) + " #" + windowNumber(key) : std::string("nil"));
    line += " firstResponder=" + (key ? typeName(key->focusWidget()) : std::string("nil"));
    std::vector<std::string> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) windows.push_back(typeName(w) + " #" + windowNumber(w));
    return line + " 可见窗口=" + SmokeText::list(windows);
}

std::string SmokeDriver::menuListing(const std::vector<std::string>& titles) {
    QMenuBar* bar = mainMenu();
    QMenu* current = nullptr;
    std::vector<std::string> all(titles.begin(), titles.end());
    auto notFound = [&](const std::string& title) { return "菜单 " + SmokeText::list(all) + "：找不到「" + title + "」"; };
    for (std::size_t i = 0; i < titles.size(); ++i) {
        QList<QAction*> items;
        if (i == 0) {
            if (!bar) return notFound(titles[i]);
            items = bar->actions();
        } else {
            if (!current) return notFound(titles[i]);
            askForUpdate(current);
            items = current->actions();
        }
        QAction* found = nullptr;
        for (QAction* a : items)
            if (!a->isSeparator() && plainTitle(a->text()) == titles[i]) {
                found = a;
                break;
            }
        if (!found) return notFound(titles[i]);
        current = found->menu();
    }
    std::vector<std::string> texts;
    if (current) {
        askForUpdate(current);
        for (QAction* a : current->actions())
            texts.push_back(a->isSeparator() ? std::string("—") : plainTitle(a->text()) + (a->isEnabled() ? "" : "（灰）"));
    }
    std::string joined;
    for (std::size_t i = 0; i < titles.size(); ++i) joined += (i ? " ▸ " : "") + titles[i];
    return "菜单 " + joined + "：" + SmokeText::list(texts);
}

std::string SmokeDriver::projectWindowStep(const SmokeStep& step) {
    const std::string* file = step.path ? step.path->file() : nullptr;
    if (!file) throw SmokeScriptError("projectWindow 要写 \"path\": \"/绝对路径\"");
    OpenProjects& registry = OpenProjects::shared();
    VideoEditProject* opened = nullptr;
    bool done = false;
    QEventLoop loop;
    registry.openProject(std::filesystem::path(*file), OpenProjects::Show::front, [&](VideoEditProject* p) {
        opened = p;
        done = true;
        loop.quit();
    });
    if (!done) loop.exec();
    QWidget* window = opened ? registry.window(opened) : nullptr;
    if (!window) throw SmokeScriptError("projectWindow：没开成（" + registry.failure.value_or("?") + "）");
    const auto& url = opened->documentURL();
    return "工程窗口 " + registry.shortID(*opened) + " 开了 " + (url ? url->filename().string() : std::string("nil")) +
           "，窗口号 " + windowNumber(window);
}

void SmokeDriver::undoStep(VideoEditProject& project, QWidget* window) {
    // Ends any text editing, as a click on the window's background does.
    if (QWidget* focus = window->focusWidget()) focus->clearFocus();
    window->setFocus();
    QAction* action = undoAction(window);
    // The window's Edit ▸ Undo undoes the project the window shows.
    const bool same = OpenProjects::shared().window(&project) == window;
    log(std::string("窗口的撤销管理器就是工程在用的：") + (same ? "true" : "false"));
    const std::string name = project.undoActionName();
    bool performed = false;
    if (action && action->isEnabled()) {
        action->trigger();
        performed = true;
    }
    log(std::string("undo: ") + (performed ? "有人接了" : "没人接") + "（窗口 #" + windowNumber(window) + "，撤的是「" + name +
        "」，之后还能撤：" + (project.canUndo() ? "true" : "false") + "）");
}

std::string SmokeDriver::closeWindowStep(QWidget* window) {
    const std::string number = windowNumber(window);
    window->close();
    pause(0.3);
    std::vector<std::string> ids;
    for (VideoEditProject* p : OpenProjects::shared().allProjects()) ids.push_back(OpenProjects::shared().shortID(*p));
    return "关了窗口 #" + number + "，开着的工程：" + SmokeText::list(ids);
}

}  // namespace tavlen
