#include "Tavlen/media/read/MainThread.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace tavlen::MainThread {

namespace {

std::atomic<bool> gApplicationMade{false};

void noteApplicationMade() { gApplicationMade = true; }

// Work for the main thread once the application object has ended (a worker finishing while
// the process exits) is dropped: run on the worker instead, it would touch main-thread objects
// and Qt's globals, which are being torn down by then.
bool applicationEnded() { return gApplicationMade && !QCoreApplication::instance(); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(noteApplicationMade)

void post(std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        if (!applicationEnded()) fn();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void post(QObject* context, std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        if (context && !applicationEnded()) fn();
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

namespace {

// One hand-over, shared by the waiting thread and the posted step; the step runs only while
// its caller still waits for it.
struct MainThreadHandOver {
    std::mutex lock;
    std::condition_variable_any changed;
    bool begun = false;
    bool abandoned = false;
    bool done = false;
    std::exception_ptr error;
};

}  // namespace

bool runAndWait(const std::function<void()>& work, std::stop_token stop) {
    if (stop.stop_requested()) return false;
    if (isCurrent()) {
        work();
        return true;
    }
    auto step = std::make_shared<MainThreadHandOver>();
    post([step, &work] {
        {
            std::lock_guard<std::mutex> held(step->lock);
            if (step->abandoned) return;
            step->begun = true;
        }
        std::exception_ptr error;
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> held(step->lock);
        step->error = error;
        step->done = true;
        step->changed.notify_all();
    });
    std::unique_lock<std::mutex> held(step->lock);
    if (!step->changed.wait(held, stop, [&] { return step->done; })) {
        if (!step->begun) {
            step->abandoned = true;
            return false;
        }
        // Running on the main thread, which is not waiting for this thread: let it end.
        step->changed.wait(held, [&] { return step->done; });
    }
    if (step->error) std::rethrow_exception(step->error);
    return true;
}

}  // namespace tavlen::MainThread
