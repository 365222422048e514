#include "Tavlen/media/read/MainThread.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

namespace tavlen::MainThread {

void post(std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void post(QObject* context, std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        if (context) fn();
        return;
    }
    QPointer<QObject> guard(context);
    QMetaObject::invokeMethod(
        app, [guard, fn = std::move(fn)] { if (guard) fn(); }, Qt::QueuedConnection);
}

bool isCurrent() {
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

}  // namespace tavlen::MainThread
