/*
 * Turns termination signals into a `quit` call run by the event loop, through a process-wide pipe
 * that the first install creates and later ones reuse.
 */
#include "Tavlen/app/launch/TerminationSignals.h"

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tavlen::TerminationSignals {

namespace {

int gSignalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(gSignalPipe[1], &byte, 1);
}

// The one watcher of the pipe: the newest install's.
QPointer<QSocketNotifier>& watcher() {
    static QPointer<QSocketNotifier> notifier;
    return notifier;
}

}  // namespace

void install(QObject& owner, std::function<void()> quit) {
    // Without a pipe the signals keep the handling they had.
    if (gSignalPipe[0] < 0 && ::pipe2(gSignalPipe, O_CLOEXEC) != 0) return;
    delete watcher().data();
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &owner);
    watcher() = notifier;
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [quit = std::move(quit)] {
        // Signals that arrive close together may be taken in one read, and then call `quit` once.
        char buffer[16];
        [[maybe_unused]] ssize_t n = ::read(gSignalPipe[0], buffer, sizeof buffer);
        if (quit) quit();
    });
    // Last, so the handler finds an open pipe.
    std::signal(SIGTERM, onTerminationSignal);
    std::signal(SIGINT, onTerminationSignal);
}

}  // namespace tavlen::TerminationSignals
